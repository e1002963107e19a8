// The user's edits in the device editor are never lost without a word, and the editor never works
// on devices that have gone: the two simulated loggers K1 and K2, K1's script app edited by typing
// into its script field, then "Geräteliste aktualisieren" (Cancel keeps everything as it was, No
// drops the edits and searches), a click on K2 (Cancel stays on K1 with the edits, No drops them,
// Yes writes them to K1), and "Einstellungen speichern" and "Einstellungen als SCPI Datei
// speichern" holding what was typed. Beside them, a recording of the archive dropped on the docked
// "Kurvenfenster" shows its channels there.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/gui/qzBaseSettingsForm.h"
#include "base/gui/qzDragElements.h"
#include "base/gui/vrkToolWindow.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFolders.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolHosts.h"
#include "support/qzMosquitto.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include <gtest/gtest.h>

using namespace journey;

namespace {

using kavreljourney::appEntry;
using kavreljourney::clickEntry;

QString editorSerial(kavreljourney::Workstation& ws)
{
    TFormEditDevice* e = ws.editor();
    return e && e->GetDevice() ? e->GetDevice()->Serialnumber() : QString();
}

// Opens the device's script app from its entry and gives the script field once the form shows.
QsciScintilla* openScript(kavreljourney::Workstation& ws, const QString& serial)
{
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(serial));
    // The editor may still show another device until the tree's focus has rested.
    if (!editor || !waitFor([&] { return editorSerial(ws) == serial && editor->DetailForm(); })
        || !appEntry(editor, QStringLiteral("Generic Logger")))
        return nullptr;
    clickEntry(editor, appEntry(editor, QStringLiteral("Generic Logger")));
    QsciScintilla* memo = nullptr;
    waitFor([&] {
        memo = editor->DetailForm() ? editor->DetailForm()->findChild<QsciScintilla*>(QStringLiteral("memoSCPI"))
                                    : nullptr;
        return memo && memo->isVisible();
    });
    return memo;
}

// The two loggers with their script apps on the usual app port of their own addresses.
QByteArray scenario()
{
    QByteArray s = kavreljourney::twoDeviceScenario();
    return s.replace(R"("apps":[{"id":"genericlog",)", R"("apps":[{"id":"genericlog","port":5024,)");
}

// Types the line into the script field, as the user does.
void typeLine(QsciScintilla* memo, const QString& line)
{
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(40, 8));
    QTest::keyClicks(memo, line);
    QTest::keyClick(memo, Qt::Key_Return);
}

// The set commands K1's script app received (no queries).
QStringList appSets(const qztest::DeviceSimulator& sim, const QString& serial)
{
    QStringList out;
    for (const QString& l : sim.received(serial, QStringLiteral("genericlog")))
        if (!l.contains(QLatin1Char('?')))
            out << l;
    return out;
}

TEST(KavrelEdits, ARefreshWithUnsavedEditsAsksOnceAndCancelKeepsTheEditorAndItsDevices)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE(); // the app ports are the usual ones
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario())) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    QTreeWidget* tree = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; }));
    QsciScintilla* memo = openScript(ws, QStringLiteral("K1"));
    ASSERT_TRUE(memo);
    TFormEditDevice* editor = ws.editor();
    typeLine(memo, QStringLiteral("MEAS:RATE 250"));
    ASSERT_TRUE(editor->DetailForm()->Modified());
    const QPointer<TNuvoDevice> k1 = editor->GetDevice();
    shot(QStringLiteral("edits-script-typed"));

    {
        ModalAnswer question(QStringLiteral("edits-refresh-question"), clickStandardButton(QMessageBox::Cancel));
        clickAction(&ws.window(), ws.window().findChild<QAction*>(QStringLiteral("actRefreshDevices")));
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        EXPECT_TRUE(question.text().contains(QStringLiteral("geändert"))) << question.text().toStdString();
    }
    // No second question: the tree was not cleared, so no focus change comes after the delay.
    {
        ModalAnswer second(QStringLiteral("edits-refresh-second-question"), clickStandardButton(QMessageBox::Cancel));
        settle(2000);
        EXPECT_FALSE(second.answered()) << second.text().toStdString();
    }
    shot(QStringLiteral("edits-refresh-cancelled"));
    // Nothing was searched or freed: the editor still shows K1 with the edits.
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_FALSE(k1.isNull());
    EXPECT_EQ(ws.editor(), editor);
    EXPECT_EQ(editor->GetDevice(), k1.data());
    EXPECT_TRUE(memo->text().contains(QStringLiteral("MEAS:RATE 250")));
    EXPECT_TRUE(editor->DetailForm()->Modified());
    auto* status = ws.window().findChild<QLabel*>(QStringLiteral("panelText"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->text().contains(QStringLiteral("nicht aktualisiert"))) << status->text().toStdString();
    // The app list still works on live objects: the entries are clicked.
    clickEntry(editor, editor->AppList()->item(0));
    settle(300);
    EXPECT_EQ(ws.editor(), editor);

    // Asked again and answered No: the edits go, the list is searched anew.
    {
        if (!editor->DetailForm() || !editor->DetailForm()->Modified()) {
            clickEntry(editor, appEntry(editor, QStringLiteral("Generic Logger")));
            ASSERT_TRUE(waitFor([&] {
                return editor->DetailForm()
                    && editor->DetailForm()->findChild<QsciScintilla*>(QStringLiteral("memoSCPI"));
            }));
            typeLine(editor->DetailForm()->findChild<QsciScintilla*>(QStringLiteral("memoSCPI")),
                QStringLiteral("MEAS:RATE 260"));
        }
        const qsizetype before = appSets(sim, QStringLiteral("K1")).size();
        ModalAnswer question(QStringLiteral("edits-refresh-no"), clickStandardButton(QMessageBox::No));
        clickAction(&ws.window(), ws.window().findChild<QAction*>(QStringLiteral("actRefreshDevices")));
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2 && ws.editor() == nullptr; }));
        EXPECT_EQ(appSets(sim, QStringLiteral("K1")).size(), before);
        EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
    }
    shot(QStringLiteral("edits-refresh-no"));
}

TEST(KavrelEdits, MovingToAnotherDeviceAsksAndCancelStaysNoDropsYesWrites)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE(); // the app ports are the usual ones
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario())) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    QTreeWidget* tree = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; }));
    QTreeWidgetItem* k1Item = ws.deviceItem(QStringLiteral("K1"));
    QTreeWidgetItem* k2Item = ws.deviceItem(QStringLiteral("K2"));
    QsciScintilla* memo = openScript(ws, QStringLiteral("K1"));
    ASSERT_TRUE(memo);
    TFormEditDevice* editor = ws.editor();
    typeLine(memo, QStringLiteral("MEAS:RATE 250"));
    const qsizetype before = appSets(sim, QStringLiteral("K1")).size();

    // Cancel: the tree's focus goes back to K1, the editor still shows K1 with the edits.
    {
        ModalAnswer question(QStringLiteral("edits-move-cancel"), clickStandardButton(QMessageBox::Cancel));
        clickItem(tree, k2Item);
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        EXPECT_TRUE(question.text().contains(QStringLiteral("geändert"))) << question.text().toStdString();
    }
    {
        ModalAnswer second(QStringLiteral("edits-move-second-question"), clickStandardButton(QMessageBox::Cancel));
        settle(2000);
        EXPECT_FALSE(second.answered());
    }
    shot(QStringLiteral("edits-move-cancelled"));
    EXPECT_EQ(tree->currentItem(), k1Item);
    EXPECT_EQ(editorSerial(ws), QStringLiteral("K1"));
    ASSERT_TRUE(editor->DetailForm());
    EXPECT_TRUE(editor->DetailForm()->Modified());
    EXPECT_EQ(editor->DetailForm()->findChild<QsciScintilla*>(QStringLiteral("memoSCPI")), memo);
    EXPECT_TRUE(memo->text().contains(QStringLiteral("MEAS:RATE 250")));
    EXPECT_EQ(appSets(sim, QStringLiteral("K1")).size(), before);

    // No: K2 shows, nothing went to K1.
    {
        ModalAnswer question(QStringLiteral("edits-move-no"), clickStandardButton(QMessageBox::No));
        clickItem(tree, k2Item);
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        ASSERT_TRUE(waitFor([&] { return editorSerial(ws) == QStringLiteral("K2") && editor->DetailForm(); }));
    }
    EXPECT_EQ(appSets(sim, QStringLiteral("K1")).size(), before);
    shot(QStringLiteral("edits-move-no"));

    // Yes: back on K1, typed again; moving to K2 writes the script to K1 first.
    memo = openScript(ws, QStringLiteral("K1"));
    ASSERT_TRUE(memo);
    typeLine(memo, QStringLiteral("MEAS:RATE 500"));
    {
        ModalAnswer question(QStringLiteral("edits-move-yes"), clickStandardButton(QMessageBox::Yes));
        clickItem(tree, k2Item);
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        ASSERT_TRUE(waitFor([&] { return editorSerial(ws) == QStringLiteral("K2"); }));
    }
    EXPECT_TRUE(appSets(sim, QStringLiteral("K1")).contains(QStringLiteral("MEAS:RATE 500")))
        << appSets(sim, QStringLiteral("K1")).join('\n').toStdString();
    EXPECT_FALSE(appSets(sim, QStringLiteral("K1")).contains(QStringLiteral("MEAS:RATE 250")));
    shot(QStringLiteral("edits-move-yes"));
}

TEST(KavrelEdits, SavedSettingsAndTheScpiFileHoldWhatWasTyped)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE(); // the app ports are the usual ones
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(scenario())) << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    ASSERT_TRUE(waitFor([&] { return ws.deviceTree()->topLevelItemCount() == 2; }));
    QsciScintilla* memo = openScript(ws, QStringLiteral("K1"));
    ASSERT_TRUE(memo);
    TFormEditDevice* editor = ws.editor();
    typeLine(memo, QStringLiteral("MEAS:RATE 750"));

    // "Einstellungen speichern": the name is typed into the dialog.
    {
        ModalAnswer save(
            QStringLiteral("edits-save-name"),
            [](QWidget* w) {
                auto* dialog = qobject_cast<TFormSaveConfigFile*>(w);
                QTest::keyClicks(dialog->cbName()->lineEdit(), QStringLiteral("Nachtbetrieb"));
                QTest::mouseClick(dialog->btnOk(), Qt::LeftButton);
            },
            20000, [](QWidget* w) { return qobject_cast<TFormSaveConfigFile*>(w) != nullptr; });
        clickAction(editor, editor->Action(QStringLiteral("actSaveSettings")));
        ASSERT_TRUE(waitFor([&] { return save.answered(); }));
    }
    const QString stored = GetAppConfigFile(QStringLiteral("Nachtbetrieb"), QStringLiteral("genericlog"), 1);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(stored); })) << stored.toStdString();
    EXPECT_TRUE(qztest::readFile(stored).contains("MEAS:RATE 750")) << qztest::readFile(stored).toStdString();
    shot(QStringLiteral("edits-saved"));

    // "Einstellungen als SCPI Datei speichern" from "Erweitert".
    const QString scpi = session().home() + QStringLiteral("/K1-script.scpi");
    {
        ModalAnswer choose(QStringLiteral("edits-scpi-file"), chooseFile(scpi));
        clickAction(editor, editor->Action(QStringLiteral("actSaveScpiFile")));
        ASSERT_TRUE(waitFor([&] { return choose.answered(); }));
    }
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(scpi); })) << scpi.toStdString();
    EXPECT_TRUE(qztest::readFile(scpi).contains("MEAS:RATE 750")) << qztest::readFile(scpi).toStdString();
    // Nothing of it went to the device.
    EXPECT_FALSE(appSets(sim, QStringLiteral("K1")).contains(QStringLiteral("MEAS:RATE 750")));
}

// A recording of the archive dragged onto the docked "Kurvenfenster": its channels show there.
TEST(KavrelCurveWindow, ARecordingDroppedOnTheDockedCurveWindowShowsItsChannels)
{
    QString recording;
    kavreljourney::Workstation ws(0, [&] {
        recording = QDir(GlobalSettings()->Paths()->DataDir())
                        .filePath(QStringLiteral("Archive/12345678901/fahrt_20240506_070809.ylf"));
        QDir().mkpath(QFileInfo(recording).path());
        TqzDataFilerYlf4 f(recording);
        for (const char* name : { "AIN1", "AIN2" }) {
            auto c = qz::createVariable<TqzChannelSimple>();
            c->SetName(QString::fromLatin1(name));
            c->SetxDelta(0.1);
            c->SetTriggerTime(qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0));
            for (int i = 0; i < 100; ++i)
                c->AppendY(name[3] == '1' ? i * 0.5 : 100.0 - i);
            f.Add(std::move(c));
        }
        ASSERT_TRUE(f.Save());
    });
    TFormDataBase* doc = kavreljourney::openAllData(ws, 1);
    ASSERT_TRUE(doc);
    kavreljourney::clickFirstFile(doc);
    ASSERT_EQ(doc->SelectedFiles(), QStringList { recording });

    // The archive shows the curve tool window docked beside it, holding the real view.
    auto* host = qobject_cast<TvrkFormCurveView*>(
        ToolWindows()->GetToolWindowByName(QString::fromLatin1(qz::shell::kToolCurveView)));
    ASSERT_TRUE(host);
    auto* view = qobject_cast<TFormCurveViewBase*>(host->View());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectName(), QStringLiteral("SignalToolCurveWindow"));
    EXPECT_TRUE(view->ContainsData);
    EXPECT_EQ(view->AllowMultipleFiles, GlobalSettings()->Settings()->AllowMultipleFiles());
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
    EXPECT_TRUE(view->ChannelsVisible());
    ASSERT_TRUE(host->DockPanel());
    EXPECT_FALSE(host->DockPanel()->isFloating());
    shot(QStringLiteral("curvewindow-docked"));

    // The files the archive drags, dropped on the curve.
    const QModelIndexList rows = doc->DataList().selectionModel()->selectedRows();
    ASSERT_FALSE(rows.isEmpty());
    std::unique_ptr<QMimeData> mime(doc->Model().mimeData(rows));
    ASSERT_TRUE(mime);
    QWidget* target = &view->Curve();
    const QPointF at = QPointF(target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(waitFor([&] { return view->ChannelTree().topLevelItemCount() >= 2; }));
    QStringList names;
    for (int i = 0; i < view->ChannelTree().topLevelItemCount(); ++i)
        names << view->ChannelTree().topLevelItem(i)->text(0);
    EXPECT_TRUE(names.join(',').contains(QStringLiteral("AIN1"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.join(',').contains(QStringLiteral("AIN2"))) << names.join(',').toStdString();
    kavreljourney::tickAllChannels(view->ChannelTree());
    EXPECT_TRUE(waitFor([&] { return view->Curve().Count() >= 2; }));
    shot(QStringLiteral("curvewindow-dropped"));
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
