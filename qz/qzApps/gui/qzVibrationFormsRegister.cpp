/*
 * Registers the vibration monitor's form in both form tables and the analog logger's form in the
 * device editor's table only. The monitor's factory is shared by both functions, so the two
 * editors create the same form class.
 */
#include "qz/qzApps/gui/qzVibrationFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupDIN4150Settings.h"
#include "qz/qzApps/gui/vrkFormSetupNuvoAnaLogSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

namespace {

std::unique_ptr<TBaseSettingsForm> makeDin(QWidget* owner)
{
    return std::make_unique<TFormSetupDIN4150>(owner);
}

} // namespace

void registerVibrationForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    registry.addClass(rowDIN4150, "TNuvoDIN4150App", QStringLiteral("TFormSetupDIN4150"), makeDin);
    registry.addClass(rowNuvoAnalog, "TNuvoAnalogApp", QStringLiteral("TFormSetupNuvoAnalog"),
        [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> {
            // The lambda declares its return type so that the concrete form is returned as a base
            // pointer, as in makeDin.
            return std::make_unique<TFormSetupNuvoAnalog>(owner);
        });
}

void registerVibrationAppConfigForms(qz::forms::SettingsFormRegistry& registry)
{
    registry.addClass(qz::forms::appRowDIN4150, "TNuvoDIN4150App", QStringLiteral("TFormSetupDIN4150"), makeDin);
}
