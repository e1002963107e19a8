/*
 * Picks tick positions and label texts for plain, relative-time and absolute-time axes, and
 * formats single values to match. A tick step is chosen from the span and the number of labels
 * that fit, then multiples of it are walked across the range. X positions are seconds after the
 * start time; absolute axes shift them to clock or calendar values for placing and labelling, then
 * shift back. The functions share no mutable state, and each tick loop is capped at kMaxTicks.
 */
#include "platform/curvekit/widget/qzcAxisTicks.h"

#include "platform/curvekit/qzcCurveTime.h"
#include "platform/curvekit/qzcCurveTypes.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace qzc {

namespace {

constexpr double kDay = 86400.0;
// Mean Gregorian lengths, with a year equal to twelve such months. They serve to choose a step;
// the ticks themselves are placed on real calendar dates.
constexpr double kMonth = 30.436875 * kDay;
constexpr double kYear = 365.2425 * kDay;
constexpr double kRangeLimit = 1e300; // ends of a shown range; their span stays finite
constexpr size_t kMaxTicks = 1000;

// Steps below a month, in seconds.
const double kTimeSteps[] = { 1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3, 5e-3, 0.01, 0.02, 0.05,
    0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, kDay, 2 * kDay,
    7 * kDay, 14 * kDay };
const int kMonthSteps[] = { 1, 2, 3, 6 };

// Rounds span / maxTicks up to 1, 2, 5 or 10 times a power of ten. A span of 7 with 5 ticks gives
// raw 1.4 and mag 1, hence a step of 2.
double niceStep(double span, int maxTicks)
{
    if (!(span > 0) || maxTicks < 1)
        return 1;
    const double raw = span / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * mag >= raw)
            return m * mag;
    return 10 * mag;
}

QString dateText(const QDate& d, int language)
{
    return d.toString(language == VERURI_LANG_ENGLISH ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("dd.MM.yyyy"));
}

// Time of day (seconds since midnight) as text with as many decimals as the step needs.
QString clockText(double secs, double step)
{
    // The decimals follow the step: 0.05 needs two, 0.005 three, and anything below a millisecond
    // gets six.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : step >= 0.01 ? 2 : step >= 1e-3 ? 3 : 6;
    // Round once in the smallest shown unit, so 59.9999 s never shows as "59.1000".
    const qint64 scale = qint64(std::llround(std::pow(10.0, decimals)));
    const qint64 units = std::llround(std::max(0.0, secs) * double(scale));
    const qint64 whole = units / scale, frac = units % scale;
    const int h = int(whole / 3600 % 24), m = int(whole / 60 % 60), s = int(whole % 60);
    if (step >= 60)
        return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
    QString t = decimals == 6 // microseconds: minutes and seconds only, hours go to the second row
        ? QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
        : QStringLiteral("%1:%2:%3")
              .arg(h, 2, 10, QLatin1Char('0'))
              .arg(m, 2, 10, QLatin1Char('0'))
              .arg(s, 2, 10, QLatin1Char('0'));
    if (decimals > 0)
        t += QLatin1Char('.') + QStringLiteral("%1").arg(frac, decimals, 10, QLatin1Char('0'));
    return t;
}

} // namespace

// The difference is tested too because two finite ends can be so far apart that their span
// overflows to infinity.
bool isShowableRange(double lo, double hi)
{
    return std::isfinite(lo) && std::isfinite(hi) && hi > lo && std::isfinite(hi - lo);
}

// Repairs a range in order: NaN at either end takes both fallbacks, infinities are clamped,
// reversed ends are swapped, and equal ends are widened.
void makeShowableRange(double& lo, double& hi, double fallbackLo, double fallbackHi)
{
    if (std::isnan(lo) || std::isnan(hi)) {
        lo = fallbackLo;
        hi = fallbackHi;
    }
    lo = std::clamp(lo, -kRangeLimit, kRangeLimit);
    hi = std::clamp(hi, -kRangeLimit, kRangeLimit);
    if (hi < lo)
        std::swap(lo, hi);
    if (!(hi > lo)) {
        // The pad grows with the value, since a fixed 0.5 would be lost to rounding at large
        // magnitudes. 5 becomes 4.5 to 5.5, while 1e12 is widened by 1000 on each side.
        const double pad = std::max(0.5, std::abs(lo) * 1e-9);
        lo -= pad;
        hi += pad;
    }
}

// Returns the first step, from fine to coarse, that cuts the span into at most maxTicks parts:
// 3600 s with 6 ticks gives 600 s. Beyond the month steps it uses round numbers of years, so 100
// years with 8 ticks gives 20 years.
double timeStepFor(double span, int maxTicks)
{
    for (double s : kTimeSteps)
        if (span / s <= maxTicks)
            return s;
    for (int m : kMonthSteps)
        if (span / (m * kMonth) <= maxTicks)
            return m * kMonth;
    return std::max(1.0, niceStep(span / kYear, maxTicks)) * kYear;
}

std::vector<AxisTick> numberTicks(double lo, double hi, int maxTicks)
{
    std::vector<AxisTick> out;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return out;
    if (!isShowableRange(lo, hi))
        return out;
    const double step = niceStep(hi - lo, std::max(1, maxTicks));
    // Starts at the first multiple of step not below lo: 0.3 to 2.1 with a step of 0.5 gives 0.5,
    // 1, 1.5 and 2. The small tolerance keeps a tick at hi that repeated addition has pushed
    // slightly past it.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9 && out.size() < kMaxTicks; v += step) {
        // Adding steps across zero can leave a tiny residue, which would otherwise be printed as
        // something like 1e-17.
        const double r = std::abs(v) < step * 1e-9 ? 0.0 : v;
        out.push_back({ r, QString::number(r, 'g', 10), {} });
        if (v + step == v)
            break; // a step below the resolution of the values
    }
    return out;
}

std::vector<AxisTick> xTicks(int xType, double x0, double x1, TDateTime start, int widthPx, int language)
{
    std::vector<AxisTick> out;
    if (!isShowableRange(x0, x1))
        return out;
    // Dates exist for the calendar's years 1 to 9999: an absolute axis beyond them counts seconds.
    if (xType == VERURI_X_TIME_ABSOLUTE
        && !(isCalendarDateTime(start) && isCalendarDateTime(start + x0 / kDay)
            && isCalendarDateTime(start + x1 / kDay)))
        xType = VERURI_X_STANDARD;
    if (xType != VERURI_X_TIME_ABSOLUTE && xType != VERURI_X_TIME_RELATIVE) {
        out = numberTicks(x0, x1, std::max(2, widthPx / 80));
        return out;
    }
    const int labelPx = 90;
    // One label per 90 pixels, so 900 pixels allow 10; narrow controls still ask for two.
    const int maxTicks = std::max(2, widthPx / labelPx);
    const double step = timeStepFor(x1 - x0, maxTicks);
    if (xType == VERURI_X_TIME_RELATIVE) {
        // Seconds from the start of the data, with a unit that suits the step.
        const double unit = step >= kDay ? kDay : step >= 3600 ? 3600 : step >= 60 ? 60 : 1;
        const QString suffix = unit == kDay ? QStringLiteral(" d")
            : unit == 3600                  ? QStringLiteral(" h")
            : unit == 60                    ? QStringLiteral(" min")
                                            : QStringLiteral(" s");
        for (double v = std::ceil(x0 / step) * step; v <= x1 && out.size() < kMaxTicks; v += step) {
            const double r = std::abs(v) < step * 1e-6 ? 0.0 : v;
            out.push_back({ r, QString::number(r / unit, 'g', 12) + suffix, {} });
            if (v + step == v)
                break;
        }
        return out;
    }
    // Absolute: count from midnight of the start day, so ticks fall on whole clock values.
    const double baseDay = std::floor(start);
    // With start 25569.25 the base is 21600 s. For x0 = 1000 and an hourly step, the first
    // multiple after 22600 is 25200, so the tick is labelled 07:00 and sits at x = 3600.
    const double base = (start - baseDay) * kDay; // seconds of the start after that midnight
    const QDate day0 = QDate(1899, 12, 30).addDays(qint64(baseDay));
    QDate lastDate;
    int lastHour = -1;
    // floor puts seconds before midnight of the start day on the previous date, which negative x
    // values need.
    auto dateOf = [&](double secs) { return day0.addDays(qint64(std::floor(secs / kDay))); };
    if (step < kMonth) {
        const double s0 = base + x0, s1 = base + x1;
        // The slack keeps a tick on the left edge when rounding leaves s0 / step just above a
        // whole number.
        for (double s = std::ceil(s0 / step - 1e-9) * step; s <= s1 && out.size() < kMaxTicks; s += step) {
            const QDate d = dateOf(s);
            const double ofDay = s - std::floor(s / kDay) * kDay;
            AxisTick t { s - base, {}, {} };
            if (step >= kDay) {
                t.label = dateText(d, language);
            } else {
                t.label = clockText(ofDay, step);
                const int hour = int(ofDay / 3600);
                // The second row carries the date on the first tick, as lastDate starts out
                // invalid, and again on each change of day. Steps below a millisecond also repeat
                // it when the hour changes, because clockText leaves the hour out there.
                if (d != lastDate || (step < 1e-3 && hour != lastHour))
                    t.label2 = step < 1e-3 ? dateText(d, language) + QStringLiteral(" %1 h").arg(hour)
                                           : dateText(d, language);
                lastHour = hour;
            }
            lastDate = d;
            out.push_back(t);
            if (s + step == s)
                break;
        }
        return out;
    }
    // Months and years: on the first of a month. Inside the calendar a step is at most 10,000 years.
    const double stepMonths = step < kYear ? std::round(step / kMonth) : 12 * std::round(step / kYear);
    const int months = int(std::clamp(stepMonths, 1.0, 120000.0));
    QDate d = dateOf(base + x0);
    d = QDate(d.year(), d.month(), 1);
    // Counts months from year 0, so rounding up to a multiple of the step lands on the same months
    // each year. February 2024 is 24289; a step of 3 raises it to 24291, April 2024.
    int index = d.year() * 12 + d.month() - 1;
    index = (index + months - 1) / months * months;
    for (; out.size() < kMaxTicks && index / 12 <= 10000; index += months) {
        const QDate m(index / 12, index % 12 + 1, 1);
        const double x = double(QDate(1899, 12, 30).daysTo(m)) * kDay - start * kDay;
        // The search began at the first of x0's month, so the first candidate can lie left of the
        // range.
        if (x < x0)
            continue;
        if (x > x1)
            break;
        const QString label = months >= 12
            ? QString::number(m.year())
            : m.toString(language == VERURI_LANG_ENGLISH ? QStringLiteral("yyyy-MM") : QStringLiteral("MM.yyyy"));
        out.push_back({ x, label, {} });
    }
    return out;
}

QString formatValue(double v)
{
    if (std::isnan(v))
        return QStringLiteral("-");
    return QString::number(v, 'g', 6);
}

// Absolute time is shown to the millisecond, whatever the zoom. A start or position outside the
// calendar falls through to the plain number, as xTicks does for its labels.
QString formatX(int xType, double x, TDateTime start, int language)
{
    if (std::isnan(x))
        return QStringLiteral("-");
    if (xType == VERURI_X_TIME_ABSOLUTE && isCalendarDateTime(start) && isCalendarDateTime(start + x / kDay)) {
        const double baseDay = std::floor(start);
        // Counted from midnight of the start day, so whole days go into the date and the remainder
        // into the clock text.
        const double s = (start - baseDay) * kDay + x;
        const QDate d = QDate(1899, 12, 30).addDays(qint64(baseDay) + qint64(std::floor(s / kDay)));
        return dateText(d, language) + QLatin1Char(' ') + clockText(s - std::floor(s / kDay) * kDay, 1e-3);
    }
    if (xType == VERURI_X_TIME_RELATIVE)
        return QString::number(x, 'g', 10) + QStringLiteral(" s");
    return QString::number(x, 'g', 10);
}

} // namespace qzc
