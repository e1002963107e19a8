/*
 * Registers the device control settings forms from one local table, so that an app class has the
 * same form class and factory in both editors. A template supplies the factory of each row, and a
 * loop passes the rows to the two registries.
 */
#include "qz/qzApps/gui/qzDeviceControlFormsRegister.h"

#include "qz/qzApps/gui/vrkFormKelvCanInterpreterAppSettings.h"
#include "qz/qzApps/gui/vrkFormSetupAvalancheSettings.h"
#include "qz/qzApps/gui/vrkFormSetupTarnoltSettings.h"
#include "qz/qzApps/gui/vrkFormSignalGeneratorAppSettings.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"

namespace {

// Returns a function that builds a Form for the owner it is called with; nothing is created at
// registration. The explicit return type turns the unique_ptr to Form into one to the base form,
// as the factory type needs.
template <typename Form> qz::forms::SettingsFormFactory factory()
{
    return [](QWidget* owner) -> std::unique_ptr<TBaseSettingsForm> { return std::make_unique<Form>(owner); };
}

} // namespace

void registerDeviceControlForms(
    qz::forms::SettingsFormRegistry& deviceEditor, qz::forms::SettingsFormRegistry& appEditor)
{
    using namespace qz::forms;
    // One app class with its position in both tables. To add a form, add one entry to the array
    // below; formClass has to name the type given to factory.
    struct Row {
        int device;
        int app; // 0: not in the app configuration editor's table
        const char* appClass;
        const char* formClass;
        SettingsFormFactory make;
    };
    const Row rows[] = {
        { rowSignalGenerator, appRowSignalGenerator, "TNuvoSignalGeneratorApp", "TFormSetupSignalGeneratorApp",
            factory<TFormSetupSignalGeneratorApp>() },
        { rowVaveradirIri, appRowVaveradirIri, "TNuvoVaveradirIriApp", "TFormSetupVaveradirIri",
            factory<TFormSetupVaveradirIri>() },
        { rowZadavidevIderor, appRowZadavidevIderor, "TNuvoZadavidevIderorApp", "TFormSetupZadavidevIderor",
            factory<TFormSetupZadavidevIderor>() },
        { rowKelvCanInterpreter, appRowKelvCanInterpreter, "TqzKelvCanInterpreterApp",
            "TFormSetupKelvCanInterpreterApp", factory<TFormSetupKelvCanInterpreterApp>() },
        { rowTarnolt, appRowTarnolt, "TNuvoTarnoltApp", "TFormSetupTarnolt", factory<TFormSetupTarnolt>() },
    };
    for (const Row& r : rows) {
        deviceEditor.addClass(r.device, r.appClass, QString::fromLatin1(r.formClass), r.make);
        // An app value of 0 means no entry here, so a real position in this table must not be 0.
        if (r.app)
            appEditor.addClass(r.app, r.appClass, QString::fromLatin1(r.formClass), r.make);
    }
}
