#pragma once

// The settings that belong to a device rather than to an app: name and comment, network adapters,
// WLAN list, mobile network (WAN) settings and status, hotspot, SSH service, clock, the device's
// NTP server, VLAN, cloud targets, version information and the list of installed apps with the
// active one. Read from the device with SCPI queries, written back with set commands and stored
// there with "*SAV 0"; the LAN settings can also go by UDP broadcast to a device that TCP cannot
// reach. All SCPI traffic goes through the device's client on the device port.
//
// Text arguments keep each command's quoting as the device expects it. Only the comment is
// escaped (TqzSCPI::Quoted) and unescaped again when read, so it carries any text, line breaks
// included. The other quoted texts (name, WAN settings, access points, NTP host) travel as they
// stand, since the device does not unescape them: a quote, a backslash, a control character or a
// blank at either end is refused with a message before anything is sent. The unquoted ones (the
// service host, the hotspot's SSID and passphrase) refuse blanks and commas as well. Addresses and
// keywords are checked the same way (qzScpiArgs.h).

#include "base/qzStoredSecret.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManagerItems.h"

#include <QStringList>

#include <map>

class TNuvoDevice;

class TNuvoDeviceManager : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TCollection* Adapters READ Adapters)
    Q_PROPERTY(TCollection* WLANList READ WLANList)
    Q_PROPERTY(int ActiveAppIndex READ ActiveAppIndex WRITE SetActiveAppIndex)
    Q_PROPERTY(QString Version READ Version)
    Q_PROPERTY(bool SupportSSH READ SupportSSH WRITE SetSupportSSH)
    Q_PROPERTY(TNuvoDeviceSSHInfo* SSHInfo READ SSHInfo)
    Q_PROPERTY(bool SupportHotSpot READ SupportHotSpot WRITE SetSupportHotSpot)
    Q_PROPERTY(TNuvoHotSpot* HotSpotConfig READ HotSpotConfig)
    Q_PROPERTY(TNuvoDeviceManagerClock* Clock READ Clock)
    Q_PROPERTY(bool CloudSupport READ CloudSupport WRITE SetCloudSupport)
    Q_PROPERTY(qz::ObjectListBase* CloudItems READ CloudItemList)
    Q_PROPERTY(bool WANAVAILable READ WANAVAILable)
    Q_PROPERTY(bool WANEnable READ WANEnable WRITE SetWANEnable)
    Q_PROPERTY(QString WANAPN READ WANAPN WRITE SetWANAPN)
    Q_PROPERTY(QString WANPhone READ WANPhone WRITE SetWANPhone)
    Q_PROPERTY(QString WANUsername READ WANUsername WRITE SetWANUsername)
    Q_PROPERTY(QString WANPassword READ StoredWANPassword WRITE SetStoredWANPassword)
    Q_PROPERTY(TNuvoWanStatusInfos* WANStatus READ WANStatus)
    Q_PROPERTY(bool NTPServerSupported READ NTPServerSupported WRITE SetNTPServerSupported)
    Q_PROPERTY(bool NTPServerActive READ NTPServerActive WRITE SetNTPServerActive)
    Q_PROPERTY(bool NTPServerStatus READ NTPServerStatus WRITE SetNTPServerStatus)
    Q_PROPERTY(QString NTPServerStatusText READ NTPServerStatusText WRITE SetNTPServerStatusText)
    Q_PROPERTY(bool VLANSupported READ VLANSupported)
    Q_PROPERTY(bool VLANEnabled READ VLANEnabled WRITE SetVLANEnabled)
    Q_PROPERTY(QString VLANIP READ VLANIP WRITE SetVLANIP)
    Q_PROPERTY(QString VLANNetmask READ VLANNetmask WRITE SetVLANNetmask)
    Q_PROPERTY(int VLANID READ VLANID WRITE SetVLANID)
    Q_PROPERTY(QString VLANGateway READ VLANGateway WRITE SetVLANGateway)
    Q_PROPERTY(QString VLANDev READ VLANDev WRITE SetVLANDev)

public:
    explicit TNuvoDeviceManager(TNuvoDevice* device, QObject* parent = nullptr);
    ~TNuvoDeviceManager() override;

    TNuvoDevice* Device() const { return m_device; }

    QString Send(const QString& command);
    QString Send(const QString& format, const qz::Args& args);
    bool SendChecked(const QString& command);
    bool SendChecked(const QString& format, const qz::Args& args);

    virtual bool ReadSettings();
    // Addresses, encryptions, the clock source and the VLAN adapter go on their command lines
    // unquoted, as the device expects them: a value that is no IPv4 address or allowed word is
    // refused (logged with the field) before anything is sent, and the result is false.
    virtual bool WriteSettings();
    // "*SAV 0": true only when the device accepts it.
    virtual bool StoreSettings();
    // Sends the LAN settings by UDP broadcast through the device list's broadcaster. IP and mask
    // must be IPv4 addresses, the gateway one or empty: otherwise EArgumentException, and nothing
    // is sent.
    virtual bool WriteLANSettingsUDP(const QString& ip, const QString& mask, const QString& gateway, bool dhcp);
    // With the VLAN enabled its IP address and mask must be IPv4 addresses, its gateway one or
    // empty, its adapter a plain name: otherwise the error is logged, nothing is sent and the
    // result is false.
    bool WriteVlanSettings();
    void RefreshAppList();
    // Reads the device's cloud targets into `items`.
    bool ReadCloudSettings(TNuvoCloudItems& items);
    // Sends the marked changes of the cloud targets: edits first, then deletions from the highest
    // index down (a device that renumbers its targets after a deletion cannot make a later
    // command hit the wrong one), then additions. True only when every command succeeded.
    bool WriteCloudSettings();
    bool ReadWANStatusInfos();
    // Takes a WAN status reply apart into `into` (backslashes removed, enclosing quotes stripped,
    // a JSON object; keys the device left out keep their values). False for "OK", an empty reply
    // or no JSON; Available is set unless the reply is "OK" or empty.
    static bool ParseWANStatus(const QString& reply, TNuvoWanStatusInfos& into);
    bool GetNTPServerStatus();
    void RestartNetwork() { }

    // Version facts from the version reply.
    QString Version() const;
    void GetVersionInfo(int& major, int& minor, int& release, int& build) const;
    int MajorVersion() const;
    int MinorVersion() const;
    QString BspVersion() const;
    int BspMajorVersion() const;
    ENuvoDeviceTypes DeviceType() const;
    // The "name=value" lines of the version reply.
    const QStringList& VersionInfo() const { return m_versionInfo; }
    void SetVersionInfo(const QStringList& v) { m_versionInfo = v; }

    TCollection* Adapters() const { return m_adapters; }
    TNuvoAdapterItem* Adapter(int i) const { return static_cast<TNuvoAdapterItem*>(m_adapters->Items(i)); }
    TCollection* WLANList() const { return m_wlanList; }
    TNuvoWLANItem* WLAN(int i) const { return static_cast<TNuvoWLANItem*>(m_wlanList->Items(i)); }
    int ActiveAppIndex() const { return m_activeAppIndex; }
    // A change deactivates the app at the old index and activates the one at the new index.
    void SetActiveAppIndex(int v);
    int WriteLANSettingsWaitTime() const { return m_lanWaitMs; }
    void SetWriteLANSettingsWaitTime(int v) { m_lanWaitMs = v; }
    bool SupportSSH() const { return m_supportSSH; }
    void SetSupportSSH(bool v) { m_supportSSH = v; }
    TNuvoDeviceSSHInfo* SSHInfo() const { return m_sshInfo; }
    bool SupportHotSpot() const { return m_supportHotSpot; }
    void SetSupportHotSpot(bool v) { m_supportHotSpot = v; }
    TNuvoHotSpot* HotSpotConfig() const { return m_hotSpot; }
    TNuvoDeviceManagerClock* Clock() const { return m_clock; }
    bool CloudSupport() const { return m_cloudSupport; }
    void SetCloudSupport(bool v) { m_cloudSupport = v; }
    TNuvoCloudItems* CloudItems() const { return m_cloudItems; }
    qz::ObjectListBase* CloudItemList() const { return m_cloudItems; }
    bool WANAVAILable() const;
    bool WANEnable() const { return m_wanEnable; }
    void SetWANEnable(bool v) { m_wanEnable = v; }
    const QString& WANAPN() const { return m_wanAPN; }
    void SetWANAPN(const QString& v) { m_wanAPN = v; }
    const QString& WANPhone() const { return m_wanPhone; }
    void SetWANPhone(const QString& v) { m_wanPhone = v; }
    const QString& WANUsername() const { return m_wanUsername; }
    void SetWANUsername(const QString& v) { m_wanUsername = v; }
    // Plain in memory, stored protected; never logged.
    QString WANPassword() const { return m_wanPassword.plain(); }
    void SetWANPassword(const QString& v) { m_wanPassword.setPlain(v); }
    QString StoredWANPassword() const;
    void SetStoredWANPassword(const QString& v);
    TNuvoWanStatusInfos* WANStatus() const { return m_wanStatus; }
    bool NTPServerSupported() const { return m_ntpSupport; }
    void SetNTPServerSupported(bool v) { m_ntpSupport = v; }
    bool NTPServerActive() const { return m_ntpActive; }
    void SetNTPServerActive(bool v) { m_ntpActive = v; }
    bool NTPServerStatus() const { return m_ntpStatus; }
    void SetNTPServerStatus(bool v) { m_ntpStatus = v; }
    const QString& NTPServerStatusText() const { return m_ntpStatusText; }
    void SetNTPServerStatusText(const QString& v) { m_ntpStatusText = v; }
    bool VLANSupported() const { return m_vlanSupported; }
    void SetVLANSupported(bool v) { m_vlanSupported = v; }
    bool VLANEnabled() const { return m_vlanEnabled; }
    void SetVLANEnabled(bool v) { m_vlanEnabled = v; }
    const QString& VLANIP() const { return m_vlanIP; }
    void SetVLANIP(const QString& v) { m_vlanIP = v; }
    const QString& VLANNetmask() const { return m_vlanNetmask; }
    void SetVLANNetmask(const QString& v) { m_vlanNetmask = v; }
    int VLANID() const { return m_vlanID; }
    void SetVLANID(int v) { m_vlanID = v; }
    const QString& VLANGateway() const { return m_vlanGateway; }
    void SetVLANGateway(const QString& v) { m_vlanGateway = v; }
    const QString& VLANDev() const { return m_vlanDev; }
    void SetVLANDev(const QString& v) { m_vlanDev = v; }

signals:
    // The settings were read from the device.
    void settingsRead();

private:
    bool readSettings();
    bool writeSettings();
    // EArgumentException naming the first field whose value cannot go on its command line. A
    // value that is as the device gave it and cannot be carried back is not refused: its command
    // (or its adapter, or the WLAN list) is left out with a warning, and the device keeps its own.
    void checkUnquotedValues() const;
    // Whether the value of a field differs from what the last read gave (true for a field never
    // read, e.g. loaded from the settings file).
    bool changedSinceRead(const QString& key, const QString& value) const;
    // Whether the text field may be sent; raises for a changed text it cannot carry, and logs a
    // warning (when `warn`) for an unchanged one that is left out.
    bool textCarried(const QString& key, const QString& value, bool bare, const QString& what, bool warn) const;
    // Whether the adapter (or the WLAN list) is written; the same rule for its addresses and
    // encryption words.
    bool adapterWritten(int index, bool warn) const;
    bool wlanListWritten(bool warn) const;
    QString readValue(const QString& key, const QString& reply);
    void checkVlanValues() const;

    TCollection* m_wlanList; // owned (child)
    TCollection* m_adapters; // owned (child)
    TNuvoDevice* m_device; // not owned: the owning device
    int m_activeAppIndex = -1;
    int m_lanWaitMs;
    QStringList m_versionInfo;
    bool m_supportSSH = false;
    TNuvoDeviceSSHInfo* m_sshInfo; // owned (child)
    bool m_supportHotSpot = false;
    TNuvoHotSpot* m_hotSpot; // owned (child)
    TNuvoDeviceManagerClock* m_clock; // owned (child)
    qz::StoredSecret m_wanPassword;
    QString m_wanUsername;
    QString m_wanAPN;
    QString m_wanPhone;
    bool m_wanEnable = false;
    bool m_cloudSupport = false;
    TNuvoCloudItems* m_cloudItems; // owned (child)
    TNuvoWanStatusInfos* m_wanStatus; // owned (child)
    bool m_ntpSupport = false;
    QString m_ntpStatusText;
    bool m_ntpStatus = false;
    bool m_ntpActive = false;
    bool m_vlanSupported = false;
    QString m_vlanDev;
    QString m_vlanNetmask;
    QString m_vlanGateway;
    QString m_vlanIP;
    int m_vlanID = 0;
    bool m_vlanEnabled = false;
    std::map<QString, QString> m_asRead; // field key -> value as the last read gave it
};
