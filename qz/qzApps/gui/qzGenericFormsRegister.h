#pragma once

// The rows of the settings-form registries for the generic script app, the CANopen gateway and
// the traffic light app, in the device editor's table and in the app configuration editor's; the
// generic page also becomes the device editor's page of apps no row takes (the SENT monitor among
// them), so this runs after the device pages' registration.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerGenericAppForms(qz::forms::SettingsFormRegistry& forms, qz::forms::SettingsFormRegistry& appConfig);
