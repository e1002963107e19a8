// The export writers on a generated recording (two equidistant and four time-stamped channels of
// doubles of the same length, read by the stream reader): CSV beside numpy.savetxt of the same numbers (measured
// inside Python, so the interpreter's start does not count), MATLAB level 4 and imc raw beside
// writing the channels' raw arrays to files the same atomic way. Every row reports the MB/s of the file it writes;
// the reference rows also report how many times faster (or what share of their speed) ours is.
//
// The recording files are 48 MiB by default, another size with QZ_EXPORT_BENCH_MB. Files go
// to a temporary folder (page cache). Each row takes its fastest iteration, so that the ratios
// suffer less from other work on the machine.

#include "qz/qzData/qzDataFilerCSV.h"
#include "qz/qzData/qzDataFilerImcNative.h"
#include "qz/qzData/qzDataFilerML4.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/qzFormatSettings.h"
#include "base/qzSaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Recording {
    QTemporaryDir dir;
    std::vector<std::unique_ptr<TqzChannelBase>> channels;
    std::map<QString, double> seconds; // the last run of each row, for the ratios
    std::map<QString, double> bytes;
};

int64_t benchBytes()
{
    const char* mb = std::getenv("QZ_EXPORT_BENCH_MB");
    const int64_t n = mb ? std::atoll(mb) : 48;
    return (n > 0 ? n : 48) * 1024 * 1024;
}

Recording& recording()
{
    static Recording r;
    if (r.channels.empty()) {
        for (auto shape : { qz::ylfgen::Shape::EquidistantBulk, qz::ylfgen::Shape::XYBulk }) {
            qz::ylfgen::Options o;
            o.shape = shape;
            const bool equidistant = shape == qz::ylfgen::Shape::EquidistantBulk;
            o.channels = equidistant ? 2 : 4;
            o.targetBytes = equidistant ? benchBytes() / 3 : benchBytes() * 2 / 3;
            const QString path = r.dir.filePath(QStringLiteral("rec%1.ylf").arg(static_cast<int>(shape)));
            qz::ylfgen::generateFile(path, o);
            TqzDataFilerYlf4 f(path);
            if (!f.Load())
                std::abort();
            for (auto& c : f.ExtractAll()) {
                c->SetName(c->Name() + QStringLiteral("_%1").arg(static_cast<int>(shape)));
                r.channels.push_back(std::move(c));
            }
        }
        // Every channel as long as the shortest, so numpy's table holds the same numbers.
        int64_t rows = INT64_MAX;
        for (const auto& c : r.channels)
            rows = std::min(rows, static_cast<const TqzChannelTuple*>(c.get())->Count());
        for (auto& c : r.channels)
            static_cast<TqzChannelTuple*>(c.get())->SetCount(rows);
    }
    return r;
}

template <typename Filer> void addAll(Filer& f, Recording& r)
{
    for (auto& c : r.channels)
        f.Add(std::move(c));
}

template <typename Filer> void takeBack(Filer& f, Recording& r)
{
    r.channels = f.ExtractAll();
}

qint64 folderBytes(const QString& folder)
{
    qint64 n = 0;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files))
        n += fi.size();
    return n;
}

void record(benchmark::State& state, const QString& row, double seconds, double bytes)
{
    Recording& r = recording();
    r.seconds[row] = seconds;
    r.bytes[row] = bytes;
    // The rate of the best round's wall time: a save waits for the disk and formats on several
    // threads, so a rate of the processor time (what SetBytesProcessed would print here) misleads.
    state.counters["MB_per_s"] = bytes / seconds / 1e6;
}

// The fastest save of a writer of type Filer on `target` with all channels, taken back after.
template <typename Filer> double timedSave(benchmark::State& state, const QString& target)
{
    Recording& r = recording();
    double seconds = 1e30;
    for (auto _ : state) {
        Filer f(target);
        addAll(f, r);
        ::sync(); // every iteration starts with nothing left to write back
        QElapsedTimer t;
        t.start();
        const bool ok = f.Save();
        seconds = std::min(seconds, double(t.nsecsElapsed()) / 1e9);
        takeBack(f, r);
        if (!ok)
            state.SkipWithError("save failed");
    }
    return seconds;
}

void BM_ExportCsv(benchmark::State& state)
{
    qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
    const QString path = recording().dir.filePath(QStringLiteral("out.csv"));
    const double seconds = timedSave<TqzDataFilerCSV>(state, path);
    record(state, QStringLiteral("csv"), seconds, double(QFileInfo(path).size()));
}
BENCHMARK(BM_ExportCsv)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// numpy.savetxt of the same numbers: per channel its x and y column, rows up to the longest.
void BM_NumpySavetxt(benchmark::State& state)
{
    Recording& r = recording();
    const QString data = r.dir.filePath(QStringLiteral("columns.f64"));
    int64_t rows = 0;
    for (const auto& c : r.channels)
        rows = std::max(rows, static_cast<const TqzChannelTuple*>(c.get())->Count());
    {
        // Column-major: column k is rows doubles.
        QFile f(data);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        std::vector<double> col(static_cast<size_t>(rows));
        for (const auto& c : r.channels) {
            const auto* t = static_cast<const TqzChannelTuple*>(c.get());
            for (int pass = 0; pass < 2; ++pass) {
                for (int64_t i = 0; i < rows; ++i)
                    col[static_cast<size_t>(i)] = pass == 0 ? t->ValueX(i) : t->ValueY(i);
                f.write(reinterpret_cast<const char*>(col.data()), static_cast<qint64>(col.size() * 8));
            }
        }
    }
    const QString out = r.dir.filePath(QStringLiteral("numpy.csv"));
    const QString script = QStringLiteral("import sys, time, numpy as np\n"
                                          "rows = int(sys.argv[2])\n"
                                          "a = np.fromfile(sys.argv[1], dtype='<f8').reshape(-1, rows).T\n"
                                          "t = time.perf_counter()\n"
                                          "np.savetxt(sys.argv[3], a, fmt='%.15g', delimiter=';')\n"
                                          "print(time.perf_counter() - t)\n");
    double seconds = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), { QStringLiteral("-c"), script, data, QString::number(rows), out });
        if (!p.waitForFinished(1800000) || p.exitCode() != 0) {
            state.SkipWithError("numpy did not run");
            return;
        }
        seconds = p.readAllStandardOutput().trimmed().toDouble();
        state.SetIterationTime(seconds);
    }
    record(state, QStringLiteral("numpy"), seconds, double(QFileInfo(out).size()));
    if (r.seconds.count(QStringLiteral("csv"))) {
        state.counters["csv_times_faster"] = seconds / r.seconds[QStringLiteral("csv")];
        state.counters["csv_MB_per_s"] = r.bytes[QStringLiteral("csv")] / r.seconds[QStringLiteral("csv")] / 1e6;
    }
}
BENCHMARK(BM_NumpySavetxt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportMatlab(benchmark::State& state)
{
    const QString path = recording().dir.filePath(QStringLiteral("out.mat"));
    const double seconds = timedSave<TqzDataFilerML4>(state, path);
    record(state, QStringLiteral("matlab"), seconds, double(QFileInfo(path).size()));
}
BENCHMARK(BM_ExportMatlab)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportImc(benchmark::State& state)
{
    const QString folder = recording().dir.filePath(QStringLiteral("imc"));
    QDir().mkpath(folder);
    const double seconds = timedSave<TqzDataFilerImcNative>(state, folder + QStringLiteral("/run.raw"));
    record(state, QStringLiteral("imc"), seconds, double(folderBytes(folder)));
}
BENCHMARK(BM_ExportImc)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The channels' arrays (x and y of the XY channels, y of the equidistant ones) written as they
// are, one file per channel: through the tree's atomic file writing, as every writer writes (the
// reference of the ratios), and plainly into the page cache without waiting for the disk.
void writeRaw(const TqzChannelBase& c, QIODevice& f)
{
    if (const auto* xy = qobject_cast<const TqzChannelXY*>(&c)) {
        f.write(reinterpret_cast<const char*>(xy->DataX().pData()), qint64(xy->DataX().Count()) * 8);
        f.write(reinterpret_cast<const char*>(xy->DataY().pData()), qint64(xy->DataY().Count()) * 8);
    } else if (const auto* s = qobject_cast<const TqzChannelSimple*>(&c)) {
        f.write(reinterpret_cast<const char*>(s->Data().pData()), qint64(s->Data().Count()) * 8);
    }
}

void rawRow(benchmark::State& state, bool atomic)
{
    Recording& r = recording();
    const QString folder = r.dir.filePath(atomic ? QStringLiteral("raw") : QStringLiteral("rawplain"));
    QDir().mkpath(folder);
    double seconds = 1e30;
    for (auto _ : state) {
        ::sync(); // every iteration starts with nothing left to write back
        QElapsedTimer t;
        t.start();
        for (const auto& c : r.channels) {
            const QString path = folder + QLatin1Char('/') + c->Name() + QStringLiteral(".f64");
            if (atomic) {
                qz::writeFileAtomic(path, [&](QIODevice& dev) { writeRaw(*c, dev); });
            } else {
                QFile f(path);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    std::abort();
                writeRaw(*c, f);
            }
        }
        seconds = std::min(seconds, double(t.nsecsElapsed()) / 1e9);
    }
    record(state, atomic ? QStringLiteral("raw") : QStringLiteral("rawplain"), seconds, double(folderBytes(folder)));
    if (!atomic)
        return;
    const double raw = r.bytes[QStringLiteral("raw")] / seconds;
    for (const char* row : { "matlab", "imc" }) {
        const QString key = QString::fromLatin1(row);
        if (r.seconds.count(key))
            state.counters[std::string(row) + "_share_of_raw"] = r.bytes[key] / r.seconds[key] / raw;
    }
}

void BM_RawArrays(benchmark::State& state)
{
    rawRow(state, true);
}
BENCHMARK(BM_RawArrays)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RawArraysPlain(benchmark::State& state)
{
    rawRow(state, false);
}
BENCHMARK(BM_RawArraysPlain)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
