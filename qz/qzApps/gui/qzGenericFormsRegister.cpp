/*
 * Registers the generic log form and the traffic light form in both editors' tables, using two
 * factories shared by all rows. The CANopen gateway has its own rows but opens the generic form.
 */
#include "qz/qzApps/gui/qzGenericFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupGenericLogSettings.h"
#include "qz/qzApps/gui/vrkFormSetupTrafficLightSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

void registerGenericAppForms(qz::forms::SettingsFormRegistry& forms, qz::forms::SettingsFormRegistry& appConfig)
{
    using namespace qz::forms;
    // The factories capture nothing, so the registries can go on using them after this function
    // has returned.
    const auto generic = [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
        return std::make_unique<TFormSetupGenericlog>(owner);
    };
    const auto trafficLight = [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
        return std::make_unique<TFormSetupTrafficLight>(owner);
    };
    const QString genericClass = QStringLiteral("TFormSetupGenericlog");
    const QString trafficLightClass = QStringLiteral("TFormSetupTrafficLight");
    forms.addClass(rowGenericLog, "TNuvoGenericLogApp", genericClass, generic);
    forms.addClass(rowCanOpenGatewayLog, "TNuvoCanOpenGatewayLogApp", genericClass, generic);
    forms.addClass(rowTrafficLight, "TNuvoTrafficLightApp", trafficLightClass, trafficLight);
    // Set on the device editor's registry only; appConfig gets just its three rows and no such
    // default from here.
    forms.setOtherwise(genericClass, generic);
    appConfig.addClass(appRowGenericLog, "TNuvoGenericLogApp", genericClass, generic);
    appConfig.addClass(appRowCanOpenGatewayLog, "TNuvoCanOpenGatewayLogApp", genericClass, generic);
    appConfig.addClass(appRowTrafficLight, "TNuvoTrafficLightApp", trafficLightClass, trafficLight);
}
