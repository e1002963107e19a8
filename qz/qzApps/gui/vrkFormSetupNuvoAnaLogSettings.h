#pragma once

// The settings form of the analog logger (TNuvoAnalogApp): the DIN 4150 form reduced to what the
// app exchanges with the device (channels, the event trigger and its trace file) and the page
// "UDP-Setup" of the stream target. The mail, cloud and diagnosis pages exist but are not shown;
// the GPS queries are still sent while the form is filled.

#include "qz/qzApps/gui/qzVibrationSettingsForm.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class TNuvoAnalogApp;

class TFormSetupNuvoAnalog : public TVibrationSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupNuvoAnalog(QWidget* AOwner = nullptr);

    // The app; raises when it is not a TNuvoAnalogApp.
    TNuvoAnalogApp* GetApp() const;

    void BeforeShow() override;
    void FillForm() override;

    QCheckBox* UdpActive() const { return FUdpActive; }
    QLineEdit* UdpAddress() const { return FUdpAddress; }
    QSpinBox* UdpPort() const { return FUdpPort; }

protected:
    Model model() const override;

private:
    void fillUdp();

    QCheckBox* FUdpActive;
    QLineEdit* FUdpAddress;
    QSpinBox* FUdpPort;
};
