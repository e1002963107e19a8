// Resampling an XY channel of 10 million irregularly spaced samples onto a grid of about as many
// points, and numpy.interp of the same points in the same run (its time measured inside Python,
// so the interpreter's start and the building of the arrays do not count). Both report output
// samples per second; the numpy row also reports how many times faster our resampling is.

#include "qz/qzData/qzCalculate.h"

#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kSamples = 10'000'000;
constexpr double kStep = 1e-3;

// x(i) = i ms with a jitter of up to 0.2 ms (always rising), y a sine of x. The numpy script
// builds the same points.
std::unique_ptr<TqzChannelXY>& source()
{
    static std::unique_ptr<TqzChannelXY> c;
    if (!c) {
        c = qz::createVariable<TqzChannelXY>();
        c->SetName(QStringLiteral("signal"));
        c->DataX().SetCount(kSamples);
        c->DataY().SetCount(kSamples);
        double* x = c->DataX().pData();
        double* y = c->DataY().pData();
        for (int i = 0; i < kSamples; ++i) {
            x[i] = i * kStep + 2e-4 * std::sin(i * 0.7);
            y[i] = 100 * std::sin(3 * x[i]);
        }
    }
    return c;
}

double ourSeconds = 0;
int64_t ourCount = 0;

void BM_Resample(benchmark::State& state)
{
    const TqzChannelXY& src = *source();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto r = TqzCalculateBase::Resample(src, kStep);
        ourSeconds = double(t.nsecsElapsed()) / 1e9;
        ourCount = r->Count();
        benchmark::DoNotOptimize(r->Data().pData());
    }
    state.SetItemsProcessed(state.iterations() * ourCount);
}
BENCHMARK(BM_Resample)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NumpyInterp(benchmark::State& state)
{
    const QString script = QStringLiteral("import sys, time, numpy as np\n"
                                          "n, step = int(sys.argv[1]), float(sys.argv[2])\n"
                                          "i = np.arange(n, dtype=np.float64)\n"
                                          "x = i * step + 2e-4 * np.sin(i * 0.7)\n"
                                          "y = 100 * np.sin(3 * x)\n"
                                          "xp = x - x[0]\n"
                                          "best = 1e9\n"
                                          "for _ in range(3):\n"
                                          "    t = time.perf_counter()\n"
                                          "    m = int(np.floor(xp[-1] / step)) + 1\n"
                                          "    out = np.interp(np.arange(m) * step, xp, y)\n"
                                          "    best = min(best, time.perf_counter() - t)\n"
                                          "print(best, out.size)\n");
    double numpySeconds = 0;
    int64_t numpyCount = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"), script, QString::number(kSamples), QString::number(kStep, 'g', 17) });
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("numpy did not run");
            return;
        }
        const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
        numpySeconds = parts.value(0).toDouble();
        numpyCount = parts.value(1).toLongLong();
        state.SetIterationTime(numpySeconds);
    }
    if (ourSeconds <= 0) { // run on its own (filtered): measure ours once
        QElapsedTimer t;
        t.start();
        ourCount = TqzCalculateBase::Resample(*source(), kStep)->Count();
        ourSeconds = double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["numpy_samples_per_s"] = double(numpyCount) / numpySeconds;
    state.counters["ours_samples_per_s"] = double(ourCount) / ourSeconds;
    state.counters["times_faster"] = numpySeconds / ourSeconds;
    state.counters["same_count"] = numpyCount == ourCount ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * numpyCount);
}
BENCHMARK(BM_NumpyInterp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
