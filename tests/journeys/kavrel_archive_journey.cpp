// The workstation's data archive, as the user finds a recording there after a download: the data
// group lists the device's folder, its document lists the file, and the operations of the popup
// show it in the curve window with both channels ticked and export it to CSV and MATLAB; Python
// reads both (csv, scipy.io.loadmat).

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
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

// 100 samples at 10 Hz: "druck" = i / 4, "temp" = 20 + i.
void writeRecording(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    TqzDataFilerYlf4 f(path);
    for (const char* name : { "druck", "temp" }) {
        auto c = qz::createVariable<TqzChannelSimple>();
        c->SetName(QString::fromLatin1(name));
        c->SetxDelta(0.1);
        c->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
        for (int i = 0; i < 100; ++i)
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

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
