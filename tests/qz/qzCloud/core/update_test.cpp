// The program update check against the shared loopback HTTPS server with the test authority:
// version rules, key lookup, release notes, the signed installer and the download folder.

#include "qz/qzCloud/core/qzAppUpdate.h"
#include "support/httpsrv/httpServer.h"
#include "update_signing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using qztest::HttpServer;

const char* kFolder = "/dist/installs/bexu";

struct UpdateFixture : ::testing::Test {
    HttpServer server { HttpServer::Tls::Trusted };
    QTemporaryDir downloads;

    void serve(const std::string& updateTxt)
    {
        server.reply("GET", std::string(kFolder) + "/update.txt", 200, updateTxt);
    }
    TvrkUpdate makeUpdate(const QByteArray& resource = "VERSION=119\nPROGRAMVERSION=2.15.5.302\n")
    {
        TvrkUpdate u(resource);
        u.Updater.HTTPUrl = server.url(true);
        u.Updater.CaFile = HttpServer::caFile();
        u.Updater.DownloadFolder = downloads.path();
        return u;
    }
};

TEST_F(UpdateFixture, VersionRulesAndKeys)
{
    serve("# Update Datei zum Testen\r\nversion=119\r\nprogramversion=2.15.5.302\r\nhistoryfile=history.txt\r\n");
    server.reply("GET", std::string(kFolder) + "/history.txt", 200, "Neu: alles\nmehr\n");
    ASSERT_TRUE(server.start());

    // Equal builds: nothing offered; not silent → "nothing found", silent → nothing at all.
    for (bool silent : { false, true }) {
        TvrkUpdate u = makeUpdate();
        u.SilentSearch = silent;
        int found = 0, nothing = 0;
        u.OnUpdateFound = [&](TqzRodezidtionUpdater&) { ++found; };
        u.OnNothingFound = [&] { ++nothing; };
        u.DoUpdate();
        EXPECT_EQ(found, 0);
        EXPECT_EQ(nothing, silent ? 0 : 1);
        // Lower-case keys are found.
        EXPECT_EQ(u.Updater.ServerVersion, 119);
        EXPECT_EQ(u.Updater.ServerProgramVersion, "2.15.5.302");
        EXPECT_EQ(u.Updater.ServerUpdateInfoText, QStringList({ "Neu: alles", "mehr" }));
    }

    // A lower installed build finds the update.
    TvrkUpdate older = makeUpdate("VERSION=118\n");
    int found = 0;
    older.OnUpdateFound = [&](TqzRodezidtionUpdater&) { ++found; };
    older.DoUpdate();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(server.requests().front().path, std::string(kFolder) + "/update.txt");

    // A resource without VERSION makes the installed build 10000.
    TvrkUpdate noVersion = makeUpdate("PROGRAMVERSION=x\n");
    EXPECT_EQ(noVersion.UpdateVersion, 10000);
    EXPECT_FALSE(noVersion.Updater.UpdateAvailable());
}

TEST_F(UpdateFixture, NotesWithoutHistoryFileAndFailures)
{
    serve("VERSION=200\nPROGRAMVERSION=3\nINSTALLFILE=setup.deb\n");
    server.reply("GET", kFolder, 404, "kein Verzeichnis");
    ASSERT_TRUE(server.start());

    TvrkUpdate u = makeUpdate();
    EXPECT_TRUE(u.Updater.UpdateAvailable());
    // No HISTORYFILE: the bare server folder is asked, its body (whatever the status) is the notes.
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].path, kFolder);
    EXPECT_EQ(u.Updater.ServerUpdateInfoText, QStringList({ "kein Verzeichnis" }));

    // The built program carries its own information.
    TvrkUpdate own;
    EXPECT_GT(own.UpdateVersion, 0);
    EXPECT_LT(own.UpdateVersion, 10000);
    EXPECT_FALSE(own.UpdateFileVersion.isEmpty());
}

TEST_F(UpdateFixture, RefusedOrMissingInformation)
{
    server.reply("GET", std::string(kFolder) + "/update.txt", 404, "VERSION=999\n");
    ASSERT_TRUE(server.start());

    // 404: nothing offered.
    TvrkUpdate u = makeUpdate();
    EXPECT_FALSE(u.Updater.UpdateAvailable());
    EXPECT_EQ(u.Updater.ServerVersion, 0);

    // An "http://" base is refused: no request at all.
    server.clearRequests();
    TvrkUpdate plain = makeUpdate();
    plain.Updater.HTTPUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    EXPECT_FALSE(plain.Updater.UpdateAvailable());
    EXPECT_TRUE(server.requests().empty());

    // Without the test authority the certificate is not trusted.
    TvrkUpdate untrusted = makeUpdate();
    untrusted.Updater.CaFile.clear();
    EXPECT_FALSE(untrusted.Updater.UpdateAvailable());
}

TEST(UpdateNames, InstallerNameStaysInsideTheFolder)
{
    EXPECT_EQ(SafeDownloadName("../../evil"), "evil");
    EXPECT_EQ(SafeDownloadName("..\\..\\evil.exe"), "evil.exe");
    EXPECT_EQ(SafeDownloadName("/etc/passwd"), "passwd");
    EXPECT_EQ(SafeDownloadName(".."), "");
    EXPECT_EQ(SafeDownloadName("sub/"), "");
    EXPECT_EQ(SafeDownloadName("setup_bexu_V2.deb"), "setup_bexu_V2.deb");
}

struct SignedInstaller : UpdateFixture {
    updatetest::SigningKey key;
    std::string payload = std::string("#!/bin/sh\necho install\n") + std::string(1000, 'x');
};

// Only an installer whose signed manifest names its hash and a version newer than the running
// program (119) is kept: the version of the unsigned update information counts for nothing.
TEST_F(SignedInstaller, OnlyAVerifiedNewerFileIsKept)
{
    ASSERT_TRUE(key.ok());
    const QByteArray bytes = QByteArray::fromStdString(payload);
    const QByteArray good = updatetest::SigningKey::manifest(200, bytes);
    std::string flipped = payload;
    flipped[30] ^= 0x01;
    const QByteArray old = updatetest::SigningKey::manifest(100, bytes);
    const QByteArray same = updatetest::SigningKey::manifest(119, bytes);
    QByteArray forged = good;
    forged.replace("VERSION=200", "VERSION=900");
    const auto offer = [&](const std::string& name, const std::string& body, const QByteArray& manifest,
                           const QByteArray& signature) {
        server.reply("GET", std::string(kFolder) + "/" + name, 200, body, "application/octet-stream");
        if (!manifest.isEmpty())
            server.reply("GET", std::string(kFolder) + "/" + name + ".manifest", 200, manifest.toStdString(),
                "application/octet-stream");
        if (!signature.isEmpty())
            server.reply("GET", std::string(kFolder) + "/" + name + ".manifest.sig", 200, signature.toStdString(),
                "application/octet-stream");
    };
    // The server claims a huge version for whatever it offers.
    serve("VERSION=99999\nINSTALLFILE=../../evil\n");
    offer("good.run", payload, good, key.sign(good));
    offer("bad.run", flipped, good, key.sign(good)); // another installer under a genuine manifest
    offer("nosig.run", payload, good, {});
    offer("old.run", payload, old, key.sign(old)); // a genuinely signed older release, replayed
    offer("same.run", payload, same, key.sign(same));
    offer("forged.run", payload, forged, key.sign(good)); // the version changed after signing
    // The old form: a signature of the installer's bytes alone says nothing about its version.
    server.reply("GET", std::string(kFolder) + "/unsignedversion.run", 200, payload, "application/octet-stream");
    server.reply("GET", std::string(kFolder) + "/unsignedversion.run.sig", 200, key.sign(bytes).toStdString(),
        "application/octet-stream");
    server.reply("GET", std::string(kFolder) + "/evil", 200, payload, "application/octet-stream");
    ASSERT_TRUE(server.start());

    TvrkUpdate u = makeUpdate();
    u.Updater.PublisherKeyPem = key.publicKeyPem();
    ASSERT_TRUE(u.Updater.UpdateAvailable());

    // "../../evil" is fetched as "evil" inside the download folder.
    const QString evil = u.Updater.DownloadUpdate();
    EXPECT_EQ(evil, QDir(downloads.path()).absoluteFilePath("evil"));
    EXPECT_EQ(server.requests().back().path, std::string(kFolder) + "/evil");

    struct Case {
        const char* file;
        bool verified;
        const char* reason; // part of the error
    };
    const Case cases[] = {
        { "good.run", true, "" },
        { "bad.run", false, "passt nicht zu ihrem signierten Manifest" },
        { "nosig.run", false, "Signatur des Updates fehlt" },
        { "old.run", false, "Version 100) ist nicht neuer als das laufende Programm (Version 119)" },
        { "same.run", false, "ist nicht neuer" },
        { "forged.run", false, "Signatur des Updates ist ungültig" },
        { "unsignedversion.run", false, "Signatur des Updates fehlt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        u.Updater.ServerInstallFilename = QString::fromLatin1(c.file);
        u.Updater.ServerVersion = 99999;
        const QString local = u.Updater.DownloadUpdate();
        ASSERT_FALSE(local.isEmpty());
        QString error;
        EXPECT_EQ(u.Updater.VerifyDownload(local, &error), c.verified);
        EXPECT_EQ(QFileInfo::exists(local), c.verified);
        EXPECT_FALSE(QFileInfo::exists(local + ".manifest"));
        EXPECT_FALSE(QFileInfo::exists(local + ".manifest.sig"));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.verified);
        if (c.verified)
            EXPECT_EQ(u.Updater.ServerVersion, 200); // the signed version, not the claimed one
    }

    // Another key does not verify the good file.
    updatetest::SigningKey other;
    ASSERT_TRUE(other.ok());
    u.Updater.PublisherKeyPem = other.publicKeyPem();
    u.Updater.ServerInstallFilename = "good.run";
    const QString local = u.Updater.DownloadUpdate();
    EXPECT_FALSE(u.Updater.VerifyDownload(local, nullptr));
    EXPECT_FALSE(QFileInfo::exists(local));
}

} // namespace
