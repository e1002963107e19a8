// The workstation's start: the time from its start-up function to a main window that is shown,
// laid out and painted, against a minimal Qt Widgets window (menu bar, status bar, one label) shown
// and painted the same way in the same run ("times_minimal", goal at most 3). Each round starts
// from nothing: the services and the window of the round before are gone. Runs on the offscreen
// platform with the user folders in a temporary folder.

#include "programs/kavrel/kavrelStartup.h"
#include "shell/vrkMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

void showAndPaint(QWidget& w)
{
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();
    w.grab(); // lays out and paints the whole window
}

double minimalWindowSeconds()
{
    QElapsedTimer t;
    t.start();
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Minimal"));
    w.menuBar()->addMenu(QStringLiteral("Datei"))->addAction(QStringLiteral("Beenden"));
    w.statusBar()->showMessage(QStringLiteral("Bereit"));
    w.setCentralWidget(new QLabel(QStringLiteral("Hallo"), &w));
    showAndPaint(w);
    return double(t.nsecsElapsed()) / 1e9;
}

void BM_KavrelFirstWindow(benchmark::State& state)
{
    double bestMinimal = 1e9;
    double bestKavrel = 1e9;
    for (auto _ : state) {
        bestMinimal = std::min(bestMinimal, minimalWindowSeconds());
        QElapsedTimer t;
        t.start();
        auto services = kavrel::startUp(*qApp);
        const double a = t.nsecsElapsed() / 1e6;
        auto window = qz::makeForm<TFormMain>(services->Tables());
        const double b = t.nsecsElapsed() / 1e6;
        showAndPaint(*window);
        if (qEnvironmentVariableIsSet("QZ_BENCH_DETAIL"))
            fprintf(stderr, "startUp %.1f window %.1f shown %.1f\n", a, b - a, t.nsecsElapsed() / 1e6 - b);
        bestKavrel = std::min(bestKavrel, double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        window.reset();
        services.reset();
        state.ResumeTiming();
    }
    state.counters["minimal_ms"] = bestMinimal * 1e3;
    state.counters["kavrel_ms"] = bestKavrel * 1e3;
    state.counters["times_minimal"] = bestKavrel / bestMinimal; // goal: at most 3
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KavrelFirstWindow)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folders;
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        qputenv(name, folders.filePath(QString::fromLatin1(name)).toUtf8());
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
