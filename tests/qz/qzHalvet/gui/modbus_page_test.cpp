// The modbus page and the register write dialog: the tree and its three views, edits into the
// module, deletions while shown, the import, and the write call against the device simulator.

#include "moduleeditor_fixture.h"

#include "base/qzJson.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/vrkDlgModbusWriteRegister.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorModbus.h"
#include "qz/qzHalvet/qzHalvetModbusImportExport.h"
#include "support/testutil.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using qz::ScriptedPrompts;
using View = TFormHalvetModuleEditorModbus::EView;

// Builds the module the tests share: "Modbus1" with one device, "Pumpe" at address 3, which has
// two groups of one register each and one single register. That makes three registers, and also
// three top-level rows in the register tree, so the counts of 3 below depend on this shape. The
// caller owns the module; the page only gets a raw pointer to it.
std::unique_ptr<THalvetModuleModbusSettingsV2> pumpModule()
{
    auto m = NewHalvetModule<THalvetModuleModbusSettingsV2>();
    m->SetModuleName(QStringLiteral("Modbus1"));
    auto d = std::make_unique<THalvetModbusDevice>();
    d->Name = QStringLiteral("Pumpe");
    d->DeviceAddress = 3;
    for (int g = 0; g < 2; ++g) {
        d->ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
        d->ChannelGroups.back()->push_back(std::make_unique<THalvetModbusChannel>());
    }
    d->Channels.push_back(std::make_unique<THalvetModbusChannel>());
    m->Devices.push_back(std::move(d));
    return m;
}

// Delivers queued events. The second pass picks up what handlers of the first one have posted. The
// connection type test calls it after each switch, before it reads the grid again.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

using ModbusPageTest = halvetgui::ModuleEditorTest;

// Walks the navigation tree from settings to device list to device, since the selected node
// decides the view, and checks that each edit reaches both the module and the text shown for it.
TEST_F(ModbusPageTest, TreeViewsAndDeviceEdits)
{
    TFormHalvetModuleEditorModbus page;
    // A null module is refused by the return value; the same page must still load a real one
    // afterwards.
    EXPECT_FALSE(page.LoadModule(nullptr));
    auto m = pumpModule();
    ASSERT_TRUE(page.LoadModule(m.get()));
    EXPECT_EQ(page.CurrentView(), View::Settings);
    EXPECT_FALSE(page.ActWriteRegister()->isEnabled()); // no app given
    ASSERT_EQ(page.NodeDevices()->childCount(), 1);
    QTreeWidgetItem* node = page.NodeDevices()->child(0);
    EXPECT_EQ(node->text(0), QStringLiteral("Pumpe (ID: 3)"));

    page.NavTree()->setCurrentItem(page.NodeDevices());
    EXPECT_EQ(page.CurrentView(), View::Devices);
    QTreeWidgetItem* row = page.DeviceList()->topLevelItem(0);
    EXPECT_EQ(row->text(3), QStringLiteral("2"));
    EXPECT_EQ(row->text(4), QStringLiteral("3"));

    page.NavTree()->setCurrentItem(node);
    EXPECT_EQ(page.CurrentView(), View::Device);
    EXPECT_EQ(page.SelectedDevice(), m->Devices[0].get());
    // The spin box signals a change only when the value differs, so 3 has to become something
    // else. The change is written without any further commit, and the node text is rebuilt from
    // name and address.
    qobject_cast<QSpinBox*>(page.DeviceGrid()->editor(QStringLiteral("DeviceAddress")))->setValue(4);
    EXPECT_EQ(m->Devices[0]->DeviceAddress, 4u);
    EXPECT_EQ(node->text(0), QStringLiteral("Pumpe (ID: 4)"));
    EXPECT_TRUE(m->Modified());

    QTreeWidget* regs = page.RegisterTree();
    // Single registers stand at the top level beside the groups: two groups and one single
    // register give three rows.
    ASSERT_EQ(regs->topLevelItemCount(), 3);
    EXPECT_EQ(regs->topLevelItem(0)->text(0), QStringLiteral("Signalgruppe 0"));
    EXPECT_EQ(regs->topLevelItem(1)->text(0), QStringLiteral("Signalgruppe 1"));
    // A register edited in the grid is written and its tree row follows.
    regs->setCurrentItem(regs->topLevelItem(1)->child(0));
    // Row 1, child 0 of the tree has to map to ChannelGroups[1] at position 0 of the model.
    ASSERT_EQ(page.SelectedSignal(), m->Devices[0]->ChannelGroups[1]->at(0).get());
    auto* format = qobject_cast<QComboBox*>(page.RegisterGrid()->editor(QStringLiteral("SignalFormat")));
    // Entry 8 of the box stands for dtREAL, which column 2 of the tree shows as "Float".
    format->setCurrentIndex(8);
    EXPECT_EQ(page.SelectedSignal()->RegisterFormat, EHalvetModbusDataTypes::dtREAL);
    EXPECT_EQ(regs->currentItem()->text(2), QStringLiteral("Float"));
    // A group node empties the grid and makes it read-only.
    regs->setCurrentItem(regs->topLevelItem(0));
    EXPECT_EQ(page.SelectedSignal(), nullptr);
    EXPECT_TRUE(page.RegisterGrid()->isRowReadOnly(QStringLiteral("SignalName")));

    // New groups, group registers and single registers.
    page.ActAddGroup()->trigger();
    // A new group goes behind the existing groups but before the single registers, so it takes row
    // 2 and the single register moves to row 3.
    EXPECT_EQ(regs->topLevelItem(2)->text(0), QStringLiteral("Signalgruppe 2"));
    // The new group has to be selected first, because the group register is added to the selected
    // group.
    regs->setCurrentItem(regs->topLevelItem(2));
    page.ActAddGroupSignal()->trigger();
    page.ActAddSingleSignal()->trigger();
    EXPECT_EQ(m->Devices[0]->ChannelGroups[2]->size(), 1u);
    EXPECT_EQ(m->Devices[0]->Channels.size(), 2u);
    // Three groups and two single registers make five rows; the register added to the group is a
    // child and does not count here.
    EXPECT_EQ(regs->topLevelItemCount(), 5);
}

// Switching the connection type starts with fresh settings for the new type and drops the old
// ones, so going from TCP to RTU and back does not restore the earlier TCP values.
TEST_F(ModbusPageTest, ConnectionTypeSwitchShowsNewDefaults)
{
    TFormHalvetModuleEditorModbus page;
    auto m = pumpModule();
    // Address and port are set to something other than the defaults, so that the empty address and
    // port 502 at the end prove the reset. Had the old settings been kept, 1502 would show.
    m->TcpSettings()->IpAddrress = QStringLiteral("127.0.0.1");
    m->TcpSettings()->PortNr = 1502;
    ASSERT_TRUE(page.LoadModule(m.get()));
    qz::PropertyGrid* g = page.SettingsGrid();
    EXPECT_TRUE(g->isRowHidden(QStringLiteral("RtuBaudrate")));
    auto* type = qobject_cast<QComboBox*>(g->editor(QStringLiteral("ConnectionType")));
    EXPECT_EQ(type->currentText(), QStringLiteral("TCP"));
    // Entry 1 is RTU and entry 0 is TCP. The editor of this row is used again for the way back, so
    // it has to survive the switch.
    type->setCurrentIndex(1);
    settle();
    ASSERT_EQ(m->ConnectionType(), EHalvetModbusConnectionType::mbtRTU);
    EXPECT_TRUE(g->isRowHidden(QStringLiteral("TcpPort")));
    EXPECT_FALSE(g->isRowHidden(QStringLiteral("RtuBaudrate")));
    // Looks the editor up by row name on each call and returns the text shown, so the checks cover
    // what the user sees and not the enum values.
    const auto text
        = [g](const char* row) { return qobject_cast<QComboBox*>(g->editor(QString::fromLatin1(row)))->currentText(); };
    EXPECT_EQ(text("RtuBaudrate"), QStringLiteral("19200"));
    EXPECT_EQ(text("RtuDataBits"), QStringLiteral("8"));
    EXPECT_EQ(text("RtuStopBits"), QStringLiteral("1"));
    EXPECT_EQ(text("RtuParity"), QStringLiteral("Even"));
    EXPECT_EQ(qobject_cast<QSpinBox*>(g->editor(QStringLiteral("RtuTimeout")))->value(), 200);
    // An edit after the switch has to land in the new RTU settings object; entry 1 is odd parity.
    qobject_cast<QComboBox*>(g->editor(QStringLiteral("RtuParity")))->setCurrentIndex(1);
    EXPECT_EQ(m->RtuSettings()->Parity, EModbusRtuPartiy::pODD);

    type->setCurrentIndex(0);
    settle();
    ASSERT_EQ(m->ConnectionType(), EHalvetModbusConnectionType::mbtTCP);
    EXPECT_EQ(qobject_cast<QSpinBox*>(g->editor(QStringLiteral("TcpPort")))->value(), 502);
    EXPECT_EQ(qobject_cast<QLineEdit*>(g->editor(QStringLiteral("TcpIpAddress")))->text(), QString());
}

// Covers the naming of new devices and then deletes a group, a register and a device while the
// page shows them. After a deletion the grids are edited again: a pointer kept by the page would
// then write into freed memory or into the wrong device.
TEST_F(ModbusPageTest, DevicesAddedByFreeNameAndDeletesWhileShownAreClean)
{
    TFormHalvetModuleEditorModbus page;
    auto m = NewHalvetModule<THalvetModuleModbusSettingsV2>();
    ASSERT_TRUE(page.LoadModule(m.get()));
    page.NavTree()->setCurrentItem(page.NodeDevices());
    EXPECT_EQ(page.DeviceList()->topLevelItemCount(), 0);
    // The list is empty here, so the action runs without a current row and must simply return.
    page.ActDeleteDevice()->trigger(); // nothing to delete
    for (int i = 0; i < 3; ++i)
        page.ActAddDevice()->trigger();
    ASSERT_EQ(m->Devices.size(), 3u);
    EXPECT_EQ(m->Devices[2]->Name, QStringLiteral("ModbusSensor_3"));
    // Deleting the first device frees the name ending in 1. The next device takes that free number
    // and is appended, giving 2, 3, 1. A number taken from the device count would be 2 + 1 = 3 and
    // clash with an existing name.
    page.DeviceList()->setCurrentItem(page.DeviceList()->topLevelItem(0));
    page.ActDeleteDevice()->trigger();
    page.ActAddDevice()->trigger();
    QStringList names;
    for (const auto& d : m->Devices)
        names << d->Name;
    EXPECT_EQ(names, QStringList({ "ModbusSensor_2", "ModbusSensor_3", "ModbusSensor_1" }));

    // Show a device with a register selected, delete its group, then the device itself.
    THalvetModbusDevice* shown = m->Devices[0].get();
    // The group is put straight into the model, so this has to happen before the device node is
    // selected, which fills the register tree.
    shown->ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    shown->ChannelGroups[0]->push_back(std::make_unique<THalvetModbusChannel>());
    page.NavTree()->setCurrentItem(page.NodeDevices()->child(0));
    QTreeWidget* regs = page.RegisterTree();
    regs->setCurrentItem(regs->topLevelItem(0)->child(0));
    ASSERT_NE(page.SelectedSignal(), nullptr);
    // Moves the selection from the register to its group, so the delete takes the whole group
    // including the register shown a moment ago.
    regs->setCurrentItem(regs->topLevelItem(0));
    page.ActDeleteSignal()->trigger();
    EXPECT_TRUE(shown->ChannelGroups.empty());
    EXPECT_EQ(page.SelectedSignal(), nullptr);
    // The grid's editor still exists without a register. Changing it runs the write path, which
    // must find no target.
    qobject_cast<QSpinBox*>(page.RegisterGrid()->editor(QStringLiteral("SignalAddress")))->setValue(9);

    page.ActAddSingleSignal()->trigger();
    // With the group gone, the single register is the first top-level row.
    regs->setCurrentItem(regs->topLevelItem(0));
    ASSERT_NE(page.SelectedSignal(), nullptr);
    page.ActDeleteSignal()->trigger();
    EXPECT_TRUE(shown->Channels.empty());
    EXPECT_EQ(page.SelectedSignal(), nullptr);

    page.NavTree()->setCurrentItem(page.NodeDevices());
    page.DeviceList()->setCurrentItem(page.DeviceList()->topLevelItem(0));
    page.ActDeleteDevice()->trigger();
    EXPECT_EQ(page.SelectedDevice(), nullptr);
    EXPECT_EQ(m->Devices.size(), 2u);
    EXPECT_EQ(page.NodeDevices()->childCount(), 2);
    // Devices[0] is now the former second device, whose address is still 0. The 7 must not reach
    // it through the grid of the deleted one.
    qobject_cast<QSpinBox*>(page.DeviceGrid()->editor(QStringLiteral("DeviceAddress")))->setValue(7);
    EXPECT_EQ(m->Devices[0]->DeviceAddress, 0u);
}

// Exports the three registers, tries to import an unreadable file, and then imports the exported
// file into a device that has lost its groups.
TEST_F(ModbusPageTest, ImportAndExportThroughThePage)
{
    QTemporaryDir dir;
    TFormHalvetModuleEditorModbus page;
    auto m = pumpModule();
    ASSERT_TRUE(page.LoadModule(m.get()));
    page.NavTree()->setCurrentItem(page.NodeDevices()->child(0));
    const QString file = dir.filePath(QStringLiteral("liste.xlsx"));
    // The answer has to be queued before the action is triggered, because the file prompt takes it
    // from the script while the action runs.
    answers.answerFile(file);
    page.ActExport()->trigger();
    ASSERT_TRUE(QFile::exists(file));

    // A broken workbook: the error is reported and the device keeps its registers.
    const QString bad = dir.filePath(QStringLiteral("bad.xlsx"));
    // An xlsx workbook is a zip archive, so this text fails before any register could be read.
    qztest::writeFile(bad, "no zip");
    answers.answerFile(bad);
    page.ActImport()->trigger();
    EXPECT_EQ(m->Devices[0]->SignalCount(), 3);
    EXPECT_EQ(page.RegisterTree()->topLevelItemCount(), 3);

    // Import while a register is shown: the grid lets go of it.
    m->Devices[0]->ChannelGroups.clear();
    // The groups were cleared behind the page's back. Leaving the device node and coming back
    // rebuilds the register tree, so row 0 is then the single register.
    page.NavTree()->setCurrentItem(page.NodeDevices());
    page.NavTree()->setCurrentItem(page.NodeDevices()->child(0));
    page.RegisterTree()->setCurrentItem(page.RegisterTree()->topLevelItem(0));
    ASSERT_NE(page.SelectedSignal(), nullptr);
    answers.answerFile(file);
    page.ActImport()->trigger();
    EXPECT_EQ(page.SelectedSignal(), nullptr);
    EXPECT_EQ(m->Devices[0]->ChannelGroups.size(), 2u);
    // Two groups and one single register: the import replaces the list. Appending to the single
    // register still there would give four rows.
    EXPECT_EQ(page.RegisterTree()->topLevelItemCount(), 3);
    // Only the two successes are recorded as messages; the failed import left no entry of this
    // kind.
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList(
            { "Export der Signallist nach Excel erfolgreich!", "Import der Signallist aus Excel-Datei erfolgreich!" }));
}

// First opens the dialog through the page, then drives a dialog object directly: refused input,
// three calls with different replies, and finally the exact text that reached the simulator.
TEST_F(ModbusPageTest, WriteRegisterJudgedByTheCallResult)
{
    nlohmann::json entry;
    // The replies are used up in order: the first call gets result 0, the second result 1 with the
    // error "x". The key carries the module name, so it matches only while the module is called
    // "Modbus1".
    entry["halvet"] = { { "state", "Running" },
        { "calls",
            { { "Modbus1.writeSingleRegister",
                nlohmann::json::array({ { { "result", 0 } }, { { "result", 1 }, { "error", "x" } } }) } } } };
    THalvetAppV2* app = startApp(entry);
    ASSERT_NE(app, nullptr);
    auto m = pumpModule();

    TFormHalvetModuleEditorModbus page;
    page.SetConfig(nullptr, app);
    ASSERT_TRUE(page.LoadModule(m.get()));
    EXPECT_TRUE(page.ActWriteRegister()->isEnabled());
    // The page's action opens the dialog modally; closing it frees it.
    QString title;
    // Has to be queued before the trigger, which blocks until the dialog closes; the timer fires
    // inside the dialog's own event loop. Without the reject the test would hang.
    halvetgui::onModal([&title](QDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    page.ActWriteRegister()->trigger();
    EXPECT_EQ(title, QStringLiteral("In Modbus-Register schreiben"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    TFormDlgModbusWriteRegister dlg;
    EXPECT_THROW(dlg.WriteRegister(), EHalvetError); // no app
    dlg.SetSettings(app, m.get(), nullptr);
    EXPECT_FALSE(dlg.WriteRegister()); // no device: refused, nothing sent
    dlg.SetSettings(app, m.get(), m->Devices[0].get());
    // Values outside the register's range are refused with a message, nothing sent: 1e20 would
    // otherwise become -9223372036854775808 on the wire.
    const struct {
        // Type 0 is the holding register, type 1 the coil. -32769 and 65536 lie one step outside
        // the range on either side, and 0.5 lies between the two coil values but is not whole.
        int type;
        double value;
    } refused[] = { { 0, 1e20 }, { 0, -32769 }, { 0, 65536 }, { 1, 2 }, { 1, 0.5 }, { 1, -1 } };
    for (const auto& r : refused) {
        dlg.RegisterTypeBox()->setCurrentIndex(r.type);
        dlg.ValueEdit()->setValue(r.value);
        EXPECT_FALSE(dlg.WriteRegister()) << r.value;
    }
    // The first message belongs to the attempt without a device and is skipped, which leaves one
    // for each of the six refused values.
    const QStringList refusals = answers.texts(ScriptedPrompts::CallKind::Message).mid(1);
    ASSERT_EQ(refusals.size(), 6);
    EXPECT_EQ(refusals[0],
        QStringLiteral("Der Wert 1e+20 liegt außerhalb des Bereichs eines Holding-Registers (-32768 bis 65535)."));
    EXPECT_EQ(
        refusals[3], QStringLiteral("Der Wert 2 kann nicht in eine Coil geschrieben werden: erlaubt sind 0 und 1."));
    // Drops the refusals, so the comparison below sees only the messages of the three calls that
    // are sent.
    answers.clear();
    dlg.RegisterTypeBox()->setCurrentIndex(0);
    dlg.AddressEdit()->setValue(17);
    dlg.ValueEdit()->setValue(1.1);
    EXPECT_TRUE(dlg.WriteRegister());
    dlg.ValueEdit()->setValue(5);
    EXPECT_FALSE(dlg.WriteRegister());
    m->SetModuleName(QStringLiteral("Unbekannt")); // the framework answers "ERR"
    EXPECT_FALSE(dlg.WriteRegister());
    const QString failed = QStringLiteral("Der Schreiben in das Register ist fehlgeschlagen!");
    // Success shows its own text. A failure shows the fixed text plus the error on a second line
    // if the reply has one; the "ERR" answer has none.
    EXPECT_EQ(answers.texts(ScriptedPrompts::CallKind::Message),
        QStringList({ "Schreiben in das Register war erfolgreich!", failed + "\nx", failed }));

    QStringList calls;
    // Keeps only the call commands from the traffic. The prefix is 32 characters long, so mid(32)
    // leaves the Base64 part after the comma.
    for (const QString& line : sim->received(sim->serial(0), QStringLiteral("halvet")))
        if (line.startsWith(QStringLiteral("modules:call:instance:json? dyn,")))
            calls << THalvetUtils::DecodeBase64ToString(line.mid(32));
    // One entry per call sent. The refused values and the attempt without a device would raise
    // this count if they had reached the wire.
    ASSERT_EQ(calls.size(), 3);
    const THalvetJson first = qz::JsonParse(calls[0]);
    EXPECT_EQ(first["instance"], "Modbus1");
    EXPECT_EQ(first["function"], "writeSingleRegister");
    // Collects the keys in document order. An alphabetical order would put registerAddress first
    // and slaveId last, so this also pins the order in which they are written.
    std::vector<std::string> keys;
    for (auto it = first["params"].begin(); it != first["params"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> { "slaveId", "registerType", "registerAddress", "registerValue" }));
    EXPECT_EQ(first["params"]["slaveId"], 3);
    EXPECT_EQ(first["params"]["registerType"], "HoldingRegisters");
    EXPECT_EQ(first["params"]["registerAddress"], 17);
    const double sent = first["params"]["registerValue"].get<double>();
    // The value passes through single precision: 1.1 becomes about 1.10000002 when widened again,
    // so it equals 1.1f but not the double 1.1.
    EXPECT_EQ(static_cast<float>(sent), 1.1f);
    EXPECT_NE(sent, 1.1);
    // The whole number 5 is sent as an integer, not as 5.0.
    EXPECT_TRUE(qz::JsonParse(calls[1])["params"]["registerValue"].is_number_integer());
}

} // namespace
