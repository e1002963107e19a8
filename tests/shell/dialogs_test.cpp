// The workstation's small dialogs: the language choice over a fixture catalogue tree, the address
// check against the device simulator, the variable tree, the managed-object list and the text
// viewer.

#include "base/gui/qzDlgText.h"
#include "base/localize/qzGettext.h"
#include "base/qzManagedObjects.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzVarList.h"
#include "shell/vrkDlgDeviceByIP.h"
#include "shell/vrkDlgVariables.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "shell/vrkManagedObjectsInfo.h"
#include "shell_test_helpers.h"
#include "tools/devsim/devsimClient.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qz::shell;

namespace {

// A catalogue tree: each entry "<folder>/<file>" below "LC_MESSAGES" ("" for a folder without).
QString makeLocaleTree(const QTemporaryDir& dir, const QStringList& entries)
{
    const QString root = dir.filePath(QStringLiteral("locale"));
    for (const QString& e : entries) {
        // An entry ending in the slash, such as "it/", yields folder "it" and an empty file name,
        // so just the folder with its LC_MESSAGES is made. The files written have no content, so
        // what the dialog finds rests on their names.
        const QString folder = e.section('/', 0, 0);
        const QString file = e.section('/', 1);
        QDir().mkpath(root + '/' + folder + QStringLiteral("/LC_MESSAGES"));
        if (!file.isEmpty())
            qztest::writeFile(root + '/' + folder + QStringLiteral("/LC_MESSAGES/") + file, "");
    }
    return root;
}

// Reads top-level rows only; for the language list, column 0 is the shown name and column 1 the
// code.
QStringList column(QTreeWidget* list, int col)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// The language chosen with UseLanguage outlives a test, so the destructor sets German again, also
// when a failed ASSERT leaves the test early. It sets "de" outright and does not remember what was
// active before.
struct LanguageGuard {
    ~LanguageGuard() { UseLanguage(QStringLiteral("de")); }
};

} // namespace

TEST(LanguageDialog, BaseLanguagesFirstWithNativeNamesAndTheCurrentOneSelected)
{
    shelltest::ShellEnv env;
    LanguageGuard restore;
    QTemporaryDir dir;
    // The dialog below is given "kavrel", yet default.mo and qzsuite.mo make a folder count as a
    // language too; other.mo does not.
    const QString root = makeLocaleTree(dir,
        { "de/default.mo", "de_DE/default.mo", "en/kavrel.mo", "EN/default.mo", "fr/other.mo", "it/",
            "es/qzsuite.mo" });
    UseLanguage(QStringLiteral("en"));
    TFormLanguageSwitch d(nullptr, { root }, QStringLiteral("kavrel"));
    // "EN" and "en" make one base; "fr" and "it" have no catalogue; de_DE has a country.
    EXPECT_EQ(column(d.ListLanguages(), 1), QStringList({ "de", "en", "es", "de-DE" }));
    // "de" and "de-DE" both read "Deutsch", so the code in column 1 is what tells the two rows
    // apart.
    EXPECT_EQ(column(d.ListLanguages(), 0),
        QStringList({ "Deutsch", "American English", QString::fromUtf8("español de España"), "Deutsch" }));
    EXPECT_EQ(d.SelectedCode(), QStringLiteral("en"));

    // A language without a catalogue is German: its entry is selected.
    UseLanguage(QStringLiteral("pt_BR"));
    TFormLanguageSwitch none(nullptr, { root }, QStringLiteral("kavrel"));
    EXPECT_EQ(none.SelectedCode(), QStringLiteral("de"));
}

TEST(LanguageDialog, GermanIsOfferedWithoutACatalogueAndWithoutAnyFolder)
{
    shelltest::ShellEnv env;
    LanguageGuard restore;
    QTemporaryDir dir;
    const QString root = makeLocaleTree(dir, { "en/qzsuite.mo" });
    UseLanguage(QStringLiteral("en"));
    TFormLanguageSwitch d(nullptr, { root }, QStringLiteral("kavrel"));
    EXPECT_EQ(column(d.ListLanguages(), 1), QStringList({ "de", "en" }));
    // The folder passed here is never created, which has to leave German as the single entry
    // instead of an empty list.
    TFormLanguageSwitch missing(nullptr, { dir.filePath("nowhere") }, QStringLiteral("kavrel"));
    EXPECT_EQ(column(missing.ListLanguages(), 1), QStringList({ "de" }));
    // Blanks are trimmed and the country is cut off at the underscore.
    EXPECT_EQ(TFormLanguageSwitch::BaseLanguage(QStringLiteral(" de_DE ")), QStringLiteral("de"));
}

TEST(AddDeviceByIP, AsksTheDeviceAndReportsADeadAddress)
{
    shelltest::ShellEnv env;
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN4711"}]})")) << sim.error().toStdString();
    // Asked directly first, because the reply is needed as the %2 part of the message expected
    // from the dialog further down.
    const QString reply = TFormAddDeviceByIP::FindDevice(sim.address(), sim.scpiPort());
    EXPECT_TRUE(reply.contains(QStringLiteral("SN4711"))) << reply.toStdString();

    // The simulator's port goes in through the constructor; the edit field takes the address
    // alone.
    TFormAddDeviceByIP d(nullptr, sim.scpiPort());
    d.edIP()->setText(sim.address());
    d.findChild<QPushButton*>("btnCheck")->click();
    // Checked with ASSERT because the next lines index entry 0. Exactly one message is expected
    // for one click.
    ASSERT_EQ(env.prompts.calls().size(), 1);
    EXPECT_EQ(env.prompts.calls()[0].messageKind, qz::MessageKind::Information);
    EXPECT_EQ(env.prompts.calls()[0].text,
        QStringLiteral("Das Gerät mit der IP Adresse %1 wurde erfolgreich verbunden.\nAbfrage lieferte:\n%2")
            .arg(sim.address(), reply));

    // A port nobody listens on.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. It has to be read before
    // close(), since a closed server reports port 0.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int dead = probe.serverPort();
    probe.close();
    // Drops the success message, so the count of 1 below belongs to the failed check alone.
    env.prompts.clear();
    TFormAddDeviceByIP deadDialog(nullptr, dead);
    deadDialog.edIP()->setText(QStringLiteral("127.0.0.1"));
    deadDialog.CheckAddress();
    ASSERT_EQ(env.prompts.calls().size(), 1);
    EXPECT_EQ(env.prompts.calls()[0].messageKind, qz::MessageKind::Error);
    EXPECT_EQ(env.prompts.calls()[0].text,
        QStringLiteral("Das Gerät mit der IP Adresse 127.0.0.1 konnte nicht verbunden werden"));
    // 0 is QDialog::Rejected: a failed check must not accept the dialog.
    EXPECT_EQ(deadDialog.result(), 0);
}

TEST(SelectVariable, NamespacesBecomeNodesAndOnlyLeavesAreChosen)
{
    std::vector<std::unique_ptr<TqzChannelXY>> vars;
    TqzVarList list;
    for (const char* name : { "a.b.x", "a.c.y", "top" }) {
        auto v = qz::createVariable<TqzChannelXY>();
        v->SetFullName(QString::fromLatin1(name));
        // The list gets a plain pointer while vars keeps the object. Add comes before the move
        // because v is null afterwards.
        list.Add(v.get());
        vars.push_back(std::move(v));
    }
    // A name that cannot be taken apart is left out, the others show.
    auto broken = qz::createVariable<TqzChannelXY>();
    broken->SetName(QStringLiteral("kaputt]"));
    list.Add(broken.get());
    QString ns, name;
    // Makes sure the name really fails to parse; otherwise the item count below would say nothing
    // about how such names are skipped.
    ASSERT_THROW(TqzVariableBase::ParseVariableName(broken->FullName(), ns, name), qz::Exception);
    TFormSelectVar d;
    d.SetVarList(&list);
    QTreeWidget* tree = d.treeVar();
    // The two are the namespace "a", shared by "a.b.x" and "a.c.y", and the leaf "top". "kaputt]"
    // would be a third.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* a = tree->topLevelItem(0);
    EXPECT_EQ(a->text(0), QStringLiteral("a"));
    ASSERT_EQ(a->childCount(), 2);
    EXPECT_EQ(a->child(0)->text(0), QStringLiteral("b"));
    EXPECT_EQ(a->child(1)->text(0), QStringLiteral("c"));

    // Case does not matter on the way down; a namespace node disables OK.
    EXPECT_TRUE(d.FocusName(QStringLiteral("A.C.Y")));
    EXPECT_TRUE(d.btnOk()->isEnabled());
    EXPECT_EQ(d.Result(), QStringLiteral("a.c.y"));
    // Child 0 of "a" is the namespace "b", so the result becomes empty instead of keeping "a.c.y"
    // from before.
    tree->setCurrentItem(a->child(0));
    EXPECT_FALSE(d.btnOk()->isEnabled());
    EXPECT_EQ(d.Result(), QString());
    tree->setCurrentItem(a->child(0)->child(0));
    EXPECT_TRUE(d.btnOk()->isEnabled());
    EXPECT_EQ(d.Result(), QStringLiteral("a.b.x"));

    // Unknown names, a namespace and an empty name focus nothing.
    for (const char* name : { "a.b.z", "q.x", "", "a.b" }) {
        // FocusName returns true for the namespace "a.b" and false for the other three names. OK
        // stays disabled for all four, so a true return does not mean that a variable was chosen.
        EXPECT_EQ(d.FocusName(QString::fromLatin1(name)), QString::fromLatin1(name) == QLatin1String("a.b")) << name;
        if (QString::fromLatin1(name) != QLatin1String("a.b")) {
            // "a.b.x" is still selected when the loop starts, so the first pass shows that a
            // failed search clears the old selection.
            EXPECT_EQ(tree->currentItem(), nullptr) << name;
        }
        EXPECT_FALSE(d.btnOk()->isEnabled()) << name;
    }
}

TEST(SelectVariable, TenThousandVariablesFillOneLevelEach)
{
    // Declared before list and the dialog, so the variables outlive both, which work on plain
    // pointers to them.
    std::vector<std::unique_ptr<TqzChannelXY>> vars;
    TqzVarList list;
    for (int i = 0; i < 10000; ++i) {
        auto v = qz::createVariable<TqzChannelXY>();
        // The last digit of i picks the namespace: 9999 becomes "dev9.app.ch9999". That gives ten
        // devices with 10000 / 10 = 1000 channels each.
        v->SetFullName(QStringLiteral("dev%1.app.ch%2").arg(i % 10).arg(i));
        list.Add(v.get());
        vars.push_back(std::move(v));
    }
    TFormSelectVar d;
    d.SetVarList(&list);
    EXPECT_EQ(d.treeVar()->topLevelItemCount(), 10);
    // Child 0 of a device is its single "app" node, and the channels hang below that.
    EXPECT_EQ(d.treeVar()->topLevelItem(3)->child(0)->childCount(), 1000);
    EXPECT_TRUE(d.FocusName(QStringLiteral("dev9.app.ch9999")));
    EXPECT_EQ(d.Result(), QStringLiteral("dev9.app.ch9999"));
}

TEST(ManagedObjectsDialog, ListsHoldersAndIsFreedByItsContainer)
{
    QPointer<QObject> shown;
    QStringList texts;
    // ShowManagedObjectsDialog blocks until the dialog closes, so the checks are queued beforehand
    // and run inside its event loop. The click on btnClose at their end lets the call return.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormManagedObjectInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        // A QPointer turns null when its object is destroyed, which is how the end of the test
        // sees that the dialog is gone.
        shown = d;
        TManagedObjectContainer* c = d->ManagedObjectContainer();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->RefCount(), 1);
        // The name contains the object's address, so it picks out this dialog's container even if
        // the list shows others.
        const QString name = DebugObjectName(c);
        for (int i = 0; i < d->List()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* n = d->List()->topLevelItem(i);
            if (n->text(0) != name)
                continue;
            // The tree is flattened depth first: the container, then each child followed by its
            // own children. The four texts expected below therefore fix the order as well.
            texts << n->text(0);
            for (int k = 0; k < n->childCount(); ++k) {
                texts << n->child(k)->text(0);
                for (int m = 0; m < n->child(k)->childCount(); ++m)
                    texts << n->child(k)->child(m)->text(0);
            }
        }
        d->findChild<QPushButton*>("btnClose")->click();
    });
    ShowManagedObjectsDialog(nullptr);
    // Closing alone does not delete the dialog; it still exists here and goes with the collection
    // below.
    ASSERT_FALSE(shown.isNull());
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("TManagedObjectContainer(0x")));
    EXPECT_EQ(texts[1], QStringLiteral("Verwaltet"));
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("qz::shell::TFormManagedObjectInfo(0x")));
    EXPECT_EQ(texts[3], texts[2]); // the dialog holds the container's reference
    // Released on close: the next collection frees the container and the dialog with it.
    GetGlobalManagedObjectList()->Collect(true);
    EXPECT_TRUE(shown.isNull());
}

TEST(TextViewer, CountsLinesAndCopiesTheWholeText)
{
    TFormDlgText d;
    d.setWindowTitle(QStringLiteral("Skript"));
    // An empty text counts as 0 lines, although an empty QPlainTextEdit still holds one block.
    EXPECT_EQ(d.StatusText(), QStringLiteral("Lines:0"));
    d.SetLines({ "eins", "zwei", "drei" });
    EXPECT_EQ(d.StatusText(), QStringLiteral("Lines:3"));
    // Written straight into the memo, past SetLines: the status has to follow the editor's
    // content, from 3 to 4.
    d.Memo()->appendPlainText(QStringLiteral("vier"));
    EXPECT_EQ(d.StatusText(), QStringLiteral("Lines:4"));
    d.CopyAllToClipboard();
    // Lines are joined by "\n" with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("eins\nzwei\ndrei\nvier"));
    // Copying everything must not leave the text selected in the viewer.
    EXPECT_FALSE(d.Memo()->textCursor().hasSelection());
}
