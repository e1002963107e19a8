// The dialogs that choose a stored app configuration, offscreen on a private public-documents
// folder: names without their version extension (inner dots kept), the rows of all versions, the
// question before an existing file is replaced (No keeps the dialog open), names that would leave
// the folder refused, and the buttons that stay disabled until there is something to take.

#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"

#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataFolders.h"
#include "support/testutil.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// Each test starts with its own temporary folder, four files in it and an empty prompt script, so
// no test sees what another one saved or answered.
class ConfigDialogsTest : public ::testing::Test {
protected:
    // The variable is set before GetAppConfigDir is asked, because the path it returns is kept in
    // folder and reused for the files and for the expected names.
    void SetUp() override
    {
        env.set("QZ_PUBLIC_DOCS", dir.filePath("public"));
        folder = GetAppConfigDir("canlog");
        QDir().mkpath(folder);
        // Test has two versions and Winter.Setup has a dot of its own, while notiz.txt must stay
        // out of both dialogs. The four files therefore give two names to save under and three
        // rows to load.
        for (const char* f : { "Test.3.xml", "Test.4.xml", "Winter.Setup.2.xml", "notiz.txt" })
            qztest::writeFile(QDir(folder).filePath(f), "<x/>");
    }
    // Does nothing unless QZ_SHOT_DIR is set, so a normal run opens no window here. With it set,
    // the widget is shown before the grab and stays shown for the rest of the test.
    void shoot(const QString& name, QWidget* w)
    {
        const QString shots = qEnvironmentVariable("QZ_SHOT_DIR");
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        w->show();
        w->grab().save(shots + "/" + name + ".png");
    }

    QTemporaryDir dir;
    qztest::ScopedEnv env;
    QString folder;
    qz::ScriptedPrompts prompts;
    // Built on prompts and declared after it, so it is destroyed first and never outlives the
    // object it refers to.
    qz::ScopedPrompts scoped { prompts };
};

TEST_F(ConfigDialogsTest, NamesAndVersionsOfStoredFiles)
{
    struct Case {
        const char* file;
        const char* name;
        const char* version;
    };
    // The part between the last two dots is the version and the rest is the name: "a.b.c.12.XML"
    // gives "a.b.c" and "12", with the extension in either case. Without such a number the version
    // is empty.
    const Case cases[] = {
        { "Test.3.xml", "Test", "3" },
        { "Winter.Setup.2.xml", "Winter.Setup", "2" },
        { "ohne.xml", "ohne", "" },
        { "a.b.c.12.XML", "a.b.c", "12" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Declared inside the loop, so a version left by the previous case cannot pass for this
        // one.
        QString version;
        EXPECT_EQ(qz::forms::ConfigNameOfFile(c.file, &version), c.name);
        EXPECT_EQ(version, c.version);
    }
    // Two dots inside a name are harmless, since "a..b" is one file name; ".." alone is the parent
    // folder and is in the refused list.
    for (const char* good : { "Test", "Winter.Setup", "a..b", "Prüfstand 1" })
        EXPECT_TRUE(qz::forms::IsValidConfigName(good)) << good;
    for (const char* bad : { "", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd" })
        EXPECT_FALSE(qz::forms::IsValidConfigName(bad)) << bad;
}

TEST_F(ConfigDialogsTest, SaveOffersEachNameOnceAndAsksBeforeReplacing)
{
    auto dlg = qz::makeForm<TFormSaveConfigFile>("canlog", 3u);
    EXPECT_EQ(dlg->windowTitle(), "Konfiguration speichern");
    QStringList names;
    for (int i = 0; i < dlg->cbName()->count(); ++i)
        names << dlg->cbName()->itemText(i);
    // Test.3.xml and Test.4.xml fold into one entry.
    EXPECT_EQ(names, QStringList({ "Test", "Winter.Setup" }));
    EXPECT_TRUE(dlg->cbName()->currentText().isEmpty());
    EXPECT_FALSE(dlg->btnOk()->isEnabled());
    shoot("configfile_save", dlg.get());

    // An existing name of the same main version: No keeps the dialog open with the name.
    dlg->cbName()->setEditText("Test");
    EXPECT_TRUE(dlg->btnOk()->isEnabled());
    // The answer is queued before the click, because the question is asked and answered while
    // click() is still running.
    prompts.answerQuestion(qz::pbNo);
    dlg->btnOk()->click();
    EXPECT_EQ(prompts.texts(Kind::Question), QStringList({ "Die Konfiguration existiert schon - überschreiben?" }));
    // Zero is the result of a dialog nobody has accepted, so together with the empty file name it
    // shows that No stored nothing.
    EXPECT_EQ(dlg->result(), 0);
    EXPECT_TRUE(dlg->FileName().isEmpty());
    EXPECT_EQ(dlg->cbName()->currentText(), "Test");
    prompts.answerQuestion(qz::pbYes);
    dlg->btnOk()->click();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg->FileName(), GetAppConfigFile("Test", "canlog", 3));

    // A new name with dots is taken without a question; one that leaves the folder is refused.
    prompts.clear();
    // The dialog is for version 2, which ends up in the file name: "Sommer.Setup" becomes
    // "Sommer.Setup.2.xml".
    auto other = qz::makeForm<TFormSaveConfigFile>("canlog", 2u);
    other->cbName()->setEditText("Sommer.Setup");
    other->btnOk()->click();
    EXPECT_TRUE(prompts.calls().isEmpty());
    EXPECT_EQ(other->FileName(), QDir(folder).filePath("Sommer.Setup.2.xml"));
    for (const char* bad : { "../weg", "..", "a\\b" }) {
        prompts.clear();
        // A fresh dialog for each name, so result and file name cannot come from an earlier
        // attempt.
        auto refused = qz::makeForm<TFormSaveConfigFile>("canlog", 2u);
        refused->cbName()->setEditText(bad);
        refused->btnOk()->click();
        EXPECT_EQ(refused->result(), 0) << bad;
        EXPECT_TRUE(refused->FileName().isEmpty()) << bad;
        EXPECT_EQ(prompts.texts(Kind::Message), QStringList({ QString("Ungültiger Name der Konfiguration: ") + bad }));
    }
}

TEST_F(ConfigDialogsTest, LoadListsEveryVersionAndOpensTheFocusedRow)
{
    auto dlg = qz::makeForm<TFormLoadConfigFile>("canlog");
    EXPECT_EQ(dlg->windowTitle(), "Laden");
    QTreeWidget* list = dlg->lvConfigs();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
    // Rows are sorted by name and then by version, whereas the save dialog shows Test once.
    EXPECT_EQ(rows, QStringList({ "Test|3", "Test|4", "Winter.Setup|2" }));
    EXPECT_TRUE(list->isColumnHidden(TFormLoadConfigFile::colFileName));
    EXPECT_FALSE(dlg->btnOpen()->isEnabled());
    EXPECT_TRUE(dlg->FileName().isEmpty());
    // Row 1 is "Test|4", so opening it must give Test.4.xml and not the first version of that
    // name.
    list->setCurrentItem(list->topLevelItem(1));
    shoot("configfile_load", dlg.get());
    EXPECT_TRUE(dlg->btnOpen()->isEnabled());
    dlg->btnOpen()->click();
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_EQ(dlg->FileName(), QDir(folder).filePath("Test.4.xml"));

    // Nothing stored: an empty list.
    auto none = qz::makeForm<TFormLoadConfigFile>("unbekannt");
    // SetUp writes files for canlog alone, so this app has nothing to list and no row that could
    // enable the button.
    EXPECT_EQ(none->lvConfigs()->topLevelItemCount(), 0);
    EXPECT_FALSE(none->btnOpen()->isEnabled());
}

} // namespace
