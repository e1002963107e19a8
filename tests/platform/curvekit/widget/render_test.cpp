/*
 * Draws channels into off-screen images and reads pixels back, so the checks look at the picture
 * itself. Where a curve's place matters, the y range is pinned with SetYMinMax and a Probe given
 * the same range turns values into pixels to look at. The later tests feed infinities, NaN and
 * doubles near the limits to rendering, view loading and the tick functions; there the demand is
 * mostly to finish with bounded, finite or non-empty results.
 */
#include "platform/curvekit/qzcError.h"
#include "platform/curvekit/widget/qzcAxisTicks.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "support/testutil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qzc;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kRed = 0x000000FF; // 0x00BBGGRR
const QSize kSize(800, 400);

// Builds a channel with an empty x vector, so a sample's x follows from its index and xDelta:
// index 5 at step 0.01 lies at 0.05. The name carries the sample count and is taken before ys is
// moved away.
ChannelPtr makeChannel(std::vector<double> ys, double xDelta = 1.0, const QString& unit = QStringLiteral("V"))
{
    auto ch = std::make_shared<Channel>();
    ch->SetName(QStringLiteral("K") + QString::number(ys.size()));
    ch->SetYUnit(unit);
    ch->SetColor(kRed);
    ch->SetXDelta(xDelta);
    ch->SetStartDateTime(45000.0);
    ch->setSamples({}, std::move(ys));
    return ch;
}

// Exact match: a pixel blended with the background, as antialiasing would leave it, does not count
// as red.
bool isRed(QRgb c)
{
    return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0;
}

// Pixel of a value in the single sub-window with fixed y range lo..hi.
struct Probe {
    // Held by reference, so x() follows the widget's current zoom, while area, lo and hi are fixed
    // when the Probe is made. lo and hi have to equal the range given to SetYMinMax.
    const CurveWidget& w;
    QRect area;
    double lo, hi;
    int x(double xv) const { return int(std::floor(w.xToPixel(xv, area))); }
    int y(double v) const
    {
        // hi falls on the top row and lo on the last row inside the area, hence height - 1. With
        // top 0, height 101 and range -1..2, the value 2 gives row 0, 0.5 gives row 50 and -1
        // gives row 100.
        return int(std::lround(area.top() + area.height() - 1 - (v - lo) / (hi - lo) * (area.height() - 1)));
    }
};

// Searches the square of 2r + 1 pixels around the point, so the default r = 1 forgives one pixel
// of rounding between Probe and painter. Keep points at least r pixels inside the image.
bool redNear(const QImage& img, int x, int y, int r = 1)
{
    for (int dx = -r; dx <= r; ++dx)
        for (int dy = -r; dy <= r; ++dy)
            if (isRed(img.pixel(x + dx, y + dy)))
                return true;
    return false;
}

} // namespace

TEST(CurveRender, OneSampleSpikeInTenMillionIsDrawn)
{
    // At most 800 columns share ten million samples, at least 12500 each, so drawing picked
    // samples would almost surely miss the spike. Each column has to keep its extremes.
    std::vector<double> y(10'000'000, 0.0);
    const size_t spike = 6'543'211;
    y[spike] = 1.0;
    CurveWidget w;
    w.AddChannel(makeChannel(std::move(y), 0.001));
    w.SetYMinMax(0, -1, 2);
    const QImage img = w.renderImage(kSize);
    const Probe p { w, w.dataRect(0, kSize), -1, 2 };
    const int col = p.x(spike * 0.001);
    EXPECT_TRUE(redNear(img, col, p.y(1.0))) << "spike top at column " << col;
    // Half height shows that the spike is joined to the base line, not left as a lone dot at its
    // top.
    EXPECT_TRUE(redNear(img, col, p.y(0.5)));
    // Elsewhere the line stays at 0: nothing at the spike's height two columns away.
    EXPECT_FALSE(redNear(img, col - 4, p.y(1.0)));
    EXPECT_FALSE(redNear(img, col + 4, p.y(1.0)));
    EXPECT_TRUE(redNear(img, p.area.left() + 10, p.y(0.0)));
}

TEST(CurveRender, GapBreaksTheLineUnlessInterpolated)
{
    struct Row {
        const char* name;
        size_t n;
    };
    // The two sizes cover both densities: at 100 samples each has several pixels, at a million
    // more than a thousand fall on one column.
    for (const Row& r : { Row { "sparse (pixels per sample)", 100 }, Row { "dense (samples per pixel)", 1'000'000 } }) {
        std::vector<double> y(r.n, 1.0);
        // The middle fifth becomes NaN: indexes 40 to 59 of 100. The probes below sit at x = 50,
        // inside the gap, and x = 20, on the line before it.
        for (size_t i = r.n * 4 / 10; i < r.n * 6 / 10; ++i)
            y[i] = kNaN;
        CurveWidget w;
        auto ch = makeChannel(std::move(y), 1.0);
        w.AddChannel(ch);
        w.SetYMinMax(0, 0, 2);
        const Probe p { w, w.dataRect(0, kSize), 0, 2 };
        QImage img = w.renderImage(kSize);
        const int inGap = p.x(double(r.n) * 0.5), before = p.x(double(r.n) * 0.2);
        EXPECT_TRUE(redNear(img, before, p.y(1.0))) << r.name;
        EXPECT_FALSE(redNear(img, inGap, p.y(1.0))) << r.name;
        // The flag changes how the gap is drawn but not the x mapping, so the columns worked out
        // above still hold for the second image.
        w.Item(0).SetInterpolateGap(true);
        img = w.renderImage(kSize);
        EXPECT_TRUE(redNear(img, inGap, p.y(1.0))) << r.name << " interpolated";
    }
}

TEST(CurveRender, StepsDrawAsSteps)
{
    CurveWidget w;
    w.AddChannel(makeChannel({ 0, 1, 0, 1 }, 1.0));
    w.SetYMinMax(0, -0.5, 1.5);
    w.ZoomX(0, 3);
    const Probe p { w, w.dataRect(0, kSize), -0.5, 1.5 };
    // Halfway between the samples 0 and 1 the two styles differ: a straight line is at 0.5 there,
    // a step still at 0.
    const int mid = p.x(0.5);
    QImage img = w.renderImage(kSize);
    EXPECT_TRUE(redNear(img, mid, p.y(0.5))) << "a solid line crosses half-way";
    EXPECT_FALSE(redNear(img, mid, p.y(0.0)));

    w.Item(0).SetLineStyle(VERURI_LINE_STEPS);
    img = w.renderImage(kSize);
    EXPECT_TRUE(redNear(img, mid, p.y(0.0))) << "the step holds the old value";
    EXPECT_FALSE(redNear(img, mid, p.y(0.5)));
    EXPECT_TRUE(redNear(img, p.x(1.0), p.y(0.5))) << "and rises at the next sample";
}

TEST(CurveRender, CursorsSitAtTheirX)
{
    CurveWidget w;
    // The samples span x = 0 to 9.99, so the zoom to 1..9 lies within the data.
    w.AddChannel(makeChannel(std::vector<double>(1000, 0.0), 0.01));
    w.SetXType(VERURI_X_TIME_ABSOLUTE);
    w.ZoomX(1, 9);
    w.SetCursorDouble(1);
    w.SetCursorLeft(2.5);
    w.SetCursorRight(7.25);
    const QImage img = w.renderImage(kSize);
    const QRect area = w.dataRect(0, kSize);
    const int row = area.top() + area.height() * 3 / 4;
    // Collects the columns in one row that have exactly a cursor's colour. The curve's own red is
    // 255, not 0xC0, so it cannot be mistaken for the left cursor. One hit each also proves that a
    // cursor is one pixel wide.
    std::vector<int> redCols, blueCols;
    for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb c = img.pixel(x, row);
        if (c == QColor(0xC0, 0, 0).rgb())
            redCols.push_back(x);
        if (c == QColor(0, 0x40, 0xC0).rgb())
            blueCols.push_back(x);
    }
    ASSERT_EQ(redCols.size(), 1u);
    ASSERT_EQ(blueCols.size(), 1u);
    // The view is 8 wide and starts at 1, so 2.5 lies at 1.5 / 8 = 0.1875 of the area's width and
    // 7.25 at 0.78125.
    EXPECT_EQ(redCols[0], int(std::floor(area.left() + (2.5 - 1) / 8 * area.width())));
    EXPECT_EQ(blueCols[0], int(std::floor(area.left() + (7.25 - 1) / 8 * area.width())));
    // The start is a day number plus a fraction of a day, here 10:20:00; adding x = 150 seconds
    // gives 10:22:30.
    EXPECT_EQ(formatX(VERURI_X_TIME_ABSOLUTE, 150.0, 45382.0 + (10 * 3600 + 20 * 60) / 86400.0, VERURI_LANG_GERMAN),
        QStringLiteral("31.03.2024 10:22:30.000"));
    const CurveTime t = w.CursorTimeLeft();
    EXPECT_EQ(t.Second, 2);
    EXPECT_EQ(t.FractSecond, 0.5);
}

TEST(CurveRender, SubWindowsByUnitAndNewSub)
{
    CurveWidget w;
    w.AddChannel(makeChannel({ 1, 2 }, 1, QStringLiteral("V")));
    w.AddChannel(makeChannel({ 1, 2, 3 }, 1, QStringLiteral("v")));
    auto amps = makeChannel({ 1 }, 1, QStringLiteral("A"));
    w.AddChannel(amps);
    // V and v share a sub-window, so units are matched without regard to case; A opens the second
    // one.
    EXPECT_EQ(w.subWindowCount(), 2);
    EXPECT_EQ(w.Item(1).Sub(), 0);
    w.AddChannel(makeChannel({ 5 }, 1, QStringLiteral("V")), VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    EXPECT_EQ(w.subWindowCount(), 3);
    // The A channel was alone in its sub-window, so that window goes too. The later one moves up
    // from index 2 to 1, and its channel from item 3 to item 2, which leaves Item(3) out of range.
    w.RemoveChannel(amps);
    EXPECT_EQ(w.subWindowCount(), 2);
    EXPECT_EQ(w.Item(2).Sub(), 1);
    const QRect top = w.dataRect(0, kSize), bottom = w.dataRect(1, kSize);
    EXPECT_LT(top.bottom(), bottom.top());
    EXPECT_THROW(w.Item(3), qzc::Error);
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Renders the view at its automatic range, at fixed ranges, with cursors, and every x type: the
// sanitizers see every index and pixel computed from the channel's values.
void renderEverywhere(CurveWidget& w)
{
    // Chosen to strain the arithmetic: the width of -1e308..1e308 overflows to infinity, 1e15 +
    // 1e-3 rounds back to 1e15 and leaves a range of zero width, and 1e-320 is denormal.
    const std::pair<double, double> ranges[]
        = { { 0, 10 }, { -1e308, 1e308 }, { 1e15, 1e15 + 1e-3 }, { 0, 1e-320 }, { -1e98, 1e98 } };
    for (int xType : { VERURI_X_STANDARD, VERURI_X_TIME_ABSOLUTE, VERURI_X_TIME_RELATIVE }) {
        w.SetXType(xType);
        // Drops the fixed range left by the previous x type, so that each type is also drawn at
        // its automatic range.
        w.ReZoom();
        w.SetCursorDouble(1);
        EXPECT_FALSE(w.renderImage(QSize(320, 200)).isNull());
        for (const auto& [a, b] : ranges) {
            w.ZoomX(a, b);
            w.SetCursorLeft(a);
            w.SetCursorRight(b);
            w.renderImage(QSize(320, 200));
        }
    }
}

} // namespace

// Channels whose times or values are extreme doubles (channels of a view come from recorded
// files as well as from the kit's container) draw without a fault at any range.
TEST(CurveRender, ExtremeTimesAndValuesDrawWithoutFault)
{
    struct Row {
        const char* name;
        double start, delta, offset;
        std::vector<double> ys;
    };
    // Each row spoils one or two inputs of the x or y computation. In the row with step and offset
    // 1e308, the second sample would already lie at 2e308, which overflows to infinity.
    const Row rows[] = {
        { "offset +inf", 45000, 0.001, kInf, { 1, 2, 3, 4 } },
        { "offset -inf", 45000, 0.001, -kInf, { 1, 2, 3, 4 } },
        { "offset NaN", 45000, 0.001, kNaN, { 1, 2, 3, 4 } },
        { "step +inf", 45000, kInf, 0, { 1, 2, 3 } },
        { "step NaN", 45000, kNaN, 0, { 1, 2, 3 } },
        { "step denormal", 45000, 1e-320, 0, std::vector<double>(5000, 1.0) },
        { "end beyond the largest double", 45000, 1e308, 1e308, { 1, 2, 3, 4 } },
        { "values infinite and NaN", 45000, 1, 0, { kInf, -kInf, kNaN, 1, kInf } },
        { "start far from the other channel", 1e300, 1, 0, { 1, 2 } },
        { "start NaN", kNaN, 1, 0, { 1, 2 } },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ch = makeChannel(r.ys);
        ch->SetStartDateTime(r.start);
        ch->SetXDelta(r.delta);
        ch->SetXOffset(r.offset);
        CurveWidget w;
        w.AddChannel(ch);
        w.AddChannel(makeChannel({ 0, 1, 2 })); // an ordinary channel beside it
        renderEverywhere(w);
    }
    // x/y channels with x values that are no numbers or lie at the ends of the doubles.
    auto xy = std::make_shared<Channel>();
    xy->SetType(VERURI_CHANNEL_X_Y);
    // The first list holds the x values, one for each y; the NaN sits between finite neighbours,
    // so it is met in the middle of the curve.
    xy->setSamples({ -kInf, -1e308, 0, kNaN, 1e308, kInf }, { 1, 2, 3, 4, 5, 6 });
    CurveWidget w;
    w.AddChannel(xy);
    renderEverywhere(w);
}

// Saved views from files: a range or cursor that is no number is not taken (the axis follows the
// data), a finite but absurd range is shown as it is, with plain ticks where no calendar reaches.
TEST(CurveRender, SavedViewsWithRangesBeyondReason)
{
    const QString dir = qztest::fixturePath(QStringLiteral("platform/curvekit/fixtures/"));
    {
        // The channel of this view starts at x = +inf; its reader refuses it, but the same channel
        // may come from elsewhere.
        auto ch = makeChannel({ 1, 2, 3, 4 }, 0.001);
        ch->SetXOffset(kInf);
        CurveWidget w;
        w.AddChannel(ch);
        ApdFile f;
        f.OpenForRead(dir + QStringLiteral("xoffset-infinite-view.apl"));
        w.LoadAPDSettings(f);
        EXPECT_EQ(w.XType(), VERURI_X_TIME_ABSOLUTE);
        // The range is not taken from the file, and the data offers no finite x either, yet the
        // axis limits have to come out finite.
        EXPECT_TRUE(w.xAuto());
        EXPECT_TRUE(std::isfinite(w.XAxisMin()) && std::isfinite(w.XAxisMax()));
        renderEverywhere(w);
    }
    {
        CurveWidget w;
        w.AddChannel(makeChannel({ 1, 2, 3, 4 }));
        ApdFile f;
        f.OpenForRead(dir + QStringLiteral("absolute-axis-1e98.apl"));
        w.LoadAPDSettings(f);
        EXPECT_EQ(w.XType(), VERURI_X_TIME_ABSOLUTE);
        // 1e98 is finite, so here the saved range is kept instead of falling back to the data.
        EXPECT_FALSE(w.xAuto());
        EXPECT_EQ(w.XAxisMax(), 1e98);
        EXPECT_FALSE(w.renderImage(kSize).isNull());
        const auto ticks = xTicks(VERURI_X_TIME_ABSOLUTE, 0, 1e98, w.startTime(), kSize.width(), VERURI_LANG_GERMAN);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks[1].label, QStringLiteral("1e+97")); // seconds: no calendar has such dates
    }
}

TEST(AxisTicks, SafeForAnyDouble)
{
    // Every ordered pair is tried, so the ranges include reversed, zero-width, infinite and NaN
    // ones.
    const double values[] = { 0, -1, 1e-320, 1e15, 1e98, -1e300, 1e308, -1e308, kInf, -kInf, kNaN };
    const double starts[] = { 45000.5, 0, -693593.0, 2958465.9, 1e300, -1e300, kNaN, kInf };
    for (int xType : { VERURI_X_STANDARD, VERURI_X_TIME_ABSOLUTE, VERURI_X_TIME_RELATIVE })
        for (double start : starts)
            for (double x0 : values)
                for (double x1 : values) {
                    const auto t = xTicks(xType, x0, x1, start, 800, VERURI_LANG_ENGLISH);
                    EXPECT_LE(t.size(), 1000u);
                    // The tolerance is a millionth of the range: for -1..0 a tick may lie between
                    // -1.000001 and 0.000001. With a NaN limit, or with x0 above x1, no position
                    // can pass, so the list has to be empty.
                    for (const AxisTick& k : t)
                        ASSERT_TRUE(k.pos >= x0 - (x1 - x0) * 1e-6 && k.pos <= x1 + (x1 - x0) * 1e-6)
                            << xType << " " << start << " " << x0 << " " << x1 << ": " << k.pos;
                    EXPECT_FALSE(formatX(xType, x0, start, VERURI_LANG_GERMAN).isEmpty());
                    EXPECT_LE(numberTicks(x0, x1, 10).size(), 1000u);
                }
}
