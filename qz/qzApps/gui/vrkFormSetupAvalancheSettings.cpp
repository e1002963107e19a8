/*
 * Builds two small pages that look up their app through appOf on each use and keep no pointer to
 * it. The threshold page formats two numbers into read-only boxes and has no way back to the app.
 * The light page's buttons both end in Switch, which stores a flag on the app, writes the settings
 * and reports the result. Exceptions from a click, including a wrong app type, end in the
 * qz::guarded call around the handler.
 */
#include "qz/qzApps/gui/vrkFormSetupAvalancheSettings.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Finds the form's settings object and casts it to T. A form without an app and an app of another
// class both raise, so callers can use the result without a null test. The expected class name is
// passed by hand and appears only in the message.
template <typename T> T* appOf(const TBaseSettingsForm& form, const char* className)
{
    QObject* obj = form.App() ? form.App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<T*>(obj);
    if (!app)
        throw qz::Exception(qz::_("INTERN: App soll in %1 gewandelt werden - aber App ist vom Typ %2!")
                                .arg(QString::fromLatin1(className),
                                    obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

// The caption's name: the device's, or the app's when it is edited without a device.
QString captionName(const TNuvoApp& app)
{
    // With no device the app's own name keeps the caption from being built on a null pointer.
    return app.Device() ? app.Device()->DeviceName() : app.Name();
}

QLineEdit* newShownNumber(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    // The thresholds are shown only: the page writes nothing back.
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TFormSetupVaveradirIri::TFormSetupVaveradirIri(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupVaveradirIri"));
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(qz::_("IP address:")));
    lay->addWidget(new QLabel(qz::_("Center IP address:")));
    auto* group = new QGroupBox(qz::_("Thresholds"));
    group->setObjectName(QStringLiteral("grpThresholds"));
    auto* form = new QFormLayout(group);
    FWarning = newShownNumber("edtWarning");
    form->addRow(qz::_("Warning Threshold:"), FWarning);
    FAlert = newShownNumber("edtAlert");
    form->addRow(qz::_("Alert threshold:"), FAlert);
    lay->addWidget(group);
    lay->addStretch(1);
}

TNuvoVaveradirIriApp* TFormSetupVaveradirIri::GetApp() const
{
    return appOf<TNuvoVaveradirIriApp>(*this, "TNuvoVaveradirIriApp");
}

void TFormSetupVaveradirIri::FillForm()
{
    TNuvoVaveradirIriApp* app = GetApp();
    setWindowTitle(qz::Format(qz::_("Geräteeinstellungen VaveradirIri (%s)"), captionName(*app)));
    // Every digit the thresholds need, in the user's format.
    QLocale locale;
    // The option is added to those the locale already has. It drops the thousands separator:
    // 1234.5 is shown as 1234.5 or 1234,5, not as 1.234,5.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // FloatingPointShortest gives the fewest digits that still read back as the same double, so
    // 0.1 stays 0.1 and a long fraction is not rounded to a fixed number of places.
    FWarning->setText(locale.toString(app->LevelWarning(), 'f', QLocale::FloatingPointShortest));
    FAlert->setText(locale.toString(app->LevelAlert(), 'f', QLocale::FloatingPointShortest));
    SetModified(false);
}

TFormSetupZadavidevIderor::TFormSetupZadavidevIderor(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupZadavidevIderor"));
    auto* lay = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    FRed = new QPushButton(qz::_("Turn to red"));
    FRed->setObjectName(QStringLiteral("btnRed"));
    FGreen = new QPushButton(qz::_("Turn to green"));
    FGreen->setObjectName(QStringLiteral("btnGreen"));
    row->addWidget(FRed);
    row->addWidget(FGreen);
    row->addStretch(1);
    lay->addLayout(row);
    lay->addStretch(1);
    const QString context = QStringLiteral("FormSetupZadavidevIderor");
    // The context string is captured by value because the handler outlives this constructor.
    connect(FRed, &QPushButton::clicked, this, [this, context] { qz::guarded(context, [this] { TurnToRed(); }); });
    connect(FGreen, &QPushButton::clicked, this, [this, context] { qz::guarded(context, [this] { TurnToGreen(); }); });
}

TNuvoZadavidevIderorApp* TFormSetupZadavidevIderor::GetApp() const
{
    return appOf<TNuvoZadavidevIderorApp>(*this, "TNuvoZadavidevIderorApp");
}

void TFormSetupZadavidevIderor::FillForm()
{
    // The page has no values to load; fetching the app for the caption also raises here if the app
    // is of the wrong type.
    setWindowTitle(qz::Format(qz::_("Geräteeinstellungen ZadavidevIderor (%s)"), captionName(*GetApp())));
}

// Sends one command for both colours: reset true means green, false means red. The flag chooses
// the stored value and the wording of both messages.
void TFormSetupZadavidevIderor::Switch(bool reset)
{
    TNuvoZadavidevIderorApp* app = GetApp();
    // The command waits for the device with events flowing: no second click meanwhile.
    FRed->setEnabled(false);
    FGreen->setEnabled(false);
    // The guard runs when Switch ends, after the message call has returned, and also when the
    // write throws, so the buttons cannot stay disabled.
    const auto enable = qScopeGuard([this] {
        FRed->setEnabled(true);
        FGreen->setEnabled(true);
    });
    // WriteSettings takes no argument, so the flag has to be on the app before it is called.
    app->SetReset(reset);
    const bool ok = app->WriteSettings();
    // A false result leads to the error message; an exception skips both messages and goes to the
    // caller.
    if (ok)
        qz::prompts().information(this,
            reset ? qz::_("Traffic Light successfully turned to green!")
                  : qz::_("Traffic Light successfully turned to red!"));
    else
        qz::prompts().error(this,
            reset ? qz::_("Die Signalleuchte konnte nicht auf Grün geschaltet werden; das Gerät hat den Befehl "
                          "abgelehnt (Details im Logbuch).")
                  : qz::_("Die Signalleuchte konnte nicht auf Rot geschaltet werden; das Gerät hat den Befehl "
                          "abgelehnt (Details im Logbuch)."));
}

void TFormSetupZadavidevIderor::TurnToRed()
{
    Switch(false);
}

void TFormSetupZadavidevIderor::TurnToGreen()
{
    Switch(true);
}
