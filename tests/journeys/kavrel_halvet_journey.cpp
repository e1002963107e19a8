// A framework device at the workstation: the user opens the device, clicks its active framework
// app, goes to the configuration tab of its settings page, selects the gps module of the dynamic
// configuration and types another sampling interval; then adds a CAN bus and a DBC interpreter whose
// DBC text comes from the workstation's DBC templates, and writes the settings. What the framework
// then holds is read back from the simulator: the bytes the program sent, which Python's json reads
// with the typed value, every other value of the configuration as it was, and the two new modules.
//
// The app answers on its fixed port, so the journey runs in a network of its own.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"
#include "qz/qzHalvet/gui/vrkDlgCanDBCConfig.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorDBC.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorGPS.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditDevice.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;

namespace {

// The configuration the simulated framework starts with. It goes into the scenario and later to
// the Python check as the reference, so both sides of the comparison come from this one string.
// The key updateIntervalMs occurs twice: 2000 in the module's config and 500 inside the
// nmeaInterfaces entry. The journey changes only the first, and the check still expects 500 in the
// second.
const char* const kDyn
    = R"({"plugins":["gps"],"timeout":10000,"modules":[{"module":"Gps","factory":"gps","config":{"updateIntervalMs":2000,"productionIntervalMs":1000,"nmeaInterfaces":[{"name":"n1","device":"/dev/ttyS1","updateIntervalMs":500}]}}]})";

// Describes one device, H1, whose only app is also the active one, so the settings page can be
// reached without switching apps first. The dynamic configuration starts with the gps module
// alone; canbus and dbc have to be added by the user's steps.
QByteArray scenario()
{
    // The placeholder @DYN stands without quotes, because the text put in its place brings its
    // own. The STAT configuration beside it is escaped by hand.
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
    // QJsonDocument holds an object or an array but no bare string, hence the array of one
    // element. Its compact form is ["{\"plugins\":...}"]; dropping the first and the last
    // character takes off the brackets and leaves the quoted, escaped string.
    return d.replace("@DYN", quoted.mid(1, quoted.size() - 2));
}

// What the framework holds as its dynamic configuration, as the bytes it stores.
QByteArray storedDyn(const qztest::DeviceSimulator& sim)
{
    // A connection of the test's own, apart from the program's, so the answer shows what the
    // simulator holds and not what the program believes it wrote.
    TqzNuvoTCPClient c;
    c.SetIPAdress(QStringLiteral("127.0.0.2"));
    c.SetPort(sim.appPort(0, QStringLiteral("halvet")));
    // A failed connection gives an empty array, which the caller's check on an empty result turns
    // into a failure.
    if (!c.Connect())
        return {};
    return QByteArray::fromBase64(c.Send(QStringLiteral("CONFIG:GET? DYN")).toLatin1());
}

// The steps build on each other. ASSERT stops the test where a later step would use a missing
// widget or item; EXPECT is for findings after which the run can still go on.
TEST(KavrelFramework, AGpsFieldAndACanBusWithATemplateDbcWrittenAndReadBackThroughPythonJson)
{
    // This has to come before the simulator starts, since a socket belongs to the network it was
    // created in. If the call returns false, the test ends here without recording a failure on
    // this line.
    if (!enterOwnNamespaceWithSmallDisk(session().home() + QStringLiteral("/scratch"), 1024))
        return;
    // Declared before the workstation and therefore destroyed after it, so the program shuts down
    // while its simulator still exists.
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario())) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    // The device gets into the tree through discovery, some time after the window is shown, so its
    // item has to be waited for.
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
    // visualItemRect gives viewport coordinates, so the entry is scrolled into view first;
    // otherwise the click could land outside the visible part.
    apps->scrollToItem(appItem);
    QTest::mouseClick(apps->viewport(), Qt::LeftButton, {}, apps->visualItemRect(appItem).center());
    TFormSetupHalvetV2* page = nullptr;
    // The form is cast and assigned anew on each poll, so page is set exactly when the wait
    // succeeds.
    ASSERT_TRUE(waitFor([&] { return (page = qobject_cast<TFormSetupHalvetV2*>(editor->DetailForm())) != nullptr; }));
    shot(QStringLiteral("framework-settings-page"));

    kavreljourney::clickTab(page->Tabs(), page->Tabs()->widget(TFormSetupHalvetV2::tabConfig));
    TFormHalvetModuleEditorBase* shell = page->HalvetEditor();
    ASSERT_TRUE(shell);
    QTreeWidget* tree = shell->TreeDyn();
    // Item 0 is the configuration's node and its children are the modules. Both must exist before
    // a child is taken, as child(0) of an empty node is null.
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0; }));
    QTreeWidgetItem* gps = tree->topLevelItem(0)->child(0);
    EXPECT_TRUE(gps->text(0).contains(QStringLiteral("Gps"))) << gps->text(0).toStdString();
    clickItem(tree, gps);
    TFormModuleEditorGPS* gpsPage = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (gpsPage = qobject_cast<TFormModuleEditorGPS*>(shell->CurrentPage())) != nullptr; }));
    auto* interval = qobject_cast<QSpinBox*>(gpsPage->SettingsGrid()->editor(QStringLiteral("UpdateInterval_Ms")));
    ASSERT_TRUE(interval);
    // 2000 proves that the grid shows the module's own interval and neither the 1000 of
    // productionIntervalMs nor the 500 of the interface entry.
    EXPECT_EQ(interval->value(), 2000);
    // The text goes into the spin box's inner line edit, as a user's typing would, so the spin box
    // has to turn it into a value itself. Calling setValue would skip that path.
    typeInto(interval->findChild<QLineEdit*>(), QStringLiteral("750"));
    EXPECT_EQ(interval->value(), 750);
    // The edit has to show in two places: in the page's own flag, and in the group title of the
    // device editor around it.
    EXPECT_TRUE(page->Modified());
    EXPECT_EQ(editor->SettingsGroup()->title(), QStringLiteral("Einstellungen (geändert)"));
    shot(QStringLiteral("framework-gps-interval-typed"));

    // A CAN bus and a DBC interpreter join the dynamic configuration: the configuration's node,
    // then "Halvet Module hinzufügen", where the user ticks both module types.
    clickItem(tree, tree->topLevelItem(0));
    {
        // The answer is prepared before the action is triggered, because a dialog run modally
        // holds up that call until it is closed. The last argument picks the dialog by its class,
        // so another window coming up is not taken for it.
        ModalAnswer add(
            QStringLiteral("framework-add-modules"),
            [](QWidget* w) {
                auto* dlg = qobject_cast<TFormDlgAddModule*>(w);
                for (const char* factory : { "canbus", "dbc" }) {
                    QListWidget* list = dlg->lbModules();
                    const QList<QListWidgetItem*> found
                        = list->findItems(QString::fromLatin1(factory), Qt::MatchExactly);
                    // A factory that is missing or listed twice is passed over here without a
                    // failure. The wait for both new tree nodes after the dialog then fails
                    // instead.
                    if (found.size() != 1)
                        continue;
                    list->scrollToItem(found[0]);
                    // The click makes this entry the current one; the space key that follows acts
                    // on the current entry and would otherwise tick another row.
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
                    QTest::keyClick(list->viewport(), Qt::Key_Space); // ticks the focused entry
                }
                shot(QStringLiteral("framework-add-modules-ticked"));
                click(buttonWithText(dlg, QStringLiteral("Ok")));
            },
            20000, [](QWidget* w) { return qobject_cast<TFormDlgAddModule*>(w) != nullptr; });
        clickAction(shell, shell->acAddModule());
        ASSERT_TRUE(add.answered());
    }
    QTreeWidgetItem* canbus = nullptr;
    QTreeWidgetItem* dbc = nullptr;
    // Node texts are compared with case, so "Canbus" and "Dbc" are wanted here, while the dialog
    // lists the lower-case factory names. Both pointers must be found before the wait ends.
    ASSERT_TRUE(waitFor([&] {
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0).contains(QStringLiteral("Canbus")))
                canbus = root->child(i);
            if (root->child(i)->text(0).contains(QStringLiteral("Dbc")))
                dbc = root->child(i);
        }
        return canbus && dbc;
    })) << "modules: "
        << tree->topLevelItem(0)->childCount();
    clickItem(tree, dbc);
    TFormHalvetModuleEditorDBC* dbcPage = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dbcPage = qobject_cast<TFormHalvetModuleEditorDBC*>(shell->CurrentPage())) != nullptr; }));
    shot(QStringLiteral("framework-dbc-module"));

    // The DBC comes from the templates: a fresh workstation has none until the template dialog has
    // made the default ones; the user opens it, closes it, and picks a template from the menu.
    QString templateName;
    {
        // The dialogs nest: this handler runs while the DBC dialog is open, and prepares further
        // answers for the template dialog and the questions that come up from inside it. Each
        // answer is created before the click that brings up its dialog.
        ModalAnswer config(
            QStringLiteral("framework-dbc-dialog"),
            [&templateName](QWidget* w) {
                auto* dlg = qobject_cast<TFormDlgCanDbcConfig*>(w);
                {
                    ModalAnswer templates(
                        QStringLiteral("framework-dbc-templates-dialog"),
                        [](QWidget* t) {
                            auto* tdlg = qobject_cast<TFormDlgDbcTemplates*>(t);
                            // Loading() alone could be false before the loading has begun, so the
                            // list must have entries too. A wait that runs out is not reported
                            // here; it shows later as an empty template name.
                            waitFor([&] { return !tdlg->Loading() && tdlg->List()->topLevelItemCount() > 0; }, 20000);
                            shot(QStringLiteral("framework-dbc-templates-loaded"));
                            click(buttonWithText(tdlg, QStringLiteral("Schließen")));
                        },
                        20000, [](QWidget* t) { return qobject_cast<TFormDlgDbcTemplates*>(t) != nullptr; });
                    click(buttonWithText(dlg, QStringLiteral("DBC-Vorlagen bearbeiten")));
                    EXPECT_TRUE(templates.answered());
                }
                // Qt marks a menu text's shortcut letter with an ampersand, so "&Name" becomes
                // "Name", the form needed to look the template up by name. With an empty menu
                // templateName stays empty, and the check after the dialog stops the test.
                if (!dlg->TemplatesMenu()->actions().isEmpty())
                    templateName = dlg->TemplatesMenu()->actions().first()->text().remove(QLatin1Char('&'));
                ModalAnswer overwrite(
                    QStringLiteral("framework-dbc-overwrite-question"), clickStandardButton(QMessageBox::Yes));
                EXPECT_TRUE(chooseFromMenuButton(buttonWithText(dlg, QStringLiteral("Verfügbare DBC-Vorlagen")),
                    templateName, QStringLiteral("framework-dbc-template-menu")))
                    << templateName.toStdString();
                // Text in the memo alone would not show that the overwrite question had been
                // asked, so both conditions are required.
                EXPECT_TRUE(waitFor([&] { return overwrite.answered() && !dlg->Memo()->toPlainText().isEmpty(); }));
                shot(QStringLiteral("framework-dbc-template-taken"));
                // A template that failed the DBC check would be asked about once more.
                ModalAnswer failedCheck(
                    QStringLiteral("framework-dbc-check-failed"), clickStandardButton(QMessageBox::Yes), 2000);
                // The caption is spelled as the lookup needs it: it has to match the button's text
                // letter by letter, so a change to one means a change to the other.
                click(buttonWithText(dlg, QStringLiteral("Übernehmem")));
                // The answer above is there so that an unexpected question cannot block the
                // dialog. Having been used at all counts as a failure, and the question's text is
                // printed.
                EXPECT_FALSE(failedCheck.answered()) << failedCheck.text().toStdString();
            },
            20000, [](QWidget* w) { return qobject_cast<TFormDlgCanDbcConfig*>(w) != nullptr; });
        // This click sets off the whole handler above. The outer block ends the life of config
        // before the journey goes on.
        click(dbcPage->Grid()->rowButton(QStringLiteral("DbcContentString")));
        ASSERT_TRUE(config.answered());
    }
    ASSERT_FALSE(templateName.isEmpty());
    // The program runs inside the test's process, so its template manager can be asked directly
    // for the text that the menu entry stands for.
    THalvetCanDBCTemplateManager& templates = GetHalvetCanDBCTemplateManager();
    THalvetDBCConfigTempalteItem* chosen = templates.GetByName(templateName);
    ASSERT_TRUE(chosen) << templateName.toStdString();
    const QString templateDbc = chosen->DbcContent;
    ASSERT_FALSE(templateDbc.trimmed().isEmpty());
    // Shows that the accepted text has left the dialog and reached the module, before anything is
    // written to the device.
    EXPECT_FALSE(dbcPage->Module()->DbcContentString.isEmpty());
    shot(QStringLiteral("framework-can-modules-added"));

    clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
    // The start command is taken as the sign that the write has got through to the app. On a
    // timeout the commands received so far are printed.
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
    // Exactly one write of DYN is expected; a second one would leave it open which of them the
    // stored bytes belong to.
    ASSERT_EQ(sets.size(), 1);
    // The payload is base64, which has no comma in its alphabet, so the last comma ends the
    // command's prefix: from "CONFIG:SET BASE64,DYN,eyJ" the part "eyJ" is decoded.
    EXPECT_EQ(QByteArray::fromBase64(sets[0].mid(sets[0].lastIndexOf(QLatin1Char(',')) + 1).toLatin1()), stored);
    const QString file = outputFolder() + QStringLiteral("/framework-dyn.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(stored);
    // Closing flushes the buffered bytes; Python opens the file by its name and could otherwise
    // read it cut short.
    f.close();
    const QString dbcFile = outputFolder() + QStringLiteral("/framework-template.dbc");
    QFile t(dbcFile);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    // Written as UTF-8 because the script opens it as such. The script compares line by line,
    // ignoring carriage returns and blank space around the whole text, but separately demands that
    // the sent text end in two CR LF pairs.
    t.write(templateDbc.toUtf8());
    t.close();
    // Python reads them: the typed interval, every value the configuration had before as it was
    // (the program writes the module's other settings with their defaults beside them), and the
    // two new modules: the CAN bus, and the DBC interpreter reading from it with the template's
    // DBC text.
    QByteArray out;
    // within() lets objects gain keys but lose none, while lists must keep their length. It
    // compares types as well, since Python holds 750 equal to 750.0. The module and plugin lists
    // have grown, so they are emptied for the top-level comparison and checked apart. Modules are
    // keyed by factory, which would hide a duplicate, so the count of 3 is checked as well.
    const int rc = qztest::runPython(QStringLiteral(R"(
import base64, json, sys
got = json.load(open(sys.argv[1], encoding="utf-8"))
want = json.loads(sys.argv[2])
template = open(sys.argv[3], encoding="utf-8").read()
want["modules"][0]["config"]["updateIntervalMs"] = 750
def fail(message):
    print(message)
    sys.exit(1)
def within(w, g, at):
    if isinstance(w, dict):
        if not isinstance(g, dict):
            fail("not an object at " + at)
        for k, v in w.items():
            if k not in g:
                fail("missing " + at + "/" + k)
            within(v, g[k], at + "/" + k)
    elif isinstance(w, list):
        if not isinstance(g, list) or len(g) != len(w):
            fail("other list at " + at)
        for i, v in enumerate(w):
            within(v, g[i], at + "/" + str(i))
    elif w != g or type(w) != type(g):
        fail("differs at %s: %r, not %r" % (at, g, w))
modules = {m["factory"]: m for m in got["modules"]}
if sorted(modules) != ["canbus", "dbc", "gps"] or len(got["modules"]) != 3:
    print("modules: %r" % [m.get("factory") for m in got["modules"]])
    sys.exit(1)
# The framework loads the plugin of each module type.
if sorted(got["plugins"]) != ["canbus", "dbc", "gps"]:
    fail("plugins: %r" % got["plugins"])
within(dict(want, modules=[], plugins=[]), dict(got, modules=[], plugins=[]), "")
within(want["modules"][0], modules["gps"], "/modules/gps")
can, dbc = modules["canbus"], modules["dbc"]
if can["config"]["fmd"] != "Canbus" or can["config"]["bitrate"] != 500000:
    fail("canbus: %r" % can)
if dbc["config"]["fmd"] != can["config"]["fmd"]:
    fail("dbc reads from %r" % dbc["config"]["fmd"])
text = base64.b64decode(dbc["config"]["dbcFileContents"]).decode("utf-8")
lines = lambda s: [l.rstrip("\r") for l in s.strip().split("\n")]
if lines(text) != lines(template) or not text.endswith("\r\n\r\n"):
    fail("dbc text differs: %r" % text[:200])
if "BO_ " not in text:
    fail("no message in the DBC")
print("ok")
)"),
        { file, QString::fromUtf8(kDyn), dbcFile }, &out);
    // The script stops at the first difference, prints it and returns 1, so out names the path
    // that differs, such as /modules/gps/config/updateIntervalMs.
    EXPECT_EQ(rc, 0) << out.toStdString() << "\nstored: " << stored.left(2000).toStdString();
    // Reached only when no ASSERT has ended the test; in the other case the workstation's
    // destructor closes the window.
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
