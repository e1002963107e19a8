/*
 * Runs the free helper functions against a fake control, so that no widget or window is needed.
 * Each helper gets the fake through the ICurveControl interface; the fake notes some of the calls
 * as text and keeps axis limits, cursor flags and cursor positions as plain fields. The tests then
 * compare the noted calls, whose order counts, or the fields left behind. Times go in as TDateTime
 * days, while the axis and the cursors count seconds from the earliest channel start.
 */
#include "platform/curvekit/VERURIHelper.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A control that only records what the helpers ask of it.
class FakeCurve : public qzc::ICurveControl {
public:
    // Held by pointer, so a reference handed out by Item stays valid when the vector grows.
    std::vector<std::unique_ptr<qzc::Plot>> plots;
    QStringList calls;
    int xType = VERURI_X_STANDARD, updateFlag = 1, single = 0, dbl = 0;
    double left = 0, right = 0, axisMin = 0, axisMax = 10;

    // Two samples are enough to span a range: the first lies at x0 and the second at x0 + (x1 -
    // x0), so the data runs from x0 to x1.
    qzc::ChannelPtr addChannel(TDateTime start, double x0, double x1)
    {
        auto ch = std::make_shared<qzc::Channel>();
        ch->SetStartDateTime(start);
        ch->SetXOffset(x0);
        ch->SetXDelta(x1 - x0);
        ch->AddPointY(0);
        ch->AddPointY(1);
        plots.push_back(std::make_unique<qzc::Plot>(this, ch));
        return ch;
    }
    int Count() const override { return int(plots.size()); }
    qzc::Plot& Item(int i) const override { return *plots.at(size_t(i)); }
    void ReZoom() override { calls << QStringLiteral("ReZoom"); }
    // Besides noting the call, this moves the fake's axis, so tests can read the result of a zoom
    // from axisMin and axisMax. SetXMinMax below only notes its call.
    void ZoomX(double a, double b) override
    {
        calls << QStringLiteral("ZoomX %1 %2").arg(a).arg(b);
        axisMin = a;
        axisMax = b;
    }
    void SetXMinMax(double a, double b, int mode) override
    {
        calls << QStringLiteral("SetXMinMax %1 %2 %3").arg(a).arg(b).arg(mode);
    }
    void Refresh() override { calls << QStringLiteral("Refresh"); }
    int XType() const override { return xType; }
    void SetXType(int v) override
    {
        calls << QStringLiteral("XType %1").arg(v);
        xType = v;
    }
    int UpdateFlag() const override { return updateFlag; }
    void SetUpdateFlag(int v) override
    {
        calls << QStringLiteral("UpdateFlag %1").arg(v);
        updateFlag = v;
    }
    int CursorSingle() const override { return single; }
    void SetCursorSingle(int v) override { single = v; }
    int CursorDouble() const override { return dbl; }
    void SetCursorDouble(int v) override { dbl = v; }
    double CursorLeft() const override { return left; }
    void SetCursorLeft(double x) override { left = x; }
    double CursorRight() const override { return right; }
    void SetCursorRight(double x) override { right = x; }
    double XAxisMin() const override { return axisMin; }
    double XAxisMax() const override { return axisMax; }
};

constexpr TDateTime kStart = 45000.5;

} // namespace

TEST(VERURIHelper, StartTimeAndZoomToTimeRange)
{
    FakeCurve c;
    EXPECT_EQ(GetCurveStartTime(c), 0.0);
    // The later start is added first, so taking simply the first channel's start would fail here.
    c.addChannel(kStart + 1, 0, 100);
    c.addChannel(kStart, 0, 100);
    EXPECT_EQ(GetCurveStartTime(c), kStart);

    ZoomCurveToTimeRange(c, kStart + 10 / 86400.0, kStart + 20 / 86400.0);
    ASSERT_EQ(c.calls.size(), 2);
    EXPECT_EQ(c.calls[0], QStringLiteral("XType 2"));
    EXPECT_TRUE(c.calls[1].startsWith(QStringLiteral("ZoomX 10")));

    // An empty range re-zooms and sets an empty automatic range instead of zooming.
    c.calls.clear();
    ZoomCurveToTimeRange(c, 0, 0);
    // Time 0 lies 45000.5 * 86400 = 3888043200 seconds before kStart, and both ends of the range
    // get that same x.
    EXPECT_EQ(c.calls,
        (QStringList { QStringLiteral("ReZoom"), QStringLiteral("UpdateFlag 1"), QStringLiteral("Refresh"),
            QStringLiteral("SetXMinMax %1 %1 0").arg(-kStart * 86400.0) }));
}

TEST(VERURIHelper, ZoomByFactorStaysInsideTheData)
{
    struct Row {
        const char* name;
        double dataFrom, dataTo, factor, wantMin, wantMax;
    };
    // The axis starts at 10 to 20, so its centre is 15 and its width 10. Factor 2 gives 15 - 10 =
    // 5 to 25, cut to 8 to 22 for the narrow data; factor 0.5 gives 12.5 to 17.5.
    const Row rows[] = {
        { "zoom out inside wide data", 0, 100, 2, 5, 25 },
        { "zoom out clamped to narrow data", 8, 22, 2, 8, 22 },
        { "zoom in", 0, 100, 0.5, 12.5, 17.5 },
    };
    for (const Row& r : rows) {
        FakeCurve c;
        c.addChannel(kStart, r.dataFrom, r.dataTo);
        c.axisMin = 10;
        c.axisMax = 20;
        ZoomCurveByFactor(c, r.factor);
        EXPECT_EQ(c.axisMin, r.wantMin) << r.name;
        EXPECT_EQ(c.axisMax, r.wantMax) << r.name;
    }
    FakeCurve empty;
    ZoomCurveByFactor(empty, 2);
    EXPECT_TRUE(empty.calls.isEmpty());
}

TEST(VERURIHelper, CursorModesTimesGapsAndDebugLevel)
{
    FakeCurve c;
    SetCurveCursorTime(c, 0, 45000); // no plots: start time 0, nothing happens
    EXPECT_EQ(c.left, 0);
    EXPECT_TRUE(c.calls.isEmpty());

    c.addChannel(kStart, 0, 100);
    c.single = 1;
    SetCurveCursorMode(c, 2, false);
    EXPECT_EQ(c.single, 0);
    EXPECT_EQ(c.dbl, 1);
    EXPECT_EQ(c.xType, VERURI_X_STANDARD); // not fixed
    // Index 1 means the right cursor and 0 the left one; the time becomes 4 seconds from kStart.
    SetCurveCursorTime(c, 1, kStart + 4 / 86400.0);
    EXPECT_NEAR(c.right, 4, 1e-6);
    SetCurveCursorTime(c, 0, kStart + 400 / 86400.0); // clamped into the shown range
    // The fake's axis runs from 0 to 10 by default, so 400 seconds ends at 10.
    EXPECT_EQ(c.left, 10);
    SetCurveCursorMode(c, 1, true);
    EXPECT_EQ(c.single, 1);
    EXPECT_EQ(c.dbl, 0);
    EXPECT_EQ(c.xType, VERURI_X_TIME_ABSOLUTE);
    SetCurveCursorTime(c, 1, kStart); // the right cursor needs two cursors
    // With one cursor on, the request for kStart is ignored; otherwise the value would now be 0
    // instead of the earlier 4.
    EXPECT_NEAR(c.right, 4, 1e-6);
    SetCurveCursorMode(c, 0, false);
    EXPECT_EQ(c.single + c.dbl, 0);

    SetCurveInterpolateGaps(c, true);
    EXPECT_TRUE(c.Item(0).InterpolateGap());

    // The level is kept within 0 to 1, so 5 becomes 1 and -3 becomes 0.
    SetCurveDebugLevel(5);
    EXPECT_EQ(GetCurveDebugLevel(), 1);
    SetCurveDebugLevel(-3);
    EXPECT_EQ(GetCurveDebugLevel(), 0);
}
