// The workstation's data archive, as the user finds a recording there after a download: the data
// group lists the device's folder, its document lists the file, and the operations of the popup
// show it in the curve window with both channels ticked and export it to CSV and MATLAB; Python
// reads both (csv, scipy.io.loadmat). The cut operation shows a recording with two cursors that the
// user drags with the mouse.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzData/gui/qzDataFileCutDlg.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzDevices/gui/vrkFormDataExplorer.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "support/qzMosquitto.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;
using kavreljourney::clickFirstFile;
using kavreljourney::findNode;
using kavreljourney::openAllData;
using kavreljourney::tickAllChannels;
using kavreljourney::waitForNode;

namespace {

const char* const kSerial = "12345678901";

// `samples` samples at 10 Hz: "druck" = i / 4, "temp" = 20 + i.
void writeRecording(const QString& path, int samples = 100)
{
    QDir().mkpath(QFileInfo(path).path());
    TqzDataFilerYlf4 f(path);
    for (const char* name : { "druck", "temp" }) {
        auto c = qz::createVariable<TqzChannelSimple>();
        c->SetName(QString::fromLatin1(name));
        c->SetxDelta(0.1);
        c->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
        for (int i = 0; i < samples; ++i)
            c->AppendY(name[0] == 'd' ? i / 4.0 : 20.0 + i);
        f.Add(std::move(c));
    }
    ASSERT_TRUE(f.Save());
}

// Runs the popup's operation with this caption on the selected file; its report box is answered.
void runOperation(TFormDataBase* doc, const QString& caption, const QString& shotName, bool reports = true)
{
    doc->BuildPopup();
    QAction* op = nullptr;
    for (QAction* a : doc->PopupOperations().actions())
        if (a->text() == caption)
            op = a;
    ASSERT_TRUE(op) << caption.toStdString();
    // The report is a message box (an operation's own dialogs and file dialogs are not).
    ModalAnswer report(shotName, clickStandardButton(QMessageBox::Ok), 20000,
        [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
    op->trigger(); // the popup's entry, chosen
    if (reports) {
        EXPECT_TRUE(waitFor([&] { return report.answered(); }, 20000)) << caption.toStdString();
    }
    settle(200);
}

TEST(KavrelArchive, ARecordingInTheArchiveIsListedAndExportedToCsvAndMatlab)
{
    QString recording;
    kavreljourney::Workstation ws(0, [&] {
        recording = QDir(GlobalSettings()->Paths()->DataDir())
                        .filePath(QStringLiteral("Archive/%1/fahrt_20240506_070809.ylf").arg(QLatin1String(kSerial)));
        writeRecording(recording);
    });
    ws.openNavGroup(QStringLiteral("Daten"));
    QTreeWidget* tree = ws.navTree(qz::shell::kGroupData);
    ASSERT_TRUE(waitFor([&] { return findNode(tree, QString::fromLatin1(kSerial)) != nullptr; }, 20000));
    QTreeWidgetItem* node = findNode(tree, QString::fromLatin1(kSerial));
    clickItem(tree, node);
    shot(QStringLiteral("kavrel-archive-node"));
    TFormDataBase* doc = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            doc = qobject_cast<TFormDataBase*>(ws.window().ActiveDocument());
            return doc && doc->Model().rowCount() == 1;
        },
        20000))
        << (ws.window().ActiveDocument() ? ws.window().ActiveDocument()->metaObject()->className() : "none") << " rows "
        << (doc ? doc->Model().rowCount() : -1) << " node " << node->text(0).toStdString() << " visible "
        << (doc && doc->isVisible()) << "\n"
        << ws.logbookLines().join('\n').toStdString();
    shot(QStringLiteral("kavrel-archive-listed"));
    EXPECT_EQ(clickFirstFile(doc), QStringLiteral("fahrt_20240506_070809.ylf"));
    ASSERT_EQ(doc->SelectedFiles(), QStringList { recording });

    // Shown in the curve window: both channels arrive.
    runOperation(doc, QStringLiteral("Daten anzeigen"), QStringLiteral("kavrel-archive-show-report"), false);
    TFormCurveViewBase* curve = nullptr;
    EXPECT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::allWidgets()) // the curve window is a tool window of its own
            if (auto* v = qobject_cast<TFormCurveViewBase*>(w);
                v && v->isVisible() && v->ChannelTree().topLevelItemCount() >= 2)
                curve = v;
        return curve != nullptr;
    }));
    if (curve) {
        // The user ticks both channels; the curves show.
        QTreeWidget& channels = curve->ChannelTree();
        tickAllChannels(channels);
        for (int i = 0; i < channels.topLevelItemCount(); ++i)
            EXPECT_EQ(channels.topLevelItem(i)->checkState(0), Qt::Checked)
                << channels.topLevelItem(i)->text(0).toStdString();
        EXPECT_TRUE(waitFor([&] { return curve->Curve().Count() == 2; })) << curve->Curve().Count();
    }
    shot(QStringLiteral("kavrel-archive-curve-window"));

    runOperation(doc, QStringLiteral("Export nach CSV"), QStringLiteral("kavrel-archive-csv-done"));
    runOperation(doc, QStringLiteral("Export nach MatLab"), QStringLiteral("kavrel-archive-matlab-done"));

    const QDir folder = QFileInfo(recording).dir();
    const QStringList csv = folder.entryList({ QStringLiteral("*.csv") }, QDir::Files);
    const QStringList mat = folder.entryList({ QStringLiteral("*.mat") }, QDir::Files);
    ASSERT_EQ(csv.size(), 1) << folder.entryList().join(',').toStdString();
    ASSERT_EQ(mat.size(), 1) << folder.entryList().join(',').toStdString();

    // Python's own readers: the CSV rows hold both channels; MATLAB holds both as arrays.
    const QString check = QStringLiteral(R"(
import csv, sys
import scipy.io
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='latin-1'), delimiter=';'))
assert rows[0][:5] == ['Name:', 'time', 'druck', 'time', 'temp'], rows[0]
data = [r for r in rows[8:] if len(r) > 4 and r[0] == '' and r[1].strip()]
assert len(data) == 100, len(data)
assert float(data[-1][1]) == 9.9 and float(data[-1][2]) == 24.75 and float(data[-1][4]) == 119.0, data[-1]
m = scipy.io.loadmat(sys.argv[2])
names = [k for k in m if not k.startswith('__')]
found = {}
for k in names:
    v = m[k].flatten()
    if v.size >= 100:
        found[k] = v
assert any(abs(v[99] - 119.0) < 1e-9 for v in found.values()), names
assert any(abs(v[99] - 24.75) < 1e-9 for v in found.values()), names
print('ok', len(data), sorted(names))
)");
    QByteArray out, err;
    EXPECT_EQ(
        qztest::runPython(check, { folder.filePath(csv.first()), folder.filePath(mat.first()) }, &out, {}, &err), 0)
        << err.toStdString() << out.toStdString() << "\n"
        << qztest::readFile(folder.filePath(csv.first())).left(400).toStdString();
    ws.closeMainWindow();
}

// Two cursors in a curve, set with the mouse: the archive's operation "Daten schneiden" shows the
// recording's channels with two cursors; the user drags them to 2.05 s and 6.05 s, cuts, and saves
// the cut as a new file, which holds exactly the samples between the cursors.
TEST(KavrelArchive, TwoCursorsDraggedWithTheMouseCutARecordingToTheTimesBetweenThem)
{
    QString recording;
    kavreljourney::Workstation ws(0, [&] {
        recording = QDir(GlobalSettings()->Paths()->DataDir())
                        .filePath(QStringLiteral("Archive/%1/schnitt_20240506_070809.ylf").arg(QLatin1String(kSerial)));
        writeRecording(recording);
    });
    ws.openNavGroup(QStringLiteral("Daten"));
    QTreeWidget* tree = ws.navTree(qz::shell::kGroupData);
    ASSERT_TRUE(waitFor([&] { return findNode(tree, QString::fromLatin1(kSerial)) != nullptr; }, 20000));
    clickItem(tree, findNode(tree, QString::fromLatin1(kSerial)));
    TFormDataBase* doc = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            doc = qobject_cast<TFormDataBase*>(ws.window().ActiveDocument());
            return doc && doc->Model().rowCount() >= 1;
        },
        20000));
    QTreeView& list = doc->DataList();
    QModelIndex row;
    for (int r = 0; r < doc->Model().rowCount(); ++r)
        if (doc->Model().index(r, 2).data().toString() == QStringLiteral("schnitt_20240506_070809.ylf"))
            row = doc->Model().index(r, 2);
    ASSERT_TRUE(row.isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(row).center());
    ASSERT_EQ(doc->SelectedFiles(), QStringList { recording });

    const QString cutFile = GlobalSettings()->Paths()->CalculatedDataDir() + QStringLiteral("schnitt.ylf");
    double leftSeconds = -1, rightSeconds = -1;
    int drawnBefore = 0, drawnAfter = 0;
    ModalAnswer cut(
        QStringLiteral("kavrel-cut-dialog"),
        [&](QWidget* w) {
            auto* dlg = qobject_cast<TFormOpCutData*>(w);
            // Both channels selected with the keyboard: the curve shows them with two cursors.
            QTreeWidget* channels = dlg->treeChannels;
            QTest::mouseClick(
                channels->viewport(), Qt::LeftButton, {}, channels->visualItemRect(channels->topLevelItem(0)).center());
            QTest::keyClick(channels->viewport(), Qt::Key_A, Qt::ControlModifier);
            qzc::CurveWidget* curve = dlg->Curve;
            waitFor([&] { return curve->Count() == 2 && curve->CursorDouble() == 1; });
            drawnBefore = curve->Count();
            shot(QStringLiteral("kavrel-cut-two-cursors"));
            // Each cursor is grabbed at its line and dragged to its time.
            const QRect area = curve->dataRect(0, curve->size());
            auto drag = [&](double from, double to) {
                const int y = area.center().y();
                const QPoint start(qRound(curve->xToPixel(from, area)), y);
                const QPoint end(qRound(curve->xToPixel(to, area)), y);
                QTest::mousePress(curve, Qt::LeftButton, {}, start);
                for (int step = 1; step <= 8; ++step)
                    QTest::mouseMove(curve, start + (end - start) * step / 8);
                QTest::mouseRelease(curve, Qt::LeftButton, {}, end);
            };
            drag(curve->CursorLeft(), 2.05);
            drag(curve->CursorRight(), 6.05);
            leftSeconds = curve->CursorLeft();
            rightSeconds = curve->CursorRight();
            shot(QStringLiteral("kavrel-cut-cursors-dragged"));
            clickAction(dlg, dlg->dxCut);
            waitFor([&] { return curve->Count() == 2; });
            drawnAfter = curve->Count();
            shot(QStringLiteral("kavrel-cut-done"));
            ModalAnswer save(QStringLiteral("kavrel-cut-save-dialog"), chooseFile(cutFile));
            click(dlg->btnOk);
            waitFor([&] { return save.answered() && !dlg->isVisible(); }, 20000);
        },
        20000, [](QWidget* w) { return qobject_cast<TFormOpCutData*>(w) != nullptr; });
    runOperation(doc, QStringLiteral("Daten schneiden"), QStringLiteral("kavrel-cut-report"), false);
    ASSERT_TRUE(cut.answered());
    EXPECT_EQ(drawnBefore, 2);
    EXPECT_EQ(drawnAfter, 2);
    // The cursors sit where they were dropped (a pixel is about a hundredth of a second here).
    EXPECT_NEAR(leftSeconds, 2.05, 0.03);
    EXPECT_NEAR(rightSeconds, 6.05, 0.03);

    // The new file holds both channels from the last sample at or before the left cursor (2.0 s)
    // up to the one before the last sample at or before the right cursor (5.9 s), nothing else.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(cutFile); }, 20000)) << cutFile.toStdString();
    TqzDataFilerYlf4 f(cutFile);
    ASSERT_TRUE(f.Load());
    ASSERT_EQ(f.Count(), 2);
    for (int c = 0; c < 2; ++c) {
        auto* ch = dynamic_cast<TqzChannelSimple*>(f.Channels(c));
        ASSERT_TRUE(ch);
        ASSERT_EQ(ch->Count(), 40) << ch->Name().toStdString();
        const bool druck = ch->Name() == QStringLiteral("druck");
        EXPECT_DOUBLE_EQ(ch->ValueY(0), druck ? 20 / 4.0 : 40.0);
        EXPECT_DOUBLE_EQ(ch->ValueY(39), druck ? 59 / 4.0 : 79.0);
    }
    shot(QStringLiteral("kavrel-cut-saved"));
    ws.closeMainWindow();
}

// The recording comes from the device: the user types the device login in the editor, opens the
// file explorer tab, picks the file and downloads it over SFTP (OpenSSH on the device's address and
// port 22); the copy lands in the archive, byte for byte, and the data group lists it.
TEST(KavrelArchive, ADeviceFileDownloadedWithTheFileExplorerLandsInTheArchive)
{
    // The device's SSH port is 22: a network of the journey's own.
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(kavreljourney::twoDeviceScenario())) << sim.error().toStdString();
    qztest::SshServer sshd;
    sshd.setListen(QStringLiteral("127.0.0.3"), 22);
    ASSERT_TRUE(sshd.start()) << sshd.error().toStdString();
    const QString onDevice = sshd.root() + QStringLiteral("/sde/fahrt_20240506_070809.ylf");
    writeRecording(onDevice);
    sshd.handToUser(sshd.root() + QStringLiteral("/sde"));

    kavreljourney::Workstation ws(sim.udpPort());
    QTreeWidget* devices = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return devices->topLevelItemCount() == 2; }));
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("K2")));
    ASSERT_TRUE(editor);
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceUsername"))), sshd.user());
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDevicePassword"))), sshd.password());
    shot(QStringLiteral("kavrel-explorer-login-typed"));

    // A host key seen for the first time may be asked about; the user trusts it.
    ModalAnswer hostKey(QStringLiteral("kavrel-explorer-host-key"), clickStandardButton(QMessageBox::Yes), 8000);
    kavreljourney::clickTab(editor->Pages(), editor->Tab("tsExplorer"));
    TFormDataExplorer* explorer = editor->DataExplorer();
    ASSERT_TRUE(explorer);
    QTreeWidgetItem* file = waitForNode(explorer->Tree(), QStringLiteral("fahrt_20240506_070809.ylf"));
    ASSERT_TRUE(file) << ws.logbookLines().join('\n').toStdString();
    clickItem(explorer->Tree(), file);
    shot(QStringLiteral("kavrel-explorer-listed"));
    clickAction(explorer, explorer->ActionDownload());
    const QString local = explorer->LocalFileName(QStringLiteral("fahrt_20240506_070809.ylf"));
    ASSERT_FALSE(local.isEmpty());
    ASSERT_TRUE(waitFor([&] { return QFileInfo(local).size() == QFileInfo(onDevice).size(); }, 20000))
        << local.toStdString() << "\n"
        << ws.logbookLines().join('\n').toStdString();
    EXPECT_EQ(qztest::readFile(local), qztest::readFile(onDevice));
    EXPECT_TRUE(QDir::cleanPath(local).startsWith(QDir::cleanPath(GlobalSettings()->Paths()->DataDir())))
        << local.toStdString();
    shot(QStringLiteral("kavrel-explorer-downloaded"));

    // The data group lists the download.
    EXPECT_TRUE(openAllData(ws, 1));
    shot(QStringLiteral("kavrel-explorer-download-in-archive"));
    ws.closeMainWindow();
}

// The download folder's disk is full: the download fails, the user is told, and no cut-off copy is
// left in the archive for the data group to list.
TEST(KavrelArchive, ADownloadOntoAFullDiskIsReportedAndLeavesNoCutOffCopy)
{
    const QString dataDir = session().home() + QStringLiteral("/Documents/public/nuvoDevices/Data");
    // The device's SSH port is 22, and the data folder sits on a disk of 256 kB.
    if (!enterOwnNamespaceWithSmallDisk(dataDir, 256))
        return;
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(kavreljourney::twoDeviceScenario())) << sim.error().toStdString();
    qztest::SshServer sshd;
    sshd.setListen(QStringLiteral("127.0.0.3"), 22);
    ASSERT_TRUE(sshd.start()) << sshd.error().toStdString();
    const QString onDevice = sshd.root() + QStringLiteral("/sde/lang_20240506_070809.ylf");
    writeRecording(onDevice, 60000);
    ASSERT_GT(QFileInfo(onDevice).size(), 512 * 1024);
    sshd.handToUser(sshd.root() + QStringLiteral("/sde"));

    kavreljourney::Workstation ws(sim.udpPort());
    ASSERT_EQ(QDir::cleanPath(GlobalSettings()->Paths()->DataDir()), QDir::cleanPath(dataDir));
    QTreeWidget* devices = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return devices->topLevelItemCount() == 2; }));
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("K2")));
    ASSERT_TRUE(editor);
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceUsername"))), sshd.user());
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDevicePassword"))), sshd.password());
    kavreljourney::clickTab(editor->Pages(), editor->Tab("tsExplorer"));
    TFormDataExplorer* explorer = editor->DataExplorer();
    QTreeWidgetItem* file = waitForNode(explorer->Tree(), QStringLiteral("lang_20240506_070809.ylf"));
    ASSERT_TRUE(file) << ws.logbookLines().join('\n').toStdString();
    clickItem(explorer->Tree(), file);
    clickAction(explorer, explorer->ActionDownload());
    settle(1000);
    shot(QStringLiteral("kavrel-full-disk-after-download"));
    const QString local = explorer->LocalFileName(QStringLiteral("lang_20240506_070809.ylf"));
    EXPECT_FALSE(QFileInfo::exists(local)) << local.toStdString();
    // Nothing of the transfer is left on the small disk.
    QStringList left;
    QDirIterator it(dataDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    for (const QString& f : left)
        EXPECT_FALSE(f.contains(QStringLiteral("lang_20240506_070809"))) << f.toStdString();
    // The user is told, in red in the logbook, with the system's reason.
    EXPECT_TRUE(ws.logbookHas(QStringLiteral("Schreibfehler beim Download von /sde/lang_20240506_070809.ylf")))
        << ws.logbookLines().join('\n').toStdString();
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
