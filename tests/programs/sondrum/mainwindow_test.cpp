// The main window of the file utility, offscreen: the open rules (case of the extension, files of
// other kinds, packed files beside plain ones), the channel list of version 3 and 4 files, the
// preview of one and several channels, favourites, the channel list as a workbook read by
// openpyxl, and the curve window.

#include "base/gui/qzFormWait.h"
#include "base/localize/gui/qzFormLanguageSwitch.h"
#include "base/localize/qzLocalize.h"
#include "programs/sondrum/lib/FormCurve.h"
#include "programs/sondrum/lib/FormFavEditor.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwFormBatchConvert.h"
#include "programs/sondrum/lib/plwGlobals.h"

#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/qzDataUtils.h"
#include "sondrum_testutil.h"
#include "support/testutil.h"
#include "tools/ylfgen/ylfGen.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Tests declare the fixture before their window, because `window()` passes a pointer to `settings`
// and the window must go first. `scoped` refers to `prompts` and is declared after it, so it is
// also destroyed before it.
struct Fixture {
    QTemporaryDir home;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    std::unique_ptr<qz::ScopedPrompts> scoped;
    TPlwGlobalSettings settings;
    Fixture()
    {
        // Data and configuration go into the temporary home, so favourites and settings saved by a
        // test do not mix with those of the user running it.
        env.set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
        env.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
        scoped = std::make_unique<qz::ScopedPrompts>(prompts);
    }
    std::unique_ptr<TMainYlfUtilForm> window() { return qz::makeForm<TMainYlfUtilForm>(&settings); }
};

// Writes one channel with a single sample and one with three. The second shares its name with a
// channel of the standard recording, while the first does not, so tests can tell from the names
// which file was opened.
void writeWithSingleSample(const QString& path)
{
    TqzDataFilerYlf4 w(path);
    w.Add(datatest::simple(QStringLiteral("Einzeln"), { 1.0 }, 1.0));
    w.Add(datatest::simple(QStringLiteral("Spannung"), { 1, 2, 3 }, 1.0));
    ASSERT_TRUE(w.Save());
}

// Gives the texts of one column in row order, top-level rows only. An empty list gives an empty
// result, so callers that use `first()` need at least one row.
QStringList column(const QTreeWidget* list, int col)
{
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        texts << list->topLevelItem(r)->text(col);
    return texts;
}

} // namespace

TEST(SondrumMainWindow, OpenRulesAndTheVersion4ChannelList)
{
    Fixture f;
    QTemporaryDir dir;
    const QString upper = dir.filePath(QStringLiteral("DATA.YLF"));
    datatest::writeRecording(upper);
    qztest::writeFile(dir.filePath(QStringLiteral("data.txt")), "text");
    auto w = f.window();

    // One file exists but is of another kind, the other has the right suffix but does not exist.
    // Both are turned down quietly: the check below finds no prompt at all, even after the good
    // file has been opened.
    EXPECT_FALSE(w->OpenFile(dir.filePath(QStringLiteral("data.txt"))));
    EXPECT_FALSE(w->OpenFile(dir.filePath(QStringLiteral("missing.ylf"))));
    ASSERT_TRUE(w->OpenFile(upper));
    EXPECT_TRUE(f.prompts.calls().isEmpty());
    EXPECT_EQ(column(w->ChannelList(), 0), QStringList({ QStringLiteral("Spannung"), QStringLiteral("Temperatur") }));
    EXPECT_EQ(column(w->ChannelList(), 1), QStringList({ QStringLiteral("V"), QStringLiteral("°C") }));
    // Column 3 holds the sample counts. 4 and 3 add up to the 7 samples in 2 signals that the
    // status text shows further down.
    EXPECT_EQ(column(w->ChannelList(), 3), QStringList({ QStringLiteral("4"), QStringLiteral("3") }));
    EXPECT_EQ(column(w->ChannelList(), 4), QStringList({ QStringLiteral("Normal"), QStringLiteral("XY") }));
    EXPECT_FALSE(column(w->ChannelList(), 5).first().isEmpty());
    EXPECT_FALSE(column(w->ChannelList(), 2).first().isEmpty());
    EXPECT_EQ(w->StatusText(1), QStringLiteral("DATA.YLF"));
    EXPECT_FALSE(w->StatusText(2).isEmpty());
    EXPECT_EQ(w->StatusText(3), QStringLiteral("Total samples: 7 in 2 signals"));

    // A damaged file: the error box, and the list is empty.
    qztest::writeFile(dir.filePath(QStringLiteral("bad.ylf")), "YLF nonsense\n");
    // The window still has the good recording loaded at this point. A failed open must therefore
    // clear the old rows, or the list would show channels that do not belong to the chosen file.
    EXPECT_FALSE(w->OpenFile(dir.filePath(QStringLiteral("bad.ylf"))));
    EXPECT_EQ(w->ChannelList()->topLevelItemCount(), 0);
    EXPECT_FALSE(f.prompts.texts(qz::ScriptedPrompts::CallKind::Message).isEmpty());
}

TEST(SondrumMainWindow, PackedFileOpensWithoutTouchingThePlainOneBesideIt)
{
    Fixture f;
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("a.ylf"));
    writeWithSingleSample(plain);
    // The packed file is made from a source with another suffix, which is then removed. Only
    // `a.ylf` and `a.ylfz` remain, and their contents differ.
    const QString source = dir.filePath(QStringLiteral("src.tmp"));
    datatest::writeRecording(source);
    datatest::gzipFile(source, dir.filePath(QStringLiteral("a.ylfz")));
    QFile::remove(source);
    const QByteArray before = qztest::readFile(plain);
    auto w = f.window();
    ASSERT_TRUE(w->OpenFile(dir.filePath(QStringLiteral("a.ylfz"))));
    // These names prove that the packed recording was read. The plain file beside it would have
    // given "Einzeln" and "Spannung".
    EXPECT_EQ(column(w->ChannelList(), 0), QStringList({ QStringLiteral("Spannung"), QStringLiteral("Temperatur") }));
    EXPECT_EQ(qztest::readFile(plain), before);
    // Still two files: unpacking has left no extra file in the user's folder. Together with the
    // byte comparison above this shows that the plain file was neither replaced nor rewritten.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    qztest::writeFile(dir.filePath(QStringLiteral("broken.ylfz")), "no gzip");
    EXPECT_FALSE(w->OpenFile(dir.filePath(QStringLiteral("broken.ylfz"))));
    // The list is compared as a whole, so it also shows that the good packed file opened without a
    // message.
    EXPECT_EQ(f.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Datei %1 konnte nicht entpackt werden!")
                          .arg(dir.filePath(QStringLiteral("broken.ylfz"))) }));
}

TEST(SondrumMainWindow, Version3ChannelListAndPreviewOfOneAndSeveral)
{
    Fixture f;
    QTemporaryDir dir;
    const QString v3 = dir.filePath(QStringLiteral("v3.ylf"));
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::Version3Packets;
    o.targetBytes = 64 * 1024;
    o.channels = 3;
    qz::ylfgen::generateFile(v3, o);
    auto w = f.window();
    ASSERT_TRUE(w->OpenFile(v3));
    const int rows = w->ChannelList()->topLevelItemCount();
    // The generator is asked for three channels but may write more, so later checks use the actual
    // row count.
    ASSERT_GE(rows, 3);
    for (const QString& t : column(w->ChannelList(), 5))
        EXPECT_EQ(t, TqzDataHelper::DataTypeToStr(odtFloat));

    // Selecting rows is what fills the preview. One row gives one name, one curve and a count of 1
    // in the status text.
    w->SelectChannelRows({ 0 });
    EXPECT_EQ(w->PreviewedNames().size(), 1);
    EXPECT_EQ(w->Preview()->Count(), 1);
    EXPECT_EQ(w->StatusText(4), QStringLiteral("Selektierte Signale: 1"));
    const QString first = w->LastPreviewName();
    QList<int> all;
    for (int r = 0; r < rows; ++r)
        all << r;
    w->SelectChannelRows(all);
    int drawable = 0; // channels with more than one sample
    for (const QString& length : column(w->ChannelList(), 3))
        drawable += length.toLongLong() > 1 ? 1 : 0;
    EXPECT_GE(drawable, 2);
    EXPECT_EQ(w->Preview()->Count(), drawable);
    EXPECT_EQ(w->StatusText(4), QStringLiteral("Selektierte Signale: %1").arg(rows));

    // A file with the same channel previews it again; a single-sample channel clears the preview.
    const QString other = dir.filePath(QStringLiteral("one.ylf"));
    writeWithSingleSample(other);
    ASSERT_TRUE(w->OpenFile(other));
    // Row 0 is "Einzeln" with its single sample. Selecting it has to empty the preview instead of
    // leaving the previous curve in place.
    w->SelectChannelRows({ 0 });
    EXPECT_EQ(w->Preview()->Count(), 0);
    EXPECT_TRUE(first.size() > 0);
}

TEST(SondrumMainWindow, StepUnitsAndTheLastPreviewAfterReopening)
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("steps.ylf"));
    {
        // The writer lives in its own block, so it is gone before the window opens the file.
        TqzDataFilerYlf4 w(path);
        auto c = datatest::simple(QStringLiteral("Schalter"), { 0, 1, 1, 0 }, 1.0);
        c->SetYUnit(QStringLiteral("BOOL"));
        // The channel is handed to the writer here and `c` must not be used afterwards. The unit
        // therefore has to be set before this line.
        w.Add(std::move(c));
        w.Add(datatest::simple(QStringLiteral("Spannung"), { 1, 2, 3 }, 1.0));
        ASSERT_TRUE(w.Save());
    }
    auto w = f.window();
    ASSERT_TRUE(w->OpenFile(path));
    w->SelectChannelRows({ 0, 1 });
    ASSERT_EQ(w->Preview()->Count(), 2);
    // The unit BOOL alone decides the style: the first channel is drawn as steps, the second,
    // which has no such unit, is not. The values 0 and 1 play no part in what is set up here
    // beyond being sample data.
    EXPECT_EQ(w->Preview()->Item(0).LineStyle(), VERURI_LINE_STEPS);
    EXPECT_NE(w->Preview()->Item(1).LineStyle(), VERURI_LINE_STEPS);
    // Narrowing the selection to "Spannung" makes it the last preview. It is row 1 on purpose,
    // because a window that simply picked the first row after reopening would show "Schalter" and
    // fail below.
    w->SelectChannelRows({ 1 });
    ASSERT_TRUE(w->OpenFile(path));
    // No row is selected after the second open. The window has to find the previewed channel again
    // and make its row current by itself.
    EXPECT_EQ(w->PreviewedNames().size(), 1);
    EXPECT_EQ(w->ChannelList()->currentItem()->text(0), QStringLiteral("Spannung"));
}

TEST(SondrumMainWindow, FavouritesRoundTripAndMissingFolder)
{
    Fixture f;
    QTemporaryDir dir;
    {
        // The first window lives only inside this block. The one built later can get the
        // favourites only from what was saved, not from a window that is still open.
        auto w = f.window();
        w->SetFolder(dir.path());
        w->AddCurrentFolderToFavourites();
        // The same folder is added a second time on purpose. Favourites hold a folder once, so the
        // list below has one entry.
        w->AddCurrentFolderToFavourites();
        EXPECT_EQ(w->Favourites(), QStringList({ dir.path() }));
        w->SaveSettings();
    }
    // The file is read back directly, apart from any window. If the next check fails and this one
    // passes, the fault lies in loading and not in saving.
    EXPECT_EQ(
        LoadFavourites(TPlwGlobalSettings::SettingsDir() + QStringLiteral("favdirs.txt")), QStringList({ dir.path() }));
    auto w = f.window();
    EXPECT_EQ(w->Favourites(), QStringList({ dir.path() }));
    QStringList captions;
    for (QAction* a : w->FavouritesMenu()->actions())
        captions << a->text();
    // The menu mixes the folders with fixed commands, so it is searched for both and not compared
    // as a whole.
    EXPECT_TRUE(captions.contains(dir.path()));
    EXPECT_TRUE(captions.contains(QStringLiteral("Liste bearbeiten")));
    // The folder was never created. Going there must give the message and nothing else.
    w->GoToFavourite(dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(f.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Verzeichnis-Pfad existiert nicht! Bitte überprüfen.") }));
}

TEST(SondrumMainWindow, ChannelListWorkbookReadsInOpenpyxl)
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rec.ylf"));
    datatest::writeRecording(path);
    auto w = f.window();
    ASSERT_TRUE(w->OpenFile(path));
    // Only the end of the suggested name is checked. It keeps the full file name including ".ylf",
    // and what stands before it is left open.
    EXPECT_TRUE(w->DefaultXlsxName().endsWith(QStringLiteral("_rec.ylf_channels.xlsx")));
    const QString xlsx = dir.filePath(QStringLiteral("list.xlsx"));
    w->ExportChannelListToXlsx(xlsx);
    QByteArray out, err;
    // An independent reader opens the workbook, so a mistake shared by the program's own writer
    // and reader cannot hide. The script prints the active sheet as a JSON array of rows, which
    // gives 3 here: the headings and one row for each of the 2 channels.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import json,sys,openpyxl\n"
                                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "print(json.dumps([[c.value for c in r] for r in ws.iter_rows()]))\n"),
                  { xlsx }, &out, {}, &err),
        0)
        << err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Kanalname"));
    EXPECT_EQ(rows[0].toArray()[5].toString(), QStringLiteral("Datentype"));
    EXPECT_EQ(rows[1].toArray()[0].toString(), QStringLiteral("Spannung"));
    EXPECT_EQ(rows[1].toArray()[3].toDouble(), 4.0);
    EXPECT_EQ(rows[2].toArray()[4].toString(), QStringLiteral("XY"));
}

TEST(SondrumCurveWindow, SameNameOnceBoolAsStepsAndToggles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.ylf"));
    datatest::writeRecording(path);
    auto reader = TqzDataUtils::LoadYflFile(path);
    ASSERT_TRUE(reader);
    auto curve = qz::makeForm<TFrmCurve>();
    EXPECT_EQ(curve->XType(), 2);
    ASSERT_TRUE(curve->LoadChannel(reader->Channels(0)));
    // The same channel is offered again, and then once more from a second reader. All three calls
    // succeed, but the count stays at 1: the name decides, not the object.
    ASSERT_TRUE(curve->LoadChannel(reader->Channels(0)));
    auto again = TqzDataUtils::LoadYflFile(path);
    ASSERT_TRUE(curve->LoadChannel(again->Channels(0)));
    EXPECT_EQ(curve->Channels().Count(), 1);
    // A channel with another name does add a curve, so the count of 1 above does not come from a
    // window that takes only one.
    ASSERT_TRUE(curve->LoadChannel(reader->Channels(1)));
    EXPECT_EQ(curve->Curve()->Count(), 2);
    curve->SetPointsMode(true);
    EXPECT_EQ(curve->Curve()->Item(0).Symbol(), VERURI_SYMBOL_FATDOT);
    curve->SetThickLinesMode(true);
    EXPECT_EQ(curve->Curve()->Item(0).LineStyle(), VERURI_LINE_SOLID_THICK);
    // Switching off has to bring back the normal solid line, not merely leave the thick one out
    // for new curves.
    curve->SetThickLinesMode(false);
    EXPECT_EQ(curve->Curve()->Item(0).LineStyle(), VERURI_LINE_SOLID);
    curve->SetXType(3);
    EXPECT_EQ(curve->Curve()->XType(), 3);
    curve->ClearView();
    // Clearing must empty both the window's channel list and the curve widget. If only one were
    // emptied, the two would no longer agree.
    EXPECT_EQ(curve->Channels().Count(), 0);
    EXPECT_EQ(curve->Curve()->Count(), 0);
}

TEST(SondrumMainWindow, HandedOverFileOpensAndShowsItsFolderAMissingOneIsIgnored)
{
    Fixture f;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Tag 1"));
    const QString path = dir.filePath(QStringLiteral("Tag 1/ä b.ylf"));
    datatest::writeRecording(path);
    auto w = f.window();
    // A path handed over by another start may be gone by the time it arrives. It is ignored, and
    // the window stays without a loaded file.
    w->OpenHandedOverFile(dir.filePath(QStringLiteral("gone.ylf")));
    EXPECT_EQ(w->LoadedFile(), nullptr);
    w->OpenHandedOverFile(path);
    ASSERT_NE(w->LoadedFile(), nullptr);
    // Opening moves the window to the file's folder as well. The space and the umlaut in the path
    // have to survive that.
    EXPECT_EQ(w->CurrentFolder(), dir.filePath(QStringLiteral("Tag 1")));
    EXPECT_EQ(w->StatusText(0), dir.filePath(QStringLiteral("Tag 1")));
    w->ClearChannelList();
    // Clearing the channel list also drops the loaded file, so no reader stays behind an empty
    // list.
    EXPECT_EQ(w->LoadedFile(), nullptr);
    EXPECT_EQ(w->ChannelList()->topLevelItemCount(), 0);
}

TEST(SondrumBatchDialog, ScanFindsPackedAndPlainAndAsksForAFormat)
{
    Fixture f;
    QTemporaryDir dir;
    datatest::writeRecording(dir.filePath(QStringLiteral("a.ylf")));
    datatest::gzipFile(dir.filePath(QStringLiteral("a.ylf")), dir.filePath(QStringLiteral("a.ylfz")));
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    datatest::writeRecording(dir.filePath(QStringLiteral("sub/b.ylf")));
    qztest::writeFile(dir.filePath(QStringLiteral("c.txt")), "x");
    auto dlg = qz::makeForm<TFormBatchConvert>();
    dlg->ScanDir(dir.path(), false);
    // Without subfolders the scan finds the plain and the packed file as two separate rows. The
    // text file is left out.
    EXPECT_EQ(dlg->lvFiles->topLevelItemCount(), 2);
    dlg->ScanDir(dir.path(), true);
    // The second scan replaces the first one's rows. Had it added to them, there would be 2 + 3 =
    // 5.
    EXPECT_EQ(dlg->lvFiles->topLevelItemCount(), 3);
    // A scan checks nothing by itself, so no file is converted before the user has chosen it.
    EXPECT_TRUE(dlg->CheckedFiles().isEmpty());
    dlg->CheckAll(true);
    EXPECT_EQ(dlg->CheckedFiles().size(), 3);
    EXPECT_TRUE(dlg->CheckedFiles().contains(dir.filePath(QStringLiteral("sub/b.ylf"))));
    // Files are checked but no format is chosen. The command must stop with the request for a
    // format.
    dlg->ConvertChecked();
    EXPECT_EQ(f.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Bitte zuerst ein Zielformat auswählen!") }));
}

TEST(SondrumFavEditor, OnlyExistingFoldersNotYetListedAreAdded)
{
    Fixture f;
    QTemporaryDir dir;
    TFrmFavEditor editor;
    editor.LoadList({ dir.path() });
    // The three answers are used up in this order, one by each AddEntry below. The first folder
    // does not exist, the second is already in the list, and only the third is added.
    f.prompts.answerInput(dir.filePath(QStringLiteral("gone"))).answerInput(dir.path()).answerInput(QDir::tempPath());
    editor.AddEntry();
    editor.AddEntry();
    editor.AddEntry();
    EXPECT_EQ(editor.GetFavList(), QStringList({ dir.path(), QDir::tempPath() }));
    editor.List()->setCurrentRow(0);
    editor.DeleteEntry();
    EXPECT_EQ(editor.GetFavList(), QStringList({ QDir::tempPath() }));
}

namespace {

// Runs `fn` on the modal dialog once it is up (the command under test is blocked in exec()).
void whenModal(std::function<void(QWidget*)> fn)
{
    // The timer has no parent and lives on the heap because it must outlast this function, which
    // returns before the dialog opens. It removes itself once a dialog was found. Whatever `fn`
    // refers to has to stay alive until then.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        QWidget* w = QApplication::activeModalWidget();
        // The wait window can be the active modal widget too. It is skipped, so that `fn` gets the
        // dialog the command really opens.
        if (w && !qobject_cast<TFormWait*>(w)) {
            // The timer is stopped before `fn` runs. If `fn` processed events, another tick could
            // otherwise call it a second time. `deleteLater` is used because the timer is still
            // emitting its signal here.
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

} // namespace

TEST(SondrumMainWindow, ConversionAndMergeTakeTheSelectionOfTheListViewAndNameWhatTheyWrote)
{
    Fixture f;
    QTemporaryDir dir;
    datatest::writeRecording(dir.filePath(QStringLiteral("a.ylf")));
    datatest::writeRecording(dir.filePath(QStringLiteral("b.ylf")));
    auto w = f.window();
    w->SetFolder(dir.path());
    ASSERT_TRUE(qztest::waitUntil(
        [&] {
            // The file model fills in the background, so a selection made too early finds no row.
            // It is therefore set again on each attempt until it holds.
            w->SetSelectedPaths({ dir.filePath(QStringLiteral("b.ylf")) });
            return !w->SelectedPaths().isEmpty();
        },
        10000));
    ASSERT_TRUE(w->Action(QStringLiteral("Liste"))->isChecked());
    EXPECT_EQ(w->SelectedPaths(), QStringList({ dir.filePath(QStringLiteral("b.ylf")) }));

    w->Action(QStringLiteral("Matlab - Format"))->trigger();
    // The converted file lands beside its source, with the suffix exchanged.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b.mat"))));
    const QStringList messages = f.prompts.texts(qz::ScriptedPrompts::CallKind::Message);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("b.mat"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(dir.path()))) << messages[0].toStdString();

    // Both files in the list view, merged into a third.
    w->SetSelectedPaths({ dir.filePath(QStringLiteral("a.ylf")), dir.filePath(QStringLiteral("b.ylf")) });
    EXPECT_EQ(w->SelectedPaths().size(), 2);
    // The message of the conversion is dropped first, so that the count of 1 below speaks for the
    // merge alone. The queued answer then stands in for the file dialog that asks for the target.
    f.prompts.clear();
    f.prompts.answerFile(dir.filePath(QStringLiteral("beide.ylf")));
    w->Action(QStringLiteral("Dateien verbinden"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("beide.ylf"))));
    const QStringList merged = f.prompts.texts(qz::ScriptedPrompts::CallKind::Message);
    ASSERT_EQ(merged.size(), 1) << merged.join('\n').toStdString();
    EXPECT_TRUE(merged[0].contains(QStringLiteral("beide.ylf"))) << merged[0].toStdString();

    // The "Datei" menu names what its entry does.
    EXPECT_NE(w->Action(QStringLiteral("Im Dateimanager öffnen")), nullptr);
}

TEST(SondrumMainWindow, LanguageCommandShowsTheLanguageDialog)
{
    Fixture f;
    auto w = f.window();
    bool shown = false;
    // This has to be set up before the command is triggered, because the trigger does not return
    // until the dialog is closed. The reference to `shown` stays valid for the same reason.
    whenModal([&](QWidget* dialog) {
        auto* d = qobject_cast<qz::TFormLanguageSwitch*>(dialog);
        shown = d != nullptr;
        if (!d) {
            // An unexpected dialog is closed, so the test fails at the check of `shown` instead of
            // hanging.
            dialog->close();
            return;
        }
        // German, the language of the sources, is always offered.
        d->ListLanguages()->setCurrentItem(d->ListLanguages()->topLevelItem(0));
        d->accept();
    });
    w->Action(QStringLiteral("Sprache..."))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetUILanguage(), QStringLiteral("de"));
    EXPECT_TRUE(f.prompts.unexpected().isEmpty()) << f.prompts.unexpected().join('\n').toStdString();
}

// The folder tree and the file list name types and give icons by kind (folder, file and its
// suffix), without a MIME look-up per file; they stay so after the window is gone and rebuilt.
TEST(SondrumMainWindow, FileListShowsTypesAndIconsByKind)
{
    Fixture f;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Tag 1"));
    // The content is 16 zero bytes and no real recording. The type shown below can therefore only
    // come from the suffix.
    qztest::writeFile(dir.filePath(QStringLiteral("Messung.ylf")), QByteArray(16, '\0'));
    qztest::writeFile(dir.filePath(QStringLiteral("notiz")), QByteArray("x"));
    // Each round builds a window of its own and destroys it at the end. The second round shows
    // that types and icons do not depend on the first window.
    for (int round = 0; round < 2; ++round) {
        auto w = f.window();
        w->SetFolder(dir.path());
        auto* details = w->findChild<QTreeView*>(QStringLiteral("ShellDetailsView"));
        auto* tree = w->findChild<QTreeView*>(QStringLiteral("ShellTreeView"));
        ASSERT_NE(details, nullptr);
        ASSERT_NE(tree, nullptr);
        QComboBox* filter = w->findChild<QComboBox*>(QStringLiteral("Dateifilter"));
        ASSERT_NE(filter, nullptr);
        // The file without a suffix would not pass a filter for recordings, so the filter is
        // opened to everything.
        filter->setCurrentText(QStringLiteral("*"));
        const QAbstractItemModel* files = details->model();
        const QModelIndex root = details->rootIndex();
        // The folder "Tag 1" is not among the rows of the file list, so 2 means both files have
        // been read.
        ASSERT_TRUE(qztest::waitUntil([&] { return files->rowCount(root) == 2; }, 5000));
        QMap<QString, QString> types;
        for (int r = 0; r < 2; ++r) {
            const QModelIndex name = files->index(r, 0, root);
            EXPECT_FALSE(files->data(name, Qt::DecorationRole).value<QIcon>().isNull())
                << qPrintable(name.data().toString());
            types.insert(name.data().toString(), files->index(r, 2, root).data().toString());
        }
        EXPECT_EQ(types.value(QStringLiteral("Messung.ylf")), QStringLiteral("YLF-Datei"));
        EXPECT_EQ(types.value(QStringLiteral("notiz")), QStringLiteral("Datei"));
        const auto* folders = qobject_cast<const QFileSystemModel*>(tree->model());
        ASSERT_NE(folders, nullptr);
        const QModelIndex sub = folders->index(dir.filePath(QStringLiteral("Tag 1")));
        // The tree's model reads folders in the background, so its type text may come late and has
        // to be waited for.
        ASSERT_TRUE(qztest::waitUntil(
            [&] { return sub.siblingAtColumn(2).data().toString() == QStringLiteral("Ordner"); }, 5000));
        EXPECT_FALSE(folders->data(sub, Qt::DecorationRole).value<QIcon>().isNull());
    }
}
