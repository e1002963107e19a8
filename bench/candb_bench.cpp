// The CAN database on a generated DBC file of about 7 MB (thousands of messages, multiplexed
// signals, comments, value types, units beyond ASCII) in our writer's layout: reading, the
// structural check, the quick check, the parser library's check through the bridge, writing,
// and canmatrix reading the same file in the same run (its time measured inside Python, so the
// interpreter's start does not count). Reports bytes per second; the canmatrix row also reports
// how many times faster our reader is.

#include "qz/qzDevices/core/candb/qzCanTools.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzTextCodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

void fillDocument(TDbcFile& doc, qsizetype targetBytes)
{
    const QString units[]
        = { QStringLiteral("km/h"), QStringLiteral("°C"), QStringLiteral("%"), QStringLiteral("1/min") };
    int limit = 64;
    for (int m = 0; m < limit; ++m) {
        doc.AddMessage(QStringLiteral("Message_%1").arg(m));
        TCanMessage* msg = doc.CanNode()->Messages(m);
        msg->SetID(m < 2000 ? uint32_t(m) : 0x80000000u | (0x18F00000u + uint32_t(m)));
        msg->SetTransmitter(QStringLiteral("Engine"));
        msg->SetComment(QStringLiteral("Message %1 sent by the engine unit, cycle 100 ms").arg(m));
        doc.AddSignalMultiplexSwitcher(QStringLiteral("Mode_%1").arg(m), msg);
        msg->Signals(0)->SetByteOrder(TByteOrder::Intel);
        for (int s = 1; s < 8; ++s) {
            doc.AddSignal(QStringLiteral("Signal_%1_%2").arg(m).arg(s), msg);
            TCanSignal* sig = msg->Signals(s);
            const bool motorola = (s & 1) != 0;
            sig->SetStartBit(motorola ? s * 8 + 7 : s * 8);
            sig->SetByteOrder(motorola ? TByteOrder::Motorola : TByteOrder::Intel);
            sig->SetValueType((s & 2) ? TValueType::SIGNED : TValueType::UNSIGNED);
            sig->SetFactor(0.001 * s);
            sig->SetOffset(-10.0 * s);
            sig->SetMinimum(-10.0 * s);
            sig->SetMaximum(200.5 + s);
            sig->SetYUnit(units[s % 4]);
            sig->SetReciever(QStringLiteral("Gateway"));
            if (s == 1)
                sig->SetComment(QStringLiteral("First signal of message %1, filtered").arg(m));
        }
        for (int v = 0; v < 4; ++v) {
            doc.AddSignalMultiplexSwitcherValue(QStringLiteral("Muxed_%1_%2").arg(m).arg(v), msg, uint32_t(v));
            TCanSignal* sig = msg->Signals(msg->Count() - 1);
            sig->SetStartBit(8);
            sig->SetLength(32);
            sig->SetByteOrder(TByteOrder::Intel);
            sig->SetFactor(1e-6);
            sig->SetMaximum(1e20);
        }
        auto vt = std::make_unique<TCanSignalValueType>();
        vt->SetMsgID(msg->ID());
        vt->SetSignalName(QStringLiteral("Muxed_%1_0").arg(m));
        vt->SetDataType(TSignalExtendedValueType::evtFLOAT);
        doc.ValueTypes().push_back(std::move(vt));
        if (m == 63) // the size of 64 messages tells how many make the target
            limit = int(64 * targetBytes / doc.ToString().toUtf8().size()) + 1;
    }
}

struct BigFile {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    QString text;
};

BigFile& bigFile()
{
    // A static object, so that its temporary folder is removed at exit.
    static BigFile file;
    static BigFile* f = [] {
        BigFile* b = &file;
        TDbcFile doc;
        fillDocument(doc, 7 * 1000 * 1000);
        b->path = b->dir.filePath(QStringLiteral("big.dbc"));
        if (!doc.SaveToFile(b->path))
            std::abort();
        QFile file(b->path);
        file.open(QIODevice::ReadOnly);
        b->bytes = file.readAll();
        b->text = QString::fromUtf8(b->bytes);
        return b;
    }();
    return *f;
}

void BM_ReadFile(benchmark::State& state)
{
    BigFile& f = bigFile();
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
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_ReadString(benchmark::State& state)
{
    BigFile& f = bigFile();
    for (auto _ : state) {
        TDbcFile doc;
        doc.LoadFromString(f.text);
        benchmark::DoNotOptimize(doc.GetSignalCount());
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadString)->Unit(benchmark::kMillisecond);

// Reading alone: freeing the document is left out of the time.
void BM_ReadStringWithoutFree(benchmark::State& state)
{
    BigFile& f = bigFile();
    for (auto _ : state) {
        auto doc = std::make_unique<TDbcFile>();
        doc->LoadFromString(f.text);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_ReadStringWithoutFree)->Unit(benchmark::kMillisecond);

// Memory held by a loaded document against the file's size.
void BM_MemoryOfLoadedDocument(benchmark::State& state)
{
    BigFile& f = bigFile();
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
BENCHMARK(BM_MemoryOfLoadedDocument)->Iterations(1)->Unit(benchmark::kMillisecond);

// The UTF-8 check that decides the encoding of files without a byte-order mark.
void BM_Utf8Check(benchmark::State& state)
{
    BigFile& f = bigFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(qz::isValidUtf8(f.bytes));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Utf8Check)->Unit(benchmark::kMillisecond);

void BM_StructuralCheck(benchmark::State& state)
{
    BigFile& f = bigFile();
    TDbcFile doc;
    doc.LoadFromString(f.text);
    for (auto _ : state) {
        QStringList lines;
        bool changed = false;
        benchmark::DoNotOptimize(TDbcFile::CheckDbcFile(&doc, lines, changed));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_StructuralCheck)->Unit(benchmark::kMillisecond);

void BM_QuickCheckOfText(benchmark::State& state)
{
    BigFile& f = bigFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(TDbcFile::CheckDbcFile(f.text));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_QuickCheckOfText)->Unit(benchmark::kMillisecond);

void BM_LibraryCheckOfFile(benchmark::State& state)
{
    BigFile& f = bigFile();
    for (auto _ : state) {
        if (!TqzCanTools::CheckDbc(f.path)) {
            state.SkipWithError("the parser library rejects the generated file");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_LibraryCheckOfFile)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state)
{
    BigFile& f = bigFile();
    TDbcFile doc;
    doc.LoadFromString(f.text);
    const QString out = f.dir.filePath(QStringLiteral("out.dbc"));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.SaveToFile(out));
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// canmatrix's load time, measured inside Python; our reader of the same file beside it.
void BM_CanmatrixRead(benchmark::State& state)
{
    BigFile& f = bigFile();
    const QString script = QStringLiteral("import sys, time, logging\n"
                                          "logging.disable(logging.CRITICAL)\n"
                                          "import canmatrix.formats\n"
                                          "t = time.perf_counter()\n"
                                          "db = canmatrix.formats.loadp_flat(sys.argv[1], dbcImportEncoding='utf8')\n"
                                          "print(time.perf_counter() - t, sum(len(fr.signals) for fr in db.frames))\n");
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
    QElapsedTimer t;
    t.start();
    const int rounds = 5;
    int64_t ourSignals = 0;
    for (int i = 0; i < rounds; ++i) {
        TDbcFile doc;
        doc.LoadFromFile(f.path);
        ourSignals = doc.GetSignalCount();
    }
    const double ourSeconds = double(t.nsecsElapsed()) / 1e9 / rounds;
    state.counters["canmatrix_s"] = canmatrixSeconds;
    state.counters["ours_s"] = ourSeconds;
    state.counters["times_faster"] = canmatrixSeconds / ourSeconds;
    state.counters["same_signal_count"] = canmatrixSignals == ourSignals ? 1 : 0;
    state.SetBytesProcessed(state.iterations() * f.bytes.size());
}
BENCHMARK(BM_CanmatrixRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
