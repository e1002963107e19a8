#pragma once

// Conversions between the date-time value (days since 1899-12-30 00:00, see qzTypes.h) and the
// time stamps of files and devices. Readers call these per sample, so they are inline.
//
// Whole-number results (milliseconds, nanoseconds) are formed in long double (80-bit extended
// precision on x86-64) and rounded to the nearest integer, ties to even, under the default
// rounding mode. Results in seconds and date-time values stay floating-point.
//
// A value outside the range of a signed 64-bit count (or NaN) has no meaningful count; the result
// is then unspecified (INT64_MIN on x86-64), never undefined behaviour.

#include "base/qzTypes.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>

namespace qz {

inline constexpr TDateTime UnixEpochDateTime = 25569.0; // 1970-01-01 00:00
inline constexpr TDateTime Epoch1980DateTime = 29221.0; // 1980-01-01 00:00
inline constexpr double SecondsPerDay = 86400.0;
inline constexpr int64_t MSecsPerDay = 86400000;

// The system clock's UTC date and time, to the millisecond.
TDateTime NowUtc();
// The local wall-clock date and time, to the millisecond (UTC plus the zone offset of the moment).
TDateTime NowLocal();

inline TDateTime UnixSecondsToDateTime(double s)
{
    return UnixEpochDateTime + s / SecondsPerDay;
}

inline double DateTimeToUnixSeconds(TDateTime d)
{
    return (d - UnixEpochDateTime) * SecondsPerDay;
}

inline TDateTime Seconds1980ToDateTime(double s)
{
    return Epoch1980DateTime + s / SecondsPerDay;
}

inline double DateTimeToSeconds1980(TDateTime d)
{
    return (d - Epoch1980DateTime) * SecondsPerDay;
}

// Every signed 64-bit count is exact in long double; the quotient and the sum are each rounded to
// extended precision, the result once more to double.
inline TDateTime UnixMsToDateTime(int64_t ms)
{
    return static_cast<TDateTime>(
        static_cast<long double>(UnixEpochDateTime) + static_cast<long double>(ms) / 86400000.0L);
}

inline TDateTime UnixNsToDateTime(int64_t ns)
{
    return static_cast<TDateTime>(
        static_cast<long double>(UnixEpochDateTime) + static_cast<long double>(ns) / 86400000000000.0L);
}

namespace detail {

// Rounds to the nearest integer, ties to even, under the default rounding mode. On x86-64 the
// x87 store does that in one instruction (llrintl is a library call there, because of errno).
inline int64_t roundToInt64(long double x)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    long long r;
    __asm__("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return static_cast<int64_t>(r);
#else
    return static_cast<int64_t>(std::llrint(x));
#endif
}

} // namespace detail

// The difference to the epoch is exact; the product with the unit count per day is rounded to
// extended precision and then to the nearest integer, ties to even.
inline int64_t DateTimeToUnixMs(TDateTime d)
{
    const long double days = static_cast<long double>(d) - static_cast<long double>(UnixEpochDateTime);
    return detail::roundToInt64(days * 86400000.0L);
}

inline int64_t DateTimeToUnixNs(TDateTime d)
{
    const long double days = static_cast<long double>(d) - static_cast<long double>(UnixEpochDateTime);
    return detail::roundToInt64(days * 86400000000000.0L);
}

// The wall-clock date and time of a QDateTime (in its own time spec, no zone applied) as a
// date-time value; an invalid QDateTime gives 0. Before 1899-12-30 the fraction still counts the
// time of day forward (-1.25 is 1899-12-29 06:00), as the date-time value defines it.
TDateTime QDateTimeToDateTime(const QDateTime& dt);

} // namespace qz
