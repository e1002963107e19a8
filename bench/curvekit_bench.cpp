// Curve kit benchmarks, reported together as ratios at the end:
// - a full repaint of 16 channels x 10 million samples against 16 x 10 thousand at 1920 x 1080
//   (drawing reads the min/max pyramid, so the cost should follow pixels, not samples);
// - the pyramid build against a plain min/max pass over the same samples;
// - live append of 32 channels at 1 kHz with repaints (at most 30 a second): share of one core.

#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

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
BENCHMARK(plainMinMax)->Unit(benchmark::kMillisecond);

void pyramidBuild(benchmark::State& state)
{
    const std::vector<double>& y = bigSamples();
    MinMaxPyramid p;
    for (auto _ : state) {
        p.build(y.data(), y.size());
        benchmark::DoNotOptimize(p.level(1).mn.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(y.size() * sizeof(double)));
}
BENCHMARK(pyramidBuild)->Unit(benchmark::kMillisecond);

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

// Keeps each run's time so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            ms[r.benchmark_name()] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1.0 : 1e-6);
            for (const auto& [k, v] : r.counters)
                counters[k] = v;
        }
        ConsoleReporter::ReportRuns(runs);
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
    auto get = [&](const char* prefix) -> double {
        for (const auto& [k, v] : rep.ms)
            if (k.rfind(prefix, 0) == 0)
                return v;
        return NAN;
    };
    const double big = get("fullRepaint/10000000"), small = get("fullRepaint/10000");
    const double pyr = get("pyramidBuild"), plain = get("plainMinMax");
    std::printf("\nRatios:\n");
    std::printf("  full repaint 16 x 10M / 16 x 10k at 1920x1080: %.2f (target <= 2; 10M: %.1f ms, target < 20 ms)\n",
        big / small, big);
    std::printf("  pyramid build speed / plain min/max speed:     %.2f (target >= 0.5)\n", plain / pyr);
    if (rep.counters.count("cpu_share_of_one_core"))
        std::printf("  live 32 ch x 1 kHz with repaints, CPU of one core: %.1f %% (target < 10 %%)\n",
            rep.counters["cpu_share_of_one_core"] * 100);
    benchmark::Shutdown();
    return 0;
}
