// The device file explorer against a real SSH server on loopback (the device's files) and the
// device simulator (its SCPI port, over which the device connects before a download).

#include "base/gui/qzDragElements.h"
#include "base/qzUtils.h"
#include "devices_gui_testutil.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "support/sshd/sshServer.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qz::devgui;

namespace {

TEST(DataExplorerRules, EntryNamesThatLeaveTheirFolderAreRefused)
{
    // An entry name comes from the device and becomes part of a local path, so both kinds of
    // separator are refused, whatever the platform. Two dots are refused as the whole name but
    // allowed inside one, as in "a..b.ylf".
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        { "log_20230415_120000.ylf", true },
        { "a..b.ylf", true },
        { ".hidden", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "../etc", false },
        { "sub/file", false },
        { "/abs", false },
        { "win\\path", false },
        { "..\\x", false },
        { "tab\there", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::IsSafePathElement(QString::fromUtf8(c.name)), c.safe) << c.name;
    // The NUL is joined in as a QChar because a C string would end at it, and the check would then
    // see just the harmless "nul".
    EXPECT_FALSE(qz::IsSafePathElement(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside")));
    // The archive folder of a device is never formed from an unsafe serial or tag.
    EXPECT_THROW(GlobalSettings()->Paths()->DeviceDataDir(QStringLiteral("../x"), 0, {}), qz::EArgumentException);
    EXPECT_THROW(GlobalSettings()->Paths()->DeviceDataDir(QStringLiteral("/etc"), 0, {}), qz::EArgumentException);
}

TEST(DataExplorerRules, DatesSizesAndPaths)
{
    // The date is the eight digits before an underscore, either at the start of the name or after
    // a prefix. Seven digits, a month 13 or a name without underscores fall back to 1 January 1970
    // instead of failing.
    struct DateCase {
        const char* name;
        QDate date;
    } dates[] = {
        { "log_20230415_120000.ylf", QDate(2023, 4, 15) },
        { "data_20230415_083000.ylfz", QDate(2023, 4, 15) },
        { "20231231_x", QDate(2023, 12, 31) },
        { "log_2023041_1.ylf", QDate(1970, 1, 1) }, // too short
        { "log_20231340_1.ylf", QDate(1970, 1, 1) }, // no date
        { "nounderscore.ylf", QDate(1970, 1, 1) },
    };
    for (const DateCase& c : dates) {
        const TDateTime d = DateOfDeviceFileName(QString::fromLatin1(c.name));
        // A TDateTime counts days from 30 December 1899, and the cast drops the time of day. 15
        // April 2023 is day 45031, and the fallback date is day 25569.
        EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(d)), c.date) << c.name;
    }
    const QLocale german(QLocale::German, QLocale::Germany);
    // The locale is passed in so that the decimal comma does not depend on the machine. The unit
    // changes exactly at 1024, and megabytes are kept beyond 1024 of them: 1536 MB is not turned
    // into a larger unit.
    EXPECT_EQ(SizeText(1023, german), "1023,00 Byte");
    EXPECT_EQ(SizeText(1024, german), "1,00 kB");
    EXPECT_EQ(SizeText(1048576, german), "1,00 MB");
    EXPECT_EQ(SizeText(1536 * 1048576LL, german), "1536,00 MB");
    EXPECT_EQ(ExplorerRoot(""), "/");
    // The root ends in a slash so that EntryPath can append the parts directly.
    EXPECT_EQ(ExplorerRoot("/sde"), "/sde/");
    EXPECT_EQ(EntryPath("/sde/", { "a", "b.ylf" }), "/sde/a/b.ylf");
    // Empty parts are skipped; joining them would give "//x".
    EXPECT_EQ(EntryPath("/", { "", "x" }), "/x");
}

class DataExplorerTest : public guitest::DeviceWindowTest {
protected:
    // The SSH server is started once for the whole suite and shared by its tests, which is why it
    // is static and why SetUp has to rebuild the folder it serves.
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
        DeviceWindowTest::SetUp();
        ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN1","replies":{"SYSTem:NAME?":"\"Logger 1\""}}]})"))
            << sim.error().toStdString();
        // The same folder has two names: /data/sde is how the device's users see it over SFTP, and
        // sde is its place on this machine, where the tests prepare and check files directly.
        GlobalSettings()->Settings()->SetDefaultExplorerRoot("/data/sde");
        sde = server->dataDir() + "/sde";
        // An earlier test may have uploaded, renamed or deleted here, so the folder starts from
        // nothing.
        QDir(sde).removeRecursively();
        QDir().mkpath(sde + "/Sub");
        QDir().mkpath(sde + "/empty");
        qztest::writeFile(sde + "/log_20230415_120000.ylf", "ylf-1");
        qztest::writeFile(sde + "/notes.txt", QByteArray(1023, 'n'));
        qztest::writeFile(sde + "/Sub/inner_20230101_000000.ylf", "inner");
        // A backslash is an ordinary character in a Linux file name, so the server can really hold
        // this entry, which the explorer must refuse.
        qztest::writeFile(sde + "/bad\\name.ylf", "x");
        ::symlink("notes.txt", QFile::encodeName(sde + "/link").constData());
        // A packed recording: gzip of a small file.
        qztest::writeFile(dir.filePath("data_20230416_083000.ylf"), "packed recording");
        QProcess gz;
        // The suffix "z" without a dot turns .ylf into .ylfz, and -k keeps the source file.
        gz.start("gzip", { "-k", "-S", "z", dir.filePath("data_20230416_083000.ylf") });
        ASSERT_TRUE(gz.waitForFinished(10000) && gz.exitCode() == 0);
        ASSERT_TRUE(QFile::copy(dir.filePath("data_20230416_083000.ylfz"), sde + "/data_20230416_083000.ylfz"));
        // Comes after the last file has been placed, so that it covers the complete folder. A file
        // added later needs its own call, as in the large download.
        server->handToUser(sde);

        device.SetSerialnumber("SN1");
        device.SetDeviceName("Logger 1");
        device.SetIPAdress(sim.address());
        device.SetSCPIPort(sim.scpiPort());
        device.SetUsername(server->user());
        device.SetPassword(server->password());
        device.SCPIClient()->FTP()->SetSFTPPort(server->port());
        // The form works on this object and not on a snapshot: a serial changed later through the
        // device takes effect in the form.
        form.SetDevice(&device);
    }
    void TearDown() override
    {
        // Ends the SFTP session before the base class takes down the rest of the test environment.
        device.SCPIClient()->DisconnectFTP();
        DeviceWindowTest::TearDown();
    }
    // Searches the whole tree by name alone, so it also finds entries in subfolders, provided
    // their folder has been listed already.
    QTreeWidgetItem* item(const QString& name) const
    {
        for (QTreeWidgetItemIterator it(form.Tree()); *it; ++it)
            if ((*it)->text(TFormDataExplorer::colName) == name)
                return *it;
        return nullptr;
    }
    void select(const QStringList& names)
    {
        form.Tree()->clearSelection();
        for (const QString& n : names) {
            QTreeWidgetItem* i = item(n);
            ASSERT_NE(i, nullptr) << n.toStdString();
            i->setSelected(true);
            // Makes the item current without dropping the earlier selections. The last name in the
            // list therefore ends up focused, which decides the target of an upload or a rename.
            form.Tree()->setCurrentItem(i, 0, QItemSelectionModel::Select);
        }
    }
    QStringList topNames() const
    {
        QStringList out;
        for (int i = 0; i < form.Tree()->topLevelItemCount(); ++i)
            out << form.Tree()->topLevelItem(i)->text(0);
        return out;
    }
    // The archive path of a local copy: device serial, then the day from the file name, then the
    // name.
    QString dated(const QString& day, const QString& name) const { return archive("SN1") + "/" + day + "/" + name; }

    static qztest::SshServer* server;
    QString sde;
    qztest::DeviceSimulator sim;
    // Declared before the form, so it is destroyed after it and the form's pointer to it stays
    // valid for the form's whole life.
    TNuvoDevice device;
    TFormDataExplorer form;
};
qztest::SshServer* DataExplorerTest::server = nullptr;

TEST_F(DataExplorerTest, ListsLazilyWithoutLinksOrUnsafeNames)
{
    form.FillTree();
    // Five of the seven entries remain: the symbolic link and the name with the backslash are
    // missing. The order ignores case, otherwise "Sub" would come first.
    EXPECT_EQ(topNames(),
        (QStringList { "data_20230416_083000.ylfz", "empty", "log_20230415_120000.ylf", "notes.txt", "Sub" }));
    // A refused name is not dropped silently; a warning in the log names it.
    EXPECT_TRUE(log.at(lml_warning).join("\n").contains("bad\\name.ylf"));
    EXPECT_EQ(TFormDataExplorer::Image(item("Sub")), eiFolder);
    EXPECT_EQ(TFormDataExplorer::Image(item("log_20230415_120000.ylf")), eiYlf);
    EXPECT_EQ(TFormDataExplorer::Image(item("data_20230416_083000.ylfz")), eiYlfz);
    EXPECT_EQ(TFormDataExplorer::Image(item("notes.txt")), eiOther);
    EXPECT_EQ(item("notes.txt")->text(TFormDataExplorer::colSize), SizeText(1023));
    // Listing opens the SFTP connection itself and closes it again afterwards.
    EXPECT_FALSE(device.SCPIClient()->FTP()->Connected());

    // Expanding a folder lists it.
    EXPECT_EQ(item("Sub")->childCount(), 0);
    item("Sub")->setExpanded(true);
    ASSERT_EQ(item("Sub")->childCount(), 1);
    EXPECT_EQ(item("Sub")->child(0)->text(0), "inner_20230101_000000.ylf");
    EXPECT_EQ(TFormDataExplorer::Image(item("Sub")), eiFolderOpen);
    EXPECT_EQ(form.EntryPath(item("inner_20230101_000000.ylf")), "/data/sde/Sub/inner_20230101_000000.ylf");
}

// A serial that would leave the archive refuses the device: nothing is listed, nothing is written
// anywhere, and the user is told why.
TEST_F(DataExplorerTest, ADeviceWhoseSerialLeavesTheArchiveIsRefused)
{
    form.FillTree();
    // Covers a relative path, an absolute one, the bare parent folder, an embedded NUL and a climb
    // over several levels into a hidden folder.
    const QStringList bad { "../x", "/etc", "..", QStringLiteral("SN") + QChar(0) + QStringLiteral("1"),
        "../../../.config/autostart" };
    for (const QString& serial : bad) {
        SCOPED_TRACE(serial.toStdString());
        prompts.clear();
        // Each round first lists with a good serial, because the download needs a selected entry
        // to act on. The serial is then switched under the filled tree, so the check has to happen
        // at the time of use and not just on listing.
        device.SetSerialnumber("SN1");
        form.FillTree();
        select({ "log_20230415_120000.ylf" });
        device.SetSerialnumber(serial);
        EXPECT_FALSE(form.DoFileDownload({}, {}));
        form.ActionShowDataFolder()->trigger();
        form.FillTree();
        EXPECT_EQ(form.Tree()->topLevelItemCount(), 0);
        const QStringList shown = prompts.texts(qz::ScriptedPrompts::CallKind::Message);
        // One message for each of the three attempts: download, showing the data folder and
        // filling the tree.
        EXPECT_EQ(shown.filter("ist als Ordner- oder Dateiname nicht zulässig").size(), 3)
            << shown.join('\n').toStdString();
        EXPECT_TRUE(form.LocalFileName("log_20230415_120000.ylf").isEmpty());
    }
    EXPECT_TRUE(desktop.requests().isEmpty());
    // Nothing arrived anywhere below the test's folder (the archive and everything above it).
    QStringList written;
    // Hidden files are included because one of the serials points into a folder that starts with a
    // dot.
    for (QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        if (it.next().contains("log_20230415"))
            written << it.filePath();
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

TEST_F(DataExplorerTest, DownloadsIntoDatedArchiveFoldersAndUnpacks)
{
    form.FillTree();
    select({ "log_20230415_120000.ylf", "data_20230416_083000.ylfz" });
    EXPECT_TRUE(form.DoFileDownload({}, {}));
    EXPECT_EQ(qztest::readFile(dated("20230415", "log_20230415_120000.ylf")), "ylf-1");
    // The packed file is stored under its name without the final "z", in the folder of its own
    // date, and the packed form is not kept.
    EXPECT_EQ(qztest::readFile(dated("20230416", "data_20230416_083000.ylf")), "packed recording");
    EXPECT_FALSE(QFileInfo::exists(dated("20230416", "data_20230416_083000.ylfz")));
    EXPECT_EQ(QDir(archive("SN1") + "/20230415").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "log_20230415_120000.ylf" }); // no temporary file left
    EXPECT_EQ(TFormDataExplorer::Image(item("log_20230415_120000.ylf")), eiLocalCopy);
    // The remote entry is data_20230416_083000.ylfz but its local copy ends in .ylf, so the
    // marking has to look for the unpacked name.
    EXPECT_EQ(TFormDataExplorer::Image(item("data_20230416_083000.ylfz")), eiLocalCopy);
    EXPECT_EQ(GlobalSettings()->Paths()->GetDataDeviceName("SN1"), "Logger 1");

    // The drag carries the local copies of the selected files only.
    select({ "log_20230415_120000.ylf", "data_20230416_083000.ylfz", "notes.txt" });
    auto payload = form.CreateDragPayload();
    ASSERT_TRUE(payload);
    // notes.txt was not downloaded and drops out. The files come in the order of the tree, not in
    // the order in which they were selected.
    EXPECT_EQ(payload->Filenames(),
        (QStringList { dated("20230416", "data_20230416_083000.ylf"), dated("20230415", "log_20230415_120000.ylf") }));
    select({ "notes.txt" });
    // Without any local copy there is no payload at all, rather than an empty one.
    EXPECT_FALSE(form.CreateDragPayload());

    form.ActionShowDataFolder()->trigger();
    ASSERT_EQ(desktop.requests().size(), 1);
    EXPECT_EQ(QDir(desktop.requests()[0].target).absolutePath(), QDir(archive("SN1")).absolutePath());
}

// A local copy that cannot be made fails the download: here a folder stands where the file would
// go (the user agreed to replace it); the other selected file still arrives.
TEST_F(DataExplorerTest, ACopyThatCannotBeMadeFailsTheDownload)
{
    const QString blocked = dated("20230415", "log_20230415_120000.ylf");
    // The folder is given content because an empty one could simply be removed to make room for
    // the file.
    QDir().mkpath(blocked + "/inhalt");
    qztest::writeFile(blocked + "/inhalt/x", "x");
    form.FillTree();
    select({ "log_20230415_120000.ylf", "data_20230416_083000.ylfz" });
    // One answer is enough, since the packed recording has no local counterpart that would raise a
    // question.
    prompts.answerQuestion(qz::pbYes);
    EXPECT_FALSE(form.DoFileDownload({}, {}));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(qztest::readFile(dated("20230416", "data_20230416_083000.ylf")), "packed recording");
    // The single entry is the blocking folder itself, which has the name of the file.
    EXPECT_EQ(QDir(archive("SN1") + "/20230415").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "log_20230415_120000.ylf" }); // no temporary file left
}

TEST_F(DataExplorerTest, AnExistingLocalFileStaysUntilTheUserAgrees)
{
    const QString local = dated("20230415", "log_20230415_120000.ylf");
    QDir().mkpath(QFileInfo(local).path());
    qztest::writeFile(local, "meine Version");
    const QString unpacked = dated("20230416", "data_20230416_083000.ylf");
    QDir().mkpath(QFileInfo(unpacked).path());
    qztest::writeFile(unpacked, "schon entpackt");
    form.FillTree();
    select({ "log_20230415_120000.ylf", "data_20230416_083000.ylfz" });
    // One question for each file that exists locally. For the packed recording the conflict is
    // with the unpacked name, so that is the file placed above.
    prompts.answerQuestion(qz::pbNo).answerQuestion(qz::pbNo);
    // Keeping the local files is the user's choice and does not count as a failed download.
    EXPECT_TRUE(form.DoFileDownload({}, {}));
    EXPECT_EQ(qztest::readFile(local), "meine Version");
    EXPECT_EQ(qztest::readFile(unpacked), "schon entpackt");
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Question).size(), 2);

    // The questions come in the tree's order: the packed file first.
    prompts.answerQuestion(qz::pbNo).answerQuestion(qz::pbYes);
    form.DoFileDownload({}, {});
    EXPECT_EQ(qztest::readFile(local), "ylf-1");
    EXPECT_EQ(qztest::readFile(unpacked), "schon entpackt");

    // "Lokal speichern als": one entry only, and a file.
    select({ "log_20230415_120000.ylf", "notes.txt" });
    // The recorded prompts are cleared before each attempt, so that the comparison sees the
    // message of this attempt alone.
    prompts.clear();
    form.ActionSaveAs()->trigger();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Zum Speichern der Datei darf nur ein Eintrag ausgewählt sein." });
    select({ "Sub" });
    prompts.clear();
    form.ActionSaveAs()->trigger();
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Zum Download dürfen nur Dateien und keine Verzeichnis ausgewählt werden." });
    select({ "notes.txt" });
    prompts.clear();
    // The answer lies outside the archive, in a folder this test does not create; the copy goes
    // exactly there.
    prompts.answerFile(dir.filePath("chosen/kopie.txt"));
    form.ActionSaveAs()->trigger();
    EXPECT_EQ(qztest::readFile(dir.filePath("chosen/kopie.txt")), QByteArray(1023, 'n'));
}

TEST_F(DataExplorerTest, UploadRenameAndDeleteAfterTheQuestion)
{
    form.FillTree();
    // Upload into the focused folder.
    const QString up = dir.filePath("hoch.ylf");
    qztest::writeFile(up, "hochgeladen");
    select({ "Sub" });
    prompts.answerFile(up);
    form.ActionUpload()->trigger();
    EXPECT_EQ(qztest::readFile(sde + "/Sub/hoch.ylf"), "hochgeladen");
    EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join("; ").toStdString();

    // Rename: a name with a separator or ".." is refused; the same name in other case does nothing.
    for (const char* bad : { "../outside.ylf", "a/b.ylf", "..", "x\\y" }) {
        // The entry is selected again for each name, so that every attempt starts with the same
        // focused file.
        select({ "notes.txt" });
        prompts.answerInput(QString::fromLatin1(bad));
        form.ActionRename()->trigger();
    }
    // One message for each of the four refused names; the upload before them showed none.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message).size(), 4);
    EXPECT_TRUE(QFileInfo::exists(sde + "/notes.txt"));
    // This is where "../outside.ylf" would have landed had the name been joined to the folder.
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + "/outside.ylf"));
    prompts.answerInput("NOTES.TXT");
    form.ActionRename()->trigger();
    EXPECT_EQ(item("notes.txt")->text(0), "notes.txt");
    prompts.answerInput("notizen.txt");
    form.ActionRename()->trigger();
    EXPECT_TRUE(QFileInfo::exists(sde + "/notizen.txt"));
    EXPECT_EQ(item("notizen.txt") != nullptr, true);

    // Delete: nothing without consent; then the file goes and the non-empty folder stays.
    select({ "notizen.txt", "Sub" });
    prompts.answerQuestion(qz::pbNo);
    form.ActionDelete()->trigger();
    EXPECT_TRUE(QFileInfo::exists(sde + "/notizen.txt"));
    // Sub still holds its own file and the uploaded one, so deleting it must fail, while "empty"
    // can go. The failure of one entry does not hold up the others.
    select({ "notizen.txt", "Sub", "empty" });
    prompts.answerQuestion(qz::pbYes);
    // Cleared so that the error found below can come from this deletion alone.
    log.clear();
    form.ActionDelete()->trigger();
    EXPECT_FALSE(QFileInfo::exists(sde + "/notizen.txt"));
    EXPECT_FALSE(QFileInfo::exists(sde + "/empty"));
    EXPECT_TRUE(QFileInfo::exists(sde + "/Sub/hoch.ylf"));
    EXPECT_TRUE(log.at(lml_error).contains(
        "Verzeichnis konnte nicht gelöscht werden! Es können nur leere Verzeichnisse gelöscht werden."));
    EXPECT_EQ(topNames(), (QStringList { "data_20230416_083000.ylfz", "log_20230415_120000.ylf", "Sub" }));
}

TEST_F(DataExplorerTest, LargeFileDownloadIntoTheArchive)
{
    const QString big = sde + "/big_20230417_101010.ylf";
    {
        // The block around this file closes it, and so flushes it, before it is handed over and
        // listed.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 7 + 3) & 0xff);
        for (int i = 0; i < 200; ++i) {
            // The byte pattern is the same in each block, so the first byte carries the block
            // number. Numbers 0 to 199 fit in a byte without repeating, and a lost, doubled or
            // swapped block changes the hash.
            block[0] = char(i);
            ASSERT_EQ(f.write(block), block.size());
        }
    }
    server->handToUser(big);
    form.FillTree();
    select({ "big_20230417_101010.ylf" });
    EXPECT_EQ(item("big_20230417_101010.ylf")->text(TFormDataExplorer::colSize), SizeText(200LL << 20));
    EXPECT_TRUE(form.DoFileDownload({}, {}));
    const QString local = dated("20230417", "big_20230417_101010.ylf");
    // Checked before hashing, so that a truncated download shows up as a size of less than
    // 209715200 bytes and not just as a different hash.
    ASSERT_EQ(QFileInfo(local).size(), 200LL << 20);
    auto hash = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QCryptographicHash h(QCryptographicHash::Sha256);
        // Reads from the open file in pieces, so the 200 MB are not held in memory.
        h.addData(&f);
        return h.result();
    };
    EXPECT_EQ(hash(local), hash(big));
}

} // namespace
