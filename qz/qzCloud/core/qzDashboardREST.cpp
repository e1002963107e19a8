/*
 * Signs in to a dashboard server over HTTP and mirrors its device groups, devices, attributes and
 * latest telemetry in memory. Roles are fetched first, Login picks one by tenant name and stores a
 * token, and later requests attach that token. JSON replies pass through the reader functions into
 * lists that own their entries. Reading attributes or telemetry and adding shared attributes look
 * the device up in m_devices, so a device load has to come before them. Failures surface in two
 * ways, as exceptions or as a false result, and which one applies differs from method to method.
 */
#include "qz/qzCloud/core/qzDashboardREST.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzCloud/http/qzHttpClient.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>

using json = nlohmann::ordered_json;

namespace {

const QByteArray kJson = "application/json";

// Raises a JSON type error when the value is not a string, null included. Members that may be null
// or of another type go through textOf instead.
QString str(const json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// The text of a member: strings as they are, anything else as JSON text.
QString textOf(const json& j)
{
    // A JSON null therefore becomes the four letters null, not an empty string, 21.5 becomes
    // "21.5", and an object becomes its whole JSON text.
    return j.is_string() ? str(j) : QString::fromStdString(j.dump());
}

std::string utf8(const QString& s)
{
    return s.toStdString();
}

// Escapes everything except letters, digits and a few unreserved signs, so a slash, ampersand or
// comma inside a name cannot split a path or a key list: "a,b" becomes "a%2Cb".
QString enc(const QString& s)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(s));
}

// Raises a JSON parse error on malformed and on empty input, which is why callers that accept an
// empty reply test for it first.
json parse(const QByteArray& data)
{
    return json::parse(data.constBegin(), data.constEnd());
}

// A whole number of a reply; a fraction is cut, a value outside 64 bits raises.
int64_t int64Of(const json& j)
{
    if (j.is_number_integer())
        return j.get<int64_t>();
    if (j.is_number_float()) {
        // The bounds lie just inside the 64-bit range, whose end is near 9.223e18, so the cast
        // stays defined; NaN and infinity fail the test. 12.9 gives 12 and -12.9 gives -12.
        // Anything that is no number, even the string "12", reaches the throw below.
        const double d = j.get<double>();
        if (std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18)
            return int64_t(d);
    }
    throw qz::EConvertError(
        qz::Format(qz::_("'%s' ist kein gültiger ganzzahliger Wert"), { QString::fromStdString(j.dump()) }));
}

QDateTime msToUtc(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Both members are required: at() raises when one is missing, which ends the whole read of the
// reply.
void readEntity(const json& j, TQzDashboardEntity& e)
{
    e.ID = str(j.at("id"));
    e.EntityType = str(j.at("entityType"));
}

} // namespace

// --- entities ---------------------------------------------------------------------------------------

TDashboardRole* TDashboardRoleList::GetRoleByTenantName(const QString& ATenantName) const
{
    for (const auto& r : m_items) {
        if (r->TenantName.compare(ATenantName, Qt::CaseInsensitive) == 0)
            return r.get();
    }
    return nullptr;
}

// Ignores case and returns a borrowed pointer, or null when no attribute has the name.
TQzAttributeValue* TQzAttributeList::GetByName(const QString& AName) const
{
    for (const auto& a : m_items) {
        if (a->Name.compare(AName, Qt::CaseInsensitive) == 0)
            return a.get();
    }
    return nullptr;
}

bool TQzAttributeList::DeleteByName(const QString& AName)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->Name.compare(AName, Qt::CaseInsensitive) == 0) {
            // erase invalidates the iterator, so the method returns at once and removes no more
            // than the first match.
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

QDateTime TQzDashboardDevice::CreatedTimeAsDateTime() const
{
    // Zero stands for "not set" and gives an invalid date-time. The division drops the
    // milliseconds: 1999 becomes second 1.
    return CreatedTime == 0 ? QDateTime() : QDateTime::fromSecsSinceEpoch(CreatedTime / 1000, Qt::UTC);
}

// Reads the attribute text, where a JSON true was stored as "true". The answer is as fresh as the
// last server-scope GetAttributes call, and a missing attribute counts as inactive.
bool TQzDashboardDevice::Active() const
{
    const TQzAttributeValue* a = ServerAttributes.GetByName(QStringLiteral("active"));
    return a && a->AsString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

static QDateTime serverMsAttr(const TQzAttributeList& l, const char* name)
{
    const TQzAttributeValue* a = l.GetByName(QLatin1String(name));
    if (!a)
        return {};
    // Rounds to the nearest second, while the creation time is cut: 1500 ms gives second 2. A
    // value of 0 yields the start of 1970; an absent attribute yields an invalid date-time.
    return QDateTime::fromSecsSinceEpoch(std::llround(a->AsDouble() / 1000.0), Qt::UTC);
}

QDateTime TQzDashboardDevice::LastConnect() const
{
    return serverMsAttr(ServerAttributes, "lastConnectTime");
}

QDateTime TQzDashboardDevice::LastActivity() const
{
    return serverMsAttr(ServerAttributes, "lastActivityTime");
}

// The pointer stays valid until the device is removed or the list is cleared, so don't keep it
// across GetDevices or DeleteDevice.
TQzDashboardDevice* TQzDashboardDeviceList::GetDeviceByID(const QString& ID) const
{
    for (const auto& d : m_items) {
        if (d->DeviceID.compare(ID, Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

TQzDashboardDevice* TQzDashboardDeviceList::GetDeviceByName(const QString& Name) const
{
    for (const auto& d : m_items) {
        if (d->Name.compare(Name, Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

bool TQzDashboardDeviceList::RemoveByID(const QString& ID)
{
    // Testing before the decrement lets the loop end cleanly at index 0 and skip an empty list.
    // Searching from the back removes the last match if an ID occurs twice.
    for (auto i = m_items.size(); i-- > 0;) {
        if (m_items[i]->DeviceID.compare(ID, Qt::CaseInsensitive) == 0) {
            m_items.erase(m_items.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

// Compares the GroupID entity, which is read separately from the group's own ID. The request paths
// for listing and assigning devices use ID, so the two must not be swapped.
TQzDashboardDeviceGroup* TQzDashboardDeviceGroupList::GetByID(const QString& AGroupID) const
{
    for (const auto& g : m_items) {
        if (g->GroupID.ID.compare(AGroupID, Qt::CaseInsensitive) == 0)
            return g.get();
    }
    return nullptr;
}

bool TQzDashboardDeviceGroupList::RemoveByID(const QString& AGroupID)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->GroupID.ID.compare(AGroupID, Qt::CaseInsensitive) == 0) {
            m_items.erase(it);
            return true;
        }
    }
    return false;
}

TQzDashboardDeviceGroup* TQzDashboardDeviceGroupList::GetByName(const QString& AName) const
{
    for (const auto& g : m_items) {
        if (g->Name.compare(AName, Qt::CaseInsensitive) == 0)
            return g.get();
    }
    return nullptr;
}

// --- readers ------------------------------------------------------------------------------------------

namespace qz::cloud {

// Appends to the list without clearing it. Entries that are no objects are skipped, but a missing
// authority or enabled member raises, and roles added before that point remain in the list.
void ReadRoles(const QByteArray& data, TDashboardRoleList& roles)
{
    const json j = parse(data);
    if (!j.is_array())
        throw qz::EConvertError(qz::_("Die Antwort ist keine Liste."));
    for (const json& e : j) {
        if (!e.is_object())
            continue;
        auto role = std::make_unique<TDashboardRole>();
        role->Authority = str(e.at("authority"));
        role->Enabled = e.at("enabled").get<bool>();
        // contains() has to come first, because operator[] on a const JSON object is undefined for
        // a missing key. A null or absent authorityId leaves EntityType and ID as constructed.
        if (e.contains("authorityId") && e["authorityId"].is_object()) {
            const json& a = e["authorityId"];
            if (a.contains("entityType"))
                role->EntityType = str(a["entityType"]);
            if (a.contains("id"))
                role->ID = str(a["id"]);
        }
        if (e.contains("tenant") && e["tenant"].is_object()) {
            const json& t = e["tenant"];
            if (t.contains("name"))
                role->TenantName = str(t["name"]);
            // The tenant id is accepted as a plain string or as a nested object; the latter is
            // kept as its JSON text.
            if (t.contains("id"))
                role->TenantID = textOf(t["id"]);
        }
        roles.Add(std::move(role));
    }
}

// Appends one group per object and needs every member read here; a missing one raises and leaves
// the groups added so far.
void ReadGroups(const QByteArray& data, TQzDashboardDeviceGroupList& groups)
{
    const json j = parse(data);
    if (!j.is_array())
        throw qz::EConvertError(qz::_("Die Antwort ist keine Liste."));
    for (const json& e : j) {
        if (!e.is_object())
            continue;
        auto g = std::make_unique<TQzDashboardDeviceGroup>();
        g->Name = str(e.at("name"));
        readEntity(e.at("id"), g->ID);
        g->CreationTime = int64Of(e.at("createdTime"));
        g->GroupType = str(e.at("groupType"));
        readEntity(e.at("tenantId"), g->TenantID);
        readEntity(e.at("groupId"), g->GroupID);
        readEntity(e.at("contextId"), g->ContextID);
        groups.Add(std::move(g));
    }
}

// Merges the devices of one group into a list shared by all groups. The group pointer is stored
// without ownership, so the group must outlive its use in the devices. A reply that is no list is
// ignored here, while the other readers raise.
void ReadGroupDevices(const QByteArray& data, TQzDashboardDeviceGroup* group, TQzDashboardDeviceList& devices)
{
    const json j = parse(data);
    if (!j.is_array())
        return;
    for (const json& e : j) {
        if (!e.is_object())
            continue;
        const QString id = str(e.at("id").at("id"));
        // A device listed before is not added a second time. Its record is pointed at the current
        // group, so with several groups the last one read wins.
        if (TQzDashboardDevice* known = devices.GetDeviceByID(id)) {
            known->IsInGroup = true;
            known->DeviceGroup = group;
            continue;
        }
        auto d = std::make_unique<TQzDashboardDevice>();
        d->DeviceID = id;
        d->Name = str(e.at("name"));
        d->DeviceType = str(e.at("type"));
        d->CreatedTime = int64Of(e.at("createdTime"));
        d->TenantID = str(e.at("tenantId").at("id"));
        d->TenantEntityType = str(e.at("tenantId").at("entityType"));
        d->IsPublic = e.at("isPublic").get<bool>();
        // textOf is used because it does not raise on a null label, as str would.
        d->DeviceLabel = textOf(e.at("label"));
        // The tests run left to right, so the nested lookup happens only once additionalInfo is
        // known to be an object.
        if (e.contains("additionalInfo") && e["additionalInfo"].is_object()
            && e["additionalInfo"].contains("description"))
            d->Description = textOf(e["additionalInfo"]["description"]);
        devices.Add(std::move(d));
    }
}

void ReadAttributes(const QByteArray& data, TQzAttributeList& list)
{
    const json j = parse(data);
    if (!j.is_array())
        throw qz::EConvertError(qz::_("Die Antwort ist keine Liste."));
    for (const json& e : j) {
        if (!e.is_object())
            continue;
        auto a = std::make_unique<TQzAttributeValue>();
        a->Name = str(e.at("key"));
        // Values of any JSON type are held as text: true becomes "true" and 21.5 becomes "21.5".
        // Active() and the date-time getters convert back from this text.
        a->Value = textOf(e.at("value"));
        a->LastUpdateDate = msToUtc(int64Of(e.at("lastUpdateTs")));
        list.Add(std::move(a));
    }
}

// Expects an object with one member per signal, each holding an array of ts/value pairs, and
// appends one item per member.
void ReadTelemetry(const QByteArray& data, std::vector<TQzTelemetryItem>& items)
{
    const json j = parse(data);
    if (!j.is_object())
        throw qz::EConvertError(qz::_("Die Antwort ist kein Objekt."));
    for (auto it = j.begin(); it != j.end(); ++it) {
        TQzTelemetryItem item;
        item.Name = QString::fromStdString(it.key());
        if (it.value().is_array()) {
            // Each pass overwrites the one before, so the last array element wins by position, not
            // by comparing timestamps. For ts 1000 value 20 followed by ts 2000 value 21, the item
            // keeps 2000 and 21. An empty array still yields an item with its name.
            for (const json& v : it.value()) {
                item.LastTimestamp = int64Of(v.at("ts"));
                item.LastValue = textOf(v.at("value"));
            }
        }
        items.push_back(item);
    }
}

QByteArray SharedAttributeBody(const QString& name, const QVariant& value)
{
    json body = json::object();
    const std::string key = utf8(name);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        body[key] = utf8(value.toString());
        break;
    case QMetaType::Bool:
        body[key] = value.toBool();
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        body[key] = value.toDouble(); // full precision, never a rounded text
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        body[key] = value.toLongLong();
        break;
    default:
        return {};
    }
    return QByteArray::fromStdString(body.dump());
}

} // namespace qz::cloud

// --- TDashboardRESTIntfV20 --------------------------------------------------------------------------

TDashboardRESTIntfV20::TDashboardRESTIntfV20() = default;

// Sends nothing; the first request happens in GetRoles or Connect. The address is stored as
// passed, so give it without a trailing slash, since each request path begins with one.
TDashboardRESTIntfV20::TDashboardRESTIntfV20(
    const QString& BaseUrl, const QString& Username, const QString& Password, const QString& TenantName)
    : m_password(Password)
    , m_user(Username)
    , m_baseUrl(BaseUrl)
    , m_tenantName(TenantName)
{
}

TDashboardRESTIntfV20::~TDashboardRESTIntfV20() = default;

// Drops all trailing slashes, so "base//" becomes "base" and joining it with a path gives exactly
// one slash.
void TDashboardRESTIntfV20::SetBaseURL(const QString& v)
{
    QString u = v;
    while (u.endsWith(QLatin1Char('/')))
        u.chop(1);
    m_baseUrl = u;
}

// False means that no HTTP response arrived. A status other than 200, 201 or 204 raises with the
// status and body in the message, so callers that test transportOk beforehand get true or an
// exception.
bool TDashboardRESTIntfV20::CheckResponse(const qz::http::Response& r)
{
    if (!r.transportOk)
        return false;
    if (r.status == 200 || r.status == 201 || r.status == 204)
        return true;
    throw qz::Exception(qz::Format(QStringLiteral("REST Response exception!\r\n\r\nStatusCode: %d\r\n\r\nContent: %s"),
        { r.status, QString::fromUtf8(r.body).trimmed() }));
}

// Every call builds a new client, so settings from OnConfigureClient are applied again for each
// request. The hook runs before the headers and token are set. Transport and status are left for
// the caller to check.
qz::http::Response TDashboardRESTIntfV20::Send(
    const QByteArray& method, const QString& path, const QByteArray& body, const QByteArray& accept, bool credentials)
{
    const qz::http::BodyKind kind = credentials ? qz::http::BodyKind::Credentials : qz::http::BodyKind::Plain;
    qz::http::THttpClient client;
    if (OnConfigureClient)
        OnConfigureClient(client);
    client.setHeader("Accept", accept);
    // During Login the token is empty, so that request goes out without this header.
    if (!m_token.isEmpty())
        client.setBearerToken(m_token, "X-Authorization");
    const QUrl url(m_baseUrl + path);
    if (method == "GET")
        return client.get(url);
    if (method == "DELETE")
        return client.del(url);
    if (method == "PUT")
        return client.put(url, body, kJson, kind);
    // Any method name other than the three above ends up as a POST; the comparison is
    // case-sensitive.
    return client.post(url, body, kJson, kind);
}

// Returns true or raises, never false. Reply is assigned after the checks, so it keeps its old
// content when an exception leaves the method.
bool TDashboardRESTIntfV20::SendRequest(
    const QString& path, const QByteArray& method, QByteArray& Reply, const QByteArray& Body)
{
    const qz::http::Response r = Send(method, path, Body.trimmed().isEmpty() ? QByteArray() : Body);
    if (!r.transportOk)
        throw qz::Exception(r.errorText());
    CheckResponse(r);
    Reply = r.body;
    return true;
}

// Raises on a transport failure or a refused status, so an empty result means that the server
// answered with an empty body. Callers treat that as "no data".
QByteArray TDashboardRESTIntfV20::GetRequest(const QString& path)
{
    qz::http::THttpClient client;
    if (OnConfigureClient)
        OnConfigureClient(client);
    client.setHeader("Accept", "application/json;q=0.9, image/png, image/jpeg, image/gif, image/x-xbitmap, */*;q=0.1");
    client.setHeader("Accept-Charset", "iso-8859-1, utf-8, utf-16, *;q=0.1");
    if (!m_token.isEmpty())
        client.setBearerToken(m_token, "X-Authorization");
    const qz::http::Response r = client.get(QUrl(m_baseUrl + path));
    if (!r.transportOk)
        throw qz::Exception(r.errorText());
    return CheckResponse(r) ? r.body : QByteArray();
}

// Works without a token or a selected role, since everything it needs is passed in. It appends to
// Roles, and a reply that breaks off midway can leave some roles there although the result is
// false.
bool TDashboardRESTIntfV20::GetAllUserRoles(const QString& AUsername, const QString& APassword,
    TDashboardRoleList& Roles, const QString& BaseUrl, const TDashboardClientSetup& setup)
{
    if (BaseUrl.isEmpty() || AUsername.isEmpty())
        return false;
    try {
        qz::http::THttpClient client;
        if (setup)
            setup(client);
        client.setHeader("Accept", kJson);
        json body = json::object();
        body["username"] = utf8(AUsername);
        body["password"] = utf8(APassword);
        const qz::http::Response r = client.post(QUrl(BaseUrl + QStringLiteral("/api/noauth/authorization")),
            QByteArray::fromStdString(body.dump()), kJson, qz::http::BodyKind::Credentials);
        if (!r.transportOk || r.status != 200)
            return false;
        qz::cloud::ReadRoles(r.body, Roles);
        // Reached once the whole reply has been read; JSON errors raised before this are turned
        // into false by the handler below.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TDashboardRESTIntfV20::GetRoles()
{
    m_roles.Clear();
    // The selected role points into m_roles, so clearing the list would leave it dangling without
    // this reset.
    m_selectedRole = nullptr;
    return GetAllUserRoles(m_user, m_password, m_roles, m_baseUrl, OnConfigureClient);
}

// Roles must be loaded before Login, which searches them for the tenant. A failed role query gives
// false, while a missing role or a refused login raises.
bool TDashboardRESTIntfV20::Connect()
{
    if (!GetRoles())
        return false;
    return Login();
}

// Signs in again using the roles already loaded; they are not fetched anew. The role is found by
// name, so the list needs an entry with this tenant name.
bool TDashboardRESTIntfV20::ChangeTenant(const TDashboardRole& ATenantRole)
{
    m_tenantName = ATenantRole.TenantName;
    return Login();
}

bool TDashboardRESTIntfV20::Login()
{
    // Clearing first keeps an old token out of the login request, and a failed login then leaves
    // no token behind.
    m_token.clear();
    m_selectedRole = m_roles.GetRoleByTenantName(m_tenantName);
    if (!m_selectedRole)
        throw qz::Exception(qz::_("Keine Rolle selektiert!"));
    json body = json::object();
    body["username"] = utf8(m_user);
    body["password"] = utf8(m_password);
    // A system administrator has no tenant authority: user and password alone.
    if (!m_selectedRole->IsSysAdmin())
        body["authorityId"] = utf8(m_selectedRole->ID);
    const qz::http::Response r
        = Send("POST", QStringLiteral("/api/auth/login"), QByteArray::fromStdString(body.dump()), kJson, true);
    if (!r.transportOk)
        throw qz::Exception(r.errorText());
    CheckResponse(r);
    const json reply = parse(r.body);
    if (!reply.is_object())
        return false;
    // The token has to be stored before the user query, because GetRequest attaches it. If that
    // query raises, the token is already set.
    m_token = str(reply.at("token"));
    const QByteArray user = GetRequest(QStringLiteral("/api/auth/user"));
    if (!user.isEmpty()) {
        const json u = parse(user);
        if (u.is_object()) {
            // Replaced only when a user object arrived; otherwise the previous user info stays.
            // The name members use textOf since they may be null, while id and email must be
            // strings.
            m_userInfo = std::make_unique<TQzDashboardUserInfo>();
            m_userInfo->UserID = str(u.at("id").at("id"));
            m_userInfo->Email = str(u.at("email"));
            m_userInfo->FirstName = textOf(u.at("firstName"));
            m_userInfo->LastName = textOf(u.at("lastName"));
            m_userInfo->Name = textOf(u.at("name"));
            m_userInfo->CreatedTime = int64Of(u.at("createdTime"));
        }
    }
    return true;
}

bool TDashboardRESTIntfV20::GetDeviceGroups(TQzDashboardDeviceGroupList& DeviceGroups)
{
    const QByteArray data
        = GetRequest(QStringLiteral("/api/entity-groups/entity-type/%1").arg(QStringLiteral("DEVICE")));
    // Cleared after the request, so an exception from GetRequest leaves the old groups in place.
    DeviceGroups.Clear();
    if (data.isEmpty())
        return false;
    // Checked here because ReadGroups would raise for a reply that is no list, whereas this method
    // reports it as false.
    if (!parse(data).is_array())
        return false;
    qz::cloud::ReadGroups(data, DeviceGroups);
    return true;
}

// Costs one request for the groups and one more for each group. Devices are merged into m_devices,
// so one that belongs to two groups appears once.
bool TDashboardRESTIntfV20::LoadGroupsAndDevices()
{
    if (!GetDeviceGroups(m_groups))
        return false;
    for (const auto& g : m_groups) {
        const QByteArray data = GetRequest(QStringLiteral("/api/device/entity-group/%1").arg(enc(g->ID.ID)));
        if (!data.isEmpty())
            qz::cloud::ReadGroupDevices(data, g.get(), m_devices);
    }
    return true;
}

bool TDashboardRESTIntfV20::GetDevices()
{
    // Devices go first because they hold plain pointers to the groups cleared next.
    m_devices.Clear();
    m_groups.Clear();
    return LoadGroupsAndDevices();
}

bool TDashboardRESTIntfV20::DeviceExists(const QString& ADeviceName)
{
    // Asks the server before searching, so every call repeats all the group requests. The name
    // comparison ignores case.
    LoadGroupsAndDevices();
    return m_devices.GetDeviceByName(ADeviceName) != nullptr;
}

// Returns the new ID through the last parameter and raises on failure. The device is not added to
// m_devices, so calls that look it up there, such as AddSharedAttribute, need a later load that
// lists it.
bool TDashboardRESTIntfV20::CreateNewDevice(
    const QString& ADeviceName, const QString& ADeviceType, const QString& ALabel, bool isPublic, QString& ID)
{
    json body = json::object();
    body["createdTime"] = 0;
    body["name"] = utf8(ADeviceName);
    body["type"] = utf8(ADeviceType);
    body["label"] = utf8(ALabel);
    body["isPublic"] = isPublic;
    const qz::http::Response r = Send("POST", QStringLiteral("/api/devices/13814000-1dd2-11b2-8080-808080808080"),
        QByteArray::fromStdString(body.dump()));
    if (!r.transportOk)
        throw qz::Exception(r.errorText());
    CheckResponse(r);
    ID = str(parse(r.body).at("id").at("id"));
    return !ID.isEmpty();
}

bool TDashboardRESTIntfV20::CreateNewDevice(TQzDashboardDevice& ADevice, bool DoSetAccessToken)
{
    QString id;
    if (!CreateNewDevice(ADevice.Name, ADevice.DeviceType, ADevice.DeviceLabel, ADevice.IsPublic, id))
        return false;
    if (!DoSetAccessToken)
        return true;
    ADevice.DeviceID = id;
    // The device already exists on the server at this point, so false from here does not mean that
    // nothing was created.
    return SetDeviceCredential(id, ADevice.AccessToken);
}

// Sends the record as a whole, so start from a loaded device and change the fields you want. Any
// status but 200 gives false and leaves ADevice untouched.
bool TDashboardRESTIntfV20::UpdateDevice(TQzDashboardDevice& ADevice)
{
    json body = json::object();
    body["additionalInfo"] = { { "description", utf8(ADevice.Description) } };
    body["public"] = ADevice.IsPublic;
    // The nested braces form an object because each inner pair starts with a string:
    // {"entityType":"DEVICE","id":"..."}.
    body["id"] = { { "entityType", "DEVICE" }, { "id", utf8(ADevice.DeviceID) } };
    body["createdTime"] = ADevice.CreatedTime;
    body["tenantId"] = { { "entityType", "TENANT" }, { "id", utf8(ADevice.TenantID) } };
    body["name"] = utf8(ADevice.Name);
    body["type"] = utf8(ADevice.DeviceType);
    body["label"] = utf8(ADevice.DeviceLabel);
    body["isPublic"] = ADevice.IsPublic;
    const qz::http::Response r = Send(
        "PUT", QStringLiteral("/api/devices/%1").arg(enc(ADevice.DeviceID)), QByteArray::fromStdString(body.dump()));
    if (!r.transportOk || r.status != 200)
        return false;
    const json e = parse(r.body);
    // The server's answer overwrites the caller's record. A missing required member raises
    // partway, with the earlier fields already replaced.
    ADevice.DeviceID = str(e.at("id").at("id"));
    ADevice.Name = str(e.at("name"));
    ADevice.CreatedTime = int64Of(e.at("createdTime"));
    ADevice.TenantID = str(e.at("tenantId").at("id"));
    ADevice.TenantEntityType = str(e.at("tenantId").at("entityType"));
    ADevice.IsPublic = e.at("isPublic").get<bool>();
    // type, label and description are optional in the reply; when absent, the caller's values
    // stay.
    if (e.contains("type"))
        ADevice.DeviceType = textOf(e["type"]);
    if (e.contains("label"))
        ADevice.DeviceLabel = textOf(e["label"]);
    if (e.contains("additionalInfo") && e["additionalInfo"].is_object() && e["additionalInfo"].contains("description"))
        ADevice.Description = textOf(e["additionalInfo"]["description"]);
    return true;
}

bool TDashboardRESTIntfV20::DeleteDevice(const QString& DevID)
{
    const qz::http::Response r = Send("DELETE", QStringLiteral("/api/device/%1").arg(enc(DevID)), {}, "*/*");
    if (!r.transportOk || r.status != 204)
        return false;
    // The local entry goes only after the server has confirmed with 204, and pointers to it become
    // invalid. False at this point means that the device was not in the local list.
    return m_devices.RemoveByID(DevID);
}

QString TDashboardRESTIntfV20::GetDeviceCredential(const QString& DevID)
{
    const QByteArray data = GetRequest(QStringLiteral("/api/device/%1/credentials").arg(enc(DevID)));
    if (data.isEmpty())
        return {};
    return textOf(parse(data).at("credentialsId"));
}

// Two different ids are read: credentialsId is the access token itself, while the nested id names
// the credential record that SetDeviceCredential has to send back.
bool TDashboardRESTIntfV20::GetDeviceCredential(const QString& DevID, QString& AccessToken, QString& ID)
{
    const QByteArray data = GetRequest(QStringLiteral("/api/device/%1/credentials").arg(enc(DevID)));
    if (data.isEmpty())
        return false;
    const json j = parse(data);
    AccessToken = textOf(j.at("credentialsId"));
    ID = str(j.at("id").at("id"));
    return true;
}

// Reads the current record first, because the update needs its id; the old token is discarded. A
// missing record or a transport failure on the POST gives false, while a refused status raises.
bool TDashboardRESTIntfV20::SetDeviceCredential(const QString& DeviceID, const QString& AccessToken)
{
    QString oldToken, credId;
    if (!GetDeviceCredential(DeviceID, oldToken, credId) || credId.isEmpty())
        return false;
    json body = json::object();
    body["id"] = { { "id", utf8(credId) } };
    body["deviceId"] = { { "entityType", "DEVICE" }, { "id", utf8(DeviceID) } };
    body["credentialsType"] = "ACCESS_TOKEN";
    body["credentialsId"] = utf8(AccessToken);
    const qz::http::Response r
        = Send("POST", QStringLiteral("/api/device/credentials"), QByteArray::fromStdString(body.dump()));
    return CheckResponse(r);
}

bool TDashboardRESTIntfV20::SetDeviceIsPublic(const QString& ADeviceID, bool IsPublic)
{
    QByteArray reply;
    // The arg overload with two strings fills both places in one pass, so a percent sign in the
    // escaped ID is not mistaken for a placeholder.
    return SendRequest(QStringLiteral("/api/devices/%1/public?isPublic=%2")
                           .arg(enc(ADeviceID), IsPublic ? QStringLiteral("true") : QStringLiteral("false")),
        "PUT", reply);
}

bool TDashboardRESTIntfV20::CreateDeviceGroup(const QString& GroupName, QString& GroupId)
{
    if (GroupName.isEmpty())
        return false;
    json body = json::object();
    body["name"] = utf8(GroupName);
    body["groupType"] = "DEVICE";
    QByteArray reply;
    SendRequest(QStringLiteral("/api/entity-groups"), "POST", reply, QByteArray::fromStdString(body.dump()));
    // With an empty reply the result is still true and GroupId keeps its old value, so callers
    // should test it as well.
    if (!reply.isEmpty())
        GroupId = str(parse(reply).at("id").at("id"));
    return true;
}

bool TDashboardRESTIntfV20::AssignDeviceToGroup(const QString& DeviceID, const QString& GroupID)
{
    if (DeviceID.isEmpty() || GroupID.isEmpty())
        return false;
    // The body is an array even for a single device: [{"entityType":"DEVICE","id":"..."}].
    json body = json::array({ json { { "entityType", "DEVICE" }, { "id", utf8(DeviceID) } } });
    const qz::http::Response r = Send("POST", QStringLiteral("/api/entity-groups/%1/assign").arg(enc(GroupID)),
        QByteArray::fromStdString(body.dump()));
    return CheckResponse(r);
}

// Searches the groups held in memory, so they must be loaded first. The first root group is taken;
// with none, nothing is sent and the result is false.
bool TDashboardRESTIntfV20::AssignDeviceToRootGroup(const QString& DeviceID)
{
    for (const auto& g : m_groups) {
        if (g->IsRootGroup())
            return AssignDeviceToGroup(DeviceID, g->ID.ID);
    }
    return false;
}

// False means that the call was turned down locally: an invalid, null or empty value, or a device
// not in m_devices. Errors from the server raise.
bool TDashboardRESTIntfV20::AddSharedAttribute(
    const QString& ADeviceID, const QString& AttributeName, const QVariant& AValue)
{
    if (!AValue.isValid() || AValue.isNull()
        || (AValue.metaType().id() == QMetaType::QString && AValue.toString().isEmpty()))
        return false;
    if (!m_devices.GetDeviceByID(ADeviceID))
        return false;
    const QByteArray body = qz::cloud::SharedAttributeBody(AttributeName, AValue);
    QByteArray reply;
    return SendRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/attributes/SHARED_SCOPE").arg(enc(ADeviceID)),
        "POST", reply, body);
}

bool TDashboardRESTIntfV20::DeleteSharedAttribute(const QString& ADeviceID, const QString& AttributeName)
{
    // A blank name is refused before any request, as it would leave the keys parameter without a
    // usable key.
    if (AttributeName.trimmed().isEmpty() || !m_devices.GetDeviceByID(ADeviceID))
        return false;
    QByteArray reply;
    return SendRequest(
        QStringLiteral("/api/plugins/telemetry/DEVICE/%1/SHARED_SCOPE?keys=%2").arg(enc(ADeviceID), enc(AttributeName)),
        "DELETE", reply);
}

// Differs from the shared variant in the scope segment of the path; the same checks and exceptions
// apply.
bool TDashboardRESTIntfV20::DeleteClientAttribute(const QString& ADeviceID, const QString& AttributeName)
{
    if (AttributeName.trimmed().isEmpty() || !m_devices.GetDeviceByID(ADeviceID))
        return false;
    QByteArray reply;
    return SendRequest(
        QStringLiteral("/api/plugins/telemetry/DEVICE/%1/CLIENT_SCOPE?keys=%2").arg(enc(ADeviceID), enc(AttributeName)),
        "DELETE", reply);
}

// Names a signal without a time range; DeleteTelemetryValues is the variant limited to a period.
bool TDashboardRESTIntfV20::DeleteTelemetry(const QString& ADeviceID, const QString& TelemetryName)
{
    if (TelemetryName.trimmed().isEmpty() || !m_devices.GetDeviceByID(ADeviceID))
        return false;
    QByteArray reply;
    return SendRequest(
        QStringLiteral("/api/plugins/telemetry/DEVICE/%1/timeseries?keys=%2").arg(enc(ADeviceID), enc(TelemetryName)),
        "DELETE", reply);
}

bool TDashboardRESTIntfV20::DeleteTelemetry(const QString& ADeviceID, const QStringList& TelemetryNames)
{
    if (TelemetryNames.isEmpty() || !m_devices.GetDeviceByID(ADeviceID))
        return false;
    QStringList keys;
    // Each name is escaped before joining, so the commas added afterwards stay separators: "a,b"
    // and "c" give "a%2Cb,c".
    for (const QString& k : TelemetryNames)
        keys << enc(k);
    QByteArray reply;
    return SendRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/timeseries?keys=%2")
                           .arg(enc(ADeviceID), keys.join(QLatin1Char(','))),
        "DELETE", reply);
}

// Does not consult m_devices, so it can be called before devices are loaded. The order of start
// and end is not checked.
bool TDashboardRESTIntfV20::DeleteTelemetryValues(
    const QString& ADeviceID, const QString& TelemetryName, const QDateTime& StartDt, const QDateTime& EndDt)
{
    QByteArray reply;
    const auto ms = [](const QDateTime& d) {
        QDateTime u = d;
        // Keeps the clock reading and changes only the zone: 12:00 in a zone two hours ahead is
        // sent as 12:00 UTC, not 10:00.
        u.setTimeSpec(Qt::UTC); // the date-times are taken as UTC
        return u.toMSecsSinceEpoch();
    };
    return SendRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/timeseries?keys=%2&startTs=%3&endTs=%4")
                           .arg(enc(ADeviceID), enc(TelemetryName))
                           .arg(ms(StartDt))
                           .arg(ms(EndDt)),
        "DELETE", reply);
}

// scope 2 reads the server attributes, 4 the shared ones and 8 both. The client attributes are
// worked out on every call that gets past those steps, whatever the scope.
bool TDashboardRESTIntfV20::GetAttributes(const QString& ADeviceID, int scope)
{
    TQzDashboardDevice* d = m_devices.GetDeviceByID(ADeviceID);
    if (!d)
        return false;
    const auto readScope = [&](const char* scopeName, TQzAttributeList& list) {
        QByteArray reply;
        if (!SendRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/values/attributes/%2")
                             .arg(enc(ADeviceID), QLatin1String(scopeName)),
                "GET", reply))
            return false;
        // Clearing after the request keeps the old list when SendRequest raises.
        list.Clear();
        if (!parse(reply).is_array())
            return false;
        qz::cloud::ReadAttributes(reply, list);
        return true;
    };
    if ((scope == 2 || scope == 8) && !readScope("SERVER_SCOPE", d->ServerAttributes))
        return false;
    if ((scope == 4 || scope == 8) && !readScope("SHARED_SCOPE", d->SharedAttributes))
        return false;
    const QByteArray keysReply
        = GetRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/keys/attributes").arg(enc(ADeviceID)));
    QStringList keys;
    if (!keysReply.isEmpty()) {
        const json k = parse(keysReply);
        if (k.is_array()) {
            for (const json& e : k) {
                if (e.is_string())
                    keys << enc(str(e));
            }
        }
    }
    // A device without attribute keys is no failure, and an empty key list is not sent.
    if (keys.isEmpty())
        return true;
    const QByteArray values = GetRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/values/attributes?keys=%2")
                                             .arg(enc(ADeviceID), keys.join(QLatin1Char(','))));
    d->ClientAttributes.Clear();
    if (values.isEmpty())
        return false;
    TQzAttributeList all;
    qz::cloud::ReadAttributes(values, all);
    for (const auto& a : all) {
        // The values come back without their scope, so client attributes are what remains after
        // removing names held as shared or server ones. With active on the server, limit shared
        // and fw in neither, only fw is kept. The filter uses the lists as they stand; scope 8
        // refreshes both beforehand.
        if (d->SharedAttributes.Exists(a->Name) || d->ServerAttributes.Exists(a->Name))
            continue;
        // Copied because the temporary list owns its entries and is destroyed on return.
        d->ClientAttributes.Add(std::make_unique<TQzAttributeValue>(*a));
    }
    return true;
}

// Asks for the signal names first and then for their values. An empty reply to either request
// counts as success and leaves the stored signals unchanged.
bool TDashboardRESTIntfV20::GetTelemetry(const QString& DevID)
{
    TQzDashboardDevice* d = m_devices.GetDeviceByID(DevID);
    if (!d)
        return false;
    const QByteArray keysReply
        = GetRequest(QStringLiteral("/api/plugins/telemetry/DEVICE/%1/keys/timeseries").arg(enc(DevID)));
    if (keysReply.isEmpty())
        return true;
    QString keys;
    const json k = parse(keysReply);
    if (k.is_array()) {
        for (const json& e : k) {
            if (e.is_string())
                keys += enc(str(e)) + QLatin1Char(',');
        }
    }
    const QByteArray values = GetRequest(
        QStringLiteral("/api/plugins/telemetry/DEVICE/%1/values/timeseries?keys=%2").arg(enc(DevID), keys));
    if (values.isEmpty())
        return true;
    std::vector<TQzTelemetryItem> items;
    qz::cloud::ReadTelemetry(values, items);
    // Moved in after the whole reply has been read, so a malformed one raises without damaging the
    // signals already held.
    d->TelemetrySignals = std::move(items);
    return true;
}
