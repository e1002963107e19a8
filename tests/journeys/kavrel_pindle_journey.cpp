// A serial I/O module at the workstation: the machine knows one serial port (a pty pair with the
// module simulator on its other end), the site has the module search switched on. The user
// refreshes the device list, finds the module beside the network devices, opens it, picks another
// bit rate and another sending interval, writes the settings to the module, refreshes the list
// again and finds the new values read back from the module.

#include "journeys/journey.h"
#include "journeys/kavrel_journey.h"

#include "base/vrkGlobal.h"
#include "platform/os/qzRegistry.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/pindle/qzPindleConsts.h"
#include "shell/vrkApplication.h"
#include "shell/vrkFormEditPindle.h"
#include "shell/vrkMain.h"
#include "support/pindlesim/pindleSimClient.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace journey;

namespace {

QComboBox* combo(TFormEditPindle* editor, const char* grid, const char* row)
{
    return qobject_cast<QComboBox*>(editor->Grid(grid)->editor(QString::fromLatin1(row)));
}

TFormEditPindle* moduleEditor(kavreljourney::Workstation& ws)
{
    auto* e = qobject_cast<TFormEditPindle*>(ws.window().ActiveDocument());
    return e && e->isVisible() && e->Pindle() ? e : nullptr;
}

// Clicks "Geräteliste aktualisieren" and waits for the two devices and the module.
QTreeWidgetItem* refreshAndFindModule(kavreljourney::Workstation& ws)
{
    auto* refresh = ws.window().findChild<QAction*>(QStringLiteral("actRefreshDevices"));
    if (!refresh)
        return nullptr;
    clickAction(&ws.window(), refresh);
    waitFor([&] { return ws.deviceItem(QStringLiteral("Vamo5")) != nullptr; });
    return ws.deviceItem(QStringLiteral("Vamo5"));
}

TFormEditPindle* openModule(kavreljourney::Workstation& ws, QTreeWidgetItem* item)
{
    clickItem(ws.deviceTree(), item);
    TFormEditPindle* e = nullptr;
    waitFor([&] { return (e = moduleEditor(ws)) != nullptr; });
    return e;
}

TEST(KavrelModule, BitRateAndIntervalWrittenToTheModuleAndReadBack)
{
    qztest::SimulatedModule module;
    ASSERT_TRUE(module.start(QStringLiteral("Vamo5")))
        << module.line.error().toStdString() << module.module.error().toStdString();
    // The serial ports the machine knows, as its settings list them.
    ASSERT_TRUE(qz::os::WriteRegistryText(qz::os::RegistryRoot::LocalMachine,
        QString::fromLatin1(qz::pindle::kSerialPortsKey), QStringLiteral("pty0"), module.port()));
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(kavreljourney::twoDeviceScenario())) << sim.error().toStdString();

    kavreljourney::Workstation ws(
        sim.udpPort(), [] { GlobalSettings()->Settings()->SetActivatePindleDeviceSearch(true); });
    ASSERT_TRUE(waitFor([&] { return ws.deviceTree()->topLevelItemCount() == 2; }));
    QTreeWidgetItem* item = refreshAndFindModule(ws);
    ASSERT_TRUE(item);
    EXPECT_EQ(ws.deviceTree()->topLevelItemCount(), 3);
    EXPECT_TRUE(item->text(0).contains(module.port())) << item->text(0).toStdString();
    shot(QStringLiteral("module-found"));

    TFormEditPindle* editor = openModule(ws, item);
    ASSERT_TRUE(editor);
    QComboBox* baud = combo(editor, "info", "Baudrate");
    ASSERT_TRUE(baud);
    EXPECT_EQ(baud->currentText(), QStringLiteral("500 kbits/s"));
    shot(QStringLiteral("module-opened"));

    module.module.clearReceived();
    ASSERT_TRUE(chooseInCombo(baud, QStringLiteral("250 kbits/s")));
    kavreljourney::clickTab(editor->Pages(), editor->Page("tsVamo5"));
    QComboBox* interval = combo(editor, "vamo5", "Interval_MS");
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->currentText(), QStringLiteral("10 Hz      - Alle 100 ms"));
    ASSERT_TRUE(chooseInCombo(interval, QStringLiteral("1 Hz        - Jede Sekunde")));
    shot(QStringLiteral("module-interval-chosen"));
    // No setting reaches the module before the user writes (the page only reads live values).
    for (const QString& line : module.module.received())
        EXPECT_TRUE(line.endsWith(QLatin1Char('?'))) << line.toStdString();

    clickAction(editor, editor->Action(QStringLiteral("actWriteSettings")));
    ASSERT_TRUE(waitFor([&] { return module.module.received().contains(QStringLiteral("*SAV 0")); }))
        << module.module.received().join('\n').toStdString();
    const QStringList sent = module.module.received();
    EXPECT_TRUE(sent.contains(QStringLiteral("can:baud 250"))) << sent.join('\n').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("can:interval 1000"))) << sent.join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return ws.logbookHas(QStringLiteral(": Einstellungen in Modul geschrieben!")); }))
        << ws.logbookLines().join('\n').toStdString();
    shot(QStringLiteral("module-written"));

    // A fresh search makes a new module object: what it shows comes from the module.
    item = refreshAndFindModule(ws);
    ASSERT_TRUE(item);
    editor = openModule(ws, item);
    ASSERT_TRUE(editor);
    EXPECT_EQ(combo(editor, "info", "Baudrate")->currentText(), QStringLiteral("250 kbits/s"));
    kavreljourney::clickTab(editor->Pages(), editor->Page("tsVamo5"));
    EXPECT_EQ(combo(editor, "vamo5", "Interval_MS")->currentText(), QStringLiteral("1 Hz        - Jede Sekunde"));
    shot(QStringLiteral("module-read-back"));
    ws.closeMainWindow();
}

} // namespace

QZ_JOURNEY_MAIN(qz::shell::TvrkApplication)
