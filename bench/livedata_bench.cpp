// Live data on one core: a reply of 400,000 samples (3.2 MB, one double each) read in the
// reader's 500,000-byte socket reads through the reply framing into the double buffer, decoded
// by the test decoder and appended to an equidistant channel; beside it the reference, copying
// the same bytes into an array of doubles. Target: 10 million samples per second.
//
// Filters: an order-8 Butterworth low pass (4 sections) and band pass (8 sections) over a block
// of a million samples, beside the scaling loop every virtual channel runs on the same block.

#include "platform/dspfilters/qzDspFilters.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesReplyParser.h"
#include "support/livedataDecoder.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSamples = 400'000;
constexpr int kRead = 500'000;

QByteArray reply()
{
    QByteArray payload(qsizetype(kSamples) * 8, '\0');
    for (int i = 0; i < kSamples; ++i)
        qToLittleEndian(double(i), payload.data() + qsizetype(i) * 8);
    const QByteArray len = QByteArray::number(payload.size());
    return QByteArray::number(kSamples) + ",#" + QByteArray::number(len.size()) + len + payload + "\n";
}

void BM_LiveData_FramingBufferDecodeAppend(benchmark::State& state)
{
    const QByteArray bytes = reply();
    TNuvoApp app;
    app.SetChannelCount(1);
    app.SetDataHandler(std::make_unique<devtest::TestDecoder>(&app, 1000));
    app.SetActive(true);
    auto* channel = qobject_cast<TqzChannelSimple*>(app.Channels()->Items(0)->Data());
    TNuvoDevicesBuffer buffer(4'000'000);
    TNuvoReplyParser parser(buffer);
    for (auto _ : state) {
        parser.BeginReply();
        for (qsizetype at = 0; at < bytes.size(); at += kRead)
            parser.Feed(bytes.constData() + at, int(std::min<qsizetype>(kRead, bytes.size() - at)));
        app.DataHandler()->AppendBufferToChannel(buffer);
        benchmark::DoNotOptimize(channel->Count());
        if (channel->Count() >= 50 * kSamples) {
            state.PauseTiming();
            app.DataHandler()->ClearData();
            state.ResumeTiming();
        }
    }
    if (channel->Count() % kSamples != 0
        || (channel->Count() > 0 && channel->ValueY(channel->Count() - 1) != kSamples - 1))
        state.SkipWithError("wrong samples");
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LiveData_FramingBufferDecodeAppend)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LiveData_Reference_CopyBytes(benchmark::State& state)
{
    const QByteArray bytes = reply();
    std::vector<double> out(kSamples);
    const char* payload = bytes.constData() + bytes.indexOf('#') + 2 + 7;
    for (auto _ : state) {
        std::memcpy(out.data(), payload, std::size_t(kSamples) * 8);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_LiveData_Reference_CopyBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr int kBlock = 1'000'000;

std::vector<double> signal()
{
    std::vector<double> x(kBlock);
    for (int i = 0; i < kBlock; ++i)
        x[std::size_t(i)] = std::sin(i * 0.01) + 0.1 * std::sin(i * 0.7);
    return x;
}

void filterBench(benchmark::State& state, int32_t type, std::vector<double> params)
{
    uint32_t h = 0;
    dsp_filter_new(type, 128, &h);
    if (dsp_filter_setParams(h, int32_t(params.size()), params.data()) != DSP_OK)
        state.SkipWithError("filter refused");
    std::vector<double> x = signal();
    for (auto _ : state) {
        dsp_filter_processDbl(h, kBlock, x.data());
        benchmark::DoNotOptimize(x.data());
    }
    dsp_filter_delete(h);
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void BM_Filter_LowPassOrder8(benchmark::State& state)
{
    filterBench(state, DSP_ButterworthLowPass, { 10000, 8, 50 });
}
BENCHMARK(BM_Filter_LowPassOrder8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Filter_BandPassOrder8(benchmark::State& state)
{
    filterBench(state, DSP_ButterworthBandPass, { 10000, 8, 100, 100 });
}
BENCHMARK(BM_Filter_BandPassOrder8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Filter_Reference_Scale(benchmark::State& state)
{
    const std::vector<double> x = signal();
    std::vector<double> y(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            y[std::size_t(i)] = x[std::size_t(i)] * 1.5 + 0.25;
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Filter_Reference_Scale)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
