#pragma once

// The rows this library adds to the settings-form registry: the device settings page, the network
// base page, the page of an inactive app and the form of apps that no row of the class table takes;
// and the dialogs that choose a stored app configuration.

namespace qz::forms {
class SettingsFormRegistry;

void RegisterDeviceSettingsForms(SettingsFormRegistry& registry);
} // namespace qz::forms
