// The app configuration editor with the seismic and CAN logger forms, on apps without a device.

#include "qzShots.h"

#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzCanFormsRegister.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "shell/vrkFormEditApp.h"

#include <QListWidget>
#include <QTabWidget>

namespace {

// Takes the form over, opens it on the app and returns it as the window to show. page is the
// object name of a tab page inside the detail form; if it is null or not found, the form's own
// first choice stays.
std::unique_ptr<QWidget> editorFor(TNuvoApp* app, std::unique_ptr<TFormEditApp> form, const char* page = nullptr)
{
    // The registry outlives a single shot, so it is emptied before the forms are registered again.
    qz::forms::appConfigForms().clear();
    registerSeismicAppConfigForms(qz::forms::appConfigForms());
    registerCanAppConfigForms(qz::forms::appConfigForms());
    form->SetEditObject(app);
    form->BeforeShow();
    // The page's tab widget holds it in its stack.
    QWidget* shown
        = page && form->DetailForm() ? form->DetailForm()->findChild<QWidget*>(QString::fromLatin1(page)) : nullptr;
    // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is two parents
    // above the page. The cast gives null if the page sits elsewhere, and the tab is then left
    // alone.
    if (auto* tabs
        = shown && shown->parentWidget() ? qobject_cast<QTabWidget*>(shown->parentWidget()->parentWidget()) : nullptr)
        tabs->setCurrentWidget(shown);
    return form;
}

} // namespace

QZ_SHOT(app_config_editor_dezodi7, QSize(900, 600))
{
    auto form = std::make_unique<TFormEditApp>();
    // The app is tied to the form, not to this function. Moving the unique_ptr later does not move
    // the form itself, so the pointer stays good.
    auto* app = new TNuvoDezOdiApp7(form.get());
    app->SetID(QStringLiteral("dezodi"));
    app->SetChannelCount(6);
    app->SetAnalogInputCount(4);
    app->SetConfigDescription(QStringLiteral("Messnetz Nord, Station 3"));
    auto result = editorFor(app, std::move(form), "tsTara");
    // An input chosen: its tara buttons stay disabled without a device.
    if (auto* f = qobject_cast<TFormSetupDezodi*>(static_cast<TFormEditApp*>(result.get())->DetailForm()))
        f->Tara()->list()->setCurrentRow(1);
    return result;
}

QZ_SHOT(app_config_editor_dezodi12, QSize(900, 600))
{
    auto form = std::make_unique<TFormEditApp>();
    auto* app = new TNuvoDezOdiApp12(form.get());
    app->SetID(QStringLiteral("dezodi"));
    app->SetAnalogInputCount(4);
    return editorFor(app, std::move(form), "tsIOs");
}

QZ_SHOT(app_config_editor_ridede5, QSize(900, 600))
{
    auto form = std::make_unique<TFormEditApp>();
    auto* app = new TNuvoRidEdeAppV5(form.get());
    app->SetID(QStringLiteral("RidEde"));
    auto bus = std::make_unique<TNuvoCANBus>();
    bus->SetName(QStringLiteral("CAN1"));
    bus->SetBitRate(500000);
    // The list takes the bus over, so its settings are made before this call.
    app->CANBusList()->Add(std::move(bus));
    auto result = editorFor(app, std::move(form));
    // The cast holds because editorFor() returns the very form it was given. The bus tabs are
    // nested in the detail form and are therefore switched here.
    if (auto* f = static_cast<TFormEditApp*>(result.get())->DetailForm())
        if (auto* bus = f->findChild<QTabWidget*>(QStringLiteral("pcBus")))
            bus->setCurrentWidget(f->findChild<QWidget*>(QStringLiteral("tsDbc")));
    return result;
}
