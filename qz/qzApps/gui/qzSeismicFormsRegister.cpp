/*
 * Registers which settings form belongs to which seismic app class, once for each of the two form
 * tables. Both functions enter the same three app classes with the same two factories and differ
 * in the row constants, which are specific to their table.
 */
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"

#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

namespace {

// Serves the rows of two app classes, so a change here reaches both TNuvoDezOdiApp9 and
// TNuvoDezOdiApp11.
std::unique_ptr<TBaseSettingsForm> makeV9(QWidget* owner)
{
    return std::make_unique<TFormSetupDezodiV9>(owner);
}

std::unique_ptr<TBaseSettingsForm> makeV1(QWidget* owner)
{
    return std::make_unique<TFormSetupDezodi>(owner);
}

} // namespace

void registerSeismicForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    // The form's class name is plain text beside the factory; the compiler does not check that the
    // two agree.
    registry.addClass(rowDezOdi11, "TNuvoDezOdiApp11", QStringLiteral("TFormSetupDezodiV9"), makeV9);
    registry.addClass(rowDezOdi9, "TNuvoDezOdiApp9", QStringLiteral("TFormSetupDezodiV9"), makeV9);
    registry.addClass(rowDezOdi, "TNuvoDezOdiApp", QStringLiteral("TFormSetupDezodi"), makeV1);
}

void registerSeismicAppConfigForms(qz::forms::SettingsFormRegistry& registry)
{
    using namespace qz::forms;
    registry.addClass(appRowDezOdi, "TNuvoDezOdiApp", QStringLiteral("TFormSetupDezodi"), makeV1);
    registry.addClass(appRowDezOdi9, "TNuvoDezOdiApp9", QStringLiteral("TFormSetupDezodiV9"), makeV9);
    registry.addClass(appRowDezOdi11, "TNuvoDezOdiApp11", QStringLiteral("TFormSetupDezodiV9"), makeV9);
}
