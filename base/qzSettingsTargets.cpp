/*
 * Defines the destructors of the two settings interfaces out of line.
 */
#include "base/qzSettingsTargets.h"

ISettingsDevice::~ISettingsDevice() = default;
ISettingsApp::~ISettingsApp() = default;
