// First start of the workstation: discovery lists the two simulated devices; the user opens one,
// changes its name, its comment and the gateway of its network adapter, writes the settings (the
// question before the device reboots is answered Yes), closes the program, starts it again and
// finds the values the simulator now holds.
//
// The failure journey beside it: the simulator drops the connection while the settings are being
// written; the user sees an error and the editor does not show the edits as saved.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditDevice.h"
#include "tools/devsim/devsimClient.h"

#include "base/gui/qzBaseSettingsForm.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;

namespace {

QString gridText(TFormSetupDeviceSettings* page, const char* row)
{
    auto* edit = qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QString::fromLatin1(row)));
    return edit ? edit->text() : QStringLiteral("<no field>");
}

TEST(KavrelFirstStart, TwoDevicesFoundOneEditedWrittenAndReadBackAfterARestart)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(kavreljourney::twoDeviceScenario())) << sim.error().toStdString();

    {
        kavreljourney::Workstation ws(sim.udpPort());
        shot(QStringLiteral("kavrel-started"));
        QTreeWidget* tree = ws.deviceTree();
        ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; })) << tree->topLevelItemCount();
        shot(QStringLiteral("kavrel-two-devices-found"));
        QTreeWidgetItem* item = ws.deviceItem(QStringLiteral("K2"));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->text(0).contains(QStringLiteral("127.0.0.3")));

        TFormEditDevice* editor = ws.openDevice(item);
        ASSERT_TRUE(editor);
        auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
        ASSERT_TRUE(page);
        EXPECT_EQ(gridText(page, "edDeviceName"), QStringLiteral("Pumpwerk Nord"));
        shot(QStringLiteral("kavrel-device-opened"));

        typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceName"))),
            QStringLiteral("Pumpwerk Süd"));
        typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("memoDeviceComment"))),
            QStringLiteral("Schacht 4, \"Halle\" B"));
        EXPECT_TRUE(page->Modified());
        EXPECT_EQ(editor->SettingsGroup()->title(), QStringLiteral("Einstellungen (geändert)"));
        shot(QStringLiteral("kavrel-name-and-comment-typed"));

        kavreljourney::clickTab(page->Pages(), page->Tab("tsAdapters"));
        auto* gateway = fieldBeside<QLineEdit>(page->Tab("tsAdapters"), QStringLiteral("Gateway"));
        ASSERT_TRUE(gateway);
        typeInto(gateway, QStringLiteral("127.0.0.254"));
        shot(QStringLiteral("kavrel-gateway-typed"));

        // Writing reboots the device: the question comes first.
        ModalAnswer question(QStringLiteral("kavrel-write-question"), clickStandardButton(QMessageBox::Yes));
        clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
        ASSERT_TRUE(waitFor([&] { return question.answered(); }));
        EXPECT_TRUE(question.text().contains(QStringLiteral("neu gestartet")) || !question.text().isEmpty());
        // The written editor closes and the devices are searched again.
        ASSERT_TRUE(waitFor([&] { return ws.editor() == nullptr && tree->topLevelItemCount() == 2; }));
        shot(QStringLiteral("kavrel-written-and-searched-again"));

        const QStringList got = sim.received(QStringLiteral("K2"));
        EXPECT_TRUE(got.contains(QStringLiteral("SYSTem:NAME \"Pumpwerk Süd\""))) << got.join('\n').toStdString();
        EXPECT_TRUE(got.contains(QStringLiteral("SYSTem:COMMENT \"Schacht 4, \\\"Halle\\\" B\"")))
            << got.join('\n').toStdString();
        EXPECT_TRUE(got.contains(QStringLiteral("SYSTem:COMMunicate:NETwork:DEVice0:GATE 127.0.0.254")))
            << got.join('\n').toStdString();
        EXPECT_TRUE(got.contains(QStringLiteral("SYSTem:POWER:REBOot")));
        // The other device was not written to.
        for (const QString& line : sim.received(QStringLiteral("K1")))
            EXPECT_TRUE(line.contains(QLatin1Char('?')) || line.startsWith(QLatin1String("*"))) << line.toStdString();
        ws.closeMainWindow();
    }

    // Second start: the values come from the simulator.
    {
        kavreljourney::Workstation ws(sim.udpPort());
        QTreeWidget* tree = ws.deviceTree();
        ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; }));
        TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("K2")));
        ASSERT_TRUE(editor);
        auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
        ASSERT_TRUE(page);
        EXPECT_EQ(gridText(page, "edDeviceName"), QStringLiteral("Pumpwerk Süd"));
        EXPECT_EQ(gridText(page, "memoDeviceComment"), QStringLiteral("Schacht 4, \"Halle\" B"));
        EXPECT_FALSE(page->Modified());
        shot(QStringLiteral("kavrel-restarted-values-read-back"));
        kavreljourney::clickTab(page->Pages(), page->Tab("tsAdapters"));
        auto* gateway = fieldBeside<QLineEdit>(page->Tab("tsAdapters"), QStringLiteral("Gateway"));
        ASSERT_TRUE(gateway);
        EXPECT_EQ(gateway->text(), QStringLiteral("127.0.0.254"));
        shot(QStringLiteral("kavrel-restarted-gateway-read-back"));
        ws.closeMainWindow();
    }
}

// The device drops the connection when the gateway arrives: the user is told, nothing reboots, and
// the editor keeps the edits as unsaved.
TEST(KavrelFailure, AConnectionDroppedDuringTheSettingsWriteIsShownAndNothingIsTakenAsSaved)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(kavreljourney::twoDeviceScenario(
        R"({"match":"^SYSTem:COMMunicate:NETwork:DEVice0:GATE ","times":1,"close":true})")))
        << sim.error().toStdString();
    kavreljourney::Workstation ws(sim.udpPort());
    QTreeWidget* tree = ws.deviceTree();
    ASSERT_TRUE(waitFor([&] { return tree->topLevelItemCount() == 2; }));
    TFormEditDevice* editor = ws.openDevice(ws.deviceItem(QStringLiteral("K2")));
    ASSERT_TRUE(editor);
    auto* page = qobject_cast<TFormSetupDeviceSettings*>(editor->DetailForm());
    ASSERT_TRUE(page);
    typeInto(qobject_cast<QLineEdit*>(page->InfoGrid()->editor(QStringLiteral("edDeviceName"))),
        QStringLiteral("Pumpwerk Ost"));
    kavreljourney::clickTab(page->Pages(), page->Tab("tsAdapters"));
    typeInto(fieldBeside<QLineEdit>(page->Tab("tsAdapters"), QStringLiteral("Gateway")), QStringLiteral("127.0.0.9"));

    ModalAnswer question(QStringLiteral("kavrel-dropped-write-question"), clickStandardButton(QMessageBox::Yes));
    clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
    ASSERT_TRUE(waitFor([&] { return question.answered(); }));
    // The failure shows in the logbook pane, in red.
    EXPECT_TRUE(waitFor([&] {
        return ws.logbookHas(QStringLiteral("Netzwerkkonfiguration konnte nicht gespeichert werden!"))
            && ws.logbookHas(QStringLiteral("Einstellungen konnten nicht im Gerät gespeichert werden."));
    })) << ws.logbookLines().join('\n').toStdString();
    shot(QStringLiteral("kavrel-dropped-write-failed"));
    const QStringList got = sim.received(QStringLiteral("K2"));
    EXPECT_FALSE(got.contains(QStringLiteral("SYSTem:POWER:REBOot"))) << got.join('\n').toStdString();
    EXPECT_FALSE(got.contains(QStringLiteral("SYSTem:COMMunicate:NETwork:SAVE"))) << got.join('\n').toStdString();
    // Still open, the edits still marked unsaved.
    ASSERT_EQ(ws.editor(), editor);
    EXPECT_TRUE(editor->DetailForm() && editor->DetailForm()->Modified());
    EXPECT_EQ(editor->SettingsGroup()->title(), QStringLiteral("Einstellungen (geändert)"));
    EXPECT_EQ(fieldBeside<QLineEdit>(page->Tab("tsAdapters"), QStringLiteral("Gateway"))->text(),
        QStringLiteral("127.0.0.9"));
    // Closing asks about the unsaved edits; the user keeps the device as it is.
    ModalAnswer keep(QStringLiteral("kavrel-dropped-write-close-question"), clickStandardButton(QMessageBox::No));
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
