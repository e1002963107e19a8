// The SSH shell client against a real OpenSSH server on loopback (shell mode of the fixture):
// the shell, listings, the shared key store and what the log shows.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class SshTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The tests share this server, so files and a new host key from one test stay for the
        // later ones. The fresh key store in SetUp keeps a changed key from being refused there.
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
        // A fresh key store for every test: each starts as the first contact.
        env.set("QZ_LOCAL_DATA", keys.path());
        client = std::make_unique<TNuvoDeviceSSHClient>();
        client->SetHostName(server->host());
        client->SetPort(server->port());
        client->SetUsername(server->user());
        client->SetPassword(server->password());
        // Without a context object the lambda runs directly in the thread that emits Received.
        QObject::connect(client.get(), &TNuvoDeviceSSHClient::Received, [this](const QString& t) { output += t; });
    }
    void TearDown() override
    {
        // The client has to go before the fixture's members do: output is declared after it and so
        // is destroyed first, while the Received lambda still refers to output.
        client.reset();
        EXPECT_FALSE(log.contains(server->password()));
    }
    bool waitForOutput(const QString& part, int ms = 10000)
    {
        // The condition searches everything collected so far, so a text split over two Received
        // signals is found. Older output matches too, so a caller clears output when that matters.
        qz::net::EventWait w(ms);
        w.wakeOn(client.get(), &TNuvoDeviceSSHClient::Received);
        return w.wait([&] { return output.contains(part); });
    }
    // A folder of the user's data with files of the given ages (local times).
    QString folderWith(const QString& name, const std::vector<std::pair<QString, QString>>& files)
    {
        const QString dir = server->dataDir() + "/" + name;
        QDir().mkpath(dir);
        for (const auto& [file, when] : files) {
            qztest::writeFile(dir + "/" + file, "x");
            EXPECT_TRUE(qztest::setModified(dir + "/" + file, when));
        }
        server->handToUser(dir);
        // The closing slash lets callers append directly, as in dir + "fehlt/".
        return dir + "/";
    }

    static qztest::SshServer* server;
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir keys;
    qztest::ScopedEnv env;
    devtest::LogLines log;
    std::unique_ptr<TNuvoDeviceSSHClient> client;
    QString output;
};
qztest::SshServer* SshTest::server = nullptr;

TEST_F(SshTest, ShellRunsTheTrimmedCommand)
{
    int raised = 0;
    client->OnReceive = [&](QObject* sender, const QString&) {
        EXPECT_EQ(sender, client.get());
        EXPECT_EQ(QThread::currentThread(), client->thread());
        ++raised;
    };
    // There is no Connect before this: SendCmd opens the connection itself.
    client->SendCmd("   echo qz-$((6*7))   ");
    EXPECT_TRUE(client->Connected());
    // The echoed command line holds the unevaluated $((6*7)), so qz-42 can only come from the
    // shell having run it.
    ASSERT_TRUE(waitForOutput("qz-42\r\n")) << output.toStdString();
    EXPECT_GT(raised, 0);
    // The terminal echoes the line as it came: without the blanks around it.
    EXPECT_TRUE(output.contains("echo qz-$((6*7))\r\n")) << output.toStdString();
    // The blank after the command is what counts here, since a prompt may end in a blank and
    // supply the one before it.
    EXPECT_FALSE(output.contains(" echo qz-$((6*7)) "));

    // From another thread too (the capture dialog's reader sends so).
    std::unique_ptr<QThread> t(QThread::create([this] { client->SendCmd("echo vom-$((1+1))-thread"); }));
    t->start();
    // The output is awaited before the thread, because QThread::wait blocks without handling
    // events. The thread must still have finished before its QThread object is destroyed.
    ASSERT_TRUE(waitForOutput("vom-2-thread\r\n"));
    t->wait();

    EXPECT_TRUE(client->Reconnect());
    output.clear();
    client->SendCmd("echo wieder-da");
    EXPECT_TRUE(waitForOutput("wieder-da\r\n"));
    client->Disconnect();
    EXPECT_FALSE(client->Connected());
}

TEST_F(SshTest, LatestLogFileByPrefix)
{
    const QString dir = folderWith("logs",
        { { "halvet_1.log", "2024-01-01 10:00" }, { "HALVET_2.log", "2024-01-02 10:00" },
            { "other.log", "2024-01-03 10:00" } });
    QString name = "alt";
    // The prefix matches regardless of case. other.log is the newest but lacks the prefix, so 2
    // January wins over 1 January and two entries remain in ListResult.
    ASSERT_TRUE(client->GetLatestLogFile(dir, "halvet_", name));
    EXPECT_EQ(name, "HALVET_2.log");
    EXPECT_EQ(client->ListResult().size(), 2);
    // A listing with a prefix does not hide other files from the next question.
    EXPECT_TRUE(client->FileExists(dir, "OTHER.log"));
    EXPECT_FALSE(client->FileExists(dir, "fehlt.log"));
    EXPECT_FALSE(client->GetLatestLogFile(dir, "cloudservice_", name));
    // A search without a match empties name, so HALVET_2.log from the call before does not linger.
    EXPECT_TRUE(name.isEmpty());
    EXPECT_FALSE(client->GetLatestLogFile(dir + "fehlt/", "halvet_", name));

    // Equal times: the first listed of them.
    const QString ties = folderWith("ties",
        { { "halvet_a", "2024-01-01 10:00" }, { "halvet_b", "2024-01-01 10:00" }, { "halvet_c", "2024-01-01 10:00" } });
    ASSERT_TRUE(client->GetLatestLogFile(ties, "halvet_", name));
    ASSERT_EQ(client->ListResult().size(), 3);
    // The expected name is taken from the listing, as the order in which the server lists equal
    // times is not assumed.
    EXPECT_EQ(name, client->ListResult().front().FileName);
}

TEST_F(SshTest, KeysAreStoredOnceAndAChangedKeyIsRefused)
{
    const QString store = TqzNuvoSFTPClient::KnownHostsFile();
    EXPECT_TRUE(store.startsWith(keys.path()));
    ASSERT_TRUE(client->Connect());
    EXPECT_TRUE(log.at(lml_warning).join('\n').contains("Schlüssel SHA256:"));
    struct stat st { };
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write the store.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray stored = qztest::readFile(store);
    EXPECT_FALSE(stored.isEmpty());
    client->Disconnect();
    log.clear();
    ASSERT_TRUE(client->Connect());
    // Equal bytes show that the second connection added no further line for a known key.
    EXPECT_EQ(qztest::readFile(store), stored);
    EXPECT_FALSE(log.contains("Erster Kontakt"));
    client->Disconnect();

    ASSERT_TRUE(server->restartWithNewHostKey()) << server->error().toStdString();
    // Connect and SendCmd raise on the refused key, while GetLatestLogFile reports the same
    // refusal by returning false.
    EXPECT_THROW(client->Connect(), ESSHError);
    EXPECT_THROW(client->SendCmd("echo x"), ESSHError);
    QString name;
    EXPECT_FALSE(client->GetLatestLogFile("/", "x", name));
    EXPECT_FALSE(client->Connected());
    // The reset goes through the SFTP client, yet it clears the way for the SSH client, as both
    // use one store. The client still has the port from SetUp, so the restart must keep it.
    ASSERT_TRUE(TqzNuvoSFTPClient::ResetHostKey(server->host(), server->port()));
    EXPECT_TRUE(client->Connect());
}

TEST_F(SshTest, RefusedLoginRaises)
{
    client->SetPassword("falsch");
    EXPECT_THROW(client->Connect(), ESSHError);
    // TearDown looks for the server's real password only, so the wrong one is checked here. Any
    // log text with this word would fail the test.
    EXPECT_FALSE(log.contains("falsch"));
}

TEST_F(SshTest, ProcessWideClient)
{
    TNuvoDeviceSSHClient* c = GetDeviceSSHClient();
    EXPECT_EQ(GetDeviceSSHClient(), c);
    FreeDeviceSSHClient();
}

} // namespace
