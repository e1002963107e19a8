#pragma once

// A cloud device list reached through a dashboard server: the same cloud resources as a plain
// cloud server, but through the dashboard's address and with its login token ("X-Authorization:
// Bearer <token>") instead of basic authentication. The token is renewed before a request when the
// last login is more than 15 minutes old. After the list is read, the devices take the names the
// dashboard knows them by; the device access tokens read for that are neither logged nor kept.

#include "qz/qzCloud/core/qzCloudRESTBase.h"
#include "qz/qzCloud/core/qzDashboardREST.h"

class TCloudDevicesDashboard : public TCloudDevicesV1 {
public:
    TCloudDevicesDashboard();
    ~TCloudDevicesDashboard() override;

    QDateTime LastLogin; // UTC of the last successful login; null before
    QString AuthToken() const { return m_token; }
    bool HasAuthToken() const { return !m_token.isEmpty(); }
    QString DashboardRole;
    const TDashboardRole* SelectedRole() const { return m_selectedRole; }

    QString GetPassword() const override { return m_dashPassword; }
    QString GetUserName() const override { return m_dashUser; }
    void SetPassword(const QString& Value) override { m_dashPassword = Value; }
    void SetUserName(const QString& Value) override { m_dashUser = Value; }
    QString GetBaseURL() const override { return m_bookmarkUrl; }
    void SetBaseURL(const QString& Value) override;
    bool RequestDevices() override;
    bool Request(const QString& aCommand, QString& Text) override;
    QString RequestURL(const QString& aCommand) const override;
    void PrepareClient(qz::http::THttpClient& client) const override;

    // Logs in again when more than Minutes whole minutes have passed since the last login.
    void RefreshLogin(int Minutes);
    bool SaveToFile(const QString& AFilename, const QString& URL);
    // Renames the devices after the dashboard's names (the tenant's device list as XML).
    void ApplyDashboardNames(const QString& XmlText);

private:
    bool Login();

    QString m_token;
    QString m_bookmarkUrl;
    const TDashboardRole* m_selectedRole = nullptr; // into m_roles
    std::unique_ptr<TDashboardRoleList> m_roles; // loaded once, at the first login
    QString m_dashPassword;
    QString m_dashUser;
};
