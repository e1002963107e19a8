#pragma once

// The rows of the CAN logger settings forms in the settings-form registry (main versions 6, 5 with
// the locomotive variant, 4 and 1 to 3); called from the program's start-up function.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerCanForms(qz::forms::SettingsFormRegistry& registry);
