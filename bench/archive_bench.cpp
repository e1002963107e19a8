// Data-archive benchmarks, reported together as ratios at the end:
// - the data-archive document filling its list with every file of a warm index of 100,000 files
//   (QZ_BENCH_ARCHIVE_FILES sets the count), against `find` printing size and time of the same
//   tree (a reference that stats every file);
// - a cold scan of that tree while the GUI thread runs a 10 ms timer: the longest gap between
//   two ticks (the window stays responsive when it stays short; goal < 100 ms), and the scan's
//   wall time against the CPU time the process spent on it (goal: 2 or less: the scan waits on the
//   disk no longer than it computes; the side files it makes are not synced one by one);
// - the information window on a recording of 1 GiB (QZ_BENCH_INFO_MB): the rise of the resident
//   peak while its rows are made.

#include "benchMemory.h"

#include "base/vrkGlobal.h"
#include "qz/qzData/gui/qzDataFileOpInfo.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "shell/vrkFormDataBase.h"
#include "tools/ylfgen/ylfGen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

namespace {

int fileCount()
{
    const int n = qEnvironmentVariableIntValue("QZ_BENCH_ARCHIVE_FILES");
    return n > 0 ? n : 100000;
}

QTemporaryDir& tempDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The archive: serial folders of 1000 files each, every file the same small recording.
QString archive()
{
    static QString root;
    if (root.isEmpty()) {
        root = tempDir().filePath(QStringLiteral("Data"));
        qz::ylfgen::Options o;
        o.channels = 2;
        o.targetBytes = 2048;
        const QByteArray bytes = qz::ylfgen::generateBytes(o);
        const int n = fileCount();
        for (int i = 0; i < n; ++i) {
            const QString folder = QStringLiteral("%1/Archive/%2").arg(root).arg(12000000000LL + i / 1000);
            if (i % 1000 == 0)
                QDir().mkpath(folder);
            QFile f(QStringLiteral("%1/r%2.ylf").arg(folder).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
        GlobalSettings()->Paths()->SetDataDir(root);
    }
    return root;
}

// CPU seconds of the whole process (every thread) so far.
double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The index scanned once (side files written), so later scans are warm.
void warmIndex()
{
    archive();
    static bool warm = false;
    if (!warm) {
        StartYlfFileSearch({});
        GetYlfSearchThread()->WaitFor();
        warm = true;
    }
}

void coldScanResponsiveness(benchmark::State& state)
{
    archive();
    for (auto _ : state) {
        // Cold: no side files yet for the first run; later runs remove them again.
        state.PauseTiming();
        QProcess::execute(QStringLiteral("find"),
            { archive(), QStringLiteral("("), QStringLiteral("-name"), QStringLiteral("*.meta"), QStringLiteral("-o"),
                QStringLiteral("-name"), QStringLiteral("*.channels"), QStringLiteral(")"),
                QStringLiteral("-delete") });
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        int ticks = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++ticks;
        });
        timer.start();
        const double cpuBefore = processCpuSeconds();
        StartYlfFileSearch({});
        GetYlfSearchThread()->WaitFor(); // lets events flow on the GUI thread
        const double cpu = processCpuSeconds() - cpuBefore;
        const double wall = clock.nsecsElapsed() / 1e9;
        timer.stop();
        state.counters["cpuMs"] = cpu * 1000;
        state.counters["wallVsCpu"] = cpu > 0 ? wall / cpu : 0;
        state.counters["longestGapMs"] = double(longest);
        state.counters["ticks"] = ticks;
        state.counters["files"] = GetYlfSearchThread()->CountFiles();
    }
}
BENCHMARK(coldScanResponsiveness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void listFill(benchmark::State& state)
{
    warmIndex();
    TFormDataBase form;
    TNavDataInfoItem all;
    form.SetEditObject(&all);
    for (auto _ : state) {
        form.FillList();
        benchmark::DoNotOptimize(form.Model().rowCount());
    }
    state.counters["rows"] = form.Model().rowCount();
    state.SetItemsProcessed(int64_t(state.iterations()) * form.Model().rowCount());
}
BENCHMARK(listFill)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void findAndStat(benchmark::State& state)
{
    warmIndex();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("find"),
            { archive(), QStringLiteral("-name"), QStringLiteral("*.ylf"), QStringLiteral("-printf"),
                QStringLiteral("%s %T@ %p\\n") });
        p.waitForFinished(-1);
        benchmark::DoNotOptimize(p.readAllStandardOutput().size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * fileCount());
}
BENCHMARK(findAndStat)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void infoWindowMemory(benchmark::State& state)
{
    const int mb = qEnvironmentVariableIntValue("QZ_BENCH_INFO_MB");
    const QString path = tempDir().filePath(QStringLiteral("gross.ylf"));
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::EquidistantBulk;
    o.channels = 16;
    o.targetBytes = int64_t(mb > 0 ? mb : 1024) << 20;
    qz::ylfgen::generateFile(path, o);
    for (auto _ : state) {
        const int64_t before = qzbench::statusBytes("VmRSS");
        qzbench::resetPeak();
        TFormShowYlfInfo w;
        w.AddYlfFile(path);
        const int64_t peak = qzbench::statusBytes("VmHWM");
        state.counters["peakRiseMB"] = double(peak - before) / double(1 << 20);
        state.counters["rows"] = w.Tree().topLevelItemCount() ? w.Tree().topLevelItem(0)->childCount() : 0;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
    QFile::remove(path);
}
BENCHMARK(infoWindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    std::map<std::string, double> counters;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            ms[r.run_name.str()] = r.GetAdjustedRealTime();
            for (const auto& [k, v] : r.counters)
                counters[r.run_name.str() + "/" + k] = v;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The first figure whose name starts with `prefix` (and ends with "/" + `counter`).
    double find(
        const std::map<std::string, double>& m, const std::string& prefix, const std::string& counter = {}) const
    {
        const std::string tail = counter.empty() ? std::string() : "/" + counter;
        for (const auto& [k, v] : m)
            if (k.rfind(prefix, 0) == 0 && k.size() >= tail.size()
                && k.compare(k.size() - tail.size(), tail.size(), tail) == 0)
                return v;
        return NAN;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    std::printf("\nRatios (a figure whose benchmarks did not run is left out):\n");
    const double fill = rep.find(rep.ms, "listFill"), find = rep.find(rep.ms, "findAndStat");
    if (!std::isnan(fill / find))
        std::printf("  list fill of %d files / find with stat: %.2f (fill %.0f ms, target < 1000 ms)\n", fileCount(),
            fill / find, fill);
    const double gap = rep.find(rep.counters, "coldScanResponsiveness", "longestGapMs");
    if (!std::isnan(gap))
        std::printf("  cold scan: longest gap of the GUI thread's 10 ms timer: %.0f ms (target < 100 ms)\n", gap);
    const double wallVsCpu = rep.find(rep.counters, "coldScanResponsiveness", "wallVsCpu");
    if (!std::isnan(wallVsCpu))
        std::printf("  cold scan of %d files: wall time / CPU time: %.2f (target <= 2; CPU %.0f ms)\n", fileCount(),
            wallVsCpu, rep.find(rep.counters, "coldScanResponsiveness", "cpuMs"));
    const double rise = rep.find(rep.counters, "infoWindowMemory", "peakRiseMB");
    if (!std::isnan(rise))
        std::printf("  information window on the large recording: resident peak rise %.1f MB (target < 50 MB)\n", rise);
    qz::freeYlfSearchThread();
    qz::freeGlobalSettings();
    benchmark::Shutdown();
    return 0;
}
