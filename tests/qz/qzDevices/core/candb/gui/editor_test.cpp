/*
 * Drives the DBC editor window through its actions, selection and inspector, then compares the
 * document, the tree model, the status and the recorded prompts with what is expected. The tests
 * share the DbcEditorTest fixture, which supplies the editor, copies of sample databases and
 * scripted prompts whose texts pile up until cleared. An edit goes from an action or inspector row
 * into the TDbcFile and from there back into the tree, so tests look at both ends. Order matters:
 * a row must be selected before an add or delete, and model indexes are fetched again after each
 * change.
 */
#include "dbceditor_testhelp.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// Replaces the whole content of a line edit, since the selected old text gives way to the first
// key, and commits with Return as a user would. The editor must be a QLineEdit; a spin box fails
// the cast. The ASSERT leaves only this helper, so the calling test still runs on after a failure.
void typeText(QWidget* w, const QString& text)
{
    auto* ed = qobject_cast<QLineEdit*>(w);
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    QTest::keyClicks(ed, text);
    QTest::keyClick(ed, Qt::Key_Return);
}

// Reads the displayed text of one column in the row of idx, whichever column idx itself points to.
QString cell(TDbcTreeModel* m, const QModelIndex& idx, int column)
{
    return m->data(idx.siblingAtColumn(column)).toString();
}

// Checks how one database maps to rows: messages below the root, then the switch with its
// multiplexed signals, then plain signals. The third message therefore has two direct children
// although it holds five signals: one switch, three multiplexed below it and one plain.
TEST_F(DbcEditorTest, TreeShowsMessagesSwitchRowsAndSignals)
{
    const QString path = fixture(QStringLiteral("vehicle-multiplexed.dbc"));
    EXPECT_TRUE(editor->LoadDbc(path));
    EXPECT_EQ(editor->Status().CurrentDBCFile, path);
    EXPECT_FALSE(editor->Status().Modified);
    EXPECT_EQ(editor->lbCounts->text(), QStringLiteral("Botschaften: 3 Signale: 10"));
    EXPECT_EQ(editor->lbFile->text(), path);
    EXPECT_FALSE(editor->actSave->isEnabled());

    TDbcTreeModel* m = editor->TreeModel();
    const QModelIndex root = m->RootIndex();
    ASSERT_EQ(m->rowCount(root), 3);
    const QModelIndex mux = m->index(2, 0, root);
    // The ID is larger than 2147483647, so it must be formatted as unsigned; as a signed 32-bit
    // number it would show negative.
    EXPECT_EQ(cell(m, mux, TDbcTreeModel::colId), QStringLiteral("2566834709"));
    EXPECT_EQ(cell(m, mux, TDbcTreeModel::colDlc), QStringLiteral("8"));
    // The switch row first, with its multiplexed signals below it; plain signals after it.
    ASSERT_EQ(m->rowCount(mux), 2);
    const QModelIndex sw = m->index(0, 0, mux);
    EXPECT_EQ(m->Kind(sw), TDbcTreeNodeKind::Switch);
    EXPECT_EQ(cell(m, sw, TDbcTreeModel::colMultiplex), QStringLiteral("M"));
    EXPECT_EQ(cell(m, sw, TDbcTreeModel::colLength), QStringLiteral("8"));
    ASSERT_EQ(m->rowCount(sw), 3);
    EXPECT_EQ(cell(m, m->index(1, 0, sw), TDbcTreeModel::colMultiplex), QStringLiteral("m1"));
    EXPECT_EQ(m->Kind(m->index(1, 0, mux)), TDbcTreeNodeKind::Plain);
    EXPECT_EQ(cell(m, m->index(1, 0, mux), TDbcTreeModel::colName), QStringLiteral("BalancingActive"));

    // Second signal of the second message. Its minimum of -3276.8 equals -32768 times the factor
    // 0.1, so the column shows the scaled value and not the raw one.
    const QModelIndex current = m->index(1, 0, m->index(1, 0, root));
    EXPECT_EQ(cell(m, current, TDbcTreeModel::colByteOrder), QStringLiteral("little endian"));
    EXPECT_EQ(cell(m, current, TDbcTreeModel::colValueType), QStringLiteral("signed"));
    EXPECT_EQ(cell(m, current, TDbcTreeModel::colFactor), QStringLiteral("0.1"));
    EXPECT_EQ(cell(m, current, TDbcTreeModel::colMinimum), QStringLiteral("-3276.8"));
    EXPECT_EQ(cell(m, m->index(1, 0, m->index(0, 0, root)), TDbcTreeModel::colYUnit), QString::fromUtf8("°C"));
}

// The main path: open, add a message and a multiplexed signal, edit in the inspector, check, save
// and read the file again.
TEST_F(DbcEditorTest, EditCheckSaveAndReopenGivesTheSameDatabase)
{
    const QString path = fixture(QStringLiteral("vehicle-multiplexed.dbc"));
    ASSERT_TRUE(editor->LoadDbc(path));

    editor->actAddMessage->trigger();
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_TRUE(editor->actSave->isEnabled());
    // New objects get fixed default names, which is how the test finds them before renaming.
    TCanMessage* added = message(QStringLiteral("NewMessage"));
    ASSERT_NE(added, nullptr);

    // Inspector: captions, hidden rows, edits that refill the tree.
    ASSERT_TRUE(editor->SelectObject(added));
    qz::ObjectInspector* insp = editor->Inspector();
    ASSERT_EQ(editor->InspectedItem().message, added);
    EXPECT_EQ(insp->row(QStringLiteral("ID_Hex")).caption, QStringLiteral("ID in Hex."));
    EXPECT_EQ(insp->row(QStringLiteral("Length")).caption, QStringLiteral("Länge"));
    EXPECT_EQ(insp->row(QStringLiteral("Comment")).caption, QStringLiteral("Kommentar"));
    typeText(insp->editor(QStringLiteral("Name")), QStringLiteral("GearboxStatus"));
    // Typing the hex row must change the one ID behind it: 1A0 is 256 + 160 = 416, the decimal
    // text the tree shows below.
    typeText(insp->editor(QStringLiteral("ID_Hex")), QStringLiteral("1A0"));
    EXPECT_EQ(added->ID(), 0x1A0u);
    EXPECT_EQ(editor->InspectedItem().message, added); // still shown after the tree was rebuilt
    const QModelIndex addedRow = editor->TreeModel()->IndexOf(added);
    EXPECT_EQ(cell(editor->TreeModel(), addedRow, TDbcTreeModel::colName), QStringLiteral("GearboxStatus"));
    EXPECT_EQ(cell(editor->TreeModel(), addedRow, TDbcTreeModel::colId), QStringLiteral("416"));

    // A switch for the new message, then a multiplexed signal below it.
    ASSERT_TRUE(editor->SelectObject(added));
    // The same action does two things depending on the selection: on a message it adds the switch,
    // on the switch it adds a multiplexed signal. The selection has to move to the new switch
    // before the second trigger.
    editor->actAddMultiplex->trigger();
    ASSERT_NE(added->MultiplexSwitcherSignal(), nullptr);
    ASSERT_TRUE(editor->SelectObject(added->MultiplexSwitcherSignal()));
    editor->actAddMultiplex->trigger();
    TCanSignal* muxSignal = signal(added, QStringLiteral("MultiplexVar"));
    ASSERT_NE(muxSignal, nullptr);
    TCanSignalMultiplexed* muxVar = muxSignal->AsMultiplexed();
    ASSERT_NE(muxVar, nullptr);
    EXPECT_EQ(muxVar->MultiplexerSwitchValue(), 0);

    ASSERT_TRUE(editor->SelectObject(muxVar));
    ASSERT_EQ(editor->InspectedItem().signal, muxVar);
    EXPECT_TRUE(insp->isRowHidden(QStringLiteral("IsMultiplexed")));
    EXPECT_TRUE(insp->isRowHidden(QStringLiteral("IsMultiplexerSwitch")));
    EXPECT_TRUE(insp->isRowHidden(QStringLiteral("IsMultiplexerSwitchValue")));
    EXPECT_EQ(insp->row(QStringLiteral("MultiplexerSwitchValue")).caption, QStringLiteral("Multiplex-Index"));
    EXPECT_EQ(insp->row(QStringLiteral("YUnit")).caption, QStringLiteral("Einheit"));
    // These rows use spin boxes, which typeText cannot handle, so the values are set directly.
    // Switch value 2 is what turns the tree's multiplex text into "m2".
    qobject_cast<QSpinBox*>(insp->editor(QStringLiteral("MultiplexerSwitchValue")))->setValue(2);
    qobject_cast<QSpinBox*>(insp->editor(QStringLiteral("StartBit")))->setValue(8);
    typeText(insp->editor(QStringLiteral("YUnit")), QString::fromUtf8("°C"));
    // Looked up only after the edits, because an index taken earlier would not survive a rebuild
    // of the tree.
    const QModelIndex muxRow = editor->TreeModel()->IndexOf(muxVar);
    EXPECT_EQ(cell(editor->TreeModel(), muxRow, TDbcTreeModel::colMultiplex), QStringLiteral("m2"));
    EXPECT_EQ(editor->TreeModel()->Kind(muxRow.parent()), TDbcTreeNodeKind::Switch);

    // A second switch is refused with a warning.
    ASSERT_TRUE(editor->SelectObject(added));
    editor->actAddMultiplex->trigger();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages()[0],
        QStringLiteral("Botschaft enthält bereits ein MultiplexSwitcher-Signal (Multiplex \"M\")! Nur ein Signal von "
                       "diesem Typ erlaubt in einer Botschaft erlaubt."));

    // Check: the structure and the parser library both pass.
    editor->actCheck->trigger();
    // Prompts have not been cleared since the refused switch, so that warning is entry 0 and the
    // verdict of the check is entry 1.
    ASSERT_EQ(messages().size(), 2) << messages().join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(messages()[1], QStringLiteral("DBC-Datei OK! DBC kann auf das Gerät geschrieben werden."));
    EXPECT_EQ(prompts.calls()[1].messageKind, qz::MessageKind::Information);
    // An empty heading shows that no list of findings or repairs was opened along with the good
    // verdict.
    EXPECT_TRUE(msgHeading.isEmpty());

    editor->actSave->trigger();
    EXPECT_FALSE(editor->Status().Modified);
    EXPECT_FALSE(editor->actSave->isEnabled());

    // Read into a separate document so that nothing held by the editor can hide a loss on disk.
    // Expected are 3 + 1 messages and 10 + 2 signals, the two being the switch and its multiplexed
    // signal.
    TDbcFile reread;
    reread.LoadFromFile(path);
    EXPECT_EQ(reread.GetMessageCount(), 4);
    EXPECT_EQ(reread.GetSignalCount(), 12);
    EXPECT_EQ(reread.ToString(), editor->DbcFile()->ToString());
    // Added objects are appended, so the new message comes after the three loaded ones, and in it
    // the switch is signal 0 and the multiplexed signal is 1.
    TCanMessage* gearbox = reread.CanNode()->Messages(3);
    EXPECT_EQ(gearbox->Name(), QStringLiteral("GearboxStatus"));
    EXPECT_EQ(gearbox->ID(), 0x1A0u);
    ASSERT_NE(gearbox->MultiplexSwitcherSignal(), nullptr);
    EXPECT_EQ(gearbox->MultiplexSwitcherSignal()->Name(), QStringLiteral("NewMultiplexSignal"));
    TCanSignalMultiplexed* rereadVar = gearbox->Signals(1)->AsMultiplexed();
    ASSERT_NE(rereadVar, nullptr);
    EXPECT_EQ(rereadVar->MultiplexerSwitchValue(), 2);
    EXPECT_EQ(rereadVar->YUnit(), QString::fromUtf8("°C"));
}

// With the wrong row selected, both add actions do nothing: no prompt, no new signal and no
// modified flag. The flag is checked before the valid add, which sets it.
TEST_F(DbcEditorTest, AddingNeedsTheRightRowFocused)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanMessage* engine = message(QStringLiteral("EngineStatus"));
    const int signalCount = editor->DbcFile()->GetSignalCount();

    editor->SelectObject(nullptr); // the root
    editor->actAddSignal->trigger();
    editor->actAddMultiplex->trigger();
    editor->SelectObject(engine->Signals(0)); // a plain signal
    editor->actAddSignal->trigger();
    editor->actAddMultiplex->trigger();
    EXPECT_EQ(editor->DbcFile()->GetSignalCount(), signalCount);
    EXPECT_FALSE(editor->Status().Modified);

    editor->SelectObject(engine);
    editor->actAddSignal->trigger();
    EXPECT_NE(signal(engine, QStringLiteral("NewSignal")), nullptr);
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_TRUE(messages().isEmpty());
}

// Deletion must cope with a selection that overlaps itself, here a message and its own signal. The
// sample has 3, 2 and 5 signals per message; removing the first message and one signal of the
// second leaves 10 - 3 - 1 = 6.
TEST_F(DbcEditorTest, DeleteTakesSelectedMessagesAndSignals)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    TCanMessage* engine = message(QStringLiteral("EngineStatus"));
    TCanMessage* battery = message(QStringLiteral("BatteryPack"));
    TCanMessage* mux = message(QStringLiteral("CellMux"));
    // A message together with one of its own signals, and a signal of another message.
    editor->SelectObject(engine);
    editor->AddToSelection(engine->Signals(1));
    editor->AddToSelection(battery->Signals(0));
    editor->actDelete->trigger();
    // Searched by name, as the engine pointer must not be used once its message is deleted.
    EXPECT_EQ(message(QStringLiteral("EngineStatus")), nullptr);
    EXPECT_EQ(battery->Count(), 1);
    EXPECT_TRUE(editor->Status().Modified);
    EXPECT_EQ(editor->lbCounts->text(), QStringLiteral("Botschaften: 2 Signale: 6"));

    // Deleting the switch keeps the multiplexed signals visible below their message.
    editor->SelectObject(mux->MultiplexSwitcherSignal());
    editor->actDelete->trigger();
    EXPECT_EQ(mux->MultiplexSwitcherSignal(), nullptr);
    const QModelIndex muxRow = editor->TreeModel()->IndexOf(mux);
    // Without a switch row to hold them, the three multiplexed signals move up beside the plain
    // one, giving four rows and keeping their kind.
    EXPECT_EQ(editor->TreeModel()->rowCount(muxRow), 4);
    EXPECT_EQ(editor->TreeModel()->Kind(editor->TreeModel()->index(0, 0, muxRow)), TDbcTreeNodeKind::Multiplexed);
    // The inspector has to let go of the deleted switch, or it would go on editing an object that
    // is gone.
    EXPECT_EQ(editor->Inspector()->object(), nullptr);
}

// Walks the check through its stages: an empty document stops it at once, structural findings are
// listed next, and the parser is the last stage. The check can change the document, so a run that
// repairs something leaves it modified.
TEST_F(DbcEditorTest, CheckFindingsRepairsAndParserVerdict)
{
    // Nothing to check.
    editor->actCheck->trigger();
    EXPECT_EQ(
        messages(), QStringList { QStringLiteral("Keine DBC-Datei geladen oder Datei enthält keine Botschaften!") });
    EXPECT_FALSE(editor->Status().Modified);

    // A check that raises DLCs from 0 to 8 lists one line per message and marks the change.
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("zero-dlc.dbc"))));
    editor->actCheck->trigger();
    EXPECT_EQ(
        msgHeading, QStringLiteral("Die Struktur der DBC-Datei ist fehlerhaft oder es wurden Korrekturen gemacht:"));
    EXPECT_EQ(msgLines.size(), 2);
    EXPECT_TRUE(editor->Status().Modified);
    // Read from the tree rather than the message, so a repair that did not refresh the display
    // would fail here.
    EXPECT_EQ(cell(editor->TreeModel(), editor->TreeModel()->IndexOf(message(QStringLiteral("Status"))),
                  TDbcTreeModel::colDlc),
        QStringLiteral("8"));

    // The structure passes now; the parser library has the last word.
    prompts.clear();
    // As a whole, 0x100 is nonzero, so code testing the full integer for success would accept it;
    // only its low byte counts.
    TqzCanTools::SetChecker([](const QString&) { return 0x100; }); // low byte zero: rejected
    editor->actCheck->trigger();
    ASSERT_EQ(prompts.calls().size(), 1);
    EXPECT_EQ(prompts.calls()[0].messageKind, qz::MessageKind::Error);
    EXPECT_EQ(prompts.calls()[0].text,
        QStringLiteral("DBC-Datei ist fehlerhaft! Bitte Struktur prüfen bevor Datei auf das Gerät geschrieben wird."));
}

TEST_F(DbcEditorTest, PreviewShowsTheDbcTextAndFollowsChanges)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    editor->actPreview->trigger();
    ASSERT_TRUE(editor->LiveView()->isVisible());
    // The document text uses CRLF line ends while the view returns plain LF, so they are evened
    // out before comparing.
    EXPECT_EQ(editor->LiveView()->Text(),
        editor->DbcFile()->ToString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The preview is already open and is not triggered again, so the new message can appear only
    // if the change itself refreshes the view.
    editor->actAddMessage->trigger();
    EXPECT_TRUE(editor->LiveView()->Text().contains(QStringLiteral("NewMessage")));
    editor->actPreview->trigger();
    EXPECT_FALSE(editor->LiveView()->isVisible());
}

TEST_F(DbcEditorTest, CollapseKeepsTheRootOpen)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    editor->actCollapseAll->trigger();
    QTreeView* tree = editor->Tree();
    // Indexes come from the model the view is using, since isExpanded works only with indexes of
    // that model.
    const QModelIndex root = tree->model()->index(0, 0);
    EXPECT_TRUE(tree->isExpanded(root));
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(2, 0, root)));
    editor->actExpandAll->trigger();
    EXPECT_TRUE(tree->isExpanded(tree->model()->index(2, 0, root)));
}

TEST_F(DbcEditorTest, EmbeddedModeSwapsAboutForUpload)
{
    EXPECT_TRUE(editor->actAbout->isVisible());
    EXPECT_FALSE(editor->actUpload->isVisible());
    editor->SetEmbeddedMode(true);
    EXPECT_FALSE(editor->actAbout->isVisible());
    EXPECT_FALSE(editor->actAbout->isEnabled());
    EXPECT_TRUE(editor->actUpload->isVisible());
    // The window is never shown in this test, so isVisible would be false in either mode; isHidden
    // tells whether the bar was hidden explicitly.
    EXPECT_TRUE(editor->statusBar()->isHidden());
    EXPECT_TRUE(editor->windowTitle().startsWith(QStringLiteral("Travenor DBC - Editor - Version: ")));
    EXPECT_TRUE(editor->windowTitle().endsWith(QStringLiteral(") BETA")));
}

// Filtering swaps the tree's model: the columns keep their widths, and the names are not cut.
TEST_F(DbcEditorTest, ColumnWidthsSurviveFilteringAndNamesFit)
{
    ASSERT_TRUE(editor->LoadDbc(fixture(QStringLiteral("vehicle-multiplexed.dbc"))));
    editor->show();
    QTreeView* tree = editor->Tree();
    const int columns = tree->model()->columnCount();
    EXPECT_GE(tree->columnWidth(0), tree->header()->sectionSizeHint(0));
    // The cast is needed because sizeHintForColumn is public in QAbstractItemView but protected in
    // QTreeView.
    EXPECT_GE(tree->columnWidth(0), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0))
        << "the longest name shows whole";
    tree->setColumnWidth(1, 123); // as the user dragged it
    QList<int> widths;
    for (int c = 0; c < columns - 1; ++c) // the last one stretches
        widths << tree->columnWidth(c);

    // Setting and clearing the filter each change the view's model, which can reset the header's
    // sections, so widths are compared after both steps.
    editor->edFilter->setText(QStringLiteral("Speed"));
    for (int c = 0; c < columns - 1; ++c)
        EXPECT_EQ(tree->columnWidth(c), widths[c]) << "filtered, column " << c;
    editor->edFilter->clear();
    for (int c = 0; c < columns - 1; ++c)
        EXPECT_EQ(tree->columnWidth(c), widths[c]) << "filter cleared, column " << c;
}

} // namespace
