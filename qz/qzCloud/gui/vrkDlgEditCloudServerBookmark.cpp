/*
 * Edits a server bookmark in a modal dialog and writes the values back to the caller only after
 * its checks have passed. The fields are the single source of the values: the getters trim them on
 * each call, and role requests and the final checks both read them from there. Roles are fetched
 * when the values are set, when the role list opens and when the button beside it is clicked. The
 * set-up of the HTTP client for these requests is shared by all dialogs of the process.
 */
#include "qz/qzCloud/gui/vrkDlgEditCloudServerBookmark.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/core/qzDashboardREST.h"
#include "qz/qzCloud/http/qzHttpClient.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A function-local static is built on first use, so the set-up can be stored before any dialog
// exists and does not depend on the initialization order of other files.
std::function<void(qz::http::THttpClient&)>& roleClientSetup()
{
    static std::function<void(qz::http::THttpClient&)> setup;
    return setup;
}

// The role list reloads the roles from the current fields each time it is opened.
class RoleComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Optional hook, run before the list is shown, so that the popup opens with the rows the hook
    // has just put in.
    std::function<void()> beforePopup;
    void showPopup() override
    {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

} // namespace

QString NormalizeServerURL(const QString& url)
{
    QString u = url.trimmed();
    while (u.endsWith(QLatin1Char('/')))
        u.chop(1);
    return u;
}

void TFormEditServerBookmark::SetRoleClientSetup(std::function<void(qz::http::THttpClient&)> setup)
{
    roleClientSetup() = std::move(setup);
}

TFormEditServerBookmark::TFormEditServerBookmark(QWidget* parent)
    : QDialog(parent)
    , FUrl(new QLineEdit(this))
    , FUser(new QLineEdit(this))
    , FPassword(new QLineEdit(this))
    , FRoleLabel(new QLabel(qz::_("Rolle:"), this))
    , FRoles(new RoleComboBox(this))
    , FRoleButton(new QPushButton(QStringLiteral("…"), this))
{
    setObjectName(QStringLiteral("FormEditServerBookmark"));
    setWindowTitle(qz::_("Lesezeichen"));
    FUrl->setObjectName(QStringLiteral("edURL"));
    FUser->setObjectName(QStringLiteral("edUser"));
    FPassword->setObjectName(QStringLiteral("edPassword"));
    FPassword->setEchoMode(QLineEdit::Password);
    FRoles->setObjectName(QStringLiteral("cbRoles"));
    FRoleButton->setObjectName(QStringLiteral("btnRoles"));
    FRoleButton->setToolTip(qz::_("Rollen von Tenant laden"));
    FRoleButton->setFixedWidth(32);
    FRoles->setMinimumWidth(260);
    FUrl->setMinimumWidth(320);

    auto* group = new QGroupBox(qz::_("Server-Lesezeichen"), this);
    auto* form = new QFormLayout(group);
    form->addRow(qz::_("Lesezeichen:"), FUrl);
    form->addRow(qz::_("Benutzername:"), FUser);
    form->addRow(qz::_("Passwort:"), FPassword);
    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(FRoles, 1);
    roleRow->addWidget(FRoleButton);
    form->addRow(FRoleLabel, roleRow);

    auto* ok = new QPushButton(qz::_("Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(qz::_("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { (void)TryAccept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited fires for typing but not for setText, so the lower-casing does not trigger itself
    // and names filled in by SetValues keep their case. setText moves the cursor to the end, so
    // its position is restored; otherwise typing "B" in the middle of "ac" would continue after
    // the "c".
    connect(FUser, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString lower = t.toLower();
        if (lower != t) {
            const int pos = FUser->cursorPosition();
            FUser->setText(lower);
            FUser->setCursorPosition(pos);
        }
    });
    connect(FRoleButton, &QPushButton::clicked, this, [this] { (void)LoadRoles(Role()); });
    // The cast holds because the constructor creates FRoles as a RoleComboBox. The request runs a
    // nested event loop, in which the user can open the list again; FLoading keeps that from
    // starting a second load. Role() returns a copy, so the choice survives the clearing of the
    // list.
    static_cast<RoleComboBox*>(FRoles)->beforePopup = [this] {
        if (!FLoading)
            (void)LoadRoles(Role());
    };
    // Starts with the role controls hidden and sends no request, as both the dashboard flag and
    // the role are empty.
    SetValues({}, {}, {}, false, {});
}

TFormEditServerBookmark::~TFormEditServerBookmark() = default;

void TFormEditServerBookmark::SetValues(
    const QString& url, const QString& user, const QString& password, bool isDashboard, const QString& role)
{
    // The fields are filled before the roles are requested, since the request below reads its
    // address and login from them.
    FUrl->setText(NormalizeServerURL(url));
    FUser->setText(user.trimmed());
    FPassword->setText(password.trimmed());
    // A stored role shows the controls even when the server is not marked as a dashboard, so that
    // it can be seen and changed.
    FRolesVisible = isDashboard || !role.isEmpty();
    FRoleLabel->setVisible(FRolesVisible);
    FRoles->setVisible(FRolesVisible);
    FRoleButton->setVisible(FRolesVisible);
    FRoles->clear();
    if (FRolesVisible) {
        TDashboardRoleList roles;
        // A failure here brings no message box and leaves the list empty, unlike in LoadRoles.
        if (TDashboardRESTIntfV20::GetAllUserRoles(FUser->text(), FPassword->text(), roles, FUrl->text(),
                roleClientSetup() ? roleClientSetup() : TDashboardClientSetup {})) {
            for (const auto& r : roles)
                FRoles->addItem(r->Authority + QStringLiteral(" - ") + r->TenantName, r->TenantName);
            // Adding the first row to an empty combo box selects it. This undoes that, so a role
            // without a match leaves nothing chosen instead of the first tenant. If two rows have
            // the same tenant, the loop ends on the last one.
            FRoles->setCurrentIndex(-1);
            for (int i = 0; i < FRoles->count(); ++i)
                if (FRoles->itemData(i).toString().compare(role, Qt::CaseInsensitive) == 0)
                    FRoles->setCurrentIndex(i);
        }
    }
}

// Replaces the list only after a successful reply; on failure the old rows and the choice stay. An
// empty address or user name counts as failure too, without a request being sent.
bool TFormEditServerBookmark::LoadRoles(const QString& chosenTenant)
{
    // Stays set while the error box is open as well. GetAllUserRoles does not raise, so the reset
    // at the end is reached.
    FLoading = true;
    TDashboardRoleList roles;
    const bool ok = TDashboardRESTIntfV20::GetAllUserRoles(
        User(), Password(), roles, URL(), roleClientSetup() ? roleClientSetup() : TDashboardClientSetup {});
    if (ok) {
        FRoles->clear();
        for (const auto& r : roles)
            FRoles->addItem(r->Authority + QStringLiteral(" - ") + r->TenantName, r->TenantName);
        FRoles->setCurrentIndex(-1);
        for (int i = 0; i < FRoles->count(); ++i)
            if (FRoles->itemData(i).toString().compare(chosenTenant, Qt::CaseInsensitive) == 0)
                FRoles->setCurrentIndex(i);
    } else {
        qz::prompts().error(
            this, qz::_("Rollen konnten nicht vom Server geladen werden! Bitte Verbindungseinstellungen prüfen."));
    }
    FLoading = false;
    return ok;
}

QString TFormEditServerBookmark::URL() const
{
    return NormalizeServerURL(FUrl->text());
}

QString TFormEditServerBookmark::User() const
{
    return FUser->text().trimmed();
}

QString TFormEditServerBookmark::Password() const
{
    return FPassword->text().trimmed();
}

// Gives the tenant name stored with the row, not the visible "authority - tenant" text.
QString TFormEditServerBookmark::Role() const
{
    if (!FRolesVisible || FRoles->currentIndex() < 0)
        return {};
    return FRoles->currentData().toString();
}

bool TFormEditServerBookmark::TryAccept()
{
    const QString url = URL();
    if (url.isEmpty()) {
        qz::prompts().warning(this, qz::_("Bitte eine Server-URL eintragen!"));
        return false;
    }
    // True when exactly one of the two is empty: user "a" without password is refused, both empty
    // passes. A password of blanks counts as empty, because the getter trims it.
    if (User().isEmpty() != Password().isEmpty()) {
        qz::prompts().warning(this,
            qz::_("Sie müssen einen Benutzernamen und ein Passwort eingeben! \r\n\r\nWenn Sie keine Login-Information "
                  "eingeben wollen, lassen Sie beide Felder leer."));
        return false;
    }
    const bool https = url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    if (!https && !url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        qz::prompts().error(this, qz::_("Die Server-URL muss mit \"http://\" oder mit \"https://\" beginnen!"));
        return false;
    }
    // Over plain http the login travels readable by anyone on the way: saved only when confirmed.
    if (!https && !User().isEmpty()
        && qz::prompts().question(this, {},
               qz::_("Benutzername und Passwort werden über \"http://\" unverschlüsselt übertragen. Trotzdem "
                     "speichern?"),
               qz::pbYes | qz::pbNo, qz::pbNo)
            != qz::pbYes)
        return false;
    accept();
    return true;
}

bool EditServerBookmark(
    QString& URL, QString& User, QString& Password, bool IsDashboard, QString& Role, QWidget* parent)
{
    TFormEditServerBookmark dialog(parent);
    dialog.SetValues(URL, User, Password, IsDashboard, Role);
    // On cancel the caller's variables stay untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    URL = dialog.URL();
    User = dialog.User();
    Password = dialog.Password();
    // Hidden controls mean that Role came in empty, so there is nothing to write back.
    if (dialog.RolesVisible())
        Role = dialog.Role();
    return true;
}
