#pragma once

// Helpers between the programs' date-times and a curve control: time objects, the start time of
// what a control shows, zooming to a time range or by a factor, cursors, gap interpolation and the
// curve debug level. X positions on a control are seconds after its earliest channel start.

#include "platform/curvekit/qzcCurveControl.h"
#include "platform/curvekit/qzcCurveTime.h"
#include "platform/curvekit/qzcCurveTypes.h"

// The time object of a date-time; FractSecond holds the milliseconds / 1000.
qzc::CurveTime DateTimeToCurveTime(TDateTime value);
// The date-time of a time object, milliseconds truncated; qzc::ConvertError for an invalid date.
TDateTime CurveTimeToDateTime(const qzc::CurveTime& time);
TDateTime GetCurveStartTime(const qzc::ICurveControl& curve);
void FixCurveXAxis(qzc::ICurveControl& curve);
void ZoomCurveToTimeRange(qzc::ICurveControl& curve, TDateTime fromTime, TDateTime toTime);
void ZoomCurveByFactor(qzc::ICurveControl& curve, double factor);
void SetCurveInterpolateGaps(qzc::ICurveControl& curve, bool value);
void SetCurveCursorMode(qzc::ICurveControl& curve, int mode, bool fixAxis);
void SetCurveCursorTime(qzc::ICurveControl& curve, int which, TDateTime time);
void SetCurveDebugLevel(int level);
int GetCurveDebugLevel();
