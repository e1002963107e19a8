// The register list workbook of a Modbus device with 29,900 registers in ten groups (about 30,000
// rows, the most the import scans): our export and import beside openpyxl writing the same sheet
// and reading every cell of it (timed inside Python, so the interpreter's start does not count).
// Every row reports registers per second; the openpyxl rows also report how many times faster ours
// is. Each row takes its fastest iteration.

#include "qz/qzHalvet/qzHalvetModbusImportExport.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// Times the export and import of one register list, then the same work in openpyxl, and reports
// each as registers per second. A shared Fixture holds the device, the temporary folder and the
// seconds of each row. The export row writes the workbook that the import row and the openpyxl
// read row open, and report() looks up our seconds for the openpyxl rows. The rows therefore have
// to run in the order they are registered, export first.
constexpr int kGroups = 10;
constexpr int kPerGroup = 2990;
// A double, so report() divides without integer truncation; 10 * 2990 = 29,900 is exact, so the
// cast back to int in the import check loses nothing.
constexpr double kRegisters = double(kGroups) * kPerGroup;

struct Fixture {
    QTemporaryDir dir;
    THalvetModbusDevice device;
    std::map<QString, double> seconds;
    Fixture()
    {
        device.Name = QStringLiteral("Bench");
        for (int g = 0; g < kGroups; ++g) {
            device.ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
            for (int i = 0; i < kPerGroup; ++i) {
                auto c = std::make_unique<THalvetModbusChannel>();
                c->Name = QStringLiteral("Signal_%1_%2").arg(g).arg(i);
                c->YUnit = QStringLiteral("bar");
                // Addresses run on across the groups without a gap or a repeat: group 0 has 0 to
                // 2989, group 1 starts at 2990 and group 9 ends at 29,899. The openpyxl script
                // counts the same way.
                c->Addresse = uint32_t(g * kPerGroup + i);
                c->RegisterFormat = EHalvetModbusDataTypes(i % 10);
                c->ScaleFactor = 0.5;
                c->Offset = -1.25;
                device.ChannelGroups.back()->push_back(std::move(c));
            }
        }
    }
    QString file() const { return dir.filePath(QStringLiteral("ours.xlsx")); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Keeps the row's seconds for later rows and turns them into a rate: 0.5 s gives 29,900 / 0.5 =
// 59,800 registers per second. The last argument names the row to compare with; if that took 0.5 s
// and this one 4 s, the second counter shows 8.
void report(benchmark::State& state, const QString& row, double seconds, const QString& ours = QString())
{
    fixture().seconds[row] = seconds;
    state.counters["registers_per_s"] = kRegisters / seconds;
    // count() has to come first, because operator[] would insert a missing row as 0 and the
    // division would use it. If our row has not run, the counter is left out.
    if (!ours.isEmpty() && fixture().seconds.count(ours))
        state.counters["ours_times_faster"] = seconds / fixture().seconds[ours];
}

void BM_ModbusExport(benchmark::State& state)
{
    double best = 1e30;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        THalvetConfigModbusImportExport::ExportSignalListToExcel(fixture().device, fixture().file());
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    report(state, QStringLiteral("export"), best);
}
BENCHMARK(BM_ModbusExport)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModbusImport(benchmark::State& state)
{
    double best = 1e30;
    for (auto _ : state) {
        THalvetModbusDevice d;
        QElapsedTimer t;
        t.start();
        THalvetConfigModbusImportExport::ImportSignalListFromExcel(fixture().file(), d);
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
        if (d.SignalCount() != int(kRegisters))
            state.SkipWithError("import lost registers");
    }
    report(state, QStringLiteral("import"), best);
}
BENCHMARK(BM_ModbusImport)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs a Python script that prints its own best time in seconds.
double python(benchmark::State& state, const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList { QStringLiteral("-c"), script } + args);
    // Waits up to 30 minutes (1,800,000 ms) and reads the exit code only once the process has
    // finished. A failure marks the row as failed and returns 0 seconds.
    if (!p.waitForFinished(1800000) || p.exitCode() != 0) {
        state.SkipWithError("openpyxl did not run");
        return 0;
    }
    return p.readAllStandardOutput().trimmed().toDouble();
}

void BM_OpenpyxlWrite(benchmark::State& state)
{
    // Writes the same registers as Fixture holds. arg() fills %1 with the number of groups and
    // both places of %2 with the registers per group; Python's own %d and "i % 10" survive because
    // Qt's place markers need a digit right after the percent sign.
    const QString script = QStringLiteral(
        "import sys, time, openpyxl\n"
        "best = 1e30\n"
        "for _ in range(2):\n"
        "    t = time.perf_counter()\n"
        "    wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Halvet Modbus Signals'\n"
        "    ws.append(['Halvet Modbus Export']); ws.append(['Device:', 'Bench'])\n"
        "    ws.append(['Export-Date (UTC):', '2026-01-01 00:00:00']); ws.append([])\n"
        "    head = ['Name','Y-Unit','Address','Register-Type','Datatype','ByteOrder','Scale','Offset','BitOffset']\n"
        "    fm = ['I8','I16','I32','I64','UI8','UI16','UI32','UI64','REAL','BOOL']\n"
        "    for g in range(%1):\n"
        "        ws.append(['Signalgroup #%d' % g] + head)\n"
        "        for i in range(%2):\n"
        "            ws.append([None, 'Signal_%d_%d' % (g, i), 'bar', g * %2 + i, 'HoldingReg', fm[i % 10], 'AB', 0.5, "
        "-1.25, 0])\n"
        "        ws.append([]); ws.append([])\n"
        "    ws.append(['Signals'] + head)\n"
        "    wb.save(sys.argv[1])\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\n")
                               .arg(kGroups)
                               .arg(kPerGroup);
    double seconds = 0;
    for (auto _ : state) {
        seconds = python(state, script, { fixture().dir.filePath(QStringLiteral("openpyxl.xlsx")) });
        state.SetIterationTime(seconds);
    }
    report(state, QStringLiteral("openpyxl_write"), seconds, QStringLiteral("export"));
}
// One iteration is enough, since the script makes two runs itself and prints the faster one, which
// becomes the iteration's time.
BENCHMARK(BM_OpenpyxlWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenpyxlRead(benchmark::State& state)
{
    const QString script
        = QStringLiteral("import sys, time, openpyxl\n"
                         "best = 1e30\n"
                         "for _ in range(2):\n"
                         "    t = time.perf_counter()\n"
                         "    ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                         "    n = sum(1 for row in ws.iter_rows(values_only=True) for v in row if v is not None)\n"
                         "    best = min(best, time.perf_counter() - t)\n"
                         "print(best)\n");
    double seconds = 0;
    for (auto _ : state) {
        seconds = python(state, script, { fixture().file() });
        state.SetIterationTime(seconds);
    }
    report(state, QStringLiteral("openpyxl_read"), seconds, QStringLiteral("import"));
}
BENCHMARK(BM_OpenpyxlRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
