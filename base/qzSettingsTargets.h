#pragma once

// What a settings page sees of a device and of an app. The device and app models implement these
// two interfaces; the pages (base/gui) know them only through them. Kept free of widgets, so that
// the models, which link Qt Core and Network only, can implement them.

#include <QList>

class QObject;

// A device as a settings page sees it: its device manager's settings and the variables of its
// active app's channels.
class ISettingsDevice {
public:
    virtual ~ISettingsDevice();
    virtual bool IsConnected() const = 0;
    // The device manager's settings: read from the device, written to it, stored there.
    [[nodiscard]] virtual bool ReadManagerSettings() = 0;
    [[nodiscard]] virtual bool WriteManagerSettings() = 0;
    [[nodiscard]] virtual bool StoreManagerSettings() = 0;
    // Whether the device has a valid active app, and the measurement variables bound to that app's
    // active channels, in channel order.
    virtual bool HasValidActiveApp() const = 0;
    virtual QList<QObject*> ActiveAppChannelVariables() const = 0;
};

// An app as a settings page sees it.
class ISettingsApp {
public:
    virtual ~ISettingsApp();
    virtual bool IsConnected() const = 0;
    // Connects; with readSettings false the settings are not read on connecting.
    [[nodiscard]] virtual bool Connect(bool readSettings) = 0;
    [[nodiscard]] virtual bool ReadSettings() = 0;
    [[nodiscard]] virtual bool WriteSettings() = 0;
    // Stores the settings on the device in the given slot ("*SAV <slot>").
    [[nodiscard]] virtual bool StoreSettings(int slot) = 0;
    // The app object itself, for the page of its family to cast to its own class.
    virtual QObject* SettingsObject() = 0;
};
