// The workstation's start: the wall time from starting the kavrel process to the first painted
// frame of its main window, against a minimal Qt Widgets window built in the same tree and started
// the same way, also to its first painted frame ("times_minimal", goal at most 2). Devices are
// discovered after that frame. Both are child programs beside this one;
// each run starts with fresh user folders, on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise. The best of the runs counts for each.

#include "bench/benchStartChild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace {

void BM_KavrelStartToFirstWindow(benchmark::State& state)
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString kavrel = dir + QStringLiteral("/bench_kavrel_start_child");
    const QString minimal = dir + QStringLiteral("/bench_minimal_window_child");
    double bestKavrel = 1e9;
    double bestMinimal = 1e9;
    for (auto _ : state) {
        bestMinimal = std::min(bestMinimal, qzbench::timeToShown(minimal));
        bestKavrel = std::min(bestKavrel, qzbench::timeToShown(kavrel));
    }
    state.counters["minimal_ms"] = bestMinimal;
    state.counters["kavrel_ms"] = bestKavrel;
    state.counters["times_minimal"] = bestKavrel / bestMinimal; // goal: at most 2
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KavrelStartToFirstWindow)->UseRealTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
