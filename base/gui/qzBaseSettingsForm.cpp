/*
 * Moves a page's settings between the device and app objects and the hardware, and keeps the
 * Modified flag in step with the outcome. ReadConfig and WriteConfig handle the device first and
 * the app second, then combine both outcomes into one result. An unconnected app gets a connection
 * attempt, while an unconnected device counts as a failure. CanClose relies on the flag alone, so
 * a wrong value there would let edits be dropped.
 */
#include "base/gui/qzBaseSettingsForm.h"

#include "base/gui/qzGuiConsts.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"

using namespace qz::gui;

TBaseSettingsForm::TBaseSettingsForm(QWidget* AOwner)
    : TLocalizedForm(AOwner)
{
}

TBaseSettingsForm::~TBaseSettingsForm() = default;

void TBaseSettingsForm::SetApp(ISettingsApp* v)
{
    FApp = v;
    // The cast finds the QObject side of the implementing class, if it has one. FAppGuarded
    // remembers whether it did, because a null guard alone could mean either a freed app or one
    // that was never a QObject. Passing null leaves the guard off, and App() returns null.
    FAppGuard = dynamic_cast<QObject*>(v);
    FAppGuarded = !FAppGuard.isNull();
}

void TBaseSettingsForm::SetDevice(ISettingsDevice* v)
{
    FDevice = v;
    FDeviceGuard = dynamic_cast<QObject*>(v);
    FDeviceGuarded = !FDeviceGuard.isNull();
}

void TBaseSettingsForm::SetModified(bool v)
{
    // Set before the handler runs, so that it reads the new value from Modified().
    FModified = v;
    if (OnModifiedChanged)
        OnModifiedChanged(this);
}

void TBaseSettingsForm::BeforeShow() { }

bool TBaseSettingsForm::CanClose()
{
    return !FModified;
}

void TBaseSettingsForm::BeforeHide() { }

void TBaseSettingsForm::FillForm() { }

void TBaseSettingsForm::ReadForm() { }

// With both a device and an app, the outcome is that of both: a device part that failed (or a
// device that was not connected) must not be reported as success because the app part went well.
bool TBaseSettingsForm::ReadConfig()
{
    bool result = false;
    // Starts true so that a page with only an app is judged by the app alone.
    bool devicePartOk = true;
    if (Device()) {
        devicePartOk = false;
        if (Device()->IsConnected()) {
            devicePartOk = Device()->ReadManagerSettings();
            result = devicePartOk;
            SetModified(!result);
        }
    }
    if (App()) {
        if (!App()->IsConnected())
            App()->Connect(false);
        if (App()->IsConnected()) {
            // ReadSettings stands left of the && so that the app is read even after a failed
            // device part. Device failed and app read gives true && false: the result is false and
            // Modified ends up true.
            result = App()->ReadSettings() && devicePartOk;
            SetModified(!result);
        } else {
            result = false;
        }
    }
    if (result)
        GlobalLogger()->Write(qz::_("Einstellungen erfolgreich aus dem Gerät geladen."), lml_info);
    else
        GlobalLogger()->Error(qz::_("Einstellungen konnten nicht aus dem Gerät geladen werden."));
    return result;
}

bool TBaseSettingsForm::WriteConfig()
{
    bool result = false;
    bool deviceWritten = false;
    if (Device()) {
        if (Device()->IsConnected()) {
            deviceWritten = true;
            result = Device()->WriteManagerSettings();
            // Storing is tried only after a successful write, and a failure of either step keeps
            // Modified set.
            if (result)
                result = Device()->StoreManagerSettings();
            SetModified(!result);
        } else {
            GlobalLogger()->Error(qz::_("DeviceManager nicht verbunden!"));
        }
    }
    // Taken here because result is reused for the app below; having no device counts as a pass.
    const bool devicePartOk = !Device() || result;
    if (App()) {
        if (!App()->IsConnected())
            App()->Connect(false);
        if (App()->IsConnected()) {
            result = App()->WriteSettings();
            if (result) {
                // Sent between writing and storing, so listeners hear of the channels even when
                // StoreSettings then fails.
                if (Device() && Device()->HasValidActiveApp())
                    for (QObject* variable : Device()->ActiveAppChannelVariables())
                        GetSignals()->Fire(QString::fromLatin1(kSignalLiveData), QString::fromLatin1(kCmdAddDataRef),
                            { QVariant::fromValue(variable) });
                result = App()->StoreSettings(kStoreSettingsSlot);
            }
            result = result && devicePartOk;
            SetModified(!result);
        } else {
            GlobalLogger()->Error(qz::_("App nicht verbunden!"));
            // The app's settings are still unwritten.
            result = false;
            // A successful device part has just cleared Modified, which would let CanClose pass
            // with the app's edits unwritten. If the device was not written, the flag was not
            // touched and needs no repair.
            if (deviceWritten)
                SetModified(true);
        }
    }
    if (result)
        GlobalLogger()->Write(qz::_("Einstellungen erfolgreich im Gerät gespeichert."), lml_info);
    else
        GlobalLogger()->Error(qz::_("Einstellungen konnten nicht im Gerät gespeichert werden."));
    return result;
}
