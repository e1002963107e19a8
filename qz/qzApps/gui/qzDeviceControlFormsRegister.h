#pragma once

// The rows of the pages of the CAN signal generator, the avalanche box and centre, the CAN
// interpreter and the rail measuring unit: in the device editor's class table and in the app
// configuration editor's.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerDeviceControlForms(
    qz::forms::SettingsFormRegistry& deviceEditor, qz::forms::SettingsFormRegistry& appEditor);
