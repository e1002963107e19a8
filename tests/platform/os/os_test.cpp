/*
 * Checks the login name, the location query and the special folders. The name is compared with
 * what Python reads from the password database for the effective user, and the folder getters are
 * run with their environment variables redirected.
 */
#include "platform/os/qzSpecialFolders.h"
#include "platform/os/qzSystem.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

using namespace qz::os;

TEST(System, LoginUserNameAgreesWithThePasswordDatabase)
{
    QByteArray out;
    ASSERT_EQ(
        qztest::runPython(QStringLiteral("import os, pwd; print(pwd.getpwuid(os.geteuid()).pw_name)"), {}, &out), 0);
    EXPECT_EQ(loginUserName(), QString::fromLocal8Bit(out.trimmed()));
}

TEST(System, NoLocationSource)
{
    // Non-zero starting values show that a failed query still resets all three.
    double lat = 1, lon = 2, alt = 3;
    EXPECT_FALSE(computerLocation(lat, lon, alt));
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(alt, 0.0);
}

TEST(SpecialFolders, EnvironmentRedirectsEveryRoot)
{
    const struct {
        const char* var;
        QString (*get)();
    } roots[] = {
        { "QZ_LOCAL_DATA", localAppDataDir },
        { "QZ_ROAMING_DATA", roamingAppDataDir },
        { "QZ_COMMON_DATA", commonAppDataDir },
        { "QZ_DOCUMENTS", documentsDir },
        { "QZ_PUBLIC_DOCS", publicDocumentsDir },
    };
    for (const auto& r : roots) {
        const QByteArray saved = qgetenv(r.var);
        const bool wasSet = qEnvironmentVariableIsSet(r.var);
        // The doubled slash must be collapsed and the final one kept. The variable is restored
        // afterwards, with unset and empty told apart.
        qputenv(r.var, "/tmp/qz-test//x/");
        EXPECT_EQ(r.get(), QStringLiteral("/tmp/qz-test/x/")) << r.var;
        if (wasSet)
            qputenv(r.var, saved);
        else
            qunsetenv(r.var);
    }
    EXPECT_EQ(withTrailingSlash(QStringLiteral("a")), QStringLiteral("a/"));
    EXPECT_EQ(withTrailingSlash(QString()), QString());
}
