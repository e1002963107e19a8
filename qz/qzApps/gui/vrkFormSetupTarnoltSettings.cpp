/*
 * Mirrors the app's acquisition state in one check box and sends each change by the user to the
 * device, with a flag set during filling so that merely showing the state issues no command.
 */
#include "qz/qzApps/gui/vrkFormSetupTarnoltSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QVBoxLayout>

TFormSetupTarnolt::TFormSetupTarnolt(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupTarnolt"));
    auto* lay = new QVBoxLayout(this);
    FDaq = new QCheckBox(qz::_("Datenerfassung aktivieren?"));
    FDaq->setObjectName(QStringLiteral("chkDaqActive"));
    lay->addWidget(FDaq);
    lay->addStretch(1);
    connect(FDaq, &QCheckBox::toggled, this, [this](bool checked) {
        qz::guarded(QStringLiteral("FormSetupTarnolt"), [&] {
            if (!FFilling)
                Toggled(checked);
        });
    });
}

TNuvoTarnoltApp* TFormSetupTarnolt::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoTarnoltApp*>(obj);
    // The cast also yields null for a null object, so a missing app ends here too and is reported
    // as "nil".
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoTarnoltApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

void TFormSetupTarnolt::FillForm()
{
    TNuvoTarnoltApp* app = GetApp();
    FFilling = true;
    // Clears the flag on every exit, even by an exception; otherwise later clicks would be
    // ignored.
    const auto done = qScopeGuard([this] { FFilling = false; });
    FDaq->setChecked(app->DaqActive());
}

void TFormSetupTarnolt::Toggled(bool checked)
{
    // Comparing first avoids sending a command for the state the app already reports.
    TNuvoTarnoltApp* app = GetApp();
    // The app logs the outcome; a refused command leaves the acquisition state as it was, and the
    // box keeps the user's choice.
    if (checked != app->DaqActive())
        app->SetDaqActiveOnDevice(checked);
}
