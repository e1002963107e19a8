#pragma once

// Base of every settings page (device settings, network, the apps' settings forms). A page edits
// one device and/or one app: ReadConfig reads their settings from the device into the objects,
// FillForm copies the objects into the controls, ReadForm copies the controls back, WriteConfig
// writes the objects' settings to the device and stores them there. Modified tracks unsaved edits
// and every write of it is reported to the host (OnModifiedChanged).
//
// The page sees the device and the app through two small interfaces that the device and app
// classes implement.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QList>
#include <QObject>

#include <functional>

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
    // channels, in channel order.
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
};

class TBaseSettingsForm : public TLocalizedForm {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TBaseSettingsForm* Sender)>;

    explicit TBaseSettingsForm(QWidget* AOwner = nullptr);
    ~TBaseSettingsForm() override;

    // Not owned; the host clears them before the objects go.
    ISettingsApp* App() const { return FApp; }
    void SetApp(ISettingsApp* v) { FApp = v; }
    ISettingsDevice* Device() const { return FDevice; }
    void SetDevice(ISettingsDevice* v) { FDevice = v; }
    QWidget* OwnerForm() const { return FOwnerForm; }
    void SetOwnerForm(QWidget* v) { FOwnerForm = v; }
    bool Modified() const { return FModified; }
    // Raises OnModifiedChanged on every write, also when the value stays.
    void SetModified(bool v);

    TNotifyEvent OnModifiedChanged;

    virtual void BeforeShow();
    // True exactly when nothing is modified.
    virtual bool CanClose();
    virtual void BeforeHide();
    virtual void FillForm();
    virtual void ReadForm();
    // Reads the settings of the device manager (when a device is set) and of the app (when an app
    // is set; it is connected first when needed). Succeeds only when every part that is set
    // succeeds. Logs the outcome; errors of the device or app pass to the caller.
    [[nodiscard]] virtual bool ReadConfig();
    // Writes and stores the settings of the device manager and of the app, announcing the active
    // app's channels on "LiveData" / "AddDataRef" after the app's settings were written. Succeeds
    // only when every part that is set succeeds; without device and app it fails.
    [[nodiscard]] virtual bool WriteConfig();

private:
    ISettingsApp* FApp = nullptr; // not owned
    ISettingsDevice* FDevice = nullptr; // not owned
    bool FModified = false;
    QWidget* FOwnerForm = nullptr; // not owned
};
