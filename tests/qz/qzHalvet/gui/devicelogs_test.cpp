// The device log viewer offscreen against a real OpenSSH server (shell mode of the fixture): idle
// without a file, following and switching files, the filtered command, and a file name that holds
// shell characters.

#include "platform/widgets/qzPrompts.h"
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"

#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the log viewer against one SSH server shared by the whole suite, with a fresh client, form
// and log folder for each test. addLog puts files with chosen modification times into that folder;
// ToggleLogs or CheckLogFile then picks one, and the output of its tail command arrives through
// the client in memoLogs. The output comes asynchronously, so a test waits for text with
// waitForText before it judges what the memo holds.
class DeviceLogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new qztest::SshServer;
        server->setShellMode(true);
        ASSERT_TRUE(server->start()) << server->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        env.set("QZ_LOCAL_DATA", keys.path());
        client.SetHostName(server->host());
        client.SetPort(server->port());
        client.SetUsername(server->user());
        client.SetPassword(server->password());
        // Counts across the tests because they share the server's data folder: log1, log2 and so
        // on. Otherwise a newer file left by one test could be picked up by the next.
        static int n = 0;
        folder = server->dataDir() + QStringLiteral("/log%1/").arg(++n);
        QDir().mkpath(folder);
        server->handToUser(folder);
        form = qz::makeForm<TFormDlgDeviceLogs>(&client);
        form->SetDevicePath(folder);
    }
    void addLog(const QString& name, const QByteArray& text, const QString& when)
    {
        qztest::writeFile(folder + name, text);
        // Has to follow the write, which would set the time to now, and the viewer picks by time.
        // A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(qztest::setModified(folder + name, when));
        server->handToUser(folder + name);
    }
    bool waitForText(const QString& part, int ms = 10000)
    {
        qz::net::EventWait w(ms);
        // The condition is checked again when data arrives, so the wait ends with the expected
        // text and uses up the whole limit only when it does not come.
        w.wakeOn(&client, &TNuvoDeviceSSHClient::Received);
        return w.wait([&] { return form->memoLogs()->toPlainText().contains(part); });
    }

    static qztest::SshServer* server;
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir keys;
    qztest::ScopedEnv env;
    TNuvoDeviceSSHClient client;
    QString folder;
    // Holds a pointer to client and is declared after it, so the form is destroyed first.
    std::unique_ptr<TFormDlgDeviceLogs> form;
};
qztest::SshServer* DeviceLogsTest::server = nullptr;

TEST_F(DeviceLogsTest, NoFileStaysIdleAndSendsNothing)
{
    addLog("cloudservice_1.log", "nicht diese\n", "2024-01-01 10:00");
    form->ToggleLogs();
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(form->acShowLogs()->isChecked());
    EXPECT_TRUE(form->cbLogType()->isEnabled());
    EXPECT_TRUE(form->LastFile().isEmpty());
    EXPECT_FALSE(client.Connected());
    // A wait that is meant to fail runs its full time, hence 500 ms instead of the default 10 s.
    EXPECT_FALSE(waitForText("nicht", 500));
    EXPECT_TRUE(form->memoLogs()->toPlainText().isEmpty());
}

TEST_F(DeviceLogsTest, FollowsTheNewestFileAndSwitches)
{
    addLog("halvet_1.log", "alt-1\nalt-2\n", "2024-01-01 10:00");
    // Newer than halvet_1.log but of another type: the choice goes by type first and by time only
    // within it.
    addLog("devicemanager_9.log", "andere\n", "2024-01-05 10:00");
    form->ToggleLogs();
    ASSERT_TRUE(form->Running());
    EXPECT_EQ(form->TimerLogs()->interval(), 10000);
    EXPECT_FALSE(form->cbLogType()->isEnabled());
    EXPECT_FALSE(form->cbFilter()->isEnabled());
    EXPECT_EQ(form->StatusText(), "Aktuelle Datei: halvet_1.log");
    ASSERT_TRUE(waitForText("alt-2")) << form->memoLogs()->toPlainText().toStdString();

    addLog("halvet_2.log", "neu-1\n", "2024-01-02 10:00");
    form->CheckLogFile(); // what the timer does every 10 s
    EXPECT_EQ(form->StatusText(), "Aktuelle Datei: halvet_2.log");
    ASSERT_TRUE(waitForText("neu-1"));
    // Switching files appends to the memo, so the text of the previous file stays.
    EXPECT_TRUE(form->memoLogs()->toPlainText().contains("alt-2"));
    EXPECT_FALSE(form->memoLogs()->toPlainText().contains("andere"));

    // Off: idle, disconnected, the file forgotten; on again follows the same file anew.
    form->ToggleLogs();
    EXPECT_FALSE(form->Running());
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(form->LastFile().isEmpty());
    // Clears the first run's "neu-1", so that the wait at the end can only be satisfied by newly
    // sent text.
    form->acClear()->trigger();
    EXPECT_TRUE(form->memoLogs()->toPlainText().isEmpty());
    form->ToggleLogs();
    EXPECT_TRUE(form->Running());
    EXPECT_TRUE(waitForText("neu-1"));
}

TEST_F(DeviceLogsTest, FilterKeepsWarningsAndErrors)
{
    // In grep's basic syntax \| separates alternatives and a plain | is a literal character. The
    // pattern therefore matches "|WARNING", "|DEBUG" or "|ERR", and the last also covers "|ERROR".
    // DEBUG lines pass the filter too.
    EXPECT_EQ(TFormDlgDeviceLogs::TailCommand("/sdi/log/", "halvet_1.log", true),
        "tail -fn 1000 '/sdi/log/halvet_1.log'  | grep \"|WARNING\\||DEBUG\\||ERR\"");
    // Within single quotes the shell knows no escape, so a quote in the name ends the string, adds
    // an escaped quote and opens the string again.
    EXPECT_EQ(TFormDlgDeviceLogs::TailCommand("/sdi/log/", "it's.log", false), "tail -fn 1000 '/sdi/log/it'\\''s.log'");

    addLog("halvet_1.log", "1|INFO|still\n2|WARNING|laut\n3|ERROR|kaputt\n4|DEBUG|fein\n", "2024-01-01 10:00");
    form->cbFilter()->setChecked(true);
    form->ToggleLogs();
    // The last line of the file. Once it is there, the earlier lines have been through the filter,
    // and the missing INFO line is not merely late.
    ASSERT_TRUE(waitForText("4|DEBUG|fein"));
    const QString text = form->memoLogs()->toPlainText();
    EXPECT_TRUE(text.contains("2|WARNING|laut"));
    EXPECT_TRUE(text.contains("3|ERROR|kaputt"));
    EXPECT_FALSE(text.contains("1|INFO|still"));
}

TEST_F(DeviceLogsTest, ShellCharactersInAFileNameStayAName)
{
    // Unquoted, the shell would end the tail command at the semicolon and run "touch x". Waiting
    // for the content shows that the whole name reached tail as one argument.
    addLog("halvet_a;touch x", "harmlos\n", "2024-01-01 10:00");
    form->ToggleLogs();
    ASSERT_TRUE(waitForText("harmlos"));
    EXPECT_FALSE(QFile::exists(server->dataDir() + "/x"));
}

TEST_F(DeviceLogsTest, KeepsABoundedNumberOfLines)
{
    // QPlainTextEdit drops its oldest lines beyond this number, so a log followed for hours does
    // not grow without limit.
    EXPECT_EQ(form->memoLogs()->maximumBlockCount(), TFormDlgDeviceLogs::kMaxLines);
}

} // namespace

namespace {

// "Speichern" writes the shown log as UTF-8: characters beyond Windows-1252 survive.
TEST_F(DeviceLogsTest, SaveWritesUtf8)
{
    qz::ScriptedPrompts answers;
    qz::ScopedPrompts scoped(answers);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("log.log"));
    form->memoLogs()->setPlainText(QStringLiteral("Öl € 中文 ✓\nzwei"));
    answers.answerFile(path);
    form->acSave()->trigger();
    // The LF in the memo becomes CRLF, a line end is added after the last line, and no BOM is
    // written.
    EXPECT_EQ(qztest::readFile(path), QStringLiteral("Öl € 中文 ✓\r\nzwei\r\n").toUtf8());
}

} // namespace
