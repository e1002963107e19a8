#pragma once

// Checks and adds a device by its network address: the address is entered, "IP prüfen" asks the
// device at it for its identification at once (the dialog stays open), OK hands the address back.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qz::shell {

class TFormAddDeviceByIP : public QDialog {
    Q_OBJECT
public:
    // `scpiPort`: the device's SCPI port (0: the devices' usual port).
    explicit TFormAddDeviceByIP(QWidget* parent = nullptr, int scpiPort = 0);
    ~TFormAddDeviceByIP() override;

    // The identification reply ("*IDN?") of the device at the address, over a temporary device
    // of the process-wide device list (its SCPI time-out); empty when it cannot be connected.
    static QString FindDevice(const QString& Address, int scpiPort = 0);

    QLineEdit* edIP() const { return FEdit; }
    // "IP prüfen": the reply in an information box, or an error box.
    void CheckAddress();

private:
    QLineEdit* FEdit;
    int FPort;
};

// Shows the dialog with `Address`; on OK Address becomes the address entered and Reply the
// device's identification reply (empty when it did not answer). Reply is empty when cancelled.
void ShowAddDeviceByIPDialog(QWidget* parent, QString& Address, QString& Reply, int scpiPort = 0);

} // namespace qz::shell
