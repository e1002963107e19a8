// Curve view benchmarks, reported together as ratios at the end:
// - one live update of 32 channels (10 new samples each) through the channel notifications,
//   against the same update handed over by exporting the channels anew (a full copy per update);
// - live append of 32 channels at 1 kHz through the notifications with the view's scheduled
//   repaints for 3 seconds: the share of one core;
// - a dropped recording of 16 channels (1 GiB; QZ_BENCH_DROP_MB sets the size) to the first full
//   paint of all channels, against loading the recording alone: time (goal <= 1.2) and the rise of
//   the resident memory to its peak (goal <= 1.35);
// - the sample table on 4 channels of 10 M samples each (QZ_BENCH_TABLE_ROWS sets the rows): open
//   to the first painted rows (goal <= 200 ms) and the rise of the resident memory against the
//   listed channels' samples (goal <= 0.1: the table reads its cells on demand).

#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "bench/benchMemory.h"
#include "qz/qzViews/qzFormTable.h"

#include "base/qzSignals.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"
#include "tools/ylfgen/ylfGen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct LiveView {
    std::unique_ptr<TFormCurveViewBase> view;
    std::vector<std::unique_ptr<TqzChannelSimple>> channels;
    double t = 0;

    explicit LiveView(int samples)
    {
        view = std::make_unique<TFormCurveViewBase>(nullptr, QStringLiteral("LiveData"));
        view->resize(1920, 1080);
        for (int c = 0; c < 32; ++c) {
            auto ch = qz::createVariable<TqzChannelSimple>();
            ch->SetName(QStringLiteral("Kanal %1").arg(c));
            ch->SetYUnit(QStringLiteral("U%1").arg(c % 4));
            ch->SetxDelta(0.001);
            ch->Data().Reserve(samples + 4'000'000);
            ch->Data().SetCount(samples);
            for (int i = 0; i < samples; ++i)
                ch->Data().pData()[i] = std::sin(i * 1e-3 * (c + 1));
            view->DataChannels().AppendChannel(ch.get());
            channels.push_back(std::move(ch));
        }
        view->FillDefault(32);
        view->UpdateCurve();
        for (const qzc::ChannelPtr& k : view->DataChannels().APLChannels())
            k->Reserve(samples + 4'000'000);
    }

    // Ten new samples on every channel, then one notification each, as the live-data path does.
    void update(bool reexport)
    {
        for (auto& ch : channels) {
            const int first = ch->Data().Count();
            for (int k = 0; k < 10; ++k)
                ch->Data().AppendValue(std::sin(t + k * 1e-3));
            if (reexport) {
                ch->Notify(qzvDataChanged);
            } else {
                ch->SetNotifyIndex1(first);
                ch->SetNotifyIndex2(10);
                ch->Notify(qzvDataAppended);
            }
        }
        t += 0.01;
        GetSignals()->Fire(QStringLiteral("LiveData"), QStringLiteral("UpdateData"), {});
    }
};

void liveUpdate(benchmark::State& state)
{
    const bool reexport = state.range(0) != 0;
    LiveView live(60'000); // one minute at 1 kHz already shown
    for (auto _ : state)
        live.update(reexport);
    state.SetItemsProcessed(int64_t(state.iterations()) * 320);
}
BENCHMARK(liveUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void liveAppend(benchmark::State& state)
{
    for (auto _ : state) {
        LiveView live(600'000); // ten minutes at 1 kHz already shown
        live.view->show();
        QApplication::processEvents();
        int ticks = 0;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            live.update(false);
            ++ticks;
        });
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        feed.start(10);
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        feed.stop();
        const double seconds = double(wall.elapsed()) / 1000.0;
        state.counters["cpu_share_of_one_core"] = (cpuSeconds() - cpu0) / seconds;
        state.counters["samples_per_s"] = double(ticks) * 320 / seconds;
        state.SetItemsProcessed(int64_t(ticks) * 320);
    }
}
BENCHMARK(liveAppend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

QString recording()
{
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        qz::ylfgen::Options o;
        o.shape = qz::ylfgen::Shape::EquidistantBulk;
        o.channels = 16;
        const int mb = qEnvironmentVariableIntValue("QZ_BENCH_DROP_MB");
        o.targetBytes = int64_t(mb > 0 ? mb : 1024) << 20;
        path = dir.filePath(QStringLiteral("gross.ylf"));
        qz::ylfgen::generateFile(path, o);
    }
    return path;
}

void loadAlone(benchmark::State& state)
{
    const QString path = recording();
    double peakMB = 0; // the rise of the resident memory to its peak, from before the work
    for (auto _ : state) {
        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        std::unique_ptr<TqzDataFilerZerinStreaming> r = LoadYlfFile(path);
        benchmark::DoNotOptimize(r.get());
        state.PauseTiming(); // freeing is not part of the load
        peakMB = std::max(peakMB, double(qzbench::statusBytes("VmHWM") - before) / double(1 << 20));
        state.counters["peakMB"] = peakMB; // the highest of the iterations: later ones reuse freed heap
        r.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(loadAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void dropToFirstPaint(benchmark::State& state)
{
    const QString path = recording();
    double peakMB = 0; // the rise of the resident memory to its peak, from before the work
    for (auto _ : state) {
        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        auto view = std::make_unique<TFormCurveViewBase>();
        view->resize(1920, 1080);
        view->DropFiles({ path });
        view->FillDefault(16);
        view->UpdateCurve();
        const QImage img = view->Curve().renderImage(QSize(1920, 1080));
        benchmark::DoNotOptimize(img.constBits());
        state.counters["drawn"] = view->Curve().Count();
        state.PauseTiming(); // nor the freeing of the view
        peakMB = std::max(peakMB, double(qzbench::statusBytes("VmHWM") - before) / double(1 << 20));
        state.counters["peakMB"] = peakMB; // the highest of the iterations: later ones reuse freed heap
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(dropToFirstPaint)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void tableOpen(benchmark::State& state)
{
    const int rows = qEnvironmentVariableIntValue("QZ_BENCH_TABLE_ROWS") > 0
        ? qEnvironmentVariableIntValue("QZ_BENCH_TABLE_ROWS")
        : 10'000'000;
    std::vector<std::unique_ptr<TqzChannelSimple>> channels;
    for (int c = 0; c < 4; ++c) {
        auto ch = qz::createVariable<TqzChannelSimple>();
        ch->SetName(QStringLiteral("Kanal %1").arg(c));
        ch->SetxDelta(0.001);
        ch->SetTriggerTime(45000.25);
        ch->Data().SetCount(rows);
        for (int i = 0; i < rows; ++i)
            ch->Data().pData()[i] = i * 0.5 + c;
        channels.push_back(std::move(ch));
    }
    const double sampleBytes = 4.0 * 8.0 * rows;
    for (auto _ : state) {
        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        QElapsedTimer clock;
        clock.start();
        TFrmTable table;
        table.resize(1200, 800);
        for (auto& ch : channels)
            table.Add(ch.get());
        table.ShowTable(xvtTimeDate);
        table.show();
        const QPixmap shot = table.grab(); // the first painted rows
        const double ms = clock.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(shot.cacheKey());
        const int64_t peak = qzbench::statusBytes("VmHWM");
        state.SetIterationTime(ms / 1000);
        state.counters["openMs"] = ms;
        state.counters["memVsSamples"] = double(peak - before) / sampleBytes;
    }
}
BENCHMARK(tableOpen)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            double t = r.GetAdjustedRealTime();
            if (r.time_unit == benchmark::kMicrosecond)
                t *= 1e-3;
            else if (r.time_unit == benchmark::kNanosecond)
                t *= 1e-6;
            ms[r.run_name.str()] = t;
            for (const auto& [k, v] : r.counters)
                counters[r.run_name.str() + "/" + k] = v;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double find(const std::map<std::string, double>& m, const std::string& prefix) const
    {
        for (const auto& [k, v] : m)
            if (k.rfind(prefix, 0) == 0)
                return v;
        return NAN;
    }
    // A counter of the run whose name starts with `prefix`.
    double counter(const std::string& prefix, const std::string& name) const
    {
        for (const auto& [k, v] : counters)
            if (k.rfind(prefix, 0) == 0 && k.size() > name.size()
                && k.compare(k.size() - name.size(), name.size(), name) == 0 && k[k.size() - name.size() - 1] == '/')
                return v;
        return NAN;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nRatios (a figure whose benchmarks did not run is left out):\n");
    const double append = rep.find(rep.ms, "liveUpdate/0/"), copy = rep.find(rep.ms, "liveUpdate/1/");
    if (!std::isnan(append / copy))
        std::printf("  live update by notification / by full re-export: %.3f (%.1f us per update of 32 channels)\n",
            append / copy, append * 1000);
    const double share = rep.find(rep.counters, "liveAppend");
    if (!std::isnan(share))
        std::printf("  live 32 ch x 1 kHz with repaints, CPU of one core: %.1f %% (target < 5 %%)\n", share * 100);
    const double load = rep.find(rep.ms, "loadAlone"), drop = rep.find(rep.ms, "dropToFirstPaint");
    if (!std::isnan(drop / load))
        std::printf("  drop to first full paint / load alone: %.2f (target <= 1.2; load %.0f ms)\n", drop / load, load);
    const double loadPeak = rep.counter("loadAlone", "peakMB"), dropPeak = rep.counter("dropToFirstPaint", "peakMB");
    if (!std::isnan(dropPeak / loadPeak))
        std::printf("  drop to first full paint, peak memory / load alone: %.2f (target <= 1.35; load %.0f MB)\n",
            dropPeak / loadPeak, loadPeak);
    const double open = rep.find(rep.counters, "tableOpen");
    if (!std::isnan(open)) {
        std::printf("  sample table of 4 x 10 M rows, open to first painted rows: %.0f ms (target <= 200 ms)\n",
            rep.counters["tableOpen/iterations:3/manual_time/openMs"]);
        std::printf("  sample table, resident memory rise / listed samples: %.3f (target <= 0.1)\n",
            rep.counters["tableOpen/iterations:3/manual_time/memVsSamples"]);
    }
    benchmark::Shutdown();
    return 0;
}
