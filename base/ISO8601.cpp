/*
 * Converts between day-count date-time values and ISO 8601 texts. For writing, decode splits a
 * value into calendar parts and FormatIsoDateTime joins the parts that the flags ask for; the
 * Iso...ToStr functions only choose flags. For reading, the Try functions compare the text with
 * fixed patterns, check the ranges and merge the result into the caller's value; the IsoStrTo
 * functions wrap them and throw. Both directions share one rule for days before 1899-12-30: the
 * time of day counts away from zero, so decode and withTimeOfDay must change together.
 */
#include "base/ISO8601.h"

#include "base/qzTranslate.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr qint64 kJulianDayOfZero = 2415019; // 1899-12-30
constexpr qint64 kMSecsPerDay = 86400000;

struct Parts {
    // The defaults are the parts of value 0; decode returns them for NaN and infinity.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
};

// Whole days and the time of day as the programs read a date-time value: the time is the
// fraction of the day, also for days before 1899-12-30 (where it is the absolute fraction).
Parts decode(TDateTime value)
{
    Parts p;
    if (!std::isfinite(value))
        return p;
    qint64 days;
    qint64 ms;
    if (value >= 0) {
        // Rounding before the split lets a time that rounds up to midnight carry into the day:
        // 1.9999999999 becomes 172800000 ms, which is day 2 at 00:00 and not day 1 at 24:00.
        const qint64 total = std::llround(value * double(kMSecsPerDay));
        days = total / kMSecsPerDay;
        ms = total % kMSecsPerDay;
    } else {
        // Truncation goes towards zero: -5.25 gives day -5 and 0.25 of a day, 21600000 ms or
        // 06:00.
        days = qint64(std::trunc(value));
        ms = std::llround(std::fabs(value - std::trunc(value)) * double(kMSecsPerDay));
        // There is no carry on this side, so a fraction that rounds up to a full day is held at
        // 23:59:59.999; otherwise the hour would come out as 24.
        if (ms >= kMSecsPerDay)
            ms = kMSecsPerDay - 1;
    }
    const QDate d = QDate::fromJulianDay(days + kJulianDayOfZero);
    p.year = d.year();
    p.month = d.month();
    p.day = d.day();
    // 45296000 ms gives 12 hours, 754 % 60 = 34 minutes and 45296 % 60 = 56 seconds.
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

// Leaves `days` untouched when the date does not exist or the year is outside 1 to 9999.
// 2024-01-31 gives 45322.
bool encodeDate(int year, int month, int day, double& days)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    days = double(QDate(year, month, day).toJulianDay() - kJulianDayOfZero);
    return true;
}

// 24:00 and a second of 60 are refused. 06:00 gives 21600000 / 86400000 = 0.25.
bool encodeTime(int hour, int minute, int second, int msec, double& time)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    time = double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(kMSecsPerDay);
    return true;
}

// Fills with zeros up to `width`; a longer number is kept whole.
QString pad(int v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// Same length, a digit wherever the pattern has "9", the same character elsewhere.
bool matches(const QString& text, const char* pattern)
{
    const qsizetype n = qsizetype(std::strlen(pattern));
    // The equal length also keeps text.at(i) in range below.
    if (text.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (pattern[i] == '9') {
            // Only the ASCII digits count, not the digits of other scripts.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        } else if (c != QLatin1Char(pattern[i])) {
            return false;
        }
    }
    return true;
}

// A field of two digits at a 0-based position; anything that is no number gives 100 so that the
// range check fails.
int field(const QString& text, qsizetype pos, qsizetype len = 2)
{
    if (pos + len > text.size())
        return 100;
    bool ok = false;
    const int v = text.mid(pos, len).toInt(&ok);
    return ok ? v : 100;
}

// The text may carry its sign: "+01" gives 1 and "-05" gives -5.
bool readSignedInt(const QString& text, int& v)
{
    bool ok = false;
    v = text.toInt(&ok);
    return ok;
}

double fractionOfDay(TDateTime v)
{
    return std::fabs(v - std::trunc(v));
}

// Whole days and a time of day as one value: before 1899-12-30 the time counts away from zero,
// as decode reads it (-5.25 is 1899-12-25 06:00).
TDateTime withTimeOfDay(double days, double time)
{
    // A value between -1 and 0 truncates to zero days and takes the plus branch; decode reads
    // -0.25 and 0.25 as the same moment.
    return days < 0 ? days - time : days + time;
}

} // namespace

QString FormatIsoDateTime(TIsoFormatFlags flags, int bias, int dateTimeSeparator, TDateTime value, int decimalSeparator)
{
    // No flags, or iffBasic alone, means date and time. Other sets are taken as given, so
    // iffTimeZone alone writes just the designator.
    if (flags == 0)
        flags = iffDate | iffTime;
    else if (flags == iffBasic)
        flags = iffDate | iffTime | iffBasic;
    // The fraction is attached to the seconds, so it brings the time with it.
    if (flags & iffMilliseconds)
        flags |= iffTime;
    const bool basic = flags & iffBasic;
    const Parts p = decode(value);

    QString s;
    if (flags & iffDate) {
        const QString sep = basic ? QString() : QStringLiteral("-");
        s = pad(p.year, 4) + sep + pad(p.month, 2) + sep + pad(p.day, 2);
        if (flags & iffTime)
            s += dateTimeSeparator == 1 ? QLatin1Char(' ') : QLatin1Char('T');
    }
    if (flags & iffTime) {
        const QString sep = basic ? QString() : QStringLiteral(":");
        s += pad(p.hour, 2) + sep + pad(p.minute, 2) + sep + pad(p.second, 2);
    }
    if (flags & iffMilliseconds)
        s += (decimalSeparator == 1 ? QLatin1Char('.') : QLatin1Char(',')) + pad(p.msec, 3);
    if (flags & iffTimeZone) {
        if (bias == 0) {
            s += QLatin1Char('Z');
        } else {
            // The sign flips because the bias is UTC minus local time: -120 is written "+0200" and
            // 210 is written "-0330". The designator has no colon, in the extended form too.
            const int a = std::abs(bias);
            s += (bias > 0 ? QLatin1Char('-') : QLatin1Char('+')) + pad(a / 60, 2) + pad(a % 60, 2);
        }
    }
    return s;
}

QString IsoDateToStr(TDateTime value)
{
    return FormatIsoDateTime(iffDate | iffBasic, 0, 0, value, 0);
}

QString IsoTimeToStr(TDateTime value)
{
    return FormatIsoDateTime(iffTime | iffBasic, 0, 0, value, 0);
}

QString IsoDateTimeToStr(TDateTime value)
{
    return FormatIsoDateTime(iffDate | iffTime | iffBasic, 0, 0, value, 0);
}

QString IsoDateTimeWithOffset(TDateTime value)
{
    // The bias is taken at `value` itself, so a summer date gets the summer offset even when
    // written in winter.
    return FormatIsoDateTime(iffDate | iffTime | iffBasic | iffTimeZone, LocalTimeZoneBias(value), 0, value, 0);
}

int LocalTimeZoneBias(TDateTime value)
{
    return LocalTimeZoneBias(value, QTimeZone::systemTimeZone());
}

int LocalTimeZoneBias(TDateTime value, const QTimeZone& zone)
{
    // The local wall time as if it were UTC; the offsets that make it a real instant are the ones
    // in force around it. Where two fit (the repeated hour), the larger is daylight-saving time.
    const Parts p = decode(value);
    const QDateTime wall(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), Qt::UTC);
    // One day to each side gives the offsets before and after a change close to the wall time.
    const int before = zone.offsetFromUtc(wall.addDays(-1));
    const int after = zone.offsetFromUtc(wall.addDays(1));
    int best = 0;
    bool found = false;
    for (const int o : { before, after }) {
        // An offset fits when the instant it leads to really has that offset. For 02:30 in the
        // repeated hour of central Europe, 7200 and 3600 both fit and 7200 wins, giving -120. For
        // 02:30 in the spring gap neither fits, and `before` (3600) gives -60.
        if (zone.offsetFromUtc(wall.addSecs(-o)) == o && (!found || o > best)) {
            best = o;
            found = true;
        }
    }
    if (!found) // a local time in the gap of spring: the offset in force before it
        best = before;
    return -(best / 60);
}

// `value` is input as well as output, so the caller must set it first; it stays unchanged on
// failure.
bool TryIsoStrToDate(const QString& text, TDateTime& value)
{
    int y, m, d;
    // The pattern covers the whole text, so a mixed form such as "2024-0131" is refused.
    if (matches(text, "9999-99-99")) {
        y = field(text, 0, 4);
        m = field(text, 5);
        d = field(text, 8);
    } else if (matches(text, "99999999")) {
        y = field(text, 0, 4);
        m = field(text, 4);
        d = field(text, 6);
    } else {
        return false;
    }
    double days;
    if (!encodeDate(y, m, d, days))
        return false;
    // With 0.25 in `value`, "1899-12-25" gives -5.25: the old 06:00 on the new day.
    value = withTimeOfDay(days, fractionOfDay(value));
    return true;
}

// Cuts off the zone designator, then the fraction, and matches what remains. `value` changes only
// on success, but `bias` is reset at once and may already hold the designator's bias when the
// result is false.
bool TryIsoStrToTime(const QString& text, TDateTime& value, int& bias)
{
    bias = 0;
    QString s = text;

    qsizetype z = s.indexOf(QLatin1Char('Z'));
    if (z < 0)
        z = s.indexOf(QLatin1Char('z'));
    if (z >= 0) {
        s.remove(z, 1);
    } else {
        qsizetype sign = s.indexOf(QLatin1Char('+'));
        if (sign < 0)
            sign = s.indexOf(QLatin1Char('-'));
        if (sign >= 0) {
            QString tz = s.mid(sign);
            s.truncate(sign);
            // Without the colon "+01:00" and "+0100" are the same five characters; "+01" has three
            // and leaves the minutes at 0.
            tz.remove(QLatin1Char(':'));
            int minutes = 0;
            if (tz.size() == 5) {
                if (!readSignedInt(tz.right(2), minutes))
                    return false;
                // The hours are read with their sign, the minutes without, so the sign is applied
                // here. "-03:30" gives -30 and -3, hence a bias of 210; "-00:30" still gives 30.
                if (tz.at(0) == QLatin1Char('-'))
                    minutes = -minutes;
                tz.truncate(3);
            }
            if (tz.size() == 3) {
                int hours = 0;
                if (!readSignedInt(tz, hours))
                    return false;
                bias = -(hours * 60 + minutes);
            }
        }
    }

    QString fraction;
    bool hasFraction = false;
    qsizetype f = s.indexOf(QLatin1Char(','));
    if (f < 0)
        f = s.indexOf(QLatin1Char('.'));
    if (f >= 0) {
        fraction = s.mid(f + 1);
        hasFraction = true;
        s.truncate(f);
    }

    int h, m, sec = 0;
    bool withSeconds = true;
    // The fields are read at their places in the text as given (designator and fraction end it).
    if (matches(s, "99:99:99")) {
        // In "Z12:34:56" the remainder matches, but the field read from `text` is "Z1", which
        // gives 100 and fails the range check.
        h = field(text, 0);
        m = field(text, 3);
        sec = field(text, 6);
    } else if (matches(s, "999999")) {
        h = field(text, 0);
        m = field(text, 2);
        sec = field(text, 4);
    } else if (matches(s, "99:99")) {
        h = field(text, 0);
        m = field(text, 3);
        withSeconds = false;
    } else if (matches(s, "9999")) {
        h = field(text, 0);
        m = field(text, 2);
        withSeconds = false;
    } else {
        return false;
    }

    int ms = 0;
    if (hasFraction) {
        // A fraction needs seconds before it and exactly three digits: "12:34,500" and
        // "12:34:56,5" are refused.
        if (!withSeconds || !matches(fraction, "999"))
            return false;
        ms = fraction.toInt();
    }
    double t;
    if (!encodeTime(h, m, sec, ms, t))
        return false;
    value = withTimeOfDay(std::trunc(value), t);
    return true;
}

// Unlike the two parsers it calls, this one sets both results to 0 on failure; the locals keep a
// half-read text from reaching the caller.
bool TryIsoStrToDateTime(const QString& text, TDateTime& value, int& bias)
{
    value = 0;
    bias = 0;
    // The split comes first so that the hyphens of the date never meet the search for a zone sign.
    qsizetype split = text.indexOf(QLatin1Char('T'));
    if (split < 0)
        split = text.indexOf(QLatin1Char(' '));
    if (split < 0)
        return false;
    TDateTime v = 0;
    int b = 0;
    // The date goes first: it sets the whole days of `v`, which the time parser then keeps.
    if (!TryIsoStrToDate(text.left(split), v) || !TryIsoStrToTime(text.mid(split + 1), v, b))
        return false;
    value = v;
    bias = b;
    return true;
}

TDateTime IsoStrToDate(const QString& text)
{
    // Starting from 0 makes the result midnight of the date.
    TDateTime v = 0;
    if (!TryIsoStrToDate(text, v))
        throw ETextDataError(qz::_("\"%1\" ist kein gültiges ISO Datum.").arg(text));
    return v;
}

TDateTime IsoStrToTime(const QString& text, int& bias)
{
    // Starting from 0 leaves a pure time of day, from 0 up to but not including 1.
    TDateTime v = 0;
    if (!TryIsoStrToTime(text, v, bias))
        throw ETextDataError(qz::_("\"%1\" ist keine gültige ISO Zeit.").arg(text));
    return v;
}

TDateTime IsoStrToDateTime(const QString& text, int& bias)
{
    TDateTime v = 0;
    if (!TryIsoStrToDateTime(text, v, bias))
        throw ETextDataError(qz::_("\"%1\" ist kein gültiges ISO Datum/Zeit.").arg(text));
    return v;
}
