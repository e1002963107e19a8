// The device file client against a real OpenSSH server on loopback.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomBytes(int n)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator rng(42);
    for (int i = 0; i < n; ++i)
        b[i] = char(rng.bounded(256));
    return b;
}

class SftpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new qztest::SshServer;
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
        client.SetSFTPPort(server->port());
    }
    bool connect() { return client.Connect(server->host(), server->user(), server->password()); }
    QString data(const QString& name) const { return server->dataDir() + "/" + name; }

    static qztest::SshServer* server;
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir keys;
    qztest::ScopedEnv env;
    devtest::LogLines log;
    TqzNuvoSFTPClient client;
};
qztest::SshServer* SftpTest::server = nullptr;

TEST_F(SftpTest, ListsAFolderWithEveryKindOfEntry)
{
    QDir(server->dataDir()).mkpath("list/sub");
    qztest::writeFile(data("list/a.txt"), "hello");
    QFile::link("a.txt", data("list/link"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(data("list/pipe")).constData(), 0644), 0);

    ASSERT_TRUE(connect());
    EXPECT_TRUE(
        log.at(lml_warning).join('\n').contains("Erster Kontakt mit 127.0.0.1:" + QString::number(server->port())));
    EXPECT_TRUE(log.at(lml_info).contains(server->banner()));
    EXPECT_TRUE(client.ChangeDirectory("/data/list/../list"));
    ASSERT_TRUE(client.ListDirectory());
    EXPECT_EQ(client.CurrentDirectory(), "/data/list");
    std::map<QString, std::pair<TqzRemoteItemType, qint64>> got;
    const auto listing = client.GetDirectoryListing();
    for (const TqzRemoteItem& item : *listing)
        got[item.FileName] = { item.ItemType, item.Size };
    const std::map<QString, std::pair<TqzRemoteItemType, qint64>> expected { { "a.txt", { ditFile, 5 } },
        { "sub", { ditDirectory, got["sub"].second } }, { "link", { ditSymbolicLink, got["link"].second } },
        { "pipe", { ditFIFO, 0 } } };
    EXPECT_EQ(got, expected);

    client.Disconnect();
    EXPECT_EQ(client.CurrentDirectory(), ""); // kept, but reported only while connected
    ASSERT_TRUE(connect());
    EXPECT_EQ(client.CurrentDirectory(), "/data/list");
}

TEST_F(SftpTest, UploadsReplaceAndDownloadsStreamIntoPlace)
{
    QTemporaryDir local;
    ASSERT_TRUE(connect());
    ASSERT_TRUE(client.ChangeDirectory("/data"));

    // Upload of a local file into the current folder, replacing a file of the same name.
    qztest::writeFile(data("up.bin"), "old content that is longer");
    server->handToUser(data("up.bin"));
    qztest::writeFile(local.filePath("up.bin"), "new");
    log.clear();
    EXPECT_TRUE(client.Upload(local.filePath("up.bin")));
    EXPECT_EQ(qztest::readFile(data("up.bin")), "new");
    // OpenSSH offers the atomic rename: the old file is never moved aside.
    EXPECT_EQ(log.at(lml_debug).filter("/data/up.bin in einem Schritt ersetzt").size(), 1)
        << log.all().join('\n').toStdString();
    // Upload of a stream to a path as given.
    QByteArray streamed("from a stream");
    QBuffer source(&streamed);
    source.open(QIODevice::ReadOnly);
    EXPECT_TRUE(client.Upload(source, "/data/streamed.txt"));
    EXPECT_EQ(qztest::readFile(data("streamed.txt")), streamed);

    // A large file, and an empty one.
    const QByteArray big = randomBytes(6 * 1024 * 1024 + 12345);
    qztest::writeFile(data("big.bin"), big);
    qztest::writeFile(data("empty.bin"), {});
    EXPECT_TRUE(client.Download("big.bin", local.path()));
    EXPECT_TRUE(qztest::readFile(local.filePath("big.bin")) == big);
    EXPECT_TRUE(client.Download("empty.bin", local.path()));
    EXPECT_TRUE(QFileInfo::exists(local.filePath("empty.bin")));
    EXPECT_EQ(QFileInfo(local.filePath("empty.bin")).size(), 0);

    // A failed download leaves an existing local file and no temporary file.
    qztest::writeFile(local.filePath("gone.bin"), "keep me");
    log.clear();
    EXPECT_FALSE(client.Download("gone.bin", local.path()));
    EXPECT_EQ(qztest::readFile(local.filePath("gone.bin")), "keep me");
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("/data/gone.bin"));
}

// A source that gives `good` bytes and then fails, as a file on a failing disk.
class FailingSource : public QIODevice {
public:
    FailingSource(QByteArray bytes, qint64 good)
        : m_bytes(std::move(bytes))
        , m_good(good)
    {
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_at >= m_good)
            return -1;
        const qint64 n = std::min(max, m_good - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_good;
    qint64 m_at = 0;
};

// A download target that freezes the server when the first block arrives.
class FreezingTarget : public QBuffer {
public:
    explicit FreezingTarget(qztest::SshServer& s)
        : m_server(s)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 writeData(const char* data, qint64 n) override
    {
        if (!m_frozen.exchange(true))
            m_server.pause();
        return QBuffer::writeData(data, n);
    }

private:
    qztest::SshServer& m_server;
    std::atomic<bool> m_frozen { false };
};

TEST_F(SftpTest, AFailedUploadLeavesTheOldFileAndAFrozenServerEndsTheTransfer)
{
    // The source fails after 64 KiB: the device's old file stays byte for byte, and no temporary
    // file is left beside it.
    const QByteArray old = randomBytes(200000);
    qztest::writeFile(data("keep.bin"), old);
    server->handToUser(data("keep.bin"));
    const QStringList before = QDir(server->dataDir()).entryList(QDir::Files);
    ASSERT_TRUE(connect());
    FailingSource failing(randomBytes(300000), 64 * 1024);
    log.clear();
    EXPECT_FALSE(client.Upload(failing, "/data/keep.bin"));
    EXPECT_TRUE(qztest::readFile(data("keep.bin")) == old);
    EXPECT_EQ(QDir(server->dataDir()).entryList(QDir::Files), before);
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("Lesefehler"));
    // A whole upload replaces it (also where the server renames onto no existing file).
    const QByteArray fresh = randomBytes(150000);
    QBuffer whole;
    whole.setData(fresh);
    whole.open(QIODevice::ReadOnly);
    EXPECT_TRUE(client.Upload(whole, "/data/keep.bin"));
    EXPECT_TRUE(qztest::readFile(data("keep.bin")) == fresh);
    EXPECT_EQ(QDir(server->dataDir()).entryList(QDir::Files), before);

    // The server freezes during a download: the transfer ends within the inactivity limit, the
    // session is dropped, and after the server goes on the next transfer succeeds.
    const QByteArray big = randomBytes(16 * 1024 * 1024);
    qztest::writeFile(data("frozen.bin"), big);
    struct Resume {
        qztest::SshServer& s;
        ~Resume() { s.resume(); }
    } resume { *server };
    client.SetInactivityTimeout(1000);
    ASSERT_TRUE(client.ChangeDirectory("/data"));
    FreezingTarget target(*server);
    QElapsedTimer t;
    t.start();
    log.clear();
    EXPECT_FALSE(client.Download("frozen.bin", target));
    EXPECT_LT(t.elapsed(), 1000 + 4000);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("keine Antwort von 127.0.0.1"))
        << log.all().join('\n').toStdString();
    server->resume();
    ASSERT_TRUE(connect());
    QBuffer again;
    again.open(QIODevice::WriteOnly);
    EXPECT_TRUE(client.Download("frozen.bin", again));
    EXPECT_TRUE(again.data() == big);
}

// A source that freezes the server once its first block was read, as a connection that dies
// half-way through an upload.
class FreezingSource : public QIODevice {
public:
    FreezingSource(qztest::SshServer& s, QByteArray bytes)
        : m_server(s)
        , m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_at > 0 && !m_frozen.exchange(true))
            m_server.pause();
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qztest::SshServer& m_server;
    QByteArray m_bytes;
    qint64 m_at = 0;
    std::atomic<bool> m_frozen { false };
};

// An upload whose connection dies half-way leaves its partial file only until the next
// connection to the device; an old file that was moved aside and whose target is missing is put
// back then.
TEST_F(SftpTest, TheNextConnectionCleansUpAfterAnInterruptedUpload)
{
    const QByteArray old = randomBytes(100000);
    qztest::writeFile(data("cut.bin"), old);
    server->handToUser(data("cut.bin"));
    const QStringList before = QDir(server->dataDir()).entryList(QDir::Files);
    struct Resume {
        qztest::SshServer& s;
        ~Resume() { s.resume(); }
    } resume { *server };
    ASSERT_TRUE(connect());
    client.SetInactivityTimeout(1000);
    FreezingSource freezing(*server, randomBytes(4 * 1024 * 1024));
    EXPECT_FALSE(client.Upload(freezing, "/data/cut.bin"));
    EXPECT_FALSE(client.Connected());
    server->resume();
    // The partial file is there until the next connection.
    EXPECT_EQ(QDir(server->dataDir()).entryList({ "cut.bin.qzupload*" }, QDir::Files).size(), 1);
    ASSERT_TRUE(connect());
    EXPECT_EQ(QDir(server->dataDir()).entryList(QDir::Files), before);
    EXPECT_TRUE(qztest::readFile(data("cut.bin")) == old);
    EXPECT_FALSE(QFileInfo::exists(keys.filePath("qzCert/pending_uploads")));
    client.Disconnect();

    // A replace that stopped after the old file was moved aside (the fallback of servers without
    // an atomic rename): the journal names it, and the next connection puts it back.
    qztest::writeFile(data("moved.bin.qzreplaced1a2b"), "the old file");
    qztest::writeFile(data("moved.bin.qzupload1a2b"), "part of the n");
    server->handToUser(data("moved.bin.qzreplaced1a2b"));
    server->handToUser(data("moved.bin.qzupload1a2b"));
    QDir().mkpath(keys.filePath("qzCert"));
    qztest::writeFile(keys.filePath("qzCert/pending_uploads"),
        QByteArray("127.0.0.1 ") + QByteArray::number(server->port()) + " %2Fdata%2Fmoved.bin 1a2b\n"
            + "192.0.2.1 22 %2Fdata%2Fother.bin ffff\n");
    ASSERT_TRUE(connect());
    EXPECT_EQ(qztest::readFile(data("moved.bin")), "the old file");
    EXPECT_FALSE(QFileInfo::exists(data("moved.bin.qzreplaced1a2b")));
    EXPECT_FALSE(QFileInfo::exists(data("moved.bin.qzupload1a2b")));
    // Another device's entry stays for that device.
    EXPECT_EQ(qztest::readFile(keys.filePath("qzCert/pending_uploads")), "192.0.2.1 22 %2Fdata%2Fother.bin ffff\n");
    QFile::remove(data("moved.bin"));
}

TEST_F(SftpTest, RenamesAndDeletes)
{
    QDir(server->dataDir()).mkpath("ops/full");
    qztest::writeFile(data("ops/one.txt"), "1");
    qztest::writeFile(data("ops/full/x.txt"), "x");
    QDir(server->dataDir()).mkpath("ops/empty");
    server->handToUser(data("ops"));
    ASSERT_TRUE(connect());

    EXPECT_TRUE(client.Rename("/data/ops", "one.txt", "two.txt"));
    EXPECT_FALSE(QFileInfo::exists(data("ops/one.txt")));
    EXPECT_EQ(qztest::readFile(data("ops/two.txt")), "1");
    EXPECT_TRUE(client.Delete("/data/ops", "two.txt"));
    EXPECT_FALSE(QFileInfo::exists(data("ops/two.txt")));
    EXPECT_TRUE(client.RmDir("/data/ops/", "empty"));
    EXPECT_FALSE(QFileInfo::exists(data("ops/empty")));
    log.clear();
    EXPECT_FALSE(client.RmDir("/data/ops/", "full"));
    EXPECT_FALSE(client.Delete("/data/ops", "missing.txt"));
    EXPECT_EQ(log.at(lml_error).size(), 2);
}

TEST_F(SftpTest, WrongPasswordAndClosedPortFail)
{
    EXPECT_FALSE(client.Connect(server->host(), server->user(), "falsch"));
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(log.at(lml_error).join('\n').contains(
        "Anmeldung an 127.0.0.1:" + QString::number(server->port()) + " als qzsim fehlgeschlagen"));
    EXPECT_FALSE(log.all().join('\n').contains("falsch"));

    client.SetSFTPPort(1);
    EXPECT_FALSE(connect());
    client.SetSFTPPort(server->port());
    EXPECT_FALSE(client.Connect("192.0.2.1", server->user(), server->password()));
    EXPECT_TRUE(log.contains("nur Loopback-Adressen sind erlaubt"));
    EXPECT_TRUE(connect());
}

TEST_F(SftpTest, ChangedHostKeyIsRefusedUntilItsStoredKeyIsReset)
{
    qztest::SshServer device;
    ASSERT_TRUE(device.start()) << device.error().toStdString();
    client.SetSFTPPort(device.port());
    ASSERT_TRUE(client.Connect(device.host(), device.user(), device.password()));
    client.Disconnect();
    ASSERT_TRUE(client.Connect(device.host(), device.user(), device.password())); // known key
    client.Disconnect();

    ASSERT_TRUE(device.restartWithNewHostKey()) << device.error().toStdString();
    log.clear();
    EXPECT_FALSE(client.Connect(device.host(), device.user(), device.password()));
    EXPECT_TRUE(log.at(lml_error).join('\n').contains("passt nicht zum gespeicherten Schlüssel"));

    EXPECT_TRUE(TqzNuvoSFTPClient::ResetHostKey(device.host(), device.port()));
    EXPECT_TRUE(client.Connect(device.host(), device.user(), device.password()));
    EXPECT_TRUE(log.at(lml_warning).join('\n').contains("Erster Kontakt"));
}

// A stored key is reset however its line is spaced (as the SSH library reads it): the next
// contact is a first one again, and the other lines stay as they are.
TEST_F(SftpTest, AResetFindsTheKeyInLinesEditedByHand)
{
    connect();
    client.Disconnect();
    const QString file = TqzNuvoSFTPClient::KnownHostsFile();
    const QList<QByteArray> stored = qztest::readFile(file).trimmed().split(' ');
    ASSERT_EQ(stored.size(), 3) << "host, key type, key";
    const QByteArray other = "# Werkstatt\n127.0.0.9 " + stored[1] + " " + stored[2] + "\n";
    const struct {
        const char* name;
        QByteArray line;
    } cases[] = {
        { "blanks before the host", "  " + stored[0] + " " + stored[1] + " " + stored[2] + "\n" },
        { "tabs between the fields", stored[0] + "\t" + stored[1] + "\t" + stored[2] + "\n" },
        { "CR LF at the end", stored[0] + " " + stored[1] + " " + stored[2] + "\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qztest::writeFile(file, other + c.line);
        log.clear();
        EXPECT_TRUE(TqzNuvoSFTPClient::ResetHostKey(server->host(), server->port()));
        EXPECT_EQ(qztest::readFile(file), other);
        EXPECT_TRUE(connect());
        client.Disconnect();
        EXPECT_TRUE(log.at(lml_warning).join('\n').contains("Erster Kontakt"));
    }
}

TEST_F(SftpTest, TheScpiClientTransfersFilesWithTheDeviceLogin)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"S1","address":"127.0.0.1"}]})"));
    TqzNuvoTCPClient scpi;
    scpi.SetIPAdress(sim.address());
    scpi.SetPort(sim.scpiPort());
    scpi.FTP()->SetSFTPPort(server->port());
    QTemporaryDir local;
    qztest::writeFile(local.filePath("bundle.raucb"), "firmware");
    EXPECT_TRUE(scpi.Upload(server->user(), server->password(), local.filePath("bundle.raucb"), "/data"));
    EXPECT_EQ(qztest::readFile(data("bundle.raucb")), "firmware");
    QTemporaryDir back;
    EXPECT_TRUE(scpi.Download(server->user(), server->password(), "/data/bundle.raucb", back.path()));
    EXPECT_EQ(qztest::readFile(back.filePath("bundle.raucb")), "firmware");
    scpi.Disconnect();
    EXPECT_FALSE(scpi.FTP()->Connected());
    EXPECT_FALSE(scpi.Download(server->user(), "falsch", "/data/bundle.raucb", back.path()));
}

} // namespace
