// The data utilities and the archive index:
//
// - Unpacking a packed recording beside itself (atomic write, synced to disk before the rename,
//   as it is before the packed file may be deleted) and into a private copy (a plain write), each
//   beside "gzip -dc" of the same file into a file, in the same iteration: unpack_MBps, gzip_MBps
//   and ratio_to_gzip (time of ours / time of gzip; target: at most 1.1).
// - A warm scan of 10,000 recordings whose side files are up to date (target: under 1 s), and a
//   cold scan that reads every header and writes the side files (files per second).
//
// The recordings come from the stream-file generator: the packed one 64 MiB unpacked (another
// size with QZ_UNPACK_BENCH_MB), the archive's small ones of 4 KiB each.

#include "qz/qzData/qzDataUtils.h"
#include "qz/qzData/qzGunzip.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "tools/ylfgen/ylfGen.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

int64_t unpackBytes()
{
    const char* mb = std::getenv("QZ_UNPACK_BENCH_MB");
    const int64_t n = mb ? std::atoll(mb) : 64;
    return (n > 0 ? n : 64) * 1024 * 1024;
}

bool runGzip(const QStringList& args, const QString& out)
{
    QProcess p;
    p.setStandardOutputFile(out);
    p.start(QStringLiteral("gzip"), args);
    return p.waitForStarted() && p.waitForFinished(-1) && p.exitCode() == 0;
}

void BM_YlfzUnpack(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.ylf"));
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::XYSinglePerBlock; // as devices write them
    o.targetBytes = unpackBytes();
    const int64_t bytes = qz::ylfgen::generateFile(source, o).bytes;
    const QString packed = dir.filePath(QStringLiteral("Aufnahme.ylfz"));
    if (!runGzip({ QStringLiteral("-6"), QStringLiteral("-c"), source }, packed)) {
        state.SkipWithError("the gzip tool is missing");
        return;
    }
    QFile::remove(source);
    const QString reference = dir.filePath(QStringLiteral("reference.ylf"));
    const QString copy = dir.filePath(QStringLiteral("copy.ylf"));

    double gzipSecs = 0, oursSecs = 0, copySecs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        runGzip({ QStringLiteral("-dc"), packed }, reference);
        gzipSecs += t.nsecsElapsed() / 1e9;

        t.restart();
        QString unpacked;
        if (!TqzDataUtils::UnzipYlfz(packed, unpacked, false))
            state.SkipWithError("unpacking failed");
        const double secs = t.nsecsElapsed() / 1e9;
        oursSecs += secs;
        state.SetIterationTime(secs);

        t.restart();
        qz::GunzipFileTo(packed, copy);
        copySecs += t.nsecsElapsed() / 1e9;

        QFile::remove(unpacked);
        QFile::remove(reference);
        QFile::remove(copy);
    }
    const double mb = double(bytes) / (1024 * 1024);
    const double n = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["unpack_MBps"] = mb * n / oursSecs;
    state.counters["gzip_MBps"] = mb * n / gzipSecs;
    state.counters["ratio_to_gzip"] = oursSecs / gzipSecs;
    state.counters["private_copy_ratio_to_gzip"] = copySecs / gzipSecs;
    state.counters["packed_ratio"] = double(QFile(packed).size()) / double(bytes);
}

// An archive of `files` small recordings in folders of 100, written plainly (the scan reads them).
std::unique_ptr<QTemporaryDir> makeArchive(int files)
{
    auto dir = std::make_unique<QTemporaryDir>();
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::XYSinglePerBlock;
    o.targetBytes = 4096;
    o.channels = 3;
    const QByteArray bytes = qz::ylfgen::generateBytes(o);
    for (int i = 0; i < files; ++i) {
        const QString folder
            = dir->filePath(QStringLiteral("Archive/%1/%2").arg(10000000000LL + i / 1000).arg(i / 100 % 10));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/r%1.ylf").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    return dir;
}

int scanOnce(const QString& root, int& sumReadMs)
{
    TSearchYLFFilesThread t;
    t.SetRootFolder(root);
    t.Start();
    t.WaitFor();
    sumReadMs = t.SumFileAccessTime();
    return t.CountFiles();
}

void removeSideFiles(const QString& root)
{
    QDirIterator it(
        root, { QStringLiteral("*.meta"), QStringLiteral("*.channels") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
}

void BM_ArchiveScan_Warm(benchmark::State& state)
{
    const int files = int(state.range(0));
    auto dir = makeArchive(files);
    int readMs = 0;
    if (scanOnce(dir->path(), readMs) != files) // writes the side files
        state.SkipWithError("first scan incomplete");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const int found = scanOnce(dir->path(), readMs);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (found != files || readMs != 0)
            state.SkipWithError("a warm scan read headers");
    }
    state.SetItemsProcessed(state.iterations() * files);
}

void BM_ArchiveScan_Cold(benchmark::State& state)
{
    const int files = int(state.range(0));
    auto dir = makeArchive(files);
    int readMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeSideFiles(dir->path());
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        if (scanOnce(dir->path(), readMs) != files)
            state.SkipWithError("cold scan incomplete");
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.counters["header_read_ms_per_file"] = double(readMs) / files;
}

BENCHMARK(BM_YlfzUnpack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveScan_Warm)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ArchiveScan_Cold)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
