/*
 * Runs the base app under its own versions and a fixed display name, set again after each settings
 * read.
 */
#include "qz/qzApps/core/qzNuvoSarvikLocoMonApp.h"

TNuvoSarvikLocoMonApp::TNuvoSarvikLocoMonApp(QObject* parent)
    : TNuvoRidEdeAppV5(parent)
{
    SetMainVersion(1);
    SetVersion(1);
    SetName(DisplayName());
}

bool TNuvoSarvikLocoMonApp::ReadSettings()
{
    const bool result = TNuvoRidEdeAppV5::ReadSettings();
    SetName(DisplayName());
    return result;
}
