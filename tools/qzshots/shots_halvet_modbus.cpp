// The modbus page of the module editor in its three views, and the register write dialog.

#include "qzShots.h"

#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/vrkDlgModbusWriteRegister.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorModbus.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Shows the modbus page and the register write dialog over one made-up module with two devices.
// The module is complete before a form sees it: the device Pumpe has two channel groups and a
// channel outside them, while Energiezähler is disabled and has no channels. ModbusPageShot loads
// it into the page and then moves the selection to reach the wanted view; the write dialog
// addresses the first device directly. Each call returns a new module that the caller owns.
std::unique_ptr<THalvetModuleModbusSettingsV2> shotModule()
{
    auto m = NewHalvetModule<THalvetModuleModbusSettingsV2>();
    m->SetModuleName(QStringLiteral("Modbus1"));
    m->TcpSettings()->IpAddrress = QStringLiteral("192.168.10.20");
    // Every register made here is an input register, the BOOL one included. The returned pointer
    // is moved straight into a group or channel list.
    const auto reg = [](const char* name, uint32_t address, EHalvetModbusDataTypes f, const char* unit, double scale) {
        auto c = std::make_unique<THalvetModbusChannel>();
        c->Name = QString::fromUtf8(name);
        c->Addresse = address;
        c->RegisterFormat = f;
        c->YUnit = QString::fromUtf8(unit);
        c->ScaleFactor = scale;
        c->RegisterType = EHalvetModbusRegisterType::rtINPUT_REGISTER;
        return c;
    };
    auto pump = std::make_unique<THalvetModbusDevice>();
    pump->Name = QStringLiteral("Pumpe");
    pump->DeviceAddress = 3;
    // A group has to be added before it can be indexed. Addresses 100 and 101 are neighbours and
    // share the first group, 200 gets its own.
    pump->ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    pump->ChannelGroups[0]->push_back(reg("Drehzahl", 100, EHalvetModbusDataTypes::dtUI16, "1/min", 1));
    pump->ChannelGroups[0]->push_back(reg("Druck", 101, EHalvetModbusDataTypes::dtI16, "bar", 0.01));
    pump->ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
    pump->ChannelGroups[1]->push_back(reg("Temperatur", 200, EHalvetModbusDataTypes::dtREAL, "°C", 1));
    pump->Channels.push_back(reg("Störung", 7, EHalvetModbusDataTypes::dtBOOL, "", 1));
    // Moves the device into the module; pump is null from here on and the device is reached
    // through Devices[0].
    m->Devices.push_back(std::move(pump));
    auto meter = std::make_unique<THalvetModbusDevice>();
    meter->Name = QStringLiteral("Energiezähler");
    meter->DeviceAddress = 12;
    // Gives the list of devices one that is switched off beside one that is on.
    meter->Enabled = false;
    m->Devices.push_back(std::move(meter));
    return m;
}

class ModbusPageShot : public QWidget {
public:
    // View 0 leaves the selection as LoadModule() made it, view 1 opens the first device and one
    // of its registers, view 2 the node of all devices.
    explicit ModbusPageShot(int view, bool rtu = false)
        : m_app(std::make_unique<THalvetAppV2>())
        , m_module(shotModule())
    {
        // Changed before the module is loaded, because the page takes the connection type from it.
        if (rtu)
            m_module->SetConnectionType(EHalvetModbusConnectionType::mbtRTU);
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        m_page = new TFormHalvetModuleEditorModbus(this);
        lay->addWidget(m_page);
        m_page->SetConfig(nullptr, m_app.get());
        m_page->LoadModule(m_module.get());
        if (view == 1) {
            m_page->NavTree()->setCurrentItem(m_page->NodeDevices()->child(0));
            // The register tree belongs to the device selected just before, so the order counts.
            // The second child of the first entry is used unchecked; the first device must keep a
            // group with two registers.
            QTreeWidget* regs = m_page->RegisterTree();
            regs->setCurrentItem(regs->topLevelItem(0)->child(1));
        } else if (view == 2) {
            m_page->NavTree()->setCurrentItem(m_page->NodeDevices());
        }
    }

private:
    std::unique_ptr<THalvetAppV2> m_app;
    std::unique_ptr<THalvetModuleModbusSettingsV2> m_module;
    TFormHalvetModuleEditorModbus* m_page;
};

} // namespace

QZ_SHOT(halvet_modbus_settings, QSize(1000, 560))
{
    return std::make_unique<ModbusPageShot>(0);
}

QZ_SHOT(halvet_modbus_settings_rtu, QSize(1000, 560))
{
    return std::make_unique<ModbusPageShot>(0, true);
}

QZ_SHOT(halvet_modbus_device, QSize(1560, 640))
{
    return std::make_unique<ModbusPageShot>(1);
}

QZ_SHOT(halvet_modbus_devices, QSize(1000, 480))
{
    return std::make_unique<ModbusPageShot>(2);
}

QZ_SHOT(halvet_modbus_write_register)
{
    // Static, since the dialog receives plain pointers to the module, its first device and the app
    // and is used after the return.
    static std::unique_ptr<THalvetModuleModbusSettingsV2> module = shotModule();
    static THalvetAppV2 app;
    auto dlg = std::make_unique<TFormDlgModbusWriteRegister>();
    dlg->SetSettings(&app, module.get(), module->Devices[0].get());
    // Entered after SetSettings(), so the setup cannot overwrite them. A spin box limits a value
    // to its range, so 40 and 1.5 must lie within it.
    dlg->AddressEdit()->setValue(40);
    dlg->ValueEdit()->setValue(1.5);
    return dlg;
}
