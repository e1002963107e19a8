// The file utility as its user works with it: go into the folder of the recordings in the file
// list, open one, preview three of its channels, batch-convert the folder to TDMS (read back by an
// independent reader), convert and merge from the list view's selection, and start the program a
// second time with another file, which the running window takes over.

#include "journeys/journey.h"

#include "base/qzDateTime.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwFormBatchConvert.h"
#include "programs/sondrum/sondrumStartup.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "support/tdms_check.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QFileSystemModel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace journey;

namespace {

// A recording of 2 s at 100 Hz with four channels.
void writeRecording(const QString& path, double scale)
{
    TqzDataFilerYlf4 writer(path);
    const TDateTime trigger = qz::UnixNsToDateTime(1706704496000000000LL);
    int n = 0;
    for (const char* name : { "Druck", "Temperatur", "Drehzahl", "Spannung" }) {
        auto ch = qz::createVariable<TqzChannelXY>();
        ch->SetName(QString::fromLatin1(name));
        ch->SetTriggerTime(trigger);
        const double k = scale * ++n;
        for (int i = 0; i <= 200; ++i)
            ch->AppendXY(i / 100.0, k * std::sin(i / 20.0 + n));
        writer.Add(std::move(ch));
    }
    ASSERT_TRUE(writer.Save());
}

// The row of the view's current folder that shows `name`.
QModelIndex rowNamed(QAbstractItemView* view, const QString& name)
{
    QAbstractItemModel* m = view->model();
    for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
        const QModelIndex i = m->index(r, 0, view->rootIndex());
        if (i.data().toString() == name)
            return i;
    }
    return {};
}

void doubleClickRow(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void clickRow(QTreeWidget* tree, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTreeWidgetItem* item = tree->topLevelItem(row);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->visualItemRect(item).center());
}

TEST(SondrumJourney, FolderPreviewBatchToTdmsAndASecondStartHandsItsFileOver)
{
    const QString folder = session().home() + QStringLiteral("/Messungen");
    QDir().mkpath(folder);
    writeRecording(folder + QStringLiteral("/lauf1.ylf"), 1.0);
    writeRecording(folder + QStringLiteral("/lauf2.ylf"), 2.0);
    const QString other = session().home() + QStringLiteral("/Archiv/lauf3.ylf");
    QDir().mkpath(QFileInfo(other).path());
    writeRecording(other, 3.0);

    const auto services = sondrum::startUp(*qobject_cast<QApplication*>(qApp));
    ASSERT_FALSE(services->ShouldExit());
    auto window = services->MakeMainWindow();
    window->resize(1300, 800);
    window->show();
    shot(QStringLiteral("sondrum-started"));

    // The folder in the folder tree, then the first recording in the file list.
    auto* folders = window->findChild<QTreeView*>(QStringLiteral("ShellTreeView"));
    QListView* files = nullptr;
    for (QListView* v : window->findChildren<QListView*>())
        if (v->isVisible())
            files = v;
    ASSERT_TRUE(folders && files);
    auto* dirModel = qobject_cast<QFileSystemModel*>(folders->model());
    const QModelIndex home = dirModel->index(session().home());
    folders->expand(home);
    ASSERT_TRUE(waitFor(
        [&] { return dirModel->index(folder).isValid() && folders->visualRect(dirModel->index(folder)).isValid(); }));
    {
        const QModelIndex target = dirModel->index(folder);
        folders->scrollTo(target);
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, folders->visualRect(target).center());
    }
    ASSERT_TRUE(waitFor([&] { return rowNamed(files, QStringLiteral("lauf1.ylf")).isValid(); }))
        << window->CurrentFolder().toStdString();
    EXPECT_EQ(QDir(window->CurrentFolder()), QDir(folder));
    shot(QStringLiteral("sondrum-folder"));
    doubleClickRow(files, rowNamed(files, QStringLiteral("lauf1.ylf")));
    QTreeWidget* channels = window->ChannelList();
    ASSERT_TRUE(waitFor([&] { return channels->topLevelItemCount() == 4; })) << channels->topLevelItemCount();

    // Three channels in the preview: a click and two clicks with Ctrl.
    clickRow(channels, 0);
    clickRow(channels, 2, Qt::ControlModifier);
    clickRow(channels, 3, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return window->PreviewedNames().size() == 3; }))
        << window->PreviewedNames().join(',').toStdString();
    EXPECT_EQ(window->PreviewedNames(),
        QStringList({ channels->topLevelItem(0)->text(0), channels->topLevelItem(2)->text(0),
            channels->topLevelItem(3)->text(0) }));
    shot(QStringLiteral("sondrum-preview-three-channels"));

    // Batch conversion of the folder to TDMS.
    bool batchDone = false;
    QString batchLog;
    ModalAnswer batch(
        QStringLiteral("sondrum-batch-dialog"),
        [&](QWidget* w) {
            auto* dlg = qobject_cast<TFormBatchConvert*>(w);
            if (!dlg) {
                w->close();
                return;
            }
            for (int i = 0; i < dlg->lbFormats->count(); ++i) {
                QListWidgetItem* item = dlg->lbFormats->item(i);
                if (item->text() == QStringLiteral("NI TDMS")) {
                    // The check box sits at the row's left edge.
                    const QRect r = dlg->lbFormats->visualItemRect(item);
                    QTest::mouseClick(
                        dlg->lbFormats->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
                    if (item->checkState() != Qt::Checked)
                        item->setCheckState(Qt::Checked); // the style put the box elsewhere
                }
            }
            dlg->cbSubfolders->setChecked(false);
            click(dlg->btnScan);
            waitFor([&] { return dlg->lvFiles->topLevelItemCount() == 2; }, 5000);
            click(dlg->btnAll);
            shot(QStringLiteral("sondrum-batch-chosen"));
            click(dlg->btnConvert);
            waitFor(
                [&] { return QDir(folder).entryList({ QStringLiteral("*.tdms") }, QDir::Files).size() == 2; }, 20000);
            settle(300);
            shot(QStringLiteral("sondrum-batch-converted"));
            batchLog = dlg->mmLog->toPlainText();
            click(dlg->btnClose);
            batchDone = true;
        },
        20000, [](QWidget* w) { return qobject_cast<TFormBatchConvert*>(w) != nullptr; });
    clickAction(window.get(), window->Action(QStringLiteral("Batch-Konvertierung")));
    ASSERT_TRUE(waitFor([&] { return batchDone; }, 30000));
    const QStringList tdms = QDir(folder).entryList({ QStringLiteral("*.tdms") }, QDir::Files);
    ASSERT_EQ(tdms.size(), 2) << batchLog.toStdString();
    const QJsonObject read = qztest::readTdmsIndependently(folder + QLatin1Char('/') + tdms.first());
    int withValues = 0;
    QStringList names;
    for (const QJsonValue& o : read.value(QStringLiteral("objects")).toArray()) {
        const QJsonObject obj = o.toObject();
        if (obj.value(QStringLiteral("kind")).toString() == QStringLiteral("channel")) {
            names << obj.value(QStringLiteral("channel")).toString();
            withValues += obj.value(QStringLiteral("values")).toArray().size() >= 200;
        }
    }
    EXPECT_TRUE(names.join(',').contains(QStringLiteral("Temperatur"))) << names.join(',').toStdString();
    EXPECT_GE(withValues, 4) << QJsonDocument(read).toJson().left(2000).toStdString();

    // From the default "Liste" view: a click on a recording selects it, and its MATLAB conversion
    // ends with a message that names the file written and its folder (the "*.ylf" filter hides it).
    ASSERT_TRUE(window->Action(QStringLiteral("Liste"))->isChecked());
    const auto clickFile = [&](const QString& name, Qt::KeyboardModifiers modifiers = {}) {
        const QModelIndex i = rowNamed(files, name);
        files->scrollTo(i);
        QTest::mouseClick(files->viewport(), Qt::LeftButton, modifiers, files->visualRect(i).center());
    };
    clickFile(QStringLiteral("lauf2.ylf"));
    {
        ModalAnswer written(QStringLiteral("sondrum-matlab-written"), clickStandardButton(QMessageBox::Ok), 30000);
        clickAction(window.get(), window->Action(QStringLiteral("Matlab - Format")));
        ASSERT_TRUE(waitFor([&] { return written.answered(); }, 30000));
        EXPECT_TRUE(written.text().contains(QStringLiteral("lauf2.mat"))) << written.text().toStdString();
        EXPECT_TRUE(written.text().contains(QDir::toNativeSeparators(folder))) << written.text().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/lauf2.mat")));

    // Both recordings (a click and a click with Ctrl) merged into a third one, named afterwards.
    clickFile(QStringLiteral("lauf1.ylf"));
    clickFile(QStringLiteral("lauf2.ylf"), Qt::ControlModifier);
    {
        const QString merged = folder + QStringLiteral("/beide.ylf");
        std::optional<ModalAnswer> done;
        ModalAnswer target(QStringLiteral("sondrum-merge-target"), [&](QWidget* w) {
            done.emplace(QStringLiteral("sondrum-merge-written"), clickStandardButton(QMessageBox::Ok), 30000);
            chooseFile(merged)(w);
        });
        clickAction(window.get(), window->Action(QStringLiteral("Dateien verbinden")));
        ASSERT_TRUE(waitFor([&] { return target.answered() && done && done->answered(); }, 30000));
        EXPECT_TRUE(done->text().contains(QStringLiteral("beide.ylf"))) << done->text().toStdString();
        EXPECT_TRUE(QFileInfo::exists(merged));
    }

    // A second start with another file: it hands the file over and ends; the window shows it.
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(QZ_SONDRUM_EXE), { other });
    ASSERT_TRUE(second.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return QDir(window->CurrentFolder()) == QDir(QFileInfo(other).path()); }))
        << window->CurrentFolder().toStdString();
    EXPECT_TRUE(waitFor([&] { return channels->topLevelItemCount() == 4; }));
    shot(QStringLiteral("sondrum-second-file-handed-over"));
    window->close();
}

} // namespace

QZ_JOURNEY_MAIN(QApplication)
