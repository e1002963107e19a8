/*
 * Checks how qz::guarded turns an exception of any kind into a false result and one report, and
 * what text and class name a qz exception carries.
 */
#include "base/qzException.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(Guarded, CatchesAndReportsEveryKindOfException)
{
    QStringList seen;
    qz::setErrorReporter([&](const QString& ctx, const QString& msg) { seen << ctx + QStringLiteral(": ") + msg; });
    EXPECT_TRUE(qz::guarded(QStringLiteral("ok"), [] {}));
    EXPECT_FALSE(qz::guarded(QStringLiteral("a"), [] { throw qz::EConvertError(QStringLiteral("Ungültig")); }));
    EXPECT_FALSE(qz::guarded(QStringLiteral("b"), [] { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(qz::guarded(QStringLiteral("c"), [] { throw 42; }));
    // The reporter writes into the local list, so it is removed first: the ASSERT below may leave
    // the test early.
    qz::setErrorReporter({});
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], QStringLiteral("a: Ungültig"));
    EXPECT_EQ(seen[1], QStringLiteral("b: boom"));
    EXPECT_EQ(seen[2], QStringLiteral("c: Unbekannter Fehler"));
}

TEST(Exception, KeepsGermanMessageAndClassName)
{
    const qz::EReadError e(QStringLiteral("Lesefehler: Größe überschritten"));
    EXPECT_EQ(e.message(), QStringLiteral("Lesefehler: Größe überschritten"));
    EXPECT_EQ(e.className(), QStringLiteral("EReadError"));
    EXPECT_STREQ(e.what(), "Lesefehler: Größe überschritten");
    // Seen through its base class, the object still gives the name of the class it was created as.
    const qz::EStreamError& base = e;
    EXPECT_EQ(base.className(), QStringLiteral("EReadError"));
}
