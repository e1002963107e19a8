// The demo as scripts/run starts it: the device simulator with the demo's scenario (one logger of
// every app family), discovery pointed at it on loopback and the sample archive in the data folder.
// The user sees every simulated device, opens the Kolvane logger, reads its app's settings, watches
// its live data and finds the sample recordings under "Alle Daten".

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditDevice.h"
#include "tools/demo/kavrelDemo.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>

using namespace journey;

namespace {

QByteArray demoScenario()
{
    QFile f(qz::demo::scenarioPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The set commands the simulator refused (its "ERR" to a command without "?"), per device and target.
QStringList refusedCommands(const qztest::DeviceSimulator& sim)
{
    QStringList out;
    QHash<QString, QString> lastReceived;
    for (const qztest::DeviceSimulator::Line& l : sim.transcript()) {
        const QString key = QStringLiteral("%1 %2 %3").arg(l.device, l.target).arg(l.conn);
        if (l.dir == QLatin1String("rx"))
            lastReceived[key] = l.text;
        else if (l.dir == QLatin1String("tx") && l.text == QLatin1String("ERR")
            && !lastReceived.value(key).section(QLatin1Char(' '), 0, 0).endsWith(QLatin1Char('?')))
            out << QStringLiteral("%1/%2: %3").arg(l.device, l.target, lastReceived.value(key));
    }
    return out;
}

QStringList demoSerials(const QByteArray& scenario)
{
    QStringList serials;
    for (const QJsonValue& d : QJsonDocument::fromJson(scenario).object().value(QStringLiteral("devices")).toArray())
        serials << d.toObject().value(QStringLiteral("serial")).toString();
    return serials;
}

TEST(KavrelDemo, EveryDemoDeviceListedOneAppReadItsLiveDataShownAndTheSampleArchiveListed)
{
    const QByteArray scenario = demoScenario();
    ASSERT_FALSE(scenario.isEmpty()) << qz::demo::scenarioPath().toStdString();
    const QStringList serials = demoSerials(scenario);
    ASSERT_GE(serials.size(), 10);

    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario)) << sim.error().toStdString();
    int samples = 0;
    kavreljourney::Workstation ws(
        sim.udpPort(), [&] { samples = qz::demo::writeSampleArchive(GlobalSettings()->Paths()->DataDir()); });
    EXPECT_EQ(samples, 3);

    QTreeWidget* tree = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == serials.size(); }, 30000))
        << tree->topLevelItemCount() << " of " << serials.size();
    for (const QString& serial : serials)
        EXPECT_TRUE(ws.deviceItem(serial)) << serial.toStdString();
    shot(QStringLiteral("demo-devices-found"));

    // The Kolvane logger: its settings, then its app's settings from the app list.
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("DEMO-KOL")));
    ASSERT_TRUE(editor);
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    auto* name = qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceName")));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Kolvane Halle 3"));
    shot(QStringLiteral("demo-device-opened"));

    QListWidget* apps = editor->AppList();
    ASSERT_TRUE(waitFor([&] { return apps->count() >= 1; }));
    QListWidgetItem* entry = apps->item(apps->count() - 1);
    for (int i = 0; i < apps->count(); ++i)
        if (apps->item(i)->text().contains(QStringLiteral("Kolvane")))
            entry = apps->item(i);
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(entry).center());
    ASSERT_TRUE(waitFor([&] {
        return editor->DetailForm() && !qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    })) << ws.logbookLines().join('\n').toStdString();
    EXPECT_FALSE(sim.received(QStringLiteral("DEMO-KOL"), QStringLiteral("kolvane")).isEmpty());
    shot(QStringLiteral("demo-app-settings"));

    // Live data: the active app measures and its records arrive in the editor's curve view.
    QAction* start = editor->Action(QStringLiteral("actStartMeasurement"));
    ASSERT_TRUE(waitFor([&] { return start->isEnabled(); })) << ws.logbookLines().join('\n').toStdString();
    clickAction(editor, start);
    TFormCurveViewBase* view = editor->CurveView();
    ASSERT_TRUE(waitFor([&] { return view->isVisible() && view->DataChannels().Count() > 0; }))
        << ws.logbookLines().join('\n').toStdString();
    clickAction(view, view->Action(QStringLiteral("actAutoChannels")));
    ASSERT_TRUE(waitFor([&] { return view->Curve().Count() > 0; })) << view->DataChannels().Count();
    settle(3000);
    shot(QStringLiteral("demo-live-data"));
    clickAction(editor, editor->Action(QStringLiteral("actStopMeasurement")));
    EXPECT_TRUE(sim.received(QStringLiteral("DEMO-KOL"), QStringLiteral("kolvane"))
                    .contains(QStringLiteral("MEAS:DATA:OPEN 1")));

    // The sample archive.
    ASSERT_TRUE(kavreljourney::openAllData(ws, 3));
    shot(QStringLiteral("demo-sample-archive"));
}

// The seismic logger's app settings, read into their form and written back unedited as the user does
// with "Einstellungen schreiben": the strict device refuses none of the commands (the scenario holds
// every field the form writes, in the syntax it writes it), and the editor survives the document
// switch that the device list's refresh brings while it writes.
TEST(KavrelDemo, TheSeismicAppsSettingsReadAndWrittenBackUneditedAreTaken)
{
    const QByteArray scenario = demoScenario();
    const QStringList serials = demoSerials(scenario);
    const QStringList written { QStringLiteral("DEMO-SEIS") };
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario)) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    QTreeWidget* tree = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == serials.size(); }, 30000));
    for (const QString& serial : written) {
        SCOPED_TRACE(serial.toStdString());
        TFormEditDevice* editor = ws.openDevice(ws.deviceItem(serial));
        ASSERT_TRUE(editor);
        QListWidget* apps = editor->AppList();
        ASSERT_TRUE(waitFor([&] { return apps->count() >= 2; }));
        QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(apps->item(1)).center());
        ASSERT_TRUE(waitFor([&] {
            return editor->DetailForm() && !qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
        })) << ws.logbookLines().join('\n').toStdString();
        shot(QStringLiteral("demo-app-%1").arg(serial.toLower()));
        ModalAnswer any(QStringLiteral("demo-write-%1-question").arg(serial.toLower()),
            clickStandardButton(QMessageBox::Yes), 3000);
        const qsizetype logged = ws.logbookLines().size();
        clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
        // The written app hands back to the device's own settings.
        EXPECT_TRUE(
            waitFor([&] { return qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm()) != nullptr; }, 20000));
        settle(500);
        // What the workstation logged about the write (shown, not judged here: the scenario is
        // judged by the commands the strict device refused).
        for (const QString& line : ws.logbookLines().mid(logged))
            if (line.contains(QStringLiteral("nicht")))
                std::printf("%s: %s\n", qPrintable(serial), qPrintable(line));
    }
    EXPECT_EQ(refusedCommands(sim), QStringList());
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
