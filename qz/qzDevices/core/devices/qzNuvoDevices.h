#pragma once

// A list of devices with the settings of discovery (UDP ports, repeats, wait time, broadcast
// address and adapters), of the SCPI time-out and of the live-data poll interval. A discovery
// broadcasts "*IDN?" and turns each identification reply into a device of the class registered
// for its device type. One process-wide list (NuvoDevices) carries the program's settings and is
// stored in its settings file; every discovery makes a fresh list with a copy of those settings.
// The global settings own a second list, the devices the user added by address (see
// MakeStoredDevices). The list also runs group operations over its active devices and passes the
// live-data channel events of the apps on.
//
// The device-class registry lives here too: device classes are created by name.

#include "base/qzTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/discovery/qzNuvoUDPBroadcaster.h"

#include <functional>
#include <memory>
#include <vector>

class TNuvoDevices;

// The owning list of devices the object store re-creates by device type, model and version.
class TNuvoDevicesList : public TqzVarObjectList {
    Q_OBJECT
public:
    explicit TNuvoDevicesList(TNuvoDevices* owner);
    TNuvoDevices* Owner() const { return m_owner; }
    TNuvoDeviceCustom* Items(int index) const { return static_cast<TNuvoDeviceCustom*>(Item(index)); }

    void VarObjectWriteProviderInfo(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override;
    void VarObjectProvideObject(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override;
    void VarObjectOnProvidedAll() override;

private:
    TNuvoDevices* m_owner; // not owned
};

class TNuvoDevices : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int BroadcastSendPort READ BroadcastSendPort WRITE SetBroadcastSendPort)
    Q_PROPERTY(int BroadcastReceivePort READ BroadcastReceivePort WRITE SetBroadcastReceivePort)
    Q_PROPERTY(float BroadcastWaitTime READ BroadcastWaitTime WRITE SetBroadcastWaitTime)
    Q_PROPERTY(int BroadcastRepeats READ BroadcastRepeats WRITE SetBroadcastRepeats)
    Q_PROPERTY(QString BroadcastAddress READ BroadcastAddress WRITE SetBroadcastAddress)
    Q_PROPERTY(QStringList BroadcastAdapters READ BroadcastAdapters WRITE SetBroadcastAdapters)
    Q_PROPERTY(float DataRefreshRate READ DataRefreshRate WRITE SetDataRefreshRate)
    Q_PROPERTY(float SCPIClientTimeout READ SCPIClientTimeout WRITE SetSCPIClientTimeout)
    Q_PROPERTY(bool UseAllAdaptersForBroadcast READ UseAllAdaptersForBroadcast WRITE SetUseAllAdaptersForBroadcast)
    Q_PROPERTY(QString LocalIPAdress READ LocalIPAdress WRITE SetLocalIPAdress)
    Q_PROPERTY(QString HotSpotDefaultPassword READ StoredHotSpotDefaultPassword WRITE SetStoredHotSpotDefaultPassword)
    Q_PROPERTY(QString CloudDefaultServerURL READ CloudDefaultServerURL WRITE SetCloudDefaultServerURL)
    Q_PROPERTY(TNuvoDevicesList* DevicesList READ DevicesList)
    Q_PROPERTY(qz::DateTimeValue StartTime READ StartTime)

public:
    explicit TNuvoDevices(QObject* parent = nullptr);
    ~TNuvoDevices() override;

    // Discovery: a new list with this list's discovery settings (repeats 2, local address not
    // copied), filled by a fresh discovery. This list stays as it is.
    std::unique_ptr<TNuvoDevices> FindDevices();
    // Replaces the devices of this list by a fresh discovery.
    void RefreshDevices();
    // One identification reply: a new device, or null (short reply, known serial number, no
    // class for the device type).
    TNuvoDeviceCustom* CreateDeviceByIDNStr(const QString& reply);
    // A device of the class registered for the type (and, for one model, the model); null when
    // none is registered.
    TNuvoDeviceCustom* CreateDevice(const QString& deviceType, const QString& model, int version);
    void AddDevice(std::unique_ptr<TNuvoDevice> device);
    void AddDeviceCustom(std::unique_ptr<TNuvoDeviceCustom> device);
    void RemoveDevice(TNuvoDeviceCustom* device);
    void ClearDevices();
    // The first device with exactly this serial number; null when none.
    TNuvoDeviceCustom* FindDevice(const QString& serial) const;
    TNuvoDeviceCustom* GetDevices(int index) const; // ERangeError outside 0 .. Count-1
    int Count() const { return m_list->Count(); }
    int IndexOf(const TNuvoDeviceCustom* device) const { return m_list->IndexOf(device); }
    // Straight to the broadcaster (the LAN configuration of the device manager).
    QString SendUDPBroadCast(const QString& text, int waitMs);

    // False when the file cannot be read or written (logged with the reason).
    [[nodiscard]] bool LoadConfig(const QString& fileName);
    [[nodiscard]] bool SaveConfig(const QString& fileName);
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updating; }
    // Refreshes the data handler of every device's active app.
    void Refresh();

    // Group operations over the active devices.
    bool Connect();
    bool Disconnect();
    bool Reset();
    bool Start();
    bool Stop();
    bool Prepare();
    bool CheckRunning();
    bool Connected() const;
    void SetConnected(bool v);
    bool Prepared() const;
    void SetPrepared(bool v);
    bool Running() const;
    void SetRunning(bool v);

    // Copies ports, wait time, time-out, the adapter settings and the refresh rate.
    void Assign(const TPersistent* source) override;

    TqzNuvoUDPBroadcaster* UDPBroadcaster() const { return m_broadcaster; }
    int BroadcastSendPort() const { return m_broadcaster->SendPort(); }
    void SetBroadcastSendPort(int v) { m_broadcaster->SetSendPort(v); }
    int BroadcastReceivePort() const { return m_broadcaster->ReceivePort(); }
    void SetBroadcastReceivePort(int v) { m_broadcaster->SetReceivePort(v); }
    float BroadcastWaitTime() const { return m_waitTime; }
    void SetBroadcastWaitTime(float v) { m_waitTime = v; }
    int BroadcastRepeats() const { return m_repeats; }
    void SetBroadcastRepeats(int v) { m_repeats = v; }
    // Where discovery and LAN configuration datagrams go ("255.255.255.255"), and the local
    // addresses they leave from (empty: every active adapter).
    QString BroadcastAddress() const { return m_broadcaster->BroadcastAddress(); }
    void SetBroadcastAddress(const QString& v) { m_broadcaster->SetBroadcastAddress(v); }
    QStringList BroadcastAdapters() const { return m_broadcaster->Adapters(); }
    void SetBroadcastAdapters(const QStringList& v) { m_broadcaster->SetAdapters(v); }
    float DataRefreshRate() const { return m_refreshRate; }
    void SetDataRefreshRate(float v) { m_refreshRate = v; }
    float SCPIClientTimeout() const { return m_scpiTimeout; }
    void SetSCPIClientTimeout(float v) { m_scpiTimeout = v; }
    bool UseAllAdaptersForBroadcast() const { return m_broadcaster->UseAllAdapters(); }
    void SetUseAllAdaptersForBroadcast(bool v) { m_broadcaster->SetUseAllAdapters(v); }
    const QString& LocalIPAdress() const { return m_localAddress; }
    void SetLocalIPAdress(const QString& v) { m_localAddress = v; }
    // The program settings of new hotspots and cloud targets (process-wide values; the default
    // hotspot passphrase is stored protected).
    QString StoredHotSpotDefaultPassword() const;
    void SetStoredHotSpotDefaultPassword(const QString& v);
    QString CloudDefaultServerURL() const;
    void SetCloudDefaultServerURL(const QString& v);
    TNuvoDevicesList* DevicesList() const { return m_list; }
    qz::DateTimeValue StartTime() const { return m_startTime; }

    TAppendDataEvent OnAppendData;
    TChannelEvent OnDeleteChannel;
    TChannelEvent OnClearChannel;
    TChannelEvent OnCreateChannel;
    TRenameChannelEvent OnRenameChannel;
    TChannelEvent OnUpdateChannel;
    TNuvoNotifyEvent OnStop;
    TNuvoNotifyEvent OnStart;

signals:
    void deviceAdded(TNuvoDeviceCustom* device, int index);
    // Before the device is freed.
    void deviceRemoved(TNuvoDeviceCustom* device, int index);
    void deviceChanged(TNuvoDeviceCustom* device);

private:
    friend class TNuvoDevicesList;
    void appendDevice(std::unique_ptr<TNuvoDeviceCustom> device);

    float m_waitTime = 0.5f;
    float m_refreshRate = 0.2f;
    TNuvoDevicesList* m_list; // owned (child)
    float m_scpiTimeout = 0.5f;
    QString m_localAddress = QStringLiteral("0.0.0.0");
    TqzNuvoUDPBroadcaster* m_broadcaster; // owned (child)
    int m_repeats = 2;
    qz::DateTimeValue m_startTime;
    bool m_updating = false;
};

// ---------------------------------------------------------------------------------------------
// The device-class registry

using TNuvoDeviceFactory = std::function<std::unique_ptr<TNuvoDeviceCustom>()>;

struct TNuvoDeviceClassInfo {
    QString DeviceType;
    QString Model;
    int Version = 0;
    QString ClassName;
    TNuvoDeviceFactory DeviceClass;
};

// Appends an entry (no test for duplicates).
void RegisterNuvoDeviceClass(
    const QString& deviceType, const QString& model, int version, const QString& className, TNuvoDeviceFactory factory);
template <typename T> void RegisterNuvoDeviceClass(const QString& deviceType, const QString& model, int version)
{
    RegisterNuvoDeviceClass(deviceType, model, version, QString::fromLatin1(T::staticMetaObject.className()),
        [] { return std::make_unique<T>(); });
}
const std::vector<TNuvoDeviceClassInfo>& NuvoDeviceClasses();
void ClearNuvoDeviceClasses();

// The process-wide list, created with the defaults on first use.
TNuvoDevices* NuvoDevices();
namespace devices {
// Frees the process-wide list (program end, in the fixed shut-down order).
void freeNuvoDevices();

// The global settings hold the devices the user added by address as a device list of their own
// ("StoredDevices", stored in the same settings file). A program that has devices sets this as the
// maker of that list in its start-up, before the global settings are first used:
//
//   auto hooks = qz::globalSettingsHooks();
//   hooks.makeStoredDevices = devices::MakeStoredDevices;
//   qz::setGlobalSettingsHooks(hooks);
std::unique_ptr<QObject> MakeStoredDevices();
} // namespace devices
