#pragma once

// The settings forms of the CAN logger app of main versions 5 and 6 (and of the locomotive
// variant): the form of main versions 1 to 3 without the global settings and the server
// communication, with the counter message of a bus, the cloud targets on "Internet", the dashboard
// uplink with its signal list, the humidity sensors and the I/O board.
//
// Signal checks and sensor edits change the app at once and mark the form, so that closing the
// page offers them for saving. The I/O board acts on the device at once and marks nothing.

#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"

class QListWidget;
class QPushButton;
class QTableWidget;

class TFormSetupRidEdeV5 : public TFormSetupRidEde {
    Q_OBJECT
public:
    explicit TFormSetupRidEdeV5(QWidget* AOwner = nullptr);

    TNuvoRidEdeAppV5* GetAppV5() const;
    // Takes a sensor prefix still being typed (the box writes on commit).
    void ReadForm() override;

    // The buttons and commands of the pages, as the user reaches them.
    void AddCloudTarget();
    void DeleteCloudTarget();
    void SelectAllSignals(bool active);
    // The space key in the signal list: toggles every selected row.
    void ToggleSelectedSignals();
    void AddSensor();
    void DeleteSensor();
    void RefreshIOBoard();
    // "Speichern" of an analog output with that value.
    void SaveAnalogOut(int index, double value);

    QCheckBox* cbSendCounterMsg;
    QLineEdit* tbCounterMsgID;
    QGroupBox* gbCounter;
    QListWidget* lbCloud;
    QSpinBox* edCloudInterval;
    QLineEdit* edCloudUrl;
    QLineEdit* edCloudStatus;
    QLineEdit* tbThingsboardServerUrl;
    QLineEdit* tbThingsboardUsername;
    QLineEdit* tbThingsboardClientID;
    QSpinBox* spThingsboardInterval;
    QCheckBox* cbThingsboardActive;
    QCheckBox* cbThingsboardAllSignals;
    QTableWidget* tlSignals;
    QTabWidget* pcDashboard;
    QListWidget* lbSensors;
    QLineEdit* edSensorPrefix;
    QLabel* lbPowerSupply;
    QLabel* lbAnalogIn[3];
    QCheckBox* cbDOActive;
    QDoubleSpinBox* edAnalogOut[2];

protected:
    bool acceptsApp(const QObject* app) const override;
    const char* appClassName() const override { return "TNuvoRidEdeAppV5"; }
    bool hasGlobalSettings() const override { return false; }
    void fillInternet() override;
    void fillMore() override;
    void showBusMore(TNuvoCANBus& bus) override;
    void restartEnded() override;

private:
    void commitSensorPrefix();
    void buildCloud();
    void buildDashboard();
    void buildSensors();
    void buildIOBoard();
    void fillCloudList();
    void cloudChosen();
    void fillSignals();
    void dashboardEnables();
    void fillSensors();
    void sensorChosen();

    QPushButton* FAddCloud = nullptr;
    QPushButton* FDeleteCloud = nullptr;
};

class TFormSetupRidEdeV6 : public TFormSetupRidEdeV5 {
    Q_OBJECT
public:
    explicit TFormSetupRidEdeV6(QWidget* AOwner = nullptr);

protected:
    bool acceptsApp(const QObject* app) const override;
    const char* appClassName() const override { return "TNuvoRidEdeAppV6"; }
};
