#pragma once

// The settings form of the Kolvane logger (TNuvoKolvaneApp and main version 2): sample rate,
// record time and sensor supply, the channel names, the computed channels, the start condition,
// and on the service page the firmware upload. Every edit writes the app at once and marks the
// form; the device is written by WriteConfig.

#include "qz/qzApps/gui/qzSeismicSettingsForm.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TNuvoKolvaneApp;

namespace qz::apps {
class VirtualChannelsPage;
}

class TFormSetupKolvane : public TSeismicSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupKolvane(QWidget* AOwner = nullptr);

    // The app; raises when it is not a TNuvoKolvaneApp.
    TNuvoKolvaneApp* GetApp() const;

    void FillForm() override;

    // "Firmware upload": asks for the file, uploads it into the device folder and has the device
    // install it; says whether that worked. Nothing without a device.
    void FirmwareUpload();

    QComboBox* SampleRate() const { return cbSampleRate; }
    QSpinBox* Duration() const { return edDuration; }
    QCheckBox* SensorSupply() const { return cbSensorSupply; }
    QListWidget* Channels() const { return lbChannels; }
    qz::apps::VirtualChannelsPage* VirtualChannels() const { return FVirtual; }
    QRadioButton* StartCondition(int index) const { return index == 0 ? rbStartPC : rbStartDevice; }
    QPushButton* FirmwareButton() const { return Button1; }

private:
    QComboBox* cbSampleRate;
    QSpinBox* edDuration;
    QCheckBox* cbSensorSupply;
    QListWidget* lbChannels;
    qz::apps::VirtualChannelsPage* FVirtual;
    QRadioButton* rbStartPC;
    QRadioButton* rbStartDevice;
    QPushButton* Button1;
};
