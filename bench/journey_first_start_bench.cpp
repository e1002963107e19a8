// The steps of the workstation's first start as its user goes through them (the first journey),
// each in milliseconds of wall time beside the time the device simulator itself took to answer
// the exchanges of that step ("sim_..."): what the program adds is the difference.
//   start_ms      start-up function to the shown main window (with its first search)
//   discovery_ms  "Geräteliste aktualisieren" to the two devices listed again (the search waits
//                 its broadcast wait time, 0.3 s here, by design)
//   open_ms       click on the device to its editor showing the device settings
//   save_ms       "Einstellungen schreiben" (the question answered Yes) to the editor closed
// Offscreen, with fresh user folders; questions are answered through the prompts seam.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkMain.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// The simulator's own answer time in the transcript lines from `from` on: for each received line
// the time to the next line it sent on the same connection. Returns milliseconds and moves `from`.
double simulatorTime(const qztest::DeviceSimulator& sim, qsizetype& from)
{
    const QVector<qztest::DeviceSimulator::Line> lines = sim.transcript();
    std::map<QString, qint64> open; // connection -> time of the unanswered received line
    double ms = 0;
    for (qsizetype i = from; i < lines.size(); ++i) {
        const auto& l = lines[i];
        const QString key = l.device + QLatin1Char('/') + l.target + QLatin1Char('/') + QString::number(l.conn);
        if (l.dir == QLatin1String("rx")) {
            open[key] = l.t;
        } else if (l.dir == QLatin1String("tx")) {
            const auto it = open.find(key);
            if (it != open.end()) {
                ms += double(l.t - it->second);
                open.erase(it);
            }
        }
    }
    from = lines.size();
    return ms;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_KavrelFirstJourneySteps(benchmark::State& state)
{
    qz::net::ScopedLoopbackOnly loopback(true);
    qztest::DeviceSimulator sim;
    if (!sim.start(kavreljourney::twoDeviceScenario())) {
        state.SkipWithError("simulator did not start");
        return;
    }
    std::map<std::string, double> sums;
    int runs = 0;
    for (auto _ : state) {
        qsizetype mark = sim.transcript().size();
        QElapsedTimer total;
        total.start();
        QElapsedTimer step;
        step.start();
        kavreljourney::Workstation ws(sim.udpPort());
        // The start-up installs the program's prompts; the questions are answered here.
        qz::ScriptedPrompts prompts;
        qz::ScopedPrompts scoped(prompts);
        sums["start_ms"] += msSince(step);
        simulatorTime(sim, mark);

        // The window searched when it first showed; the step is timed as the user's own search
        // ("Geräteliste aktualisieren").
        QTreeWidget* tree = ws.deviceTree();
        if (!journey::waitFor([&] { return tree->topLevelItemCount() == 2; }, 20000)) {
            state.SkipWithError("devices not listed");
            return;
        }
        simulatorTime(sim, mark);
        QAction* search = nullptr;
        for (QAction* a : ws.window().findChildren<QAction*>())
            if (a->text() == QStringLiteral("Geräteliste aktualisieren"))
                search = a;
        if (!search) {
            state.SkipWithError("no search command");
            return;
        }
        QTreeWidgetItem* before = tree->topLevelItem(0);
        step.restart();
        journey::clickAction(&ws.window(), search);
        if (!journey::waitFor(
                [&] { return tree->topLevelItemCount() == 2 && tree->topLevelItem(0) != before; }, 20000)) {
            state.SkipWithError("devices not listed again");
            return;
        }
        sums["discovery_ms"] += msSince(step);
        sums["sim_discovery_ms"] += simulatorTime(sim, mark);

        step.restart();
        TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("K2")));
        auto* page = editor ? qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm()) : nullptr;
        if (!page) {
            state.SkipWithError("editor did not open");
            return;
        }
        sums["open_ms"] += msSince(step);
        sums["sim_open_ms"] += simulatorTime(sim, mark);

        auto* name = qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceName")));
        journey::typeInto(name, QStringLiteral("Pumpwerk %1").arg(runs));
        simulatorTime(sim, mark);
        prompts.answerQuestion(qz::pbYes);
        step.restart();
        journey::clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
        if (!journey::waitFor([&] { return ws.editor() == nullptr; }, 20000)) {
            state.SkipWithError("settings not written");
            return;
        }
        sums["save_ms"] += msSince(step);
        sums["sim_save_ms"] += simulatorTime(sim, mark);
        ws.closeMainWindow();
        state.SetIterationTime(double(total.nsecsElapsed()) / 1e9);
        ++runs;
    }
    for (const auto& [name, sum] : sums)
        state.counters[name] = runs > 0 ? sum / runs : 0;
    state.SetItemsProcessed(runs);
}
BENCHMARK(BM_KavrelFirstJourneySteps)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fresh user folders for the whole run; the window is drawn offscreen.
    QTemporaryDir home;
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
        qputenv(name, QFile::encodeName(home.path() + QLatin1Char('/') + QString::fromLatin1(name)));
    QDir().mkpath(home.path() + QStringLiteral("/HOME"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qz::shell::TvrkApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
