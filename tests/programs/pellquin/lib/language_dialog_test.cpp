// The language dialog, headless: programs from the stored choices of user and machine, languages
// from a program's catalogue folders, and the choice stored for the user.

#include "programs/pellquin/lib/qzFormLanguageSwitchSimple.h"

#include "base/localize/qzLocalize.h"
#include "platform/os/qzRegistry.h"
#include "support/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using qz::os::RegistryRoot;

// Reads the top-level rows from top to bottom, so comparing with a list checks texts, order and
// number of rows in one go.
QStringList column(const QTreeWidget* list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

class LanguageDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both variables must be set before the first registry call below, so that the stored
        // choices of user and machine go to folders of this test and not to those of the account
        // that runs it.
        m_env.set("QZ_ROAMING_DATA", m_dir.filePath(QStringLiteral("user")));
        m_env.set("QZ_MACHINE_CONFIG", m_dir.filePath(QStringLiteral("machine")));
        m_own = program(QStringLiteral("own/pellquin"));
        m_a = program(QStringLiteral("a/kavrel"));
        m_b = program(QStringLiteral("b/sondrum"));
        // Program a's catalogues: a base language, one with a regional variant, and a folder
        // without a catalogue.
        for (const char* mo : { "de/LC_MESSAGES/kavrel.mo", "pt/LC_MESSAGES/kavrel.mo", "pt_BR/LC_MESSAGES/default.mo",
                 "xx/LC_MESSAGES/readme.txt" }) {
            // The catalogues lie in a "locale" folder next to the program file: a/kavrel goes with
            // a/locale. A catalogue may carry the program's name or be called default.mo; the
            // folder "xx" has neither and must not appear as a language.
            const QString path = m_dir.filePath(QStringLiteral("a/locale/") + QLatin1String(mo));
            QDir().mkpath(QFileInfo(path).absolutePath());
            qztest::writeFile(path, "mo");
        }
        const QString key = QString::fromLatin1(kLocalesRegistryKey);
        // The stored choices cover the cases of the program list: b has only a machine choice,
        // gone/prog names a program that does not exist, and a has one of each. The program "own"
        // gets none.
        ASSERT_TRUE(qz::os::WriteRegistryText(RegistryRoot::LocalMachine, key, m_b, QStringLiteral("de")));
        ASSERT_TRUE(qz::os::WriteRegistryText(
            RegistryRoot::LocalMachine, key, m_dir.filePath(QStringLiteral("gone/prog")), QStringLiteral("en")));
        ASSERT_TRUE(qz::os::WriteRegistryText(RegistryRoot::LocalMachine, key, m_a, QStringLiteral("en")));
        // Written in lower case with an underscore on purpose: the dialog has to show it as
        // "pt-BR".
        ASSERT_TRUE(qz::os::WriteRegistryText(RegistryRoot::CurrentUser, key, m_a, QStringLiteral("pt_br")));
    }
    // Creates the file along with its folders, because the dialog lists only programs that exist;
    // the content does not matter.
    QString program(const QString& relative)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        qztest::writeFile(path, "#!");
        return path;
    }

    QTemporaryDir m_dir;
    qztest::ScopedEnv m_env;
    QString m_own, m_a, m_b;
};

TEST_F(LanguageDialog, ProgramsFromTheStoredChoicesThatStillExist)
{
    // Three names, because the registry still holds the entry of the program that is gone. It is
    // the dialog that leaves it out of its list.
    EXPECT_EQ(
        qz::os::ReadRegistryValueNames(RegistryRoot::LocalMachine, QString::fromLatin1(kLocalesRegistryKey)).size(), 3)
        << "program paths with \"/\" come back as they were written";
    auto dialog = qz::makeForm<TFormLanguageSwitch>(nullptr, m_own);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Programmsprache auswählen"));
    // The rows come as a, b, own, although the machine's choices were written with b first. The
    // program handed to the form is listed even without a stored choice, with an empty language.
    EXPECT_EQ(column(dialog->Programs(), TFormLanguageSwitch::pcProgram), QStringList({ m_a, m_b, m_own }));
    EXPECT_EQ(column(dialog->Programs(), TFormLanguageSwitch::pcLanguage), QStringList({ "pt-BR", "de", "" }))
        << "the user's choice before the machine's, in canonical form";

    // Cuts the list down to the program handed to the form; the rows of a and b go although their
    // choices are still stored.
    dialog->SetSelfRodezidtionOnly(true);
    EXPECT_EQ(column(dialog->Programs(), TFormLanguageSwitch::pcProgram), QStringList { m_own });
}

TEST_F(LanguageDialog, LanguagesOfAProgramBaseFirstThenRegional)
{
    auto dialog = qz::makeForm<TFormLanguageSwitch>(nullptr, m_own);
    dialog->FillLanguages(m_a);
    const QTreeWidget* langs = dialog->Languages();
    // "pt_BR" is found through its default.mo and shown in canonical form after its base language;
    // "xx" is missing.
    EXPECT_EQ(column(langs, TFormLanguageSwitch::lcCode), QStringList({ "de", "pt", "pt-BR" }));
    EXPECT_EQ(column(langs, TFormLanguageSwitch::lcDetail), QStringList({ "<any>", "<any>", "Brasil" }));
    EXPECT_EQ(langs->topLevelItem(0)->text(TFormLanguageSwitch::lcCaption), QStringLiteral("Deutsch"));
    EXPECT_TRUE(langs->topLevelItem(1)->text(TFormLanguageSwitch::lcCaption).startsWith(QStringLiteral("portugu")));
    // The column is filled although it is hidden, which is why its texts can be compared above.
    EXPECT_TRUE(langs->isColumnHidden(TFormLanguageSwitch::lcDetail));

    const struct {
        const char* code;
        const char* base;
        const char* canonical;
    } cases[] = { { "de_AT", "de", "de-AT" }, { " PT_br ", "pt", "pt-BR" }, { "en", "en", "en" } };
    for (const auto& c : cases) {
        // The code is trimmed and its case is ignored: " PT_br " gives the base "pt" and the
        // canonical "pt-BR". A code without a region, such as "en", is the same in both forms.
        EXPECT_EQ(TFormLanguageSwitch::BaseLanguage(QString::fromLatin1(c.code)), QString::fromLatin1(c.base));
        EXPECT_EQ(
            TFormLanguageSwitch::CanonicalLanguage(QString::fromLatin1(c.code)), QString::fromLatin1(c.canonical));
    }
}

TEST_F(LanguageDialog, AssignAndOkStoreTheChoiceForTheUser)
{
    auto dialog = qz::makeForm<TFormLanguageSwitch>(nullptr, m_own);
    // Making a program current fills the language list for it. The count is asserted before row 0
    // is used, because topLevelItem gives null for a row that does not exist.
    dialog->Programs()->setCurrentItem(dialog->Programs()->topLevelItem(0)); // program a
    ASSERT_EQ(dialog->Languages()->topLevelItemCount(), 3);
    dialog->Languages()->setCurrentItem(dialog->Languages()->topLevelItem(0)); // "de"
    // Assigning puts the current language into the row of the current program, where it replaces
    // "pt-BR". AcceptChoices then stores it and closes the dialog as accepted.
    dialog->AssignLanguage();
    EXPECT_EQ(dialog->Programs()->topLevelItem(0)->text(TFormLanguageSwitch::pcLanguage), QStringLiteral("de"));
    dialog->AcceptChoices();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const QString key = QString::fromLatin1(kLocalesRegistryKey);
    QString value;
    ASSERT_TRUE(qz::os::ReadRegistryText(RegistryRoot::CurrentUser, key, m_a, value));
    EXPECT_EQ(value, QStringLiteral("de"));
    // Nothing was assigned to b here. Its "de" came from the machine, and after OK it is stored
    // for the user too, so accepting also writes choices that were merely shown.
    ASSERT_TRUE(qz::os::ReadRegistryText(RegistryRoot::CurrentUser, key, m_b, value));
    EXPECT_EQ(value, QStringLiteral("de"));
    ASSERT_TRUE(qz::os::ReadRegistryText(RegistryRoot::LocalMachine, key, m_a, value));
    EXPECT_EQ(value, QStringLiteral("en")) << "the machine's choice stays";
}

// German, the language of the texts themselves, is offered without a catalogue: a program switched
// to English can be switched back.
TEST_F(LanguageDialog, GermanIsAlwaysListed)
{
    // Program b gets a catalogue for English only, so the "de" expected in its list cannot come
    // from a folder.
    const QString path = m_dir.filePath(QStringLiteral("b/locale/en/LC_MESSAGES/sondrum.mo"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    qztest::writeFile(path, "mo");
    auto dialog = qz::makeForm<TFormLanguageSwitch>(nullptr, m_own);
    dialog->FillLanguages(m_b);
    EXPECT_EQ(column(dialog->Languages(), TFormLanguageSwitch::lcCode), QStringList({ "de", "en" }));
    // This program has no locale folder at all. Only the presence of "de" is required, not an
    // exact list.
    dialog->FillLanguages(m_own);
    EXPECT_TRUE(column(dialog->Languages(), TFormLanguageSwitch::lcCode).contains(QStringLiteral("de")));
}

} // namespace
