#pragma once

// The kit's point in time, split into calendar fields, and its conversions to and from the
// programs' date-time value (days since 1899-12-30, the fraction being the time of day).

#include "platform/curvekit/qzcCurveTypes.h"

namespace qzc {

struct CurveTime {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    double FractSecond = 0.0; // fraction of a second, 0 <= f < 1

    bool operator==(const CurveTime&) const = default;
};

// Splits a date-time into its fields; the fraction of the second is rounded to whole milliseconds.
// A value outside the calendar gives its first or last day (NaN the time base).
CurveTime curveTimeFromDateTime(TDateTime value);

// The exact date-time of the fields (the fraction of the second is kept in full). Raises
// qzc::ConvertError for an invalid date or time.
TDateTime curveTimeToDateTimeExact(const CurveTime& t);

// Day count of a calendar date relative to 1899-12-30; false when the date is invalid.
bool encodeDate(int year, int month, int day, double* days);

// The calendar's years 1 to 9999 as date-time values: the range that dates are shown and read in.
constexpr double kFirstCalendarDay = -693593.0; // 0001-01-01
constexpr double kEndOfCalendar = 2958466.0; // 10000-01-01, just after the last day
inline bool isCalendarDateTime(TDateTime v)
{
    return v >= kFirstCalendarDay && v < kEndOfCalendar; // false for NaN
}

} // namespace qzc
