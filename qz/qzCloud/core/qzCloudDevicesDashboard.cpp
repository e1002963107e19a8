/*
 * Reaches the cloud resources through a dashboard address: it logs in with a user, password and
 * tenant role and sends later requests with the token it got. Request is the gate for this: it
 * logs in when there is no token, renews an old login and then runs the base class's Execute,
 * which calls PrepareClient for the header. RequestDevices builds on it with two requests, the
 * device list first and the tenant's names second, because the tenant is known only after a login
 * has selected the role. CreateCloudDevices picks between this list and the plain one.
 */
#include "qz/qzCloud/core/qzCloudDevicesDashboard.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzCloud/http/qzHttpClient.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <limits>

TCloudDevicesDashboard::TCloudDevicesDashboard()
{
    m_useBearer = true;
}

TCloudDevicesDashboard::~TCloudDevicesDashboard() = default;

// Keeps two forms of the address. The base class drops a trailing "/" and ignores a blank value,
// while m_bookmarkUrl takes the text as given and is what GetBaseURL, the login and the dashboard
// client use.
void TCloudDevicesDashboard::SetBaseURL(const QString& Value)
{
    TCloudDevicesV1::SetBaseURL(Value);
    m_bookmarkUrl = Value;
}

// Reads the token at the time of the call, so the shared REST client picks up a renewed login at
// its next request. The hook runs last and can override what was set before it.
void TCloudDevicesDashboard::PrepareClient(qz::http::THttpClient& client) const
{
    client.setBearerToken(m_token, "X-Authorization");
    if (OnConfigureClient)
        OnConfigureClient(client);
}

bool TCloudDevicesDashboard::Login()
{
    // Cleared before anything can fail, so after a failed login HasAuthToken is false and the next
    // Request tries again.
    m_token.clear();
    if (!m_roles) {
        m_roles = std::make_unique<TDashboardRoleList>();
        TDashboardRESTIntfV20::GetAllUserRoles(m_dashUser, m_dashPassword, *m_roles, GetBaseURL(), OnConfigureClient);
    }
    // Looked up at each login, so a changed DashboardRole takes effect then; the pointer is valid
    // only as long as m_roles lives.
    m_selectedRole = m_roles->GetRoleByTenantName(DashboardRole);
    if (!m_selectedRole)
        throw qz::Exception(qz::_("Keine Rolle selektiert!"));
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["username"] = m_dashUser.toStdString();
    body["password"] = m_dashPassword.toStdString();
    // A system administrator logs in without an authorityId; for any other role it tells the
    // server which of the user's roles is meant.
    if (!m_selectedRole->IsSysAdmin())
        body["authorityId"] = m_selectedRole->ID.toStdString();
    qz::http::THttpClient client;
    if (OnConfigureClient)
        OnConfigureClient(client);
    client.setHeader("Accept", "application/json");
    const qz::http::Response r = client.post(QUrl(GetBaseURL() + QStringLiteral("/api/auth/login")),
        QByteArray::fromStdString(body.dump()), "application/json", qz::http::BodyKind::Credentials);
    if (!r.transportOk || r.status != 200)
        return false;
    LastLogin = Now();
    // Parsing runs without exceptions: malformed JSON gives a discarded value that is_object()
    // rejects, so the token stays empty and the next Request logs in again.
    const auto reply = nlohmann::ordered_json::parse(r.body.constBegin(), r.body.constEnd(), nullptr, false);
    if (reply.is_object() && reply.contains("token") && reply["token"].is_string())
        m_token = QString::fromStdString(reply["token"].get<std::string>());
    return true;
}

void TCloudDevicesDashboard::RefreshLogin(int Minutes)
{
    // Division drops the seconds: with Minutes = 15, a login 959 s old counts as 15 and is kept,
    // one 960 s old counts as 16 and is renewed. Without a login the age is the largest number,
    // which forces one.
    const qint64 minutes = LastLogin.isValid() ? LastLogin.secsTo(Now()) / 60 : std::numeric_limits<qint64>::max();
    if (minutes > Minutes)
        Login();
}

QString TCloudDevicesDashboard::RequestURL(const QString& aCommand) const
{
    const QString base = RESTBaseURL();
    if (base.endsWith(aCommand, Qt::CaseInsensitive))
        return base;
    const bool slash = !base.endsWith(QLatin1Char('/')) && !aCommand.startsWith(QLatin1Char('/'));
    return base + (slash ? QStringLiteral("/") : QString()) + aCommand;
}

bool TCloudDevicesDashboard::Request(const QString& aCommand, QString& Text)
{
    Text.clear();
    ResponseError = false;
    ResponseErrorText.clear();
    const QString url = RequestURL(aCommand);
    try {
        if (!HasAuthToken())
            Login();
        // Does nothing right after a successful login, since that has just set LastLogin.
        RefreshLogin(15);
        QString error;
        if (!Execute(url, "application/xml", "iso-8859-1, utf-8, utf-16, *;q=0.1", error))
            throw qz::Exception(error);
    } catch (const std::exception& e) {
        GlobalLogger()->Write(qz::Format(QStringLiteral("%s (URL=%s)"),
                                  { qz::exceptionMessage(e), qz::http::THttpClient::loggableUrl(QUrl(url)) }),
            lml_error);
        return false;
    }
    Text = ResponseContent;
    return !ResponseError;
}

bool TCloudDevicesDashboard::RequestDevices()
{
    try {
        QString text;
        Request(QStringLiteral("API/devices/list"), text);
        if (text.isEmpty())
            return false;
        ReadDeviceList(text);
        AfterDeviceListRead();
        // The role was selected by the login inside the first request.
        const QString tenant = m_selectedRole ? m_selectedRole->TenantID : QString();
        Request(QStringLiteral("api/tenants/%1/devices?limit=-1&travenor=true").arg(tenant), text);
        // False here means only that the names are missing; the device list has already been
        // refilled.
        if (text.isEmpty())
            return false;
        ApplyDashboardNames(text);
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Write(qz::exceptionMessage(e), lml_error);
        return false;
    }
}

void TCloudDevicesDashboard::ApplyDashboardNames(const QString& XmlText)
{
    TDashboardRESTIntfV20 dash(m_bookmarkUrl, m_dashUser, m_dashPassword, DashboardRole);
    dash.OnConfigureClient = OnConfigureClient;
    // Without a dashboard session the devices simply keep the names from the cloud list.
    if (!dash.Connect() || !dash.GetDevices())
        return;
    pugi::xml_document doc;
    const QByteArray utf8 = XmlText.toUtf8();
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        throw qz::EConvertError(qz::_("Die Antwort des Servers ist kein gültiges XML."));
    for (const pugi::xml_node& d : doc.child("TextPageData").child("data").children()) {
        if (!d.first_child() || d.type() != pugi::node_element)
            continue;
        const QString name = QString::fromUtf8(d.child("name").text().get());
        const QString id = QString::fromUtf8(d.child("id").child("id").text().get());
        // Checked before the credential is requested, so ids unknown to the dashboard cost no
        // extra call. The credential is then compared with the devices' serial numbers.
        if (name.isEmpty() || id.isEmpty() || !dash.Devices().GetDeviceByID(id))
            continue;
        // The access token only picks the cloud device; it is neither logged nor kept.
        if (TCloudDevice* device = GetDeviceBySerialNr(dash.GetDeviceCredential(id)))
            device->Name = name;
    }
}

bool TCloudDevicesDashboard::SaveToFile(const QString& AFilename, const QString& URL)
{
    return qz::cloud::downloadToFile(*this, AFilename, URL);
}

std::unique_ptr<TCloudDevicesBase> CreateCloudDevices(
    const QString& URL, const QString& User, const QString& Password, const QString& Role)
{
    std::unique_ptr<TCloudDevicesBase> list;
    if (Role.trimmed().isEmpty()) {
        list = std::make_unique<TCloudDevicesV1>();
    } else {
        auto dash = std::make_unique<TCloudDevicesDashboard>();
        dash->DashboardRole = Role;
        list = std::move(dash);
    }
    // The setters are virtual, so the dashboard list stores the values in its own fields. Nothing
    // is sent here; a login waits for the first Request.
    list->SetBaseURL(URL);
    list->SetPassword(Password);
    list->SetUserName(User);
    return list;
}
