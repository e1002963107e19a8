// Per-sample time conversions as the stream readers and writers call them.

#include "base/qzDateTime.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kSamples = 1 << 16;

std::vector<double> dates()
{
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(25569.0, 60000.0);
    std::vector<double> v(kSamples);
    for (double& x : v)
        x = d(rng);
    return v;
}

std::vector<int64_t> stamps(int64_t scale)
{
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<int64_t> d(0, 2000000000LL);
    std::vector<int64_t> v(kSamples);
    for (int64_t& x : v)
        x = d(rng) * scale;
    return v;
}

template <typename In, typename Fn> void run(benchmark::State& state, const std::vector<In>& in, Fn fn)
{
    for (auto _ : state) {
        for (const In& x : in)
            benchmark::DoNotOptimize(fn(x));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_DateTimeToUnixNs(benchmark::State& state)
{
    run(state, dates(), qz::DateTimeToUnixNs);
}
void BM_DateTimeToUnixMs(benchmark::State& state)
{
    run(state, dates(), qz::DateTimeToUnixMs);
}
void BM_UnixNsToDateTime(benchmark::State& state)
{
    run(state, stamps(1000000000), qz::UnixNsToDateTime);
}
void BM_UnixMsToDateTime(benchmark::State& state)
{
    run(state, stamps(1000), qz::UnixMsToDateTime);
}
void BM_DateTimeToUnixSeconds(benchmark::State& state)
{
    run(state, dates(), qz::DateTimeToUnixSeconds);
}

} // namespace

BENCHMARK(BM_DateTimeToUnixNs)->UseRealTime();
BENCHMARK(BM_DateTimeToUnixMs)->UseRealTime();
BENCHMARK(BM_UnixNsToDateTime)->UseRealTime();
BENCHMARK(BM_UnixMsToDateTime)->UseRealTime();
BENCHMARK(BM_DateTimeToUnixSeconds)->UseRealTime();
