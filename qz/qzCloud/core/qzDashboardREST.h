#pragma once

// The client of the dashboard server's JSON REST interface under "/api/": roles of a user, login
// with a role (a JSON Web Token sent as "X-Authorization: Bearer <token>"), devices with their
// groups, credentials, attributes and telemetry. All calls are synchronous (nested event loop).
//
// Bodies are built by the JSON library (texts escaped, numbers at full precision) and keys in
// query strings are percent-encoded. A missing required member of a reply raises (the JSON
// library's std::exception); error statuses raise "REST Response exception!" where the call says
// so. Tokens and passwords are never logged.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qz::http {
class THttpClient;
struct Response;
} // namespace qz::http

class TDashboardRole {
public:
    bool Enabled = false;
    QString ID;
    QString Authority;
    QString EntityType;
    QString TenantID;
    QString TenantName;
    bool IsSysAdmin() const { return Authority.compare(QLatin1String("SYS_ADMIN"), Qt::CaseInsensitive) == 0; }
    bool IsTenantAdmin() const { return Authority.compare(QLatin1String("TENANT_ADMIN"), Qt::CaseInsensitive) == 0; }
};

template <typename T> class TQzOwningList {
public:
    int Count() const { return int(m_items.size()); }
    T* Items(int i) const { return m_items.at(size_t(i)).get(); }
    T* Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return m_items.back().get();
    }
    void Clear() { m_items.clear(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

protected:
    std::vector<std::unique_ptr<T>> m_items;
};

class TDashboardRoleList : public TQzOwningList<TDashboardRole> {
public:
    TDashboardRole* GetRoleByTenantName(const QString& ATenantName) const;
};

class TQzDashboardUserInfo {
public:
    QString Name, LastName, Email, TenantID, UserID, Authority, CustomerID, FirstName;
    int64_t CreatedTime = 0;
    bool IsSysAdmin = false;
};

class TQzDashboardEntity {
public:
    QString ID;
    QString EntityType;
};

class TQzAttributeValue {
public:
    QString Name;
    QVariant Value;
    QDateTime LastUpdateDate; // UTC
    QString AsString() const { return Value.toString(); }
    int64_t AsInt() const { return Value.toLongLong(); }
    double AsDouble() const { return Value.toDouble(); }
};

class TQzAttributeList : public TQzOwningList<TQzAttributeValue> {
public:
    bool Exists(const QString& AName) const { return GetByName(AName) != nullptr; }
    TQzAttributeValue* GetByName(const QString& AName) const;
    bool DeleteByName(const QString& AName);
};

class TQzTelemetryItem {
public:
    QString Name;
    QVariant LastValue;
    int64_t LastTimestamp = 0;
    QDateTime LastTimestampAsDt() const { return QDateTime::fromMSecsSinceEpoch(LastTimestamp, Qt::UTC); }
};

class TQzDashboardDeviceGroup;

class TQzDashboardDevice {
public:
    QString Name;
    int64_t CreatedTime = 0;
    QString DeviceType, DeviceID, DeviceEntityType, TenantID, TenantEntityType, EntityGroupId, EntityGroupEntityType;
    TQzAttributeList ClientAttributes, ServerAttributes, SharedAttributes;
    bool IsPublic = false;
    bool IsInGroup = false;
    TQzDashboardDeviceGroup* DeviceGroup = nullptr; // not owned
    std::vector<TQzTelemetryItem> TelemetrySignals;
    QString DeviceLabel, Description, AccessToken;

    QDateTime CreatedTimeAsDateTime() const;
    bool Active() const;
    QDateTime LastConnect() const;
    QDateTime LastActivity() const;
};

class TQzDashboardDeviceList : public TQzOwningList<TQzDashboardDevice> {
public:
    TQzDashboardDevice* GetDeviceByID(const QString& ID) const;
    TQzDashboardDevice* GetDeviceByName(const QString& Name) const;
    bool RemoveByID(const QString& ID);
};

class TQzDashboardDeviceGroup {
public:
    QString Name;
    int64_t CreationTime = 0;
    QString GroupType;
    TQzDashboardEntity TenantID, EntityGroupID, ID, ContextID, GroupID;
    bool IsRootGroup() const { return Name.compare(QLatin1String("Root"), Qt::CaseInsensitive) == 0; }
};

class TQzDashboardDeviceGroupList : public TQzOwningList<TQzDashboardDeviceGroup> {
public:
    TQzDashboardDeviceGroup* GetByID(const QString& AGroupID) const;
    bool RemoveByID(const QString& AGroupID);
    TQzDashboardDeviceGroup* GetByName(const QString& AName) const;
};

using TDashboardClientSetup = std::function<void(qz::http::THttpClient&)>;

class TDashboardRESTIntfV20 {
public:
    TDashboardRESTIntfV20();
    TDashboardRESTIntfV20(
        const QString& BaseUrl, const QString& Username, const QString& Password, const QString& TenantName);
    ~TDashboardRESTIntfV20();
    TDashboardRESTIntfV20(const TDashboardRESTIntfV20&) = delete;
    TDashboardRESTIntfV20& operator=(const TDashboardRESTIntfV20&) = delete;

    // Applied to every HTTP client of this object (trusted authorities, proxy, time-out).
    TDashboardClientSetup OnConfigureClient;

    bool HasAuthToken() const { return !m_token.isEmpty(); }
    QString AuthToken() const { return m_token; }
    QString Username() const { return m_user; }
    void SetUsername(const QString& v) { m_user = v; }
    QString Password() const { return m_password; }
    void SetPassword(const QString& v) { m_password = v; }
    QString BaseURL() const { return m_baseUrl; }
    void SetBaseURL(const QString& v); // drops every trailing "/"
    QString TenantName() const { return m_tenantName; }
    void SetTenantName(const QString& v) { m_tenantName = v; }
    TQzDashboardDeviceList& Devices() { return m_devices; }
    TDashboardRoleList& UserRoles() { return m_roles; }
    TQzDashboardDeviceGroupList& DeviceGroups() { return m_groups; }
    const TQzDashboardUserInfo* User() const { return m_userInfo.get(); }

    // false for an empty base URL or user name (nothing is sent); never raises.
    static bool GetAllUserRoles(const QString& AUsername, const QString& APassword, TDashboardRoleList& Roles,
        const QString& BaseUrl, const TDashboardClientSetup& setup = {});
    bool Init() { return Connect(); }
    bool Connect();
    bool GetRoles();
    bool ChangeTenant(const TDashboardRole& ATenantRole);

    bool GetDevices();
    bool DeviceExists(const QString& ADeviceName);
    bool CreateNewDevice(
        const QString& ADeviceName, const QString& ADeviceType, const QString& ALabel, bool isPublic, QString& ID);
    bool CreateNewDevice(TQzDashboardDevice& ADevice, bool DoSetAccessToken);
    bool UpdateDevice(TQzDashboardDevice& ADevice);
    bool DeleteDevice(const QString& DevID);
    QString GetDeviceCredential(const QString& DevID);
    bool GetDeviceCredential(const QString& DevID, QString& AccessToken, QString& ID);
    bool SetDeviceCredential(const QString& DeviceID, const QString& AccessToken);
    bool SetDeviceIsPublic(const QString& ADeviceID, bool IsPublic);
    bool CreateDeviceGroup(const QString& GroupName, QString& GroupId);
    bool AssignDeviceToGroup(const QString& DeviceID, const QString& GroupID);
    bool AssignDeviceToRootGroup(const QString& DeviceID);
    bool GetDeviceGroups(TQzDashboardDeviceGroupList& DeviceGroups);
    bool AddSharedAttribute(const QString& ADeviceID, const QString& AttributeName, const QVariant& AValue);
    bool DeleteSharedAttribute(const QString& ADeviceID, const QString& AttributeName);
    bool DeleteClientAttribute(const QString& ADeviceID, const QString& AttributeName);
    bool DeleteTelemetry(const QString& ADeviceID, const QString& TelemetryName);
    bool DeleteTelemetry(const QString& ADeviceID, const QStringList& TelemetryNames);
    bool DeleteTelemetryValues(
        const QString& ADeviceID, const QString& TelemetryName, const QDateTime& StartDt, const QDateTime& EndDt);
    // scope 2: server attributes, 4: shared, 8: both.
    bool GetAttributes(const QString& ADeviceID, int scope);
    bool GetTelemetry(const QString& DevID);

    // Raises "REST Response exception!..." for a status other than 200, 201 or 204; false without
    // a reply.
    static bool CheckResponse(const qz::http::Response& r);

private:
    bool Login();
    // `credentials` for a login body: it never follows a 307/308 to another server.
    qz::http::Response Send(const QByteArray& method, const QString& path, const QByteArray& body,
        const QByteArray& accept = "application/json", bool credentials = false);
    bool SendRequest(const QString& path, const QByteArray& method, QByteArray& Reply, const QByteArray& Body = {});
    QByteArray GetRequest(const QString& path);
    bool LoadGroupsAndDevices();

    std::unique_ptr<TQzDashboardUserInfo> m_userInfo;
    QString m_token;
    QString m_password;
    QString m_user;
    QString m_baseUrl;
    TQzDashboardDeviceList m_devices;
    TDashboardRoleList m_roles;
    QString m_tenantName;
    TDashboardRole* m_selectedRole = nullptr; // into m_roles
    TQzDashboardDeviceGroupList m_groups;
};

namespace qz::cloud {
// The readers of the dashboard's replies (raise on a missing required member).
void ReadRoles(const QByteArray& json, TDashboardRoleList& roles); // array; non-objects skipped
void ReadGroups(const QByteArray& json, TQzDashboardDeviceGroupList& groups);
void ReadGroupDevices(const QByteArray& json, TQzDashboardDeviceGroup* group, TQzDashboardDeviceList& devices);
void ReadAttributes(const QByteArray& json, TQzAttributeList& list);
void ReadTelemetry(const QByteArray& json, std::vector<TQzTelemetryItem>& items);
// The JSON body of a shared attribute; empty for a value of no supported kind.
QByteArray SharedAttributeBody(const QString& name, const QVariant& value);
} // namespace qz::cloud
