/*
 * Asks for a device's network address and queries the device there for its identification. The
 * check button and the OK path both go through FindDevice, which opens a connection of its own for
 * each query and closes it again. An empty reply is the one sign of failure that passes between
 * these functions.
 */
#include "shell/vrkDlgDeviceByIP.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qz::shell {

TFormAddDeviceByIP::TFormAddDeviceByIP(QWidget* parent, int scpiPort)
    : QDialog(parent)
    , FEdit(new QLineEdit(this))
    , FPort(scpiPort)
{
    setObjectName(QStringLiteral("FormAddDeviceByIP"));
    setWindowTitle(qz::_("Gerät mit bekannter IP Adresse verbinden"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    FEdit->setObjectName(QStringLiteral("edIP"));
    // Four numbers 0..255 separated by dots.
    const QString octet = QStringLiteral("(25[0-5]|2[0-4]\\d|1\\d\\d|[1-9]?\\d)");
    // The alternatives for one number cover 250 to 255, 200 to 249, 100 to 199 and 0 to 99 without
    // a leading zero, so typing 256 or 01 is refused.
    FEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^%1(\\.%1){0,3}$").arg(octet)), FEdit));
    FEdit->setMinimumWidth(220);

    auto* ok = new QPushButton(qz::_("Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    // Enter in the address field triggers OK, not the check.
    ok->setDefault(true);
    auto* cancel = new QPushButton(qz::_("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* check = new QPushButton(qz::_("IP prüfen"), this);
    check->setObjectName(QStringLiteral("btnCheck"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(check, &QPushButton::clicked, this, qz::guardedSlot(objectName(), [this](bool) { CheckAddress(); }));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(qz::_("IP Adresse des Gerätes"), this));
    row->addWidget(FEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The size is fixed last, because the hint is computed from the finished layout.
    setFixedSize(sizeHint());
}

TFormAddDeviceByIP::~TFormAddDeviceByIP() = default;

QString TFormAddDeviceByIP::FindDevice(const QString& Address, int scpiPort)
{
    // A temporary device of the process-wide list (its time-out), not entered into it.
    TNuvoDevice device;
    device.SetOwner(NuvoDevices());
    device.SetIPAdress(Address.trimmed());
    // With 0 the port is not set and the device keeps the one it was constructed with.
    if (scpiPort > 0)
        device.SetSCPIPort(scpiPort);
    // Stays empty when the connection fails. A device that connects but sends only blanks gives
    // the same result, so callers cannot tell the two apart.
    QString reply;
    if (device.TryToConnect())
        reply = device.SCPIClient()->Send(QStringLiteral("*IDN?")).trimmed();
    (void)device.Disconnect();
    return reply;
}

void TFormAddDeviceByIP::CheckAddress()
{
    const QString address = FEdit->text();
    const QString reply = FindDevice(address, FPort);
    if (!reply.isEmpty())
        qz::prompts().information(this,
            qz::Format(qz::_("Das Gerät mit der IP Adresse %s wurde erfolgreich verbunden.\nAbfrage lieferte:\n%s"),
                address, reply));
    else
        qz::prompts().error(
            this, qz::Format(qz::_("Das Gerät mit der IP Adresse %s konnte nicht verbunden werden"), address));
}

void ShowAddDeviceByIPDialog(QWidget* parent, QString& Address, QString& Reply, int scpiPort)
{
    // Cleared before the dialog runs, so that a cancel cannot leave an old reply behind; Address
    // is then still the caller's text.
    Reply.clear();
    TFormAddDeviceByIP dialog(parent, scpiPort);
    dialog.edIP()->setText(Address);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Address = dialog.edIP()->text();
    // The device is queried again here, even after a successful check in the dialog, since the
    // address may have been edited since. Address is already overwritten at this point, so a
    // caller has to look at Reply to learn whether the device answered.
    Reply = TFormAddDeviceByIP::FindDevice(Address, scpiPort);
}

} // namespace qz::shell
