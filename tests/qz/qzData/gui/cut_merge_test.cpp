// Merge and cut on recorded files in a temporary archive: the dialogs, the written files, the
// reports, the refresh of the data tree.

#include "dataops_gui_testutil.h"

#include "qz/qzData/gui/qzDataFileCutDlg.h"
#include "qz/qzData/gui/qzDataFileOpMath.h"
#include "qz/qzData/gui/qzDlgFileMerge.h"

#include "base/gui/qzFormWait.h"
#include "base/qzFormat.h"
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

using namespace opstest;

namespace {

// Records the firings of "mainform".
class MainFormSignal {
public:
    MainFormSignal()
        : m_receiver(QStringLiteral("test"), QStringLiteral("mainform"))
    {
        // Holds a pointer to this object, so it must stay where it was created. Tests create it
        // before the operation runs, since it can only record what is sent while it exists.
        m_receiver.SignalEvent = [this](const QString& cmd) { commands << cmd; };
    }
    // Declared before the receiver and so destroyed after it, because the receiver's callback
    // writes here.
    QStringList commands;

private:
    TqzSignalReceiver m_receiver;
};

// speed: XY 0 .. 9 s (y 100 + x); temp: equidistant 0.5 s (y 0 .. 9).
void writeDrive(const QString& path)
{
    // Ten samples each, but speed lasts until 9 s and temp only until 4.5 s. A cut from 2.5 s to
    // 5.5 s therefore lies inside speed and runs past the end of temp.
    writeYlf(path,
        channels(xyChannel(QStringLiteral("speed"), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
                     { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 }),
            equidistantChannel(QStringLiteral("temp"), 0.5, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 })));
}

void selectAll(QTreeWidget* t)
{
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        t->topLevelItem(i)->setSelected(true);
}

// Sets the two cursors to seconds after the curve's start.
void setCursors(qzc::CurveWidget& curve, double left, double right)
{
    curve.SetCursorLeft(left);
    curve.SetCursorRight(right);
}

class CutDialog : public ArchiveFixture {
protected:
    // Gives the dialog its own copy of the file, read separately from what the loader returns, so
    // a cut in the dialog leaves the file on disk as it was.
    std::unique_ptr<TFormOpCutData> dialogOn(const QString& path)
    {
        auto dlg = qz::makeForm<TFormOpCutData>();
        dlg->SetInputFileName(path);
        dlg->Loader = [](const QString& f) -> std::unique_ptr<TqzDataFiler> { return readYlf(f); };
        dlg->TakeFiler(readYlf(path));
        // Comes after TakeFiler, because the list is made from the channels of the file the dialog
        // now holds.
        dlg->FillChannelList();
        return dlg;
    }
};

using MergeOperation = ArchiveFixture;
using CutOperation = ArchiveFixture;

} // namespace

TEST_F(CutDialog, ShowsTheSelectedChannelsWithTwoCursors)
{
    writeDrive(archiveFile("drive.ylf"));
    auto dlg = dialogOn(archiveFile("drive.ylf"));
    EXPECT_EQ(dlg->windowTitle(), "Daten zuschneiden");
    EXPECT_EQ(dlg->treeChannels->headerItem()->text(0), "Kanalname");
    EXPECT_EQ(dlg->treeChannels->headerItem()->text(1), "Einheit");
    EXPECT_EQ(dlg->dxCut->text(), "Zuschneiden");
    EXPECT_EQ(dlg->dxReload->text(), "Daten neu laden");
    EXPECT_FALSE(dlg->dxSetStartTime->isEnabled());
    ASSERT_EQ(dlg->treeChannels->topLevelItemCount(), 2);
    EXPECT_EQ(dlg->treeChannels->topLevelItem(0)->text(0), "speed");
    EXPECT_EQ(dlg->treeChannels->topLevelItem(0)->text(1), "km/h");
    EXPECT_EQ(dlg->treeChannels->topLevelItem(1)->text(0), "temp");

    // Selecting alone brings a channel into the plot, with no button pressed. The tree keeps
    // listing both channels.
    dlg->treeChannels->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(dlg->APLChannels().Count(), 1);
    EXPECT_EQ(dlg->Curve->Count(), 1);
    EXPECT_EQ(dlg->Curve->CursorDouble(), 1);
    EXPECT_EQ(dlg->Curve->CursorSingle(), 0);
    EXPECT_EQ(dlg->Curve->XType(), VERURI_X_TIME_ABSOLUTE);
    EXPECT_FALSE(dlg->Curve->Item(0).InterpolateGap());
    selectAll(dlg->treeChannels);
    EXPECT_EQ(dlg->Curve->Count(), 2);
}

TEST_F(CutDialog, CutsEveryChannelByTheCursorTimesAndSavesAll)
{
    writeDrive(archiveFile("drive.ylf"));
    auto dlg = dialogOn(archiveFile("drive.ylf"));
    dlg->treeChannels->topLevelItem(0)->setSelected(true);
    // The curve starts at the trigger time: 2.5 s .. 5.5 s.
    setCursors(*dlg->Curve, 2.5, 5.5);
    dlg->dxCut->trigger();
    // y is 100 plus the seconds, so the samples at 2, 3 and 4 s remain: the cut begins with the
    // last sample before the left cursor, and the one at 5 s is no longer included.
    EXPECT_EQ(ys(dlg->Filer()->Channels(0)), (std::vector<double> { 102, 103, 104 }));
    // The equidistant channel, not shown, is cut all the same: from 2.5 s, its end kept.
    EXPECT_EQ(ys(dlg->Filer()->Channels(1)), (std::vector<double> { 5, 6, 7, 8, 9 }));
    EXPECT_EQ(dlg->Curve->Count(), 1); // shown again

    const QString target = dir.filePath(QStringLiteral("cut"));
    // Queued before the click, because the save prompt opens and is answered while the click is
    // still being handled.
    prompts.answerFile(target);
    dlg->show();
    dlg->btnOk->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The typed name had no extension; the dialog adds it.
    EXPECT_EQ(dlg->OutputFilename(), target + ".ylf");
    const auto calls = prompts.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].title, "Datei speichern");
    EXPECT_EQ(calls[0].filter, "ylf-Dateien (*.ylf)");
    // The suggested name is the folder for calculated files plus 14 digits. The folder is escaped
    // because a path may contain characters with a meaning in a pattern.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^") + QRegularExpression::escape(calculatedDir()) + QStringLiteral("\\d{14}\\.ylf$"))
                    .match(calls[0].dir)
                    .hasMatch())
        << calls[0].dir.toStdString();

    auto saved = readYlf(target + ".ylf");
    ASSERT_EQ(saved->Count(), 2);
    EXPECT_EQ(saved->Channels(0)->Name(), "speed");
    EXPECT_EQ(ys(saved->Channels(0)), (std::vector<double> { 102, 103, 104 }));
    auto* speed = qobject_cast<TqzChannelTuple*>(saved->Channels(0));
    // The trigger difference is in days, hence the factor 86400. Adding the first x makes the
    // check hold whether a cut moves the trigger or keeps larger x values: the first sample must
    // lie 2 s after the old trigger.
    EXPECT_NEAR((speed->TriggerTime() - trigger()) * 86400 + speed->ValueX(0), 2.0, 1e-6);
    EXPECT_EQ(ys(saved->Channels(1)), (std::vector<double> { 5, 6, 7, 8, 9 }));
    // The channels went back to the dialog's file.
    EXPECT_EQ(dlg->Filer()->Count(), 2);
}

TEST_F(CutDialog, TheCurveAndTheCutFollowTheTimeModelOfAnOffsetChannel)
{
    // Stored x 0 .. 9 with xOffset 10: the samples lie 10 .. 19 s after the trigger.
    auto shifted = xyChannel(QStringLiteral("shifted"), { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 },
        { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 });
    // The offset is not part of the stored x values, so a cut comparing cursor times with bare x
    // would miss every sample.
    shifted->SetxOffset(10);
    auto filer = std::make_unique<TqzDataFiler>();
    filer->Add(std::move(shifted));
    auto dlg = qz::makeForm<TFormOpCutData>();
    dlg->TakeFiler(std::move(filer));
    dlg->FillChannelList();
    dlg->treeChannels->topLevelItem(0)->setSelected(true);
    ASSERT_EQ(dlg->Curve->Count(), 1);
    // The curve begins at its first sample, 10 s after the trigger, and the cursors count from
    // there.
    EXPECT_NEAR((dlg->Curve->startTime() - trigger()) * 86400, 10, 1e-6);

    // Without the double cursor nothing is cut.
    dlg->Curve->SetCursorDouble(0);
    dlg->dxCut->trigger();
    // All ten samples are still there, which also leaves the channel whole for the real cut below.
    EXPECT_EQ(ys(dlg->Filer()->Channels(0)).size(), 10u);

    // The cursors 2.5 s and 5.5 s into the curve are 12.5 s and 15.5 s after the trigger.
    dlg->Curve->SetCursorDouble(1);
    setCursors(*dlg->Curve, 2.5, 5.5);
    dlg->dxCut->trigger();
    // 12.5 s and 15.5 s less the offset of 10 are 2.5 and 5.5 in stored x, so the result is the
    // same as for a channel without offset.
    EXPECT_EQ(ys(dlg->Filer()->Channels(0)), (std::vector<double> { 102, 103, 104 }));
}

TEST_F(CutDialog, SaveDialogCancelledKeepsTheDialogOpenAndCancelSavesNothing)
{
    writeDrive(archiveFile("drive.ylf"));
    auto dlg = dialogOn(archiveFile("drive.ylf"));
    dlg->show();
    dlg->btnOk->click(); // no scripted answer: the save dialog is cancelled
    prompts.clear();
    // A cancelled save prompt is not a cancelled dialog: the user can try again, and the output
    // name stays empty until a file is written.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->OutputFilename().isEmpty());
    dlg->btnCancel->click();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(dlg->OutputFilename().isEmpty());
    // Neither the cancelled prompt nor Cancel left a file in the folder where results are
    // suggested to go.
    EXPECT_EQ(QDir(calculatedDir()).entryList(QDir::Files).size(), 0);
}

// A name typed without its extension over an existing file: asked before it is replaced; No keeps
// the file and the dialog open.
TEST_F(CutDialog, SaveWithoutExtensionAsksBeforeReplacing)
{
    writeDrive(archiveFile("drive.ylf"));
    auto dlg = dialogOn(archiveFile("drive.ylf"));
    const QString existing = dir.filePath(QStringLiteral("cut.ylf"));
    // Not a recording, so the file's bytes show whether it was touched.
    qztest::writeFile(existing, "alt");
    // Two answers for one click, used up in this order: the file name first, then the question
    // about replacing.
    prompts.answerFile(dir.filePath(QStringLiteral("cut"))).answerQuestion(qz::pbNo);
    dlg->show();
    dlg->btnOk->click();
    const QStringList asked = prompts.texts(qz::ScriptedPrompts::CallKind::Question);
    ASSERT_EQ(asked.size(), 1);
    // The question must name the full file with the added extension, because that is the file at
    // risk and not the name as typed.
    EXPECT_TRUE(asked[0].contains(QDir::toNativeSeparators(existing))) << asked[0].toStdString();
    EXPECT_EQ(qztest::readFile(existing), QByteArray("alt"));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->OutputFilename().isEmpty());

    // The same dialog goes on after the No, so a refused replacement must leave it able to save.
    prompts.answerFile(dir.filePath(QStringLiteral("cut"))).answerQuestion(qz::pbYes);
    dlg->btnOk->click();
    EXPECT_EQ(dlg->OutputFilename(), existing);
    // Readable as a recording with both channels, so the old text is gone.
    EXPECT_EQ(readYlf(existing)->Count(), 2);
}

TEST_F(CutDialog, ReloadBringsBackTheUncutFile)
{
    writeDrive(archiveFile("drive.ylf"));
    auto dlg = dialogOn(archiveFile("drive.ylf"));
    selectAll(dlg->treeChannels);
    setCursors(*dlg->Curve, 2.5, 5.5);
    dlg->dxCut->trigger();
    // Makes sure the cut took effect first; otherwise the ten samples after the reload would prove
    // nothing.
    EXPECT_EQ(ys(dlg->Filer()->Channels(0)).size(), 3u);
    dlg->dxReload->trigger();
    // The reload goes back to the file through the loader, and the channel list is filled again
    // without doubling its two entries.
    EXPECT_EQ(ys(dlg->Filer()->Channels(0)).size(), 10u);
    EXPECT_EQ(dlg->treeChannels->topLevelItemCount(), 2);
}

TEST_F(CutDialog, VariantOnTheCallersFileOnlyCloses)
{
    writeDrive(archiveFile("drive.ylf"));
    auto loaded = readYlf(archiveFile("drive.ylf"));
    // Set up before the call because the dialog keeps control until it is closed. The handler acts
    // as the user inside it.
    whenShown<TFormOpCutData>([](TFormOpCutData& dlg) {
        selectAll(dlg.treeChannels);
        setCursors(*dlg.Curve, 2.5, 5.5);
        dlg.dxCut->trigger();
        dlg.btnOk->click();
    });
    EXPECT_TRUE(qz::dataops::ShowCutDialogOnLoaded(loaded.get()));
    // The cut is made on the caller's own channels, and OK asks for no file name.
    EXPECT_EQ(ys(loaded->Channels(0)), (std::vector<double> { 102, 103, 104 }));

    EXPECT_FALSE(qz::dataops::ShowCutDialogOnLoaded(nullptr));
    // Just one message in total, from the call without a file. The successful run before it showed
    // none.
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList { "Die Datendatei konnte nicht geladen werden" });
}

TEST_F(CutOperation, OneFileOnlyThenCutSavedAndTheDataTreeRefreshed)
{
    writeDrive(archiveFile("a.ylf"));
    writeDrive(archiveFile("b.ylf"));
    auto op = qz::createDataFileOperation<TqzDataFileCutter>();
    EXPECT_EQ(op->Name(), "Daten schneiden");
    EXPECT_FALSE(op->HasEditPropertiesDlg());
    // Created before the first Execute, so that a refresh sent by one of the failing runs would be
    // caught as well.
    MainFormSignal signal;

    op->SetInputFiles({});
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Keine Dateien angegeben");

    // Two files fail at once, without a dialog.
    op->SetInputFiles({ archiveFile("a.ylf"), archiveFile("b.ylf") });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Diese Operation kann immer nur auf eine Datei angewendet werden.");
    EXPECT_TRUE(signal.commands.isEmpty());

    const QString target = calculatedDir() + "cut.ylf";
    prompts.answerFile(target);
    whenShown<TFormOpCutData>([](TFormOpCutData& dlg) {
        selectAll(dlg.treeChannels);
        setCursors(*dlg.Curve, 2.5, 5.5);
        dlg.dxCut->trigger();
        dlg.btnOk->click();
    });
    op->SetInputFiles({ archiveFile("a.ylf") });
    EXPECT_TRUE(op->Execute());
    // The error text of the two failed runs must not linger after a success.
    EXPECT_TRUE(op->ErrorText().isEmpty());
    EXPECT_EQ(op->OutputFiles(), QStringList { target });
    // One refresh after three runs: only the one that wrote a file sends it.
    EXPECT_EQ(signal.commands, QStringList { "refreshdatatree" });
    EXPECT_EQ(ys(readYlf(target)->Channels(0)), (std::vector<double> { 102, 103, 104 }));
    // The archive index was restarted and finds the new file.
    ASSERT_TRUE(GetYlfSearchThread()->Started());
    // The index is built on another thread. Without waiting, the lookup could run before the new
    // file has been entered.
    GetYlfSearchThread()->WaitFor();
    EXPECT_NE(GetYlfSearchThread()->FindFileName(target), nullptr);
    // The source is untouched.
    EXPECT_EQ(ys(readYlf(archiveFile("a.ylf"))->Channels(0)).size(), 10u);
}

TEST_F(CutOperation, CancelAndUnloadableFileAreFailures)
{
    writeDrive(archiveFile("a.ylf"));
    qztest::writeFile(archiveFile("broken.ylf"), "not a recording\n");
    auto op = qz::createDataFileOperation<TqzDataFileCutter>();
    MainFormSignal signal;

    // Used up by the first run. The broken file fails before any dialog opens, so the second run
    // needs no handler.
    whenShown<TFormOpCutData>([](TFormOpCutData& dlg) { dlg.btnCancel->click(); });
    op->SetInputFiles({ archiveFile("a.ylf") });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Der Vorgang wurde abgebrochen.");
    EXPECT_TRUE(op->OutputFiles().isEmpty());

    op->SetInputFiles({ archiveFile("broken.ylf") });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Die Datendatei konnte nicht geladen werden");
    // Covers both runs: no new file, no refresh of the tree.
    EXPECT_TRUE(signal.commands.isEmpty());
}

TEST_F(MergeOperation, SameNamesJoinInTimeOrderAndEquidistantBecomesXy)
{
    // Speed and speed, ten seconds apart; temp only in the first file.
    writeYlf(archiveFile("a.ylf"),
        channels(xyChannel(QStringLiteral("Speed"), { 0, 1, 2 }, { 10, 11, 12 }),
            equidistantChannel(QStringLiteral("temp"), 0.5, { 20, 21, 22 })));
    // A date-time counts in days, so ten seconds are 10 / 86400. The name differs from the other
    // file's only in case and must still count as the same channel.
    writeYlf(archiveFile("b.ylf"),
        channels(xyChannel(QStringLiteral("speed"), { 0, 1 }, { 30, 31 }, trigger() + 10 / 86400.0)));
    auto op = qz::createDataFileOperation<TqzDataFileMerger>();
    EXPECT_EQ(op->Name(), "Dateien verbinden");
    MainFormSignal signal;

    QString shownName;
    whenShown<TDlgFileMerge>([&](TDlgFileMerge& dlg) {
        // Copied out here because the dialog is gone by the time the pattern is checked. It is the
        // suggested name, read before it is replaced.
        shownName = dlg.OutputFile();
        EXPECT_TRUE(dlg.JoinAll());
        EXPECT_EQ(dlg.lb_NumOfFiles->text(), "2 Dateien");
        dlg.te_OutFileName->setText(QStringLiteral("joined"));
        dlg.SetOutputFile(QStringLiteral("joined"));
        dlg.btnOk->click();
    });
    op->SetInputFiles({ archiveFile("b.ylf"), archiveFile("a.ylf") });
    // The later file first: its channel is the time line the other one joins.
    ASSERT_TRUE(op->Execute()) << op->ErrorText().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}$")).match(shownName).hasMatch())
        << shownName.toStdString();
    EXPECT_EQ(op->OutputFile(), calculatedDir() + "joined.ylf");
    EXPECT_TRUE(op->ErrorText().isEmpty());
    EXPECT_EQ(signal.commands, QStringList { "refreshdatatree" });
    ASSERT_TRUE(GetYlfSearchThread()->Started());
    GetYlfSearchThread()->WaitFor();
    EXPECT_NE(GetYlfSearchThread()->FindFileName(op->OutputFile()), nullptr);

    auto merged = readYlf(op->OutputFile());
    ASSERT_EQ(merged->Count(), 2);
    // The spelling comes from the file listed first, which is b.ylf.
    EXPECT_EQ(merged->Channels(0)->Name(), "speed");
    // Ordered by time and not by file: the samples of the second file in the list are older and go
    // in front.
    EXPECT_EQ(ys(merged->Channels(0)), (std::vector<double> { 10, 11, 12, 30, 31 }));
    auto* speed = qobject_cast<TqzChannelXY*>(merged->Channels(0));
    ASSERT_NE(speed, nullptr);
    // Times are measured from the earlier trigger, so the two samples of the later file, at 0 and
    // 1 s on their own clock, must appear at 10 and 11 s.
    const double t0 = qz::DateTimeToUnixSeconds(trigger());
    const double times[] = { 0, 1, 2, 10, 11 };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(speed->ValueT(i) - t0, times[i], 1e-6) << i;
    EXPECT_EQ(merged->Channels(1)->Name(), "temp");
    // Present in one file only, temp is still converted: its values stay 20, 21, 22 and the fixed
    // step becomes x values.
    EXPECT_NE(qobject_cast<TqzChannelXY*>(merged->Channels(1)), nullptr);
    EXPECT_EQ(ys(merged->Channels(1)), (std::vector<double> { 20, 21, 22 }));
}

TEST_F(MergeOperation, OnlyTheCheckedChannelAndSkippedFilesAreReported)
{
    writeYlf(archiveFile("a.ylf"),
        channels(xyChannel(QStringLiteral("speed"), { 0, 1 }, { 1, 2 }),
            xyChannel(QStringLiteral("rpm"), { 0, 1 }, { 3, 4 })));
    qztest::writeFile(archiveFile("broken.ylf"), "not a recording\n");
    // The dialog lists the channels that the archive index holds for the selected file.
    StartYlfFileSearch({});
    // The index must be complete before the dialog opens, or the channel list checked below could
    // be empty.
    GetYlfSearchThread()->WaitFor();
    auto op = qz::createDataFileOperation<TqzDataFileMerger>();
    whenShown<TDlgFileMerge>([](TDlgFileMerge& dlg) {
        dlg.tl_Files->topLevelItem(0)->setSelected(true);
        // Inside the handler an ASSERT leaves only the lambda. OK would then not be clicked,
        // though the failure is still recorded.
        ASSERT_EQ(dlg.tl_Channels->topLevelItemCount(), 2);
        // The list does not follow the file, where speed comes first, so rows must be matched by
        // name.
        EXPECT_EQ(dlg.tl_Channels->topLevelItem(0)->text(0), "rpm");
        dlg.tl_Channels->topLevelItem(0)->setCheckState(0, Qt::Checked); // rpm
        dlg.btnOk->click();
    });
    op->SetInputFiles({ archiveFile("a.ylf"), archiveFile("broken.ylf") });
    ASSERT_TRUE(op->Execute()) << op->ErrorText().toStdString();
    EXPECT_EQ(op->Channels(), QStringList { "rpm" });
    // A file that cannot be read does not fail the merge. The run succeeds and the skipped file is
    // named in the output text instead.
    EXPECT_EQ(op->OutputText(),
        qz::Format("Datei \"%s\" konnte nicht geladen werden und wurde übersprungen.", archiveFile("broken.ylf")));
    auto merged = readYlf(op->OutputFile());
    ASSERT_EQ(merged->Count(), 1);
    EXPECT_EQ(merged->Channels(0)->Name(), "rpm");
}

TEST_F(MergeOperation, CancelAndFailedSaveAreFailuresAndWriteNothing)
{
    writeYlf(archiveFile("a.ylf"), channels(xyChannel(QStringLiteral("speed"), { 0, 1 }, { 1, 2 })));
    auto op = qz::createDataFileOperation<TqzDataFileMerger>();
    MainFormSignal signal;

    // Without files the run ends before the dialog, so no handler is needed yet.
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Keine Dateien angegeben");

    op->SetInputFiles({ archiveFile("a.ylf") });
    whenShown<TDlgFileMerge>([](TDlgFileMerge& dlg) { dlg.btnCancel->click(); });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Der Vorgang wurde abgebrochen.");

    // Cancel in the wait window, before the first file.
    whenShown<TDlgFileMerge>([](TDlgFileMerge& dlg) {
        dlg.SetOutputFile(QStringLiteral("cancelled"));
        dlg.btnOk->click();
        // Set up from within the first handler, after OK: the wait window appears only once the
        // merge dialog has closed, and that waits for this handler to return.
        whenShown<TFormWait>([](TFormWait& wait) { wait.CancelButton()->click(); });
    });
    EXPECT_FALSE(op->Execute());
    EXPECT_EQ(op->ErrorText(), "Der Vorgang wurde abgebrochen.");
    // Still the bare name from the dialog, without folder or extension, in contrast to the full
    // path after a successful merge.
    EXPECT_EQ(op->OutputFile(), "cancelled");

    // A folder that does not exist: the save fails.
    whenShown<TDlgFileMerge>([](TDlgFileMerge& dlg) {
        // The name leads into a subfolder that is not there. The save must fail rather than create
        // it, which the check for folders below confirms.
        dlg.SetOutputFile(QStringLiteral("missing/joined"));
        dlg.btnOk->click();
    });
    EXPECT_FALSE(op->Execute());
    EXPECT_FALSE(op->ErrorText().isEmpty());
    // Looks back over all four runs, each of which had to leave the folder empty.
    EXPECT_EQ(QDir(calculatedDir()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_TRUE(signal.commands.isEmpty());
}

TEST_F(MergeOperation, AChannelOfAnotherKindIsRefused)
{
    TqzDataFileMerger op;
    // Neither XY nor equidistant, the two kinds merged in the tests above. Merge is called
    // directly, so no file or dialog is involved.
    auto odd = qz::createVariable<TqzChannelTuple>();
    odd->SetName(QStringLiteral("odd"));
    try {
        op.Merge(*odd);
        ADD_FAILURE() << "no error";
    } catch (const qz::Exception& e) {
        // The message names the channel and its class, so that a user report shows which channel
        // stopped the merge.
        EXPECT_EQ(e.message(), "DataFileMerger: Merge - Kanal \"odd\" ist nicht gültig. Datentyp: TqzChannelTuple");
    }
}
