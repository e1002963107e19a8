/*
 * Checks conversion between ISO 8601 texts and day-count doubles, whose whole part counts days
 * from 1899-12-30 and whose fraction is the time of day. Formatting is compared with fixed
 * strings, parsing with values built by at(), and rejected texts with the German messages they
 * raise. The last test closes the loop: texts from the formatter go both to a Python child process
 * and to the parser here, and the two readings must agree. Throughout, a bias is in minutes and
 * has the opposite sign of the offset in the text.
 */
#include "base/ISO8601.h"

#include "support/testutil.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 2024-01-31 is day 45322 after 1899-12-30.
constexpr double kJan31 = 45322.0;

double at(int h, int m, int s, int ms = 0)
{
    return ((h * 60 + m) * 60 + s + ms / 1000.0) / 86400.0;
}

// Turns the difference from days into milliseconds and allows less than half of one. Near day
// 45322 neighbouring doubles lie about 0.6 microseconds apart, so an exact comparison could fail
// on rounding alone.
void expectSameInstant(double a, double b)
{
    EXPECT_LT(std::fabs(a - b) * 86400000.0, 0.5) << a << " vs " << b;
}

} // namespace

TEST(Iso8601, FixedFormsAndFlags)
{
    const double v = kJan31 + at(12, 34, 56, 789);
    EXPECT_EQ(IsoDateToStr(v), QStringLiteral("20240131"));
    EXPECT_EQ(IsoTimeToStr(v), QStringLiteral("123456"));
    EXPECT_EQ(IsoDateTimeToStr(v), QStringLiteral("20240131T123456"));

    // A bias of -90 prints as +0130 and 300 as -0500. A dtSep of 1 gives a space in place of the
    // T, and a decSep of 1 gives a dot in place of the comma before the milliseconds.
    struct Row {
        TIsoFormatFlags flags;
        int bias, dtSep, decSep;
        const char* expected;
    } rows[] = {
        { iffDate | iffTime | iffTimeZone, -90, 0, 0, "2024-01-31T12:34:56+0130" },
        { iffDate | iffTime | iffTimeZone, 0, 0, 0, "2024-01-31T12:34:56Z" },
        { iffDate | iffTime | iffTimeZone | iffBasic, 300, 0, 0, "20240131T123456-0500" },
        { 0, 0, 1, 0, "2024-01-31 12:34:56" }, // empty set: date and time
        { iffBasic, 0, 0, 0, "20240131T123456" }, // basic only: date and time too
        { iffDate | iffMilliseconds, 0, 0, 1, "2024-01-31T12:34:56.789" }, // milliseconds bring the time
        { iffMilliseconds, 0, 0, 0, "12:34:56,789" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(FormatIsoDateTime(r.flags, r.bias, r.dtSep, v, r.decSep), QString::fromLatin1(r.expected))
            << r.expected;
}

TEST(Iso8601, ParsesDateTimesAndDesignators)
{
    // The value is the clock time as written, not shifted to UTC; the offset comes back only in
    // the bias, so "-03:30" gives 210. In the last row 1800-01-01 is day -36522, and 18:00:00.5 is
    // subtracted from it, giving about -36522.75.
    struct Row {
        const char* text;
        double value;
        int bias;
    } rows[] = {
        { "2024-01-31T12:34:56+01:00", kJan31 + at(12, 34, 56), -60 },
        { "20240131T123456Z", kJan31 + at(12, 34, 56), 0 },
        { "20240131T123456+0130", kJan31 + at(12, 34, 56), -90 },
        { "2024-01-31T12:34:56-05", kJan31 + at(12, 34, 56), 300 },
        { "2024-01-31T12:34:56-03:30", kJan31 + at(12, 34, 56), 210 },
        { "2024-01-31 12:34:56.123", kJan31 + at(12, 34, 56, 123), 0 },
        { "2024-01-31T12:34", kJan31 + at(12, 34, 0), 0 },
        { "1899-12-30T00:00:00", 0.0, 0 },
        // Before 1899-12-30 the time of day counts away from zero: day -5 at 06:00 is -5.25.
        { "1899-12-25T06:00:00", -5.25, 0 },
        { "1800-01-01T18:00:00.500", -36522 - at(18, 0, 0, 500), 0 },
    };
    for (const Row& r : rows) {
        // Starts at a value no row expects, so a text without a zone designator passes only if the
        // parser itself sets the bias to 0.
        int bias = 99;
        const double v = IsoStrToDateTime(QString::fromLatin1(r.text), bias);
        expectSameInstant(v, r.value);
        EXPECT_EQ(bias, r.bias) << r.text;
    }
}

TEST(Iso8601, RejectsWithGermanMessages)
{
    // In order: no time part, a one-digit fraction, month 13, 29 February in a common year, hour
    // 25, a one-digit month and an empty text.
    const char* badDateTimes[] = { "2024-01-31", "2024-01-31T12:34:56.5", "2024-13-01T00:00:00", "2023-02-29T00:00:00",
        "2024-01-31T25:00:00", "2024-1-31T12:34:56", "" };
    for (const char* t : badDateTimes) {
        int bias = 0;
        double v = 0;
        EXPECT_FALSE(TryIsoStrToDateTime(QString::fromLatin1(t), v, bias)) << t;
    }
    int bias = 0;
    // FAIL() records the failure and returns from the test; it does not throw, so the handler
    // below cannot swallow it.
    try {
        IsoStrToDateTime(QStringLiteral("2024-01-31"), bias);
        FAIL() << "no exception";
    } catch (const ETextDataError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"2024-01-31\" ist kein gültiges ISO Datum/Zeit."));
    }
    try {
        // Milliseconds directly after the minutes are refused, since the seconds are missing.
        IsoStrToTime(QStringLiteral("12:34.123"), bias);
        FAIL() << "no exception";
    } catch (const qz::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"12:34.123\" ist keine gültige ISO Zeit."));
    }
    EXPECT_THROW(IsoStrToTime(QStringLiteral("25:00:00"), bias), ETextDataError);
    try {
        IsoStrToDate(QStringLiteral("31.01.2024"));
        FAIL() << "no exception";
    } catch (const ETextDataError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"31.01.2024\" ist kein gültiges ISO Datum."));
    }
}

TEST(Iso8601, DateAndTimeKeepTheOtherHalf)
{
    // The value is input and output at once. The date replaces 45322 by 45323 and keeps the
    // fraction 0.25; the time then replaces that fraction and keeps the day.
    double v = kJan31 + at(6, 0, 0);
    ASSERT_TRUE(TryIsoStrToDate(QStringLiteral("20240201"), v));
    expectSameInstant(v, kJan31 + 1 + at(6, 0, 0));
    int bias = 0;
    ASSERT_TRUE(TryIsoStrToTime(QStringLiteral("12:34"), v, bias));
    expectSameInstant(v, kJan31 + 1 + at(12, 34, 0));
}

TEST(Iso8601, BiasOfCentralEurope)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Winter time is one hour ahead of UTC, hence -60; summer time is two hours ahead, hence -120.
    EXPECT_EQ(LocalTimeZoneBias(kJan31 + at(12, 0, 0), berlin), -60);
    // 2024-07-01
    EXPECT_EQ(LocalTimeZoneBias(45474 + at(12, 0, 0), berlin), -120);
    // 2024-10-27 02:30 happens twice; it counts as summer time.
    EXPECT_EQ(LocalTimeZoneBias(45592 + at(2, 30, 0), berlin), -120);
    EXPECT_EQ(LocalTimeZoneBias(45322, QTimeZone::utc()), 0);
}

// The texts we write and accept are read alike by Python's datetime.fromisoformat.
TEST(Iso8601, AgreesWithPythonFromIsoFormat)
{
    QStringList texts;
    // The days reach from 1899-12-31 over 2024-02-28 to 9999-12-31, the last date Python's
    // datetime can hold.
    const double values[] = { kJan31 + at(12, 34, 56, 789), 1.0 + at(0, 0, 1), 45350.0 + at(23, 59, 59, 999),
        2958465.0 + at(23, 59, 59) };
    const int biases[] = { 0, -60, 90, 330, -765 };
    for (double v : values) {
        texts << IsoDateTimeToStr(v);
        for (int b : biases) {
            texts << FormatIsoDateTime(iffDate | iffTime | iffTimeZone | iffMilliseconds, b, 0, v, 1);
            texts << FormatIsoDateTime(iffDate | iffTime | iffTimeZone | iffBasic, b, 0, v, 0);
        }
    }
    texts << QStringLiteral("2024-01-31T12:34:56+01:00") << QStringLiteral("2024-01-31 12:34:56.123");

    // Prints eight numbers per text. An offset of +01:00 is 3600 seconds, so 3600 // 60 = 60 is
    // negated to the bias -60; a text without an offset counts as 0.
    const QString script = QStringLiteral(R"(
import sys, datetime
for t in sys.argv[1:]:
    d = datetime.datetime.fromisoformat(t.replace(',', '.'))
    off = d.utcoffset()
    bias = 0 if off is None else -int(off.total_seconds() // 60)
    print(d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000, bias)
)");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, texts, &out), 0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // The loop pairs texts and output lines by index, so the counts must match before it starts.
    ASSERT_EQ(lines.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        double v = 0;
        int bias = 0;
        ASSERT_TRUE(TryIsoStrToDateTime(texts[i], v, bias)) << texts[i].toStdString();
        // Written without a zone, so both sides show the clock time of the text; the bias is
        // compared separately.
        const QString ours = FormatIsoDateTime(iffDate | iffTime | iffMilliseconds, 0, 1, v, 1);
        const QList<QByteArray> f = lines[i].split(' ');
        const QString theirs = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", f[0].toInt(), f[1].toInt(),
            f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt(), f[6].toInt());
        EXPECT_EQ(ours, theirs) << texts[i].toStdString();
        EXPECT_EQ(bias, f[7].toInt()) << texts[i].toStdString();
    }
}
