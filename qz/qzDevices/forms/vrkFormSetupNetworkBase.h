#pragma once

// The page of a device without a working SCPI connection: its identity, and a new basic LAN
// address sent by UDP broadcast, so that the device can be brought into the PC's network.

#include "base/gui/qzBaseSettingsForm.h"

class QCheckBox;
class QLineEdit;
class QTabWidget;
class TNuvoDevice;

namespace qz {
class PropertyGrid;
}

class TFormSetupNetworkBase : public TBaseSettingsForm {
    Q_OBJECT
public:
    explicit TFormSetupNetworkBase(QWidget* AOwner = nullptr);

    void FillForm() override;
    // Sends the LAN settings by broadcast in the wait window; reports the outcome in a box. True
    // when a device is set (the host closes the document and scans again in both cases).
    bool WriteConfig() override;
    // Whether the last WriteConfig reached the device.
    bool LastWriteSucceeded() const { return FLastWriteOk; }

    void btBuzzerClick();

    // Parts, for tests and screenshots.
    QTabWidget* Pages() const { return FPages; }
    qz::PropertyGrid* InfoGrid() const { return FInfo; }
    QLineEdit* edLANIP;
    QLineEdit* edLANMask;
    QLineEdit* edLANGateway;
    QCheckBox* cbLANDHCP;

private:
    TNuvoDevice* device() const;

    QTabWidget* FPages;
    qz::PropertyGrid* FInfo;
    QString FName, FComment; // typed into the info rows; never read back
    bool FLastWriteOk = false;
};
