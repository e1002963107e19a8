// The generic script app and the CANopen gateway app against the device simulator, and the
// gateway's script file against a real SFTP server on loopback.

#include "base/qzUtils.h"
#include "generic_fixture.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "support/sshd/sshServer.h"

#include <QDir>

namespace {

using generictest::kAccepting;

class GenericAppTest : public generictest::GenericAppFixture {
protected:
    // The simulator's list grows over the whole test; a test with several writes has to remember
    // where its own part starts.
    QStringList received() const { return sim.received("G1", appId); }
};

TEST_F(GenericAppTest, ScriptLinesAreSentInOrderUntilTheFirstRefusal)
{
    struct Case {
        const char* name;
        QStringList script;
        bool breakOnError;
        bool result;
        QStringList sent;
    };
    // Only a "#" in the first column makes a comment. "*SAV 0" follows when every line was
    // accepted, even if the script had no command, and is missing after a refusal. The last two
    // cases differ in the option alone and expect the same lines.
    const std::vector<Case> cases {
        { "comments and empty lines only", { "# eins", "", "#zwei" }, false, true, { "*SAV 0" } },
        { "blanks before # make a command", { "  #x", "A:B 1" }, false, true, { "  #x", "A:B 1", "*SAV 0" } },
        { "second of three fails", { "A:B 1", "A:FAIL 2", "A:C 3" }, false, false, { "A:B 1", "A:FAIL 2" } },
        { "second of three fails, break on error", { "A:B 1", "A:FAIL 2", "A:C 3" }, true, false,
            { "A:B 1", "A:FAIL 2" } },
    };
    auto* app = qobject_cast<TNuvoGenericLogApp*>(start("genericlog", 1, kAccepting));
    ASSERT_TRUE(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = received().size();
        app->SetSCPIConfig(c.script);
        app->SetBreakOnError(c.breakOnError);
        EXPECT_EQ(app->WriteSettings(), c.result);
        QStringList got = received().mid(before);
        // The error queries sent between the commands are taken out, leaving the script lines and
        // the save.
        got.removeAll(QStringLiteral("SYSTem:ERRor?"));
        EXPECT_EQ(got, c.sent);
        // Reading keeps the script: the device has nothing to give back.
        EXPECT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->SCPIConfig(), c.script);
    }
}

TEST_F(GenericAppTest, RegistryGivesTheGenericAppToUnknownAndGatewayIds)
{
    TNuvoDevice d;
    TNuvoApps apps(&d);
    TNuvoApp* unknown = apps.AddApp(QStringLiteral("Wundertüte"), 7, 6000);
    ASSERT_TRUE(qobject_cast<TNuvoGenericLogApp*>(unknown));
    EXPECT_FALSE(qobject_cast<TNuvoCanOpenGatewayLogApp*>(unknown));
    // The generic app takes over the id and version it was asked for, not its own defaults, which
    // are checked further down.
    EXPECT_EQ(unknown->ID(), "Wundertüte");
    EXPECT_EQ(unknown->MainVersion(), 7);
    // The id is found in any case: capitals here, small letters in GatewayTest, and both lead to
    // the gateway class.
    for (int v : { 0, 1 })
        EXPECT_TRUE(qobject_cast<TNuvoCanOpenGatewayLogApp*>(apps.AddApp(QStringLiteral("CANROUTER"), v, 6000)));
    // A gateway of a main version nobody registered is a generic app.
    TNuvoApp* v2 = apps.AddApp(QStringLiteral("canrouter"), 2, 6000);
    EXPECT_TRUE(qobject_cast<TNuvoGenericLogApp*>(v2) && !qobject_cast<TNuvoCanOpenGatewayLogApp*>(v2));
    TNuvoGenericLogApp g;
    EXPECT_EQ(g.Name(), "GenericLog");
    EXPECT_EQ(g.MainVersion(), 1);
    TNuvoCanOpenGatewayLogApp c;
    EXPECT_EQ(c.Name(), "CANOpen Gateway");
    EXPECT_EQ(c.MainVersion(), 0);
}

TEST_F(GenericAppTest, ScriptAndOptionSurviveTheSettingsFile)
{
    TNuvoGenericLogApp a;
    // Comments, empty lines and leading blanks must all survive the file: without its blanks "
    // #x" would turn from a command into a comment.
    a.SetSCPIConfig({ "# Kopf", "A:B 1", "", "  #x" });
    a.SetBreakOnError(true);
    const QString file = folder.filePath("app.xml");
    ASSERT_TRUE(a.SaveToFile(file));
    TNuvoGenericLogApp b;
    ASSERT_TRUE(b.LoadFromFile(file));
    EXPECT_EQ(b.SCPIConfig(), a.SCPIConfig());
    EXPECT_TRUE(b.BreakOnError());
}

class GatewayTest : public GenericAppTest {
protected:
    // The server is started first because its port and login are needed for the device. A failed
    // ASSERT in here keeps the test body from running, so the tests use app without checking it.
    void SetUp() override
    {
        GenericAppTest::SetUp();
        ASSERT_TRUE(ssh.start()) << ssh.error().toStdString();
        ASSERT_TRUE(QDir().mkpath(ssh.root() + "/sdi/config"));
        ssh.handToUser(ssh.root() + "/sdi");
        app = qobject_cast<TNuvoCanOpenGatewayLogApp*>(start("canrouter", 1, kAccepting));
        ASSERT_TRUE(app);
        device->SetUsername(ssh.user());
        device->SetPassword(ssh.password());
        app->SCPIClient()->FTP()->SetSFTPPort(ssh.port());
    }

    QString deviceFile() const { return ssh.root() + "/sdi/config/qzCanRouter.scpi"; }

    // A member, so every test has its own server and starts without a script file on it.
    qztest::SshServer ssh;
    TNuvoCanOpenGatewayLogApp* app = nullptr;
};

TEST_F(GatewayTest, WriteRunsTheScriptAndUploadsExactlyItsCommands)
{
    app->SetSCPIConfig({ "# Knoten 5", "CANOpen:NODE 5", "", "  #x", "CANOpen:BAUD 250" });
    ASSERT_TRUE(app->WriteSettings());
    // The file starts with the UTF-8 byte order mark and ends each command with CR LF; comments,
    // empty lines and the closing save are left out. The literal is split after the mark because
    // the "C" of CANOpen would otherwise be read as a further digit of the hex escape.
    EXPECT_EQ(qztest::readFile(deviceFile()),
        QByteArray("\xEF\xBB\xBF"
                   "CANOpen:NODE 5\r\n  #x\r\nCANOpen:BAUD 250\r\n"));
    // The recorded commands went to the file, not to the device: it saw each line once.
    QStringList got = received();
    got.removeAll(QStringLiteral("SYSTem:ERRor?"));
    EXPECT_EQ(got, QStringList({ "CANOpen:NODE 5", "  #x", "CANOpen:BAUD 250", "*SAV 0" }));
    EXPECT_FALSE(app->SCPIClient()->SendToStream());

    // A second write must replace the file: neither the old text nor commands recorded earlier may
    // show up in it.
    app->SetSCPIConfig({ "CANOpen:NODE 6" });
    ASSERT_TRUE(app->WriteSettings());
    EXPECT_EQ(qztest::readFile(deviceFile()),
        QByteArray("\xEF\xBB\xBF"
                   "CANOpen:NODE 6\r\n"));
    // Nothing stays in the process's temporary folder.
    EXPECT_TRUE(QDir(qz::GetProcessTempDir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(GatewayTest, ReadTakesTheDeviceFileAndKeepsTheLinesWhenItIsMissing)
{
    // There is no file on the server yet, so reading fails and must leave these lines as they are.
    app->SetSCPIConfig({ "ALT 1" });
    EXPECT_FALSE(app->ReadSettings());
    EXPECT_EQ(app->SCPIConfig(), QStringList({ "ALT 1" }));

    // Reading keeps comments, although writing never puts any into the file. The mark, the line
    // ends and the empty rest after the last CR LF must not reach the script.
    qztest::writeFile(deviceFile(),
        "\xEF\xBB\xBF"
        "CANOpen:NODE 7\r\n# Kommentar\r\n");
    ssh.handToUser(deviceFile());
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->SCPIConfig(), QStringList({ "CANOpen:NODE 7", "# Kommentar" }));
}

TEST_F(GatewayTest, AFailedScriptOrUploadReportsFailure)
{
    app->SetSCPIConfig({ "A:FAIL 1" });
    EXPECT_FALSE(app->WriteSettings());
    // A refused line ends the write before the upload, so no half script lands on the device.
    EXPECT_FALSE(QFileInfo::exists(deviceFile()));

    // No folder on the device: the upload fails and recording is off again.
    QDir(ssh.root() + "/sdi/config").removeRecursively();
    app->SetSCPIConfig({ "A:B 1" });
    EXPECT_FALSE(app->WriteSettings());
    EXPECT_FALSE(app->SCPIClient()->SendToStream());
    // The recorded commands are dropped after a failed upload too, so they cannot end up in the
    // next file.
    EXPECT_TRUE(app->SCPIClient()->StreamedData().isEmpty());
}

} // namespace
