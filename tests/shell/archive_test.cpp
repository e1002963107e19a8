// The data tree and the data-archive document over a fixture archive written by our stream
// writer: tree shape, the four filters, size texts, the fill without waiting for a scan, the
// operations popup and the drag payload.

#include "shell_test_helpers.h"

#include "base/gui/qzDragElements.h"
#include "base/qzFormatSettings.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkNavData.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// Checks the path from recordings on disk to the data tree, the file list and the operations run
// on a selection. Small recordings are written below a temporary data folder; the tree shows the
// folders, and a search thread collects the files that the list document then filters by the info
// item set as its edit object. Search thread and operation list are process-wide, so the fixture
// frees them between tests. A scan must have ended before a direct FillList can be compared, while
// the last test covers showing the document during a scan. Size texts and filters are also tested
// alone, without files.
void writeRecording(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(QStringLiteral("temp"));
    c->SetxDelta(1);
    c->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
    for (int i = 0; i < 10; ++i)
        c->AppendY(i);
    TqzDataFilerYlf4 f(path);
    f.Add(std::move(c));
    ASSERT_TRUE(f.Save());
}

// Every node's caption, indented by depth.
QStringList treeText(QTreeWidget& tree)
{
    QStringList lines;
    // The iterator visits a parent before its children, so the lines come in the order in which
    // the tree is read from top to bottom. The depth is counted by climbing to the root: a child
    // of "Geräte" gets two spaces, its grandchild four.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return lines;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Frees a search thread left by an earlier test, whose results would belong to another
        // data folder.
        qz::freeYlfSearchThread();
        root = env.dir.filePath(QStringLiteral("Data"));
        GlobalSettings()->Paths()->SetDataDir(root);
    }
    void TearDown() override
    {
        qz::freeYlfSearchThread();
        // An operation added by a test stays in the process-wide list until this call; without it
        // the next popup would offer it too.
        qz::freeDataFileOperations();
    }
    QString at(const QString& rel) const { return QDir(root).filePath(rel); }
    // The fixture: device folders valid and invalid, nested folders, a folder whose name extends
    // another's.
    void makeArchive()
    {
        // The same device folder also stands below "Calculated", yet the tree has to list the
        // device only once.
        writeRecording(at(QStringLiteral("Archive/1234567890A/r1.ylf")));
        writeRecording(at(QStringLiteral("Archive/1234567890A/sub/r2.ylf")));
        // Neither this name nor the twelve-digit one below counts as a device; both appear in the
        // tree as plain folders only.
        writeRecording(at(QStringLiteral("Archive/0912345678B/r3.ylf")));
        writeRecording(at(QStringLiteral("Archive/123456789012/r4.ylf")));
        writeRecording(at(QStringLiteral("Calculated/1234567890A/r5.ylf")));
        // "Archive2" begins with "Archive", so a filter that merely compares the start of the path
        // would wrongly list r6 under "Archive".
        writeRecording(at(QStringLiteral("Archive2/r6.ylf")));
        // Folders without recordings, which the tree has to show all the same.
        QDir().mkpath(at(QStringLiteral("Trigger")));
        QDir().mkpath(at(QStringLiteral("Export")));
    }
    void scan()
    {
        StartYlfFileSearch({});
        // Blocks until the search has ended, so that a FillList called afterwards sees all the
        // files.
        GetYlfSearchThread()->WaitFor();
    }

    ShellEnv env;
    QString root;
};

} // namespace

TEST(ArchiveSizes, TextsOfTheEdgeCases)
{
    // The unit changes at decimal limits but the division is binary: 1000 bytes are already 0.98
    // and so "1.0 KB", and 1048576 bytes are "1024.0 KB". There is no MB step: 999999999 / 1024
    // still gives 976562.5 KB, while 1500000000 / 1073741824 gives 1.4 GB.
    const struct {
        qint64 size;
        const char* invariant;
        const char* german;
    } cases[] = {
        { 0, "0   B", "0   B" },
        { 999, "999   B", "999   B" },
        { 1000, "1.0 KB", "1,0 KB" },
        { 1048576, "1024.0 KB", "1024,0 KB" },
        { 1000000, "976.6 KB", "976,6 KB" },
        { 1500000000, "1.4 GB", "1,4 GB" },
        { 2000000000, "1.9 GB", "1,9 GB" },
        { 999999999, "976562.5 KB", "976562,5 KB" },
    };
    for (const auto& c : cases) {
        {
            // The inner block ends this scope before the German settings are set, so the two never
            // overlap.
            qz::ScopedFormatSettings fs(qz::FormatSettings::invariant());
            EXPECT_EQ(qz::shell::FormatArchiveFileSize(c.size), QString::fromUtf8(c.invariant)) << c.size;
        }
        qz::ScopedFormatSettings fs(qz::FormatSettings::german());
        EXPECT_EQ(qz::shell::FormatArchiveFileSize(c.size), QString::fromUtf8(c.german)) << c.size;
    }
}

TEST(ArchiveFilters, EachSearchTypeListsItsFiles)
{
    // A row holds the node's type, folder and serial number, then the file's serial number and
    // folder, then whether the node lists the file. Folder rows check that a match ends at a path
    // separator: "/d/Archiv/sub" belongs to "/d/Archiv", "/d/Archiv2" does not, and a trailing
    // slash on the node's folder makes no difference.
    const struct {
        TYLFSearchType type;
        const char* directory;
        const char* serial;
        const char* fileSerial;
        const char* fileFolder;
        bool listed;
    } cases[] = {
        { ndiAll, "", "", "", "/d/x", true },
        { ndiDevices, "", "", "12345678901", "/d", true },
        { ndiDevices, "", "", "0", "/d", false },
        { ndiDevices, "", "", "TK...", "/d", false },
        { ndiDevices, "", "", "", "/d", false },
        { ndiDevice, "", "12345678901", "12345678901", "/d", true },
        { ndiDevice, "", "12345678901", "12345678902", "/d", false },
        { ndiDirectory, "/d/Archiv", "", "", "/d/Archiv", true },
        { ndiDirectory, "/d/Archiv", "", "", "/d/Archiv/sub/deeper", true },
        { ndiDirectory, "/d/Archiv/", "", "", "/d/Archiv/sub", true },
        { ndiDirectory, "/d/Archiv", "", "", "/d/Archiv2", false },
        { ndiDirectory, "/d/Archiv", "", "", "/x/d/Archiv", false },
        { ndiDirectory, "/d/Archiv", "", "", "/d", false },
    };
    for (const auto& c : cases) {
        TNavDataInfoItem info;
        info.SetInfoType(c.type);
        info.SetDirectory(QString::fromUtf8(c.directory));
        info.SetDeviceSerial(QString::fromUtf8(c.serial));
        EXPECT_EQ(info.Matches(QString::fromUtf8(c.fileSerial), QString::fromUtf8(c.fileFolder)), c.listed)
            << int(c.type) << " " << c.directory << " " << c.fileSerial << " " << c.fileFolder;
    }
}

TEST_F(ArchiveTest, DataTreeListsDeviceFoldersOnceAndTranslatesFolderNames)
{
    makeArchive();
    QTreeWidget tree;
    TNavData nav(nullptr);
    nav.BuildNavTree(&tree, false);
    // Known folder names are shown translated, "Archive" as "Archiv" and "Calculated" as
    // "Berechnet", while "Archive2" keeps its name because it is a different folder. The device
    // group holds just the one valid serial number.
    EXPECT_EQ(treeText(tree),
        QStringList({
            QStringLiteral("Alle Daten"),
            QStringLiteral("Geräte"),
            QStringLiteral("  1234567890A"),
            QStringLiteral("Verzeichnisse"),
            QStringLiteral("  Archiv"),
            QStringLiteral("    0912345678B"),
            QStringLiteral("    123456789012"),
            QStringLiteral("    1234567890A"),
            QStringLiteral("      sub"),
            QStringLiteral("  Archive2"),
            QStringLiteral("  Berechnet"),
            QStringLiteral("    1234567890A"),
            QStringLiteral("  Export"),
            QStringLiteral("  Trigger"),
        }));
    // The two group nodes start open, the folders below them closed.
    EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());
    EXPECT_TRUE(tree.topLevelItem(2)->isExpanded());
    EXPECT_FALSE(tree.topLevelItem(2)->child(0)->isExpanded());
    // Every node carries its info item as edit and inspector object.
    auto* device = qobject_cast<TNavDataInfoItem*>(TNavBase::NodeData(tree.topLevelItem(1)->child(0))->DataClass());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->InfoType(), ndiDevice);
    EXPECT_EQ(device->DeviceSerial(), QStringLiteral("1234567890A"));

    // Entering the group with an empty tree builds it.
    QTreeWidget fresh;
    TNavData nav2(nullptr);
    nav2.OnEnterGroup(&fresh);
    EXPECT_EQ(fresh.topLevelItemCount(), 3);
    EXPECT_EQ(fresh.currentItem(), fresh.topLevelItem(0));
}

TEST_F(ArchiveTest, DocumentListsTheFilesOfTheFocusedNode)
{
    makeArchive();
    // The document is filled directly below, so the search has to be complete by now.
    scan();
    TFormDataBase form;
    // Fills the document for one node and returns the file names. The info item lives on the
    // lambda's stack, so the edit object is set back to null before returning; otherwise the form
    // would keep a pointer to a dead object. The names are sorted, so the expectations do not
    // depend on the order of the rows.
    const auto listed = [&](TYLFSearchType type, const QString& dir, const QString& serial) {
        TNavDataInfoItem info;
        info.SetInfoType(type);
        info.SetDirectory(dir);
        info.SetDeviceSerial(serial);
        form.SetEditObject(&info);
        form.FillList();
        QStringList names;
        for (const auto& r : form.Model().Rows())
            names << r.fileName;
        names.sort();
        form.SetEditObject(nullptr);
        return names;
    };
    EXPECT_EQ(listed(ndiAll, root, {}),
        QStringList({ QStringLiteral("r1.ylf"), QStringLiteral("r2.ylf"), QStringLiteral("r3.ylf"),
            QStringLiteral("r4.ylf"), QStringLiteral("r5.ylf"), QStringLiteral("r6.ylf") }));
    EXPECT_FALSE(form.First()); // the columns were fitted once
    // Includes r2 from a nested folder and r4 from the folder that is no device, but not r6 from
    // "Archive2".
    EXPECT_EQ(listed(ndiDirectory, at(QStringLiteral("Archive")), {}),
        QStringList({ QStringLiteral("r1.ylf"), QStringLiteral("r2.ylf"), QStringLiteral("r3.ylf"),
            QStringLiteral("r4.ylf") }));
    EXPECT_EQ(listed(ndiDirectory, at(QStringLiteral("Archive/1234567890A")), {}),
        QStringList({ QStringLiteral("r1.ylf"), QStringLiteral("r2.ylf") }));

    // The columns of a row.
    TNavDataInfoItem all;
    // An info item left as constructed lists everything, hence the six rows. It outlives the
    // remaining checks because the form keeps pointing to it.
    form.SetEditObject(&all);
    form.FillList();
    const auto& model = form.Model();
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Größe"));
    // Which file stands in row 0 is not fixed here, so the shown cells are compared with the row's
    // own data.
    const auto& r = model.Rows()[0];
    EXPECT_EQ(model.data(model.index(0, 4), Qt::DisplayRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(0, 5), Qt::DisplayRole).toString(), qz::shell::FormatArchiveFileSize(r.fileSize));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), r.fileName);

    // Dragging rows: our payload and URLs of the selected files, in selection order.
    form.DataList().selectionModel()->select(
        model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form.DataList().selectionModel()->select(
        model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 2 was selected before row 0, and the result has to keep that order instead of the order
    // on screen.
    const QStringList selected = form.SelectedFiles();
    EXPECT_EQ(selected, QStringList({ model.Rows()[2].fullName(), model.Rows()[0].fullName() }));
    // Two of the three indexes belong to row 2, but its file may appear only once in the payload.
    // The caller owns the object that mimeData returns.
    std::unique_ptr<QMimeData> mime(model.mimeData({ model.index(2, 0), model.index(2, 1), model.index(0, 0) }));
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasUrls());
    auto payload = TqzDragElement::FromMimeData(mime.get());
    auto* files = dynamic_cast<TqzDragYlfFileElement*>(payload.get());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->Filenames(), selected);

    // An edit object of another kind is refused.
    form.SetEditObject(&form);
    EXPECT_THROW(form.FillList(), qz::EConvertError);
}

namespace {
// Keeps the files it was run on, so that the test can compare them with the selection. The base
// class runs first, then the input files are copied, and the output text is what the user gets to
// see as a message.
class RecordingOperation : public TqzDataFileOperation {
public:
    bool Execute() override
    {
        TqzDataFileOperation::Execute();
        seen = InputFiles();
        SetOutputText(QStringLiteral("fertig"));
        return true;
    }
    QStringList seen;
};
} // namespace

TEST_F(ArchiveTest, PopupOffersTheOperationsAndRunsThemOnTheSelection)
{
    makeArchive();
    scan();
    auto op = std::make_unique<RecordingOperation>();
    op->SetName(QStringLiteral("Probe"));
    // Ownership moves to the process-wide list on the next line. The raw pointer stays valid until
    // TearDown frees that list, which is after the last use here.
    RecordingOperation* probe = op.get();
    DataFileOperations()->Add(std::move(op));

    TFormDataBase form;
    TNavDataInfoItem all;
    form.SetEditObject(&all);
    form.FillList();
    form.BuildPopup();
    QStringList captions;
    for (QAction* a : form.PopupOperations().actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Registered operations come first; the separator and the file explorer entry follow them.
    EXPECT_EQ(captions,
        QStringList({ QStringLiteral("Probe"), QStringLiteral("-"),
            QStringLiteral("Verzeichnis mit Datei-Explorer anzeigen") }));

    form.DataList().selectionModel()->select(
        form.Model().index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first action is the operation added above. Only row 1 is selected, so it must receive
    // that single file.
    form.PopupOperations().actions().front()->trigger();
    EXPECT_EQ(probe->seen, QStringList { form.Model().Rows()[1].fullName() });
    EXPECT_EQ(env.prompts.texts(qz::ScriptedPrompts::CallKind::Message), QStringList { QStringLiteral("fertig") });
}

TEST_F(ArchiveTest, ShowingDuringAScanFillsWhenTheScanEnds)
{
    makeArchive();
    TFormDataBase form;
    TNavDataInfoItem all;
    form.SetEditObject(&all);
    StartYlfFileSearch({});
    // The document never waits for the scan: while it runs, the fill is handed to its end.
    form.BeforeShow();
    // A small scan may be over before this line, so the waiting state can be expected only while
    // the thread still runs. If it runs now, it was also running when BeforeShow was called.
    if (GetYlfSearchThread()->Running())
        EXPECT_TRUE(form.WaitingForScan());
    GetYlfSearchThread()->WaitFor();
    // WaitFor only waits for the worker. The list is filled in the GUI thread, which gets its turn
    // when the events are processed.
    QApplication::processEvents();
    EXPECT_FALSE(form.WaitingForScan());
    EXPECT_EQ(form.Model().rowCount(), 6);

    // "Aktualisieren" disables itself until the new scan has filled the list.
    writeRecording(at(QStringLiteral("Archive/1234567890A/r7.ylf")));
    form.Refresh();
    // Holds even if the new scan is already over, because no events have been processed since
    // Refresh. The action comes back together with the filled list below, now with the seventh
    // file.
    EXPECT_FALSE(form.RefreshAction()->isEnabled());
    GetYlfSearchThread()->WaitFor();
    QApplication::processEvents();
    EXPECT_TRUE(form.RefreshAction()->isEnabled());
    EXPECT_EQ(form.Model().rowCount(), 7);
}
