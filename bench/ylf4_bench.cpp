// Stream files: loads of version 4 in the three shapes that matter (equidistant doubles in big
// blocks, time-stamped doubles in big blocks, one time-stamped sample per block as devices write
// them), header-only reads and saves, and loads of versions 1 and 2 (records per second, goal 50 M)
// and 3 (MB/s), each beside `cat file > /dev/null` of the same file in the same run.
//
// The files are generated into a temporary folder: 64 MiB each by default, another size with
// QZ_YLF4_BENCH_MB (1024 for the figures that count: one sample per block at 20 M blocks/s or
// more). Counters: peak_mem_ratio is the growth of the peak resident memory during one load
// divided by the size of the loaded samples.
//
// Fresh processes: BM_Ylf4FreshLoad loads the equidistant file in a new process (ylf4_fresh) ten
// times, each beside a plain read of the same file into fresh memory in another new process (the
// machine's limit: the kernel clears every new page); speed_vs_read is that read's time divided by
// the load's (goal: 0.9 or more). The _HugePages row asks for huge pages for every large block
// (glibc's malloc tunable), as loads once did; compare median and max of the two rows.
//
// Repeated loads: BM_Ylf4LoadFiveTimes_<shape> (and BM_YlfLoadFiveTimes_Version2/3) loads one file
// five times in one new process; worst_vs_first is the slowest of loads 2 to 5 divided by the first
// (goal: 1.1 or less, for every version). Large sample arrays grow by moving their pages, so no
// load needs a pass over the file to size them first.

#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerinStreaming1.h"
#include "qz/qzData/qzDataFilerZerinStreaming3.h"
#include "tools/ylfgen/ylfGen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/benchMemory.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz::ylfgen::Shape;

struct Files {
    QTemporaryDir dir;
    std::map<int, QString> path;
    std::map<int, qz::ylfgen::Result> result;
};

int64_t benchBytes()
{
    const char* mb = std::getenv("QZ_YLF4_BENCH_MB");
    const int64_t n = mb ? std::atoll(mb) : 64;
    return (n > 0 ? n : 64) * 1024 * 1024;
}

Files& files()
{
    static Files f;
    return f;
}

const QString& fileOf(Shape shape)
{
    Files& f = files();
    const int key = static_cast<int>(shape);
    auto it = f.path.find(key);
    if (it == f.path.end()) {
        qz::ylfgen::Options o;
        o.shape = shape;
        o.targetBytes = benchBytes();
        const QString p = f.dir.filePath(QStringLiteral("shape%1.ylf").arg(key));
        f.result[key] = qz::ylfgen::generateFile(p, o);
        // Written back before any timing, so that the loads do not race the disk.
        QFile written(p);
        if (written.open(QIODevice::ReadWrite))
            ::fsync(written.handle());
        it = f.path.emplace(key, p).first;
    }
    return it->second;
}

int64_t sampleBytes(const TqzDataFiler& f)
{
    int64_t bytes = 0;
    for (int i = 0; i < f.Count(); ++i) {
        auto* c = f.Channels(i);
        if (qobject_cast<TqzChannelSimple*>(c))
            bytes += 8 * qobject_cast<TqzChannelSimple*>(c)->Count();
        else if (auto* xy = qobject_cast<TqzChannelXY*>(c))
            bytes += 16 * xy->Count();
    }
    return bytes;
}

// Seconds to copy `bytes` into pages that are new to the process (the page faults included, as a
// load that fills new arrays has them): the reference the loads are compared with.
double memcpyIntoFreshPages(const std::vector<char>& source)
{
    QElapsedTimer t;
    t.start();
    void* dst = mmap(nullptr, source.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (dst == MAP_FAILED)
        return -1;
    std::memcpy(dst, source.data(), source.size());
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
    const double s = t.nsecsElapsed() / 1e9;
    munmap(dst, source.size());
    return s;
}

template <typename Reader = TqzDataFilerYlf4> void loadShape(benchmark::State& state, Shape shape, bool itemsAreBlocks)
{
    const QString& path = fileOf(shape);
    const auto& gen = files().result[static_cast<int>(shape)];
    // The file's bytes in memory, for the memcpy reference of every iteration.
    std::vector<char> bytes;
    {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) {
            const QByteArray all = in.readAll();
            bytes.assign(all.begin(), all.end());
        }
    }
    double ratio = 0;
    double loadSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        state.ResumeTiming();
        QElapsedTimer loadTimer;
        loadTimer.start();
        Reader f(path);
        if (!f.Load())
            state.SkipWithError("load failed");
        loadSeconds += loadTimer.nsecsElapsed() / 1e9;
        state.PauseTiming();
        const int64_t peak = qzbench::statusBytes("VmHWM");
        const int64_t samples = sampleBytes(f);
        if (samples > 0 && peak > 0)
            ratio = static_cast<double>(peak - before) / static_cast<double>(samples);
        copySeconds += memcpyIntoFreshPages(bytes);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * gen.bytes);
    state.SetItemsProcessed(state.iterations() * (itemsAreBlocks ? gen.blocks : gen.samples));
    state.counters["peak_mem_ratio"] = ratio;
    // The load's speed as a share of copying the file's bytes into fresh pages (goals: one sample
    // per block 0.6 or more, equidistant blocks 0.9 or more).
    state.counters["vs_memcpy"] = loadSeconds > 0 ? copySeconds / loadSeconds : 0;
}

void catShape(benchmark::State& state, Shape shape)
{
    const QString& path = fileOf(shape);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int rc = QProcess::execute(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("cat \"$0\" > /dev/null"), path });
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (rc != 0)
            state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(state.iterations() * files().result[static_cast<int>(shape)].bytes);
}

void BM_Ylf4Load_EquiBulk(benchmark::State& s)
{
    loadShape(s, Shape::EquidistantBulk, false);
}
void BM_Ylf4Load_XYBulk(benchmark::State& s)
{
    loadShape(s, Shape::XYBulk, false);
}
void BM_Ylf4Load_XYSingleBlocks(benchmark::State& s)
{
    loadShape(s, Shape::XYSinglePerBlock, true);
}
void BM_Cat_EquiBulk(benchmark::State& s)
{
    catShape(s, Shape::EquidistantBulk);
}
void BM_Cat_XYBulk(benchmark::State& s)
{
    catShape(s, Shape::XYBulk);
}
void BM_Cat_XYSingleBlocks(benchmark::State& s)
{
    catShape(s, Shape::XYSinglePerBlock);
}

BENCHMARK(BM_Cat_EquiBulk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4Load_EquiBulk)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat_XYBulk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4Load_XYBulk)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat_XYSingleBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4Load_XYSingleBlocks)->UseRealTime()->Unit(benchmark::kMillisecond);

// Versions 1 to 3 (items: records; version 3: packets of 1000 samples).
void BM_Cat_Version1(benchmark::State& s)
{
    catShape(s, Shape::Version1Records);
}
void BM_YlfLoad_Version1(benchmark::State& s)
{
    loadShape<TqzDataFilerZerinStreaming1>(s, Shape::Version1Records, true);
}
void BM_Cat_Version2(benchmark::State& s)
{
    catShape(s, Shape::Version2Records);
}
void BM_YlfLoad_Version2(benchmark::State& s)
{
    loadShape<TqzDataFilerZerinStreaming2>(s, Shape::Version2Records, true);
}
void BM_Cat_Version3(benchmark::State& s)
{
    catShape(s, Shape::Version3Packets);
}
void BM_YlfLoad_Version3(benchmark::State& s)
{
    loadShape<TqzDataFilerZerinStreaming3>(s, Shape::Version3Packets, true);
}
BENCHMARK(BM_Cat_Version1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YlfLoad_Version1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat_Version2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YlfLoad_Version2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cat_Version3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YlfLoad_Version3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The header alone, whatever the file's size.
void BM_Ylf4LoadInfo(benchmark::State& state)
{
    const QString& path = fileOf(Shape::XYSinglePerBlock);
    for (auto _ : state) {
        TqzDataFilerYlf4 f(path);
        benchmark::DoNotOptimize(f.LoadInfo(true));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ylf4LoadInfo)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One run of the child in a process of its own; the seconds it measured, or -1.
double freshRun(const QString& mode, const QString& path, bool hugePages)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (hugePages)
        env.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ylf4_fresh"), { mode, path });
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double s = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? s : -1;
}

void freshLoad(benchmark::State& state, bool hugePages)
{
    const QString& path = fileOf(Shape::EquidistantBulk);
    for (auto _ : state) {
        const double read = freshRun(QStringLiteral("read"), path, false);
        const double load = freshRun(QStringLiteral("load"), path, hugePages);
        if (read <= 0 || load <= 0) {
            state.SkipWithError("ylf4_fresh failed");
            break;
        }
        state.SetIterationTime(load);
        state.counters["read_s"] = read;
        state.counters["speed_vs_read"] = read / load;
    }
    state.SetBytesProcessed(state.iterations() * files().result[static_cast<int>(Shape::EquidistantBulk)].bytes);
}
void BM_Ylf4FreshLoad_EquiBulk(benchmark::State& s)
{
    freshLoad(s, false);
}
void BM_Ylf4FreshLoad_EquiBulk_HugePages(benchmark::State& s)
{
    freshLoad(s, true);
}
double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
BENCHMARK(BM_Ylf4FreshLoad_EquiBulk)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4FreshLoad_EquiBulk_HugePages)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("max", maxOf)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void loadFiveTimes(benchmark::State& state, Shape shape)
{
    const QString& path = fileOf(shape);
    for (auto _ : state) {
        QProcess p;
        p.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/ylf4_fresh"), { QStringLiteral("repeat"), path });
        std::vector<double> s;
        if (p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
                if (!line.trimmed().isEmpty())
                    s.push_back(line.trimmed().toDouble());
        if (s.size() != 5 || s[0] <= 0) {
            state.SkipWithError("ylf4_fresh repeat failed");
            break;
        }
        state.SetIterationTime(s[0]);
        state.counters["first_s"] = s[0];
        state.counters["worst_vs_first"] = *std::max_element(s.begin() + 1, s.end()) / s[0];
    }
    state.SetBytesProcessed(state.iterations() * files().result[static_cast<int>(shape)].bytes);
}
void BM_Ylf4LoadFiveTimes_EquiBulk(benchmark::State& s)
{
    loadFiveTimes(s, Shape::EquidistantBulk);
}
void BM_Ylf4LoadFiveTimes_XYBulk(benchmark::State& s)
{
    loadFiveTimes(s, Shape::XYBulk);
}
void BM_Ylf4LoadFiveTimes_XYSingleBlocks(benchmark::State& s)
{
    loadFiveTimes(s, Shape::XYSinglePerBlock);
}
BENCHMARK(BM_Ylf4LoadFiveTimes_EquiBulk)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4LoadFiveTimes_XYBulk)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4LoadFiveTimes_XYSingleBlocks)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_YlfLoadFiveTimes_Version2(benchmark::State& s)
{
    loadFiveTimes(s, Shape::Version2Records);
}
void BM_YlfLoadFiveTimes_Version3(benchmark::State& s)
{
    loadFiveTimes(s, Shape::Version3Packets);
}
BENCHMARK(BM_YlfLoadFiveTimes_Version2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YlfLoadFiveTimes_Version3)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void saveShape(benchmark::State& state, Shape shape)
{
    TqzDataFilerYlf4 src(fileOf(shape));
    if (!src.Load())
        state.SkipWithError("load failed");
    auto channels = src.ExtractAll();
    const QString out = files().dir.filePath(QStringLiteral("save.ylf"));
    TqzDataFilerYlf4 w(out);
    for (auto& c : channels)
        w.Add(std::move(c));
    for (auto _ : state) {
        if (!w.Save())
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(out).size());
    QFile::remove(out);
}
void BM_Ylf4Save_EquiBulk(benchmark::State& s)
{
    saveShape(s, Shape::EquidistantBulk);
}
void BM_Ylf4Save_XY(benchmark::State& s)
{
    saveShape(s, Shape::XYBulk);
}
// Wall time: a save waits for the disk, which CPU time does not count.
BENCHMARK(BM_Ylf4Save_EquiBulk)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ylf4Save_XY)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
