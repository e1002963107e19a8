/*
 * Ties app class names to factories for the CAN logger settings forms, in two separate registries.
 * A factory builds a new form for the given owner and hands it over as a unique_ptr to the base
 * form type. Both register functions pass the same factories, so an app class listed in both
 * tables gets the same form in either editor.
 */
#include "qz/qzApps/gui/qzCanFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

namespace {

std::unique_ptr<TBaseSettingsForm> makeV6(QWidget* owner)
{
    return std::make_unique<TFormSetupRidEdeV6>(owner);
}

std::unique_ptr<TBaseSettingsForm> makeV5(QWidget* owner)
{
    return std::make_unique<TFormSetupRidEdeV5>(owner);
}

std::unique_ptr<TBaseSettingsForm> makeV4(QWidget* owner)
{
    return std::make_unique<TFormSetupRidEdeV4>(owner);
}

std::unique_ptr<TBaseSettingsForm> makeV1(QWidget* owner)
{
    return std::make_unique<TFormSetupRidEde>(owner);
}

} // namespace

// The form class name in a row has to match what the row's factory builds, since the two are
// passed independently. The Sarvik row shows this: its own app class, but the name and factory of
// the V5 form.
void registerCanForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    registry.addClass(rowRidEdeV6, "TNuvoRidEdeAppV6", QStringLiteral("TFormSetupRidEdeV6"), makeV6);
    registry.addClass(rowRidEdeV5, "TNuvoRidEdeAppV5", QStringLiteral("TFormSetupRidEdeV5"), makeV5);
    registry.addClass(rowSarvikLocoMon, "TNuvoSarvikLocoMonApp", QStringLiteral("TFormSetupRidEdeV5"), makeV5);
    registry.addClass(rowRidEdeV4, "TNuvoRidEdeAppV4", QStringLiteral("TFormSetupRidEdeV4"), makeV4);
    registry.addClass(rowRidEde, "TNuvoRidEdeApp", QStringLiteral("TFormSetupRidEde"), makeV1);
}

// Uses the appRow constants, not the row constants of the device editor's table.
void registerCanAppConfigForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    registry.addClass(appRowRidEdeV6, "TNuvoRidEdeAppV6", QStringLiteral("TFormSetupRidEdeV6"), makeV6);
    registry.addClass(appRowRidEdeV5, "TNuvoRidEdeAppV5", QStringLiteral("TFormSetupRidEdeV5"), makeV5);
    registry.addClass(appRowRidEdeV4, "TNuvoRidEdeAppV4", QStringLiteral("TFormSetupRidEdeV4"), makeV4);
    registry.addClass(appRowRidEde, "TNuvoRidEdeApp", QStringLiteral("TFormSetupRidEde"), makeV1);
}
