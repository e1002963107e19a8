#include "qz/qzApps/gui/qzSeismicFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

void registerSeismicForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    const auto v9 = [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
        return std::make_unique<TFormSetupDezodiV9>(owner);
    };
    registry.addClass(rowDezOdi11, "TNuvoDezOdiApp11", QStringLiteral("TFormSetupDezodiV9"), v9);
    registry.addClass(rowDezOdi9, "TNuvoDezOdiApp9", QStringLiteral("TFormSetupDezodiV9"), v9);
    registry.addClass(rowDezOdi, "TNuvoDezOdiApp", QStringLiteral("TFormSetupDezodi"),
        [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<TFormSetupDezodi>(owner); });
}
