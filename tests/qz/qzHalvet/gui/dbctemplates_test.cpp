// The DBC template store in a temporary user data folder (QZ_LOCAL_DATA) and its dialog offscreen:
// defaults made once and only for an empty store, the actions disabled until the background load
// has handed over, names and folders that are taken, the file bytes of Add and Save, and the meta
// file as Python's json module reads it.

#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"

#include "base/qzException.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/core/pindle/qzPindleUtils.h"
#include "support/testutil.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Checks the template store and its dialog against real files in a temporary folder. SetUp points
// QZ_LOCAL_DATA at that folder first, so base() and the stores and dialogs a test creates work
// below it. The tests then compare three views of the same data: the items in the store, the rows
// and editor text of the dialog, and the bytes on disk. Prompts are answered from a script, and an
// answer has to be queued before the click that asks for it.
class DbcTemplateTest : public ::testing::Test {
protected:
    void SetUp() override { env.set("QZ_LOCAL_DATA", dir.path()); }
    QString base() const { return THalvetCanDBCTemplateManager::DefaultBasePath(); }
    QStringList folders() const { return QDir(base()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    static QStringList rows(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    static bool waitLoaded(TFormDlgDbcTemplates& dlg)
    {
        return qztest::waitUntil([&] { return !dlg.Loading(); }, 10000);
    }

    QTemporaryDir dir;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts answers;
    // Refers to answers and is declared after it, so it is destroyed first and never points to a
    // dead script.
    qz::ScopedPrompts scoped { answers };
};

// Counts the device classes in the list for which GetDBC returns true; the text it fills in does
// not matter here. The expected number of defaults is computed this way so that the test does not
// depend on which of the four models bring a DBC.
int modelsWithDbc()
{
    int n = 0;
    QString dbc;
    for (const QMetaObject* m : { &TPindleDeviceVamo4::staticMetaObject, &TPindleDeviceVamo5::staticMetaObject,
             &TPindleDeviceKrell::staticMetaObject, &TPindleDevice8Analog::staticMetaObject })
        n += TPindleDBCTools::GetDBC(*m, dbc) ? 1 : 0;
    return n;
}

TEST_F(DbcTemplateTest, DialogMakesDefaultsOnceAndOnlyForAnEmptyStore)
{
    // Has to stop the test if it fails: base() is removed recursively further down, which outside
    // the temporary folder would delete the user's own templates.
    ASSERT_TRUE(base().startsWith(dir.path()));
    THalvetCanDBCTemplateManager store;
    TFormDlgDbcTemplates dlg(store);
    dlg.show();
    // Until the load has handed over, nothing can change the store.
    for (QAction* a : dlg.StoreActions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    ASSERT_TRUE(waitLoaded(dlg));
    for (QAction* a : dlg.StoreActions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    const int n = modelsWithDbc();
    // With n at 0 the count checks below would pass without any template, and front() on an empty
    // list is undefined.
    ASSERT_GT(n, 0);
    EXPECT_EQ(store.Count(), n);
    EXPECT_EQ(rows(dlg.List()).size(), n);
    // The list shows the templates in store order, and the first one is already open in the editor
    // without a click.
    EXPECT_EQ(rows(dlg.List()).front(), store.DBCTemplateList.front()->Name);
    EXPECT_EQ(dlg.Editor()->text(), store.DBCTemplateList.front()->DbcContent);
    dlg.hide();
    // Showing the dialog again loads again. Comparing folder names as well as the count would also
    // reveal a second set of defaults written to disk but not listed.
    const QStringList before = folders();
    dlg.show();
    ASSERT_TRUE(waitLoaded(dlg));
    EXPECT_EQ(folders(), before);
    EXPECT_EQ(store.Count(), n);

    // A store that holds a template of the user gets no defaults.
    QDir(base()).removeRecursively();
    // A new store and dialog, so that nothing the first pair has loaded takes part in the decision
    // about defaults.
    THalvetCanDBCTemplateManager own;
    ASSERT_TRUE(own.Add("Eigene", "", "VERSION \"\"\n"));
    TFormDlgDbcTemplates dlg2(own);
    dlg2.show();
    ASSERT_TRUE(waitLoaded(dlg2));
    EXPECT_EQ(rows(dlg2.List()), QStringList { "Eigene" });
    EXPECT_EQ(folders(), QStringList { "Eigene" });
}

TEST_F(DbcTemplateTest, TakenNamesAndFoldersAreRefused)
{
    THalvetCanDBCTemplateManager store;
    ASSERT_TRUE(store.Add("Motor Bus", "erste", "BO_ 1 A: 8 X\n"));
    const QString folder = store.FolderFor("Motor Bus");
    // The bytes before the refused calls; they are compared afterwards to show that a refused Add
    // leaves the existing files alone.
    const QByteArray dbc = qztest::readFile(folder + "/dbc_template.dbc");
    const QByteArray meta = qztest::readFile(folder + "/MetaInfos.json");
    // The first name differs from "Motor Bus" only in case. The other two are different names, but
    // they collide by folder, where the space, the underscore and the dot do not keep them apart.
    const struct {
        const char* name;
    } cases[] = { { "MOTOR BUS" }, { "Motor_Bus" }, { "Motor.Bus" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            store.Add(QString::fromUtf8(c.name), "zweite", "BO_ 2 B: 8 X\n");
            // Reached only when Add returns normally. The message checked in the handler quotes
            // the name as it was asked for, such as "MOTOR BUS", not the stored spelling.
            ADD_FAILURE() << "no error";
        } catch (const qz::Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("DBC Template mit dem Namen \"%1\" existiert bereits!").arg(c.name));
        }
    }
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(qztest::readFile(folder + "/dbc_template.dbc"), dbc);
    EXPECT_EQ(qztest::readFile(folder + "/MetaInfos.json"), meta);
    // A name of blanks only is turned down with false, not with an exception.
    EXPECT_FALSE(store.Add("  ", "", ""));

    // Through the dialog the store's message is shown.
    TFormDlgDbcTemplates dlg(store);
    dlg.show();
    ASSERT_TRUE(waitLoaded(dlg));
    answers.answerInput("motor bus");
    dlg.AddClick();
    EXPECT_EQ(answers.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "DBC Template mit dem Namen \"motor bus\" existiert bereits!" });
    EXPECT_EQ(rows(dlg.List()), QStringList { "Motor Bus" });
}

TEST_F(DbcTemplateTest, AddWritesLfSaveWritesBomAndCrLfAndAnyDbcFileIsRead)
{
    THalvetCanDBCTemplateManager store;
    ASSERT_TRUE(store.Add("Größe \"A\"", "Zeile 1\nÄ", "VERSION \"\"\r\nBO_ 1 A: 8 X\r\n"));
    const QString folder = store.FolderFor("Größe \"A\"");
    EXPECT_EQ(qztest::readFile(folder + "/dbc_template.dbc"), QByteArray("VERSION \"\"\nBO_ 1 A: 8 X\n"));
    const QByteArray meta = qztest::readFile(folder + "/MetaInfos.json");
    // Umlauts and the line break in the description must therefore be written as JSON escapes.
    // trimmed() allows a line end after the JSON, and the cast to uchar keeps bytes above 127 from
    // turning negative where char is signed.
    for (const char c : meta.trimmed())
        EXPECT_TRUE(uchar(c) >= 32 && uchar(c) < 128) << int(uchar(c));

    QProcess py;
    // The script also checks the order of the keys. If it is wrong, the expression gives False,
    // encode() fails on it and the output stays empty, so the comparison fails. Writing to
    // stdout.buffer keeps the locale out of the UTF-8 bytes.
    py.start("/usr/bin/python3",
        { "-c",
            "import json,sys; m=json.load(open(sys.argv[1],encoding='utf-8')); "
            "sys.stdout.buffer.write((list(m)==['name','description'] and m['name']+'|'+m['description']).encode())",
            folder + "/MetaInfos.json" });
    ASSERT_TRUE(py.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), QStringLiteral("Größe \"A\"|Zeile 1\nÄ"));

    THalvetDBCConfigTempalteItem* item = store.GetByName("größe \"a\"");
    ASSERT_NE(item, nullptr);
    // LF only and no line end after the last line: Save has to write CRLF, add the missing final
    // line end and put the BOM in front, whereas Add above wrote plain LF without a BOM.
    item->DbcContent = "VERSION \"\"\nBO_ 2 B: 8 X";
    ASSERT_TRUE(store.Save(item));
    EXPECT_EQ(
        qztest::readFile(folder + "/dbc_template.dbc"), QByteArray("\xEF\xBB\xBFVERSION \"\"\r\nBO_ 2 B: 8 X\r\n"));

    // A folder whose DBC file has another name is listed with that file's text.
    const QString other = base() + "fremd";
    QDir().mkpath(other);
    qztest::writeFile(other + "/aaa.dbc", "BO_ 7 Fremd: 8 X\n");
    ASSERT_TRUE(THalvetCanDBCTemplateManager::WriteMetaInfos(other, "Fremd", ""));
    // A folder without a meta file or without a DBC file is passed over.
    QDir().mkpath(base() + "leer");
    qztest::writeFile(base() + "leer/aaa.dbc", "x");
    QDir().mkpath(base() + "ohne");
    ASSERT_TRUE(THalvetCanDBCTemplateManager::WriteMetaInfos(base() + "ohne", "Ohne", ""));
    // Two are the saved template and "Fremd"; "leer" has no meta file and "ohne" has no DBC file.
    EXPECT_EQ(store.Load(), 2);
    ASSERT_NE(store.GetByName("Fremd"), nullptr);
    EXPECT_EQ(store.GetByName("Fremd")->DbcContent, "BO_ 7 Fremd: 8 X\n");
    // Reading drops the BOM but keeps the CRLF that Save wrote.
    EXPECT_EQ(store.GetByName("Größe \"A\"")->DbcContent, "VERSION \"\"\r\nBO_ 2 B: 8 X\r\n");
    EXPECT_TRUE(store.Delete("FREMD"));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_FALSE(store.Delete("Fremd"));

    // A meta file without "name" ends the listing with the reader's error.
    qztest::writeFile(base() + "ohne/MetaInfos.json", "{\"description\":\"\"}");
    // Without a DBC file this folder would be passed over as before, and the broken meta file
    // would not lead to an error.
    qztest::writeFile(base() + "ohne/a.dbc", "x");
    EXPECT_THROW(store.Load(), qz::EReadError);
}

TEST_F(DbcTemplateTest, DialogRenamesInTheInspectorSavesAndDeletes)
{
    THalvetCanDBCTemplateManager store;
    ASSERT_TRUE(store.Add("Alt", "", "BO_ 1 A: 8 X\n"));
    TFormDlgDbcTemplates dlg(store);
    dlg.show();
    ASSERT_TRUE(waitLoaded(dlg));
    auto* name = qobject_cast<QLineEdit*>(dlg.Inspector()->editor("Name"));
    ASSERT_NE(name, nullptr);
    name->setText("Neu");
    // QLineEdit::setText clears the modified flag, so it is set by hand, and editingFinished is
    // emitted by hand, to look like a name the user has typed and confirmed.
    name->setModified(true);
    emit name->editingFinished();
    dlg.Editor()->setText("BO_ 3 C: 8 X\n");
    dlg.SaveClick();
    EXPECT_EQ(rows(dlg.List()), QStringList { "Neu" });
    // Renaming changes only the name in the meta file. The folder keeps the name it was created
    // with, so it is still found through "Alt".
    EXPECT_TRUE(qztest::readFile(store.FolderFor("Alt") + "/MetaInfos.json").contains("\"name\":\"Neu\""));
    EXPECT_TRUE(qztest::readFile(store.FolderFor("Alt") + "/dbc_template.dbc").endsWith("BO_ 3 C: 8 X\r\n"));

    answers.answerInput("Zweite");
    dlg.AddClick();
    EXPECT_EQ(rows(dlg.List()), QStringList({ "Neu", "Zweite" }));
    dlg.List()->setCurrentItem(dlg.List()->topLevelItem(1));
    dlg.DeleteClick();
    // Nothing is selected in between, so after the first deletion the dialog itself must have made
    // the remaining template current.
    dlg.DeleteClick();
    EXPECT_TRUE(rows(dlg.List()).isEmpty());
    EXPECT_TRUE(dlg.Editor()->text().isEmpty());
    EXPECT_TRUE(folders().isEmpty());
    EXPECT_TRUE(answers.unexpected().isEmpty());
}

} // namespace
