/*
 * Checks the conversions between date-time values, which count days from 1899-12-30 as a double,
 * and Unix or 1980-based time counts. Fixed values cover the epochs and the rounding of ties, and
 * seeded random values cover the wide ranges. Two tests send inputs to Python and compare the
 * results, once with exact fractions and once with its calendar. The rounding steps in the first
 * script are part of what is tested, so it and the conversions must change together.
 */
#include "base/qzDateTime.h"

#include "support/testutil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace qz;

namespace {

// "%a" writes the double in hexadecimal without loss, and Python's float.fromhex restores the same
// bits. Short decimal text could differ in the last bit and report false mismatches.
QString hexDouble(double d)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return QString::fromLatin1(buf);
}

} // namespace

TEST(DateTime, EpochsAndEdgeCases)
{
    // 25569 is the number of days from 1899-12-30 to 1970-01-01, so this value is Unix time zero
    // and 25570.0 is one day, 86400000 ms, later.
    EXPECT_EQ(DateTimeToUnixNs(25569.0), 0);
    EXPECT_EQ(DateTimeToUnixMs(25570.0), 86400000);
    EXPECT_EQ(UnixNsToDateTime(-86400000000000LL), 25568.0);
    EXPECT_EQ(UnixMsToDateTime(0), 25569.0);
    EXPECT_EQ(UnixSecondsToDateTime(0), 25569.0);
    EXPECT_EQ(Seconds1980ToDateTime(0), 29221.0);
    EXPECT_EQ(DateTimeToSeconds1980(29222.0), 86400.0);
    // 25570.5 lies 1.5 days after the epoch, and 1.5 * 86400 is 129600.
    EXPECT_EQ(DateTimeToUnixSeconds(25570.5), 129600.0);
    EXPECT_EQ(UnixSecondsToDateTime(-43200.0), 25568.5);
    // 1980-01-01 in Unix seconds, as file systems count it.
    EXPECT_EQ(DateTimeToUnixSeconds(29221.0), 315532800.0);
}

// Values whose exact product lies half-way between two integers: 25569 + m/2048 days is
// m * 42187.5 ms, 25569 + m/131072 days is m * 659179687.5 ns (m odd).
TEST(DateTime, TiesRoundToEven)
{
    struct Case {
        const char* name;
        double d;
        int64_t ms;
    };
    // Dividing by 2048 is exact in a double, so these are true ties. 42187.5 goes up to the even
    // 42188 but 126562.5 goes down to the even 126562; rounding half away from zero would fail on
    // m=3 and m=-3.
    const Case msCases[] = {
        { "m=1 -> 42187.5", 25569.0 + 1.0 / 2048, 42188 },
        { "m=3 -> 126562.5", 25569.0 + 3.0 / 2048, 126562 },
        { "m=-1 -> -42187.5", 25569.0 - 1.0 / 2048, -42188 },
        { "m=-3 -> -126562.5", 25569.0 - 3.0 / 2048, -126562 },
    };
    for (const Case& c : msCases)
        EXPECT_EQ(DateTimeToUnixMs(c.d), c.ms) << c.name;
    EXPECT_EQ(DateTimeToUnixNs(25569.0 + 1.0 / 131072), 659179688);
    // The exact product is 1977539062.5, so the even neighbour is the lower one.
    EXPECT_EQ(DateTimeToUnixNs(25569.0 + 3.0 / 131072), 1977539062);
}

TEST(DateTime, MsRoundTripOverTheDateRange)
{
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int64_t> dist(-2208988800000LL, 253402300799999LL); // 1900 .. 9999
    for (int i = 0; i < 20000; ++i) {
        const int64_t ms = dist(rng);
        // Near the year 9999 neighbouring doubles are 2^-31 days apart, about 0.04 ms, so each
        // millisecond can still be told from the next and the round trip must be exact.
        ASSERT_EQ(DateTimeToUnixMs(UnixMsToDateTime(ms)), ms) << ms;
    }
}

TEST(DateTime, QDateTimeWallClock)
{
    const QDateTime dt(QDate(2024, 3, 7), QTime(6, 0), QTimeZone::utc());
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(dt), 45358.25);
    // Before 1899-12-30 the fraction still counts forward: -1.25 is 1899-12-29 06:00.
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0), QTimeZone::utc())), -1.25);
    // An invalid QDateTime gives 0.0, which is also the value of 1899-12-30 00:00, so callers
    // cannot tell the two apart by the result.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
}

TEST(DateTime, NowUtcFollowsTheSystemClock)
{
    // Reading the clock before and after gives exact bounds without a tolerance.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const int64_t now = DateTimeToUnixMs(NowUtc());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

// An independent computation in Python: the exact rational value of each double, the products
// rounded to a 64-bit significand (extended precision), the final rounding half to even.
TEST(DateTime, AgreesWithExactArithmeticInPython)
{
    std::mt19937_64 rng(20240307);
    std::uniform_real_distribution<double> msDays(-100000.0, 2958466.0);
    // A signed 64-bit count of nanoseconds reaches about 106751 days to either side of 1970;
    // 106000 keeps the results within it.
    std::uniform_real_distribution<double> nsDays(25569.0 - 106000.0, 25569.0 + 106000.0);
    std::uniform_int_distribution<int64_t> msInts(-250000000000000LL, 250000000000000LL);
    std::uniform_int_distribution<int64_t> nsInts(INT64_MIN, INT64_MAX);
    // Made odd below with "| 1", which also works for negative numbers: -4 becomes -3. An even m
    // could give a whole number of milliseconds instead of a tie.
    std::uniform_int_distribution<int64_t> oddM(-200000, 200000);

    QByteArray lines;
    // The script splits each line at white space, so none of the three fields may contain a blank.
    auto add = [&](const char* kind, const QString& in, const QString& out) {
        lines += QStringLiteral("%1 %2 %3\n").arg(QLatin1String(kind), in, out).toLatin1();
    };
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const double a = msDays(rng);
        add("d2ms", hexDouble(a), QString::number(DateTimeToUnixMs(a)));
        const double b = nsDays(rng);
        add("d2ns", hexDouble(b), QString::number(DateTimeToUnixNs(b)));
        // Exact ties for ms and ns.
        const double tieMs = 25569.0 + static_cast<double>(oddM(rng) | 1) / 2048.0;
        add("d2ms", hexDouble(tieMs), QString::number(DateTimeToUnixMs(tieMs)));
        const double tieNs = 25569.0 + static_cast<double>(oddM(rng) | 1) / 131072.0;
        add("d2ns", hexDouble(tieNs), QString::number(DateTimeToUnixNs(tieNs)));
        const int64_t ms = msInts(rng);
        add("ms2d", QString::number(ms), hexDouble(UnixMsToDateTime(ms)));
        const int64_t ns = nsInts(rng);
        add("ns2d", QString::number(ns), hexDouble(UnixNsToDateTime(ns)));
    }

    // Each intermediate result goes through ext, because rounding twice can differ from rounding
    // once. In ext the bit lengths give only a first guess of the exponent: for 1/3 it is -1, but
    // 1/2 is larger than 1/3, so the loop lowers it to -2. Python's round on a Fraction takes ties
    // to even.
    const QString script = QStringLiteral(R"PY(
import sys
from fractions import Fraction as F

def ext(x):
    # round to a 64-bit significand, ties to even (x87 extended precision)
    if x == 0:
        return x
    sign = 1 if x > 0 else -1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while F(2) ** e > a:
        e -= 1
    while F(2) ** (e + 1) <= a:
        e += 1
    unit = F(2) ** (e - 63)
    return sign * round(a / unit) * unit

MS = 86400000
NS = 86400000000000
bad = 0
count = 0
for line in sys.stdin:
    kind, arg, got = line.split()
    count += 1
    if kind in ('d2ms', 'd2ns'):
        days = ext(F(float.fromhex(arg)) - 25569)
        want = round(ext(days * (MS if kind == 'd2ms' else NS)))
        ok = want == int(got)
    else:
        q = ext(F(int(arg), MS if kind == 'ms2d' else NS))
        want = float(ext(q + 25569))
        ok = want == float.fromhex(got)
    if not ok:
        bad += 1
        if bad <= 10:
            print('MISMATCH', kind, arg, 'got', got, 'want', want)
print('checked', count)
sys.exit(1 if bad else 0)
)PY");
    QByteArray out;
    const int rc = qztest::runPython(script, {}, &out, lines);
    // Not an assertion that ends the test; the script's output with up to ten mismatches is
    // printed on failure.
    EXPECT_EQ(rc, 0) << out.constData();
    // Each round adds six lines, 24000 in all. Without this check a script that received no input
    // would pass.
    EXPECT_TRUE(out.contains("checked " + QByteArray::number(6 * n))) << out.constData();
}

// Calendar instants: the wall clock as a date-time value, then Unix milliseconds, against
// Python's datetime.
TEST(DateTime, AgreesWithPythonDatetime)
{
    // Covers dates before 1970 with negative results, single milliseconds next to midnight, and an
    // instant just below the end of the 64-bit nanosecond range.
    const QStringList instants = {
        QStringLiteral("1970-01-01T00:00:00.000"),
        QStringLiteral("2024-03-07T12:34:56.789"),
        QStringLiteral("1980-01-01T00:00:00.001"),
        QStringLiteral("1900-01-01T23:59:59.999"),
        QStringLiteral("2262-04-11T23:47:16.854"),
        QStringLiteral("9999-12-31T23:59:59.999"),
    };
    // Built from the integer parts of the timedelta, so no floating-point rounding enters the
    // expected value.
    const QString script = QStringLiteral(R"PY(
import sys
from datetime import datetime, timezone
epoch = datetime(1970, 1, 1, tzinfo=timezone.utc)
for s in sys.argv[1:]:
    delta = datetime.fromisoformat(s).replace(tzinfo=timezone.utc) - epoch
    print((delta.days * 86400 + delta.seconds) * 1000 + delta.microseconds // 1000)
)PY");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, instants, &out), 0);
    // Trimming removes the final line break, which would otherwise add an empty entry and spoil
    // the size check.
    const QList<QByteArray> ms = out.trimmed().split('\n');
    ASSERT_EQ(ms.size(), instants.size());
    for (int i = 0; i < instants.size(); ++i) {
        QDateTime dt = QDateTime::fromString(instants[i], Qt::ISODateWithMs);
        // The parsed text has no zone and is taken as local time. setTimeZone keeps the date and
        // time and replaces just the zone.
        dt.setTimeZone(QTimeZone::utc());
        const double d = QDateTimeToDateTime(dt);
        EXPECT_EQ(DateTimeToUnixMs(d), ms[i].toLongLong()) << instants[i].toStdString();
        // 1e-9 days is about 0.09 ms: enough for differences in the last bits, but less than one
        // millisecond.
        EXPECT_NEAR(UnixMsToDateTime(ms[i].toLongLong()), d, 1e-9) << instants[i].toStdString();
    }
}
