// The OBD2 signal-list dialogs: the predefined signals, the tree of a list, the editor's commands
// (predefined signals taken over once, "Löschen" only for signals, files opened and saved), the
// editor working on its own copy, the state after a failed load (no list, an empty tree, the
// error box) and the selection dialog's check marks and reference link.

#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/gui/qzOBDEditor.h"
#include "qz/qzApps/gui/qzOBDLookupTable.h"
#include "qz/qzApps/gui/qzOBDUtils.h"
#include "support/testutil.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A number as the program shows it: with the desktop's decimal separator.
QString shown(const char* number)
{
    // The expected texts are written with a dot and converted here, so "0.25" becomes "0,25" on a
    // desktop with a decimal comma and the checks hold on either.
    return QString::fromLatin1(number).replace(QLatin1Char('.'), qz::FormatSettings::current().DecimalSeparator);
}

using qz::ScriptedPrompts;

// The editor with the selection dialog answered: the rows to check (all when empty), or cancel.
class Editor : public TFormOBDEditor {
public:
    bool cancelLookup = false;
    // Row numbers in the dialog's table, not PIDs. As an empty list stands for all rows, a dialog
    // accepted with nothing checked cannot be asked for this way.
    QList<int> checkRows;
    int lookups = 0;
    // Counts the change notifications, which lets the tests tell edits from mere loading.
    int changes = 0;

    // The handler is set once the base class is complete, so nothing the base constructor does is
    // counted. It also checks that each notification comes from the list the editor holds at that
    // moment, which matters after a load has replaced it.
    Editor()
    {
        OnConfigChanged = [this](QObject* sender) {
            EXPECT_EQ(sender, OBDConfig());
            ++changes;
        };
    }

protected:
    // Takes the place of running the dialog modally, which would wait for a user. The check marks
    // sit in column 0, and TakeOverSelection closes the dialog as its button would, so result()
    // tells whether the selection was accepted.
    bool ExecLookupTable(TFormOBDLookupTable& dialog) override
    {
        ++lookups;
        if (cancelLookup)
            return false;
        QTableWidget* list = dialog.List();
        for (int r = 0; r < list->rowCount(); ++r)
            if (checkRows.isEmpty() || checkRows.contains(r))
                list->item(r, 0)->setCheckState(Qt::Checked);
        dialog.TakeOverSelection();
        return dialog.result() == QDialog::Accepted;
    }
};

// Each call builds a new list that belongs to the caller, so a test may change or delete its own
// without touching another.
std::unique_ptr<TqzOBDConfigV1> predefined()
{
    auto list = std::make_unique<TqzOBDConfigV1>();
    TqzOBDUtils::CreateDefaultOBDSignalList(list.get());
    return list;
}

// Keeps the order of the list, so comparing two results checks the sequence as well as the
// content.
QList<int> pidsOf(const TqzOBDConfigBase& list)
{
    QList<int> pids;
    for (int i = 0; i < list.GetPIDCount(); ++i)
        pids << list.GetPID(i)->PID();
    return pids;
}

// Counts the top nodes and their direct children. The 23 predefined signals under one root make
// 24, an empty list with its root makes 1, and a tree without a root makes 0.
int nodeCount(const QTreeWidget* tree)
{
    int n = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        n += 1 + tree->topLevelItem(i)->childCount();
    return n;
}

// Looks below the first root and gives null for an empty tree or an unknown PID. Every child has
// to carry a living signal, because its PID is read without a check.
QTreeWidgetItem* nodeOfPid(const QTreeWidget* tree, int pid)
{
    const QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (TqzOBDUtils::PIDOfNode(root->child(i))->PID() == pid)
            return root->child(i);
    return nullptr;
}

class OBDDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qz::setPrompts(&prompts);
    }
    // A dialog that no answer was prepared for fails the test here. A test that wants a cancelled
    // dialog has to clear the prompts before it ends.
    void TearDown() override
    {
        EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join("; ").toStdString();
        qz::setPrompts(nullptr);
    }

    QTemporaryDir dir;
    ScriptedPrompts prompts;
};

TEST(OBDUtils, PredefinedSignals)
{
    const auto list = predefined();
    // The position in this list is what later checks go by: index 4 is PID 12, index 10 is PID 66
    // and index 18 is PID 93.
    EXPECT_EQ(pidsOf(*list),
        (QList<int> { 4, 5, 10, 11, 12, 13, 16, 17, 31, 47, 66, 82, 83, 84, 89, 90, 91, 92, 93, 94, 97, 98, 99 }));
    for (int i = 0; i < list->GetPIDCount(); ++i) {
        const TqzOBDPid* p = list->GetPID(i);
        EXPECT_EQ(p->ModeID(), 1);
        EXPECT_FALSE(p->BitEncoded());
        EXPECT_EQ(p->BitMask(), i == 0 ? "mask" : "") << p->PID();
        // PID 66 is left out because its name and description differ; both texts are checked
        // below, trailing blank included.
        if (p->PID() != 66) {
            EXPECT_EQ(p->Name(), p->DescriptionName());
        }
        if (p->Formula().contains("100/255")) {
            // Compared exactly: the factor has to be the full quotient, and a rounded decimal such
            // as 0.392 would fail.
            EXPECT_EQ(p->ScaleFactor(), 100.0 / 255.0) << p->PID();
        }
    }
    const TqzOBDPid* voltage = list->GetPID(10);
    EXPECT_EQ(voltage->DescriptionName(), "MODULE_VOLTAGE");
    EXPECT_EQ(voltage->Name(), "CONTROL MODULE_VOLTAGE ");
    const TqzOBDPid* timing = list->GetPID(18);
    EXPECT_EQ(timing->PID(), 93);
    EXPECT_EQ(timing->PIDUnit(), QString::fromUtf8("\u00B0"));
    // With 16 bits, a scale of 1 / 128 and an offset of -210, the raw value 0 gives -210 and 65535
    // gives about 301.99, which fits the limits of -210 and 301.
    EXPECT_EQ(timing->ScaleFactor(), 1.0 / 128.0);
    EXPECT_EQ(timing->Offset(), -210);
    EXPECT_EQ(timing->MinValue(), -210.0f);
    EXPECT_EQ(timing->MaxValue(), 301.0f);
    EXPECT_EQ(timing->BitCount(), 16u);
    // Nothing happens without a list.
    TqzOBDUtils::CreateDefaultOBDSignalList(nullptr);

    // The copy is an object of its own with the same values. The last check of this test covers
    // the bit mask with the one signal that has a mask.
    const auto copy = TqzOBDUtils::CopyPID(*timing);
    EXPECT_NE(copy.get(), timing);
    EXPECT_EQ(copy->ModeID(), 1);
    EXPECT_EQ(copy->Formula(), timing->Formula());
    EXPECT_EQ(copy->DescriptionName(), timing->DescriptionName());
    EXPECT_EQ(copy->ScaleFactor(), timing->ScaleFactor());
    EXPECT_EQ(TqzOBDUtils::CopyPID(*list->GetPID(0))->BitMask(), "mask");
}

TEST(OBDUtils, TreeOfAListAndItsRows)
{
    const auto list = predefined();
    QTreeWidget tree;
    TqzOBDUtils::FillTreeList(list.get(), &tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(nodeCount(&tree), 24);
    const QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), "OBD-Signals");
    // The root stands for the list and has no signal, so callers must expect null from PIDOfNode.
    EXPECT_EQ(TqzOBDUtils::PIDOfNode(root), nullptr);
    EXPECT_EQ(tree.headerItem()->text(1), "PID (Dezimal)");
    // The children follow the order of the list, so child 4 is the signal at index 4. Its PID 12
    // appears in decimal and as two hex digits, "0C"; the last one, 99, is "63".
    QTreeWidgetItem* rpm = root->child(4);
    EXPECT_EQ(TqzOBDUtils::PIDOfNode(rpm), list->GetPID(4));
    EXPECT_EQ(rpm->text(1), "12");
    EXPECT_EQ(rpm->text(2), "0C");
    EXPECT_EQ(rpm->text(3), "ENGINE_RPM");
    EXPECT_EQ(rpm->text(5), "rpm");
    EXPECT_EQ(rpm->text(7), shown("0.25")); // the desktop's number form
    EXPECT_EQ(root->child(22)->text(2), "63");
    QTreeWidget shorter;
    auto less = predefined();
    less->RemoveByIndex(0);
    ASSERT_EQ(less->GetPIDCount(), 22);
    TqzOBDUtils::FillTreeList(less.get(), &shorter);
    EXPECT_EQ(nodeCount(&shorter), 23);

    list->GetPID(4)->SetName("Drehzahl");
    // Setting the name alone does not touch the tree; the row has to be rewritten explicitly.
    TqzOBDUtils::UpdateTreeListRow(rpm, *list->GetPID(4));
    EXPECT_EQ(rpm->text(3), "Drehzahl");

    // A node that outlives its list carries no signal.
    auto other = predefined();
    TqzOBDUtils::FillTreeList(other.get(), &tree);
    QTreeWidgetItem* node = tree.topLevelItem(0)->child(0);
    // The tree is not told that its signals are gone, so the lookup itself must notice and must
    // not return a dangling pointer.
    other.reset();
    EXPECT_EQ(TqzOBDUtils::PIDOfNode(node), nullptr);

    // No list, or a list of another version: the tree is emptied and the fill raises.
    TqzOBDConfigBase base;
    for (const TqzOBDConfigBase* bad : std::initializer_list<const TqzOBDConfigBase*> { nullptr, &base }) {
        // Filled again in each round, so the empty tree at the end is the result of the failed
        // fill and not left over from the round before.
        TqzOBDUtils::FillTreeList(list.get(), &tree);
        try {
            TqzOBDUtils::FillTreeList(bad, &tree);
            ADD_FAILURE() << "no exception";
        } catch (const qz::Exception& e) {
            EXPECT_EQ(e.message(), "Unknown OBD config file!");
        }
        EXPECT_EQ(tree.topLevelItemCount(), 0);
    }
}

TEST_F(OBDDialogs, EditorWorksOnItsOwnCopy)
{
    Editor editor;
    // A new editor starts with an empty list and a lone root node, not without a list.
    ASSERT_NE(editor.OBDConfig(), nullptr);
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 0);
    EXPECT_EQ(nodeCount(editor.Tree()), 1);

    auto given = predefined();
    ASSERT_TRUE(editor.LoadOBDConfig(given.get()));
    // Loading a list from the program is no edit: no notification, and the copy counts as
    // unmodified.
    EXPECT_EQ(editor.changes, 0);
    ASSERT_NE(editor.OBDConfig(), given.get());
    EXPECT_EQ(pidsOf(*editor.OBDConfig()), pidsOf(*given));
    EXPECT_FALSE(editor.OBDConfig()->IsModified());
    EXPECT_EQ(nodeCount(editor.Tree()), 24);
    EXPECT_TRUE(editor.Tree()->topLevelItem(0)->isExpanded());

    // Edits change the copy, never the given list; the given list may go at once.
    editor.Tree()->setCurrentItem(nodeOfPid(editor.Tree(), 12));
    editor.DeleteFocusedSignal();
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(given->GetPIDCount(), 23);
    // Deleting the given list shows that the editor shares no signal with it.
    given.reset();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 22);
    EXPECT_FALSE(editor.OBDConfig()->ContainsPID(12));

    // Handing the editor its own list reloads it.
    ASSERT_TRUE(editor.LoadOBDConfig(editor.OBDConfig()));
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 22);
    // A null list is refused, and the list in the editor stays as it was.
    EXPECT_FALSE(editor.LoadOBDConfig(static_cast<const TqzOBDConfigBase*>(nullptr)));
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 22);

    editor.NewOBDConfig();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 0);
    EXPECT_EQ(nodeCount(editor.Tree()), 1);
    // Starting a new list sends no notification either; the count is still that of the one
    // deletion.
    EXPECT_EQ(editor.changes, 1);
}

TEST_F(OBDDialogs, PredefinedSignalsAreTakenOverOnce)
{
    Editor editor;
    // A user signal with PID 12 keeps the predefined one out.
    editor.AddNewSignal();
    editor.OBDConfig()->GetPID(0)->SetPID(12);
    editor.OBDConfig()->GetPID(0)->SetName("Meine Drehzahl");
    editor.AddSignalsFromList();
    EXPECT_EQ(editor.lookups, 1);
    // The user's signal plus the 23 predefined ones without PID 12: 1 + 22 = 23. The user's signal
    // stays first, and the others are added behind it.
    ASSERT_EQ(editor.OBDConfig()->GetPIDCount(), 23);
    EXPECT_EQ(editor.OBDConfig()->GetPID(0)->Name(), "Meine Drehzahl");
    EXPECT_EQ(editor.OBDConfig()->GetPID(1)->PID(), 4);
    EXPECT_EQ(nodeCount(editor.Tree()), 24);
    const int changes = editor.changes;

    // Every predefined PID is present by now, so the second round adds nothing and sends no
    // notification.
    editor.AddSignalsFromList();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 23);
    EXPECT_EQ(nodeCount(editor.Tree()), 24);
    EXPECT_EQ(editor.changes, changes);

    // Only the checked rows, in row order; a cancelled dialog adds nothing.
    editor.NewOBDConfig();
    // Rows 13, 0 and 4 are PIDs 84, 4 and 12. They arrive as 4, 12, 84, because the table is
    // walked from top to bottom whatever order they were asked for in.
    editor.checkRows = { 13, 0, 4 };
    editor.AddSignalsFromList();
    EXPECT_EQ(pidsOf(*editor.OBDConfig()), (QList<int> { 4, 12, 84 }));
    editor.cancelLookup = true;
    editor.checkRows.clear();
    editor.AddSignalsFromList();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 3);
    EXPECT_EQ(nodeCount(editor.Tree()), 4);
}

TEST_F(OBDDialogs, DeleteOnlyTakesSignals)
{
    Editor editor;
    auto given = predefined();
    editor.LoadOBDConfig(given.get());
    QTreeWidget* tree = editor.Tree();

    // Neither the root nor an empty selection is a signal, so deleting must do nothing in both
    // cases.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(editor.FocusedPID(), nullptr);
    editor.DeleteFocusedSignal();
    tree->setCurrentItem(nullptr);
    editor.DeleteFocusedSignal();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 23);
    EXPECT_EQ(editor.changes, 0);

    // The inspector shows the focused signal and lets go of it when it is deleted.
    tree->collapseAll();
    tree->setCurrentItem(nodeOfPid(tree, 5));
    EXPECT_EQ(editor.Inspector()->object(), editor.FocusedPID());
    // Goes through the action, so its connection to the delete command is checked too.
    editor.findChild<QAction*>("actDelete")->trigger();
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 22);
    EXPECT_FALSE(editor.OBDConfig()->ContainsPID(5));
    EXPECT_EQ(editor.Inspector()->object(), nullptr);
    EXPECT_EQ(nodeCount(tree), 23);
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());

    editor.CollapseTree();
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    // A new signal keeps the root as it was.
    editor.AddNewSignal();
    EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
    // Of the 23 signals 22 are left, so the new one is appended at index 22.
    EXPECT_EQ(editor.OBDConfig()->GetPID(22)->Name(), "NewSignal");
    EXPECT_EQ(editor.changes, 2);
    editor.ExpandTree();
    editor.AddNewSignal();
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // 22 signals, two new ones and the root.
    EXPECT_EQ(nodeCount(tree), 25);
}

TEST_F(OBDDialogs, InspectorEditRewritesTheRow)
{
    Editor editor;
    auto given = predefined();
    editor.LoadOBDConfig(given.get());
    editor.Tree()->setCurrentItem(nodeOfPid(editor.Tree(), 12));
    auto* name = qobject_cast<QLineEdit*>(editor.Inspector()->editor("Name"));
    ASSERT_NE(name, nullptr);
    name->setText("Drehzahl");
    // setText() neither sets the modified flag nor ends the editing, so the test does both by hand
    // to stand for a user's input.
    name->setModified(true);
    emit name->editingFinished();
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(editor.FocusedPID()->Name(), "Drehzahl");
    EXPECT_EQ(editor.Tree()->currentItem()->text(3), "Drehzahl");
    EXPECT_EQ(given->GetPID(4)->Name(), "ENGINE_RPM");
}

TEST_F(OBDDialogs, SavedListOpensAgainAndPassesXmllint)
{
    const QString path = dir.filePath("signale.xml");
    {
        Editor editor;
        editor.AddSignalsFromList();
        // The name is given without an extension, and the file appears as "signale.xml", so saving
        // adds it.
        prompts.answerFile(dir.filePath("signale"));
        editor.findChild<QAction*>("actSave")->trigger();
    }
    ASSERT_TRUE(QFile::exists(path));
    // The result is 0 when xmllint finds the file well formed. A missing xmllint fails the check
    // as well, since QProcess then returns a negative number.
    EXPECT_EQ(QProcess::execute("xmllint", { "--noout", path }), 0);

    Editor editor;
    prompts.answerFile(path);
    editor.OpenConfig();
    // Opening a file through the dialog does send a notification, unlike handing over a list with
    // LoadOBDConfig.
    EXPECT_EQ(editor.changes, 1);
    EXPECT_EQ(pidsOf(*editor.OBDConfig()), pidsOf(*predefined()));
    EXPECT_EQ(nodeCount(editor.Tree()), 24);
    EXPECT_TRUE(prompts.texts(ScriptedPrompts::CallKind::Message).isEmpty());
    EXPECT_EQ(prompts.calls().last().filter, "Travenor OBD2 config file (*.xml)");

    // A cancelled dialog keeps the list.
    editor.OpenConfig();
    editor.SaveConfig();
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 23);
    // Both dialogs ran without a prepared answer and were noted as unexpected; the clear() that
    // follows keeps TearDown from failing over them.
    EXPECT_EQ(prompts.unexpected().size(), 2);
    prompts.clear();
}

// One way a load can fail; the name becomes the suffix of the test.
struct FailedLoad {
    const char* name;
    const char* content; // nullptr: the file does not exist
};

// Found by gtest through the argument type; without it a failure would print the bytes of the
// struct.
void PrintTo(const FailedLoad& f, std::ostream* os)
{
    *os << f.name;
}

class OBDFailedLoad : public OBDDialogs, public ::testing::WithParamInterface<FailedLoad> { };

TEST_P(OBDFailedLoad, LeavesNoListAndAnEmptyTree)
{
    const QString path = dir.filePath("liste.xml");
    if (GetParam().content)
        qztest::writeFile(path, QByteArray(GetParam().content));
    Editor editor;
    // A full list with a focused signal comes first, so the failed load has something to drop in
    // the list, the tree and the inspector.
    auto given = predefined();
    editor.LoadOBDConfig(given.get());
    editor.Tree()->setCurrentItem(nodeOfPid(editor.Tree(), 12));
    ASSERT_NE(editor.Inspector()->object(), nullptr);

    prompts.answerFile(path);
    editor.OpenConfig();
    EXPECT_EQ(prompts.texts(ScriptedPrompts::CallKind::Message), QStringList { "Failed to load OBD2 config!" });
    // The list is gone, but no notification is sent for a failed load.
    EXPECT_EQ(editor.changes, 0);
    EXPECT_EQ(editor.OBDConfig(), nullptr);
    EXPECT_EQ(editor.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(editor.Inspector()->object(), nullptr);
    EXPECT_EQ(editor.FocusedPID(), nullptr);

    // Nothing to take signals into, and nothing to delete, save or show.
    editor.DeleteFocusedSignal();
    editor.ExpandTree();
    // The answer is ready in case the dialog opens, so a missing file shows that there was nothing
    // to save and not that the dialog was cancelled.
    prompts.answerFile(dir.filePath("leer.xml"));
    editor.SaveConfig();
    EXPECT_FALSE(QFile::exists(dir.filePath("leer.xml")));
    try {
        editor.AddSignalsFromList();
        ADD_FAILURE() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), "Unknown OBD config file!");
    }
    EXPECT_EQ(editor.OBDConfig(), nullptr);
    EXPECT_EQ(editor.Tree()->topLevelItemCount(), 0);

    // A new signal starts a new list.
    editor.AddNewSignal();
    ASSERT_NE(editor.OBDConfig(), nullptr);
    EXPECT_EQ(editor.OBDConfig()->GetPIDCount(), 1);
    EXPECT_EQ(nodeCount(editor.Tree()), 2);
    EXPECT_EQ(editor.changes, 1);
}

// The root element's version is 2 in each of the three "travenor-OBD2" documents, so what they
// test lies in "config_version" (2, or missing) and in a PID that is no integer. The last document
// has an accepted "config_version" under a foreign root.
INSTANTIATE_TEST_SUITE_P(Files, OBDFailedLoad,
    ::testing::Values(FailedLoad { "missing", nullptr },
        FailedLoad { "version2",
            "<travenor-OBD2 version=\"2\"><description/><config_version>2</config_version></travenor-OBD2>" },
        FailedLoad { "noVersion", "<travenor-OBD2 version=\"2\"><description/></travenor-OBD2>" },
        FailedLoad { "pidNoInteger",
            "<travenor-OBD2 version=\"2\"><description/><config_version>1</config_version>"
            "<live_signals mode_id=\"01\"><signal pid=\"abc\"/></live_signals></travenor-OBD2>" },
        FailedLoad { "notXml", "OBD" },
        FailedLoad { "otherDocument", "<dbc><config_version>1</config_version></dbc>" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OBDDialogs, LookupTableChecksAndLink)
{
    auto list = predefined();
    TFormOBDLookupTable dialog;
    EXPECT_EQ(dialog.windowTitle(), "Auswahlliste: Vordefinierte OBD-Signale");
    dialog.SetPIDList(list.get());
    QTableWidget* table = dialog.List();
    ASSERT_EQ(table->rowCount(), 23);
    EXPECT_EQ(table->item(4, 0)->text(), "12");
    EXPECT_EQ(table->item(4, 1)->text(), "0C");
    EXPECT_EQ(table->item(4, 2)->text(), "ENGINE_RPM");
    EXPECT_EQ(table->item(4, 4)->text(), shown("0.25"));
    EXPECT_EQ(table->item(1, 5)->text(), "-40");

    // Toggling twice over row 2 leaves it unchecked; rows 0 and 7 stay checked.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(0);
    table->selectRow(2);
    dialog.ToggleHighlightedRows();
    table->clearSelection();
    table->selectRow(2);
    table->selectRow(7);
    dialog.ToggleHighlightedRows();
    dialog.findChild<QPushButton*>("btnTakeOver")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.SelectedPIDList().size(), 2);
    // The dialog returns the signals of the given list and not copies, so that list has to live as
    // long as the selection is used.
    EXPECT_EQ(dialog.SelectedPIDList().at(0), list->GetPID(0));
    EXPECT_EQ(dialog.SelectedPIDList().at(1), list->GetPID(7));

    qz::RecordingDesktopServices desktop;
    // Puts the recorder in place of the real desktop services, so no browser opens. It is declared
    // after the recorder and is therefore undone first.
    qz::ScopedDesktopServices scoped(desktop);
    QMouseEvent click(
        QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the opened address can be read on the next line without
    // running the event loop.
    QCoreApplication::sendEvent(dialog.LinkPanel(), &click);
    EXPECT_EQ(desktop.targets(), QStringList { TFormOBDLookupTable::ReferencePageUrl() });
}

} // namespace
