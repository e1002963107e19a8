// Reading numbers from binary records: one value at a time and counted arrays in bulk, from
// memory and through a device.

#include "base/qzBinaryStream.h"
#include "base/qzUtils.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// 1 << 20 is 1,048,576 values, so at 8 bytes each the doubles alone take 8 MiB.
constexpr int kValues = 1 << 20;

// WriteDoubleArray puts the number of values ahead of them. The one-by-one benchmark depends on
// that layout, as it reads an int32 count first and then that many doubles.
QByteArray countedDoubles()
{
    QByteArray data;
    qz::BinaryWriter w(data);
    std::vector<double> v(kValues);
    for (int i = 0; i < kValues; ++i)
        v[static_cast<size_t>(i)] = i * 0.5;
    qz::WriteDoubleArray(w, v);
    return data;
}

void BM_ReadF64OneByOneFromMemory(benchmark::State& state)
{
    const QByteArray data = countedDoubles();
    for (auto _ : state) {
        qz::BinaryReader r(data);
        const int32_t n = r.readI32();
        double sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum += r.readF64();
        // Without a use of the sum the compiler could drop the whole reading loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_ReadDoubleArrayFromMemory(benchmark::State& state)
{
    const QByteArray data = countedDoubles();
    // Kept outside the loop so that its storage can be reused from one round to the next.
    std::vector<double> arr;
    for (auto _ : state) {
        qz::BinaryReader r(data);
        qz::ReadDoubleArray(r, arr);
        benchmark::DoNotOptimize(arr.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_ReadDoubleArrayFromDevice(benchmark::State& state)
{
    QByteArray data = countedDoubles();
    // QBuffer works on this very byte array and not on a copy, so the array has to outlive it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::vector<double> arr;
    for (auto _ : state) {
        // Each round reads to the end of the array, so the next one must start again at the count.
        buffer.seek(0);
        qz::ReadDoubleArray(buffer, arr);
        benchmark::DoNotOptimize(arr.data());
    }
    state.SetItemsProcessed(state.iterations() * kValues);
    state.SetBytesProcessed(state.iterations() * data.size());
}

} // namespace

BENCHMARK(BM_ReadF64OneByOneFromMemory)->UseRealTime();
BENCHMARK(BM_ReadDoubleArrayFromMemory)->UseRealTime();
BENCHMARK(BM_ReadDoubleArrayFromDevice)->UseRealTime();
