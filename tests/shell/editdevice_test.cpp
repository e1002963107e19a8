// The device editor against the device simulator: the app list with its captions and marks, the
// forms it shows, writes it makes before leaving edited settings, the question before a write that
// reboots the device (No sends nothing), the deferred "closedocument"/"scandevices" (the receiver
// frees the editor), the network page of a device that cannot be connected, measurement pause and
// continue, the measurement timer, and the question before an app is deleted.
//
// With QZ_SHOT_DIR set, the tests also save pictures of the tabs and pages there (run under Xvfb).

#include "shell_test_helpers.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "platform/map/qzMapWidget.h"
#include "platform/os/qzSecrets.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/qzDeviceFormsRegister.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzViews/vrkCurveViewChannels.h"
#include "qz/qzViews/vrkFormBrowser.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkFormEditDevice.h"
#include "support/httpsrv/httpServer.h"
#include "support/livedataDecoder.h"
#include "support/sshd/sshServer.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// An app that tells the device when a measurement starts and stops.
class TStartingApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
    void StartDeviceMeasurement() override { (void)SendChecked(QStringLiteral("MEAS:START")); }
    void StopDeviceMeasurement() override { (void)SendChecked(QStringLiteral("MEAS:STOP")); }
};

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// The live-data reader as far as the editor sees it.
class TestReader : public TNuvoDataReaderBase {
public:
    void Start() override { m_started = true; }
    void Stop() override { m_started = false; }
    bool Connected() const override { return m_started; }
    int LastSampleCount() const override { return 0; }
    qint64 SampleCount() const override { return 0; }

private:
    bool m_started = false;
};

// A logger with three apps: "genericlog" (active), "canlog" and one without a registered name.
const char* const kScenario = R"({"udp":{},"devices":[{"serial":"E1","acceptSets":true,
  "discovery":{"enabled":false},
  "replies":{
    "SYSTem:NAME?":"\"Pumpwerk\"","SYSTem:COMMent?":"\"\"",
    "SYSTem:VERSION?":"\"devicemanager=6.2.1\",\"bsp=yocto-dunfell-3.1.20\",\"hwid=brastel-a\"",
    "SYSTem:COMMunicate:NETwork:LOAD":"OK","SYSTem:COMMunicate:NETwork:SAVE":"OK",
    "SYSTem:COMMunicate:NETwork:DEVice:COUNt?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:TYPE?":"LAN","SYSTem:COMMunicate:NETwork:DEVice0:NAME?":"eth0",
    "SYSTem:COMMunicate:NETwork:DEVice0:STATus?":"up","SYSTem:COMMunicate:NETwork:DEVice0:CONNected?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:IP?":"127.0.0.1","SYSTem:COMMunicate:NETwork:DEVice0:MASK?":"255.0.0.0",
    "SYSTem:COMMunicate:NETwork:DEVice0:DHCP?":"0","SYSTem:COMMunicate:NETwork:DEVice0:ENable?":"1",
    "SYSTem:COMMunicate:NETwork:DEVice0:GATE?":"",
    "SYSTem:COMMunicate:NETwork:WAN:ENABLE?":"0",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:APN?":"\"\"","SYSTem:COMMunicate:NETwork:WANSETTINGS:PHONE?":"\"\"",
    "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME?":"\"\"","SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD?":"\"\"",
    "SYSTem:COMMunicate:NETwork:AP:COUNt?":"1","SYSTem:COMMunicate:NETwork:AP0:KEY?":"\"halle-pw\"",
    "SYSTem:COMMunicate:NETwork:AP0:SSID?":"\"Halle\"","SYSTem:COMMunicate:NETwork:AP0:ENCRyption?":"WPA2",
    "SYSTem:APPS:COUNt?":"3",
    "SYSTem:APPS0:VERSion?":"2","SYSTem:APPS0:MAINversion?":"1","SYSTem:APPS0:ID?":"genericlog",
    "SYSTem:APPS0:NAME?":"\"Generic Logger\"","SYSTem:APPS0:DESC?":"\"\"",
    "SYSTem:APPS1:VERSion?":"7","SYSTem:APPS1:MAINversion?":"3","SYSTem:APPS1:ID?":"canlog",
    "SYSTem:APPS1:NAME?":"\"CAN Logger\"","SYSTem:APPS1:DESC?":"\"\"",
    "SYSTem:APPS2:VERSion?":"1","SYSTem:APPS2:MAINversion?":"2","SYSTem:APPS2:ID?":"mystery",
    "SYSTem:APPS2:NAME?":"\"\"","SYSTem:APPS2:DESC?":"\"\"",
    "SYSTem:APPS:ACTIvate?":"GENERICLOG",
    "SYSTem:CLOCK:SOURCE?":"NTP","SYSTem:CLOCK:NTP:INTerval?":"60","SYSTem:CLOCK:NTP:HOSTname?":"\"127.0.0.1\"",
    "SYSTem:SERVICE:HOST?":"\"127.0.0.1\"","SYSTem:SERVICE:PORT?":"2222","SYSTem:SERVICE:KEY?":"\"ssh-ed25519 AAAAC3Nz\"",
    "SYSTem:SERVICE:STATUS?":"0",
    "SYSTem:COMMunicate:NETwork:VLAN:ENABLE?":"0","SYSTem:COMMunicate:NETwork:VLAN:IP?":"172.16.5.2",
    "SYSTem:COMMunicate:NETwork:VLAN:NETMASK?":"255.255.255.0","SYSTem:COMMunicate:NETwork:VLAN:GATEWAY?":"",
    "SYSTem:COMMunicate:NETwork:VLAN:DEV?":"eth0","SYSTem:COMMunicate:NETwork:VLAN:ID?":"42"},
  "cloud":[{"url":"https://127.0.0.1/in","interval":60,"status":"OK"}],
  "apps":[{"id":"genericlog","acceptSets":true,"replies":{"STAT:OPER:COND?":["72","0"]}}]}]})";

class EditDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The map pane draws tiles from this loopback server, never from the internet.
        tiles.on(
            "GET", R"(/\d+/\d+/\d+\.png)", [png = tilePng()](const qztest::HttpRequestRecord&, httplib::Response& res) {
                res.set_content(png, "image/png");
            });
        ASSERT_TRUE(tiles.start());
        qz::os::forgetSecretKeys();
        qz::forms::settingsForms().clear();
        qz::forms::RegisterDeviceSettingsForms(qz::forms::settingsForms());
        SetNuvoDataReaderFactory([](TNuvoApp&) { return std::make_unique<TestReader>(); });
        ClearNuvoAppClasses();
        RegisterNuvoAppClass<TStartingApp>("genericlog", 1);
        mainForm.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs&) {
            mainFormCommands << cmd;
            if (cmd == "closedocument")
                editor.reset(); // the main window frees documents it closes
        };
        mainForm.SetSignal("mainform");
        liveData.SignalExEvent = [this](const QString& cmd, const TqzSignalArgs&) { liveDataCommands << cmd; };
        liveData.SetSignal("LiveData");
    }
    void TearDown() override
    {
        editor.reset();
        FreeDeviceSSHClient(); // the program frees it at its end
        SetNuvoDataReaderFactory({});
        ClearNuvoAppClasses();
        qz::forms::settingsForms().clear();
        qz::os::forgetSecretKeys();
    }

    // Starts the simulator and opens the editor on its device (connected unless `reachable` is
    // false).
    void open(bool reachable = true)
    {
        ASSERT_TRUE(sim.start(kScenario)) << sim.error().toStdString();
        list.SetBroadcastAdapters({ "127.0.0.1" });
        list.SetBroadcastAddress("127.255.255.255");
        list.SetBroadcastSendPort(sim.udpPort());
        list.SetBroadcastReceivePort(0);
        list.SetBroadcastWaitTime(0.2f);
        list.SetSCPIClientTimeout(3.0f);
        auto owned = std::make_unique<TNuvoDevice>();
        device = owned.get();
        device->SetSerialnumber("E1");
        device->SetDeviceName("Pumpwerk");
        device->SetIPAdress(sim.address());
        device->SetSCPIPort(reachable ? sim.scpiPort() : 1);
        list.AddDevice(std::move(owned));
        // The apps talk to the simulator's app ports.
        QObject::connect(device->Apps(), &TNuvoApps::appAdded, [this](TNuvoApp* app, int) {
            if (app->ID().compare("genericlog", Qt::CaseInsensitive) == 0)
                app->SetSCPIPort(sim.appPort(0, "genericlog"));
        });
        editor = std::make_unique<TFormEditDevice>();
        editor->Browser()->TileProvider().SetSubdomains({});
        editor->Browser()->TileProvider().SetUrlTemplate(tiles.url() + "/[z]/[x]/[y].png");
        editor->resize(1000, 700);
        editor->SetEditObject(device);
        editor->show();
        editor->BeforeShow();
    }

    QListWidget* apps() const { return editor->AppList(); }
    QString formClass() const
    {
        return editor->DetailForm() ? QString::fromLatin1(editor->DetailForm()->metaObject()->className()) : QString();
    }
    bool enabled(const char* action) const { return editor->Action(QString::fromLatin1(action))->isEnabled(); }
    // Lines a target received after `from` that set something (no queries).
    QStringList setsSince(qsizetype from, const QString& target = "device") const
    {
        QStringList out;
        for (const QString& l : sim.received("E1", target).mid(from))
            if (!l.contains('?'))
                out << l;
        return out;
    }
    void shoot(const QString& name, QWidget* w = nullptr)
    {
        const QString dir = qEnvironmentVariable("QZ_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        (w ? w : editor.get())->grab().save(dir + "/" + name + ".png");
    }

    shelltest::ShellEnv shell;
    // A plain tile: a light field with its border, so the grid of tiles shows.
    static std::string tilePng()
    {
        QImage img(256, 256, QImage::Format_RGB32);
        img.fill(QColor(214, 228, 206));
        {
            QPainter p(&img);
            p.setPen(QColor(150, 170, 150));
            p.drawRect(0, 0, 255, 255);
        }
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes.toStdString();
    }

    qz::net::ScopedLoopbackOnly loopback { true };
    qztest::HttpServer tiles;
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr; // owned by list
    std::unique_ptr<TFormEditDevice> editor;
    TqzSignalReceiver mainForm;
    TqzSignalReceiver liveData;
    QStringList mainFormCommands;
    QStringList liveDataCommands;
};

TEST_F(EditDeviceTest, TheAppListShowsCaptionsMarksAndTheFittingForms)
{
    open();
    ASSERT_TRUE(device->Connected());
    ASSERT_EQ(apps()->count(), 4);
    const QStringList captions
        = { "Einstellungen", "Generic Logger (V1)", "CAN Logger (V3)", "Nicht registriert:mystery (V2)" };
    const QList<int> overlays = { -1, 0, 1, 1 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(apps()->item(i)->text(), captions[i]);
        EXPECT_EQ(apps()->item(i)->data(Qt::UserRole + 1).toInt(), overlays[i]) << i;
        EXPECT_FALSE(apps()->item(i)->icon().isNull()) << i;
    }
    EXPECT_EQ(device->Username(), "root"); // no stored login: the default one
    EXPECT_TRUE(shell.prompts.unexpected().isEmpty());

    // The device settings entry is selected first.
    EXPECT_EQ(formClass(), "TFormSetupDeviceSettings");
    EXPECT_TRUE(enabled("actWriteSettings"));
    EXPECT_TRUE(enabled("actInstallApp"));
    EXPECT_FALSE(enabled("actActivateApp"));
    EXPECT_TRUE(editor->TabShown("tsExplorer"));
    EXPECT_FALSE(editor->TabShown("tsMeasure")); // the active app has no channels
    EXPECT_FALSE(editor->TabShown("tsMap"));
    shoot("editdevice_devicesettings");
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    const char* const tabs[] = { "tsAdapters", "tsVLAN", "tsWLAN", "tsModem", "tsInternet", "tsTime", "tsNTPServer",
        "tsHotSpot", "tsCloud" };
    for (const char* t : tabs) {
        page->Pages()->setCurrentWidget(page->Tab(t));
        shoot(QStringLiteral("editdevice_devicesettings_%1").arg(QString::fromLatin1(t).mid(2).toLower()));
    }
    page->Pages()->setCurrentIndex(0);

    apps()->setCurrentRow(1); // the active app: the form of its class (none registered: the basic one)
    EXPECT_EQ(formClass(), "TFormSetupGenericBasic");
    EXPECT_TRUE(enabled("actSaveSettings"));
    EXPECT_TRUE(enabled("actDeleteApp"));
    shoot("editdevice_activeapp");
    apps()->setCurrentRow(2);
    EXPECT_EQ(formClass(), "TFormSetupInactiveApp");
    EXPECT_TRUE(enabled("actActivateApp"));
    EXPECT_FALSE(enabled("actSaveSettings"));
    shoot("editdevice_inactiveapp");
    editor->Pages()->setCurrentWidget(editor->Tab("tsExplorer"));
    shoot("editdevice_tab_explorer");
    editor->Pages()->setCurrentIndex(0);
}

// Entries chosen with the mouse (current before selected) get their commands: "App aktivieren" for
// an inactive app, the settings commands for the active one, "App installieren" for the device.
TEST_F(EditDeviceTest, AnEntryClickedWithTheMouseGetsItsCommands)
{
    open();
    ASSERT_TRUE(device->Connected());
    struct Case {
        int row;
        const char* form;
        bool activate, saveSettings, install;
    };
    const Case cases[] = { { 2, "TFormSetupInactiveApp", true, false, true },
        { 1, "TFormSetupGenericBasic", false, true, true }, { 3, "TFormSetupInactiveApp", true, false, true },
        { 0, "TFormSetupDeviceSettings", false, false, true } };
    for (const Case& c : cases) {
        QListWidgetItem* item = apps()->item(c.row);
        QTest::mouseClick(apps()->viewport(), Qt::LeftButton, {}, apps()->visualItemRect(item).center());
        ASSERT_EQ(apps()->currentRow(), c.row);
        EXPECT_EQ(formClass(), c.form) << c.row;
        EXPECT_EQ(enabled("actActivateApp"), c.activate) << c.row;
        EXPECT_EQ(enabled("actSaveSettings"), c.saveSettings) << c.row;
        EXPECT_EQ(enabled("actInstallApp"), c.install) << c.row;
    }
}

// An app form's "navigate" on "onlinebrower" brings the tab "Karte" forward, and its map pane
// shows the device there, one marker at zoom level 12, on tiles of the loopback server.
TEST_F(EditDeviceTest, NavigateShowsTheMapTabWithTheDeviceMarker)
{
    open();
    EXPECT_FALSE(editor->TabShown("tsMap"));
    ASSERT_NE(editor->Browser(), nullptr);
    EXPECT_EQ(editor->Browser()->parentWidget(), editor->MapHost());
    GetSignals()->Fire("onlinebrower", "navigate", { 52.52, 13.405, QString("Pumpwerk") });
    EXPECT_TRUE(editor->TabShown("tsMap"));
    const qzmap::MapWidget& map = editor->Browser()->Map();
    ASSERT_EQ(map.Pointers().size(), 1u);
    EXPECT_EQ(map.Pointers()[0].Text, "Pumpwerk");
    EXPECT_DOUBLE_EQ(map.Pointers()[0].Latitude, 52.52);
    EXPECT_DOUBLE_EQ(map.Pointers()[0].Longitude, 13.405);
    EXPECT_EQ(map.ZoomLevel(), TFormBrowser::kDeviceZoomLevel);
    editor->Pages()->setCurrentWidget(editor->MapHost());
    editor->Browser()->Map().grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return map.PendingTiles() == 0; }, 10000));
    EXPECT_GT(map.TilesLoaded(), 0);
    EXPECT_FALSE(tiles.requests().empty());
    for (const auto& r : tiles.requests())
        EXPECT_EQ(r.path.rfind("/12/", 0), 0u) << r.path;
    shoot("editdevice_tab_map");

    // Showing the document again hides the tab until the next signal.
    editor->BeforeHide();
    editor->BeforeShow();
    EXPECT_FALSE(editor->TabShown("tsMap"));
}

// An edited app form is written before another entry is shown, and stays shown when that worked.
TEST_F(EditDeviceTest, UnsavedAppEditsAreWrittenBeforeAnotherEntryShows)
{
    open();
    apps()->setCurrentRow(1);
    ASSERT_EQ(formClass(), "TFormSetupGenericBasic");
    TBaseSettingsForm* form = editor->DetailForm();
    form->SetModified(true);
    EXPECT_EQ(editor->SettingsGroup()->title(), "Einstellungen (geändert)");
    const qsizetype before = sim.received("E1", "genericlog").size();
    apps()->setCurrentRow(2);
    EXPECT_EQ(setsSince(before, "genericlog"), QStringList { "*SAV 0" });
    EXPECT_EQ(editor->DetailForm(), form); // written: the form stays
    EXPECT_EQ(editor->SettingsGroup()->title(), "Einstellungen");
}

// Writing the device settings reboots the device: the user is asked first, No sends nothing.
TEST_F(EditDeviceTest, ARebootingWriteIsAskedForAndNoSendsNothing)
{
    open();
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    page->InfoGrid()->row("memoDeviceComment").setter(QString("Schacht 3"));
    ASSERT_TRUE(page->Modified());
    const qsizetype before = sim.received("E1").size();

    shell.prompts.answerQuestion(qz::pbNo);
    apps()->setCurrentRow(2); // leaving the edited page
    EXPECT_EQ(shell.prompts.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(setsSince(before).isEmpty()) << setsSince(before).join('\n').toStdString();
    EXPECT_EQ(formClass(), "TFormSetupInactiveApp");

    // Switching tabs with edits: asked as well; No keeps the edits and lets the user go on.
    apps()->setCurrentRow(0);
    page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    page->InfoGrid()->row("memoDeviceComment").setter(QString("Schacht 4"));
    shell.prompts.answerQuestion(qz::pbNo);
    editor->Pages()->setCurrentWidget(editor->Tab("tsExplorer"));
    EXPECT_TRUE(setsSince(before).isEmpty());
    EXPECT_EQ(shell.prompts.texts(Kind::Question).size(), 2);
    EXPECT_TRUE(page->Modified());
    editor->Pages()->setCurrentIndex(0);

    // Yes: written, rebooted, and the document is closed after the handler has returned (the
    // receiver frees the editor: under the address sanitizer a use after free would show).
    shell.prompts.answerQuestion(qz::pbYes);
    editor->Action("actWriteSettings")->trigger();
    EXPECT_TRUE(sim.received("E1").mid(before).contains("SYSTem:POWER:REBOot"));
    EXPECT_TRUE(setsSince(before).contains("SYSTem:COMMENT \"Schacht 4\""))
        << setsSince(before).join('\n').toStdString();
    EXPECT_TRUE(mainFormCommands.isEmpty());
    ASSERT_TRUE(editor);
    for (int i = 0; i < 5 && mainFormCommands.size() < 2; ++i)
        QApplication::processEvents();
    EXPECT_EQ(mainFormCommands, QStringList({ "closedocument", "scandevices" }));
    EXPECT_FALSE(editor);
}

TEST_F(EditDeviceTest, ADeviceThatCannotBeConnectedGetsTheNetworkPage)
{
    open(false);
    EXPECT_FALSE(device->Connected());
    ASSERT_EQ(apps()->count(), 1);
    EXPECT_EQ(formClass(), "TFormSetupNetworkBase");
    EXPECT_EQ(shell.prompts.texts(Kind::Message),
        QStringList { "Das Gerät konnte nicht verbunden werden. Ändern Sie bitte die Netzwerkeinstellungen und "
                      "verbinden Sie das Gerät erneut." });
    EXPECT_TRUE(enabled("actWriteSettings"));
    EXPECT_FALSE(editor->TabShown("tsMeasure"));
    EXPECT_FALSE(editor->TabShown("tsExplorer"));
    EXPECT_FALSE(editor->TabShown("tsMap"));
    shoot("editdevice_networkbase");
    auto* tabs = editor->DetailForm()->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    tabs->setCurrentIndex(1);
    shoot("editdevice_networkbase_lan");
}

// A paused measurement continues without a new start on the device; the timer sees the app stop.
TEST_F(EditDeviceTest, PauseThenStartContinuesAndTheTimerSeesTheStop)
{
    open();
    TNuvoApp* app = device->ActiveApp();
    ASSERT_TRUE(app);
    app->SetChannelCount(2);
    apps()->setCurrentRow(1);
    EXPECT_TRUE(editor->TabShown("tsMeasure"));
    EXPECT_TRUE(enabled("actStartMeasurement"));
    EXPECT_FALSE(enabled("actPauseMeasurement"));

    const qsizetype beforeStart = sim.received("E1", "genericlog").size();
    editor->StartMeasurementClick();
    ASSERT_TRUE(app->Running());
    EXPECT_EQ(editor->Pages()->currentWidget(), editor->Tab("tsMeasure"));
    EXPECT_TRUE(setsSince(beforeStart, "genericlog").contains("MEAS:START"));
    EXPECT_TRUE(editor->MeasureTimer()->isActive());
    EXPECT_TRUE(enabled("actPauseMeasurement"));
    shoot("editdevice_tab_measure");

    editor->PauseMeasurementClick();
    EXPECT_FALSE(app->Running());
    EXPECT_TRUE(enabled("actStopMeasurement")); // the pause mark
    const qsizetype beforeContinue = sim.received("E1", "genericlog").size();
    editor->StartMeasurementClick();
    EXPECT_TRUE(app->Running());
    EXPECT_TRUE(sim.received("E1", "genericlog").mid(beforeContinue).filter("MEAS:").isEmpty())
        << sim.received("E1", "genericlog").mid(beforeContinue).join('\n').toStdString();

    // The timer: the first check finds the app running, the second finds it stopped.
    liveDataCommands.clear();
    editor->MeasureTimerTick();
    EXPECT_TRUE(editor->MeasureTimer()->isActive());
    EXPECT_FALSE(liveDataCommands.contains("UpdateData"));
    editor->MeasureTimerTick();
    EXPECT_FALSE(editor->MeasureTimer()->isActive());
    EXPECT_TRUE(liveDataCommands.contains("UpdateData"));
    EXPECT_TRUE(enabled("actStartMeasurement") || enabled("actStopMeasurement"));
}

TEST_F(EditDeviceTest, DeletingAnAppIsAskedForAndTheActiveOneIsRefused)
{
    open();
    const qsizetype before = sim.received("E1").size();
    apps()->setCurrentRow(2);
    shell.prompts.answerQuestion(qz::pbNo);
    editor->Action("actDeleteApp")->trigger();
    ASSERT_EQ(shell.prompts.texts(Kind::Question).size(), 1);
    EXPECT_TRUE(shell.prompts.texts(Kind::Question)[0].contains("CAN Logger"));
    EXPECT_TRUE(setsSince(before).isEmpty());
    EXPECT_EQ(apps()->count(), 4);

    apps()->setCurrentRow(1);
    editor->DeleteAppClick();
    EXPECT_EQ(shell.prompts.texts(Kind::Message).last(), "Die aktive App kann nicht gelöscht werden!");
    EXPECT_TRUE(setsSince(before).isEmpty());
}

// A configuration stored beside its view loads into the app and marks the form modified; nothing
// reaches the device until the settings are written. Only the active app's entry takes a drop.
TEST_F(EditDeviceTest, StoredConfigurationsLoadWithoutWritingToTheDevice)
{
    open();
    apps()->setCurrentRow(1);
    // The dialogs of the stored configurations answer as the user would.
    const QString file = GetAppConfigFile("Nachtbetrieb", "genericlog", 1);
    QStringList asked;
    qz::forms::settingsForms().setConfigFileDialogs(
        [&](QWidget*, const QString& appId, quint32 mainVersion) {
            asked << QString("save %1 %2").arg(appId).arg(mainVersion);
            return GetAppConfigFile("Nachtbetrieb", appId, int(mainVersion));
        },
        [&](QWidget*, const QString& appId) {
            asked << "load " + appId;
            return file;
        });
    editor->Action("actSaveSettings")->trigger();
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(file).path() + "/" + QFileInfo(file).completeBaseName() + ".curve"));
    EXPECT_TRUE(shell.prompts.unexpected().isEmpty()) << shell.prompts.unexpected().join('\n').toStdString();

    ASSERT_FALSE(editor->DetailForm()->Modified());
    const qsizetype before = sim.received("E1", "genericlog").size();
    editor->Action("actLoadSettings")->trigger();
    EXPECT_EQ(asked, QStringList({ "save genericlog 1", "load genericlog" }));
    EXPECT_TRUE(editor->DetailForm()->Modified());
    EXPECT_EQ(editor->SettingsGroup()->title(), "Einstellungen (geändert)");
    EXPECT_TRUE(setsSince(before, "genericlog").isEmpty());

    EXPECT_TRUE(editor->AcceptsConfigDrop(apps()->item(1)));
    EXPECT_FALSE(editor->AcceptsConfigDrop(apps()->item(0)));
    EXPECT_FALSE(editor->AcceptsConfigDrop(apps()->item(2)));
    // The configurations window's signal for another app id is ignored.
    editor->DetailForm()->SetModified(false);
    GetSignals()->Fire("broadcast", "loadappconfigfile", { QString("canlog"), file });
    EXPECT_FALSE(editor->DetailForm()->Modified());
    GetSignals()->Fire("broadcast", "loadappconfigfile", { QString("GENERICLOG"), file });
    EXPECT_TRUE(editor->DetailForm()->Modified());
}

// The live view: the active app streams into the editor's curve view for 10 s without a lost
// sample, and the GUI thread keeps turning (no pause as long as the SCPI time-out).
TEST_F(EditDeviceTest, TheActiveAppStreamsIntoTheCurveViewWithoutLoss)
{
    SetNuvoDataReaderFactory([](TNuvoApp& app) -> std::unique_ptr<TNuvoDataReaderBase> {
        return std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
    });
    ClearNuvoAppClasses();
    RegisterNuvoAppClass<TNuvoApp>("genericlog", 1);
    QByteArray scenario(kScenario);
    scenario.replace(R"("replies":{"STAT:OPER:COND?":["72","0"]})",
        R"("replies":{"STAT:OPER:COND?":"72"},"stream":{"samplesPerPoll":50,"channels":1})");
    ASSERT_TRUE(sim.start(scenario)) << sim.error().toStdString();
    list.SetDataRefreshRate(0.02f);
    list.SetSCPIClientTimeout(2.0f);
    auto owned = std::make_unique<TNuvoDevice>();
    device = owned.get();
    device->SetSerialnumber("E1");
    device->SetIPAdress(sim.address());
    device->SetSCPIPort(sim.scpiPort());
    list.AddDevice(std::move(owned));
    QObject::connect(device->Apps(), &TNuvoApps::appAdded, [this](TNuvoApp* app, int) {
        if (app->ID().compare("genericlog", Qt::CaseInsensitive) != 0)
            return;
        app->SetSCPIPort(sim.appPort(0, "genericlog"));
        app->SetChannelCount(1);
        app->SetDataHandler(std::make_unique<devtest::TestDecoder>(app, 1000));
    });
    editor = std::make_unique<TFormEditDevice>();
    editor->resize(1000, 700);
    editor->SetEditObject(device);
    editor->show();
    editor->BeforeShow();
    TNuvoApp* app = device->ActiveApp();
    ASSERT_TRUE(app);
    auto* ch = qobject_cast<TqzChannelSimple*>(app->Channels()->Items(0)->Data());
    ASSERT_TRUE(ch);
    EXPECT_EQ(editor->CurveView()->DataChannels().Count(), 1);

    editor->StartMeasurementClick();
    ASSERT_TRUE(app->Running());
    QElapsedTimer clock, turn;
    qint64 longestTurn = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] { longestTurn = std::max(longestTurn, turn.restart()); });
    clock.start();
    turn.start();
    beat.start();
    while (clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    beat.stop();
    editor->StopMeasurementClick();
    EXPECT_FALSE(app->Running());
    EXPECT_LT(longestTurn, 2000);
    ASSERT_GT(ch->Count(), 1000);
    for (qint64 i = 0; i < ch->Count(); ++i)
        ASSERT_EQ(ch->ValueY(i), double(i)) << "sample " << i;
    if (!qEnvironmentVariable("QZ_SHOT_DIR").isEmpty()) {
        editor->CurveView()->SetChannelsVisible(true);
        editor->CurveView()->SetChannelChecked(ch->Name(), true);
        editor->CurveView()->Rezoom();
        shoot("editdevice_tab_measure_live");
    }
}

// The device login goes to the process-wide SSH client with the device's address; hiding the
// editor closes that client's connection and detaches its receive event.
TEST_F(EditDeviceTest, TheLoginGoesToTheSshClientAndHidingDisconnectsIt)
{
    qztest::SshServer sshd;
    sshd.setShellMode(true);
    ASSERT_TRUE(sshd.start()) << sshd.error().toStdString();
    GlobalSettings()->DeviceLogins()->SetUsername("E1", sshd.user());
    GlobalSettings()->DeviceLogins()->SetPassword("E1", sshd.password());
    open();
    TNuvoDeviceSSHClient* ssh = GetDeviceSSHClient();
    EXPECT_EQ(ssh->HostName(), device->IPAdress());
    EXPECT_EQ(ssh->Username(), sshd.user());
    ssh->SetPort(sshd.port()); // the device's port 22 is the fixture's port here
    ASSERT_TRUE(ssh->Connect()); // with the password handed over
    ssh->OnReceive = [](QObject*, const QString&) {};
    editor->BeforeHide();
    EXPECT_FALSE(ssh->Connected());
    EXPECT_FALSE(ssh->OnReceive);
}

} // namespace

#include "editdevice_test.moc"
