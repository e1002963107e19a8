// The update dialog and the menu's check, offscreen against the shared HTTPS server: what the
// user is told, and that only a verified installer reaches the desktop.

#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/core/update_signing.h"
#include "qz/qzCloud/gui/qzDlgAppUpdate.h"
#include "support/httpsrv/httpServer.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qztest::HttpServer;
// A std::string, so that + can join it with the literals of each route.
const std::string kFolder = "/dist/installs/bexu";

TEST(CloudGuiUpdate, MenuCheckTellsWhenNothingIsNew)
{
    HttpServer server(HttpServer::Tls::Trusted);
    // The build's own number: the same on the server means nothing new.
    TvrkUpdate own;
    server.reply("GET", kFolder + "/update.txt", 200, "VERSION=" + std::to_string(own.UpdateVersion) + "\n");
    ASSERT_TRUE(server.start());
    for (bool silent : { false, true }) {
        // The guard is declared after the prompts it refers to and is therefore destroyed first;
        // the same order is needed for the desktop guard in the next test.
        qz::ScriptedPrompts prompts;
        qz::ScopedPrompts guard(prompts);
        // The result is true in both rounds although there is no update: finding nothing is no
        // failure, and `silent` changes only whether the user is told.
        EXPECT_TRUE(CheckForProgramUpdate(silent, server.url(true), {}, nullptr, HttpServer::caFile()));
        EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
            silent ? QStringList() : QStringList({ "Keine neue Programmversion gefunden" }));
    }
}

TEST(CloudGuiUpdate, DialogHandsOverOnlyAVerifiedInstaller)
{
    updatetest::SigningKey key;
    ASSERT_TRUE(key.ok());
    const std::string payload = "installer bytes\n";
    const QByteArray manifest = updatetest::SigningKey::manifest(500, QByteArray::fromStdString(payload));
    // The signature covers the manifest, not the installer; the installer is bound to it through
    // the SHA-256 in the manifest. All three files must therefore be served.
    const QByteArray sig = key.sign(manifest);
    HttpServer server(HttpServer::Tls::Trusted);
    server.reply("GET", kFolder + "/update.txt", 200,
        "VERSION=500\nPROGRAMVERSION=3.0.0.500\nINSTALLFILE=setup.deb\nHISTORYFILE=history.txt\n");
    server.reply("GET", kFolder + "/history.txt", 200, "Neu\n");
    server.reply("GET", kFolder + "/setup.deb", 200, payload, "application/octet-stream");
    server.reply("GET", kFolder + "/setup.deb.manifest", 200, manifest.toStdString(), "application/octet-stream");
    server.reply("GET", kFolder + "/setup.deb.manifest.sig", 200, sig.toStdString(), "application/octet-stream");
    ASSERT_TRUE(server.start());

    QTemporaryDir downloads;
    // The installed version is given as text, so 119 against 500 offers an update whatever number
    // the test build itself has.
    TvrkUpdate update("VERSION=119\nPROGRAMVERSION=2.15.5.302\n");
    update.Updater.HTTPUrl = server.url(true);
    update.Updater.CaFile = HttpServer::caFile();
    update.Updater.DownloadFolder = downloads.path();
    update.Updater.PublisherKeyPem = key.publicKeyPem();
    // This call has to come before the dialog is filled: it fetches the server version, the notes
    // and the installer name that the dialog shows.
    ASSERT_TRUE(update.Updater.UpdateAvailable());

    TFormAppUpdate dialog;
    // The dialog gets a pointer, so `update` must outlive its use, and the key exchanged further
    // down takes effect without calling SetUpdater again.
    dialog.SetUpdater(&update.Updater);
    EXPECT_EQ(dialog.windowTitle(), "Programmaktualisierung");
    EXPECT_EQ(dialog.VersionLabel()->text(), "Installiert ist: 2.15.5.302 - aktuell ist: 3.0.0.500");
    EXPECT_EQ(dialog.NotesMemo()->toPlainText(), "Neu");

    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts guard(prompts);
    qz::RecordingDesktopServices desktop;
    qz::ScopedDesktopServices desktopGuard(desktop);

    dialog.ShowInstallAddress();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).value(0),
        "Das aktuelle Update kann von hier geladen werden:\n\n" + server.url(true) + "/dist/installs/bexu/setup.deb");
    // Without clearing, the address message would still be listed when the test checks that a
    // successful load shows no prompt.
    prompts.clear();

    // A verified installer goes to the desktop.
    ASSERT_TRUE(dialog.LoadUpdate());
    const QString local = downloads.filePath("setup.deb");
    EXPECT_EQ(desktop.targets(), QStringList({ local }));
    EXPECT_TRUE(prompts.calls().isEmpty());

    // Another publisher key: the file is deleted, nothing opened, the user is told.
    desktop.clear();
    updatetest::SigningKey other;
    ASSERT_TRUE(other.ok());
    // The server still offers the same files with a valid signature; only the key they are checked
    // against differs, so the refusal can come from nothing else.
    update.Updater.PublisherKeyPem = other.publicKeyPem();
    EXPECT_FALSE(dialog.LoadUpdate());
    EXPECT_TRUE(desktop.requests().isEmpty());
    // The first load left a verified file at this very path, so its absence shows that the refused
    // download was removed and no earlier copy remains.
    EXPECT_FALSE(QFileInfo::exists(local));
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].messageKind, qz::MessageKind::Error);
}

} // namespace
