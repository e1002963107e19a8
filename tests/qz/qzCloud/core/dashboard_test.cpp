// The dashboard REST client and the dashboard-backed device list against the shared loopback
// server.

#include "qz/qzCloud/core/qzCloudDevicesDashboard.h"
#include "qz/qzCloud/core/qzDashboardREST.h"

#include "../cloud_log_lines.h"
#include "base/qzException.h"
#include "cloud_test_helpers.h"
#include "support/httpsrv/httpServer.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <atomic>

using qztest::HttpRequestRecord;
using qztest::HttpServer;

namespace {

// The entry for "System" has no authorityId, which decides the login body sent for that role; the
// string "junk" tests that entries which are not objects are skipped.
const char* kRoles
    = R"(["junk", {"authority":"TENANT_ADMIN","enabled":true,"authorityId":{"entityType":"TENANT","id":"auth-1"},
 "tenant":{"name":"Firma","id":"ten-1"}}, {"authority":"SYS_ADMIN","enabled":true,"tenant":{"name":"System","id":"ten-0"}}])";
const char* kToken = "jwt-SECRET-token";

// The whole header value must match, so a token without the "Bearer " prefix fails as well.
bool bearerOk(const HttpRequestRecord& r)
{
    return r.header("X-Authorization") == std::string("Bearer ") + kToken;
}

// The dashboard's routes; resources answer 401 without the bearer token.
void dashboardRoutes(HttpServer& srv)
{
    // The role list is answered without looking at the credentials, so a test can fail on the
    // choice of role before any login is tried.
    srv.reply("POST", "/api/noauth/authorization", 200, kRoles, "application/json");
    // Only a body holding the right password gets the token; any other gets 401 and a JSON
    // message.
    srv.on("POST", "/api/auth/login", [](const HttpRequestRecord& r, httplib::Response& res) {
        if (r.body.find("pw-SECRET") == std::string::npos) {
            res.status = 401;
            res.set_content(R"({"message":"Invalid username or password"})", "application/json");
            return;
        }
        res.set_content(std::string(R"({"token":")") + kToken + R"(","refreshToken":"r"})", "application/json");
    });
    // `srv` is captured by reference because this lambda runs only inside dashboardRoutes. The
    // inner handler outlives that call, so it keeps its own copy of `body`; `type` may stay a
    // pointer since it points to string literals.
    auto guarded
        = [&srv](const char* method, const char* path, std::string body, const char* type = "application/json") {
              srv.on(method, path, [body, type](const HttpRequestRecord& r, httplib::Response& res) {
                  if (!bearerOk(r)) {
                      res.status = 401;
                      return;
                  }
                  res.set_content(body, type);
              });
          };
    guarded("GET", "/api/auth/user",
        R"({"id":{"id":"u1"},"email":"a@b.de","firstName":"A","lastName":"B","name":"a@b.de","createdTime":5})");
    // Two groups, "All" (g1) and "Root" (g2), in this order: the tests address the root group as
    // Items(1).
    guarded("GET", "/api/entity-groups/entity-type/DEVICE",
        R"([{"name":"All","id":{"id":"g1","entityType":"ENTITY_GROUP"},"createdTime":1,"groupType":"DEVICE",
            "tenantId":{"id":"ten-1","entityType":"TENANT"},"groupId":{"id":"gg1","entityType":"X"},"contextId":{"id":"c","entityType":"Y"}},
           {"name":"Root","id":{"id":"g2","entityType":"ENTITY_GROUP"},"createdTime":2,"groupType":"DEVICE",
            "tenantId":{"id":"ten-1","entityType":"TENANT"},"groupId":{"id":"gg2","entityType":"X"},"contextId":{"id":"c","entityType":"Y"}}])");
    const std::string dev = R"({"id":{"id":"d1"},"name":"Kran Nord","type":"logger","createdTime":1000,
        "tenantId":{"id":"ten-1","entityType":"TENANT"},"isPublic":false,"label":"L","additionalInfo":{"description":"x"}})";
    // Both groups deliver the same device d1, so a client that added one entry per group would end
    // up with two devices instead of one.
    guarded("GET", "/api/device/entity-group/g1", "[" + dev + "]");
    guarded("GET", "/api/device/entity-group/g2", "[" + dev + "]");
    // The credentialsId is the link between the two lists: SN2 is the ID of the last device of
    // deviceListXml(3), whose IDs run from SN0 to SN2. That is how dashboard device d1 gives its
    // name to that entry.
    guarded("GET", "/api/device/d1/credentials", R"({"credentialsId":"SN2","id":{"id":"cred-1"}})");
    guarded("GET", "/API/devices/list", cloudtest::deviceListXml(3), "application/xml");
    // d9 has no credentials route here, so only d1 can be tied to a serial number; the <empty/>
    // element stands for a data entry without name or id.
    guarded("GET", "/api/tenants/ten-1/devices",
        "<TextPageData><data><d><name>Kran "
        "Nord</name><id><id>d1</id></id></d><d><name>Fremd</name><id><id>d9</id></id></d>"
        "<empty/></data></TextPageData>",
        "application/xml");
}

std::unique_ptr<TDashboardRESTIntfV20> restFor(const HttpServer& srv, const QString& tenant = QStringLiteral("Firma"))
{
    auto rest = std::make_unique<TDashboardRESTIntfV20>(
        srv.url(), QStringLiteral("anna"), QStringLiteral("pw-SECRET"), tenant);
    // The hook has to be set before Connect, which sends the first requests.
    rest->OnConfigureClient = cloudtest::loopbackClient();
    return rest;
}

} // namespace

TEST(Dashboard, RolesSkipNonObjectsAndNeedAUser)
{
    HttpServer srv;
    srv.reply("POST", "/api/noauth/authorization", 200, R"(["junk", {"authority":"TENANT_ADMIN","enabled":true}])");
    ASSERT_TRUE(srv.start());
    TDashboardRoleList roles;
    // The server is already running, so the empty request list below shows that a missing user is
    // refused locally and not by a failed connection.
    EXPECT_FALSE(TDashboardRESTIntfV20::GetAllUserRoles(
        {}, QStringLiteral("pw"), roles, srv.url(), cloudtest::loopbackClient()));
    EXPECT_TRUE(srv.requests().empty());
    // The quote in the password must reach the server escaped; unescaped it would end the JSON
    // string early. The expected body is a raw string, so its backslash is meant literally.
    EXPECT_TRUE(TDashboardRESTIntfV20::GetAllUserRoles(
        QStringLiteral("anna"), QStringLiteral("p\"w"), roles, srv.url(), cloudtest::loopbackClient()));
    // Two array entries came back, but "junk" is no object and leaves no role.
    ASSERT_EQ(roles.Count(), 1);
    EXPECT_TRUE(roles.Items(0)->IsTenantAdmin());
    const auto reqs = srv.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body, R"({"username":"anna","password":"p\"w"})");
}

TEST(Dashboard, LoginBodyPerRoleAndTheUser)
{
    cloudtest::LogLines log;
    HttpServer srv;
    dashboardRoutes(srv);
    ASSERT_TRUE(srv.start());
    for (const char* tenant : { "Firma", "System" }) {
        SCOPED_TRACE(tenant);
        // The server is shared by both rounds; without clearing, the second round would count six
        // requests and check the bodies of the first.
        srv.clearRequests();
        auto rest = restFor(srv, QString::fromLatin1(tenant));
        ASSERT_TRUE(rest->Connect());
        EXPECT_EQ(rest->AuthToken(), QString::fromLatin1(kToken));
        ASSERT_NE(rest->User(), nullptr);
        EXPECT_EQ(rest->User()->UserID, QStringLiteral("u1"));
        const auto reqs = srv.requests();
        // Connect sends the role list, the login and the user query in this order, so index 1 is
        // the login and index 2 the first request that carries the token.
        ASSERT_EQ(reqs.size(), 3u);
        EXPECT_EQ(reqs[1].path, "/api/auth/login");
        // "Firma" was listed with authorityId auth-1 and sends it along; "System" was listed
        // without one, and the key is then left out rather than sent empty.
        const std::string expected = std::string(tenant) == "Firma"
            ? R"({"username":"anna","password":"pw-SECRET","authorityId":"auth-1"})"
            : R"({"username":"anna","password":"pw-SECRET"})";
        EXPECT_EQ(reqs[1].body, expected);
        EXPECT_TRUE(bearerOk(reqs[2]));
    }
    // The role list is delivered, but no tenant in it has this name, so Connect throws instead of
    // logging in without a role.
    auto none = restFor(srv, QStringLiteral("Unbekannt"));
    try {
        none->Connect();
        ADD_FAILURE() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Keine Rolle selektiert!"));
    }
    // Password and token both contain "SECRET", so this one search covers the two.
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
}

TEST(Dashboard, BaseUrlDropsEveryTrailingSlash)
{
    TDashboardRESTIntfV20 rest(QStringLiteral("http://h//"), {}, {}, {});
    EXPECT_EQ(rest.BaseURL(), QStringLiteral("http://h//")); // the constructor keeps it
    rest.SetBaseURL(QStringLiteral("http://h//"));
    EXPECT_EQ(rest.BaseURL(), QStringLiteral("http://h"));
}

TEST(Dashboard, DevicesGroupsDeleteAttributesAndErrors)
{
    HttpServer srv;
    dashboardRoutes(srv);
    // The captured id picks the status: d1 answers 204 and d2 answers 200, both without a body, so
    // the client can tell them apart by the status alone.
    srv.on("DELETE", "/api/device/(d[12])",
        [](const HttpRequestRecord& r, httplib::Response& res) { res.status = r.matches[0] == "d1" ? 204 : 200; });
    // The attribute routes do not check the token themselves; that is why the test looks at the
    // bearer header of the recorded request.
    srv.reply("POST", "/api/plugins/telemetry/DEVICE/d1/attributes/SHARED_SCOPE", 200, "");
    srv.reply("DELETE", "/api/plugins/telemetry/DEVICE/d1/SHARED_SCOPE", 200, "");
    // The blanks around the text are there to show that the exception message carries the trimmed
    // body.
    srv.reply("GET", "/api/plugins/telemetry/DEVICE/d1/keys/timeseries", 403, "  verboten  ");
    ASSERT_TRUE(srv.start());
    auto rest = restFor(srv);
    ASSERT_TRUE(rest->Connect());
    ASSERT_TRUE(rest->GetDevices());
    ASSERT_EQ(rest->DeviceGroups().Count(), 2);
    EXPECT_TRUE(rest->DeviceGroups().Items(1)->IsRootGroup());
    ASSERT_EQ(rest->Devices().Count(), 1);
    TQzDashboardDevice* d = rest->Devices().Items(0);
    EXPECT_EQ(d->Name, QStringLiteral("Kran Nord"));
    EXPECT_EQ(d->Description, QStringLiteral("x"));
    EXPECT_TRUE(d->IsInGroup); // met again in the second group
    // The group met last wins: d1 was found in g1 first and ends up assigned to g2.
    EXPECT_EQ(d->DeviceGroup, rest->DeviceGroups().Items(1));
    EXPECT_EQ(rest->GetDeviceCredential(QStringLiteral("d1")), QStringLiteral("SN2"));

    srv.clearRequests();
    EXPECT_TRUE(rest->AddSharedAttribute(QStringLiteral("d1"), QStringLiteral("gain \"x\""), 3.14159));
    EXPECT_TRUE(rest->AddSharedAttribute(QStringLiteral("d1"), QStringLiteral("on"), true));
    EXPECT_TRUE(rest->AddSharedAttribute(QStringLiteral("d1"), QStringLiteral("n"), 42));
    // The route for d1 would answer 200, so this false comes from the client, which refuses an
    // empty value.
    EXPECT_FALSE(rest->AddSharedAttribute(QStringLiteral("d1"), QStringLiteral("s"), QString()));
    EXPECT_FALSE(rest->AddSharedAttribute(QStringLiteral("nope"), QStringLiteral("s"), QStringLiteral("v")));
    EXPECT_TRUE(rest->DeleteSharedAttribute(QStringLiteral("d1"), QStringLiteral("a b&c")));
    auto reqs = srv.requests();
    // Three accepted attributes and one deletion make four; neither of the two refused calls left
    // a request.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].body, R"({"gain \"x\"":3.14159})");
    EXPECT_EQ(reqs[1].body, R"({"on":true})");
    EXPECT_EQ(reqs[2].body, R"({"n":42})");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_TRUE(bearerOk(reqs[0]));
    // The key must be percent-encoded: a bare "&" would end the value, and the server would see
    // the key "a b" and a second parameter "c".
    EXPECT_EQ(reqs[3].target, "/api/plugins/telemetry/DEVICE/d1/SHARED_SCOPE?keys=a%20b%26c");
    QByteArray out;
    // Python's repr prints the shortest text that gives the same double, so a body with rounding
    // digits such as 3.1415899999 would show up here.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import json,sys; v=json.loads(sys.stdin.read()); print(repr(v['k']))"),
                  {}, &out, qz::cloud::SharedAttributeBody(QStringLiteral("k"), 3.14159)),
        0);
    EXPECT_EQ(out.trimmed(), "3.14159");

    try {
        rest->GetTelemetry(QStringLiteral("d1"));
        ADD_FAILURE() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(
            e.message(), QStringLiteral("REST Response exception!\r\n\r\nStatusCode: 403\r\n\r\nContent: verboten"));
    }

    // 200 is no deletion: the device stays; 204 removes it.
    EXPECT_FALSE(rest->DeleteDevice(QStringLiteral("d2")));
    EXPECT_EQ(rest->Devices().Count(), 1);
    EXPECT_TRUE(rest->DeleteDevice(QStringLiteral("d1")));
    // The group routes still deliver d1, so the empty list cannot come from fetching the devices
    // again.
    EXPECT_EQ(rest->Devices().Count(), 0);
}

TEST(DashboardList, FirstUseLogsInOnceThenRenewsAfterFifteenMinutes)
{
    cloudtest::LogLines log;
    HttpServer srv;
    dashboardRoutes(srv);
    ASSERT_TRUE(srv.start());
    // The extra "/" and the lower-case "firma" are deliberate: the slash must not double in the
    // request path, and the role must be found whatever the case of the tenant name.
    auto base = CreateCloudDevices(
        srv.url() + QStringLiteral("/"), QStringLiteral("anna"), QStringLiteral("pw-SECRET"), QStringLiteral("firma"));
    auto* list = dynamic_cast<TCloudDevicesDashboard*>(base.get());
    ASSERT_NE(list, nullptr);
    list->OnConfigureClient = cloudtest::loopbackClient();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // `now` is captured by reference, so changing the variable moves the list's clock without
    // waiting.
    list->Clock = [&] { return now; };

    QString text;
    EXPECT_TRUE(list->Request(QStringLiteral("API/devices/list"), text));
    EXPECT_FALSE(text.isEmpty());
    auto paths = [&] {
        std::vector<std::string> p;
        for (const auto& r : srv.requests())
            p.push_back(r.method + " " + r.path);
        return p;
    };
    // The role list once, then one login and the resource (one "/" after the bookmark).
    EXPECT_EQ(paths(),
        (std::vector<std::string> {
            "POST /api/noauth/authorization", "POST /api/auth/login", "GET /API/devices/list" }));
    EXPECT_TRUE(bearerOk(srv.requests().back()));

    srv.clearRequests();
    // 959 seconds are still 15 whole minutes, and the old token is used without a login.
    now = now.addSecs(15 * 60 + 59);
    EXPECT_TRUE(list->Request(QStringLiteral("API/devices/list"), text));
    EXPECT_EQ(paths(), (std::vector<std::string> { "GET /API/devices/list" }));

    srv.clearRequests();
    // The time counts from the login, not from the last request, which was one second ago. At 960
    // seconds the login is repeated, but the role list is not fetched again.
    now = now.addSecs(1); // 16 minutes since the login
    EXPECT_TRUE(list->Request(QStringLiteral("API/devices/list"), text));
    EXPECT_EQ(paths(), (std::vector<std::string> { "POST /api/auth/login", "GET /API/devices/list" }));
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
}

TEST(DashboardList, DevicesTakeTheDashboardNames)
{
    cloudtest::LogLines log;
    HttpServer srv;
    dashboardRoutes(srv);
    ASSERT_TRUE(srv.start());
    auto base
        = CreateCloudDevices(srv.url(), QStringLiteral("anna"), QStringLiteral("pw-SECRET"), QStringLiteral("Firma"));
    base->OnConfigureClient = cloudtest::loopbackClient();
    EXPECT_TRUE(base->RequestDevices());
    ASSERT_EQ(base->Count(), 3);
    // No dashboard device has the credential SN0, so this entry keeps the name from the device
    // list.
    EXPECT_EQ(base->Items(0)->Name, QStringLiteral("Gerät 0"));
    EXPECT_EQ(base->Items(2)->Name, QStringLiteral("Kran Nord")); // its access token is SN2
    bool tenantListAsked = false;
    for (const auto& r : srv.requests())
        tenantListAsked |= r.target == "/api/tenants/ten-1/devices?limit=-1&travenor=true";
    EXPECT_TRUE(tenantListAsked);
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
    // The serial number serves as the device's access token, so it must stay out of the log like
    // the password.
    EXPECT_FALSE(log.contains(QStringLiteral("SN2")));
}

TEST(DashboardList, UnmatchedRoleIsLoggedWithTheUrl)
{
    cloudtest::LogLines log;
    HttpServer srv;
    dashboardRoutes(srv);
    ASSERT_TRUE(srv.start());
    auto base
        = CreateCloudDevices(srv.url(), QStringLiteral("anna"), QStringLiteral("pw-SECRET"), QStringLiteral("Niemand"));
    base->OnConfigureClient = cloudtest::loopbackClient();
    // Unlike Connect, which throws for an unknown role, the device list returns false, stays empty
    // and reports the reason through the log.
    EXPECT_FALSE(base->RequestDevices());
    EXPECT_EQ(base->Count(), 0);
    const QStringList errors = log.at(lml_error);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors[0], QStringLiteral("Keine Rolle selektiert! (URL=%1/API/devices/list)").arg(srv.url()));
    EXPECT_FALSE(log.contains(QStringLiteral("SECRET")));
}
