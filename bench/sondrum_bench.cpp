// File utility benchmark: a recording of 16 channels (1 GiB; QZ_BENCH_OPEN_MB sets the size)
// opened in the main window up to the painted channel list, against loading the recording alone
// in the same run. The window loads the whole file at open, so the load is the floor.

#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwGlobals.h"

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"
#include "tools/ylfgen/ylfGen.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// Both benchmarks read the same file: the first call generates it, later calls return the stored
// path, and the static directory keeps it until the process ends.
QString recording()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        qz::ylfgen::Options o;
        o.shape = qz::ylfgen::Shape::EquidistantBulk;
        o.channels = 16;
        const int mb = qEnvironmentVariableIntValue("QZ_BENCH_OPEN_MB");
        // Unset, non-numeric or negative values fall back to 1024, giving 1024 << 20 =
        // 1,073,741,824 bytes. The cast comes before the shift because 2048 << 20 no longer fits
        // an int.
        o.targetBytes = int64_t(mb > 0 ? mb : 1024) << 20;
        path = dir.filePath(QStringLiteral("gross.ylf"));
        qz::ylfgen::generateFile(path, o);
    }
    return path;
}

void loadAlone(benchmark::State& state)
{
    const QString path = recording();
    for (auto _ : state) {
        std::unique_ptr<TqzDataFilerZerinStreaming> r = LoadYlfFile(path);
        benchmark::DoNotOptimize(r.get());
        state.PauseTiming(); // freeing is not part of the load
        r.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
}
BENCHMARK(loadAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void openToChannelList(benchmark::State& state)
{
    const QString path = recording();
    // Declared before the window, which receives its address, so it is destroyed after the window.
    TPlwGlobalSettings settings;
    auto window = std::make_unique<TMainYlfUtilForm>(&settings);
    window->resize(1280, 720);
    window->show();
    // Handles the events of the first show here, before the timed loop starts.
    QApplication::processEvents();
    for (auto _ : state) {
        if (!window->OpenFile(path))
            state.SkipWithError("open failed");
        // repaint() paints at once, whereas update() would only queue the painting and leave it
        // outside the measured time.
        window->ChannelList()->repaint();
        state.counters["rows"] = window->ChannelList()->topLevelItemCount();
        state.PauseTiming(); // nor the freeing of the file
        window->ClearChannelList();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
}
BENCHMARK(openToChannelList)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
public:
    // Real time by full run name, such as "loadAlone/iterations:3/real_time"; milliseconds,
    // because both benchmarks register that unit.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                ms[r.run_name.str()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // Searches by prefix because the library appends the run settings to the function name.
    double find(const std::string& prefix) const
    {
        for (const auto& [k, v] : ms)
            if (k.rfind(prefix, 0) == 0)
                return v;
        // NAN carries through the division in main, so a failed or filtered-out benchmark
        // suppresses the ratio line.
        return NAN;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication constructor, which picks the platform plugin; a value already
    // set is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter rep;
    // The passed reporter replaces the default one, so the usual table appears only because
    // ReportRuns forwards to ConsoleReporter.
    benchmark::RunSpecifiedBenchmarks(&rep);
    const double load = rep.find("loadAlone"), open = rep.find("openToChannelList");
    std::printf("\nRatios (a figure whose benchmarks did not run is left out):\n");
    // With a load of 1000 ms and an open of 1080 ms this prints 1.08.
    if (!std::isnan(open / load))
        std::printf(
            "  open to shown channel list / load alone: %.2f (target <= 1.1; load %.0f ms)\n", open / load, load);
    benchmark::Shutdown();
    return 0;
}
