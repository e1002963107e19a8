/*
 * Shows a device's identity in a property grid and sends a basic LAN configuration to it. FillForm
 * copies the device data into the widgets, user edits raise the modified flag, and WriteConfig
 * reads the LAN fields back and sends them through the device manager. The Name and Comment rows
 * edit only local members, which WriteConfig does not send. FillForm, WriteConfig and the buzzer
 * each fetch the device anew and do nothing without one.
 */
#include "qz/qzDevices/forms/vrkFormSetupNetworkBase.h"

#include "base/gui/qzFormWait.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TFormSetupNetworkBase::TFormSetupNetworkBase(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupNetworkBase"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FPages = new QTabWidget(this);
    lay->addWidget(FPages);

    auto* info = new QWidget;
    auto* infoLay = new QVBoxLayout(info);
    auto* infoGroup = new QGroupBox(qz::_("Geräteinformation"));
    auto* infoGroupLay = new QVBoxLayout(infoGroup);
    FInfo = new qz::PropertyGrid(infoGroup);
    infoGroupLay->addWidget(FInfo);
    infoLay->addWidget(infoGroup);
    FPages->addTab(info, qz::_("Info"));

    auto* lan = new QWidget;
    auto* lanLay = new QVBoxLayout(lan);
    auto* group = new QGroupBox(qz::_("LAN"));
    auto* form = new QFormLayout(group);
    auto* note = new QLabel(qz::_("Diese Einstellungen dienen nur dazu, eine Grundkommunikation mit dem Gerät "
                                  "herzustellen, damit es per Kabel in ein bestehendes Netzwerk eingebunden und "
                                  "weiter konfiguriert werden kann."));
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    note->setWordWrap(true);
    form->addRow(note);
    edLANIP = new QLineEdit;
    edLANMask = new QLineEdit;
    edLANGateway = new QLineEdit;
    cbLANDHCP = new QCheckBox(qz::_("DHCP"));
    form->addRow(qz::_("IP Adresse"), edLANIP);
    form->addRow(qz::_("Netzwerkmaske"), edLANMask);
    form->addRow(qz::_("Gateway"), edLANGateway);
    form->addRow(QString(), cbLANDHCP);
    lanLay->addWidget(group);
    lanLay->addStretch();
    FPages->addTab(lan, qz::_("Basis LAN Einstellung"));

    // Every edit is a change to offer for saving.
    for (QLineEdit* e : { edLANIP, edLANMask, edLANGateway })
        connect(e, &QLineEdit::textEdited, this, [this] { SetModified(true); });
    // Like textEdited above, clicked is not emitted by a programmatic change of value, so the
    // setText calls in FillForm do not mark the form as modified.
    connect(cbLANDHCP, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

TNuvoDevice* TFormSetupNetworkBase::device() const
{
    // Gives null both when no device is set and when it is of another class, so callers must test
    // the result.
    return dynamic_cast<TNuvoDevice*>(Device());
}

void TFormSetupNetworkBase::FillForm()
{
    TNuvoDevice* d = device();
    if (!d)
        return;
    // Working copies behind the two editable rows: their getters and setters use these members, so
    // an edit does not touch the device object.
    FName = d->DeviceName();
    FComment = d->DeviceComment();
    // FillForm can run repeatedly; without this the rows would be appended a second time.
    FInfo->clear();
    // The string is captured by value, so these rows show the state at fill time and need no
    // device pointer later.
    auto text = [](QString v) { return [v] { return QVariant(v); }; };
    // A row becomes editable only if the flag and a target are both given. The setter keeps the
    // raw target pointer, so the target must outlive the row; the form's own members are used for
    // that.
    auto row = [&](const char* name, const char* caption, std::function<QVariant()> get, bool editable = false,
                   QString* target = nullptr) {
        qz::PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = qz::_(caption);
        r.getter = std::move(get);
        if (editable && target)
            r.setter = [target](const QVariant& v) { *target = v.toString(); };
        else
            r.readOnly = true;
        FInfo->addRow(std::move(r));
    };
    row(
        "Name", "Gerätename", [this] { return QVariant(FName); }, true, &FName);
    row("Serialnumber", "Seriennummer", text(d->Serialnumber()));
    row("ProductionDate", "Produktionsdatum", text(d->ProductionDateAsString()));
    row("DeviceType", "Geräteserie", text(d->DeviceType()));
    row("Model", "Gerätemodell", text(d->Model()));
    row("Version", "Version", text(QString::number(d->Version())));
    row("FirmwareVersion", "Firmwareversion", text(d->FirmwareVersion()));
    row("IP", "IP Adresse", text(d->IPAdresses().join(QLatin1Char('\n'))));
    row("Port", "Managementport", text(QString::number(d->SCPIPort())));
    row(
        "Comment", "Kommentar", [this] { return QVariant(FComment); }, true, &FComment);
    // The address may be a list separated by semicolons, of which the first entry is taken: for
    // "a;b" semi is 1 and left(1) gives "a". Without a semicolon the whole string is used.
    const QString ip = d->IPAdress();
    const int semi = ip.indexOf(QLatin1Char(';'));
    edLANIP->setText(semi < 0 ? ip : ip.left(semi));
    // The mask is a preset and not read from the device. Gateway and DHCP are not filled here and
    // keep what they hold.
    edLANMask->setText(QStringLiteral("255.255.255.0"));
    SetModified(false);
}

bool TFormSetupNetworkBase::WriteConfig()
{
    TNuvoDevice* d = device();
    // Reset before the early return, so that LastWriteSucceeded cannot report the result of an
    // earlier call.
    FLastWriteOk = false;
    if (!d)
        return false;
    // The input is read once, before the wait window starts, so the job below works with these
    // copies and touches no input widget.
    const QString ip = edLANIP->text(), mask = edLANMask->text(), gateway = edLANGateway->text();
    const bool dhcp = cbLANDHCP->isChecked();
    bool ok = RunWithWaitForm([&](QObject*, const TOnSetWaitProgressEvent& progress, bool& result, bool&) {
        progress(nullptr, qz::_("LAN Einstellungen"), qz::_("Neue LAN Einstellungen werden gesendet"), -1, false);
        // A standard exception becomes a logged message and a false result, so it takes the same
        // path as a send that reports failure.
        try {
            result = d->DeviceManager()->WriteLANSettingsUDP(ip, mask, gateway, dhcp);
        } catch (const std::exception& e) {
            GlobalLogger()->Error(QString::fromUtf8(e.what()));
            result = false;
        }
    });
    FLastWriteOk = ok;
    if (ok) {
        qz::prompts().information(this,
            qz::_("Die neue Netzwerk Konfiguration erfolgreich geschrieben.\nBitte warten Sie einen Moment und "
                  "führen Sie dann eine neue Gerätesuche durch."));
        // Cleared only after success; after a failure the entries still count as unsaved.
        SetModified(false);
    } else {
        qz::prompts().error(this, qz::_("Netzwerk Konfiguration konnte nicht geschrieben werden!"));
    }
    return true;
}

void TFormSetupNetworkBase::btBuzzerClick()
{
    TNuvoDevice* d = device();
    if (!d || !d->Connected())
        return;
    d->DeviceManager()->Send(QStringLiteral("HMI:BUZZer ON"));
    // The local event loop keeps the window responsive while the buzzer sounds for 1000 ms. The
    // timer has to be started first because exec returns only on quit, and OFF is sent after that.
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
    d->DeviceManager()->Send(QStringLiteral("HMI:BUZZer OFF"));
}
