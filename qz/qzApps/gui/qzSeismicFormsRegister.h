#pragma once

// The seismic logger forms' rows of the settings-form registry: the form of main versions 9 and
// later for the apps of main version 11 on and for those of 9 and 10, and the form of main
// versions 1 to 7.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerSeismicForms(qz::forms::SettingsFormRegistry& registry);
