#pragma once

// Writes one register of a running device: the module function "writeSingleRegister" of the modbus
// module instance, called through the framework app. The call is judged by the framework's function
// call result ("result" 0 is success; otherwise the module's "error" is shown).

#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class THalvetAppV2;

class TFormDlgModbusWriteRegister : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgModbusWriteRegister)

public:
    explicit TFormDlgModbusWriteRegister(QWidget* parent = nullptr);
    ~TFormDlgModbusWriteRegister() override;

    // None of them owned.
    void SetSettings(THalvetAppV2* aApp, THalvetModuleModbusSettingsV2* aModule, THalvetModbusDevice* aDevice);
    // Sends the write and shows the outcome; raises "Halvet Instanz nicht gesetzt!" without an app.
    // Without a device the write is refused with the failure box.
    bool WriteRegister();
    // The parameters of the call, in the order the module reads them.
    QString ParamsJson() const;

    QComboBox* RegisterTypeBox() const { return FRegisterType; }
    QSpinBox* AddressEdit() const { return FAddress; }
    QDoubleSpinBox* ValueEdit() const { return FValue; }
    QPushButton* WriteButton() const { return FWrite; }

private:
    QPointer<THalvetAppV2> FApp;
    THalvetModuleModbusSettingsV2* FModule = nullptr;
    THalvetModbusDevice* FDevice = nullptr;
    QComboBox* FRegisterType;
    QSpinBox* FAddress;
    QDoubleSpinBox* FValue;
    QPushButton* FWrite;
};
