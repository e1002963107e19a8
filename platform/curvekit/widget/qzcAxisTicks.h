#pragma once

// Tick positions and labels of the curve widget's axes: numbers in 1-2-5 steps, and time axes
// whose steps adapt from years down to microseconds (absolute dates or times relative to the start).

#include "platform/curvekit/qzcCurveTypes.h"

#include <QString>

#include <vector>

namespace qzc {

struct AxisTick {
    double pos; // axis value (x seconds or y value)
    QString label; // first label row
    QString label2; // second row (the date where it changes); may be empty
};

// A range an axis can show: finite ends, lo < hi and a finite span.
bool isShowableRange(double lo, double hi);
// Makes [lo, hi] showable: NaN ends give the fallback, infinite ends and ends beyond +-1e300 are
// cut there, and an empty range is widened around its value.
void makeShowableRange(double& lo, double& hi, double fallbackLo, double fallbackHi);

// At most about maxTicks ticks in 1-2-5 steps between lo and hi.
std::vector<AxisTick> numberTicks(double lo, double hi, int maxTicks);

// Ticks of an x axis in seconds after `start`. xType is VERURI_X_STANDARD, _TIME_RELATIVE or
// _TIME_ABSOLUTE; widthPx decides how many labels fit.
std::vector<AxisTick> xTicks(int xType, double x0, double x1, TDateTime start, int widthPx, int language);

// The step chosen for a time axis, in seconds (months and years as 30.44 and 365.25 days).
double timeStepFor(double span, int maxTicks);

// Text of a value for read-outs (cursor values, deltas).
QString formatValue(double v);
// Text of an x position for read-outs, in the axis' own way.
QString formatX(int xType, double x, TDateTime start, int language);

} // namespace qzc
