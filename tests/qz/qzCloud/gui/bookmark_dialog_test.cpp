// The bookmark dialog offscreen: address normalised, the checks of "Ok" in their order, the
// warning for credentials over plain http, lower-case user names, and the roles loaded from the
// shared loopback server.

#include "platform/widgets/qzPrompts.h"
#include "qz/qzCloud/gui/vrkDlgEditCloudServerBookmark.h"
#include "qz/qzCloud/http/qzHttpClient.h"
#include "support/httpsrv/httpServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Kind = qz::ScriptedPrompts::CallKind;

// The cases are chosen so that one check at a time can refuse: the row with a password but no user
// has a valid https address, and the ftp row has no credentials.
TEST(CloudGuiBookmark, OkChecksInOrder)
{
    EXPECT_EQ(NormalizeServerURL("  HTTPS://h///  "), "HTTPS://h");

    struct Case {
        const char* url;
        const char* user;
        const char* password;
        bool accepted;
        const char* message; // first words of the message, "" for none
    };
    const Case cases[] = {
        { "  ", "", "", false, "Bitte eine Server-URL eintragen!" },
        { "https://h", "", "pw", false, "Sie müssen einen Benutzernamen" },
        { "ftp://h", "", "", false, "Die Server-URL muss mit" },
        { "HTTPS://h///", "u", "pw", true, "" },
        { "http://h", "", "", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        qz::ScriptedPrompts prompts;
        // Prompts, guard and dialog are made anew for each row, so messages do not add up across
        // rows. They are destroyed in reverse order: the dialog first, then the guard, then the
        // prompts it refers to.
        qz::ScopedPrompts guard(prompts);
        TFormEditServerBookmark d;
        d.SetValues(QString::fromUtf8(c.url), QString::fromUtf8(c.user), QString::fromUtf8(c.password), false, {});
        EXPECT_EQ(d.TryAccept(), c.accepted);
        const QStringList msgs = prompts.texts(Kind::Message);
        // ASSERT_EQ leaves the test when the count is not one, so msgs[0] below is not read from
        // an empty list.
        if (*c.message)
            ASSERT_EQ(msgs.size(), 1) << msgs.join('|').toStdString();
        if (*c.message)
            EXPECT_TRUE(msgs[0].startsWith(QString::fromUtf8(c.message))) << msgs[0].toStdString();
        else
            EXPECT_TRUE(msgs.isEmpty());
    }
}

TEST(CloudGuiBookmark, CredentialsOverHttpNeedConfirmation)
{
    for (qz::PromptButton answer : { qz::pbNo, qz::pbYes }) {
        qz::ScriptedPrompts prompts;
        prompts.answerQuestion(answer);
        qz::ScopedPrompts guard(prompts);
        TFormEditServerBookmark d;
        d.SetValues("http://h/", "u", "pw", false, {});
        EXPECT_EQ(d.TryAccept(), answer == qz::pbYes);
        EXPECT_EQ(prompts.texts(Kind::Question).size(), 1);
        EXPECT_EQ(d.URL(), "http://h");
    }
}

TEST(CloudGuiBookmark, UserNameLowerCase)
{
    TFormEditServerBookmark d;
    d.show();
    // Real key events are sent, so the conversion is tested on the path of typed text and not
    // through SetValues.
    QTest::keyClicks(d.UserEdit(), "MaxMuster");
    EXPECT_EQ(d.User(), "maxmuster");
}

TEST(CloudGuiBookmark, RolesFromTheServer)
{
    qztest::HttpServer server;
    server.reply("POST", "/api/noauth/authorization", 200,
        R"([{"authority":"TENANT_ADMIN","enabled":true,"tenant":{"name":"Nord","id":"1"}},)"
        R"({"authority":"CUSTOMER_USER","enabled":true,"tenant":{"name":"Sued","id":"2"}}])",
        "application/json");
    ASSERT_TRUE(server.start());
    // The setup is static and so applies to the role requests of both dialogs below, until the
    // last line of the test replaces it with an empty function. It clears the proxy so that the
    // requests go straight to the loopback server.
    TFormEditServerBookmark::SetRoleClientSetup([](qz::http::THttpClient& c) { c.setProxy({}); });

    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts guard(prompts);
    TFormEditServerBookmark d;
    // The last argument is the role to preselect. "sued" finds the tenant "Sued" whatever its
    // case, and Role() then returns the server's spelling.
    d.SetValues(server.url(), "u", "pw", false, "sued");
    ASSERT_TRUE(d.RolesVisible());
    ASSERT_EQ(d.RoleBox()->count(), 2);
    EXPECT_EQ(d.RoleBox()->itemText(0), "TENANT_ADMIN - Nord");
    EXPECT_EQ(d.Role(), "Sued");
    EXPECT_EQ(server.requests().at(0).body, R"({"username":"u","password":"pw"})");

    // A cloud bookmark has no role controls; a failed load tells the user.
    TFormEditServerBookmark cloud;
    cloud.SetValues(server.url(), "u", "pw", false, {});
    EXPECT_FALSE(cloud.RolesVisible());
    EXPECT_EQ(cloud.Role(), "");
    // No handler is registered for this address, so the load fails. The list compared below covers
    // the whole test, so its single entry also proves that the successful load and the cloud
    // dialog showed no message.
    d.UrlEdit()->setText(server.url() + "/nowhere");
    EXPECT_FALSE(d.LoadRoles());
    EXPECT_EQ(prompts.texts(Kind::Message),
        QStringList({ "Rollen konnten nicht vom Server geladen werden! Bitte Verbindungseinstellungen prüfen." }));
    TFormEditServerBookmark::SetRoleClientSetup({});
}

} // namespace
