// Curve kit benchmarks, reported together as ratios at the end:
// - a full repaint of 16 channels x 10 million samples against 16 x 10 thousand at 1920 x 1080
//   (drawing reads the min/max pyramid, so the cost should follow pixels, not samples);
// - the pyramid build against a plain min/max pass over the same samples;
// - live append of 32 channels at 1 kHz with repaints (at most 30 a second): share of one core.
// With --benchmark_repetitions every figure is the median of the repetitions, with their range.

#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace qzc;

namespace {

ChannelPtr noiseChannel(size_t n, unsigned seed, double xDelta)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, 1);
    std::vector<double> y(n);
    double walk = 0;
    for (size_t i = 0; i < n; ++i) {
        walk += d(rng) * 0.01;
        y[i] = std::sin(double(i) * 1e-5 * (seed + 1)) + walk + d(rng) * 0.1;
    }
    auto ch = std::make_shared<Channel>();
    ch->SetName(QStringLiteral("Kanal %1").arg(seed));
    ch->SetYUnit(QStringLiteral("U%1").arg(seed % 4));
    ch->SetXDelta(xDelta);
    ch->SetStartDateTime(45383.5);
    ch->setSamples({}, std::move(y));
    return ch;
}

void fullRepaint(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    CurveWidget w;
    // Same time span for both sizes, so only the samples per pixel differ.
    for (unsigned c = 0; c < 16; ++c)
        w.AddChannel(noiseChannel(n, c, 1000.0 / double(n)));
    const QSize size(1920, 1080);
    QImage img = w.renderImage(size); // builds the pyramids once
    for (auto _ : state) {
        img = w.renderImage(size);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 16 * int64_t(n)); // samples shown per second
}
BENCHMARK(fullRepaint)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<double>& bigSamples()
{
    static std::vector<double> v = [] {
        std::vector<double> y(10'000'000);
        std::mt19937 rng(1);
        std::normal_distribution<double> d;
        for (double& x : y)
            x = d(rng);
        return y;
    }();
    return v;
}

void plainMinMax(benchmark::State& state)
{
    const std::vector<double>& y = bigSamples();
    for (auto _ : state) {
        double mn = INFINITY, mx = -INFINITY;
        for (double v : y) {
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        benchmark::DoNotOptimize(mn);
        benchmark::DoNotOptimize(mx);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(y.size() * sizeof(double)));
}
BENCHMARK(plainMinMax)->UseRealTime()->Unit(benchmark::kMillisecond);

void pyramidBuild(benchmark::State& state)
{
    const std::vector<double>& y = bigSamples();
    MinMaxPyramid p;
    for (auto _ : state) {
        p.build(y.data(), y.size());
        benchmark::DoNotOptimize(p.level(MinMaxPyramid::kFirstLevel).mn.data());
    }
    // The pyramid's memory against the samples' (was 0.30 with a level of 8-sample buckets; goal
    // at most 0.3 of that, 0.09).
    state.counters["memVsSamples"] = double(p.memoryBytes()) / double(y.size() * sizeof(double));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(y.size() * sizeof(double)));
}
BENCHMARK(pyramidBuild)->UseRealTime()->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// 32 channels holding ten minutes at 1 kHz each; every 10 ms 10 new samples per channel arrive
// and the view asks for a redraw. Reports the CPU share of one core over 3 seconds.
void liveAppend(benchmark::State& state)
{
    const int channels = 32;
    for (auto _ : state) {
        CurveWidget w;
        w.resize(1920, 1080);
        std::vector<ChannelPtr> chans;
        for (int c = 0; c < channels; ++c) {
            chans.push_back(noiseChannel(600'000, unsigned(c), 0.001));
            chans.back()->Reserve(1'000'000); // steady state: growth of the arrays is not measured here
            w.AddChannel(chans.back());
        }
        w.show();
        QApplication::processEvents();
        std::vector<double> block(10);
        size_t tick = 0;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            for (auto& ch : chans) {
                for (size_t k = 0; k < block.size(); ++k)
                    block[k] = std::sin(double(tick * 10 + k) * 0.01);
                ch->AddPointsY(block);
            }
            ++tick;
            w.UpdateData();
        });
        const double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        feed.start(10);
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        feed.stop();
        const double share = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0);
        state.counters["cpu_share_of_one_core"] = share;
        state.counters["samples_per_s"] = double(tick) * 10 * channels / (double(wall.elapsed()) / 1000.0);
        state.SetItemsProcessed(int64_t(tick) * 10 * channels);
    }
}
BENCHMARK(liveAppend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double toMs(double t, benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return t * 1e-6;
    case benchmark::kMicrosecond:
        return t * 1e-3;
    case benchmark::kMillisecond:
        return t;
    case benchmark::kSecond:
        return t * 1e3;
    }
    return t;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure of a benchmark over its repetitions (one value without --benchmark_repetitions).
struct Figure {
    std::vector<double> runs; // each repetition
    double reportedMedian = NAN; // the "median" aggregate, when only aggregates are reported
    double value() const { return runs.empty() ? reportedMedian : median(runs); }
    // " (median of 5 runs: 1.2 to 1.5 ms)" with repetitions, else empty.
    std::string spread(const char* unit, double scale = 1) const
    {
        if (runs.size() < 2)
            return {};
        const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
        char text[96];
        std::snprintf(
            text, sizeof text, " (median of %zu runs: %.1f to %.1f %s)", runs.size(), *lo * scale, *hi * scale, unit);
        return text;
    }
};

// Keeps the time and the counters of every repetition, so that the summary at the end takes the
// median of the repetitions for each figure and ratio. Aggregate rows (mean, median, standard
// deviation, coefficient of variation) are not repetitions and never count as one; the median
// row is used only where the repetitions themselves are not reported.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Figure> ms; // real time per benchmark
    std::map<std::string, Figure> counters; // "<benchmark>/<counter>"

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration) {
                ms[name].runs.push_back(toMs(r.GetAdjustedRealTime(), r.time_unit));
                for (const auto& [k, v] : r.counters)
                    counters[name + "/" + k].runs.push_back(v);
            } else if (r.aggregate_name == "median") {
                ms[name].reportedMedian = toMs(r.GetAdjustedRealTime(), r.time_unit);
                for (const auto& [k, v] : r.counters)
                    counters[name + "/" + k].reportedMedian = v;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The figure of the first benchmark whose name starts with `prefix`.
    static const Figure* find(const std::map<std::string, Figure>& m, const std::string& prefix)
    {
        for (const auto& [k, v] : m)
            if (k.rfind(prefix, 0) == 0)
                return &v;
        return nullptr;
    }
    // A counter of the first benchmark whose name starts with `benchmark`.
    const Figure* counter(const std::string& benchmark, const std::string& name) const
    {
        const std::string suffix = "/" + name;
        for (const auto& [k, v] : counters)
            if (k.rfind(benchmark, 0) == 0 && k.size() > suffix.size()
                && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0)
                return &v;
        return nullptr;
    }
    double value(const std::map<std::string, Figure>& m, const std::string& prefix) const
    {
        const Figure* f = find(m, prefix);
        return f ? f->value() : NAN;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // Names carry the run's options ("fullRepaint/10000/real_time"); "/" after the argument
    // keeps 10000 from matching 10000000.
    const double big = rep.value(rep.ms, "fullRepaint/10000000/"), small = rep.value(rep.ms, "fullRepaint/10000/");
    const double pyr = rep.value(rep.ms, "pyramidBuild"), plain = rep.value(rep.ms, "plainMinMax");
    const Figure* bigRuns = RatioReporter::find(rep.ms, "fullRepaint/10000000/");
    std::printf("\nRatios (medians over the repetitions; a figure whose benchmarks did not run is left out):\n");
    if (!std::isnan(big / small))
        std::printf(
            "  full repaint 16 x 10M / 16 x 10k at 1920x1080: %.2f (target <= 2; 10M: %.1f ms, target < 20 ms)%s\n",
            big / small, big, bigRuns->spread("ms").c_str());
    if (!std::isnan(plain / pyr))
        std::printf("  pyramid build speed / plain min/max speed:     %.2f (target >= 0.5)\n", plain / pyr);
    if (const Figure* share = rep.counter("liveAppend", "cpu_share_of_one_core"))
        std::printf("  live 32 ch x 1 kHz with repaints, CPU of one core: %.1f %% (target < 10 %%)%s\n",
            share->value() * 100, share->spread("%", 100).c_str());
    benchmark::Shutdown();
    return 0;
}
