// The file utility's device explorer against a real SSH server on loopback: the local folders by
// date below its own data folder, a packed recording unpacked in place, "Datei anzeigen" handing
// the local file over, a wrong login and a changed host key refused, and that a cancelled choice
// leaves the shown device alive.

#include "programs/sondrum/lib/sdDataExplorerWindow.h"

#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

namespace {

// Tests the explorer window against an SSH server shared by the whole suite and a device simulator
// started for each test. SetUp refills the server's folder, then builds a window whose device
// choice and file display are replaced by callbacks into the fixture. A typical test queues the
// login answers, calls ChooseDevice(), fills the tree, selects rows and then downloads or shows
// them. The connection to the server is only made when the tree is filled, so a wrong login or a
// refused serial shows up there and not in the choice. Prompts and desktop calls go to recorders,
// which the tests read afterwards.
class SondrumExplorerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The server outlives the single tests, so what one test changes on it, such as the host
        // key, remains for those that run after it.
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
        // The environment is set before the window is created, so any folder derived from these
        // variables lies in the test's own temporary folder and nothing carries over from one test
        // to the next.
        env.set("QZ_LOCAL_DATA", dir.filePath("local"));
        env.set("QZ_ROAMING_DATA", dir.filePath("roaming"));
        env.set("QZ_DOCUMENTS", dir.filePath("documents"));
        ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN1","replies":{"SYSTem:NAME?":"\"Logger 1\""}}]})"))
            << sim.error().toStdString();
        const QString sde = server->dataDir() + "/sde";
        // The data folder belongs to the shared server, so files from the previous test have to go
        // first.
        QDir(sde).removeRecursively();
        QDir().mkpath(sde);
        // Three kinds of names are laid out: a date with a time, no date at all, and a packed file
        // with date and time. They lead to different local folders.
        qztest::writeFile(sde + "/log_20230415_120000.ylf", "ylf-1");
        qztest::writeFile(sde + "/data.ylf", "no date");
        qztest::writeFile(dir.filePath("fahrt_20240131_123456.ylf"), "packed recording");
        QProcess gz;
        // The suffix given with -S is appended as it stands, without a dot, which turns .ylf into
        // .ylfz. -k keeps the plain source, but only the packed file is copied to the server.
        gz.start("gzip", { "-k", "-S", "z", dir.filePath("fahrt_20240131_123456.ylf") });
        // waitForFinished also returns false when gzip could not be started or runs longer than
        // ten seconds, so the exit code is read only after a real end.
        ASSERT_TRUE(gz.waitForFinished(10000) && gz.exitCode() == 0);
        ASSERT_TRUE(QFile::copy(dir.filePath("fahrt_20240131_123456.ylfz"), sde + "/fahrt_20240131_123456.ylfz"));
        // Comes after the last file has been put in place, so that the hand-over to the server's
        // user covers all of them.
        server->handToUser(sde);
        window = qz::makeForm<TDataExplorerWindow>();
        window->SetDataDir(dir.filePath("DeviceView/Data"));
        window->SetExplorerRoot("/data/sde");
        // The device list is built anew at each choice, so a test can change serial and have the
        // next ChooseDevice() offer it.
        window->OnSelectDevice = [this] { return deviceList(); };
        window->OnLoadYlfFile = [this](const QString& f) { loaded << f; };
    }
    // The window is destroyed here and not with the fixture's members. loaded and serial are
    // declared after it and would be gone first, although the window's callbacks refer to them.
    void TearDown() override { window.reset(); }
    std::unique_ptr<TNuvoDevices> deviceList()
    {
        auto list = std::make_unique<TNuvoDevices>();
        auto d = std::make_unique<TNuvoDevice>();
        d->SetSerialnumber(serial);
        d->SetDeviceName("Logger 1");
        // One device is put together from two servers: address and SCPI port come from the
        // simulator, while the SFTP port is that of the SSH server.
        d->SetIPAdress(sim.address());
        d->SetSCPIPort(sim.scpiPort());
        d->SCPIClient()->FTP()->SetSFTPPort(server->port());
        // The list takes over ownership, so d is empty from here on and everything has to be set
        // before.
        list->AddDevice(std::move(d));
        return list;
    }
    // The answers are used up in the order they are queued: first the user name, then the
    // password. They must be queued before the call that asks for them.
    void login(const QString& password) { prompts.answerInput(server->user()).answerInput(password); }
    QTreeWidgetItem* item(const QString& name) const
    {
        // The iterator also visits rows below other rows. The first one with this name is
        // returned, or a null pointer if there is none.
        for (QTreeWidgetItemIterator it(window->Explorer()->Tree()); *it; ++it)
            if ((*it)->text(TFormDataExplorer::colName) == name)
                return *it;
        return nullptr;
    }
    void select(const QStringList& names)
    {
        QTreeWidget* tree = window->Explorer()->Tree();
        tree->clearSelection();
        for (const QString& n : names) {
            QTreeWidgetItem* i = item(n);
            // This leaves only select(); the test continues with whatever has been selected up to
            // then.
            ASSERT_NE(i, nullptr) << n.toStdString();
            i->setSelected(true);
            // The Select flag adds to the selection. Without it, moving the current row could drop
            // the rows chosen in earlier rounds of the loop.
            tree->setCurrentItem(i, 0, QItemSelectionModel::Select);
        }
    }
    QString local(const QString& rest) const { return dir.filePath("DeviceView/Data/SN1/" + rest); }

    static qztest::SshServer* server;
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    // Each recorder is declared before the scope that installs it. Members are destroyed in
    // reverse order, so the scope ends while its recorder still exists.
    qz::ScopedPrompts usePrompts { prompts };
    qz::RecordingDesktopServices desktop;
    qz::ScopedDesktopServices useDesktop { desktop };
    qztest::DeviceSimulator sim;
    std::unique_ptr<TDataExplorerWindow> window;
    QStringList loaded;
    QString serial = QStringLiteral("SN1"); // of the device the choice offers
};
qztest::SshServer* SondrumExplorerTest::server = nullptr;

TEST_F(SondrumExplorerTest, LocalFoldersByDateAndRefusedNames)
{
    EXPECT_TRUE(window->DataDir().endsWith("DeviceView/Data"));
    EXPECT_EQ(window->ExplorerRoot(), QStringLiteral("/data/sde"));
    // Date and time in the name lead to a subfolder named after the date, here 20240131. The name
    // itself stays as it is, including the suffix of a packed file.
    EXPECT_EQ(window->LocalFileName("SN1", "word_20240131_123456.ylfz"), local("20240131/word_20240131_123456.ylfz"));
    EXPECT_EQ(window->LocalFileName("SN1", "data.ylf"), local("data.ylf"));
    // A date without a time after it is not enough: the file stays directly in the folder of its
    // device.
    EXPECT_EQ(window->LocalFileName("SN1", "abc_20240131.ylf"), local("abc_20240131.ylf"));
    // A name that climbs out of the folder gives an empty result, even though it contains a date.
    // The serial is held to the same rule, as the last line shows.
    EXPECT_EQ(window->LocalFileName("SN1", "../x_20240131_1.ylf"), QString());
    EXPECT_EQ(window->LocalFileName("SN1", ".."), QString());
    EXPECT_EQ(window->LocalFileName("../SN1", "data.ylf"), QString());
}

TEST_F(SondrumExplorerTest, DownloadsIntoDatedFoldersAndShowsTheFile)
{
    login(server->password());
    ASSERT_TRUE(window->ChooseDevice());
    EXPECT_EQ(window->DeviceLabel()->text(), QStringLiteral("Gerät: Logger 1 (SN1,%1)").arg(sim.address()));
    window->Explorer()->FillTree();
    select({ "fahrt_20240131_123456.ylfz", "data.ylf" });
    ASSERT_TRUE(window->Explorer()->DoFileDownload({}, {}));
    // After the download the file is unpacked under its name without the z, and the packed copy is
    // gone.
    EXPECT_EQ(qztest::readFile(local("20240131/fahrt_20240131_123456.ylf")), "packed recording");
    EXPECT_FALSE(QFileInfo::exists(local("20240131/fahrt_20240131_123456.ylfz")));
    EXPECT_EQ(qztest::readFile(local("data.ylf")), "no date");

    // The tree's pop-up menu offers "Datei anzeigen" only for a file with a local copy.
    QMenu* menu = window->Explorer()->TreeMenu();
    ASSERT_TRUE(menu->actions().contains(window->ActionShowFile()));
    EXPECT_EQ(window->ActionShowFile()->text(), QStringLiteral("Datei anzeigen"));
    // Selects the row first and then opens the menu, so the state read while the menu is open
    // belongs to that file. The selection is left changed for the code that follows.
    const auto offered = [&](const QString& name) {
        select({ name });
        menu->popup(QPoint(0, 0));
        const bool enabled = window->ActionShowFile()->isEnabled();
        menu->close();
        return enabled;
    };
    EXPECT_TRUE(offered("data.ylf"));
    EXPECT_FALSE(offered("log_20230415_120000.ylf"));

    // Never downloaded: fetched, then shown; the second time the local copy is shown at once.
    select({ "log_20230415_120000.ylf" });
    window->ShowFileClick();
    EXPECT_EQ(loaded, QStringList({ local("20230415/log_20230415_120000.ylf") }));
    EXPECT_TRUE(offered("log_20230415_120000.ylf"));
    select({ "log_20230415_120000.ylf" });
    window->ShowFileClick();
    // Each display adds one entry, so the second click must have shown the file again.
    EXPECT_EQ(loaded.size(), 2);

    window->Explorer()->ActionShowDataFolder()->trigger();
    ASSERT_EQ(desktop.requests().size(), 1);
    // local("") ends in a slash; comparing through QDir removes such differences in spelling.
    EXPECT_EQ(QDir(desktop.requests()[0].target).absolutePath(), QDir(local("")).absolutePath());
}

// The same check as the workstation's explorer: a serial that would leave the data folder refuses
// the device before anything is listed or written.
TEST_F(SondrumExplorerTest, ADeviceWhoseSerialLeavesTheDataFolderIsRefused)
{
    for (const QString& bad : { QStringLiteral("../x"), QStringLiteral("/etc"), QStringLiteral("..") }) {
        SCOPED_TRACE(bad.toStdString());
        // Removes the messages of the previous round; otherwise the count of exactly one below
        // would fail from the second serial on.
        prompts.clear();
        serial = bad;
        login(server->password());
        // The choice itself still succeeds with such a serial. The refusal comes with FillTree(),
        // which must leave the tree empty.
        ASSERT_TRUE(window->ChooseDevice());
        window->Explorer()->FillTree();
        EXPECT_EQ(window->Explorer()->Tree()->topLevelItemCount(), 0);
        EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message)
                      .filter("ist als Ordner- oder Dateiname nicht zulässig")
                      .size(),
            1);
        // Opening the data folder is tried for each serial as well. The check after the loop
        // expects that not one of these calls reached the desktop.
        window->Explorer()->ActionShowDataFolder()->trigger();
    }
    EXPECT_TRUE(desktop.requests().isEmpty());
    // For the serial "../x", the path below DeviceView/Data would end up at DeviceView/x.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("DeviceView/x")));
}

TEST_F(SondrumExplorerTest, CancelledChoiceKeepsTheShownDevice)
{
    login(server->password());
    ASSERT_TRUE(window->ChooseDevice());
    TNuvoDevice* first = window->Device();
    ASSERT_TRUE(first);
    // Another device is chosen but its login is cancelled; the process-wide list is emptied too.
    NuvoDevices()->ClearDevices();
    // login() has not been called again, so no answers are left in the queue and the prompt counts
    // as cancelled.
    EXPECT_FALSE(window->ChooseDevice());
    EXPECT_EQ(window->Device(), first);
    EXPECT_EQ(first->Serialnumber(), QStringLiteral("SN1")); // ASan: still alive
    // No device found and no address typed: nothing changes either.
    window->OnSelectDevice = [] { return std::unique_ptr<TNuvoDevices>(); };
    // Without a list the window asks a question instead, and the answer No ends the choice.
    prompts.answerQuestion(qz::pbNo);
    EXPECT_FALSE(window->ChooseDevice());
    EXPECT_EQ(window->Device(), first);
}

TEST_F(SondrumExplorerTest, WrongLoginAndChangedHostKeyAreRefused)
{
    const QString refused = QStringLiteral("Fehler beim Verbinden mit dem FTP Server!");
    login(QStringLiteral("falsch"));
    // Succeeds even with the wrong password, because the login is only tried against the server
    // when the tree is filled.
    ASSERT_TRUE(window->ChooseDevice());
    window->Explorer()->FillTree();
    EXPECT_EQ(window->Explorer()->Tree()->topLevelItemCount(), 0);
    // The user is told, not left with an empty tree, and the failed login is not kept.
    EXPECT_FALSE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).filter(refused).isEmpty());
    EXPECT_TRUE(window->StoredUser().isEmpty());
    EXPECT_FALSE(window->HasStoredPassword());
    EXPECT_TRUE(window->Device()->Password().isEmpty());

    prompts.clear();
    login(server->password());
    // Asks for the login again, since the failed one was not stored. The answers queued just
    // before serve this second attempt.
    ASSERT_TRUE(window->ChooseDevice());
    window->Explorer()->FillTree();
    EXPECT_GT(window->Explorer()->Tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());
    // Closes the working connection, so that the next FillTree() has to connect again and gets to
    // see the server's new key.
    window->Device()->SCPIClient()->DisconnectFTP();

    ASSERT_TRUE(server->restartWithNewHostKey()) << server->error().toStdString();
    // No new choice is made, so the login that worked a moment ago is still the one in use. Only
    // the host key differs, and that alone must lead to the refusal.
    window->Explorer()->FillTree();
    EXPECT_EQ(window->Explorer()->Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(prompts.texts(qz::ScriptedPrompts::CallKind::Message).filter(refused).isEmpty());
}

} // namespace
