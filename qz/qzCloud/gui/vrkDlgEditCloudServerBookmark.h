#pragma once

// The bookmark dialog ("Lesezeichen"): address, user, password and, for a dashboard server, the
// role (tenant) of the user, loaded from the server. Credentials over plain "http://" are only
// kept after the user confirmed that they travel in clear.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDashboardRoleList;

namespace qz::http {
class THttpClient;
}

// The address trimmed, without trailing "/".
QString NormalizeServerURL(const QString& url);

class TFormEditServerBookmark : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditServerBookmark(QWidget* parent = nullptr);
    ~TFormEditServerBookmark() override;

    // Fills the fields; shows (and loads) the roles when `isDashboard` or `role` is not empty.
    void SetValues(
        const QString& url, const QString& user, const QString& password, bool isDashboard, const QString& role);
    // "Ok": checks the fields and accepts when they pass (a failure keeps the dialog open).
    bool TryAccept();
    // Loads the roles of the current fields; false (with the error box) when that failed.
    bool LoadRoles(const QString& chosenTenant = {});

    QString URL() const;
    QString User() const;
    QString Password() const;
    QString Role() const; // the chosen role's tenant, empty without role controls or choice
    bool RolesVisible() const { return FRolesVisible; }

    QLineEdit* UrlEdit() const { return FUrl; }
    QLineEdit* UserEdit() const { return FUser; }
    QLineEdit* PasswordEdit() const { return FPassword; }
    QComboBox* RoleBox() const { return FRoles; }

    // Set-up of the role requests' HTTP client (tests: the test authority).
    static void SetRoleClientSetup(std::function<void(qz::http::THttpClient&)> setup);

private:
    QLineEdit* FUrl;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QLabel* FRoleLabel;
    QComboBox* FRoles;
    QPushButton* FRoleButton;
    bool FRolesVisible = false;
    bool FLoading = false;
};

// Edits one bookmark; true (with the values written back) when the user confirmed.
bool EditServerBookmark(
    QString& URL, QString& User, QString& Password, bool IsDashboard, QString& Role, QWidget* parent = nullptr);
