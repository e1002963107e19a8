// Calendar arithmetic of the date-time value and the FormatDateTime pattern engine.

#include "base/qzFormat.h"

#include <QDate>

#include <cmath>
#include <cstdint>

namespace qz {

namespace {

// Turns a date-time value, a floating-point count of days with the time of day as its fraction,
// into calendar fields and back, and writes or reads it as text. Decoding and formatting both go
// through split and decompose, so they share one rounding to the millisecond and one range check.
// DateTimeFormatter decomposes the value once and then walks the pattern, calling itself for the
// locale's own patterns. Parsing runs the other way: a Scanner is moved over the text by scanDate
// and then scanTime, whose results come from TryEncodeDate and TryEncodeTime and are joined at the
// end.
constexpr int64_t msPerDay = 86400000;
constexpr int64_t unixEpochDays = 25569; // 1970-01-01 as a date-time value

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls at the very end, where it shifts no month start.
    y -= m <= 2;
    // Subtracting 399 makes the division round down for negative years, which keeps yoe within 0
    // to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The 153/5 formula gives the days before a month counted from March: April is 1, (153 + 2) /
    // 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 2000-03-01 has era 5 and doe 0, so the result is 5 * 146097 - 719468 = 11017.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Exact inverse of daysFromCivil, with the same March-based years and 400-year eras. Day 11017
// becomes 730485, which is era 5 with doe 0, and comes back as 2000-03-01.
void civilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before dividing by 365. On the last day of a
    // four-year run, doe 1460, this gives 1459 / 365 = 3 and not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the previous March-based year, so they get their
    // calendar year back here.
    year = static_cast<int>(y + (month <= 2));
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must already be within 1 to 12, since it indexes the table directly; TryEncodeDate
// checks it before calling.
int daysInMonth(int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The day number and the time of day in whole milliseconds. The time is rounded to the
// millisecond first, so 23:59:59.9999 becomes 00:00 of the next day instead of a "second 60".
// For negative values the fraction is still the time of day (its absolute value).
struct Split {
    int64_t day = 0;
    int64_t ms = 0;
};

// The fraction is taken from the value truncated toward zero, so -1.25 is day -1 with 0.25 of a
// day, 06:00 on 1899-12-29.
Split split(TDateTime dt)
{
    Split s;
    // Must come before the cast: NaN, infinity or a huge value has no valid integer conversion.
    // The limit also keeps the computed year well inside an int.
    if (!std::isfinite(dt) || std::fabs(dt) > 1e9)
        throw EConvertError(QStringLiteral("Ungültiger Datum-Zeit-Wert"));
    const double whole = std::trunc(dt);
    s.day = static_cast<int64_t>(whole);
    s.ms = std::llround(std::fabs(dt - whole) * static_cast<double>(msPerDay));
    // The fraction is below 1, so rounding can reach a full day at most and the remainder is then
    // 0. Adding 1 is the next calendar day for negative day numbers too.
    if (s.ms >= msPerDay) {
        s.ms -= msPerDay;
        s.day += 1;
    }
    return s;
}

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 1; // 1 = Sunday
};

// Single source of the calendar fields for the Decode functions, DayOfWeek and the formatter. It
// raises EConvertError through split when the value is not finite or out of range.
Parts decompose(TDateTime dt)
{
    const Split s = split(dt);
    Parts p;
    civilFromDays(s.day - unixEpochDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(s.ms / 3600000);
    p.minute = static_cast<int>(s.ms / 60000 % 60);
    p.second = static_cast<int>(s.ms / 1000 % 60);
    p.msec = static_cast<int>(s.ms % 1000);
    // The second modulo makes the negative remainders of early dates positive. Day 1, 1899-12-31,
    // gives 0 + 1 = Sunday; day -8 gives -2, then 5, then 6 = Friday.
    p.dayOfWeek = static_cast<int>(((s.day + 6) % 7 + 7) % 7) + 1; // day 0 was a Saturday
    return p;
}

// Pads with leading zeros but never shortens: 7 with two digits is "07", 123 with one digit stays
// "123".
QString number(int v, int minDigits)
{
    QString s = QString::number(v);
    if (s.size() < minDigits)
        s.prepend(QString(minDigits - s.size(), QLatin1Char('0')));
    return s;
}

bool startsWithCi(const QString& s, int i, const char* what)
{
    const QLatin1String w(what);
    return QStringView(s).mid(i).startsWith(w, Qt::CaseInsensitive);
}

// Collects output in m_out across nested append calls. The format settings are held by reference
// and must outlive the object.
class DateTimeFormatter {
public:
    DateTimeFormatter(TDateTime dt, const FormatSettings& fs)
        : m_p(decompose(dt))
        , m_fs(fs)
    {
    }

    QString result() const { return m_out; }

    // Handles one token per round; each case must move i forward itself or the loop would not end.
    // The last token and the 12-hour flag are local, so a nested locale pattern neither inherits
    // them nor changes them for its caller.
    void append(const QString& f, int depth = 0)
    {
        if (depth > 2) // "c" inside the locale's own patterns must not recurse forever
            return;
        const int n = f.size();
        int i = 0;
        QChar lastToken;
        bool use12Hour = false;
        while (i < n) {
            const QChar starter = f[i];
            QChar token = starter.toUpper();
            if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
                // Separators and quoted text do not touch lastToken, so the "mm" in "hh:mm" is
                // still seen as following the hour. As it is then stored as N, a later "mm" means
                // the month again.
                if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                    token = QLatin1Char('N');
                lastToken = token;
            }
            // Consumes a run of the same character and returns its length. The comparison is
            // case-sensitive, so "Mm" is two tokens of length 1, although both mean the month.
            auto count = [&]() {
                int c = 1;
                ++i;
                while (i < n && f[i] == starter) {
                    ++c;
                    ++i;
                }
                return c;
            };
            switch (token.unicode()) {
            case 'Y': {
                const int c = count();
                // One or two letters give the two-digit year, three or more give at least four
                // digits: 2007 is "07" or "2007".
                m_out += c <= 2 ? number(m_p.year % 100, 2) : number(m_p.year, 4);
                break;
            }
            case 'M': {
                const int c = count();
                if (c <= 2)
                    m_out += number(m_p.month, c);
                else if (c == 3)
                    m_out += m_fs.ShortMonthNames[static_cast<size_t>(m_p.month - 1)];
                else
                    m_out += m_fs.LongMonthNames[static_cast<size_t>(m_p.month - 1)];
                break;
            }
            case 'D': {
                const int c = count();
                if (c <= 2)
                    m_out += number(m_p.day, c);
                else if (c == 3)
                    m_out += m_fs.ShortDayNames[static_cast<size_t>(m_p.dayOfWeek - 1)];
                else if (c == 4)
                    m_out += m_fs.LongDayNames[static_cast<size_t>(m_p.dayOfWeek - 1)];
                else if (c == 5)
                    append(m_fs.ShortDateFormat, depth + 1);
                else
                    append(m_fs.LongDateFormat, depth + 1);
                break;
            }
            case 'H': {
                const int c = count();
                // A 12-hour clock when an am/pm marker follows before the next hour.
                bool quoted = false;
                // Looks ahead without moving i. Quoted text is passed over, so an "a" or "h"
                // inside a literal neither switches the clock nor ends the search.
                for (int k = i; k < n; ++k) {
                    const QChar ch = f[k];
                    if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
                        quoted = !quoted;
                    } else if (!quoted && (ch == QLatin1Char('a') || ch == QLatin1Char('A'))) {
                        if (startsWithCi(f, k, "am/pm") || startsWithCi(f, k, "a/p") || startsWithCi(f, k, "ampm"))
                            use12Hour = true;
                        break;
                    } else if (!quoted && (ch == QLatin1Char('h') || ch == QLatin1Char('H'))) {
                        break;
                    }
                }
                int h = m_p.hour;
                if (use12Hour)
                    h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
                m_out += number(h, std::min(c, 2));
                break;
            }
            case 'N': {
                const int c = count();
                m_out += number(m_p.minute, std::min(c, 2));
                break;
            }
            case 'S': {
                const int c = count();
                m_out += number(m_p.second, std::min(c, 2));
                break;
            }
            case 'Z': {
                const int c = count();
                m_out += number(m_p.msec, std::min(c, 3));
                break;
            }
            case 'T': {
                const int c = count();
                // A single "t" uses the short time pattern, a longer run the long one.
                append(c == 1 ? m_fs.ShortTimeFormat : m_fs.LongTimeFormat, depth + 1);
                break;
            }
            case 'C': {
                count();
                append(m_fs.ShortDateFormat, depth + 1);
                // A value at exactly midnight, after rounding to the millisecond, prints as the
                // date alone; TryStrToDateTime reads such a text back as midnight.
                if (m_p.hour != 0 || m_p.minute != 0 || m_p.second != 0 || m_p.msec != 0) {
                    m_out += QLatin1Char(' ');
                    append(m_fs.LongTimeFormat, depth + 1);
                }
                break;
            }
            case 'A': {
                const bool pm = m_p.hour >= 12;
                if (startsWithCi(f, i, "am/pm")) {
                    // The marker is copied out of the pattern, so its case is kept: "AM/PM" gives
                    // "PM" and "am/pm" gives "pm" in the afternoon. Only "ampm" uses the locale's
                    // strings.
                    m_out += f.mid(pm ? i + 3 : i, 2);
                    i += 5;
                } else if (startsWithCi(f, i, "a/p")) {
                    m_out += f.mid(pm ? i + 2 : i, 1);
                    i += 3;
                } else if (startsWithCi(f, i, "ampm")) {
                    m_out += pm ? m_fs.TimePMString : m_fs.TimeAMString;
                    i += 4;
                } else if (startsWithCi(f, i, "aaaa")) {
                    m_out += m_fs.LongDayNames[static_cast<size_t>(m_p.dayOfWeek - 1)];
                    i += 4;
                } else if (startsWithCi(f, i, "aaa")) {
                    m_out += m_fs.ShortDayNames[static_cast<size_t>(m_p.dayOfWeek - 1)];
                    i += 3;
                } else {
                    m_out += starter;
                    ++i;
                }
                break;
            }
            case '/':
                m_out += m_fs.DateSeparator;
                ++i;
                break;
            case ':':
                m_out += m_fs.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                const int close = f.indexOf(starter, i + 1);
                // Without a closing quote the literal runs to the end of the pattern, and i then
                // lies past n, which ends the loop.
                const int end = close < 0 ? n : close;
                m_out += f.mid(i + 1, end - i - 1);
                i = end + 1;
                break;
            }
            default:
                m_out += starter;
                ++i;
                break;
            }
        }
    }

private:
    Parts m_p;
    const FormatSettings& m_fs;
    QString m_out;
};

} // namespace

// ---- encode and decode --------------------------------------------------------------------------

bool TryEncodeDate(int year, int month, int day, TDateTime& dt)
{
    // The order matters: the month is checked before daysInMonth uses it as an index. On failure
    // dt is left unchanged. 1900-02-29 is refused, 2000-02-29 accepted.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return false;
    dt = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + unixEpochDays);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& dt)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    // Built in whole milliseconds and divided only once, so 18:00 is 64800000 / 86400000 = 0.75.
    // Neither 24:00 nor a second 60 is accepted.
    const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    dt = static_cast<double>(ms) / static_cast<double>(msPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime dt = 0;
    if (!TryEncodeDate(year, month, day, dt))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    return dt;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime dt = 0;
    if (!TryEncodeTime(hour, minute, second, msec, dt))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
    return dt;
}

// Raises EConvertError if either half is invalid. 1899-12-29 06:00 is -1 and 0.25, giving -1.25,
// the form split expects.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, minute, second, msec);
    // Before 1899-12-30 the value is negative but its fraction still counts forward in the day.
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    const Parts p = decompose(dt);
    year = p.year;
    month = p.month;
    day = p.day;
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec)
{
    const Parts p = decompose(dt);
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.msec;
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec)
{
    const Parts p = decompose(dt);
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    msec = p.msec;
}

int DayOfWeek(TDateTime dt)
{
    return decompose(dt).dayOfWeek;
}

// ---- formatting ---------------------------------------------------------------------------------

QString FormatDateTime(const QString& pattern, TDateTime dt, const FormatSettings& fs)
{
    DateTimeFormatter f(dt, fs);
    // An empty pattern means "c": short date, plus the long time unless it is midnight.
    f.append(pattern.isEmpty() ? QStringLiteral("c") : pattern);
    return f.result();
}

QString DateTimeToStr(TDateTime dt, const FormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), dt, fs);
}

QString DateToStr(TDateTime dt, const FormatSettings& fs)
{
    // Five "d" select the locale's short date pattern.
    return FormatDateTime(QStringLiteral("ddddd"), dt, fs);
}

QString TimeToStr(TDateTime dt, const FormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("tt"), dt, fs);
}

// ---- parsing ------------------------------------------------------------------------------------

namespace {

// Cursor over a text it only refers to, so that string must outlive it. The reading methods skip
// blanks first and do not restore them on failure; callers that want to try something else save
// pos() and go back with setPos().
class Scanner {
public:
    explicit Scanner(const QString& s)
        : m_s(s)
    {
    }
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i] == QLatin1Char(' '))
            ++m_i;
    }
    bool atEnd() const { return m_i >= m_s.size(); }
    int pos() const { return m_i; }
    void setPos(int p) { m_i = p; }
    bool number(int& v, int* digits = nullptr)
    {
        skipBlanks();
        int n = 0;
        long long r = 0;
        // Nine digits at most, so the value always fits an int. Further digits stay in the text
        // for the next read, which normally makes the parse fail.
        while (m_i < m_s.size() && m_s[m_i].unicode() >= '0' && m_s[m_i].unicode() <= '9' && n < 9) {
            r = r * 10 + (m_s[m_i].unicode() - '0');
            ++m_i;
            ++n;
        }
        if (n == 0)
            return false;
        v = static_cast<int>(r);
        if (digits)
            *digits = n;
        return true;
    }
    bool sep(QChar c)
    {
        skipBlanks();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    bool word(const QString& w)
    {
        skipBlanks();
        // An empty marker would match everywhere, so it is refused; a locale may have no am/pm
        // texts.
        if (!w.isEmpty() && QStringView(m_s).mid(m_i).startsWith(w, Qt::CaseInsensitive)) {
            m_i += w.size();
            return true;
        }
        return false;
    }

private:
    const QString& m_s;
    int m_i = 0;
};

enum class DateOrder { DMY, MDY, YMD };

// Only the order of the first d, m and y in the pattern counts: "yyyy-mm-dd" is YMD, "m/d/yyyy" is
// MDY. Whatever fits neither test is DMY.
DateOrder dateOrder(const QString& shortDateFormat)
{
    const QString f = shortDateFormat.toLower();
    const int d = f.indexOf(QLatin1Char('d'));
    const int m = f.indexOf(QLatin1Char('m'));
    const int y = f.indexOf(QLatin1Char('y'));
    if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m))
        return DateOrder::YMD;
    if (m >= 0 && d >= 0 && m < d)
        return DateOrder::MDY;
    return DateOrder::DMY;
}

// Reads two or three numbers in the locale's order; without a third one the current year is used.
// On failure the scanner is back where it started, so the caller can try the same text as a time.
bool scanDate(Scanner& sc, const FormatSettings& fs, TDateTime& date)
{
    const int start = sc.pos();
    int n1 = 0, n2 = 0, n3 = 0, d1 = 0, d3 = 0;
    if (!sc.number(n1, &d1) || !sc.sep(fs.DateSeparator) || !sc.number(n2)) {
        sc.setPos(start);
        return false;
    }
    const int thisYear = QDate::currentDate().year();
    bool three = false;
    const int afterTwo = sc.pos();
    if (sc.sep(fs.DateSeparator) && sc.number(n3, &d3))
        three = true;
    else
        sc.setPos(afterTwo);
    int y = thisYear, m = 0, d = 0, yearDigits = 4;
    switch (dateOrder(fs.ShortDateFormat)) {
    case DateOrder::DMY:
        d = n1;
        m = n2;
        if (three) {
            y = n3;
            yearDigits = d3;
        }
        break;
    case DateOrder::MDY:
        m = n1;
        d = n2;
        if (three) {
            y = n3;
            yearDigits = d3;
        }
        break;
    case DateOrder::YMD:
        if (three) {
            y = n1;
            yearDigits = d1;
            m = n2;
            d = n3;
        } else {
            m = n1;
            d = n2;
        }
        break;
    }
    // The number of digits typed decides, not the value alone: "07" gets a century added, while
    // "0007" stays year 7.
    if (yearDigits <= 2 && y <= 99) {
        y += thisYear / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < thisYear - fs.TwoDigitYearCenturyWindow)
            y += 100;
    }
    // Rewinding here matters when date and time share a separator: "14.30" read as day 14, month
    // 30 is refused and can then be read as 14:30.
    if (!TryEncodeDate(y, m, d, date)) {
        sc.setPos(start);
        return false;
    }
    return true;
}

// Accepts hours and minutes, optional seconds and a fraction, and an optional am/pm marker. It
// does not rewind on failure, as its caller gives up then.
bool scanTime(Scanner& sc, const FormatSettings& fs, TDateTime& time)
{
    int h = 0, mi = 0, s = 0, ms = 0;
    if (!sc.number(h))
        return false;
    if (sc.sep(fs.TimeSeparator)) {
        if (!sc.number(mi))
            return false;
        if (sc.sep(fs.TimeSeparator)) {
            if (!sc.number(s))
                return false;
            if (sc.sep(fs.DecimalSeparator) || sc.sep(QLatin1Char('.'))) {
                int digits = 0;
                if (!sc.number(ms, &digits) || digits > 3)
                    return false;
                // The digits are a decimal fraction, so they are scaled to milliseconds: ".5" is
                // 500 and ".05" is 50. More than three digits were refused above.
                for (; digits < 3; ++digits)
                    ms *= 10;
            }
        }
    } else {
        // A bare number is a time only with an am/pm marker ("3 PM").
        const int p = sc.pos();
        if (!(sc.word(fs.TimeAMString) || sc.word(fs.TimePMString) || sc.word(QStringLiteral("AM"))
                || sc.word(QStringLiteral("PM"))))
            return false;
        // The marker was only looked for; going back lets the common code below read it and adjust
        // the hour.
        sc.setPos(p);
    }
    bool am = false, pm = false;
    if (sc.word(fs.TimeAMString) || sc.word(QStringLiteral("AM")))
        am = true;
    else if (sc.word(fs.TimePMString) || sc.word(QStringLiteral("PM")))
        pm = true;
    if (am || pm) {
        // With a marker the hour must be 1 to 12, so "14 PM" fails. 12 AM becomes 0, 12 PM stays
        // 12 and 3 PM becomes 15.
        if (h < 1 || h > 12)
            return false;
        if (am && h == 12)
            h = 0;
        else if (pm && h < 12)
            h += 12;
    }
    return TryEncodeTime(h, mi, s, ms, time);
}

} // namespace

// Takes a date, a time or a date followed by a time, and the whole text must be used up. A time
// alone lands on day 0, a date alone on midnight. On failure v is left unchanged.
bool TryStrToDateTime(const QString& s, TDateTime& v, const FormatSettings& fs)
{
    const QString t = s.trimmed();
    if (t.isEmpty())
        return false;
    Scanner sc(t);
    TDateTime date = 0;
    TDateTime time = 0;
    const bool hasDate = scanDate(sc, fs, date);
    sc.skipBlanks();
    if (!sc.atEnd()) {
        if (!scanTime(sc, fs, time))
            return false;
        sc.skipBlanks();
        if (!sc.atEnd())
            return false;
    } else if (!hasDate) {
        return false;
    }
    // For dates before day 0 the time is subtracted, matching EncodeDateTime and split.
    v = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime StrToDateTime(const QString& s, const FormatSettings& fs)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v, fs))
        throw EConvertError(QStringLiteral("'") + s + QStringLiteral("' ist kein gültiges Datum und Uhrzeit"));
    return v;
}

} // namespace qz
