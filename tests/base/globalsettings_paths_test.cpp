/*
 * Checks where the programs keep their files and how the global settings fill in what is missing.
 * The first tests cover TvrkGlobalPaths: data folders by device, tag and date, the search in the
 * archive, the list of known devices with its file, and the fallback when a folder cannot be
 * written. The last ones cover TvrkGlobalSettings: the log level, the lists that belong to the
 * bookmarks and the hooks. The fixture redirects the special folders into a temporary one, so real
 * folders can be created and blocked.
 */
#include "globalsettings_fixture.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "support/testutil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Counts the days with QDate instead of qz::EncodeDate, so the expected dates do not depend on the
// code under test. A fraction of 0.75 means 18:00.
TDateTime dateOf(int y, int m, int d, double fraction = 0)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + fraction;
}

} // namespace

TEST_F(GlobalSettingsHome, DeviceDataDirTable)
{
    TvrkGlobalPaths p(QStringLiteral("de.Travenor.test"));
    EXPECT_EQ(p.DataDir(), path("public/nuvoDevices/Data/"));
    EXPECT_EQ(p.LogDir(), path("public/nuvoDevices/Log"));
    // Given without a slash at the end, the folder comes back with one.
    p.SetDataDir(QStringLiteral("/arch"));
    EXPECT_EQ(p.DataDir(), QStringLiteral("/arch/"));

    // The tag and the date each add a folder level only when they apply. The date must lie after
    // 2000-01-01 00:00: that moment itself adds nothing, one minute later, 1/1440 of a day, adds
    // 20000101. The time of day does not appear in the name.
    const struct {
        const char* name;
        bool tagSubdirs;
        TDateTime date;
        const char* tag;
        const char* expected;
    } rows[] = {
        { "tag and date", true, dateOf(2024, 3, 7, 0.75), "T", "/arch/Archive/A1/T/20240307/" },
        { "date 0", true, 0, "T", "/arch/Archive/A1/T/" },
        { "tag sub-folders off", false, dateOf(2024, 3, 7), "T", "/arch/Archive/A1/20240307/" },
        { "empty tag", true, dateOf(2024, 3, 7), "", "/arch/Archive/A1/20240307/" },
        { "exactly 2000-01-01 00:00 is not after it", true, dateOf(2000, 1, 1), "", "/arch/Archive/A1/" },
        { "one minute later", true, dateOf(2000, 1, 1, 1.0 / 1440), "", "/arch/Archive/A1/20000101/" },
    };
    for (const auto& r : rows) {
        p.SetUseTagSubdirs(r.tagSubdirs);
        EXPECT_EQ(p.DeviceDataDir(QStringLiteral("A1"), r.date, QLatin1String(r.tag)), QLatin1String(r.expected))
            << r.name;
    }
    // Asking for a device folder only puts the path together; CalculatedDataDir below also creates
    // its folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/arch")));
    EXPECT_EQ(p.DeviceTriggerDir(), QStringLiteral("/arch/Trigger/"));

    p.SetDataDir(path("data"));
    EXPECT_EQ(p.CalculatedDataDir(), path("data/Calculated/"));
    EXPECT_TRUE(QFileInfo(path("data/Calculated")).isDir());
}

TEST_F(GlobalSettingsHome, FileExistsInArchiveTable)
{
    // A folder with a matching name, which must not count as a file.
    QDir().mkpath(path("a/folder.ylfz"));
    qztest::writeFile(path("a/x.ylf"), "1");
    qztest::writeFile(path("a/both.ylfz"), "1");
    qztest::writeFile(path("a/both.ylf"), "1");
    qztest::writeFile(path("a/plain"), "1");
    qztest::writeFile(path("a/dots.v1.ylf"), "1");

    // When the file itself is missing, its last extension is replaced by .ylf and that name is
    // tried: dots.v1.csv leads to dots.v1.ylf. If both files exist, the one asked for wins.
    const struct {
        const char* name;
        const char* file;
        bool found;
        const char* real;
    } rows[] = {
        { "only the .ylf exists", "a/x.ylfz", true, "a/x.ylf" },
        { "the file itself", "a/both.ylfz", true, "a/both.ylfz" },
        { "no extension", "a/plain", true, "a/plain" },
        { "missing, no .ylf", "a/none.ylfz", false, "" },
        { "only the last extension is replaced", "a/dots.v1.csv", true, "a/dots.v1.ylf" },
        { "a folder is no file", "a/folder.ylfz", false, "" },
    };
    for (const auto& r : rows) {
        // Starts with a leftover text to prove that a failed search empties the result.
        QString real = QStringLiteral("stale");
        EXPECT_EQ(TvrkGlobalPaths::FileExistsInArchive(path(QLatin1String(r.file)), real), r.found) << r.name;
        EXPECT_EQ(real, r.found ? path(QLatin1String(r.real)) : QString()) << r.name;
    }
}

TEST_F(GlobalSettingsHome, DataDevicesAndTheirFile)
{
    TvrkGlobalPaths p(QStringLiteral("de.Travenor.test"));
    p.SetDataDir(path("data"));
    p.SaveDataInfo();
    EXPECT_FALSE(QFileInfo::exists(path("data"))) << "no folder for an empty list";

    p.AddDataDevice("A1", "Halle 3");
    p.AddDataDevice("B2", "Prüfstand");
    p.AddDataDevice("a1", "Halle 4"); // serial numbers compare without regard to case
    // The third call found A1 in spite of the different case and replaced the entry at its place,
    // including the spelling of the serial number.
    EXPECT_EQ(p.DataInfo()->Devices(), QStringList({ "a1=Halle 4", "B2=Prüfstand" }));
    EXPECT_EQ(p.GetDataDeviceName("A1"), QStringLiteral("Halle 4"));
    p.SaveDataInfo();

    QByteArray out;
    ASSERT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
print(r.tag, r.get('version'), repr(r.find('DataInfo').get('Devices')))
)"),
                  { path("data/datainfo.xml") }, &out),
        0);
    EXPECT_EQ(QString::fromUtf8(out.trimmed()), QStringLiteral("ObjectStore 2 'a1=Halle 4\\r\\nB2=Prüfstand\\r\\n'"));

    // An empty name makes the serial number stand in for it, just as for the unknown device C3.
    // This change is not saved, so the object loaded below still finds Halle 4.
    p.AddDataDevice("A1", "");
    EXPECT_EQ(p.GetDataDeviceName("A1"), QStringLiteral("A1"));
    EXPECT_EQ(p.GetDataDeviceName("C3"), QStringLiteral("C3"));

    TvrkGlobalPaths back(QStringLiteral("de.Travenor.test"));
    back.SetDataDir(path("data"));
    back.LoadDataInfo();
    EXPECT_EQ(back.GetDataDeviceName("A1"), QStringLiteral("Halle 4"));
    EXPECT_EQ(back.GetDataDeviceName("b2"), QStringLiteral("Prüfstand"));
}

TEST_F(GlobalSettingsHome, SettingsFolderFallsBackWhenItCannotBeWritten)
{
    TvrkGlobalPaths p(QStringLiteral("de.Travenor.test"));
    EXPECT_EQ(p.SettingsFilePath(), path("roaming/de.Travenor.test/settings/"));
    EXPECT_EQ(p.DesktopFilePath(), path("roaming/de.Travenor.test/desktops/"));
    // No probe file may stay behind in the folder after the path has been asked for.
    EXPECT_FALSE(QFileInfo::exists(path("roaming/de.Travenor.test/settings/qzTestFile.txt")));

    // A plain file where the folder should be: chmod would not stop root, this does.
    QDir(path("roaming/de.Travenor.test/settings")).removeRecursively();
    qztest::writeFile(path("roaming/de.Travenor.test/settings"), "kein Ordner");
    // With the roaming folder blocked by a file, the same sub-folder under documents is used and
    // created.
    EXPECT_EQ(p.SettingsFilePath(), path("documents/de.Travenor.test/settings/"));
    EXPECT_TRUE(QFileInfo(path("documents/de.Travenor.test/settings")).isDir());
    EXPECT_EQ(p.DesktopFilePath(), path("roaming/de.Travenor.test/desktops/")) << "checked on every call";

    // The whole roaming root blocked as well as the documents fallback: the folder error.
    qztest::writeFile(path("documents/de.Travenor.test/desktops"), "kein Ordner");
    // The folder has to go first, because a file cannot be written under the name of an existing
    // folder.
    QDir(path("roaming/de.Travenor.test/desktops")).removeRecursively();
    qztest::writeFile(path("roaming/de.Travenor.test/desktops"), "kein Ordner");
    // Once both places are blocked there is nothing left to fall back to, and the call throws.
    EXPECT_THROW(p.DesktopFilePath(), qz::EFileError);

    // Reports live under the common folder and are not affected by the blocked ones.
    EXPECT_EQ(p.ReportsFilePath(), path("common/de.Travenor.test/reports/"));
}

TEST_F(GlobalSettingsHome, UploadAndDownloadFoldersAreComputedWhenEmpty)
{
    TvrkGlobalPaths p(QStringLiteral("de.Travenor.test"));
    EXPECT_EQ(p.DocumentsUploadDir(), path("documents/de.Travenor.test/upload/"));
    EXPECT_TRUE(QFileInfo(path("documents/de.Travenor.test/upload")).isDir());
    // A folder that was set is returned as it is and is not created; only the empty setting leads
    // to a computed folder.
    p.SetDocumentsDownloadDir(QStringLiteral("/anders/"));
    EXPECT_EQ(p.DocumentsDownloadDir(), QStringLiteral("/anders/"));
    EXPECT_FALSE(QFileInfo::exists(path("documents/de.Travenor.test/download")));
}

TEST_F(GlobalSettingsHome, TranslateDataDirTable)
{
    // Only whole names are translated, without regard to case: ARCHIVE becomes Archiv, but
    // Archive2 stays as it is.
    const struct {
        const char* folder;
        const char* shown;
    } rows[] = {
        { "Archive", "Archiv" },
        { "ARCHIVE", "Archiv" },
        { "calculated", "Berechnet" },
        { "Trigger", "Trigger" },
        { "export", "Export" },
        { "Archiv", "Archiv" },
        { "Other", "Other" },
        { "Archive2", "Archive2" },
        { "", "" },
    };
    for (const auto& r : rows)
        EXPECT_EQ(TvrkGlobalPaths::TranslateDataDir(QLatin1String(r.folder)), QString::fromUtf8(r.shown)) << r.folder;
}

TEST_F(GlobalSettingsHome, GlobalLogLevelIsTheLoggersLevel)
{
    GlobalLogger()->SetLogMessageLevel(lml_debuglowest);
    TvrkGlobalSettings s;
    // The constructor overwrites the level set just before, so a level meant to last must be set
    // after the settings exist.
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_info) << "creating the settings sets the level";
    GlobalLogger()->SetLogMessageLevel(lml_warning);
    // The property has no value of its own here: it reads the level straight from the logger, and
    // writing it changes the logger.
    EXPECT_EQ(s.property("GlobalLogLevel").value<qzLog::TqzLogMessageLevel>(), lml_warning);
    EXPECT_TRUE(s.setProperty("GlobalLogLevel", QVariant::fromValue(qzLog::lml_debug)));
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_debug);
    s.SetGlobalLogLevel(lml_error);
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_error);
}

TEST_F(GlobalSettingsHome, SynchronizeRESTApiPadsEveryListToTheBookmarks)
{
    // The number of URLs is the target length. With 3, 2, 1 and 0 entries the three other lists
    // all grow to 3; with one URL, three users stay three and only the empty role list grows to 1.
    const struct {
        const char* name;
        int urls, users, passwords, roles;
        int expectUsers, expectPasswords, expectRoles;
    } rows[] = {
        { "3 urls, 2 users, 1 password", 3, 2, 1, 0, 3, 3, 3 },
        { "users already match", 3, 3, 1, 1, 3, 3, 3 },
        { "all match", 2, 2, 2, 2, 2, 2, 2 },
        { "longer lists are left alone", 1, 3, 2, 0, 3, 2, 1 },
        { "no bookmarks", 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& r : rows) {
        TvrkGlobalSettings s;
        const auto fill = [](QStringList& l, int n, const char* prefix) {
            for (int i = 0; i < n; ++i)
                l << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i);
        };
        fill(s.RegisteredURLs(), r.urls, "http://127.0.0.1/");
        fill(s.RegisteredURLUsernames(), r.users, "u");
        fill(s.RegisteredURLPasswords(), r.passwords, "p");
        fill(s.RegisteredURLRoles(), r.roles, "r");
        s.SynchronizeRESTApi();
        EXPECT_EQ(s.RegisteredURLs().size(), r.urls) << r.name;
        EXPECT_EQ(s.RegisteredURLUsernames().size(), r.expectUsers) << r.name;
        EXPECT_EQ(s.RegisteredURLPasswords().size(), r.expectPasswords) << r.name;
        EXPECT_EQ(s.RegisteredURLRoles().size(), r.expectRoles) << r.name;
        // Padding must add at the end, so the first password keeps its place beside its URL.
        if (r.passwords > 0) {
            EXPECT_EQ(s.RegisteredURLPasswords().first(), QStringLiteral("p0")) << r.name << ": entries stay";
        }
    }
}

TEST_F(GlobalSettingsHome, HooksPlugInTheLaterParts)
{
    // Built before any hook is set, so it shows the built-in folders and still has an object for
    // the stored devices.
    TvrkGlobalSettings plain;
    EXPECT_EQ(plain.DefaultScriptDir(), path("public/nuvoDevices/Script/"));
    EXPECT_EQ(plain.DefaultDialogDir(), path("public/nuvoDevices/Dialogs/"));
    EXPECT_EQ(plain.DefaultExplorerRoot(), QStringLiteral("/sde/"));
    ASSERT_NE(plain.StoredDevices(), nullptr);

    qz::GlobalSettingsHooks hooks;
    hooks.scriptDir = [] { return QStringLiteral("/s/"); };
    hooks.dialogsDir = [] { return QStringLiteral("/d/"); };
    hooks.makeStoredDevices = [] {
        // The caller receives ownership through the unique_ptr; the concrete type is needed first
        // to fill the list.
        auto o = std::make_unique<TvrkGlobalDataInfo>();
        o->Devices() << "X=1";
        return std::unique_ptr<QObject>(std::move(o));
    };
    // The hooks must be in place before the collector is created, since its settings are to use
    // them.
    qz::setGlobalSettingsHooks(hooks);
    TvrkGlobalSettingCollector c;
    EXPECT_EQ(c.Settings()->DefaultScriptDir(), QStringLiteral("/s/"));
    EXPECT_EQ(c.Settings()->DefaultDialogDir(), QStringLiteral("/d/"));
    c.SaveToFile();
    // The object made by the hook is saved with the rest; its line end is written as character
    // references, which keeps it intact inside an XML attribute.
    EXPECT_TRUE(qztest::readFile(c.GetFilename()).contains("<StoredDevices Devices=\"X=1&#13;&#10;\""));
}
