#pragma once

// Two settings families that connect a device to cloud servers: apps that report to a server
// themselves (TNuvoCloudApp, "SCOM:" commands on the app's connection), and the device's list of
// cloud targets (TNuvoCloudItem, "CLOUD" commands on the device connection, read and written by
// the device manager).

#include "base/qzStoredSecret.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

class TNuvoCloudApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(int CommunicationInterval READ CommunicationInterval WRITE SetCommunicationInterval)
    Q_PROPERTY(bool ServerCommunicationEnable READ ServerCommunicationEnable WRITE SetServerCommunicationEnable)
    Q_PROPERTY(QString ServerURL READ ServerURL WRITE SetServerURL)
    Q_PROPERTY(QString ServerLogin READ ServerLogin WRITE SetServerLogin)
    Q_PROPERTY(QString ServerPassword READ StoredServerPassword WRITE SetStoredServerPassword)

public:
    explicit TNuvoCloudApp(QObject* parent = nullptr);

    int CommunicationInterval() const { return m_interval; }
    void SetCommunicationInterval(int v) { m_interval = v; }
    bool ServerCommunicationEnable() const { return m_enable; }
    void SetServerCommunicationEnable(bool v) { m_enable = v; }
    const QString& ServerURL() const { return m_url; }
    void SetServerURL(const QString& v) { m_url = v; }
    const QString& ServerLogin() const { return m_login; }
    void SetServerLogin(const QString& v) { m_login = v; }
    // Plain in memory; stored protected. Never logged.
    QString ServerPassword() const { return m_password.plain(); }
    void SetServerPassword(const QString& v) { m_password.setPlain(v); }
    QString StoredServerPassword() const;
    void SetStoredServerPassword(const QString& v);
    bool EnableRWCommunicationSettings() const { return m_rw; }
    void SetEnableRWCommunicationSettings(bool v) { m_rw = v; }

    bool ReadSettings() override;
    // Writes the communication settings (when enabled and the app knows them), then always stores
    // them with "*SAV 0".
    bool WriteSettings() override;

private:
    int m_interval = 1;
    qz::StoredSecret m_password;
    QString m_login;
    QString m_url;
    bool m_enable = false;
    bool m_rw = true;
};

// One cloud target of a device. Its values are public (not stored with the device list).
class TNuvoCloudItem : public TPersistent {
    Q_OBJECT
public:
    explicit TNuvoCloudItem(QObject* parent = nullptr);

    int Interval() const { return m_interval; }
    void SetInterval(int v) { m_interval = v; }
    const QString& ServerURL() const { return m_url; }
    void SetServerURL(const QString& v) { m_url = v; }
    ECloudItemStatus Status() const { return m_status; }
    void SetStatus(ECloudItemStatus v) { m_status = v; }

private:
    int m_interval = 60;
    QString m_url;
    ECloudItemStatus m_status = qzDevices::UNKNOWN;
};

using TNuvoCloudItems = TObjectList<TNuvoCloudItem>;

namespace devices {
// The server address of a new cloud target: a setting of the program (empty until set).
QString DefaultCloudServerURL();
void SetDefaultCloudServerURL(const QString& url);
} // namespace devices
