// A framework device at the workstation: the user opens the device, clicks its active framework
// app, goes to the configuration tab of its settings page, selects the gps module of the dynamic
// configuration, types another sampling interval and writes the settings. What the framework then
// holds is read back from the simulator: the bytes the program sent, which Python's json reads with
// the typed value and every other value of the configuration as it was.
//
// The app answers on its fixed port, so the journey runs in a network of its own.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditDevice.h"
#include "support/devsim/devsimClient.h"
#include "support/testutil.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;

namespace {

const char* const kDyn
    = R"({"plugins":["gps"],"timeout":10000,"modules":[{"module":"Gps","factory":"gps","config":{"updateIntervalMs":2000,"productionIntervalMs":1000,"nmeaInterfaces":[{"name":"n1","device":"/dev/ttyS1","updateIntervalMs":500}]}}]})";

QByteArray scenario()
{
    QByteArray d = R"({"udp":{},"devices":[{"serial":"H1","address":"127.0.0.2","acceptSets":true,"appRestartMs":20,
  "idn":"Sim,nuvodevice,kolvane,2,{serial},{address},{port},1.2.3,20230415,Halle,",
  "values":{"SYSTem:NAME":"\"Bahnhof\"","SYSTem:COMMent":"\"\""},
  "replies":{
    "SYSTem:VERSION?":"\"devicemanager=6.2.1\",\"bsp=yocto-dunfell-3.1.20\",\"hwid=brastel-a\"",
    "SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"0","SYSTem:COMMunicate:NETwork:AP:COUNt?":"0",
    "SYSTem:COMMunicate:NETwork:WAN:ENABLE?":"0",
    "SYSTem:APPS:COUNt?":"1",
    "SYSTem:APPS0:VERSion?":"2","SYSTem:APPS0:MAINversion?":"2","SYSTem:APPS0:ID?":"halvet",
    "SYSTem:APPS0:NAME?":"\"Halvet\"","SYSTem:APPS0:DESC?":"\"\"",
    "SYSTem:APPS:ACTIvate?":"HALVET",
    "SYSTem:CLOCK:SOURCE?":"NTP","SYSTem:CLOCK:NTP:INTerval?":"60","SYSTem:CLOCK:NTP:HOSTname?":"\"127.0.0.1\"",
    "SYSTem:SERVICE:HOST?":"\"127.0.0.1\"","SYSTem:SERVICE:PORT?":"2222","SYSTem:SERVICE:KEY?":"\"\"",
    "SYSTem:SERVICE:STATUS?":"0"},
  "apps":[{"id":"halvet","port":5024,"halvet":{"state":"Running",
    "configs":{"DYN":@DYN,"STAT":"{\"modules\":[{\"module\":\"Sys\",\"factory\":\"systeminfos\",\"config\":{}}]}"},
    "schemas":{"DYN":"{\"type\":\"object\"}","STAT":"{}"},
    "factories":[{"name":"gps","description":"GPS","fileName":"libgps.so","version":3}],
    "modules":{"DYN":{"Gps":"gps"},"STAT":{"Sys":"systeminfos"}},
    "version":"2.4.1"}}]}]})";
    // The configuration as a JSON string inside the scenario.
    QByteArray quoted = QJsonDocument(QJsonArray { QString::fromUtf8(kDyn) }).toJson(QJsonDocument::Compact);
    return d.replace("@DYN", quoted.mid(1, quoted.size() - 2));
}

// What the framework holds as its dynamic configuration, as the bytes it stores.
QByteArray storedDyn(const qztest::DeviceSimulator& sim)
{
    TqzNuvoTCPClient c;
    c.SetIPAdress(QStringLiteral("127.0.0.2"));
    c.SetPort(sim.appPort(0, QStringLiteral("halvet")));
    if (!c.Connect())
        return {};
    return QByteArray::fromBase64(c.Send(QStringLiteral("CONFIG:GET? DYN")).toLatin1());
}

TEST(KavrelFramework, AGpsFieldEditedWrittenAndReadBackThroughPythonJson)
{
    if (!enterOwnNamespaceWithSmallDisk(session().home() + QStringLiteral("/scratch"), 1024))
        return;
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario())) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    ASSERT_TRUE(waitFor([&] { return ws.deviceItem(QStringLiteral("H1")) != nullptr; }));
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("H1")));
    ASSERT_TRUE(editor);
    shot(QStringLiteral("framework-device-opened"));

    // The active app's entry: its settings page.
    QListWidget* apps = editor->AppList();
    QListWidgetItem* appItem = nullptr;
    for (int i = 0; i < apps->count(); ++i)
        if (apps->item(i)->text().contains(QStringLiteral("Halvet")))
            appItem = apps->item(i);
    ASSERT_TRUE(appItem);
    apps->scrollToItem(appItem);
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(appItem).center());
    TFormSetupHalvetV2* page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = qobject_cast<TFormSetupHalvetV2*>(editor->DetailForm())) != nullptr; }));
    shot(QStringLiteral("framework-settings-page"));

    kavreljourney::clickTab(page->Tabs(), page->Tabs()->widget(TFormSetupHalvetV2::tabConfig));
    TFormHalvetModuleEditorBase* shell = page->HalvetEditor();
    ASSERT_TRUE(shell);
    QTreeWidget* tree = shell->TreeDyn();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0; }));
    QTreeWidgetItem* gps = tree->topLevelItem(0)->child(0);
    EXPECT_TRUE(gps->text(0).contains(QStringLiteral("Gps"))) << gps->text(0).toStdString();
    clickItem(tree, gps);
    TFormModuleEditorGPS* gpsPage = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (gpsPage = qobject_cast<TFormModuleEditorGPS*>(shell->CurrentPage())) != nullptr; }));
    auto* interval = qobject_cast<QSpinBox*>(gpsPage->SettingsGrid()->editor(QStringLiteral("UpdateInterval_Ms")));
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->value(), 2000);
    typeInto(interval->findChild<QLineEdit*>(), QStringLiteral("750"));
    EXPECT_EQ(interval->value(), 750);
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(editor->SettingsGroup()->title(), QStringLiteral("Einstellungen (geändert)"));
    shot(QStringLiteral("framework-gps-interval-typed"));

    clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
    ASSERT_TRUE(waitFor(
        [&] {
            return sim.received(QStringLiteral("H1"), QStringLiteral("halvet"))
                .contains(QStringLiteral("SYSTEM:START ALL"));
        },
        20000))
        << sim.received(QStringLiteral("H1"), QStringLiteral("halvet")).join('\n').toStdString();
    settle(300);
    shot(QStringLiteral("framework-written"));

    // The framework holds the bytes the program sent, unchanged.
    const QByteArray stored = storedDyn(sim);
    ASSERT_FALSE(stored.isEmpty());
    const QStringList sets
        = sim.received(QStringLiteral("H1"), QStringLiteral("halvet")).filter(QStringLiteral("CONFIG:SET BASE64,DYN,"));
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(QByteArray::fromBase64(sets[0].mid(sets[0].lastIndexOf(QLatin1Char(',')) + 1).toLatin1()), stored);
    const QString file = outputFolder() + QStringLiteral("/framework-dyn.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stored);
    f.close();
    // Python reads them: the typed interval, and every value the configuration had before as it
    // was (the program writes the module's other settings with their defaults beside them).
    QByteArray out;
    const int rc = qztest::runPython(QStringLiteral(R"(
import json, sys
got = json.load(open(sys.argv[1], encoding="utf-8"))
want = json.loads(sys.argv[2])
want["modules"][0]["config"]["updateIntervalMs"] = 750
def within(w, g, at):
    if isinstance(w, dict):
        if not isinstance(g, dict):
            sys.exit("not an object at " + at)
        for k, v in w.items():
            if k not in g:
                sys.exit("missing " + at + "/" + k)
            within(v, g[k], at + "/" + k)
    elif isinstance(w, list):
        if not isinstance(g, list) or len(g) != len(w):
            sys.exit("other list at " + at)
        for i, v in enumerate(w):
            within(v, g[i], at + "/" + str(i))
    elif w != g or type(w) != type(g):
        sys.exit("differs at %s: %r, not %r" % (at, g, w))
within(want, got, "")
print("ok")
)"),
        { file, QString::fromUtf8(kDyn) }, &out);
    EXPECT_EQ(rc, 0) << out.toStdString() << "\nstored: " << stored.toStdString();
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
