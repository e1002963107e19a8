#pragma once

// The seismic logger forms' rows of the settings-form registries. In the device editor's table: the
// form of main versions 9 and later for the apps of main version 11 on and for those of 9 and 10,
// and the form of main versions 1 to 7. In the app configuration editor's table the same forms at
// that table's own places: the form of main versions 1 to 7 near the top, the form of 9 and later
// after the vibration monitor's.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerSeismicForms(qz::forms::SettingsFormRegistry& registry);
void registerSeismicAppConfigForms(qz::forms::SettingsFormRegistry& registry);
