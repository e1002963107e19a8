// The workstation's data archive, as the user finds a recording there after a download: the data
// group lists the device's folder, its document lists the file, and the operations of the popup
// show it in the curve window with both channels ticked and export it to CSV and MATLAB; Python
// reads both (csv, scipy.io.loadmat).

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzPropertyGrid.h"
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
#include "support/devsim/devsimClient.h"
#include "support/qzMosquitto.h"
#include "support/sshd/sshServer.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace journey;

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

QTreeWidgetItem* findNode(QTreeWidget* tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).contains(text))
            return *it;
    return nullptr;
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
    ModalAnswer report(shotName, clickStandardButton(QMessageBox::Ok), 20000);
    op->trigger(); // the popup's entry, chosen
    if (reports)
        EXPECT_TRUE(waitFor([&] { return report.answered(); }, 20000)) << caption.toStdString();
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
    QTreeView& list = doc->DataList();
    const QModelIndex row = doc->Model().index(0, 2);
    EXPECT_EQ(row.data().toString(), QStringLiteral("fahrt_20240506_070809.ylf"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(row).center());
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
        for (int i = 0; i < channels.topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = channels.topLevelItem(i);
            const QRect r = channels.visualItemRect(item);
            QTest::mouseClick(channels.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
            if (item->checkState(0) != Qt::Checked)
                QTest::mouseClick(channels.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 14, r.center().y()));
            EXPECT_EQ(item->checkState(0), Qt::Checked) << item->text(0).toStdString();
        }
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
    QTreeWidgetItem* file = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            file = findNode(explorer->Tree(), QStringLiteral("fahrt_20240506_070809.ylf"));
            return file != nullptr;
        },
        20000))
        << ws.logbookLines().join('\n').toStdString();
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
    ws.openNavGroup(QStringLiteral("Daten"));
    QTreeWidget* data = ws.navTree(qz::shell::kGroupData);
    ASSERT_TRUE(waitFor([&] { return findNode(data, QStringLiteral("Alle Daten")) != nullptr; }));
    clickItem(data, findNode(data, QStringLiteral("Alle Daten")));
    TFormDataBase* doc = nullptr;
    EXPECT_TRUE(waitFor(
        [&] {
            doc = qobject_cast<TFormDataBase*>(ws.window().ActiveDocument());
            return doc && doc->Model().rowCount() == 1;
        },
        20000));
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
    QTreeWidgetItem* file = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            file = findNode(explorer->Tree(), QStringLiteral("lang_20240506_070809.ylf"));
            return file != nullptr;
        },
        20000))
        << ws.logbookLines().join('\n').toStdString();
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
