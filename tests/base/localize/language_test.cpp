/*
 * Checks how a program finds its interface language and turns German source texts into translated
 * ones. The language can come from the command line, the user's registry value, LANG or the
 * machine's registry value, and InitLocalization both applies the choice and stores it. These
 * sources are shared by the whole process, so the fixture redirects them to a temporary folder
 * before a test and resets them afterwards. The tests go from parsing options through choosing and
 * storing to looking up texts and documentation folders.
 */
#include "base/localize/localize_fixture.h"
#include "base/localize/qzLocalize.h"
#include "base/qzTranslate.h"
#include "platform/os/qzRegistry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qz::os::ReadRegistryText;
using qz::os::RegistryRoot;
using qz::os::WriteRegistryText;

// Redirects the user's and the machine's registry files, the environment language and the command
// line, and restores all of it afterwards.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with paths
        // built from an invalid folder.
        ASSERT_TRUE(m_tmp.isValid());
        m_savedLang = qgetenv("LANG");
        // Kept apart from the text, so that a LANG that was set but empty is put back as empty.
        m_hadLang = qEnvironmentVariableIsSet("LANG");
        qputenv("QZ_ROAMING_DATA", (m_tmp.path() + QStringLiteral("/user")).toLocal8Bit());
        qputenv("QZ_MACHINE_CONFIG", (m_tmp.path() + QStringLiteral("/machine")).toLocal8Bit());
        qunsetenv("LANG");
        // The resets come before the translator is installed, so that a test does not start with
        // what an earlier one left behind.
        qz::ResetGettextForTests();
        qz::ResetLocalizationForTests();
        qz::SetCommandLineArguments(QStringList {});
        qz::InstallTranslator(); // what a program's start-up does first
    }
    void TearDown() override
    {
        // SetUp passes an empty list, which stands for a start without parameters; nullopt passes
        // no list at all.
        qz::SetCommandLineArguments(std::nullopt);
        qz::setTranslator({});
        qz::ResetGettextForTests();
        qz::ResetLocalizationForTests();
        qunsetenv("QZ_ROAMING_DATA");
        qunsetenv("QZ_MACHINE_CONFIG");
        if (m_hadLang)
            qputenv("LANG", m_savedLang);
    }

    // Reads the value named after this program's own path, the same name that store() writes. A
    // value that cannot be read comes back as a null QString, which compares equal to an empty
    // one, so the tests do not tell a missing value from an empty one.
    static QString stored(RegistryRoot root)
    {
        QString v;
        return ReadRegistryText(root, QLatin1String(kLocalesRegistryKey), QCoreApplication::applicationFilePath(), v)
            ? v
            : QString();
    }
    // ASSERT_TRUE returns from this helper alone: after a failed write the calling test still goes
    // on.
    static void store(RegistryRoot root, const QString& lang)
    {
        ASSERT_TRUE(
            WriteRegistryText(root, QLatin1String(kLocalesRegistryKey), QCoreApplication::applicationFilePath(), lang));
    }

    // gtest creates a new fixture object per test, so the folder is new each time; it is removed
    // with the object, after TearDown.
    QTemporaryDir m_tmp;
    QByteArray m_savedLang;
    bool m_hadLang = false;
};

TEST_F(LanguageTest, CommandLineOptionsAreWholeParameters)
{
    struct Row {
        const char* name;
        QStringList args;
        QString value;
    };
    // An option must stand at the start of a parameter and be followed at once by "=". So
    // "/data/x-l=1.ylf" holds "-l=" but does not count, and "--language" fails because "u" follows
    // "--lang". The long name ignores case, the short one does not. The value is cut at the first
    // "=", which leaves "a=b" from "--lang=a=b".
    const Row rows[] = {
        { "long", { QStringLiteral("--lang=en") }, QStringLiteral("en") },
        { "long upper case", { QStringLiteral("--LANG=en") }, QStringLiteral("en") },
        { "short", { QStringLiteral("-l=en_US") }, QStringLiteral("en_US") },
        { "short upper case", { QStringLiteral("-L=en") }, QString() },
        { "file name holding the short option", { QStringLiteral("/data/x-l=1.ylf") }, QString() },
        { "file name holding the long option", { QStringLiteral("/data/a--lang=fr.ylf") }, QString() },
        { "first of two", { QStringLiteral("file.ylf"), QStringLiteral("-l=fr"), QStringLiteral("--lang=en") },
            QStringLiteral("fr") },
        { "value after the first =", { QStringLiteral("--lang=a=b") }, QStringLiteral("a=b") },
        { "none", { QStringLiteral("--language") }, QString() },
    };
    for (const Row& r : rows) {
        qz::SetCommandLineArguments(r.args);
        EXPECT_EQ(GetCommandLineValue(QStringLiteral("l"), QStringLiteral("lang")), r.value) << r.name;
    }
    // With no matching parameter the third argument is returned as the default.
    qz::SetCommandLineArguments(QStringList { QStringLiteral("x.ylf") });
    EXPECT_EQ(
        GetCommandLineValue(QStringLiteral("l"), QStringLiteral("lang"), QStringLiteral("de")), QStringLiteral("de"));

    struct SwitchRow {
        const char* name;
        QString arg;
        bool on;
    };
    // A switch has no value, so the whole parameter must match: "-Mx" is not "-M". Case counts for
    // the short name and not for the long one, as with the options above.
    const SwitchRow switches[] = {
        { "short", QStringLiteral("-M"), true },
        { "long", QStringLiteral("--write-machine-locale"), true },
        { "long upper case", QStringLiteral("--WRITE-MACHINE-LOCALE"), true },
        { "short lower case", QStringLiteral("-m"), false },
        { "inside a file name", QStringLiteral("/data/a-M.ylf"), false },
        { "longer word", QStringLiteral("-Mx"), false },
    };
    for (const SwitchRow& r : switches) {
        qz::SetCommandLineArguments(QStringList { r.arg });
        EXPECT_EQ(HasCommandLineSwitch(QStringLiteral("M"), QStringLiteral("write-machine-locale")), r.on) << r.name;
    }
}

TEST_F(LanguageTest, LangOptionIsUsedAndStoredForTheUser)
{
    qz::SetCommandLineArguments(QStringList { QStringLiteral("--lang=en") });
    InitLocalization();
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(stored(RegistryRoot::CurrentUser), QStringLiteral("en"));
    // Without the -M switch the machine's value stays untouched.
    EXPECT_EQ(stored(RegistryRoot::LocalMachine), QString());
    // The text domain is the program's file name without folder and last suffix. The text below is
    // still found, although no catalogue was built for this domain here.
    EXPECT_EQ(CurrentTextDomain(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // The shared catalogue built from locale/en.po translates the texts of the tree.
    EXPECT_EQ(qz::_("Der Katalog ist zu kurz."), QStringLiteral("The catalogue is too short."));

    // A second call does nothing.
    qz::SetCommandLineArguments(QStringList { QStringLiteral("--lang=fr") });
    InitLocalization();
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en"));
}

TEST_F(LanguageTest, MachineSwitchAlsoStoresForTheMachine)
{
    qz::SetCommandLineArguments(QStringList { QStringLiteral("-M"), QStringLiteral("--lang=en") });
    InitLocalization();
    EXPECT_EQ(stored(RegistryRoot::CurrentUser), QStringLiteral("en"));
    EXPECT_EQ(stored(RegistryRoot::LocalMachine), QStringLiteral("en"));
    // Looks into the file itself, which shows that the value reached the redirected machine file
    // and not just some state in memory.
    EXPECT_TRUE(qztest::readFile(qz::os::registryFile(RegistryRoot::LocalMachine)).contains("Locales"));
}

// Adds the sources from the weakest to the strongest, so each new one must win over those already
// set: machine, LANG, user, option.
TEST_F(LanguageTest, ChoiceOrderIsOptionUserEnvironmentMachine)
{
    EXPECT_EQ(GetUILanguage(), QString());
    store(RegistryRoot::LocalMachine, QStringLiteral("fr"));
    EXPECT_EQ(GetUILanguage(), QStringLiteral("fr"));
    qputenv("LANG", "de_DE.UTF-8");
    // GetUILanguage returns the text of LANG as it stands, with the codeset; the cut to "de_DE"
    // shows up after InitLocalization.
    EXPECT_EQ(GetUILanguage(), QStringLiteral("de_DE.UTF-8"));
    store(RegistryRoot::CurrentUser, QStringLiteral("en_GB"));
    EXPECT_EQ(GetUILanguage(), QStringLiteral("en_GB"));
    qz::SetCommandLineArguments(QStringList { QStringLiteral("-l=pt_BR") });
    EXPECT_EQ(GetUILanguage(), QStringLiteral("pt_BR"));

    // From the environment: the code is cut at its ".", and that is what is stored.
    qz::SetCommandLineArguments(QStringList {});
    // An empty user value counts as no choice, so LANG is next in line and wins over the "fr"
    // still stored for the machine.
    store(RegistryRoot::CurrentUser, QString());
    InitLocalization();
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de_DE"));
    EXPECT_EQ(stored(RegistryRoot::CurrentUser), QStringLiteral("de_DE"));
}

TEST_F(LanguageTest, UnwritableMachineValueIsLeftWithoutError)
{
    // No folder can be created below /proc, not even by root, so the write fails whatever rights
    // the tests run with.
    qputenv("QZ_MACHINE_CONFIG", "/proc/qz-no-such-folder");
    qz::SetCommandLineArguments(QStringList { QStringLiteral("-M"), QStringLiteral("--lang=en") });
    InitLocalization();
    EXPECT_EQ(stored(RegistryRoot::CurrentUser), QStringLiteral("en"));
    EXPECT_EQ(stored(RegistryRoot::LocalMachine), QString());
}

TEST_F(LanguageTest, RegistryValueNamesKeepSlashesAndBackslashes)
{
    const QString key = QStringLiteral("\\Software\\Travenor\\Test");
    // One name is the beginning of another, and the others hold backslashes or a percent sign. A
    // store that took these characters for group separators or escapes would mix the values up.
    const QStringList names { QStringLiteral("/opt/qz/bin/kavrel"), QStringLiteral("/opt/qz/bin"),
        QStringLiteral("C:\\Programme\\kavrel.exe"), QStringLiteral("50%/x") };
    // Everything is written before anything is read: two names that fell together would then
    // return the later number.
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(WriteRegistryText(RegistryRoot::CurrentUser, key, names[i], QString::number(i)));
    for (int i = 0; i < names.size(); ++i) {
        QString v;
        EXPECT_TRUE(ReadRegistryText(RegistryRoot::CurrentUser, key, names[i], v)) << names[i].toStdString();
        EXPECT_EQ(v, QString::number(i));
    }
    QString v;
    // "/opt/qz" is a mere prefix of stored names and must not be found. The call returns false and
    // still fills v, with the default.
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::CurrentUser, key, QStringLiteral("/opt/qz"), v, QStringLiteral("d")));
    EXPECT_EQ(v, QStringLiteral("d"));
    EXPECT_FALSE(ReadRegistryText(RegistryRoot::CurrentUser, QStringLiteral("\\Software\\Other"), names[0], v));
}

TEST_F(LanguageTest, CataloguesFollowTheLanguage)
{
    qz::AddLocaleDir(m_tmp.path() + QStringLiteral("/locale"));
    // The file goes to locale/en/LC_MESSAGES/qztest.mo, below the folder just added, and its base
    // name must match the text domain set next.
    qztest::buildCatalogue(QStringLiteral("qztest-en.po"), m_tmp.path() + QStringLiteral("/locale"),
        QStringLiteral("en"), QStringLiteral("qztest"));
    textdomain(QStringLiteral("qztest"));

    // Before a language is chosen the texts stay German, whatever the environment says.
    qputenv("LANG", "en_US.UTF-8");
    EXPECT_EQ(qz::_("Datei"), QStringLiteral("Datei"));
    EXPECT_EQ(GetCurrentLanguage(), QString());
    // An empty name asks for the language in LANG, here en_US.UTF-8, which leads to the "en"
    // catalogue.
    UseLanguage(QString()); // the environment's language, on request
    EXPECT_EQ(qz::_("Datei"), QStringLiteral("File"));

    UseLanguage(QStringLiteral("en_US.UTF-8"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en_US"));
    EXPECT_EQ(qz::_("Datei"), QStringLiteral("File")); // en_US falls back to the en catalogue
    EXPECT_EQ(dgettext(QStringLiteral("qztest"), QStringLiteral("Öffnen")), QStringLiteral("Open"));
    // A domain without a catalogue gives the text back unchanged, even though "qztest" holds a
    // translation for it.
    EXPECT_EQ(dgettext(QStringLiteral("anderes"), QStringLiteral("Öffnen")), QStringLiteral("Öffnen"));
    // This entry is in the catalogue's source without a translation, so the German text is
    // returned and not an empty one.
    EXPECT_EQ(qz::_("Übersetzung fehlt"), QStringLiteral("Übersetzung fehlt"));

    UseLanguage(QStringLiteral("de"));
    EXPECT_EQ(qz::_("Datei"), QStringLiteral("Datei"));
    UseLanguage(QStringLiteral("sv"));
    EXPECT_EQ(qz::_("Datei"), QStringLiteral("Datei")); // no catalogue: the German texts stay

    // The domains searched for resource strings come after the current one.
    UseLanguage(QStringLiteral("en"));
    // (A text the suite's own catalogue does not hold: the programs' catalogue is found as well.)
    textdomain(QStringLiteral("kavrel"));
    // The language is "en", but the text is not found under the domain "kavrel". Once "qztest" is
    // added as a further domain, the same call finds it there.
    EXPECT_EQ(qz::_("Schließt das Fenster"), QStringLiteral("Schließt das Fenster"));
    AddDomainForResourceString(QStringLiteral("qztest"));
    EXPECT_EQ(qz::_("Schließt das Fenster"), QStringLiteral("Closes the window"));
}

TEST_F(LanguageTest, DocPathFallsBackFromCountryToLanguage)
{
    const QString prog = m_tmp.path() + QStringLiteral("/prog/");
    // The three folders use three spellings: language alone, country after a hyphen and country
    // after an underscore.
    QDir().mkpath(prog + QStringLiteral("locale/de/LC_DOCS"));
    QDir().mkpath(prog + QStringLiteral("locale/pt-BR/LC_DOCS"));
    QDir().mkpath(prog + QStringLiteral("locale/en_GB/LC_DOCS"));
    struct Row {
        const char* lang;
        const char* expected;
    };
    // For "de_DE" there is no folder with the country, so the search ends at "de". "pt_BR" finds
    // the folder spelt with a hyphen. "fr_FR" finds nothing and still gets a path, so a caller
    // cannot take the result as proof that the folder exists. An empty language leaves out the
    // language part.
    const Row rows[] = {
        { "de_DE", "locale/de/LC_DOCS/" },
        { "pt_BR", "locale/pt-BR/LC_DOCS/" },
        { "en_GB", "locale/en_GB/LC_DOCS/" },
        { "fr_FR", "locale/fr/LC_DOCS/" }, // none present: the last candidate
        { "", "locale/LC_DOCS/" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(qz::LocaleDocPathFor(prog, QString::fromLatin1(r.lang)), prog + QString::fromLatin1(r.expected))
            << r.lang;
}

} // namespace
