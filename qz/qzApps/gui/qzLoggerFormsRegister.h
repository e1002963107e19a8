#pragma once

// The rows of the Kolvane logger's, the drives logger's and the valve monitoring's settings forms:
// in the device editor's class table and in the app configuration editor's.

namespace qz::forms {
class SettingsFormRegistry;
}

void registerLoggerForms(qz::forms::SettingsFormRegistry& deviceEditor, qz::forms::SettingsFormRegistry& appConfig);
