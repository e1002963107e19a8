// The device selection of the file utility against simulated devices found by the discovery on
// loopback: rows of found devices (one per serial number and address), the preset of a manual
// entry, and that a chosen device belongs to its caller, so that clearing or choosing again never
// frees a device a window still shows.

#include "programs/sondrum/lib/sdFormSelectDevice.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The device classes and the device list are process-wide, so each test clears them before and
// after itself. SetUp leaves exactly one class registered and an empty list. `scoped` is declared
// after `prompts`, which it refers to, and is destroyed first.
class SelectDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("QZ_LOCAL_DATA", folder.filePath("local"));
        env.set("QZ_ROAMING_DATA", folder.filePath("roaming"));
        ClearNuvoDeviceClasses();
        RegisterNuvoDeviceClass<TNuvoDevice>("nuvodevice", "kolvane", 1);
        devices::freeNuvoDevices();
    }
    void TearDown() override
    {
        // Devices go first and the class table after them, so no device remains in the
        // process-wide list once its class is no longer registered.
        devices::freeNuvoDevices();
        ClearNuvoDeviceClasses();
    }
    // The process-wide list's discovery reaches the simulator on loopback only.
    void pointAt(const qztest::DeviceSimulator& sim)
    {
        TNuvoDevices* list = NuvoDevices();
        list->SetBroadcastAdapters({ "127.0.0.1" });
        list->SetBroadcastAddress("127.255.255.255");
        list->SetUseAllAdaptersForBroadcast(true);
        list->SetBroadcastSendPort(sim.udpPort());
        // Port 0 lets the system pick a free port, so tests running at the same time do not
        // collide. The send port, in contrast, has to be the simulator's own.
        list->SetBroadcastReceivePort(0);
        list->SetBroadcastWaitTime(1.5f);
    }

    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir folder;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped { prompts };
};

// The result is sorted because answers to a broadcast arrive in no fixed order. It can therefore
// show which rows exist, but not where they stand.
QStringList column(const QTreeWidget* list, int col)
{
    QStringList t;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        t << list->topLevelItem(i)->text(col);
    t.sort();
    return t;
}

TEST_F(SelectDeviceTest, ThreeSimulatedDevicesFoundAndChosenDeviceOwnedByCaller)
{
    qztest::DeviceSimulator sim;
    // D1 brings its own identification text, whose version, date and name are checked field by
    // field below. D2 answers twice to test that repeated reports are merged.
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[
        {"serial":"D1","address":"127.0.0.2","idn":"Sim,nuvodevice,kolvane,1,{serial},{addresses},{port},1.2.3,20230415,Erster,"},
        {"serial":"D2","address":"127.0.0.3","discovery":{"repeat":2}},
        {"serial":"D3","address":"127.0.0.4"}]})"));
    pointAt(sim);

    auto dlg = qz::makeForm<TFormSelectDevice>();
    EXPECT_EQ(dlg->lbCaption->text(), QStringLiteral("Angemeldete Travenor Geräte"));
    EXPECT_EQ(dlg->List()->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg->btnManual->isVisible());
    // The click returns only when the search is over, so the rows and the message can be checked
    // right after it.
    dlg->btnRefresh->click();
    EXPECT_EQ(dlg->lbCaption->text(), QStringLiteral("Gefundene Travenor Geräte"));
    EXPECT_FALSE(dlg->pbSearch->isVisible());
    // The device reported twice gives one row.
    EXPECT_EQ(column(dlg->List(), TFormSelectDevice::colSerial), QStringList({ "D1", "D2", "D3" }));
    EXPECT_EQ(prompts.texts(qz::ScriptedPrompts::CallKind::Message),
        QStringList({ QStringLiteral("Insgesamt 3 Geräte gefunden.") }));

    QTreeWidgetItem* d1 = dlg->List()->findItems(QStringLiteral("D1"), Qt::MatchExactly).value(0);
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->text(TFormSelectDevice::colName), QStringLiteral("Erster"));
    EXPECT_EQ(d1->text(TFormSelectDevice::colFirmware), QStringLiteral("1.2.3"));
    dlg->List()->setCurrentItem(d1);
    dlg->btnOk->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The caller owns the returned list and the device in it. `device` below is a plain pointer
    // and is valid only as long as `chosen` lives.
    std::unique_ptr<TNuvoDevices> chosen = dlg->TakeResult();
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->Count(), 1);
    auto* device = qobject_cast<TNuvoDevice*>(chosen->GetDevices(0));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Serialnumber(), QStringLiteral("D1"));
    EXPECT_EQ(device->IPAdress(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(device->SCPIPort(), sim.scpiPort(0));
    EXPECT_EQ(device->DeviceName(), QStringLiteral("Erster"));
    // The date field 20230415 of the identification text is read as year, month and day: 15 April
    // 2023.
    EXPECT_EQ(TDateTime(device->ProductionDate()), qz::EncodeDate(2023, 4, 15));
    EXPECT_TRUE(device->Active());

    // A second choice clears the process-wide list and is cancelled: the first device lives on.
    auto again = qz::makeForm<TFormSelectDevice>();
    again->btnRefresh->click();
    // Clearing empties the dialog's rows and the process-wide list together. The device held by
    // `chosen` must not be part of that list, or the reads at the end would touch freed memory.
    again->btnClear->click();
    EXPECT_EQ(again->List()->topLevelItemCount(), 0);
    EXPECT_EQ(NuvoDevices()->Count(), 0);
    again->btnCancel->click();
    // A cancelled dialog gives no list at all, rather than an empty one.
    EXPECT_FALSE(again->TakeResult());
    EXPECT_EQ(device->Serialnumber(), QStringLiteral("D1")); // under ASan: no use after free
    EXPECT_EQ(device->IPAdress(), QStringLiteral("127.0.0.2"));
}

TEST_F(SelectDeviceTest, ManualEntryAndOkWithoutRow)
{
    // Without search and without rows, OK chooses nothing.
    auto empty = qz::makeForm<TFormSelectDevice>();
    empty->btnOk->click();
    EXPECT_FALSE(empty->TakeResult());

    // The preset has one text for each column and is indexed with the same constants as the rows,
    // so a changed column order does not break these checks.
    const QStringList preset = TFormSelectDevice::ManualPreset();
    EXPECT_EQ(preset[TFormSelectDevice::colIP], QStringLiteral("127.0.0.0"));
    EXPECT_EQ(preset[TFormSelectDevice::colType], QStringLiteral("nuvodevice"));
    EXPECT_EQ(preset[TFormSelectDevice::colModel], QStringLiteral("nuvokolvane"));
    EXPECT_EQ(preset[TFormSelectDevice::colPort], QStringLiteral("5025"));
    EXPECT_EQ(preset[TFormSelectDevice::colManufacturer], QStringLiteral("Travenor"));
    EXPECT_EQ(preset[TFormSelectDevice::colFirmware], QStringLiteral("1"));
    EXPECT_EQ(preset[TFormSelectDevice::colSerial], QStringLiteral("00000000001"));
    EXPECT_EQ(preset[TFormSelectDevice::colName], QStringLiteral("Testdevice"));
    EXPECT_EQ(preset[TFormSelectDevice::colVersion], QStringLiteral("1"));
    EXPECT_EQ(preset[TFormSelectDevice::colProduction],
        qz::DateToStr(qz::QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)))));

    // A typed address that no discovery found becomes the chosen device.
    auto dlg = qz::makeForm<TFormSelectDevice>();
    QStringList values = preset;
    values[TFormSelectDevice::colIP] = QStringLiteral("127.0.0.7;127.0.0.8");
    dlg->AddManualRow(values);
    // No row is selected by the test: after a manual entry, OK has to take that row by itself.
    dlg->btnOk->click();
    std::unique_ptr<TNuvoDevices> chosen = dlg->TakeResult();
    ASSERT_TRUE(chosen);
    auto* device = qobject_cast<TNuvoDevice*>(chosen->GetDevices(0));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->IPAdress(), QStringLiteral("127.0.0.7"));
    EXPECT_EQ(device->IPAdresses(), QStringList({ "127.0.0.7", "127.0.0.8" }));
    // The port was entered as text and has to arrive as the number 5025.
    EXPECT_EQ(device->SCPIPort(), 5025);
    EXPECT_EQ(device->Serialnumber(), QStringLiteral("00000000001"));
    EXPECT_EQ(device->Manufacturer(), QStringLiteral("Travenor"));
}

} // namespace
