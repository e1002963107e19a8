// File information, show data and the data-operations tool window on recorded files of a
// temporary archive.

#include "dataops_gui_testutil.h"

#include "qz/qzData/gui/qzDataFileOpInfo.h"
#include "qz/qzData/gui/qzDataFileOpRegister.h"
#include "qz/qzData/gui/vrktoolDataOperations.h"

#include "base/gui/qzDragElements.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzFormat.h"
#include "base/qzManagedObjects.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QTreeWidget>

using namespace opstest;

namespace {

// temp: 1000 equidistant samples; speed: 5 XY samples.
void writeDrive(const QString& path)
{
    // Each value equals its index, so a later check can name a sample outright: sample 999 must
    // read 999.0.
    std::vector<double> y(1000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = double(i);
    // The order of the two channels matters: the tests read temp as child 0 and speed as child 1
    // of a file's row.
    writeYlf(path,
        channels(equidistantChannel(QStringLiteral("temp"), 0.01, y),
            xyChannel(QStringLiteral("speed"), { 0, 1, 2, 3, 4 }, { 10, 11, 12, 13, 14 })));
}

// Packs a file with the external gzip program; -c writes to standard output and leaves the source
// in place. The ASSERT macros return from this helper only, so after a failure the calling test
// still runs on.
void gzipTo(const QString& from, const QString& to)
{
    QProcess p;
    // The redirection only takes effect if it is set before start().
    p.setStandardOutputFile(to);
    p.start(QStringLiteral("gzip"), { QStringLiteral("-c"), from });
    // This is also false when gzip could not be started, so the exit code is read only from a
    // process that really ended.
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0);
}

// Gives each test a freshly registered list of operations, and takes down the windows and that
// list afterwards, since both live outside the fixture and would otherwise reach the next test.
class ShowDataTest : public ArchiveFixture {
protected:
    void SetUp() override
    {
        ArchiveFixture::SetUp();
        // Clearing first keeps an earlier registration from doubling entries. The order of the two
        // register calls shows in the tool window, where the test expects the information and show
        // data entries at indexes 7 and 8.
        qz::freeDataFileOperations();
        qz::RegisterDataFileOperations();
        qz::RegisterDataFileShowOperations();
    }
    void TearDown() override
    {
        // Undoes the set-up backwards: windows first, then the managed objects, then the
        // operations, and the base fixture last.
        qz::freeFormShowYlfInfo();
        qz::freeFrmTable();
        Finalize_ManagedObjects();
        qz::freeDataFileOperations();
        ArchiveFixture::TearDown();
    }
    // The recorded messages pile up during a test, so a check for silence after an expected error
    // needs prompts.clear() first.
    QStringList errors() const { return prompts.texts(qz::ScriptedPrompts::CallKind::Message); }
};

// Searches all levels for an exact match in column 0 and returns the first hit, or null. The
// language test uses that null as its proof that a name is gone.
QTreeWidgetItem* rowNamed(QTreeWidget& tree, const QString& name)
{
    const auto found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    return found.isEmpty() ? nullptr : found.front();
}

// Plays a drop without a mouse: it packs the files as a drag would and drops them at the centre of
// the item's row. The item must not be null and the window must be shown, so that the row has a
// position. The drop is made whatever AcceptsDrag answers; the answer is only handed back.
void dropOn(TFormToolDataOperations& w, QTreeWidgetItem* item, const QStringList& files, bool* accepted = nullptr)
{
    TqzDragYlfFileElement payload;
    payload.Filenames() = files;
    std::unique_ptr<QMimeData> mime = payload.CreateMimeData();
    if (accepted)
        *accepted = TFormToolDataOperations::AcceptsDrag(mime.get());
    // visualItemRect gives viewport coordinates, the same system the empty-area drop below uses.
    // The mime data stays owned here, and the window only borrows it for the call.
    w.DropAt(w.Tree().visualItemRect(item).center(), mime.get());
}

} // namespace

TEST_F(ShowDataTest, ToolWindowListsTheOperationsAndRunsTheOneFilesAreDroppedOn)
{
    TFormToolDataOperations w;
    // The height must leave free space under the nine rows, because the last drop of this test
    // aims just above the bottom edge and has to miss them.
    w.resize(300, 400);
    w.show();
    QStringList names;
    for (int i = 0; i < w.Tree().topLevelItemCount(); ++i)
        names << w.Tree().topLevelItem(i)->text(0);
    QStringList registered;
    for (int i = 0; i < DataFileOperations()->Count(); ++i)
        registered << DataFileOperations()->Items(i)->Name();
    // Comparing whole lists also fixes the order, so row i stands for operation i.
    EXPECT_EQ(names, registered);
    ASSERT_EQ(names.size(), 9);
    EXPECT_EQ(names.mid(7), QStringList({ QStringLiteral("Info über die Datei"), QStringLiteral("Daten anzeigen") }));

    // The settings action follows the focused operation.
    w.Tree().setCurrentItem(rowNamed(w.Tree(), QStringLiteral("Export nach CSV")));
    EXPECT_TRUE(w.ShowDataOperationDlgAction()->isEnabled());
    w.Tree().setCurrentItem(rowNamed(w.Tree(), QStringLiteral("Export nach TDMS")));
    EXPECT_FALSE(w.ShowDataOperationDlgAction()->isEnabled());

    // Cut refuses two files; the drop shows the operation's error.
    const QString a = archiveFile(QStringLiteral("a.ylf"));
    const QString b = archiveFile(QStringLiteral("b.ylf"));
    writeDrive(a);
    writeDrive(b);
    bool accepted = false;
    dropOn(w, rowNamed(w.Tree(), QStringLiteral("Daten schneiden")), { a, b }, &accepted);
    // AcceptsDrag sees the payload but not the row, so two files are accepted here, and the
    // refusal comes only when the operation runs.
    EXPECT_TRUE(accepted);
    EXPECT_EQ(
        errors(), QStringList { QStringLiteral("Diese Operation kann immer nur auf eine Datei angewendet werden.") });

    // A drop on the information row runs it: the window lists the file.
    prompts.clear();
    dropOn(w, rowNamed(w.Tree(), QStringLiteral("Info über die Datei")), { a });
    // Checked fatally because the next line dereferences the pointer.
    ASSERT_NE(qz::FormShowYlfInfoIfAny(), nullptr);
    EXPECT_EQ(qz::FormShowYlfInfoIfAny()->Files(), QStringList { a });
    EXPECT_TRUE(errors().isEmpty());

    // Other drags are refused; a drop outside the rows does nothing.
    QMimeData text;
    text.setText(QStringLiteral("x"));
    EXPECT_FALSE(TFormToolDataOperations::AcceptsDrag(&text));
    TqzDragYlfFileElement payload;
    payload.Filenames() = QStringList { a, b };
    // The temporary mime data lives until the end of this statement, which is long enough for the
    // drop.
    w.DropAt(QPoint(5, w.Tree().viewport()->height() - 2), payload.CreateMimeData().get());
    EXPECT_TRUE(errors().isEmpty());
}

// After a switch to English the list names the operations in English at once, and back.
TEST_F(ShowDataTest, ToolWindowListsTheOperationsInTheNewLanguageAfterASwitch)
{
    qz::InstallTranslator();
    TFormToolDataOperations w;
    w.show();
    // Proves the German starting point; without it, the later check that this name is missing
    // could pass for the wrong reason.
    ASSERT_TRUE(rowNamed(w.Tree(), QStringLiteral("Export nach CSV")));
    SwitchLanguage(QStringLiteral("en"));
    // Nothing is called on the window between the switch and this check, so it has to rename its
    // rows by itself.
    EXPECT_TRUE(rowNamed(w.Tree(), QStringLiteral("Export to CSV")));
    EXPECT_FALSE(rowNamed(w.Tree(), QStringLiteral("Export nach CSV")));
    SwitchLanguage(QStringLiteral("de"));
    EXPECT_TRUE(rowNamed(w.Tree(), QStringLiteral("Export nach CSV")));
    // Takes the translator out again, as the fixture's own clean-up does not mention it.
    qz::setTranslator({});
}

// Neither operation is given files: Execute must return false and leave the reason in ErrorText.
TEST_F(ShowDataTest, NoInputFilesIsAnError)
{
    TqzDataFileInfoDialog info;
    EXPECT_FALSE(info.Execute());
    EXPECT_EQ(info.ErrorText(), QStringLiteral("Keine Dateien angegeben"));
    TqzDataFileShowData show;
    EXPECT_FALSE(show.Execute());
    EXPECT_EQ(show.ErrorText(), QStringLiteral("Keine Dateien angegeben"));
}

TEST_F(ShowDataTest, InformationRowsMatchAFullLoadWithoutKeepingSamples)
{
    const QString plain = archiveFile(QStringLiteral("drive.ylf"));
    writeDrive(plain);
    const QString packed = archiveFile(QStringLiteral("packed.ylfz"));
    // The packed file has the same content as the plain one, so one full load can serve as the
    // reference for both.
    gzipTo(plain, packed);
    const QString upper = archiveFile(QStringLiteral("upper.YLF"));
    QFile::copy(plain, upper);

    // The order of the names decides the rows: plain becomes top-level item 0 and packed item 1.
    ShowYlfInfos({ plain, packed, upper });
    TFormShowYlfInfo& w = *FormShowYlfInfo();
    EXPECT_TRUE(errors().isEmpty());
    ASSERT_EQ(w.Tree().topLevelItemCount(), 2); // ".YLF" skipped without a message
    EXPECT_FALSE(QFileInfo::exists(archiveFile(QStringLiteral("packed.ylf")))); // the copy is gone
    EXPECT_TRUE(QFileInfo::exists(packed));

    auto full = readYlf(plain);
    for (int t = 0; t < 2; ++t) {
        QTreeWidgetItem* top = w.Tree().topLevelItem(t);
        // A fatal check, since child(i) would be null for a missing row and the loop dereferences
        // it.
        ASSERT_EQ(top->childCount(), full->Count());
        for (int i = 0; i < full->Count(); ++i) {
            const auto* c = qobject_cast<TqzChannelTuple*>(full->Channels(i));
            QTreeWidgetItem* row = top->child(i);
            SCOPED_TRACE(c->Name().toStdString());
            EXPECT_EQ(row->text(TFormShowYlfInfo::colChannel), c->Name());
            EXPECT_EQ(row->text(TFormShowYlfInfo::colUnit), c->YUnit());
            EXPECT_EQ(row->text(TFormShowYlfInfo::colStart), qz::DateTimeToStr(c->TriggerTime()));
            // The length is the recorded sample count, 1000 for temp and 5 for speed.
            EXPECT_EQ(row->text(TFormShowYlfInfo::colLength), QString::number(c->Count()));
            EXPECT_EQ(row->text(TFormShowYlfInfo::colVersion), full->ZerinFormat());
        }
    }
    EXPECT_EQ(w.Tree().topLevelItem(0)->child(0)->text(TFormShowYlfInfo::colKind), QStringLiteral("Normal"));
    EXPECT_EQ(w.Tree().topLevelItem(0)->child(1)->text(TFormShowYlfInfo::colKind), QStringLiteral("XY"));
    EXPECT_EQ(w.Tree().topLevelItem(0)->child(0)->text(TFormShowYlfInfo::colLength), QStringLiteral("1000"));

    // A shown channel belongs to its view: emptying the window leaves it whole.
    w.Tree().topLevelItem(1)->child(0)->setSelected(true);
    // The selected row belongs to the packed file, whose unpacked copy was just found to be gone,
    // so showing a channel must not depend on that copy.
    TFormCurveViewBaseManaged* view = w.ShowChannels();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->DataChannels().Count(), 1);
    auto* shown = qobject_cast<TqzChannelTuple*>(view->DataChannels().Items(0));
    ASSERT_NE(shown, nullptr);
    w.Clear();
    // The pointer was taken before Clear(), so these reads only hold if the view keeps its own
    // channel with all its samples.
    EXPECT_EQ(shown->Count(), 1000);
    EXPECT_EQ(shown->ValueY(999), 999.0);

    // The sample table gets its own channel too.
    ShowYlfInfos({ plain });
    // This relies on the second ShowYlfInfos call filling the same window that w refers to. Child
    // 1 is the XY channel, hence the 5 samples expected below.
    w.Tree().setCurrentItem(w.Tree().topLevelItem(0)->child(1));
    w.ShowChannelInTable();
    ASSERT_EQ(FrmTable()->ChannelCount(), 1);
    w.Clear();
    EXPECT_EQ(qobject_cast<const TqzChannelTuple*>(FrmTable()->Channels().Items(0))->Count(), 5);
}

TEST_F(ShowDataTest, ExcelExportIsReadByAnOutsideReader)
{
    const QString plain = archiveFile(QStringLiteral("drive.ylf"));
    writeDrive(plain);
    ShowYlfInfos({ plain });
    const QString xlsx = dir.filePath(QStringLiteral("info.xlsx"));
    FormShowYlfInfo()->ExportToFile(xlsx);
    QByteArray out;
    // The script prints the first five columns of each row joined by bars, with empty cells as
    // empty text. openpyxl must be installed for the Python that runs it.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys, openpyxl\n"
                                               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                               "for r in ws.iter_rows(values_only=True):\n"
                                               "    print('|'.join('' if v is None else str(v) for v in r[:5]))"),
                  { xlsx }, &out),
        0);
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One heading, one file row and two channel rows.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Datei|Kanalname|Einheit|Start-Datum|Länge"));
    EXPECT_EQ(lines[1], QStringLiteral("drive.ylf||||"));
    // The start date between the unit and the length is left unchecked; only both ends of the line
    // are compared.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("|temp|°C|"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("|1000"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("|5"))) << lines[3].toStdString();
}

TEST_F(ShowDataTest, ShowDataTwiceOpensTwoViews)
{
    const QString plain = archiveFile(QStringLiteral("drive.ylf"));
    writeDrive(plain);
    TqzDataFileShowData op;
    op.SetInputFiles({ plain });
    ASSERT_TRUE(op.Execute());
    TFormCurveViewBaseManaged* first = op.LastView();
    ASSERT_TRUE(op.Execute());
    TFormCurveViewBaseManaged* second = op.LastView();
    // LastView follows the most recent run, so the first pointer has to be saved before the second
    // Execute.
    ASSERT_NE(first, second);
    EXPECT_NE(first->objectName(), second->objectName());
    EXPECT_TRUE(first->objectName().startsWith(QStringLiteral("CurveView")));
    // Checked after the second run: the first view still holds its own two channels, neither
    // emptied nor doubled.
    EXPECT_EQ(first->DataChannels().Count(), 2);
    EXPECT_TRUE(first->ContainsData);
}
