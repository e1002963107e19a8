#pragma once

// The rows of the CAN logger settings forms in the settings-form registries; called from the
// program's start-up function. The device editor's table: main versions 6, 5 with the locomotive
// variant, 4 and 1 to 3. The app configuration editor's table has no row of the locomotive
// variant: it gets the form of main version 5 through its base class.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerCanForms(qz::forms::SettingsFormRegistry& registry);
void registerCanAppConfigForms(qz::forms::SettingsFormRegistry& registry);
