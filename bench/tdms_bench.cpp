// TDMS export of a generated recording beside writing the same sample arrays as raw bytes, in the
// same iteration: export_MBps, raw_MBps and their ratio (target: at least 0.5). Memory: the growth
// of the peak resident memory during one export divided by the size of the samples
// (peak_mem_ratio, near 0 when no copy of the values is made), and the largest buffer the library
// held for a segment (segment_buffer_bytes, bounded by one segment's metadata and a 64 KiB
// conversion buffer, whatever the size of the recording).
//
// The recordings come from the stream-file generator: 64 MiB by default, another size with
// QZ_TDMS_BENCH_MB.

#include "platform/tdm/qzDdc.h"
#include "qz/qzData/qzDataFilerTDM.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/qzSaveFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bench/benchMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz::ylfgen::Shape;

int64_t benchBytes()
{
    const char* mb = std::getenv("QZ_TDMS_BENCH_MB");
    const int64_t n = mb ? std::atoll(mb) : 64;
    return (n > 0 ? n : 64) * 1024 * 1024;
}

// The channels of a generated recording and the arrays under them.
struct Recording {
    std::vector<std::unique_ptr<TqzChannelBase>> channels;
    std::vector<const TqzDoubleData*> arrays;
    int64_t bytes = 0;
};

Recording load(QTemporaryDir& dir, Shape shape)
{
    qz::ylfgen::Options o;
    o.shape = shape;
    o.targetBytes = benchBytes();
    const QString path = dir.filePath(QStringLiteral("source.ylf"));
    qz::ylfgen::generateFile(path, o);
    TqzDataFilerYlf4 f(path);
    if (!f.Load())
        std::abort(); // a generated recording always loads
    Recording r;
    r.channels = f.ExtractAll();
    QFile::remove(path);
    for (const auto& c : r.channels) {
        if (auto* s = qobject_cast<TqzChannelSimple*>(c.get())) {
            r.arrays.push_back(&s->Data());
        } else if (auto* xy = qobject_cast<TqzChannelXY*>(c.get())) {
            r.arrays.push_back(&xy->DataX());
            r.arrays.push_back(&xy->DataY());
        }
    }
    for (const TqzDoubleData* a : r.arrays)
        r.bytes += int64_t(a->Count()) * 8;
    return r;
}

void exportBesideRaw(benchmark::State& state, Shape shape)
{
    QTemporaryDir dir;
    Recording rec = load(dir, shape);
    TqzDataFilerTDM w;
    for (auto& c : rec.channels)
        w.Add(std::move(c));
    const QString tdms = dir.filePath(QStringLiteral("export.tdms"));
    const QString raw = dir.filePath(QStringLiteral("arrays.bin"));
    w.SetFilename(tdms);

    double rawSecs = 0, exportSecs = 0, peakRatio = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qz::writeFileAtomic(raw, [&](QIODevice& d) {
            for (const TqzDoubleData* a : rec.arrays)
                d.write(reinterpret_cast<const char*>(a->pData()), qint64(a->Count()) * 8);
        });
        rawSecs += t.nsecsElapsed() / 1e9;

        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        qztdm::resetPeakSegmentBufferBytes();
        t.restart();
        if (!w.Save())
            state.SkipWithError("export failed");
        const double secs = t.nsecsElapsed() / 1e9;
        exportSecs += secs;
        state.SetIterationTime(secs);
        const int64_t peak = qzbench::statusBytes("VmHWM");
        if (peak > 0 && rec.bytes > 0)
            peakRatio = double(peak - before) / double(rec.bytes);
    }
    const double mb = double(rec.bytes) / (1024 * 1024);
    const double n = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * rec.bytes);
    state.counters["export_MBps"] = mb * n / exportSecs;
    state.counters["raw_MBps"] = mb * n / rawSecs;
    state.counters["ratio_to_raw"] = rawSecs / exportSecs;
    state.counters["peak_mem_ratio"] = peakRatio;
    state.counters["segment_buffer_bytes"] = double(qztdm::peakSegmentBufferBytes());
    state.counters["tdms_overhead_bytes"] = double(QFile(tdms).size() - rec.bytes);
}

void BM_TdmsExport_EquiBulk(benchmark::State& s)
{
    exportBesideRaw(s, Shape::EquidistantBulk);
}
void BM_TdmsExport_XYBulk(benchmark::State& s)
{
    exportBesideRaw(s, Shape::XYBulk);
}

BENCHMARK(BM_TdmsExport_EquiBulk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TdmsExport_XYBulk)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
