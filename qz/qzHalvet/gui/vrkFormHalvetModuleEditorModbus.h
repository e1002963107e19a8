#pragma once

// The page of the modbus module: a navigation tree (settings, then the slave devices as
// "Name (ID: n)") beside three views: the module settings, one device with its register tree and
// register grid, and the list of devices. Every edit goes straight into the module.
//
// The page never keeps pointing at an object it freed: deleting a device, a group or a register,
// and an import, clear the register selection and rebuild what shows them; a deleted device that
// was on the device view leaves the view empty.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"

class QAction;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorModbus : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorModbus)

public:
    enum class EView { Settings = 0, Device = 1, Devices = 2 };

    explicit TFormHalvetModuleEditorModbus(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorModbus() override;

    bool LoadModule(THalvetBaseItem* AModule) override;

    // For tests and screenshots.
    THalvetModuleModbusSettingsV2* Module() const { return FModule; }
    THalvetModbusDevice* SelectedDevice() const { return FSelectedModbusDevice; }
    THalvetModbusChannel* SelectedSignal() const { return FSelectedSignal; }
    EView CurrentView() const;
    QTreeWidget* NavTree() const { return FNavTree; }
    QTreeWidgetItem* NodeSettings() const { return FNodeSettings; }
    QTreeWidgetItem* NodeDevices() const { return FNodeDevices; }
    qz::PropertyGrid* SettingsGrid() const { return FSettingsGrid; }
    qz::PropertyGrid* DeviceGrid() const { return FDeviceGrid; }
    qz::PropertyGrid* RegisterGrid() const { return FRegisterGrid; }
    QTreeWidget* RegisterTree() const { return FRegisterTree; }
    QTreeWidget* DeviceList() const { return FDeviceList; }
    QAction* ActAddGroup() const { return FActAddGroup; }
    QAction* ActAddGroupSignal() const { return FActAddGroupSignal; }
    QAction* ActAddSingleSignal() const { return FActAddSingleSignal; }
    QAction* ActDeleteSignal() const { return FActDeleteSignal; }
    QAction* ActImport() const { return FActImport; }
    QAction* ActExport() const { return FActExport; }
    QAction* ActWriteRegister() const { return FActWriteRegister; }
    QAction* ActAddDevice() const { return FActAddDevice; }
    QAction* ActDeleteDevice() const { return FActDeleteDevice; }

    // The node text of a device.
    static QString DeviceNodeText(const THalvetModbusDevice& d);

private:
    void buildSettingsView();
    void buildDeviceView();
    void buildDeviceListView();
    void onNavChanged();
    void onRegisterNodeChanged();
    void showConnectionRows();
    void rebuildDeviceNodes();
    void rebuildDeviceList();
    void rebuildRegisterTree();
    void fillRegisterNode(QTreeWidgetItem* item, const THalvetModbusChannel& c);
    void selectDevice(THalvetModbusDevice* d);
    void clearSignal();
    void markModified();
    QTreeWidgetItem* deviceNode(const THalvetModbusDevice* d) const;

    void addDevice();
    void deleteDevice();
    void addGroup();
    void addGroupSignal();
    void addSingleSignal();
    void deleteSignal();
    void importList();
    void exportList();
    void writeRegister();

    THalvetModuleModbusSettingsV2* FModule = nullptr; // not owned
    THalvetModbusDevice* FSelectedModbusDevice = nullptr; // not owned, in FModule->Devices
    THalvetModbusChannel* FSelectedSignal = nullptr; // not owned, in the selected device's lists
    bool FWriteDialogOpen = false;

    QTreeWidget* FNavTree;
    QTreeWidgetItem* FNodeSettings; // owned by the tree
    QTreeWidgetItem* FNodeDevices; // owned by the tree
    QStackedWidget* FPages;
    qz::PropertyGrid* FSettingsGrid;
    qz::PropertyGrid* FDeviceGrid = nullptr;
    qz::PropertyGrid* FRegisterGrid = nullptr;
    QTreeWidget* FRegisterTree = nullptr;
    QTreeWidget* FDeviceList = nullptr;
    QAction* FActAddGroup = nullptr;
    QAction* FActAddGroupSignal = nullptr;
    QAction* FActAddSingleSignal = nullptr;
    QAction* FActDeleteSignal = nullptr;
    QAction* FActImport = nullptr;
    QAction* FActExport = nullptr;
    QAction* FActWriteRegister = nullptr;
    QAction* FActAddDevice = nullptr;
    QAction* FActDeleteDevice = nullptr;
};
