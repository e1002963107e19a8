// Sample arrays and the variable list: throughput beside the standard library on the same data.

#include "qz/qzData/qzDataClasses.h"
#include "qz/qzData/qzDoubleData.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Measures appending, searching and sorting in TqzDoubleData next to std::vector, then the
// formatting of single values and the removal of variables from the global list. The inputs build
// on each other: random values, a sorted copy of them, and search keys drawn from that copy. Each
// is made on first use and then kept, and the benchmarks fetch it before their loop, so making it
// is not measured. Work that only prepares a pass inside a loop runs with the timer paused.
constexpr int kSamples = 10'000'000;

// The fixed seed gives the same ten million values in every run, so both sides of a pair and
// repeated runs work on equal data. The list takes 80 MB and stays until the process ends.
const std::vector<double>& randomValues()
{
    static const std::vector<double> values = [] {
        std::vector<double> v(kSamples);
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> dist(-1e6, 1e6);
        for (double& x : v)
            x = dist(rng);
        return v;
    }();
    return values;
}

const std::vector<double>& sortedValues()
{
    static const std::vector<double> values = [] {
        // Sorts a copy, because the append and sort benchmarks need the random order of the
        // original.
        std::vector<double> v = randomValues();
        std::sort(v.begin(), v.end());
        return v;
    }();
    return values;
}

// Search keys: half of them present, half between samples.
const std::vector<double>& searchKeys()
{
    static const std::vector<double> keys = [] {
        const auto& s = sortedValues();
        // 65,536 keys: the size must stay a power of two, because the search loops wrap their
        // index with "& (size - 1)". Index 65,536 becomes 0 again, without the cost of a division.
        std::vector<double> k(1 << 16);
        std::mt19937 rng(3);
        // Ends at kSamples - 2 so that s[j + 1] below is at most the last sample.
        std::uniform_int_distribution<int> idx(0, kSamples - 2);
        for (size_t i = 0; i < k.size(); ++i) {
            const int j = idx(rng);
            // Odd places take a sample as it is, even places the middle of two neighbours: samples
            // 2.0 and 3.0 give the key 2.5.
            k[i] = (i % 2) ? s[j] : (s[j] + s[j + 1]) / 2;
        }
        return k;
    }();
    return keys;
}

void BM_DoubleData_AppendOneByOne(benchmark::State& state)
{
    const auto& src = randomValues();
    for (auto _ : state) {
        TqzDoubleData d;
        for (double v : src)
            d.AppendBuffer(&v, 1);
        benchmark::DoNotOptimize(d.pData());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DoubleData_AppendOneByOne)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Vector_PushBack(benchmark::State& state)
{
    const auto& src = randomValues();
    for (auto _ : state) {
        std::vector<double> d;
        for (double v : src)
            d.push_back(v);
        benchmark::DoNotOptimize(d.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Vector_PushBack)->UseRealTime()->Unit(benchmark::kMillisecond);

// Bulk: blocks of 4096 samples, as a reader of recorded files hands them over.
void BM_DoubleData_AppendBulk(benchmark::State& state)
{
    const auto& src = randomValues();
    constexpr int block = 4096;
    for (auto _ : state) {
        TqzDoubleData d;
        // 10,000,000 is no multiple of 4096: after 2441 full blocks the last one starts at
        // 9,998,336 and holds 1664 samples. std::min keeps it from reading past the end of the
        // source.
        for (int i = 0; i < kSamples; i += block)
            d.AppendBuffer(src.data() + i, std::min(block, kSamples - i));
        benchmark::DoNotOptimize(d.pData());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DoubleData_AppendBulk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Vector_InsertBulk(benchmark::State& state)
{
    const auto& src = randomValues();
    constexpr int block = 4096;
    for (auto _ : state) {
        std::vector<double> d;
        for (int i = 0; i < kSamples; i += block)
            d.insert(d.end(), src.begin() + i, src.begin() + std::min(i + block, kSamples));
        benchmark::DoNotOptimize(d.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Vector_InsertBulk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DoubleData_FindSorted(benchmark::State& state)
{
    const auto& s = sortedValues();
    TqzDoubleData d;
    d.AppendBuffer(s.data(), kSamples);
    // True only because the data came from sortedValues(). The samples lie 2,000,000 / 10,000,000
    // = 0.2 apart on average, so the resolution set next is far finer than the usual gap.
    d.SetSorted(true);
    d.SetSearchResolution(1e-9);
    const auto& keys = searchKeys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.Find(keys[i++ & (keys.size() - 1)]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoubleData_FindSorted)->UseRealTime();

void BM_Vector_LowerBound(benchmark::State& state)
{
    const auto& s = sortedValues();
    const auto& keys = searchKeys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::lower_bound(s.begin(), s.end(), keys[i++ & (keys.size() - 1)]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vector_LowerBound)->UseRealTime();

void BM_DoubleData_Sort(benchmark::State& state)
{
    const auto& src = randomValues();
    TqzDoubleData d;
    for (auto _ : state) {
        state.PauseTiming();
        // The array still holds the sorted result of the pass before. It is refilled in random
        // order while the timer is paused; otherwise every pass after the first would time the
        // sorting of sorted data.
        d.SetCount(0);
        d.AppendBuffer(src.data(), kSamples);
        state.ResumeTiming();
        d.Sort();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_DoubleData_Sort)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Vector_StdSort(benchmark::State& state)
{
    const auto& src = randomValues();
    std::vector<double> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = src;
        state.ResumeTiming();
        std::sort(v.begin(), v.end());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Vector_StdSort)->UseRealTime()->Unit(benchmark::kMillisecond);

// One cell of the sample table: values of every magnitude the decimals rule tells apart.
void BM_FormatValueAdaptive(benchmark::State& state)
{
    std::vector<double> values(4096);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-14, 11);
    // A mantissa of 2.5 with exponent -3 gives 0.0025. Values of both signs occur, with magnitudes
    // up to 1e12.
    for (double& v : values)
        v = mantissa(rng) * std::pow(10.0, exponent(rng));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatValueAdaptive(values[i++ & 4095]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatValueAdaptive)->UseRealTime();

// Freeing N variables, each of which leaves the process-wide list. Items per second must stay
// about the same from 1,000 to 100,000 variables (a linear search and shift per removal would
// drop it a hundredfold). Arg 1 frees in creation order, 0 in reverse order.
void BM_FreeVariablesFromGlobalList(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool forward = state.range(1) != 0;
    std::vector<std::unique_ptr<TqzVariable>> vars;
    for (auto _ : state) {
        state.PauseTiming();
        // After a pass the vector holds n null pointers, so this frees no variables; the new ones
        // are created while the timer is paused.
        vars.clear();
        vars.reserve(n);
        for (int i = 0; i < n; ++i)
            vars.push_back(qz::createVariable<TqzVariable>());
        state.ResumeTiming();
        // Each pointer is reset by hand because the order in which clear() destroys the elements
        // of a vector is not specified, and the order is what this argument compares.
        if (forward) {
            for (auto& v : vars)
                v.reset();
        } else {
            for (auto it = vars.rbegin(); it != vars.rend(); ++it)
                it->reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FreeVariablesFromGlobalList)
    ->UseRealTime()
    ->ArgsProduct({ { 1000, 10000, 100000 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond);

// The same for variables that the process-wide list owns, freed by ClearNamespace.
void BM_ClearNamespace(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i) {
            auto v = qz::createVariable<TqzVariable>();
            v->SetNamespace(QStringLiteral("Dateien.bench"));
            // The namespace has to be set before this line, since the move leaves v null. It must
            // also be the string given to ClearNamespace below, or the variables would pile up
            // from pass to pass.
            GetGlobalVarList()->AddOwned(std::move(v));
        }
        state.ResumeTiming();
        GetGlobalVarList()->ClearNamespace(QStringLiteral("Dateien.bench"));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ClearNamespace)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
