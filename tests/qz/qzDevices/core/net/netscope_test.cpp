// The loopback guard and the responsive waits.

#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(NetScope, LoopbackOnlyAllowsLoopbackTargetsAlone)
{
    struct Case {
        const char* host;
        bool allowed;
    };
    const Case cases[] = { { "127.0.0.1", true }, { "127.255.255.255", true }, { "127.3.4.5", true }, { "::1", true },
        { "::ffff:127.0.0.1", true }, { "localhost", true }, { "LOCALHOST", true }, { "192.0.2.1", false },
        { "255.255.255.255", false }, { "0.0.0.0", false }, { "::", false }, { "device.example", false },
        { "", false } };
    {
        // The inner braces end this guard before the second one is made, so the two settings never
        // overlap.
        qz::net::ScopedLoopbackOnly on(true);
        for (const Case& c : cases)
            EXPECT_EQ(qz::net::targetAllowed(QString::fromLatin1(c.host)), c.allowed) << c.host;
        for (const QString& a : qz::net::localIPv4Addresses())
            EXPECT_TRUE(qz::net::isLoopback(QHostAddress(a))) << a.toStdString();
    }
    // With the guard off even the empty name and the wildcard addresses pass.
    qz::net::ScopedLoopbackOnly off(false);
    for (const Case& c : cases)
        EXPECT_TRUE(qz::net::targetAllowed(QString::fromLatin1(c.host))) << c.host;
}

TEST(EventWait, EndsWhenTheConditionHoldsOrTheTimeHasPassed)
{
    bool flag = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { flag = true; });
    timer.start(30);
    QElapsedTimer t;
    t.start();
    qz::net::EventWait w(5000);
    w.wakeOn(&timer, &QTimer::timeout);
    EXPECT_TRUE(w.wait([&] { return flag; }));
    // Far below the 5000 ms limit, so the wait must have ended through the flag and not by running
    // out.
    EXPECT_LT(t.elapsed(), 2000);

    t.restart();
    qz::net::EventWait never(100);
    EXPECT_FALSE(never.wait([] { return false; }));
    // The 5 ms below the limit of 100 allow for timer rounding.
    EXPECT_GE(t.elapsed(), 95);
}

} // namespace
