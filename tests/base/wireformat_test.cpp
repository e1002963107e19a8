/*
 * Pins down the exact text the qz number formatters give for command strings and for JSON. Tables
 * of name, value and expected text drive the tests: a row is formatted, compared as a string, and
 * in the plain number tests also parsed back and compared with the value it came from. The wire
 * table lives in one shared function, so it can run once as is and once under a German locale.
 * Values without an exact text and formats of another shape must throw, and the two cases are told
 * apart by exception type.
 */
#include "base/qzWireFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// `expected` includes the padding blanks, because the string is compared before it is trimmed.
struct WireCase {
    const char* name;
    double value;
    const char* format;
    const char* expected;
};

// The value stays a float up to the call. Widened to double, 2.55f is 2.5499999523162842 and would
// need far more digits than the expected "2.55".
struct WireSingleCase {
    const char* name;
    float value;
    const char* format;
    const char* expected;
};

struct JsonCase {
    const char* name;
    double value;
    const char* expected;
};

// Built on the first call and shared by both tests that walk it. A row shows when the format gives
// way: 4e-7 with six decimals would read "0.000000", so the full "0.0000004" is expected. The last
// rows show the length rule: 1e-38 takes 40 characters and passes, while 1e35 with six decimals
// would take 43, so its decimals are dropped.
const std::vector<WireCase>& wireCases()
{
    static const std::vector<WireCase> cases = {
        // The caller's format holds where it is exact.
        { "six decimals", 1.5, "%0.6f", "1.500000" },
        { "negative six decimals", -0.25, "%0.6f", "-0.250000" },
        { "zero", 0.0, "%0.6f", "0.000000" },
        { "negative zero keeps its sign", -0.0, "%0.6f", "-0.000000" },
        { "plain %f has two decimals", 12.5, "%f", "12.50" },
        { "two decimals", 3.25, "%.2f", "3.25" },
        { "width", 2.5, "%8.1f", "     2.5" },
        { "left aligned", 2.5, "%-8.1f", "2.5     " },
        { "leading zero is width", -2.5, "%08.1f", "    -2.5" },
        { "whole number no decimals", 100.0, "%.0f", "100" },
        // Otherwise the shortest exact fixed-point text.
        { "small scale", 1.5e-6, "%0.6f", "0.0000015" },
        { "small offset", 4e-7, "%0.6f", "0.0000004" },
        { "small level", 2.5e-6, "%0.6f", "0.0000025" },
        { "tiny negative", -1e-9, "%0.6f", "-0.000000001" },
        { "many digits", 123456.789012345, "%0.6f", "123456.789012345" },
        { "one tenth with two decimals", 0.1, "%.2f", "0.10" },
        { "third with six decimals", 1.0 / 3.0, "%0.6f", "0.3333333333333333" },
        { "fallback keeps the width", 0.125, "%8.1f", "   0.125" },
        { "large whole number", 1e20, "%0.6f", "100000000000000000000.000000" },
        { "large whole number too long with decimals", 1e35, "%0.6f", "100000000000000000000000000000000000" },
        { "at the length limit", 1e-38, "%0.6f", "0.00000000000000000000000000000000000001" },
        { "two to the 53rd", 9007199254740992.0, "%0.6f", "9007199254740992.000000" },
    };
    return cases;
}

void checkWireTable()
{
    for (const WireCase& c : wireCases()) {
        SCOPED_TRACE(c.name);
        const QString text = qz::WireNumber(c.value, c.format);
        EXPECT_EQ(text.toStdString(), c.expected);
        // Every text reads back as the value itself.
        EXPECT_EQ(text.trimmed().toDouble(), c.value);
    }
}

} // namespace

TEST(WireNumber, FormatWhereExactElseShortestFixedPoint)
{
    checkWireTable();
}

// Exactness is judged in float precision here. "2.550000" reads back as 2.55f and is kept, while
// one decimal would not, so "%8.1f" falls back to "2.55", padded with four blanks to width 8.
TEST(WireNumber, SingleFieldsReadBackAsFloat)
{
    const std::vector<WireSingleCase> cases = {
        { "float 2.55 keeps six decimals", 2.55f, "%0.6f", "2.550000" },
        { "float 2.55 with one decimal is exact only in full", 2.55f, "%8.1f", "    2.55" },
        { "float file size", 5.0f, "%8.1f", "     5.0" },
        { "float one tenth", 0.1f, "%f", "0.10" },
        { "float small", 1.5e-6f, "%0.6f", "0.0000015" },
        { "float negative zero", -0.0f, "%0.6f", "-0.000000" },
    };
    for (const WireSingleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = qz::WireNumberSingle(c.value, c.format);
        EXPECT_EQ(text.toStdString(), c.expected);
        EXPECT_EQ(text.trimmed().toFloat(), c.value);
    }
    // Without a format there is no minimum of decimals: 0.1 does not become "0.10", and -3.0 loses
    // its point.
    EXPECT_EQ(qz::WireNumberShortestSingle(0.1f).toStdString(), "0.1");
    EXPECT_EQ(qz::WireNumberShortest(0.1).toStdString(), "0.1");
    EXPECT_EQ(qz::WireNumberShortest(-3.0).toStdString(), "-3");
}

TEST(WireNumber, RefusesWhatHasNoExactFixedPointText)
{
    // The finite rows need more than 40 characters in fixed point: 1e40 has 41 digits, and 1e-40
    // takes 42 characters with its leading "0.".
    const std::vector<std::pair<const char*, double>> refused = {
        { "NaN", kNaN },
        { "infinity", kInf },
        { "negative infinity", -kInf },
        { "too large", 1e41 },
        { "too small", 1e-40 },
        { "largest double", DBL_MAX },
        { "smallest subnormal", 5e-324 },
        { "41 digits", 1e40 },
    };
    for (const auto& [name, value] : refused) {
        SCOPED_TRACE(name);
        EXPECT_THROW(qz::WireNumber(value, "%0.6f"), qz::EWireNumberError);
        // The variant without a format refuses the same values and does not switch to an exponent.
        EXPECT_THROW(qz::WireNumberShortest(value), qz::EWireNumberError);
    }
    EXPECT_THROW(qz::WireNumberSingle(std::numeric_limits<float>::quiet_NaN()), qz::EWireNumberError);
    // Caught by hand because the message is checked as well; FAIL leaves the test if nothing is
    // thrown.
    try {
        qz::WireNumber(kNaN);
        FAIL() << "NaN was formatted";
    } catch (const qz::EWireNumberError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NaN"))) << e.message().toStdString();
    }
}

TEST(WireNumber, RefusesFormatsOfAnotherShape)
{
    // 1.0 itself can be formatted, so a throw here comes from the format: another conversion, text
    // around it, a missing or second conversion, a sign flag or an excessive precision.
    for (const char* format : { "", "%d", "%e", "%g", "x%f", "%f ", "%.6", "%0.6f%f", "%.200f", "%+f", "% f" }) {
        SCOPED_TRACE(format);
        EXPECT_THROW(qz::WireNumber(1.0, format), qz::EArgumentException);
    }
    // Apart from the loop because nullptr has a type of its own, and the element type of the
    // braced list could not be deduced with it.
    EXPECT_THROW(qz::WireNumber(1.0, nullptr), qz::EArgumentException);
}

TEST(WireNumber, IgnoresTheProcessAndQtLocale)
{
    // Copied into a string, since a later setlocale call may overwrite the buffer the pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing: the Qt default below is German anyway
    const QLocale previousQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    checkWireTable();
    EXPECT_EQ(qz::JsonNumber(0.5), "0.5");
    // A failed EXPECT does not leave the test, so both locales are still put back for the tests
    // that follow.
    QLocale::setDefault(previousQt);
    std::setlocale(LC_ALL, previous.c_str());
}

// Unlike the wire text, JSON text may use an exponent. It is not the shortest spelling in every
// case: 0.001 stays as it is although "1e-3" is shorter.
TEST(JsonNumber, ShortestTextThatReadsBackExactly)
{
    const std::vector<JsonCase> cases = {
        { "largest double", DBL_MAX, "1.7976931348623157e308" },
        { "smallest subnormal", 5e-324, "5e-324" },
        { "smallest normal", DBL_MIN, "2.2250738585072014e-308" },
        { "negative zero", -0.0, "-0" },
        { "zero", 0.0, "0" },
        { "one", 1.0, "1" },
        { "one tenth", 0.1, "0.1" },
        { "small scale", 1.5e-6, "1.5e-6" },
        { "large", 1e20, "1e20" },
        { "thousandth", 0.001, "0.001" },
        { "many digits", 123456.789012345, "123456.789012345" },
        { "seventeen digits", 0.12345678901234567, "0.12345678901234566" },
        { "float widened", double(0.1f), "0.10000000149011612" },
        { "negative", -2.5, "-2.5" },
        { "big integer", 123456789012345678.0, "123456789012345680" },
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = qz::JsonNumber(c.value);
        EXPECT_EQ(text, c.expected);
        double back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back); // stod refuses subnormals
        EXPECT_EQ(back, c.value);
        // == takes -0.0 and 0.0 as equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
    // JSON has no literal for NaN or infinity.
    EXPECT_THROW(qz::JsonNumber(kNaN), qz::EWireNumberError);
    EXPECT_THROW(qz::JsonNumber(-kInf), qz::EWireNumberError);
}

// The digits need only single out the float: 0.1f gives "0.1" here, but "0.10000000149011612" once
// widened to double, as in the table above.
TEST(JsonNumber, SingleShortestAsFloat)
{
    const std::vector<std::pair<float, const char*>> cases = {
        { 0.1f, "0.1" },
        { 2.55f, "2.55" },
        { 1.5e-6f, "1.5e-6" },
        { FLT_MAX, "3.4028235e38" },
        { -0.0f, "-0" },
        { 16777216.0f, "16777216" },
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        const std::string text = qz::JsonNumberSingle(value);
        EXPECT_EQ(text, expected);
        float back = 0;
        std::from_chars(text.data(), text.data() + text.size(), back); // stof reads the process locale
        EXPECT_EQ(back, value);
    }
    EXPECT_THROW(qz::JsonNumberSingle(std::numeric_limits<float>::infinity()), qz::EWireNumberError);
}

TEST(WireFormat, CommandsTakeFloatArgumentsThroughTheWireFormatter)
{
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    // Holds finished text instead of a format, because each row passes arguments of different
    // number and type.
    struct Case {
        const char* name;
        QString text;
        const char* expected;
    };
    // The texts are formatted while this list is built, so a throw there ends the test before a
    // row is named.
    const std::vector<Case> cases = {
        { "two decimals of %f", qz::WireFormat(QStringLiteral("CAN:GPSFREq %f"), 0.1), "CAN:GPSFREq 0.10" },
        { "small scale", qz::WireFormat(QStringLiteral("AINput%d:SENSor:SCALe %0.6f"), 1, 1.5e-6),
            "AINput1:SENSor:SCALe 0.0000015" },
        { "analog out", qz::WireFormat(QStringLiteral("IOB:AO%d %.2f"), 2, 10.0), "IOB:AO2 10.00" },
        { "float field", qz::WireFormat(QStringLiteral("CAN1:FILESIZ %8.1f"), 2.55f), "CAN1:FILESIZ     2.55" },
        { "texts and percent", qz::WireFormat(QStringLiteral("A \"%s\" %d%%"), QStringLiteral("a,b"), -5),
            "A \"a,b\" -5%" },
        { "no arguments", qz::WireFormat(QStringLiteral("*RST")), "*RST" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text.toStdString(), c.expected);
    }
    EXPECT_THROW(qz::WireFormat(QStringLiteral("X %f"), kNaN), qz::EWireNumberError);
    EXPECT_THROW(qz::WireFormat(QStringLiteral("X %e"), 1.0), qz::EArgumentException);
    EXPECT_THROW(qz::WireFormat(QStringLiteral("X %g"), 1.0), qz::EArgumentException);
    // Too many arguments are refused just as too few are.
    EXPECT_THROW(qz::WireFormat(QStringLiteral("X %f"), 1.0, 2.0), qz::EArgumentException);
    EXPECT_THROW(qz::WireFormat(QStringLiteral("X %f %f"), 1.0), qz::EArgumentException);
}
