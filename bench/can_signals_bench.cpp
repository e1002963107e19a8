// CAN logger live data on one core: one reply of 500 signal blocks of 130 samples each (about
// 1 MB) through the signal decoder into 500 XY channels. Target: under 5 ms a reply (the time
// column, in ms), that is above 200 MB/s.

#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzData/qzChannels.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSignals = 500;
constexpr int kSamples = 130;

QByteArray reply(int round)
{
    QByteArray b(qsizetype(kSignals) * (6 + 16 * kSamples), '\0');
    char* p = b.data();
    for (int s = 0; s < kSignals; ++s) {
        qToLittleEndian<quint16>(quint16(s), p);
        qToLittleEndian<qint32>(kSamples, p + 2);
        p += 6;
        for (int k = 0; k < kSamples; ++k, p += 16) {
            qToLittleEndian<double>(1.7e12 + 10.0 * (round * kSamples + k), p);
            qToLittleEndian<double>(double(k), p + 8);
        }
    }
    return b;
}

void BM_CanSignals_Reply1MB(benchmark::State& state)
{
    TNuvoRidEdeAppV3 app;
    app.SetActive(true);
    app.SetChannelCount(kSignals);
    for (int i = 0; i < kSignals; ++i)
        qobject_cast<TNuvoRidEdeChannel*>(app.Channels()->Items(i))->SetSignalIdx(i);
    app.RefreshDataHandler();
    app.DataHandler()->RecreateChannels();
    const QByteArray bytes = reply(0);
    TNuvoDevicesBuffer buffer(int(bytes.size()) + 16);
    auto* first = qobject_cast<TqzChannelXY*>(app.Channels()->Items(0)->Data());
    for (auto _ : state) {
        buffer.Append(bytes.constData(), int(bytes.size()));
        app.DataHandler()->AppendBufferToChannel(buffer);
        if (first->GetCount() >= 100000) {
            state.PauseTiming();
            app.DataHandler()->ClearData();
            state.ResumeTiming();
        }
    }
    if (first->GetCount() % kSamples != 0)
        state.SkipWithError("wrong sample count");
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations() * int64_t(kSignals) * kSamples);
}
BENCHMARK(BM_CanSignals_Reply1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
