// Logger throughput: queued writes per second from several threads (the live-data readers and
// the archive index write while the GUI drains), and the GUI's drain cost per 10,000 messages.

#include "base/qzLog.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

TqzLogger* g_shared = nullptr; // one logger for all threads of a run

void BM_QueuedWrites(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        g_shared = new TqzLogger;
        g_shared->SetQueued(true);
    }
    const QString sender = QStringLiteral("w%1").arg(state.thread_index());
    const QString text = QStringLiteral("Kanal 12: 4711 Werte empfangen");
    for (auto _ : state)
        g_shared->Write(text, lml_info, sender);
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete g_shared; // drops the queue
        g_shared = nullptr;
    }
}
// Fixed iterations bound the queue's memory (the items are only dropped at the end).
BENCHMARK(BM_QueuedWrites)->ThreadRange(1, 8)->Iterations(200000)->UseRealTime();

void BM_QueuedFormattedWrites(benchmark::State& state)
{
    TqzLogger logger;
    logger.SetQueued(true);
    int i = 0;
    for (auto _ : state) {
        logger.Write(QStringLiteral("Kanal %d: %d Werte empfangen"), qz::Args(12, ++i));
        if (logger.QueuedMsgCount() >= 100000) {
            state.PauseTiming();
            logger.ProcessQueue();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuedFormattedWrites)->UseRealTime();

// One listener with the logbook's event; each iteration drains 10,000 queued messages.
void BM_DrainPer10k(benchmark::State& state)
{
    constexpr int kBatch = 10000;
    TqzLogger logger;
    logger.SetQueued(true);
    TqzLoggerListener listener;
    logger.AddListener(&listener);
    qint64 chars = 0;
    listener.OnAddLogMessageEx
        = [&](const QString& s, TqzLogMessageLevel, const QString&, const QString&, TDateTime) { chars += s.size(); };
    const QString text = QStringLiteral("Kanal 12: 4711 Werte empfangen");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i)
            logger.Write(text, lml_info, QStringLiteral("bench"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(logger.ProcessQueue());
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetLabel("time per iteration = drain of 10,000 messages");
}
BENCHMARK(BM_DrainPer10k)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
