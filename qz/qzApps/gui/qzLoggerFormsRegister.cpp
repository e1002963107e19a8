/*
 * Fills two class tables with the settings forms of the loggers and the valve monitoring. An entry
 * ties a row constant and an app class name to a form name and a factory function. Both tables get
 * the same form names and factories, so an app class opens the same form from either editor.
 */
#include "qz/qzApps/gui/qzLoggerFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupKolvaneSettings.h"
#include "qz/qzApps/gui/vrkFormSetupWendalVmsSettings.h"
#include "qz/qzApps/gui/vrkFormSetupZaveridavSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

namespace {

// Each instantiation is a plain function with the same signature, so its address can stand as the
// factory in a table entry. The new form passes to the caller through the returned pointer.
template <typename Form> std::unique_ptr<TBaseSettingsForm> make(QWidget* owner)
{
    return std::make_unique<Form>(owner);
}

} // namespace

void registerLoggerForms(qz::forms::SettingsFormRegistry& deviceEditor, qz::forms::SettingsFormRegistry& appConfig)
{
    using namespace qz::forms;
    const QString kolvane = QStringLiteral("TFormSetupKolvane");
    const QString zaveridav = QStringLiteral("TFormSetupZaveridav");
    const QString wendal = QStringLiteral("TFormSetupWendalVms");

    deviceEditor.addClass(rowKolvane, "TNuvoKolvaneApp", kolvane, &make<TFormSetupKolvane>);
    deviceEditor.addClass(rowZaveriDav, "TNuvoZaveriDavApp", zaveridav, &make<TFormSetupZaveridav>);
    deviceEditor.addClass(rowWendalVms, "TNuvoWendalVmsApp", wendal, &make<TFormSetupWendalVms>);

    // Two app class names share the Kolvane form here, each with its own row.
    appConfig.addClass(appRowKolvane2, "TNuvoKolvaneApp2", kolvane, &make<TFormSetupKolvane>);
    appConfig.addClass(appRowKolvane, "TNuvoKolvaneApp", kolvane, &make<TFormSetupKolvane>);
    appConfig.addClass(appRowZaveriDav, "TNuvoZaveriDavApp", zaveridav, &make<TFormSetupZaveridav>);
    appConfig.addClass(appRowWendalVms, "TNuvoWendalVmsApp", wendal, &make<TFormSetupWendalVms>);
}
