#pragma once

// The vibration monitor's and analog logger's rows of the settings-form registries: in the device
// editor's table the DIN 4150 form (main versions 1 and 2) and the analog logger's form; in the app
// configuration editor's table the DIN 4150 form alone (the analog logger has none there).

namespace qz::forms {
class SettingsFormRegistry;
}

void registerVibrationForms(qz::forms::SettingsFormRegistry& registry);
void registerVibrationAppConfigForms(qz::forms::SettingsFormRegistry& registry);
