/*
 * Adds the UDP page to the base form and ties its three controls to the app's
 * TNuvoAnalogUDPStreamConf. FillForm copies the stored values into the controls with FFilling set.
 * After that, an edit is compared with the stored value, reported through edited() if it differs,
 * and written at once into the configuration object. The comparison has to come before the write,
 * since afterwards both sides would be equal.
 */
#include "qz/qzApps/gui/vrkFormSetupNuvoAnaLogSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSpinBox>

TFormSetupNuvoAnalog::TFormSetupNuvoAnalog(QWidget* AOwner)
    : TVibrationSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupNuvoAnalog"));
    QWidget* page = addPage("tsUdp", qz::_("UDP-Setup"));
    auto* f = new QFormLayout(page);
    FUdpActive = new QCheckBox(qz::_("UDP-Broadcast aktivieren"));
    FUdpActive->setObjectName(QStringLiteral("cbUdpActive"));
    FUdpAddress = new QLineEdit;
    FUdpAddress->setObjectName(QStringLiteral("edUdpAddress"));
    // Four numbers of up to three digits; the write checks the whole address.
    FUdpAddress->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(^(\d{1,3}(\.\d{0,3}){0,3})?$)")), FUdpAddress));
    FUdpPort = new QSpinBox;
    FUdpPort->setObjectName(QStringLiteral("edUdpPort"));
    FUdpPort->setRange(0, 65535);
    f->addRow(FUdpActive);
    f->addRow(qz::_("IP-Adresse HOST:"), FUdpAddress);
    f->addRow(qz::_("Port-Nr.:"), FUdpPort);
    // The two fields are enabled or disabled before FFilling is tested, so they follow the check
    // box during a fill as well; just the write to the configuration is skipped then.
    connect(FUdpActive, &QCheckBox::toggled, this, [this](bool on) {
        qz::guarded(QStringLiteral("FormSetupNuvoAnalog"), [&] {
            FUdpAddress->setEnabled(on);
            FUdpPort->setEnabled(on);
            if (FFilling)
                return;
            TNuvoAnalogUDPStreamConf* udp = GetApp()->UDPConf();
            if (on != udp->Active())
                edited();
            udp->SetActive(on);
        });
    });
    // textEdited fires for typing and not for setText, unlike toggled and valueChanged of the
    // other two controls, which also fire when code sets a new value.
    connect(FUdpAddress, &QLineEdit::textEdited, this, [this](const QString& text) {
        qz::guarded(QStringLiteral("FormSetupNuvoAnalog"), [&] {
            TNuvoAnalogUDPStreamConf* udp = GetApp()->UDPConf();
            if (FFilling)
                return;
            if (text.compare(udp->IPAddress(), Qt::CaseInsensitive) != 0)
                edited();
            udp->SetIPAddress(text);
        });
    });
    connect(FUdpPort, &QSpinBox::valueChanged, this, [this](int port) {
        qz::guarded(QStringLiteral("FormSetupNuvoAnalog"), [&] {
            TNuvoAnalogUDPStreamConf* udp = GetApp()->UDPConf();
            if (FFilling)
                return;
            if (port != udp->PortNr())
                edited();
            udp->SetPortNr(port);
        });
    });
    for (const char* hidden : { "tsMail", "tsInternet", "tsDiagnose" })
        setPageVisible(hidden, false);
}

TNuvoAnalogApp* TFormSetupNuvoAnalog::GetApp() const
{
    // qobject_cast gives null for a null object too, so a missing app and one of another type both
    // end in the exception, with "nil" or the class name in its text.
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoAnalogApp*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoAnalogApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

TVibrationSettingsForm::Model TFormSetupNuvoAnalog::model() const
{
    // Only the event trace is exchanged with the device; the other objects stay out of the form.
    TNuvoAnalogApp* app = GetApp();
    Model m;
    m.app = app;
    m.event = app->FileEvent();
    return m;
}

void TFormSetupNuvoAnalog::BeforeShow()
{
    // The base class runs first, so these three pages end up hidden whatever it did to their
    // visibility.
    TVibrationSettingsForm::BeforeShow();
    for (const char* hidden : { "tsMail", "tsInternet", "tsDiagnose" })
        setPageVisible(hidden, false);
}

void TFormSetupNuvoAnalog::FillForm()
{
    FFilling = true;
    // The guard clears FFilling even if a fill step throws; SetModified(false) is then not
    // reached.
    const auto done = qScopeGuard([this] { FFilling = false; });
    fillChannels();
    fillGps();
    fillTraces();
    fillUdp();
    SetModified(false);
}

void TFormSetupNuvoAnalog::fillUdp()
{
    const TNuvoAnalogUDPStreamConf* udp = GetApp()->UDPConf();
    FUdpActive->setChecked(udp->Active());
    // Set here as well because toggled fires on a change alone: with the box already unchecked and
    // an inactive stream stored, the fields would otherwise stay enabled.
    FUdpAddress->setEnabled(udp->Active());
    FUdpPort->setEnabled(udp->Active());
    FUdpPort->setValue(udp->PortNr());
    FUdpAddress->setText(udp->IPAddress());
}
