#pragma once

// The companion objects of the device manager: WLAN networks, network adapters, the SSH service,
// the WLAN hotspot, the clock and the mobile network status. Their values are public, not
// published: a stored device list keeps their elements, not their values (the device is asked
// again at the next read).

#include "base/qzPersistent.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesTypes.h"

#include <QString>

class TNuvoDeviceManager;

class TNuvoWLANItem : public TCollectionItem {
    Q_OBJECT
public:
    using TCollectionItem::TCollectionItem;
    QString Encryption;
    QString SSID;
    QString Password;
    bool Hidden = false;
};

class TNuvoAdapterItem : public TCollectionItem {
    Q_OBJECT
public:
    using TCollectionItem::TCollectionItem;
    const QString& Mask() const { return m_mask; }
    // An empty mask or address is kept as "0.0.0.0".
    void SetMask(const QString& v);
    const QString& IP() const { return m_ip; }
    void SetIP(const QString& v);
    bool DHCP = false;
    QString Gateway;
    bool Active = false;
    QString Status;
    QString AdapterType;
    QString AdapterName;

private:
    QString m_mask;
    QString m_ip;
};

class TNuvoDeviceSSHInfo : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
    QString Host;
    int Port = 0;
    QString Key;
    bool Status = false;
};

class TNuvoHotSpot : public TPersistent {
    Q_OBJECT
public:
    // The passphrase starts as the default hotspot passphrase setting (DefaultHotSpotPassword).
    explicit TNuvoHotSpot(QObject* parent = nullptr);
    bool Active = false;
    int Channel = 1;
    QString SSID;
    QString Password; // never logged
};

class TNuvoDeviceManagerClock : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(qzDevices::TNuvoClockType ClockSource READ Source WRITE SetSource)
    Q_PROPERTY(int NTPInterval READ NTPInterval WRITE SetNTPInterval)
    Q_PROPERTY(QString NTPHostname READ NTPHostname WRITE SetNTPHostname)

public:
    explicit TNuvoDeviceManagerClock(TNuvoDeviceManager* owner, QObject* parent = nullptr);

    TNuvoDeviceManager* Owner() const { return m_owner; }
    TNuvoClockType Source() const { return m_source; }
    void SetSource(TNuvoClockType v) { m_source = v; }
    int NTPInterval() const { return m_interval; }
    void SetNTPInterval(int v) { m_interval = v; }
    const QString& NTPHostname() const { return m_host; }
    void SetNTPHostname(const QString& v) { m_host = v; }

    // The device text of the source ("NONE", "DCF77", "NTP", "NMEA"); setting an unknown text
    // keeps the source.
    QString ClockSourceString() const;
    void SetClockSourceString(const QString& v);

    // The device's date, time and clock status; "Gerät nicht verbunden!" when not connected.
    QString Date();
    QString Time();
    QString GetStatus();
    bool GetSync();
    // Sends the computer's current time (UTC) to the device.
    void SetActualPCDateTime();

private:
    QString query(const char* command);

    TNuvoClockType m_source = qzDevices::sctNone;
    TNuvoDeviceManager* m_owner; // not owned
    int m_interval = 0;
    QString m_host;
};

class TNuvoWanStatusInfos : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
    bool Connected = false;
    QString Level;
    int RSSI = 0;
    int CellID = 0;
    int MNC = 0;
    int MCC = 0;
    int Lac = 0;
    QString NetworkType;
    bool Available = false;
    QString ICCID;
};

namespace devices {
// The hotspot passphrase a device gets until the user sets its own: a setting of the program, by
// default the devices' factory passphrase. Never logged.
QString DefaultHotSpotPassword();
void SetDefaultHotSpotPassword(const QString& v);
} // namespace devices
