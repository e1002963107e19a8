// App live-data blocks on one core. Decoding: blocks of 24 columns and 2000 rows (48,000 values)
// through the seismic decoder, and of 8 columns through the vibration decoder, appended to the
// channels; the reference widens the same floats into doubles. Target: 50 million values per
// second. Growth: one run of 50 million values in 24 channels; the counter "late_over_early" is
// the mean cost of a block in the last tenth over one in the first tenth (at most 1.2: the
// channels' room grows geometrically, so late blocks do not copy the whole history).

#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Makes one block: a little-endian header, then 4-byte floats. With 24 columns and 2000 rows a
// seismic block has 16 + 192,000 bytes. Only the vibration header carries the column count; the
// seismic handler is given it in app().
QByteArray block(bool seismic, int columns, int rows)
{
    const int header = seismic ? 16 : 22;
    // Filled with zeros, so header bytes 8 to 11, which are not set below, have a fixed value.
    QByteArray b(header + qsizetype(columns) * rows * 4, '\0');
    qToLittleEndian<qint64>(1700000000000000000, b.data());
    if (seismic) {
        qToLittleEndian<quint32>(1000000, b.data() + 12);
    } else {
        qToLittleEndian<qint64>(1000000, b.data() + 12);
        qToLittleEndian<quint16>(quint16(columns), b.data() + 20);
    }
    for (int i = 0; i < columns * rows; ++i)
        qToLittleEndian<float>(float(i % 9973), b.data() + header + qsizetype(i) * 4);
    return b;
}

// The channel count is set before the handler is made, and RecreateChannels comes last, so the
// channels are there when decode() takes the first one.
std::unique_ptr<TNuvoApp> app(bool seismic, int columns)
{
    auto a = std::make_unique<TNuvoApp>();
    a->SetActive(true);
    a->SetChannelCount(columns);
    if (seismic)
        a->SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(a.get(), columns));
    else
        a->SetDataHandler(std::make_unique<TNuvoDIN4150DataHandler>(a.get()));
    a->DataHandler()->RecreateChannels();
    return a;
}

void decode(benchmark::State& state, bool seismic, int columns)
{
    constexpr int kRows = 2000;
    const QByteArray bytes = block(seismic, columns, kRows);
    auto a = app(seismic, columns);
    // Room for one block and 16 spare bytes: each block must be used up by the handler before the
    // next is appended.
    TNuvoDevicesBuffer buffer(int(bytes.size()) + 16);
    // Fetched once and used for the whole run, so ClearData must empty the channels without
    // replacing them.
    auto* first = qobject_cast<TqzChannelSimple*>(a->Channels()->Items(0)->Data());
    for (auto _ : state) {
        buffer.Append(bytes.constData(), int(bytes.size()));
        a->DataHandler()->AppendBufferToChannel(buffer);
        // Reached after 500 blocks of 2000 rows. Clearing bounds the memory, and the paused clock
        // keeps its cost out of the result.
        if (first->GetCount() >= 1'000'000) {
            state.PauseTiming();
            a->DataHandler()->ClearData();
            state.ResumeTiming();
        }
    }
    // Clearing resets the count, so no total can be expected here; what must hold is that only
    // whole blocks arrived.
    if (first->GetCount() % kRows != 0)
        state.SkipWithError("wrong row count");
    // Counts values, not rows: 48,000 per pass with 24 columns, 16,000 with 8.
    state.SetItemsProcessed(state.iterations() * int64_t(kRows) * columns);
}

void BM_AppBlocks_Seismic24(benchmark::State& state)
{
    decode(state, true, 24);
}
BENCHMARK(BM_AppBlocks_Seismic24)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AppBlocks_Vibration8(benchmark::State& state)
{
    decode(state, false, 8);
}
BENCHMARK(BM_AppBlocks_Vibration8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AppBlocks_Reference_Widen(benchmark::State& state)
{
    constexpr int kValues = 2000 * 24;
    const QByteArray bytes = block(true, 24, 2000);
    std::vector<float> in(kValues);
    std::vector<double> out(kValues);
    for (auto _ : state) {
        // Offset 16 skips the seismic header. The copy stands in for taking the bytes in, and the
        // output array is reused, so nothing grows here.
        std::memcpy(in.data(), bytes.constData() + 16, sizeof(float) * kValues);
        for (int i = 0; i < kValues; ++i)
            out[std::size_t(i)] = in[std::size_t(i)];
        // Without these two calls the compiler could drop the loop, as nobody reads the output.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_AppBlocks_Reference_Widen)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_AppBlocks_LongRun50M(benchmark::State& state)
{
    constexpr int kColumns = 24;
    constexpr int kRows = 1000;
    constexpr int64_t kValues = 50'000'000;
    // Integer division: 50,000,000 / 24,000 gives 2083 blocks.
    constexpr int kBlocks = int(kValues / (kColumns * kRows));
    const QByteArray bytes = block(true, kColumns, kRows);
    double ratio = 0;
    for (auto _ : state) {
        // A fresh app for each pass, never cleared, so the channels grow from empty to the full
        // history.
        auto a = app(true, kColumns);
        TNuvoDevicesBuffer buffer(int(bytes.size()) + 16);
        // Sized before the clock starts, so noting a time never allocates inside the measured
        // loop.
        std::vector<double> cost(std::size_t(kBlocks), 0.0);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < kBlocks; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            buffer.Append(bytes.constData(), int(bytes.size()));
            a->DataHandler()->AppendBufferToChannel(buffer);
            cost[std::size_t(b)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        // Reported by hand so that the setup above and the sums below stay out of the time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double early = 0;
        double late = 0;
        // 208 blocks: 0 to 207 against 1875 to 2082. Both sums have equally many terms, so their
        // ratio is that of the means.
        const int tenth = kBlocks / 10;
        for (int b = 0; b < tenth; ++b) {
            early += cost[std::size_t(b)];
            late += cost[std::size_t(kBlocks - tenth + b)];
        }
        ratio = late / early;
    }
    state.counters["late_over_early"] = ratio;
    if (ratio > 1.2)
        state.SkipWithError("a late block costs more than 1.2 times an early one");
    state.SetItemsProcessed(state.iterations() * kValues);
}
// SetIterationTime counts only with UseManualTime. One iteration is fixed because the ratio keeps
// just the last pass.
BENCHMARK(BM_AppBlocks_LongRun50M)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
