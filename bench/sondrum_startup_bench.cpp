// The file utility's start: the wall time from starting the sondrum process to the first painted
// frame of its main window (folder tree, file list, channel list), against the minimal Qt Widgets
// window of the kavrel start benchmark, started the same way and also measured to its first painted
// frame ("times_minimal", goal at most 1.5). Both are child programs beside this one; each run
// starts with fresh user folders and its own home (the folder sondrum lists first), on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise. The best of the runs counts for each.

#include "bench/benchStartChild.h"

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

void BM_SondrumStartToFirstWindow(benchmark::State& state)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString sondrum = dir + QStringLiteral("/bench_sondrum_start_child");
    const QString minimal = dir + QStringLiteral("/bench_minimal_window_child");
    double bestSondrum = 1e9;
    double bestMinimal = 1e9;
    for (auto _ : state) {
        bestMinimal = std::min(bestMinimal, qzbench::timeToShown(minimal, homeFolder()));
        bestSondrum = std::min(bestSondrum, qzbench::timeToShown(sondrum, homeFolder()));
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
