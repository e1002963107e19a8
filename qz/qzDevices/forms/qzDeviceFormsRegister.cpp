/*
 * Fills a SettingsFormRegistry in one call: each settings page goes in as a class name with a
 * factory that builds the form only when it is called, so registering creates no widget. The
 * configuration file dialogs are added as two callbacks that return the chosen path.
 */
#include "qz/qzDevices/forms/qzDeviceFormsRegister.h"

#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/vrkDlgConfigFiles.h"
#include "qz/qzDevices/forms/vrkFormSetupDeviceSettings.h"
#include "qz/qzDevices/forms/vrkFormSetupInactiveApp.h"
#include "qz/qzDevices/forms/vrkFormSetupNetworkBase.h"

namespace qz::forms {

namespace {
// One captureless lambda per form class; ownership passes to the caller as a unique_ptr to the
// base.
template <class T> SettingsFormFactory factory()
{
    return [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<T>(owner); };
}
} // namespace

void RegisterDeviceSettingsForms(SettingsFormRegistry& registry)
{
    registry.setDevicePage(
        DevicePage::DeviceSettings, QStringLiteral("TFormSetupDeviceSettings"), factory<TFormSetupDeviceSettings>());
    registry.setDevicePage(
        DevicePage::NetworkBase, QStringLiteral("TFormSetupNetworkBase"), factory<TFormSetupNetworkBase>());
    registry.setDevicePage(
        DevicePage::InactiveApp, QStringLiteral("TFormSetupInactiveApp"), factory<TFormSetupInactiveApp>());
    registry.setOtherwise(QStringLiteral("TFormSetupGenericBasic"), factory<TFormSetupGenericBasic>());
    // The lambdas only reorder arguments, since the dialog functions take the parent last.
    registry.setConfigFileDialogs(
        [](QWidget* parent, const QString& appId, quint32 mainVersion) {
            return ShowSaveConfigFileDialog(appId, mainVersion, parent);
        },
        [](QWidget* parent, const QString& appId) { return ShowLoadConfigFileDialog(appId, parent); });
}

} // namespace qz::forms
