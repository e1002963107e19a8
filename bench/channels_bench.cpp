// Channels: XY appends with a live listener, sample by sample with a notification each or bracketed
// by BeginUpdate/EndUpdate, and ring pushes that must not allocate.

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts calls of the replaced operator new at the end of the file; the ring benchmarks read it
// before and after their push loops. Its initial value is a constant, so it is ready before any
// dynamic initializer can allocate.
std::atomic<long long> g_allocations { 0 };

struct Sink {
    long long seen = 0;
    void onChange(TqzVariableBase*, TqzVariableChangeAction) { ++seen; }
    // The event holds a pointer to this Sink, so the Sink must stay in place for as long as the
    // handler is registered.
    TqzVariableNotifyEvent handler() { return TqzVariableNotifyEvent::bind<&Sink::onChange>(this); }
};

constexpr int kAppends = 1'000'000;
constexpr long long kPushes = 10'000'000;

void BM_AppendXY_NotifyEach(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared before the channel, so it is destroyed after it and the listener outlives what
        // calls it.
        Sink sink;
        auto c = qz::createVariable<TqzChannelXY>();
        c->AddOnChangeProc(sink.handler());
        for (int i = 0; i < kAppends; ++i)
            c->AppendXY(i * 0.001, i);
        benchmark::DoNotOptimize(sink.seen);
        c->RemoveOnChangeProc(sink.handler());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AppendXY_NotifyEach)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AppendXY_BeginUpdate(benchmark::State& state)
{
    for (auto _ : state) {
        Sink sink;
        auto c = qz::createVariable<TqzChannelXY>();
        c->AddOnChangeProc(sink.handler());
        c->BeginUpdate();
        for (int i = 0; i < kAppends; ++i)
            c->AppendXY(i * 0.001, i);
        c->EndUpdate();
        c->RefreshData(); // one notification for the whole block
        benchmark::DoNotOptimize(sink.seen);
        c->RemoveOnChangeProc(sink.handler());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AppendXY_BeginUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);

// Runs without a listener, unlike the two benchmarks above, so a difference in time does not come
// from the third argument of AppendXY alone.
void BM_AppendXY_Reserved(benchmark::State& state)
{
    for (auto _ : state) {
        auto c = qz::createVariable<TqzChannelXY>();
        c->BeginUpdate();
        for (int i = 0; i < kAppends; ++i)
            c->AppendXY(i * 0.001, i, 4096);
        c->EndUpdate();
        benchmark::DoNotOptimize(c->Count());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_AppendXY_Reserved)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10 million pushes into a live ring of 100,000 samples with a listener; the counter
// "allocs" must stay 0.
void BM_RingPushXY_10M(benchmark::State& state)
{
    Sink sink;
    // Created once, outside the timed loop: its own allocations are not counted, and later
    // iterations push into a ring that is already filled.
    auto r = qz::createVariable<TqzChannelXYFIFO>(100'000);
    r->AddOnChangeProc(sink.handler());
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        // The index restarts with each iteration, so x climbs from 0 to 999.9999 and then jumps
        // back to 0, while y cycles through 0 to 1023.
        for (long long i = 0; i < kPushes; ++i)
            r->PushXY(double(i) * 0.0001, double(i & 1023));
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(r->LastIndex());
    }
    r->RemoveOnChangeProc(sink.handler());
    state.SetItemsProcessed(state.iterations() * kPushes);
    // A sum over all iterations, not an average, so a single allocation in any of them shows up.
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_RingPushXY_10M)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RingPushSimple_10M(benchmark::State& state)
{
    auto r = qz::createVariable<TqzChannelSimpleFIFO>(100'000);
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations.load();
        for (long long i = 0; i < kPushes; ++i)
            r->Push(double(i & 1023));
        // The difference covers the whole program, so an allocation by another thread during the
        // pushes would count too.
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(r->LastIndex());
    }
    state.SetItemsProcessed(state.iterations() * kPushes);
    state.counters["allocs"] = double(allocations);
}
BENCHMARK(BM_RingPushSimple_10M)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

// Counting allocator: every operator new of the program passes here.
void* operator new(std::size_t n)
{
    // Relaxed order is enough, since only the number matters and no other data is published
    // through it.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here; asking for 1 byte
    // avoids a false bad_alloc.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    // Must stay free, to match the malloc in operator new.
    std::free(p);
}
// The sized form needs the same pairing; the size is not needed by free.
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
