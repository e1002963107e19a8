/*
 * Saves settings through one TvrkGlobalSettingCollector and loads them through a second one, so
 * the values have to travel through the files in the test home. The tests then read the raw bytes
 * as well, because a password must come back in clear from the collector while its plain text
 * stays out of the file and the log. Encryption depends on a key file and on keys held in memory,
 * so a test that swaps the key file also has to call forgetSecretKeys. Other tests damage a file,
 * hold Ctrl or bind a window, and check which values are taken and what the next save writes.
 */
#include "globalsettings_fixture.h"

#include "support/testutil.h"

#include <QDir>
#include <QFile>

namespace {

// Every log line written while it lives.
struct LogCapture {
    TqzLoggerListener listener;
    QStringList lines;
    // The callback stores this, so a LogCapture has to stay where it was built; a moved or copied
    // one would still append to the first object's lines.
    LogCapture()
    {
        // Without the lowest level, debug messages could be filtered out before they reach the
        // listener, and a password in one of them would go unnoticed. The level belongs to the
        // global logger and outlasts this object.
        GlobalLogger()->SetLogMessageLevel(lml_debuglowest);
        listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { lines << s; };
    }
};

// The tests use these by position: 0 and 1 for the servers, 2 dashboard, 3 proxy, 4 device, 5
// default device password. Each text is different, so a hit in the file or the log tells which
// password leaked.
const QStringList kSecrets
    = { QStringLiteral("srv-geheim-1"), QStringLiteral("srv-geheim-2"), QStringLiteral("dash-geheim"),
          QStringLiteral("proxy-geheim"), QStringLiteral("geraet-geheim"), QStringLiteral("standard-neu") };

// Structure of the settings file as an outside XML reader sees it.
QString describeFile(const QString& file)
{
    QByteArray out;
    // Gathers three single password attributes, then the non-empty server lines, then the part
    // after the first '=' of each device line, so a value that itself contains '=' stays whole.
    // The round trip below gives 3 + 2 + 1 = 6. A missing element or attribute raises an exception
    // in the script, which shows as an exit code other than 0.
    EXPECT_EQ(qztest::runPython(QStringLiteral(R"(
import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
g = r.find('vrkglobals')
s = g.find('Settings')
pw = [s.get('DashboardPassword'), s.get('ProxyPassword'), g.find('DeviceLogins').get('DefaultPassword')]
pw += [l for l in s.get('RegisteredURLPasswords').split('\r\n') if l]
pw += [l.split('=', 1)[1] for l in g.find('DeviceLogins').get('DevicePasswords').split('\r\n') if l]
print(r.tag, r.get('version'), sorted(c.tag for c in g), sorted(c.tag for c in s))
print(all(p.startswith('enc:v1:') for p in pw), len(pw))
print(s.get('RegisteredURLs').split('\r\n'), g.find('DeviceLogins').get('DeviceUsers').split('\r\n'))
print(g.find('MainFormPos').attrib['WindowState'], s.find('MapSettings').get('TrackColor'), s.get('GlobalLogLevel'))
)"),
                  { file }, &out),
        0);
    return QString::fromUtf8(out);
}

} // namespace

// Fills one collector with values of several kinds, checks the written file from outside, then
// loads it into a fresh collector.
TEST_F(GlobalSettingsHome, RoundTripKeepsEveryValueAndNoPasswordInClear)
{
    // Created before the first collector, so that the messages of building, saving and loading are
    // all covered by the check at the end.
    LogCapture log;
    {
        TvrkGlobalSettingCollector c;
        TvrkGlobalSettings* s = c.Settings();
        // The four server lists belong together by index: the second URL goes with "u2",
        // kSecrets[1] and the empty role.
        s->RegisteredURLs() << "http://127.0.0.1:1"
                            << "http://127.0.0.1:2";
        s->RegisteredURLUsernames() << "u1"
                                    << "u2";
        s->RegisteredURLPasswords() << kSecrets[0] << kSecrets[1];
        // The empty last role is deliberate input: it has to come back as an entry of its own, not
        // shorten the list to one.
        s->RegisteredURLRoles() << "admin"
                                << "";
        s->SetDashboardPassword(kSecrets[2]);
        s->SetProxyPassword(kSecrets[3]);
        s->SetProxyPort(3128);
        s->SetSkinName(QStringLiteral("Dunkel"));
        // 0.125 is a power of two and thus exact in binary, so the loaded value can be compared
        // without a tolerance.
        s->SetExportCSV_DeltaX(0.125);
        s->SetGlobalLogLevel(lml_debug);
        s->MapSettings()->SetTrackColor(0x00FF00);
        c.DeviceLogins()->SetUsername("A1", "root");
        c.DeviceLogins()->SetPassword("A1", kSecrets[4]);
        c.DeviceLogins()->SetDefaultPassword(kSecrets[5]);
        c.MainFormPos()->SetWindowState(TvrkMainFormPos::wsMaximized);
        c.Paths()->SetUseTagSubdirs(false);
        c.SaveToFile();
        EXPECT_EQ(c.GetFilename(), path("roaming/de.Travenor.kavrel/settings/default.settings.xml"));
    }
    const QString file = path("roaming/de.Travenor.kavrel/settings/default.settings.xml");
    const QByteArray bytes = qztest::readFile(file);
    // Searches the whole file as bytes, so a password would also be found in an attribute the
    // script does not look at.
    for (const QString& secret : kSecrets)
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();

    // The lists end with '' because the stored text closes each line with a line break, and
    // splitting leaves an empty rest. The colour 0x00FF00 is stored in decimal as 65280, the log
    // level and the window state by name. Child tags are sorted by the script, so their order in
    // the file does not matter.
    EXPECT_EQ(describeFile(file),
        QStringLiteral("ObjectStore 2 ['DeviceLogins', 'MainFormPos', 'Paths', 'Settings'] ['MapSettings', "
                       "'StoredDevices']\n"
                       "True 6\n"
                       "['http://127.0.0.1:1', 'http://127.0.0.1:2', ''] ['A1=root', '']\n"
                       "wsMaximized 65280 lml_debug\n"));

    // Moves the logger away from lml_debug, so that finding lml_debug again after the load proves
    // that loading applies the stored level to the global logger.
    GlobalLogger()->SetLogMessageLevel(lml_error);
    TvrkGlobalSettingCollector back;
    back.LoadFromFile();
    TvrkGlobalSettings* s = back.Settings();
    EXPECT_EQ(s->RegisteredURLPasswords(), QStringList({ kSecrets[0], kSecrets[1] }));
    EXPECT_EQ(s->RegisteredURLRoles(), QStringList({ "admin", "" }));
    EXPECT_EQ(s->DashboardPassword(), kSecrets[2]);
    EXPECT_EQ(s->ProxyPassword(), kSecrets[3]);
    EXPECT_EQ(s->ProxyPort(), 3128);
    EXPECT_EQ(s->SkinName(), QStringLiteral("Dunkel"));
    EXPECT_EQ(s->ExportCSV_DeltaX(), 0.125);
    EXPECT_EQ(GlobalLogger()->LogMessageLevel(), lml_debug);
    EXPECT_EQ(s->MapSettings()->TrackColor(), 0x00FF00);
    // Stored as "A1" and asked for as "a1": the lookup of a device ignores case.
    EXPECT_EQ(back.DeviceLogins()->Username("a1"), QStringLiteral("root"));
    EXPECT_EQ(back.DeviceLogins()->Password("A1"), kSecrets[4]);
    EXPECT_EQ(back.DeviceLogins()->DefaultPassword(), kSecrets[5]);
    EXPECT_EQ(back.MainFormPos()->WindowState(), TvrkMainFormPos::wsMaximized);
    EXPECT_FALSE(back.Paths()->UseTagSubdirs());

    // By now the capture has seen both directions, encrypting at the save and decrypting at the
    // load.
    for (const QString& line : log.lines) {
        for (const QString& secret : kSecrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// Starts from a file whose passwords are in clear: loading accepts them as they are, and the save
// that follows writes them encrypted.
TEST_F(GlobalSettingsHome, LegacyPlainPasswordsLoadAndAreProtectedAtTheNextSave)
{
    TvrkGlobalSettingCollector c;
    const QString file = c.GetFilename();
    // QFile::copy does not overwrite, so the fixture only arrives if no settings file exists here
    // yet.
    QFile::copy(qztest::fixturePath(QStringLiteral("base/fixtures/globalsettings-legacy-plain-passwords.xml")), file);
    // The copy takes over the permissions of its source. A read-only source would otherwise leave
    // a settings file that cannot be opened for writing.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    c.LoadFromFile();

    TvrkGlobalSettings* s = c.Settings();
    EXPECT_EQ(s->DashboardPassword(), QStringLiteral("alt-dashboard"));
    EXPECT_EQ(s->ProxyPassword(), QStringLiteral("alt-proxy"));
    EXPECT_EQ(c.DeviceLogins()->Password("B2"), QStringLiteral("alt-geheim-b2"));
    EXPECT_EQ(c.DeviceLogins()->DefaultPassword(), QStringLiteral("Werk-Standard"));
    // Three bookmarks: every list now has an entry for each.
    EXPECT_EQ(s->RegisteredURLPasswords(), QStringList({ "alt-server-1", "", "" }));
    // Padding goes at the end and keeps the present entries in place: two user names for three
    // bookmarks become "u1", "u2", "".
    EXPECT_EQ(s->RegisteredURLUsernames(), QStringList({ "u1", "u2", "" }));
    EXPECT_EQ(s->RegisteredURLRoles(), QStringList({ "", "", "" }));

    c.SaveToFile();
    const QByteArray bytes = qztest::readFile(file);
    // Includes "alt-geheim-a1", which was not asked for after the load, so device passwords have
    // to be converted without anyone reading them first.
    for (const char* plain :
        { "alt-dashboard", "alt-proxy", "alt-geheim-a1", "alt-geheim-b2", "Werk-Standard", "alt-server-1" })
        EXPECT_FALSE(bytes.contains(plain)) << plain;
    EXPECT_TRUE(bytes.contains("<NuvoDevices BroadcastSendPort=\"5025\""))
        << "the device list's path of the same file stays";

    // A fresh collector shows that the encrypted form can be read back, including the two empty
    // passwords that the padding added.
    TvrkGlobalSettingCollector back;
    back.LoadFromFile();
    EXPECT_EQ(back.DeviceLogins()->Password("A1"), QStringLiteral("alt-geheim-a1"));
    EXPECT_EQ(back.Settings()->DashboardPassword(), QStringLiteral("alt-dashboard"));
    EXPECT_EQ(back.Settings()->RegisteredURLPasswords(), QStringList({ "alt-server-1", "", "" }));
}

// Goes through three states of the key file: the first key, a new key after the first was moved
// away, and the first key again. Values that could not be decrypted in between must survive a save
// made under the new key.
TEST_F(GlobalSettingsHome, PasswordsOfAnotherKeyAreKeptUntilReplaced)
{
    TvrkGlobalSettingCollector c;
    c.Settings()->SetDashboardPassword(QStringLiteral("dash-1"));
    c.Settings()->RegisteredURLs() << "http://127.0.0.1:1";
    c.Settings()->RegisteredURLPasswords() << "srv-1";
    c.DeviceLogins()->SetPassword("A1", "dev-1");
    c.SaveToFile();
    const QString file = c.GetFilename();
    const QString keyFile = qz::os::secretKeyFile();

    // The key goes away (a new home, a copied file): nothing can be decrypted, nothing is lost.
    ASSERT_TRUE(QFile::rename(keyFile, keyFile + ".weg"));
    // The keys are also held in memory. Without this call the old key could still decrypt and the
    // loss would not be simulated.
    qz::os::forgetSecretKeys();
    LogCapture log;
    TvrkGlobalSettingCollector other;
    other.LoadFromFile();
    EXPECT_TRUE(other.Settings()->DashboardPassword().isEmpty());
    // The entry stays, only its text is empty, so the list still matches the one registered URL.
    EXPECT_EQ(other.Settings()->RegisteredURLPasswords(), QStringList({ "" }));
    EXPECT_TRUE(other.DeviceLogins()->Password("A1").isEmpty());
    EXPECT_TRUE(log.lines.join('\n').contains(QStringLiteral("DashboardPassword"))) << "the log names what failed";
    // Adds a password under the new key, so the file then holds values of two keys side by side.
    other.DeviceLogins()->SetPassword("B2", "dev-2");
    other.SaveToFile();

    // The removal has to succeed, which shows that the save above created a new key file. It also
    // has to come first, since QFile::rename does not overwrite an existing target.
    ASSERT_TRUE(QFile::remove(keyFile));
    ASSERT_TRUE(QFile::rename(keyFile + ".weg", keyFile));
    qz::os::forgetSecretKeys();
    TvrkGlobalSettingCollector restored;
    restored.LoadFromFile();
    // The second collector saw this password as empty, yet its save did not write an empty one:
    // the encrypted text was carried over unchanged.
    EXPECT_EQ(restored.Settings()->DashboardPassword(), QStringLiteral("dash-1"));
    EXPECT_EQ(restored.Settings()->RegisteredURLPasswords(), QStringList({ "srv-1" }));
    EXPECT_EQ(restored.DeviceLogins()->Password("A1"), QStringLiteral("dev-1"));
    EXPECT_TRUE(restored.DeviceLogins()->Password("B2").isEmpty()) << "written under the other key";

    // A new password replaces a kept value.
    restored.Settings()->SetDashboardPassword(QString());
    restored.SaveToFile();
    TvrkGlobalSettingCollector cleared;
    cleared.LoadFromFile();
    EXPECT_TRUE(cleared.Settings()->DashboardPassword().isEmpty());
}

// Covers both ways to start with defaults: the Ctrl key, asked for during LoadFromFile, and the
// command line switch.
TEST_F(GlobalSettingsHome, StartWithDefaultValues)
{
    {
        // The skin name goes to the settings file, the device name to datainfo.xml. Only the first
        // of them is skipped when Ctrl is held.
        TvrkGlobalSettingCollector c;
        c.Settings()->SetSkinName(QStringLiteral("Gespeichert"));
        c.Settings()->RegisteredURLs() << "http://127.0.0.1:1";
        c.Paths()->AddDataDevice("A1", "Halle 3");
        c.SaveToFile();
    }
    const struct {
        const char* name;
        bool ctrl;
        bool loads;
    } rows[] = {
        { "Ctrl held keeps the defaults", true, false },
        { "Ctrl up loads the file", false, true },
    };
    for (const auto& r : rows) {
        // The key state comes from the row, so the result does not depend on a real keyboard.
        qz::setCtrlKeyStateProvider([&] { return r.ctrl; });
        TvrkGlobalSettingCollector c;
        QStringList shown;
        c.OnShowMessage = [&](const QString& text) { shown << text; };
        // Bookmarks of the defaults, so the synchronisation shows even without the file.
        c.Settings()->RegisteredURLs() = QStringList({ "http://127.0.0.1:1", "http://127.0.0.1:2" });
        c.LoadFromFile();
        // The skin name was never set on this collector, so it is empty with the defaults and
        // "Gespeichert" only if the file was read.
        EXPECT_EQ(c.Settings()->SkinName(), r.loads ? QStringLiteral("Gespeichert") : QString()) << r.name;
        EXPECT_EQ(shown, r.loads ? QStringList() : QStringList({ "Starte mit default Werten..." })) << r.name;
        EXPECT_EQ(c.Paths()->GetDataDeviceName("A1"), QStringLiteral("Halle 3")) << r.name << ": datainfo.xml is read";
        // With the defaults, the two URLs set above need two user names and two passwords,
        // although neither list was filled here.
        EXPECT_EQ(c.Settings()->RegisteredURLUsernames().size(), c.Settings()->RegisteredURLs().size()) << r.name;
        EXPECT_EQ(c.Settings()->RegisteredURLPasswords().size(), c.Settings()->RegisteredURLs().size()) << r.name;
    }

    // The first argument is the program's name and is not examined. A match has to be exact, in
    // length and in case, but may stand anywhere after it.
    const struct {
        QStringList args;
        bool requested;
    } switches[] = {
        { { "kavrel", "--defaults" }, true },
        { { "kavrel", "datei.ylf", "--defaults" }, true },
        { { "kavrel" }, false },
        { { "--defaults" }, false }, // the program's own name
        { { "kavrel", "--default" }, false },
        { { "kavrel", "--DEFAULTS" }, false },
    };
    for (const auto& s : switches)
        EXPECT_EQ(qz::startWithDefaultsSwitch(s.args), s.requested) << s.args.join(' ').toStdString();
}

// A settings file that cannot be read is reported with its reason when it is read at start, its
// values are not taken, and the file stays as it is until the next save keeps it as ".bak".
TEST_F(GlobalSettingsHome, UnreadableFileIsLoggedAtLoadAndKept)
{
    {
        // Writes both files in good form; each row below then breaks one of them.
        TvrkGlobalSettingCollector c;
        c.Settings()->SetSkinName(QStringLiteral("Gespeichert"));
        c.Paths()->AddDataDevice("A1", "Halle 3");
        c.SaveToFile();
    }
    // Breaks off inside the start tag, after a complete SkinName. A reader that took values before
    // noticing the error would show "Kaputt" as the skin name.
    const QByteArray broken("<ObjectStore version=\"2\"><vrkglobals><Settings SkinName=\"Kaputt\"");
    const struct {
        const char* name;
        bool settingsBroken; // else the archive's device names (datainfo.xml)
    } rows[] = {
        { "default.settings.xml", true },
        { "datainfo.xml", false },
    };
    for (const auto& r : rows) {
        TvrkGlobalSettingCollector c;
        const QString file = r.settingsBroken ? c.GetFilename() : c.Paths()->DataInfoFileName();
        // Kept for the end of the row, so that the next row starts with intact files.
        const QByteArray good = qztest::readFile(file);
        qztest::writeFile(file, broken);
        QStringList errors;
        TqzLoggerListener listener;
        listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel level) {
            if (level <= lml_error)
                errors << s;
        };
        QStringList shown;
        c.OnShowMessage = [&](const QString& text) { shown << text; };
        c.LoadFromFile();

        // Stops the test here if nothing was logged, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1) << r.name << ": " << errors.join('\n').toStdString();
        // One arg call fills both %1, so the path stands in the outer message and in the reason.
        // Only the start is compared, since the parser's own details may follow.
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die Einstellungsdatei %1 konnte nicht gelesen werden (Die "
                                                        "Datei %1 ist keine gültige XML-Datei")
                                             .arg(file)))
            << r.name << ": " << errors[0].toStdString();
        EXPECT_EQ(qztest::readFile(file), broken) << r.name << ": the file is kept as it is";
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".bak"))) << r.name;
        EXPECT_EQ(c.Settings()->SkinName(), r.settingsBroken ? QString() : QStringLiteral("Gespeichert")) << r.name;
        // A broken settings file is announced like a start with Ctrl held; broken device names are
        // only logged.
        EXPECT_EQ(shown, r.settingsBroken ? QStringList({ "Starte mit default Werten..." }) : QStringList()) << r.name;
        // Without a known name the device's own identifier is returned, hence "A1" when
        // datainfo.xml is the broken file.
        EXPECT_EQ(
            c.Paths()->GetDataDeviceName("A1"), r.settingsBroken ? QStringLiteral("Halle 3") : QStringLiteral("A1"))
            << r.name;

        c.Paths()->AddDataDevice("B2", "Halle 4");
        c.SaveToFile();
        EXPECT_EQ(qztest::readFile(file + QStringLiteral(".bak")), broken) << r.name << ": kept aside at the save";
        // In the first row the save has just written default settings. Without the good bytes the
        // second row would not find "Gespeichert".
        qztest::writeFile(file, good);
        QFile::remove(file + QStringLiteral(".bak"));
    }
}

namespace {

// Stands in for the real window: the test changes the fields as a user would move the window, and
// reads them to see what the collector did.
struct FakeMainWindow : TvrkMainFormPos::Window {
    QRect bounds { 0, 0, 640, 480 };
    TvrkMainFormPos::TWindowState state = TvrkMainFormPos::wsNormal;
    // Counts the calls, so that a repeated placement would be noticed too.
    int designedPlacement = 0;
    QRect Bounds() const override { return bounds; }
    void SetBounds(const QRect& r) override { bounds = r; }
    TvrkMainFormPos::TWindowState State() const override { return state; }
    void SetState(TvrkMainFormPos::TWindowState s) override { state = s; }
    void UseDesignedPlacement() override { ++designedPlacement; }
};

} // namespace

TEST_F(GlobalSettingsHome, LoadingMovesTheBoundMainWindowAndSavingReadsIt)
{
    TvrkGlobalSettingCollector c;
    QFile::copy(qztest::fixturePath(QStringLiteral("base/fixtures/globalsettings-legacy-plain-passwords.xml")),
        c.GetFilename());
    QFile::setPermissions(c.GetFilename(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    FakeMainWindow window;
    // Binding alone already asks the window for its designed placement, before any file is read.
    // The window remains owned by the test.
    c.MainFormPos()->SetForm(&window);
    EXPECT_EQ(window.designedPlacement, 1);
    c.LoadFromFile();
    EXPECT_EQ(window.bounds, QRect(10, 20, 800, 600));
    EXPECT_EQ(window.state, TvrkMainFormPos::wsMaximized);

    // A negative left edge, as on a screen to the left of the main one, must not be clamped or
    // lost.
    window.bounds = QRect(-5, 7, 1024, 768);
    window.state = TvrkMainFormPos::wsNormal;
    c.SaveToFile();
    // The window is declared after c and is destroyed before it, so the binding is released while
    // both still exist.
    c.MainFormPos()->SetForm(nullptr);
    TvrkGlobalSettingCollector back; // no window bound: the values are kept
    back.LoadFromFile();
    EXPECT_EQ(QRect(back.MainFormPos()->Left(), back.MainFormPos()->Top(), back.MainFormPos()->Width(),
                  back.MainFormPos()->Height()),
        QRect(-5, 7, 1024, 768));
    EXPECT_EQ(back.MainFormPos()->WindowState(), TvrkMainFormPos::wsNormal);
}
