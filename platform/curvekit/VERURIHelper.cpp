/*
 * Translates between date-times and the x positions of a curve control, which are seconds counted
 * from the earliest channel start. Nearly everything that takes a date-time subtracts that start
 * and multiplies by 86400, so the start is computed afresh from the channels at each call and a
 * position is only valid while they stay the same. Functions that place a range or a cursor by
 * time first switch the control to the absolute time axis. The debug level is the one state kept
 * here.
 */
#include "platform/curvekit/VERURIHelper.h"

#include <algorithm>
#include <cmath>

namespace qzc {

// Channels without samples count too; only empty items are skipped. Without a channel the result
// is 0, which SetCurveCursorTime takes as "nothing shown".
TDateTime curveStartTime(const ICurveControl& curve)
{
    const ICurveControl& c = curve;
    bool any = false;
    TDateTime start = 0;
    for (int i = 0; i < c.Count(); ++i) {
        const ChannelPtr& ch = c.Item(i).Data();
        if (!ch)
            continue;
        start = any ? std::min(start, ch->StartDateTime()) : ch->StartDateTime();
        any = true;
    }
    return start;
}

// Shifts each channel's own x range by its start offset before merging: a channel starting one
// minute after the earliest, with x from 0 to 10, covers 60 to 70. If no channel has a usable
// range the outputs stay untouched and the result is false.
bool curveDataRange(const ICurveControl& curve, double* xMin, double* xMax)
{
    const ICurveControl& c = curve;
    const TDateTime start = curveStartTime(curve);
    bool any = false;
    for (int i = 0; i < c.Count(); ++i) {
        const ChannelPtr& ch = c.Item(i).Data();
        // Written as a negated comparison so that a NaN limit is skipped as well.
        if (!ch || ch->length() == 0 || !(ch->XMin() <= ch->XMax()))
            continue;
        const double dx = (ch->StartDateTime() - start) * 86400.0;
        const double lo = ch->XMin() + dx, hi = ch->XMax() + dx;
        *xMin = any ? std::min(*xMin, lo) : lo;
        *xMax = any ? std::max(*xMax, hi) : hi;
        any = true;
    }
    return any;
}

} // namespace qzc

namespace {
int g_curveDebugLevel = 0;
}

qzc::CurveTime DateTimeToCurveTime(TDateTime value)
{
    return qzc::curveTimeFromDateTime(value);
}

TDateTime CurveTimeToDateTime(const qzc::CurveTime& time)
{
    qzc::CurveTime t = time;
    // Cuts instead of rounding: 0.1239 becomes 0.123.
    t.FractSecond = std::trunc(time.FractSecond * 1000.0) / 1000.0;
    if (!(time.FractSecond >= 0.0 && time.FractSecond < 1.0))
        t.FractSecond = time.FractSecond; // let the exact conversion refuse it
    return qzc::curveTimeToDateTimeExact(t);
}

TDateTime GetCurveStartTime(const qzc::ICurveControl& curve)
{
    return qzc::curveStartTime(curve);
}

void FixCurveXAxis(qzc::ICurveControl& curve)
{
    if (curve.XType() != VERURI_X_TIME_ABSOLUTE)
        curve.SetXType(VERURI_X_TIME_ABSOLUTE);
}

void ZoomCurveToTimeRange(qzc::ICurveControl& curve, TDateTime fromTime, TDateTime toTime)
{
    const TDateTime start = GetCurveStartTime(curve);
    const double lo = (fromTime - start) * 86400.0, hi = (toTime - start) * 86400.0;
    FixCurveXAxis(curve);
    if (hi - lo > 0) {
        curve.ZoomX(lo, hi);
        return;
    }
    // An empty or reversed range cannot be zoomed to, so the zoom is reset and the limits are set
    // directly.
    curve.ReZoom();
    curve.SetUpdateFlag(1);
    curve.Refresh();
    curve.SetXMinMax(lo, hi, VERURI_X_AUTO);
}

void ZoomCurveByFactor(qzc::ICurveControl& curve, double factor)
{
    if (curve.Count() == 0)
        return;
    double dataMin = 0, dataMax = 10;
    if (!qzc::curveDataRange(curve, &dataMin, &dataMax)) {
        dataMin = 0;
        dataMax = 10;
    }
    const double lo = curve.XAxisMin(), hi = curve.XAxisMax();
    // A factor above 1 widens the view: 10 to 20 with factor 2 gives 5 to 25, then cut to the data
    // range.
    const double centre = (lo + hi) / 2, half = (hi - lo) * factor / 2;
    const double a = std::clamp(centre - half, dataMin, dataMax);
    const double b = std::clamp(centre + half, dataMin, dataMax);
    curve.ZoomX(a, b);
}

void SetCurveInterpolateGaps(qzc::ICurveControl& curve, bool value)
{
    for (int i = 0; i < curve.Count(); ++i)
        curve.Item(i).SetInterpolateGap(value);
}

// Switches the other cursor off before turning one on, so both are not left active; an unknown
// mode changes no cursor.
void SetCurveCursorMode(qzc::ICurveControl& curve, int mode, bool fixAxis)
{
    if (fixAxis)
        FixCurveXAxis(curve);
    switch (mode) {
    case 0:
        if (curve.CursorSingle() > 0)
            curve.SetCursorSingle(0);
        if (curve.CursorDouble() > 0)
            curve.SetCursorDouble(0);
        break;
    case 1:
        if (curve.CursorDouble() > 0)
            curve.SetCursorDouble(0);
        if (curve.CursorSingle() == 0)
            curve.SetCursorSingle(1);
        break;
    case 2:
        if (curve.CursorSingle() > 0)
            curve.SetCursorSingle(0);
        if (curve.CursorDouble() == 0)
            curve.SetCursorDouble(1);
        break;
    default:
        break;
    }
}

void SetCurveCursorTime(qzc::ICurveControl& curve, int which, TDateTime time)
{
    const double lo = curve.XAxisMin(), hi = curve.XAxisMax();
    const TDateTime start = GetCurveStartTime(curve);
    double x = (time - start) * 86400.0;
    // A time outside the visible axis puts the cursor on the nearer edge.
    x = x < lo ? lo : x > hi ? hi : x;
    if (start <= 0)
        return;
    FixCurveXAxis(curve);
    if (which == 0) {
        if (curve.CursorSingle() > 0 || curve.CursorDouble() > 0)
            curve.SetCursorLeft(x);
    } else if (which == 1) {
        if (curve.CursorDouble() > 0)
            curve.SetCursorRight(x);
    }
}

void SetCurveDebugLevel(int level)
{
    g_curveDebugLevel = std::clamp(level, 0, 1);
}

int GetCurveDebugLevel()
{
    return g_curveDebugLevel;
}
