#pragma once

// Base of every settings page (device settings, network, the apps' settings forms). The contract
// every page follows, so that one host drives them all the same way:
//
// - The host creates the page, sets Device and/or App, and calls FillForm (after ReadConfig when
//   the objects must be read from the device first). The page reads and writes the device's and
//   the app's settings only through these objects, never by a connection of its own.
// - ReadConfig reads the settings from the device into the objects; FillForm copies the objects
//   into the controls and ends with Modified false (handlers that fire while controls are filled
//   must not leave it set).
// - Every edit goes into the objects at once (the handler of the control writes the value) and
//   sets Modified, so that a change of any single field is offered for saving. ReadForm copies
//   what is not written by a handler (free texts) back before a write.
// - WriteConfig writes the objects' settings to the device and stores them there; it reports a
//   failure as false and leaves Modified set, so that the edits are not taken for saved.
// - CanClose is true exactly when nothing is modified; the host asks before it drops edits.
// - A page of an app family takes the app through App()->SettingsObject() and casts it to its own
//   class (qobject_cast), refusing any other.
// - Modified tracks unsaved edits and every write of it is reported to the host
//   (OnModifiedChanged).

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzSettingsTargets.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class TBaseSettingsForm : public TLocalizedForm {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TBaseSettingsForm* Sender)>;

    explicit TBaseSettingsForm(QWidget* AOwner = nullptr);
    ~TBaseSettingsForm() override;

    // Not owned; the host clears them before the objects go. An app or device that is a QObject
    // is guarded besides: once it is freed, the form sees none.
    ISettingsApp* App() const { return FAppGuarded && !FAppGuard ? nullptr : FApp; }
    void SetApp(ISettingsApp* v);
    ISettingsDevice* Device() const { return FDeviceGuarded && !FDeviceGuard ? nullptr : FDevice; }
    void SetDevice(ISettingsDevice* v);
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
    QPointer<QObject> FAppGuard;
    QPointer<QObject> FDeviceGuard;
    bool FAppGuarded = false;
    bool FDeviceGuarded = false;
    bool FModified = false;
    QWidget* FOwnerForm = nullptr; // not owned
};
