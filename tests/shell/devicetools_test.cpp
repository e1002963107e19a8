// The device tools of the device editor's menu "Erweitert": the rules of the firmware folders, the
// install command and the shell window's arguments (a hostile bundle name or address never changes
// what runs), the clock in UTC, and the output window's end detection; then the editor against the
// device simulator and a real OpenSSH server whose tree is the device's (/sdi, /sde, /sdi/config),
// with a fake installer "rauc" on the device shell's PATH: a bundle uploaded into the right folder
// and installed, success and failure each reported once, the reboot offered; the configuration edit
// round trip (invalid JSON uploads nothing); the SCPI file of an inactive app (nothing sent); the
// menu's show rules and the shell window started with an argument list.

#include "shell_test_helpers.h"

#include "platform/widgets/qzDesktopServices.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/qzDeviceFormsRegister.h"
#include "shell/qzDlgMessageOutput.h"
#include "shell/vrkDeviceTools.h"
#include "shell/vrkFormEditDevice.h"
#include "support/sshd/sshServer.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

// An app whose settings are two set commands.
class TRecordingApp : public TNuvoApp {
    Q_OBJECT
public:
    using TNuvoApp::TNuvoApp;
    // The second command is sent only if the first one succeeded. The umlaut and the quotes in it
    // let the SCPI file test check the encoding and that quotes are written unchanged.
    bool WriteSettings() override
    {
        return SendChecked(QStringLiteral("CAN:BAUD 500")) && SendChecked(QStringLiteral("CAN:MODE \"Hören\""));
    }
};

namespace {

namespace tools = qz::shell::devicetools;
using Kind = qz::ScriptedPrompts::CallKind;

// Runs the event loop until the condition holds, since replies, shell output and prompts arrive
// through events on this thread; a plain sleep would block them. The condition is tested before
// the clock, so one that already holds returns at once. A condition that is never true turns the
// call into a fixed waiting time of ms.
bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// What /bin/sh makes of a command line: the words printf receives, one per line.
QStringList shellWords(const QString& line)
{
    QProcess sh;
    sh.start("/bin/sh", { "-c", "printf '%s\\n' " + line });
    if (!sh.waitForFinished(5000))
        return { "timeout" };
    // printf ends each word with a line feed, so the split leaves an empty last entry: "a\nb\n"
    // gives "a", "b" and "". Removing it leaves exactly the words.
    QStringList out = QString::fromUtf8(sh.readAllStandardOutput()).split('\n');
    out.removeLast();
    return out;
}

TEST(DeviceToolsRules, BundleNamesAreQuotedOrRefused)
{
    EXPECT_EQ(tools::FirmwareUploadFolder(true), "/sdi/");
    EXPECT_EQ(tools::FirmwareUploadFolder(false), "/sde/");
    EXPECT_EQ(tools::RemoveOldBundlesCommands(), QStringList({ "rm /sdi/*.raucb", "rm /sde/*.raucb" }));
    struct Case {
        const char* name;
        bool plain;
        const char* command;
    };
    // The folder already ends in a slash and the command adds another, hence "/sde//". Names made
    // of harmless characters stay unquoted, others go into single quotes. A single quote inside
    // closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. A
    // leading dash needs no quotes because the word starts with the folder. Empty names, dot
    // names, separators and line feeds are refused.
    const Case cases[] = {
        { "neu.raucb", true, "rauc install /sde//neu.raucb" },
        { "a b;touch x.raucb", true, "rauc install '/sde//a b;touch x.raucb'" },
        { "it's.raucb", true, "rauc install '/sde//it'\\''s.raucb'" },
        { "$(reboot)`id`.raucb", true, "rauc install '/sde//$(reboot)`id`.raucb'" },
        { "-rf.raucb", true, "rauc install /sde//-rf.raucb" },
        { "", false, "" },
        { ".", false, "" },
        { "..", false, "" },
        { "a/b.raucb", false, "" },
        { "a\\b.raucb", false, "" },
        { "a\nreboot.raucb", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        // ASSERT ends the test here on a mismatch, because the table's verdict decides whether a
        // command is built at all.
        ASSERT_EQ(tools::IsPlainBundleName(name), c.plain);
        if (!c.plain)
            continue;
        const QString cmd = tools::FirmwareInstallCommand("/sde/", name);
        EXPECT_EQ(cmd, QString::fromUtf8(c.command));
        // The shell hands the installer the path as one word, whatever the name holds.
        EXPECT_EQ(shellWords(cmd.mid(QStringLiteral("rauc install ").size())), QStringList({ "/sde//" + name }));
    }
}

TEST(DeviceToolsRules, TheShellWindowGetsTheAddressAsOneArgument)
{
    struct Case {
        const char* address;
        const char* key;
        bool ok;
        QStringList args;
    };
    // "--" ends the options, so what follows can only be the destination. An empty key leaves out
    // "-i" and its value; a key path with a blank stays one list entry. Addresses with a leading
    // dash, a blank or a line feed are refused, and so is an empty one.
    const Case cases[] = {
        { "192.168.10.7", "", true, { "-e", "ssh", "--", "root@192.168.10.7" } },
        { "192.168.10.7", "/home/u/key file", true,
            { "-e", "ssh", "-i", "/home/u/key file", "--", "root@192.168.10.7" } },
        { "logger-3.local", "", true, { "-e", "ssh", "--", "root@logger-3.local" } },
        { "-oProxyCommand=touch /tmp/x", "", false, {} },
        { "", "", false, {} },
        { "10.0.0.1 -v", "", false, {} },
        { "10.0.0.1\n", "", false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The list starts with a stale entry to prove that the call replaces the content. In the
        // refused cases it must come back empty, so no old arguments can be started by mistake.
        QStringList args { "alt" };
        EXPECT_EQ(tools::ShellWindowArguments(QString::fromUtf8(c.address), QString::fromUtf8(c.key), args), c.ok);
        EXPECT_EQ(args, c.args);
    }
}

TEST(DeviceToolsRules, TheClockIsSentInUtc)
{
    struct Case {
        QDateTime local;
        const char* date;
        const char* time;
    };
    // The offsets are in seconds east of UTC. 00:30 at +3600 is 23:30 UTC on the day before, which
    // crosses into 29 February in the leap year 2024 and into the old year on 1 January. At -7200,
    // 12:00:05 becomes 14:00:05 on the same day. Numbers are sent without leading zeros.
    const Case cases[] = {
        { QDateTime(QDate(2024, 3, 1), QTime(0, 30), QTimeZone(3600)), "SYST:DATE 2024,2,29", "SYST:TIME 23,30,0" },
        { QDateTime(QDate(2025, 1, 1), QTime(0, 30), QTimeZone(3600)), "SYST:DATE 2024,12,31", "SYST:TIME 23,30,0" },
        { QDateTime(QDate(2024, 6, 15), QTime(12, 0, 5), QTimeZone(-7200)), "SYST:DATE 2024,6,15", "SYST:TIME 14,0,5" },
        { QDateTime(QDate(2024, 7, 1), QTime(8, 9, 10), QTimeZone::utc()), "SYST:DATE 2024,7,1", "SYST:TIME 8,9,10" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local.toString(Qt::ISODate).toStdString());
        const tools::ClockCommands cmds = tools::DeviceClockCommands(c.local);
        EXPECT_EQ(cmds.date, c.date);
        EXPECT_EQ(cmds.time, c.time);
    }
}

TEST(MessageOutput, TheFirstEndMarkerIsReportedOnce)
{
    shelltest::ShellEnv env;
    struct Case {
        const char* name;
        QStringList chunks;
        int ok;
        int failed;
    };
    // The first marker decides, so a failure followed by the success line counts as 0 and 1. A
    // marker split as "100% Install" and "ing done" must still be found, which needs a search over
    // the joined text and not over one chunk. The comparison is case sensitive.
    const Case cases[] = {
        { "success", { "rauc install /sde//x.raucb\r\n", "  0% Installing\r\n", "100% Installing done.\r\n" }, 1, 0 },
        { "failure first", { "Installing failed.\r\n", "100% Installing done.\r\n", "more\r\n" }, 0, 1 },
        { "marker across chunks", { "100% Install", "ing done" }, 1, 0 },
        { "no marker", { "  0% Installing\r\n", "50% Installing\r\n" }, 0, 0 },
        { "case counts", { "100% installing done\r\n" }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = qz::makeForm<TFormMessageOutput>();
        int ok = 0;
        int failed = 0;
        // Counters instead of flags, so that a marker reported twice shows up as 2.
        w->OnInstallationSuccess = [&](QObject*) { ++ok; };
        w->OnInstallationFailed = [&](QObject*) { ++failed; };
        for (const QString& chunk : c.chunks)
            w->AppendText(chunk);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(w->Finished(), c.ok + c.failed > 0);
        // Carriage returns are dropped from the shell's CR LF line ends, while the line feeds and
        // the order of the chunks stay.
        EXPECT_EQ(w->Text(), c.chunks.join(QString()).remove('\r'));
        // The cursor at the end with nothing selected means that the next chunk is appended and
        // cannot replace text.
        EXPECT_EQ(w->memoOutputText()->textCursor().position(), w->Text().size());
        EXPECT_FALSE(w->memoOutputText()->textCursor().hasSelection());
    }
    // "Schließen" hides the window.
    auto w = qz::makeForm<TFormMessageOutput>();
    w->show();
    w->btnClose()->click();
    EXPECT_FALSE(w->isVisible());
}

// The simulated device's replies by query. It has two apps: index 0 is halvet, which is also the
// active one, and index 1 is canlog with main version 3, which matches the class registered in
// SetUp. Tests rely on this order when they pick rows and items, so a new app should go to the
// end. "acceptSets" is on for the device and for the halvet app, which allows tests to send set
// commands.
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
    "SYSTem:APPS:COUNt?":"2",
    "SYSTem:APPS0:VERSion?":"2","SYSTem:APPS0:MAINversion?":"2","SYSTem:APPS0:ID?":"halvet",
    "SYSTem:APPS0:NAME?":"\"Halvet Framework\"","SYSTem:APPS0:DESC?":"\"\"",
    "SYSTem:APPS1:VERSion?":"7","SYSTem:APPS1:MAINversion?":"3","SYSTem:APPS1:ID?":"canlog",
    "SYSTem:APPS1:NAME?":"\"CAN Logger\"","SYSTem:APPS1:DESC?":"\"\"",
    "SYSTem:APPS:ACTIvate?":"HALVET",
    "SYSTem:CLOCK:SOURCE?":"NTP","SYSTem:CLOCK:NTP:INTerval?":"60","SYSTem:CLOCK:NTP:HOSTname?":"\"127.0.0.1\"",
    "SYSTem:SERVICE:HOST?":"\"127.0.0.1\"","SYSTem:SERVICE:PORT?":"2222","SYSTem:SERVICE:KEY?":"\"ssh-ed25519 AAAAC3Nz\"",
    "SYSTem:SERVICE:STATUS?":"0",
    "SYSTem:COMMunicate:NETwork:VLAN:ENABLE?":"0","SYSTem:COMMunicate:NETwork:VLAN:IP?":"172.16.5.2",
    "SYSTem:COMMunicate:NETwork:VLAN:NETMASK?":"255.255.255.0","SYSTem:COMMunicate:NETwork:VLAN:GATEWAY?":"",
    "SYSTem:COMMunicate:NETwork:VLAN:DEV?":"eth0","SYSTem:COMMunicate:NETwork:VLAN:ID?":"42"},
  "cloud":[{"url":"https://127.0.0.1/in","interval":60,"status":"OK"}],
  "apps":[{"id":"halvet","acceptSets":true,"replies":{}}]}]})";

// Stands in for the desktop so that no terminal is really opened. It keeps the arguments of the
// last start and counts the starts; startProgram reports success so that the caller carries on as
// after a real start.
class RecordingDesktop : public qz::DesktopServices {
public:
    bool openUrl(const QUrl&) override { return false; }
    bool startProgram(const QString& p, const QStringList& a, const QString&) override
    {
        program = p;
        arguments = a;
        ++started;
        return true;
    }
    QString program;
    QStringList arguments;
    int started = 0;
};

// Joins an editor, one device, the simulator for its SCPI side and the SSH server for its file and
// shell side. The server is started once for the suite, so files left in its tree are seen by
// later tests and each test removes what it uploaded. The simulator, the device list and the
// editor are new for each test.
class DeviceToolsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sshd = new qztest::SshServer;
        sshd->setDeviceTreeMode(true);
        ASSERT_TRUE(sshd->start()) << sshd->error().toStdString();
        // The device's installer: prints its progress and ends as the bundle's text says.
        const QString data = sshd->dataDir();
        QDir().mkpath(data + "/bin");
        // The script fails when the bundle is missing at the given path, so a wrong upload folder
        // or a badly quoted name shows up as a failed installation. A bundle containing "kaputt"
        // prints the failure line and then the success line.
        qztest::writeFile(data + "/bin/rauc",
            "#!/bin/sh\n"
            "[ \"$1\" = install ] && [ -f \"$2\" ] || { echo \"Installing failed: no bundle\"; exit 1; }\n"
            "echo '  0% Installing'\n"
            "if grep -q kaputt \"$2\"; then echo 'Installing failed.'; echo '100% Installing done.'; exit 1; fi\n"
            "echo ' 50% Installing'\n"
            "echo '100% Installing done.'\n");
        QFile::setPermissions(data + "/bin/rauc",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup);
        // Puts the fake installer's folder first in the PATH of the login shell, so the plain name
        // "rauc" in the install command finds it.
        qztest::writeFile(data + "/.profile", "PATH=\"/data/bin:$PATH\"; export PATH\n");
        for (const char* d : { "/sdi/config", "/sde" })
            QDir().mkpath(sshd->root() + d);
        // Done after the files are written, because the login user has to read, replace and delete
        // them and they were created by the test process.
        sshd->handToUser(data);
        sshd->handToUser(sshd->root() + "/sdi");
        sshd->handToUser(sshd->root() + "/sde");
    }
    static void TearDownTestSuite()
    {
        delete sshd;
        sshd = nullptr;
    }

    void SetUp() override
    {
        // Forms and app classes are kept in global registries. They are emptied before registering
        // and again in TearDown, so that no test depends on the entries of another.
        qz::forms::settingsForms().clear();
        qz::forms::RegisterDeviceSettingsForms(qz::forms::settingsForms());
        ClearNuvoAppClasses();
        RegisterNuvoAppClass<TRecordingApp>("canlog", 3);
        GlobalSettings()->DeviceLogins()->SetUsername("E1", sshd->user());
        GlobalSettings()->DeviceLogins()->SetPassword("E1", sshd->password());
        ASSERT_TRUE(sim.start(kScenario)) << sim.error().toStdString();
        // The search for devices stays on the loopback network and is sent to the simulator's own
        // UDP port.
        list.SetBroadcastAdapters({ "127.0.0.1" });
        list.SetBroadcastAddress("127.255.255.255");
        list.SetBroadcastSendPort(sim.udpPort());
        list.SetBroadcastReceivePort(0);
        list.SetBroadcastWaitTime(0.2f);
        list.SetSCPIClientTimeout(3.0f);
        auto owned = std::make_unique<TNuvoDevice>();
        // The raw pointer is taken before the ownership moves to the list below; it is valid as
        // long as the list holds the device.
        device = owned.get();
        device->SetSerialnumber("E1");
        device->SetDeviceName("Pumpwerk");
        device->SetIPAdress(sim.address());
        device->SetSCPIPort(sim.scpiPort());
        device->SCPIClient()->FTP()->SetSFTPPort(sshd->port());
        list.AddDevice(std::move(owned));
        // Connected before the editor is shown, so that an app added during the first connection
        // is caught. The halvet app then talks to the simulator's port for it and waits only 50 ms
        // after a restart. The id is compared without regard to case, since the scenario itself
        // spells it "halvet" and "HALVET".
        QObject::connect(device->Apps(), &TNuvoApps::appAdded, [this](TNuvoApp* app, int) {
            if (app->ID().compare("halvet", Qt::CaseInsensitive) == 0) {
                app->SetSCPIPort(sim.appPort(0, "halvet"));
                app->SetRestartWaitMs(50);
            }
        });
        editor = std::make_unique<TFormEditDevice>();
        editor->resize(900, 600);
        // The device has to be set before the form is shown. BeforeShow is called by hand, and the
        // check after it confirms that the device is connected by then.
        editor->SetEditObject(device);
        editor->show();
        editor->BeforeShow();
        ASSERT_TRUE(device->Connected());
        // The device's port 22 is the fixture's port here.
        GetDeviceSSHClient()->SetPort(sshd->port());
    }
    void TearDown() override
    {
        // The editor goes first, while the device it edits still exists. The file connection and
        // the shared SSH client follow, so the next test starts with new connections.
        if (editor)
            editor->BeforeHide();
        editor.reset();
        device->SCPIClient()->DisconnectFTP();
        FreeDeviceSSHClient();
        ClearNuvoAppClasses();
        qz::forms::settingsForms().clear();
    }

    QAction* action(const char* key) const { return editor->Action(QString::fromLatin1(key)); }
    QString onDevice(const QString& path) const { return sshd->root() + path; }
    QString localFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(shell.dir.filePath("bundles"));
        const QString p = shell.dir.filePath("bundles/" + name);
        qztest::writeFile(p, bytes);
        return p;
    }
    // Saves a picture of the window when QZ_SHOT_DIR names a folder and does nothing otherwise, so
    // ordinary runs write no images. The event rounds let pending layout and paint work finish
    // before the grab.
    void shoot(const QString& name, QWidget* w)
    {
        const QString dir = qEnvironmentVariable("QZ_SHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        w->grab().save(dir + "/" + name + ".png");
    }

    static qztest::SshServer* sshd;
    shelltest::ShellEnv shell;
    qz::net::ScopedLoopbackOnly loopback { true };
    // Declared before the list, so it outlives the device: members are destroyed in reverse order.
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr; // owned by list
    std::unique_ptr<TFormEditDevice> editor;
};
qztest::SshServer* DeviceToolsTest::sshd = nullptr;

// A device running from RAM gets the bundle on its internal card; older bundles go from both
// cards; the installer's success is reported once and the reboot, accepted, reaches the device.
TEST_F(DeviceToolsTest, FirmwareFromRamGoesToTheInternalCardAndOffersTheReboot)
{
    // This empty file is the mark for a device that runs from RAM; without it the bundle would go
    // to /sde.
    qztest::writeFile(onDevice("/sde/run_from_ram"), "");
    qztest::writeFile(onDevice("/sde/alt.raucb"), "alt");
    qztest::writeFile(onDevice("/sdi/alt.raucb"), "alt");
    // The files were just written by the test process, and the old bundles have to be removable
    // for the device's user.
    sshd->handToUser(onDevice("/sde"));
    sshd->handToUser(onDevice("/sdi"));
    // Both answers are queued now because the question about the reboot appears later, inside
    // waitFor. The blank in the name makes the quotes in the install command necessary.
    shell.prompts.answerFile(localFile("neu 1.raucb", "bundle")).answerQuestion(qz::pbYes);
    // The number of commands received so far; mid(before) then shows only what the click caused.
    const qsizetype before = sim.received("E1").size();

    editor->FirmwareUpdateClick();
    ASSERT_TRUE(editor->OutputWindow());
    EXPECT_TRUE(editor->OutputWindow()->isVisible());
    EXPECT_EQ(editor->OutputWindow()->windowTitle(), "Ausgabe");
    // Waits for the question and not for the text, since the question is the last step of a
    // successful installation.
    ASSERT_TRUE(waitFor([&] { return !shell.prompts.texts(Kind::Question).isEmpty(); }))
        << editor->OutputWindow()->Text().toStdString();
    const QString out = editor->OutputWindow()->Text();
    EXPECT_TRUE(out.contains("rauc install '/sdi//neu 1.raucb'")) << out.toStdString();
    EXPECT_TRUE(out.contains("100% Installing done.")) << out.toStdString();
    EXPECT_EQ(shell.prompts.texts(Kind::Question),
        QStringList({ "Firmware-Installation war erfolgreich! Wollen Sie das Gerät jetzt neustarten?" }));
    EXPECT_EQ(shell.prompts.texts(Kind::Message),
        QStringList({ "Firmware-Datei wurd erfolgreich auf das Gerät geladen. Installation der Firmware beginnt." }));
    EXPECT_EQ(qztest::readFile(onDevice("/sdi/neu 1.raucb")), "bundle");
    EXPECT_FALSE(QFile::exists(onDevice("/sdi/alt.raucb")));
    EXPECT_FALSE(QFile::exists(onDevice("/sde/alt.raucb")));
    EXPECT_FALSE(QFile::exists(onDevice("/sde/neu 1.raucb")));
    EXPECT_TRUE(sim.received("E1").mid(before).contains("SYSTem:POWER:REBOot"));
    // Yes detaches the window from the shell's output; it stays open with its text.
    EXPECT_FALSE(GetDeviceSSHClient()->OnReceive);
    EXPECT_TRUE(editor->OutputWindow()->isVisible());
    shoot("devicetools_output_success", editor->OutputWindow());
    // The tree is shared by the suite: a mark left here would send the next test's bundle to the
    // internal card.
    QFile::remove(onDevice("/sde/run_from_ram"));
    QFile::remove(onDevice("/sdi/neu 1.raucb"));

    // Hiding the editor closes and frees the window.
    editor->BeforeHide();
    EXPECT_FALSE(editor->OutputWindow());
    EXPECT_TRUE(shell.prompts.unexpected().isEmpty()) << shell.prompts.unexpected().join('\n').toStdString();
}

// Any other device gets it on the external card. A name with a blank and ";" is one path for the
// device's shell (no file "x" appears); output that fails and then prints the success line is
// reported as a failure alone.
TEST_F(DeviceToolsTest, FirmwareFailureIsReportedOnceAndAHostileNameStaysAName)
{
    shell.prompts.answerFile(localFile("a b;touch x.raucb", "kaputt"));
    editor->FirmwareUpdateClick();
    ASSERT_TRUE(editor->OutputWindow());
    // The first message announces the installation and the second reports its end, so two messages
    // mean the result is in.
    ASSERT_TRUE(waitFor([&] { return shell.prompts.texts(Kind::Message).size() >= 2; }))
        << editor->OutputWindow()->Text().toStdString();
    // Time for a second report, which must not come.
    waitFor([] { return false; }, 800);
    const QString out = editor->OutputWindow()->Text();
    EXPECT_TRUE(out.contains("100% Installing done.")) << out.toStdString();
    EXPECT_EQ(shell.prompts.texts(Kind::Message).mid(1), QStringList({ "Firmware-Installation ist fehlgeschlagen!" }));
    EXPECT_TRUE(shell.prompts.texts(Kind::Question).isEmpty());
    EXPECT_EQ(qztest::readFile(onDevice("/sde/a b;touch x.raucb")), "kaputt");
    // The login shell starts in /data. If the name were split at ";", touch would leave its file
    // there, under x or x.raucb.
    EXPECT_FALSE(QFile::exists(onDevice("/data/x")));
    EXPECT_FALSE(QFile::exists(onDevice("/data/x.raucb")));
    EXPECT_FALSE(QFile::exists(onDevice("/sdi/a b;touch x.raucb")));
    shoot("devicetools_output_failed", editor->OutputWindow());
    QFile::remove(onDevice("/sde/a b;touch x.raucb"));

    // A name that is not a plain file name is refused before anything reaches the device.
    shell.prompts.clear();
    shell.prompts.answerFile(localFile("a\\b.raucb", "x"));
    // Kept to show that the refused name neither opens a new window nor closes the one from the
    // first run.
    TFormMessageOutput* earlier = editor->OutputWindow();
    editor->FirmwareUpdateClick();
    EXPECT_EQ(
        shell.prompts.texts(Kind::Message), QStringList({ "Der Name der Firmware-Datei ist ungültig: a\\b.raucb" }));
    EXPECT_EQ(editor->OutputWindow(), earlier);
    EXPECT_TRUE(QDir(onDevice("/sde")).entryList(QDir::Files).isEmpty());
}

// Without an SSH connection nothing is uploaded and no window opens.
TEST_F(DeviceToolsTest, FirmwareWithoutAnSshConnectionStopsBeforeTheUpload)
{
    // Nothing is expected to answer on this port, so the connection fails after the file has been
    // chosen.
    GetDeviceSSHClient()->SetPort(1);
    shell.prompts.answerFile(localFile("neu.raucb", "bundle"));
    editor->FirmwareUpdateClick();
    EXPECT_FALSE(editor->OutputWindow());
    EXPECT_TRUE(shell.prompts.texts(Kind::Message).isEmpty());
    EXPECT_TRUE(QDir(onDevice("/sde")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(onDevice("/sdi")).entryList(QDir::Files).isEmpty());
}

// The clock of a PC at 00:30 in a zone one hour ahead of UTC sets the device to the day before.
TEST_F(DeviceToolsTest, TheDeviceClockIsSetInUtc)
{
    // The clock is replaced by a fixed time, which makes the expected commands independent of the
    // PC's time and zone.
    editor->SetClock([] { return QDateTime(QDate(2024, 3, 1), QTime(0, 30), QTimeZone(3600)); });
    const qsizetype before = sim.received("E1").size();
    editor->SetDeviceTimeClick();
    // The whole list is compared, so an additional command or the wrong order would fail as well.
    EXPECT_EQ(sim.received("E1").mid(before), QStringList({ "SYST:DATE 2024,2,29", "SYST:TIME 23,30,0" }));
    EXPECT_EQ(
        shell.prompts.texts(Kind::Message), QStringList({ "Aktuelle PC-Zeit erfolgreich auf das Gerät übertragen!" }));
}

// The SCPI file of an inactive app holds its set commands; nothing reaches the device.
TEST_F(DeviceToolsTest, TheScpiFileOfAnInactiveAppIsRecordedOnly)
{
    // The list has one row more than the device has apps: row 1 is halvet and row 2 is canlog,
    // while Items() counts the apps from 0.
    ASSERT_EQ(editor->AppList()->count(), 3);
    editor->AppList()->setCurrentRow(2);
    const qsizetype before = sim.received("E1").size();
    const QString file = shell.dir.filePath("canlog.scpi");
    shell.prompts.answerFile(file);
    editor->SaveScpiFileClick();
    // The file starts with the UTF-8 byte order mark and each command ends in CR LF. This literal
    // is UTF-8 too, so the umlaut is compared byte by byte.
    EXPECT_EQ(qztest::readFile(file), QByteArray("\xEF\xBB\xBF") + "CAN:BAUD 500\r\nCAN:MODE \"Hören\"\r\n");
    EXPECT_EQ(sim.received("E1").size(), before);
    auto* app = device->Apps()->Items(1);
    // Recording has to be switched off again afterwards, otherwise later commands of this app
    // would go into the stream and not to the device.
    EXPECT_FALSE(app->SCPIClient()->SendToStream());
}

// Editing the static configuration: the editor gets the formatted text; invalid JSON uploads
// nothing; a valid text goes back with LF line ends and the app restarts.
TEST_F(DeviceToolsTest, TheFrameworkConfigurationRoundTrip)
{
    const QByteArray original = R"({"modules":[{"module":"gps","factory":"gps"}]})";
    qztest::writeFile(onDevice("/sdi/config/halvet.json"), original);
    sshd->handToUser(onDevice("/sdi/config"));
    QStringList shown;
    QString next;
    // Plays the user: it notes the text it was given, replaces it with next and returns true,
    // which stands for accepting the dialog.
    qz::forms::settingsForms().setConfigTextEditor([&](QWidget*, QString& text, bool dynamic) {
        EXPECT_FALSE(dynamic);
        shown << text;
        text = next;
        return true;
    });
    // Shown for the framework's active app only.
    editor->ExtendedMenuShowing();
    EXPECT_FALSE(action("actHalvetStatic")->isVisible());
    // Row 1 is halvet, the active app. The menu is evaluated anew on each showing, so
    // ExtendedMenuShowing has to follow the change of row.
    editor->AppList()->setCurrentRow(1);
    editor->ExtendedMenuShowing();
    EXPECT_TRUE(action("actHalvetStatic")->isVisible() && action("actHalvetStatic")->isEnabled());
    EXPECT_TRUE(action("actHalvetDynamic")->isVisible() && action("actHalvetDynamic")->isEnabled());

    next = "{ \"modules\": [ kaputt";
    editor->EditHalvetStaticClick();
    ASSERT_EQ(shown.size(), 1);
    // The file on the device is a single line, so a line feed with indentation proves that the
    // text was formatted before it was shown.
    EXPECT_TRUE(shown[0].contains("\n    \"modules\"")) << shown[0].toStdString();
    EXPECT_EQ(shell.prompts.texts(Kind::Message),
        QStringList({ "Konfiguration ist keine korrekte JSON-Struktur! Bitte überprüfen." }));
    // Compared byte for byte with the original: not even the formatted version of the old text may
    // be written back.
    EXPECT_EQ(qztest::readFile(onDevice("/sdi/config/halvet.json")), original);

    shell.prompts.clear();
    const qsizetype before = sim.received("E1").size();
    next = "{\r\n  \"modules\": []\r\n}";
    editor->EditHalvetStaticClick();
    EXPECT_TRUE(shell.prompts.texts(Kind::Message).isEmpty())
        << shell.prompts.texts(Kind::Message).join('\n').toStdString();
    // Both CR LF pairs became LF and a final line feed was added. The indentation of two blanks
    // stays as typed, so the text is not formatted again on the way back.
    EXPECT_EQ(qztest::readFile(onDevice("/sdi/config/halvet.json")), "{\n  \"modules\": []\n}\n");
    EXPECT_TRUE(sim.received("E1").mid(before).contains("SYST:APPS:RESTart"));
}

// The shell window: hidden without the switch, started with an argument list; an address that
// looks like an option is refused.
TEST_F(DeviceToolsTest, TheShellWindowRulesAndItsArguments)
{
    // Declared before the scoped object that refers to it, so it is still alive when that object
    // is destroyed.
    RecordingDesktop desk;
    qz::ScopedDesktopServices scoped(desk);
    TvrkGlobalSettings* gs = GlobalSettings()->Settings();
    const QString terminal = shell.dir.filePath("x-terminal");
    qztest::writeFile(terminal, "#!/bin/sh\n");
    gs->SetPuttyExePath(terminal);
    // The terminal path is already set here, so the switch alone explains why the entry is hidden.
    gs->SetPuttySupportActive(false);
    editor->ExtendedMenuShowing();
    EXPECT_FALSE(action("actPuttyConsole")->isVisible());
    EXPECT_FALSE(action("actPuttyConsole")->isEnabled());
    gs->SetPuttySupportActive(true);
    editor->ExtendedMenuShowing();
    EXPECT_TRUE(action("actPuttyConsole")->isVisible());
    EXPECT_TRUE(action("actPuttyConsole")->isEnabled());
    EXPECT_FALSE(action("actCheckServer")->isEnabled());

    editor->ShellConsoleClick();
    EXPECT_EQ(desk.program, terminal);
    EXPECT_EQ(desk.arguments, QStringList({ "-e", "ssh", "--", "root@" + sim.address() }));
    // The blank and the umlaut in the name check that the path reaches the program as one
    // unchanged argument.
    const QString key = shell.dir.filePath("schlüssel datei");
    qztest::writeFile(key, "key");
    gs->SetPuttyKeyFilePPK(key);
    editor->ShellConsoleClick();
    EXPECT_EQ(desk.arguments, QStringList({ "-e", "ssh", "-i", key, "--", "root@" + sim.address() }));

    // The real address is put back right after the click, so the rest of the test and TearDown see
    // the device as it was.
    const QString address = device->IPAdress();
    device->SetIPAdress("-oProxyCommand=touch x");
    editor->ShellConsoleClick();
    device->SetIPAdress(address);
    // Two starts come from the clicks with a valid address, one without and one with a key; the
    // refused click must not add a third.
    EXPECT_EQ(desk.started, 2);
    EXPECT_EQ(shell.prompts.texts(Kind::Message),
        QStringList({ "Die Adresse des Gerätes ist ungültig: -oProxyCommand=touch x" }));
}

} // namespace

#include "devicetools_test.moc"
