/*
 * Converts between day counts from 1899-12-30 and calendar fields, using Julian day numbers as the
 * common scale. Splitting pulls an out-of-range value into the calendar first and then works in
 * whole milliseconds; joining checks the fields, takes the day count from encodeDate and adds the
 * time of day unrounded.
 */
#include "platform/curvekit/qzcCurveTime.h"

#include "platform/curvekit/qzcError.h"

#include <QDate>

#include <cmath>

namespace qzc {

namespace {
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
}

bool encodeDate(int year, int month, int day, double* days)
{
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999)
        return false;
    *days = double(d.toJulianDay() - kEpochJulianDay);
    return true;
}

CurveTime curveTimeFromDateTime(TDateTime value)
{
    if (!isCalendarDateTime(value))
        value = std::isnan(value) ? 0.0 : value < kFirstCalendarDay ? kFirstCalendarDay : kEndOfCalendar - 1.0;
    // floor rather than truncation keeps the time of day positive before the base date: -0.25
    // becomes day -1 plus 0.75, which is 1899-12-29 18:00.
    double dayPart = std::floor(value);
    qint64 ms = std::llround((value - dayPart) * 86400000.0);
    // Rounding can fill the whole day, as with 23:59:59.9996; without the carry Hour would become
    // 24.
    if (ms >= 86400000) {
        ms -= 86400000;
        dayPart += 1.0;
    }
    const QDate d = QDate::fromJulianDay(kEpochJulianDay + qint64(dayPart));
    CurveTime t;
    t.Year = d.year();
    t.Month = d.month();
    t.Day = d.day();
    t.Hour = int(ms / 3600000);
    t.Minute = int(ms / 60000 % 60);
    t.Second = int(ms / 1000 % 60);
    t.FractSecond = double(ms % 1000) / 1000.0;
    return t;
}

TDateTime curveTimeToDateTimeExact(const CurveTime& t)
{
    double days = 0;
    if (!encodeDate(t.Year, t.Month, t.Day, &days))
        throw qzc::ConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    if (t.Hour < 0 || t.Hour > 23 || t.Minute < 0 || t.Minute > 59 || t.Second < 0 || t.Second > 59
        || !(t.FractSecond >= 0.0 && t.FractSecond < 1.0))
        throw qzc::ConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
    const double secs = t.Hour * 3600.0 + t.Minute * 60.0 + t.Second + t.FractSecond;
    return days + secs / 86400.0;
}

} // namespace qzc
