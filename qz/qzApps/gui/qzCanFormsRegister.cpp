#include "qz/qzApps/gui/qzCanFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

void registerCanForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    const auto v5 = [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
        return std::make_unique<TFormSetupRidEdeV5>(owner);
    };
    registry.addClass(rowRidEdeV6, "TNuvoRidEdeAppV6", QStringLiteral("TFormSetupRidEdeV6"),
        [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
            return std::make_unique<TFormSetupRidEdeV6>(owner);
        });
    registry.addClass(rowRidEdeV5, "TNuvoRidEdeAppV5", QStringLiteral("TFormSetupRidEdeV5"), v5);
    registry.addClass(rowSarvikLocoMon, "TNuvoSarvikLocoMonApp", QStringLiteral("TFormSetupRidEdeV5"), v5);
    registry.addClass(rowRidEdeV4, "TNuvoRidEdeAppV4", QStringLiteral("TFormSetupRidEdeV4"),
        [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
            return std::make_unique<TFormSetupRidEdeV4>(owner);
        });
    registry.addClass(rowRidEde, "TNuvoRidEdeApp", QStringLiteral("TFormSetupRidEde"),
        [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<TFormSetupRidEde>(owner); });
}
