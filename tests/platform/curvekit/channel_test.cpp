/*
 * Checks how a channel stores samples and how a TDateTime converts to split calendar fields and
 * back. One test fills an equidistant and an x/y channel, sends the x/y data through SplitXY and
 * CreateXY, then shows that a copy is unaffected by a later append to its source. The other takes
 * one moment to CurveTime and back, then tries a long fraction and an impossible date.
 */
#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/qzcChannel.h"
#include "platform/curvekit/qzcError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qzc::Channel;

TEST(Channel, EquidistantAndXYSamples)
{
    Channel t;
    t.SetXDelta(0.5);
    t.SetXOffset(10);
    const std::vector<double> ys { 1, 2, 3 };
    t.AddPointsY(ys);
    t.AddPointY(4);
    EXPECT_EQ(t.length(), 4);
    // x is offset plus index times delta: 10 + 3 * 0.5 = 11.5.
    EXPECT_EQ(t.XAtIndex(3), 11.5);
    EXPECT_EQ(t.YAtIndex(2), 3);
    EXPECT_TRUE(std::isnan(t.YAtIndex(4)));
    EXPECT_EQ(t.XMin(), 10);
    EXPECT_EQ(t.XMax(), 11.5);

    Channel xy;
    xy.SetType(VERURI_CHANNEL_X_Y);
    const std::vector<double> xs { 0.0, 0.1, 0.3 }, y3 { 5, 6, 7, 8 };
    xy.AddPointsXY(xs, y3); // the shorter span counts
    xy.AddPointXY(0.2, 9);
    EXPECT_EQ(xy.length(), 4);
    // The appended x of 0.2 follows 0.3, which breaks the rising order but leaves the maximum at
    // 0.3.
    EXPECT_FALSE(xy.xAscending());
    EXPECT_EQ(xy.XMin(), 0.0);
    EXPECT_EQ(xy.XMax(), 0.3);

    // CreateXY / SplitXY give the same values back.
    Channel sx, sy;
    xy.SplitXY(sx, sy);
    Channel back;
    back.CreateXY(sx, sy);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.XAtIndex(i), xy.XAtIndex(i));
        EXPECT_EQ(back.YAtIndex(i), xy.YAtIndex(i));
    }

    // Copy is deep, and a copied-into channel never keeps its old revision.
    Channel c;
    const uint64_t before = c.revision();
    c.Copy(t);
    EXPECT_GT(c.revision(), before);
    t.AddPointY(99);
    EXPECT_EQ(c.length(), 4);
    EXPECT_THROW(t.SetType(5), qzc::ArgumentError);
}

TEST(CurveTime, ConversionsKeepOrTruncateMilliseconds)
{
    double day = 0;
    ASSERT_TRUE(qzc::encodeDate(2024, 3, 31, &day));
    // TDateTime counts days, so the seconds of the day are divided by 86400.
    const TDateTime dt = day + (10 * 3600 + 20 * 60 + 30.25) / 86400.0;
    const qzc::CurveTime t = DateTimeToCurveTime(dt);
    EXPECT_EQ(t.Year, 2024);
    EXPECT_EQ(t.Month, 3);
    EXPECT_EQ(t.Day, 31);
    EXPECT_EQ(t.Hour, 10);
    EXPECT_EQ(t.Minute, 20);
    EXPECT_EQ(t.Second, 30);
    EXPECT_EQ(t.FractSecond, 0.25);
    EXPECT_NEAR(CurveTimeToDateTime(t), dt, 1e-9 / 86400);

    qzc::CurveTime f = t;
    f.FractSecond = 0.9999; // truncated to 999 ms
    EXPECT_NEAR((CurveTimeToDateTime(f) - day) * 86400.0, 10 * 3600 + 20 * 60 + 30.999, 1e-6);

    qzc::CurveTime bad = t;
    // February 30 does not exist even in the leap year 2024.
    bad.Month = 2;
    bad.Day = 30;
    EXPECT_THROW(CurveTimeToDateTime(bad), qzc::ConvertError);
}
