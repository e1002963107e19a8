// The file utility's start: the wall time from starting the sondrum process to the first painted
// frame of its main window (folder tree, file list, channel list), against the minimal Qt Widgets
// window of the kavrel start benchmark, started the same way and also measured to its first painted
// frame ("times_minimal", goal at most 1.5). Both are child programs beside this one; each run
// starts with fresh user folders and its own home (the folder sondrum lists first), on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise. The best of the runs counts for each.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double g_ratio = -1;
double g_sondrumMs = 0;
double g_minimalMs = 0;

// A home of 20 folders and 200 recordings, made once for all runs.
QString homeFolder()
{
    static QTemporaryDir home;
    static bool made = false;
    if (!made) {
        made = true;
        QDir dir(home.path());
        for (int i = 0; i < 20; ++i)
            dir.mkpath(QStringLiteral("Messungen %1").arg(i));
        for (int i = 0; i < 200; ++i) {
            QFile f(dir.filePath(QStringLiteral("aufnahme_%1.ylf").arg(i)));
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(256, '\0'));
        }
    }
    return home.path();
}

// Milliseconds from the start of the child to its "shown" line.
double timeToShown(const QString& program)
{
    QTemporaryDir folders;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        env.insert(QString::fromLatin1(name), folders.filePath(QString::fromLatin1(name)));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.path());
    // A home with a few recordings and folders, as a user's: the file list has something to show.
    env.insert(QStringLiteral("HOME"), homeFolder());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double shownMs = -1;
    while (p.waitForReadyRead(30000) || p.canReadLine()) {
        if (p.canReadLine() && p.readLine().startsWith("shown")) {
            shownMs = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.waitForFinished(30000);
    if (shownMs < 0) {
        std::fprintf(stderr, "%s did not show its window\n", qPrintable(program));
        std::abort();
    }
    return shownMs;
}

void BM_SondrumStartToFirstWindow(benchmark::State& state)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString sondrum = dir + QStringLiteral("/bench_sondrum_start_child");
    const QString minimal = dir + QStringLiteral("/bench_minimal_window_child");
    double bestSondrum = 1e9;
    double bestMinimal = 1e9;
    for (auto _ : state) {
        bestMinimal = std::min(bestMinimal, timeToShown(minimal));
        bestSondrum = std::min(bestSondrum, timeToShown(sondrum));
    }
    state.counters["minimal_ms"] = bestMinimal;
    state.counters["sondrum_ms"] = bestSondrum;
    state.counters["times_minimal"] = bestSondrum / bestMinimal; // goal: at most 1.5
    g_ratio = bestSondrum / bestMinimal;
    g_sondrumMs = bestSondrum;
    g_minimalMs = bestMinimal;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SondrumStartToFirstWindow)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    if (g_ratio > 0)
        std::printf(
            "\nsondrum to its first frame / minimal window: %.2f (goal <= 1.5; sondrum %.0f ms, minimal %.0f ms)\n",
            g_ratio, g_sondrumMs, g_minimalMs);
    ::benchmark::Shutdown();
    return 0;
}
