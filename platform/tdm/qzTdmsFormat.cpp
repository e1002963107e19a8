/*
 * Converts between the forms the DDC calls use and those a TDMS file stores: type codes, quoted
 * object paths and times. The functions keep no state between calls, so their order does not
 * matter. Times go through a count of days from 1970-01-01, which one pair of helpers turns from
 * and into a calendar date, and a constant shift of days leads to the 1904 start of TDMS time.
 * Building and splitting a path are inverse: a quote inside a name is doubled on the way out and
 * made single again on the way in.
 */
#include "platform/tdm/qzTdmsFormat.h"

#include <cmath>

namespace qztdm {

size_t tdsTypeSize(uint32_t code)
{
    switch (static_cast<TdsType>(code)) {
    case TdsType::I8:
    case TdsType::U8:
    case TdsType::Boolean:
        return 1;
    case TdsType::I16:
    case TdsType::U16:
        return 2;
    case TdsType::I32:
    case TdsType::U32:
    case TdsType::SingleFloat:
        return 4;
    case TdsType::I64:
    case TdsType::U64:
    case TdsType::DoubleFloat:
        return 8;
    case TdsType::TimeStamp:
        return 16;
    // Strings end up here too, so 0 means "no fixed size" and must not be used as a divisor or a
    // stride. readIndex takes strings out before it asks for a size.
    default:
        return 0;
    }
}

TdsType tdsTypeOf(DDCDataType type)
{
    switch (type) {
    case DDC_UInt8:
        return TdsType::U8;
    case DDC_Int16:
        return TdsType::I16;
    case DDC_Int32:
        return TdsType::I32;
    case DDC_Float:
        return TdsType::SingleFloat;
    case DDC_Double:
        return TdsType::DoubleFloat;
    case DDC_String:
        return TdsType::String;
    case DDC_Timestamp:
        return TdsType::TimeStamp;
    }
    return TdsType::Void;
}

// Leaves *type untouched when it returns false. A double holds every U32 exactly, but I64 and U64
// values beyond 2^53 may be rounded.
bool ddcTypeOf(uint32_t code, DDCDataType* type)
{
    // Integer types the DDC set lacks are read as the next wider type that holds every value;
    // 64-bit and unsigned 32-bit integers as doubles.
    switch (static_cast<TdsType>(code)) {
    case TdsType::U8:
    case TdsType::Boolean:
        *type = DDC_UInt8;
        return true;
    case TdsType::I8:
    case TdsType::I16:
        *type = DDC_Int16;
        return true;
    case TdsType::U16:
    case TdsType::I32:
        *type = DDC_Int32;
        return true;
    case TdsType::SingleFloat:
        *type = DDC_Float;
        return true;
    case TdsType::U32:
    case TdsType::I64:
    case TdsType::U64:
    case TdsType::DoubleFloat:
        *type = DDC_Double;
        return true;
    case TdsType::String:
        *type = DDC_String;
        return true;
    case TdsType::TimeStamp:
        *type = DDC_Timestamp;
        return true;
    default:
        return false;
    }
}

namespace {

// Appends one path part, so calls can be chained: the name it's becomes /'it''s'.
void appendQuoted(std::string& path, std::string_view name)
{
    path += "/'";
    for (char c : name) {
        path += c;
        if (c == '\'')
            path += '\'';
    }
    path += '\'';
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is counted from 1 March, so January and February belong to the year before and a
    // leap day falls at the year's end.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years or 146097 days. Subtracting 399 first makes the division round down for
    // negative years as well.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 gives the days before month n counted from March: 0 for March, 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the start from 1 March of year 0 to 1970-01-01. That date has era 4 and doe 135080,
    // and 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 does not run into the next
    // year on the last days of a year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2 ? 1 : 0);
}

bool leapYear(uint32_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must lie in 1 .. 12, as it indexes the table unchecked; timeFromComponents tests the month
// before it calls this.
unsigned daysInMonth(uint32_t y, uint32_t m)
{
    static const unsigned days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

constexpr int64_t Days1904To1970 = 24107;
constexpr long double TwoPow64 = 18446744073709551616.0L;

} // namespace

std::string groupPath(std::string_view group)
{
    std::string p;
    appendQuoted(p, group);
    return p;
}

std::string channelPath(std::string_view group, std::string_view channel)
{
    std::string p;
    appendQuoted(p, group);
    appendQuoted(p, channel);
    return p;
}

bool splitPath(std::string_view path, std::vector<std::string>* names)
{
    names->clear();
    if (path == "/")
        return true;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] != '/' || i + 1 >= path.size() || path[i + 1] != '\'')
            return false;
        i += 2;
        std::string name;
        for (;;) {
            if (i >= path.size())
                return false;
            if (path[i] == '\'') {
                // Two quotes in a row stand for one quote within the name; a single one ends it.
                // So /'a''b' gives the one name a'b.
                if (i + 1 < path.size() && path[i + 1] == '\'') {
                    name += '\'';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            name += path[i++];
        }
        names->push_back(std::move(name));
    }
    // Only an empty text gets here without a name, and it is not a path. After a false return,
    // names may hold the parts read before the error.
    return !names->empty();
}

int timeFromComponents(const DDCTimestamp& c, TdmsTime* t)
{
    if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month)
        || c.hour > 23 || c.minute > 59 || c.second > 59 || !std::isfinite(c.milliSecond) || c.milliSecond < 0
        || c.milliSecond >= 1000)
        return DDC_InvalidTimeValue;
    const int64_t days = daysFromCivil(c.year, c.month, c.day) + Days1904To1970;
    int64_t seconds = days * 86400 + int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second;
    // Scales to 2^-64 fractions and rounds to the nearest: 500 ms gives 2^63.
    const long double f = std::floor(static_cast<long double>(c.milliSecond) / 1000.0L * TwoPow64 + 0.5L);
    uint64_t fractions = 0;
    if (f >= TwoPow64)
        ++seconds; // rounded up to the next whole second
    else
        fractions = static_cast<uint64_t>(f);
    t->seconds = seconds;
    t->fractions = fractions;
    return DDC_NoError;
}

int timeToComponents(const TdmsTime& t, DDCTimestamp* c)
{
    // Floor division, so that times before 1904 count the time of day forward.
    int64_t days = t.seconds / 86400;
    int64_t rest = t.seconds % 86400;
    // One second before 1904 has seconds -1, so days 0 and rest -1 become day -1 and rest 86399,
    // which is 1903-12-31 23:59:59. The fractions need no change, as they count forward from the
    // whole second.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days -= Days1904To1970;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, &y, &m, &d);
    // Tested before the year is narrowed to 32 bits; *c is not touched on failure.
    if (y < 1 || y > 9999)
        return DDC_InvalidTimeValue;
    c->year = static_cast<uint32_t>(y);
    c->month = m;
    c->day = d;
    c->hour = static_cast<uint32_t>(rest / 3600);
    c->minute = static_cast<uint32_t>(rest / 60 % 60);
    c->second = static_cast<uint32_t>(rest % 60);
    c->milliSecond = static_cast<double>(static_cast<long double>(t.fractions) * 1000.0L / TwoPow64);
    if (c->milliSecond >= 1000.0) // the last fractions round up to 1000 in a double
        c->milliSecond = std::nextafter(1000.0, 0.0);
    // Sunday is 0, so day 0 gives 4. Adding 7 keeps the sum positive for days before 1970: day -1
    // gives 10 % 7 = 3, a Wednesday.
    c->weekDay = static_cast<uint32_t>(((days % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    return DDC_NoError;
}

} // namespace qztdm
