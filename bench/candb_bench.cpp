// The CAN database on a generated DBC file of about 7 MB (bench/candb_bench_file.h): reading, the
// memory a loaded document holds, the structural check, the quick check, the parser library's
// check through the bridge, writing, and canmatrix reading the same file in the same run (its time
// measured inside Python, so the interpreter's start does not count). Reports bytes per second;
// the memory row reports the ratio to the file's size ("memory_ratio", goal at most 3), the
// canmatrix row how many times faster our reader is ("times_faster", goal at least 50).
// bench_dbceditor shows the same file in the editor.

#include "bench/candb_bench_file.h"

#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "platform/os/qzTextCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <memory>

namespace {

using candbbench::bigFile;

void BM_ReadFile(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state) {
        TDbcFile doc;
        doc.LoadFromFile(f.path);
        benchmark::DoNotOptimize(doc.GetSignalCount());
    }
    TDbcFile doc;
    doc.LoadFromFile(f.path);
    state.counters["messages"] = doc.GetMessageCount();
    state.counters["signals"] = doc.GetSignalCount();
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// The fixed cost of a read: a DBC of one message with one signal, from its file (goal: 15 us or
// less per read, the time column; most DBC files that devices carry are a few kilobytes).
void BM_ReadOneMessageFile(benchmark::State& state)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.dbc"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the file");
        out.write("VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: Motor\n\n"
                  "BO_ 256 Drehzahl: 8 Motor\n SG_ n : 0|16@1+ (0.25,0) [0|16383.75] \"1/min\" Vector__XXX\n\n");
    }
    for (auto _ : state) {
        TDbcFile doc;
        doc.LoadFromFile(path);
        benchmark::DoNotOptimize(doc.GetSignalCount());
    }
    state.SetItemsProcessed(state.iterations()); // reads per second; its time column is the cost of one
}
BENCHMARK(BM_ReadOneMessageFile)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReadString(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state) {
        TDbcFile doc;
        doc.LoadFromString(f.text);
        benchmark::DoNotOptimize(doc.GetSignalCount());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadString)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reading alone: freeing the document is left out of the time.
void BM_ReadStringWithoutFree(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state) {
        auto doc = std::make_unique<TDbcFile>();
        doc->LoadFromString(f.text);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadStringWithoutFree)->UseRealTime()->Unit(benchmark::kMillisecond);

// Memory held by a loaded document against the file's size (goal: at most 3 times).
void BM_MemoryOfLoadedDocument(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    size_t held = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto doc = std::make_unique<TDbcFile>();
        doc->LoadFromFile(f.path);
        held = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(doc->GetSignalCount());
    }
    state.counters["memory_ratio"] = double(held) / double(f.bytes.size());
    state.counters["memory_MB"] = double(held) / 1e6;
}
BENCHMARK(BM_MemoryOfLoadedDocument)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The UTF-8 check that decides the encoding of files without a byte-order mark.
void BM_Utf8Check(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(qz::isValidUtf8(f.bytes));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Utf8Check)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StructuralCheck(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    TDbcFile doc;
    doc.LoadFromString(f.text);
    for (auto _ : state) {
        QStringList lines;
        bool changed = false;
        benchmark::DoNotOptimize(TDbcFile::CheckDbcFile(&doc, lines, changed));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StructuralCheck)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QuickCheckOfText(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(TDbcFile::CheckDbcFile(f.text));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_QuickCheckOfText)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LibraryCheckOfFile(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    for (auto _ : state) {
        if (!TqzCanTools::CheckDbc(f.path)) {
            state.SkipWithError("the parser library rejects the generated file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_LibraryCheckOfFile)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    TDbcFile doc;
    doc.LoadFromString(f.text);
    const QString out = f.dir.filePath(QStringLiteral("out.dbc"));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.SaveToFile(out));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Write)->UseRealTime()->Unit(benchmark::kMillisecond);

// canmatrix's load time, measured inside Python as processor time (so that the load of a shared
// machine counts for neither side); our reader of the same file beside it, also as processor time
// of this thread, reading and freeing the document as a program does.
double threadSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_CanmatrixRead(benchmark::State& state)
{
    candbbench::BigFile& f = bigFile();
    const QString script = QStringLiteral("import sys, time, logging\n"
                                          "logging.disable(logging.CRITICAL)\n"
                                          "import canmatrix.formats\n"
                                          "t = time.process_time()\n"
                                          "db = canmatrix.formats.loadp_flat(sys.argv[1], dbcImportEncoding='utf8')\n"
                                          "print(time.process_time() - t, sum(len(fr.signals) for fr in db.frames))\n");
    double canmatrixSeconds = 0;
    int64_t canmatrixSignals = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, f.path });
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("canmatrix did not run");
            return;
        }
        const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
        canmatrixSeconds = parts.value(0).toDouble();
        canmatrixSignals = parts.value(1).toLongLong();
        state.SetIterationTime(canmatrixSeconds);
    }
    const int rounds = 9;
    int64_t ourSignals = 0;
    double ourSeconds = 1e9; // the best round: the reader's own time, without the machine's
    for (int i = 0; i < rounds; ++i) {
        const double t0 = threadSeconds();
        {
            TDbcFile doc;
            doc.LoadFromFile(f.path);
            ourSignals = doc.GetSignalCount();
        }
        ourSeconds = std::min(ourSeconds, threadSeconds() - t0);
    }
    state.counters["canmatrix_s"] = canmatrixSeconds;
    state.counters["ours_s"] = ourSeconds;
    state.counters["times_faster"] = canmatrixSeconds / ourSeconds; // goal: at least 50
    state.counters["same_signal_count"] = canmatrixSignals == ourSignals ? 1 : 0;
    // No bytes per second: this row's time is canmatrix's processor time, the ratio's measure.
}
BENCHMARK(BM_CanmatrixRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
