/*
 * Pins down the text conversions of qzFormat in both directions: numbers, dates and times to text,
 * and text back to values. Most tests walk a table whose rows hold one input and the expected text
 * under the invariant and the German settings, so a difference in separators, currency or names
 * shows up side by side. Malformed input is checked twice over: the Try forms must return false,
 * while the plain forms must throw EConvertError, in several cases with an exact German message.
 * Settings are passed explicitly except in the one test about the current settings, which keeps
 * the results independent of the machine's locale.
 */
#include "base/qzFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using qz::FormatArg;
using qz::FormatSettings;

namespace {

// One row is formatted twice from the same arguments, so only the settings can cause a difference
// between the two expected texts.
struct FormatCase {
    const char* name;
    const char* fmt;
    std::vector<FormatArg> args;
    const char* invariant; // "." decimals
    const char* german; // "," decimals, "." thousands
};

// The format is decoded as UTF-8 because the rows hold plain char texts with umlauts and currency
// signs.
QString run(const FormatSettings& fs, const FormatCase& c)
{
    return qz::FormatV(fs, QString::fromUtf8(c.fmt), c.args);
}

} // namespace

TEST(Format, SpecifierTableInInvariantAndGermanSettings)
{
    int local = 0;
    const void* ptr = &local;
    // The address differs from run to run, so the expected text is built here: upper-case hex,
    // filled with zeros to two digits per pointer byte, which makes 16 digits for an 8-byte
    // pointer.
    const QString ptrHex = QString::number(reinterpret_cast<quintptr>(ptr), 16)
                               .toUpper()
                               .rightJustified(static_cast<int>(2 * sizeof(void*)), QLatin1Char('0'));
    // Precision means something else for each type. For %d it is a minimum of digits without the
    // sign, so -7 with %.4d gives -0007; for %f it counts decimals; for %e it counts all
    // significant digits, so %.3e gives -1.23E-004; for %s it cuts the text. Stars take their
    // numbers from the arguments in order: 6, 3, 5 with [%*.*d] first makes 005 and then pads it
    // to six places. After an indexed specifier the next plain one takes the following argument,
    // so %1:s %s %0:s with a, b, c gives b c a.
    const std::vector<FormatCase> cases = {
        { "plain text", "Messung läuft", {}, "Messung läuft", "Messung läuft" },
        { "percent", "100%%", {}, "100%", "100%" },
        { "int", "%d", { 42 }, "42", "42" },
        { "negative int", "%d", { -42 }, "-42", "-42" },
        { "int64 limit", "%d", { std::numeric_limits<long long>::min() }, "-9223372036854775808",
            "-9223372036854775808" },
        { "unsigned limit", "%u", { std::numeric_limits<unsigned long long>::max() }, "18446744073709551615",
            "18446744073709551615" },
        { "negative int as unsigned", "%u", { -1 }, "4294967295", "4294967295" },
        { "zero-padded precision", "%.4d", { 7 }, "0007", "0007" },
        { "zero-padded negative", "%.4d", { -7 }, "-0007", "-0007" },
        { "width right", "[%5d]", { 42 }, "[   42]", "[   42]" },
        { "width left", "[%-5d]", { 42 }, "[42   ]", "[42   ]" },
        { "width smaller than text", "[%1d]", { 12345 }, "[12345]", "[12345]" },
        { "star width and precision", "[%*.*d]", { 6, 3, 5 }, "[   005]", "[   005]" },
        { "negative star width is left", "[%*d]", { -4, 1 }, "[1   ]", "[1   ]" },
        { "hex upper", "%x", { 255 }, "FF", "FF" },
        { "hex precision", "%.4x", { 255 }, "00FF", "00FF" },
        { "hex of negative int", "%x", { -1 }, "FFFFFFFF", "FFFFFFFF" },
        { "upper type letter", "%D", { 3 }, "3", "3" },
        { "fixed default 2", "%f", { 3.14159 }, "3.14", "3,14" },
        { "fixed precision 0 rounds half up", "%.0f", { 2.5 }, "3", "3" },
        { "fixed exact tie away from zero", "%.2f", { 0.125 }, "0.13", "0,13" },
        { "fixed negative tie", "%.1f", { -0.25 }, "-0.3", "-0,3" },
        { "fixed carry", "%.2f", { 9.996 }, "10.00", "10,00" },
        { "fixed negative zero shows no sign", "%.1f", { -0.01 }, "0.0", "0,0" },
        { "fixed large", "%.1f", { 123456789.0 }, "123456789.0", "123456789,0" },
        { "fixed width", "[%8.3f]", { -1.5 }, "[  -1.500]", "[  -1,500]" },
        { "exponent default", "%e", { 12345.0 }, "1.23450000000000E+004", "1,23450000000000E+004" },
        { "exponent precision", "%.3e", { -0.00012345 }, "-1.23E-004", "-1,23E-004" },
        { "exponent zero", "%.2e", { 0.0 }, "0.0E+000", "0,0E+000" },
        { "general", "%g", { 0.1 }, "0.1", "0,1" },
        { "general large", "%g", { 1e20 }, "1E20", "1E20" },
        { "general precision", "%.3g", { 3.14159 }, "3.14", "3,14" },
        { "number", "%n", { 1234567.891 }, "1,234,567.89", "1.234.567,89" },
        { "number small", "%.0n", { 999.0 }, "999", "999" },
        { "number negative", "%.1n", { -1234.56 }, "-1,234.6", "-1.234,6" },
        { "money", "%m", { 1234.5 }, "$1,234.50", "1.234,50 €" },
        { "money negative", "%m", { -2.0 }, "-$2.00", "-2,00 €" },
        { "float kind from float", "%.1f", { 1.25f }, "1.3", "1,3" },
        { "string", "<%s>", { "abc" }, "<abc>", "<abc>" },
        { "string precision cuts", "%.2s", { QStringLiteral("Größe") }, "Gr", "Gr" },
        { "string width", "[%6s]", { QStringLiteral("°C") }, "[    °C]", "[    °C]" },
        { "char as string", "%s", { QChar(u'€') }, "€", "€" },
        { "index", "%1:s %0:s", { "a", "b" }, "b a", "b a" },
        { "index continues", "%1:s %s %0:s", { "a", "b", "c" }, "b c a", "b c a" },
        { "index with width", "[%0:-3s]", { "x" }, "[x  ]", "[x  ]" },
        { "nan and inf", "%f %e %g", { std::nan(""), HUGE_VAL, -HUGE_VAL }, "NAN INF -INF", "NAN INF -INF" },
        { "null pointer", "%p", { nullptr }, "0000000000000000", "0000000000000000" },
        { "mixed", "%s: %d Werte, %.1f%%", { "Kanal", 3, 99.95 }, "Kanal: 3 Werte, 100.0%", "Kanal: 3 Werte, 100,0%" },
    };
    for (const FormatCase& c : cases) {
        // Names the row in the failure output, since all rows fail at the same two lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(FormatSettings::invariant(), c), QString::fromUtf8(c.invariant));
        EXPECT_EQ(run(FormatSettings::german(), c), QString::fromUtf8(c.german));
    }
    // The table holds fixed texts only, so the computed pointer text is compared on its own.
    EXPECT_EQ(qz::Format(FormatSettings::invariant(), QStringLiteral("%p"), ptr), ptrHex);
    // Checks the expected text itself: with 4-byte pointers it has 8 digits, with 8-byte pointers
    // 16.
    EXPECT_GE(ptrHex.size(), 8);
}

TEST(Format, UsesCurrentSettingsByDefault)
{
    // As long as this object lives, calls without a settings argument follow the German settings,
    // which the comma in 0,50 proves.
    const qz::ScopedFormatSettings scoped(FormatSettings::german());
    EXPECT_EQ(qz::Format(QStringLiteral("%.2f|%s"), 0.5, "x"), QStringLiteral("0,50|x"));
    // Here the arguments arrive as one braced list instead of one by one.
    EXPECT_EQ(qz::Format(QStringLiteral("%d-%d"), { 1, 2 }), QStringLiteral("1-2"));
}

// Every kind of mismatch ends in the same exception, whose message quotes the complete format
// text. The rows therefore need no expected text; it is put together from the format.
TEST(Format, ErrorTable)
{
    struct ErrorCase {
        const char* name;
        const char* fmt;
        std::vector<FormatArg> args;
    };
    // Arguments are not converted to fit the specifier: %f refuses the integer 1, %d refuses 1.0
    // and also the text "1". An index counts from 0, so %3:s with a single argument points past
    // the end. The last row has a width far beyond the range of a 32-bit int and must be refused,
    // not wrapped around.
    const std::vector<ErrorCase> cases = {
        { "missing argument", "%d %d", { 1 } },
        { "int for float", "%f", { 1 } },
        { "float for int", "%d", { 1.0 } },
        { "text for int", "%d", { "1" } },
        { "int for text", "%s", { 1 } },
        { "pointer for hex", "%x", { nullptr } },
        { "float for pointer", "%p", { 1.0 } },
        { "unknown type", "%q", { 1 } },
        { "percent at the end", "50%", {} },
        { "no type after width", "%5", { 1 } },
        { "index out of range", "%3:s", { "a" } },
        { "star takes a float", "%*d", { 2.0, 1 } },
        { "absurd width", "%99999999999d", { 1 } },
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fmt = QString::fromUtf8(c.fmt);
        try {
            qz::FormatV(FormatSettings::invariant(), fmt, c.args);
            // Reached only when FormatV returns normally; without this line a row that fails to
            // throw would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const qz::EConvertError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Format '") + fmt + QStringLiteral("' ungültig oder nicht kompatibel mit Argument"));
        }
    }
}

// The general form keeps at most 15 significant digits and drops trailing zeros, so 0.1 + 0.2,
// stored as slightly more than 0.3, is written as 0.3.
TEST(FloatToStr, GeneralFormWithFifteenDigits)
{
    struct Case {
        double v;
        const char* invariant;
        const char* german;
    };
    // The rows fix where the exponent form starts. 999999999999999 has 15 digits and stays plain,
    // 1e15 would need 16 and becomes 1E15; on the small side 0.0001 stays plain and 0.00001
    // becomes 1E-5. Doubles just below 1e15 lie 0.125 apart, so the literal 9.9999999999999999e14
    // is already 1e15 when it gets here. Negative zero loses its sign.
    const Case cases[] = {
        { 0.0, "0", "0" },
        { -0.0, "0", "0" },
        { 1.0, "1", "1" },
        { -1.5, "-1.5", "-1,5" },
        { 0.1, "0.1", "0,1" },
        { 0.1 + 0.2, "0.3", "0,3" },
        { 1.0 / 3.0, "0.333333333333333", "0,333333333333333" },
        { 2.0 / 3.0, "0.666666666666667", "0,666666666666667" },
        { 100.0, "100", "100" },
        { 123456.789, "123456.789", "123456,789" },
        { 1e20, "1E20", "1E20" },
        { 1.5e-7, "1.5E-7", "1,5E-7" },
        { 0.0001, "0.0001", "0,0001" },
        { 0.00001, "1E-5", "1E-5" },
        { 123456789012345680000.0, "1.23456789012346E20", "1,23456789012346E20" },
        { 999999999999999.0, "999999999999999", "999999999999999" },
        { 1e15, "1E15", "1E15" },
        { 9.9999999999999999e14, "1E15", "1E15" },
        { std::numeric_limits<double>::max(), "1.79769313486232E308", "1,79769313486232E308" },
        { std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", "4,94065645841247E-324" },
        { std::nan(""), "NAN", "NAN" },
        { HUGE_VAL, "INF", "INF" },
        { -HUGE_VAL, "-INF", "-INF" },
    };
    for (const Case& c : cases) {
        // The rows have no name, so the expected invariant text identifies them.
        SCOPED_TRACE(c.invariant);
        EXPECT_EQ(qz::FloatToStr(c.v, FormatSettings::invariant()), QString::fromUtf8(c.invariant));
        EXPECT_EQ(qz::FloatToStr(c.v, FormatSettings::german()), QString::fromUtf8(c.german));
    }
}

// The two numbers after the format are the precision in significant digits and a digits value
// whose meaning depends on the format.
TEST(FloatToStrF, Formats)
{
    const FormatSettings inv = FormatSettings::invariant();
    using F = qz::FloatFormat;
    EXPECT_EQ(qz::FloatToStrF(1234.5678, F::Fixed, 15, 2, inv), QStringLiteral("1234.57"));
    // Precision is applied before the decimals: four significant digits turn 123.456 into 123.5,
    // and two decimals then write it as 123.50.
    EXPECT_EQ(qz::FloatToStrF(123.456, F::Fixed, 4, 2, inv), QStringLiteral("123.50"));
    EXPECT_EQ(qz::FloatToStrF(1234.5678, F::Number, 15, 1, inv), QStringLiteral("1,234.6"));
    // For the exponent form the last number sets the least count of exponent digits: 4 and 2 give
    // 1.235 and E+03.
    EXPECT_EQ(qz::FloatToStrF(1234.5678, F::Exponent, 4, 2, inv), QStringLiteral("1.235E+03"));
    EXPECT_EQ(qz::FloatToStrF(1e20, F::General, 15, 2, inv), QStringLiteral("1E20"));
    EXPECT_EQ(qz::FloatToStrF(1e-7, F::General, 15, 2, inv), QStringLiteral("1E-07"));
    // Five integer digits do not fit into a precision of 3, so the general form changes to an
    // exponent.
    EXPECT_EQ(qz::FloatToStrF(12345.0, F::General, 3, 0, inv), QStringLiteral("1.23E4"));
    // 1e20 has 21 integer digits, more than the precision of 15, so even the fixed format falls
    // back to the general form.
    EXPECT_EQ(qz::FloatToStrF(1e20, F::Fixed, 15, 2, inv), QStringLiteral("1E20"));
    EXPECT_EQ(qz::FloatToStrF(5.0, F::Currency, 15, 2, FormatSettings::german()), QStringLiteral("5,00 €"));
}

// Covers the pattern language: 0 forces a digit, # shows one only when needed, quoted text is
// copied, and semicolons separate the sections for positive, negative and zero values.
TEST(FormatFloat, Patterns)
{
    struct Case {
        const char* pattern;
        double v;
        const char* invariant;
        const char* german;
    };
    // Rounding follows the stored double: 2.005 is really a little less, so it gives 2.00, while
    // 2.5 is an exact tie and gives 3. The section is chosen with rounding in mind: 0.01 under 0.0
    // would show as zero, so the third section writes null. A negative section brings its own
    // sign, hence (2.3) for -2.25, but an empty one hands the value back to the first section with
    // a minus. With 00.0E+0 two digits stand before the separator, so 1234.5 becomes 12.3E+2. The
    // empty pattern gives the general form.
    const Case cases[] = {
        { "0.00", 3.14159, "3.14", "3,14" },
        { "0.00", -0.001, "0.00", "0,00" },
        { "0.00", 2.005, "2.00", "2,00" },
        { "0", 2.5, "3", "3" },
        { "000", 7.0, "007", "007" },
        { "#", 0.0, "", "" },
        { "#.##", 0.5, ".5", ",5" },
        { "0.###", 1.5, "1.5", "1,5" },
        { "0.###", 1.0, "1", "1" },
        { "0.0##", 1.0, "1.0", "1,0" },
        { "#,##0.###", 1234567.125, "1,234,567.125", "1.234.567,125" },
        { "#,##0.###", 12.0, "12", "12" },
        { "#,##0", -1234.0, "-1,234", "-1.234" },
        { "0.00E+00", 1234.5, "1.23E+03", "1,23E+03" },
        { "0.00E+00", 0.00012345, "1.23E-04", "1,23E-04" },
        { "0.00E-00", 1234.5, "1.23E03", "1,23E03" },
        { "00.0E+0", 1234.5, "12.3E+2", "12,3E+2" },
        { "0.0 'kg'", 12.34, "12.3 kg", "12,3 kg" },
        { "\"€ \"0.00", 5.0, "€ 5.00", "€ 5,00" },
        { "0.0;(0.0)", -2.25, "(2.3)", "(2,3)" },
        { "0.0;(0.0)", 2.25, "2.3", "2,3" },
        { "0.0;-0.0;'null'", 0.0, "null", "null" },
        { "0.0;-0.0;'null'", 0.01, "null", "null" },
        { "0.0;;'null'", -3.0, "-3.0", "-3,0" },
        { "", 0.1, "0.1", "0,1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(qz::FormatFloat(pattern, c.v, FormatSettings::invariant()), QString::fromUtf8(c.invariant));
        EXPECT_EQ(qz::FormatFloat(pattern, c.v, FormatSettings::german()), QString::fromUtf8(c.german));
    }
}

// Blanks around the number are ignored and the decimal separator must be the one of the settings.
TEST(StrToFloat, AcceptsLocaleSeparatorAndBlanks)
{
    const FormatSettings de = FormatSettings::german();
    const FormatSettings inv = FormatSettings::invariant();
    EXPECT_DOUBLE_EQ(qz::StrToFloat(QStringLiteral(" 1,5 "), de), 1.5);
    EXPECT_DOUBLE_EQ(qz::StrToFloat(QStringLiteral("-1.5E3"), inv), -1500.0);
    EXPECT_DOUBLE_EQ(qz::StrToFloat(QStringLiteral(".5"), inv), 0.5);
    // Too small a number quietly becomes 0, whereas 1e999 in the list below is refused as too
    // large.
    EXPECT_DOUBLE_EQ(qz::StrToFloat(QStringLiteral("1e-400"), inv), 0.0);
    EXPECT_TRUE(std::isnan(qz::StrToFloat(QStringLiteral("NAN"), inv)));
    EXPECT_EQ(qz::StrToFloat(QStringLiteral("-INF"), inv), -HUGE_VAL);
    double v = 0;
    // All of these are read with the German settings. That is why 1.5 is wrong here: the point is
    // the German thousands separator, and reading accepts no grouping. The others lack digits, as
    // in 1e or e5, or carry extra characters, as in 1,5x.
    for (const char* bad : { "", "  ", "1.5", "1,000.5", "1e", "e5", "1,5x", "0x10", "1e999", "-" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qz::TryStrToFloat(QString::fromUtf8(bad), v, de));
    }
    EXPECT_EQ(qz::StrToFloatDef(QStringLiteral("abc"), 7.5, de), 7.5);
    try {
        qz::StrToFloat(QStringLiteral("abc"), de);
        ADD_FAILURE();
    } catch (const qz::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'abc' ist kein gültiger Gleitkommawert"));
    }
    // Round trip of every text FloatToStr writes.
    for (double x : { 0.1, 1.0 / 3.0, 1e20, 1.5e-7, -123.456 }) {
        // Compares texts, not doubles: 1/3 is written with 15 digits and reads back as a slightly
        // different number, but that number must give the same text again.
        EXPECT_EQ(qz::FloatToStr(qz::StrToFloat(qz::FloatToStr(x, de), de), de), qz::FloatToStr(x, de));
    }
}

// Each text goes through the 32-bit and the 64-bit reader, because the two differ at the edges of
// their ranges.
TEST(StrToInt, DecimalAndHex)
{
    // v32 and v64 count only where the matching ok flag is true; the zeros in the other rows are
    // fillers.
    struct Case {
        const char* text;
        bool ok32;
        int v32;
        bool ok64;
        int64_t v64;
    };
    // Hex digits are taken as a bit pattern: $FFFFFFFF fills all 32 bits and reads as -1 there,
    // but as 4294967295 in 64 bits. Decimal texts must fit the signed range, so 2147483648 fails
    // in 32 bits only and 9223372036854775808 fails in both. A sign may stand before the $, giving
    // -16 for -$10, but no blank may follow it.
    const Case cases[] = {
        { "42", true, 42, true, 42 },
        { " -17 ", true, -17, true, -17 },
        { "+5", true, 5, true, 5 },
        { "$FF", true, 255, true, 255 },
        { "0x1f", true, 31, true, 31 },
        { "-$10", true, -16, true, -16 },
        { "$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL },
        { "2147483647", true, 2147483647, true, 2147483647 },
        { "-2147483648", true, INT32_MIN, true, INT32_MIN },
        { "2147483648", false, 0, true, 2147483648LL },
        { "9223372036854775807", false, 0, true, INT64_MAX },
        { "-9223372036854775808", false, 0, true, INT64_MIN },
        { "9223372036854775808", false, 0, false, 0 },
        { "$FFFFFFFFFFFFFFFF", false, 0, true, -1 },
        { "", false, 0, false, 0 },
        { "$", false, 0, false, 0 },
        { "1.0", false, 0, false, 0 },
        { "12a", false, 0, false, 0 },
        { "- 1", false, 0, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int v32 = 0;
        int64_t v64 = 0;
        EXPECT_EQ(qz::TryStrToInt(QString::fromUtf8(c.text), v32), c.ok32);
        if (c.ok32) {
            EXPECT_EQ(v32, c.v32);
        }
        EXPECT_EQ(qz::TryStrToInt64(QString::fromUtf8(c.text), v64), c.ok64);
        if (c.ok64) {
            EXPECT_EQ(v64, c.v64);
        }
    }
    try {
        qz::StrToInt(QStringLiteral("x1"));
        ADD_FAILURE();
    } catch (const qz::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'x1' ist kein gültiger Integerwert"));
    }
    EXPECT_EQ(qz::StrToIntDef(QStringLiteral("?"), 3), 3);
    // An empty text is an error for the throwing form, not a zero.
    EXPECT_THROW(qz::StrToInt64(QStringLiteral("")), qz::EConvertError);
}

// The digit count is a minimum: 255 with 4 is filled up to 00FF, while 1234ABCD with 2 is not cut.
TEST(IntToHex, UpperCaseWithMinimumDigits)
{
    EXPECT_EQ(qz::IntToHex(uint64_t(255), 4), QStringLiteral("00FF"));
    EXPECT_EQ(qz::IntToHex(uint64_t(0x1234ABCD), 2), QStringLiteral("1234ABCD"));
    // A negative number is written in the width of its own type, so -1 gives 8 digits as int and
    // 16 as int64_t.
    EXPECT_EQ(qz::IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(qz::IntToHex(int64_t(-1), 2), QStringLiteral("FFFFFFFFFFFFFFFF"));
    // A byte counts as a number here, not as a character: 10 gives A.
    EXPECT_EQ(qz::IntToHex(static_cast<unsigned char>(10), 1), QStringLiteral("A"));
    EXPECT_EQ(qz::IntToStr(-12), QStringLiteral("-12"));
}

TEST(FormatDateTime, PatternTable)
{
    // 2024-03-05 (a Tuesday) 14:07:09.045
    const TDateTime dt = qz::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    // Without a time part, the pattern c leaves the time out altogether.
    const TDateTime midnight = qz::EncodeDate(2024, 3, 5);
    struct Case {
        const char* pattern;
        TDateTime dt;
        const char* invariant;
        const char* german;
    };
    // The letters mm mean the month, except after an hour, where they mean minutes: mm alone gives
    // 03, h:mm gives 14:07, even with quoted text in between. am/pm and A/P are written as they
    // stand in the pattern, but ampm takes the text of the settings, which is empty in German.
    // Times are rounded to the nearest millisecond: 0.99999999999 of a day lies under a
    // microsecond before midnight and moves on to the next day and year, while 0.4999 ms after
    // noon drops to .000.
    const Case cases[] = {
        { "yyyy-mm-dd hh:nn:ss.zzz", dt, "2024-03-05 14:07:09.045", "2024-03-05 14:07:09.045" },
        { "d/m/yy", dt, "5/3/24", "5.3.24" },
        { "ddd dddd", dt, "Tue Tuesday", "Di Dienstag" },
        { "mmm mmmm", dt, "Mar March", "Mrz März" },
        { "ddddd", dt, "03/05/2024", "05.03.2024" },
        { "dddddd", dt, "Tuesday, March 5, 2024", "Dienstag, 5. März 2024" },
        { "c", dt, "03/05/2024 14:07:09", "05.03.2024 14:07:09" },
        { "c", midnight, "03/05/2024", "05.03.2024" },
        { "", dt, "03/05/2024 14:07:09", "05.03.2024 14:07:09" },
        { "t", dt, "14:07", "14:07" },
        { "tt", dt, "14:07:09", "14:07:09" },
        { "h:mm", dt, "14:07", "14:07" },
        { "hh 'Uhr' mm", dt, "14 Uhr 07", "14 Uhr 07" },
        { "mm", dt, "03", "03" },
        { "h:nn am/pm", dt, "2:07 pm", "2:07 pm" },
        { "h:nn A/P", midnight, "12:00 A", "12:00 A" },
        { "hh ampm", dt, "02 PM", "02 " },
        { "z zz zzz", dt, "45 45 045", "45 45 045" },
        { "\"Datum\": yyyymmdd", dt, "Datum: 20240305", "Datum: 20240305" },
        { "yyyy-mm-dd", 0.0, "1899-12-30", "1899-12-30" },
        { "yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00", "1899-12-29 06:00" },
        { "yyyy-mm-dd hh:nn:ss.zzz", qz::EncodeDate(2024, 12, 31) + 0.99999999999, "2025-01-01 00:00:00.000",
            "2025-01-01 00:00:00.000" },
        { "hh:nn:ss.zzz", 0.5 + 1.0 / 86400000.0 * 0.4999, "12:00:00.000", "12:00:00.000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(qz::FormatDateTime(pattern, c.dt, FormatSettings::invariant()), QString::fromUtf8(c.invariant));
        EXPECT_EQ(qz::FormatDateTime(pattern, c.dt, FormatSettings::german()), QString::fromUtf8(c.german));
    }
    const FormatSettings de = FormatSettings::german();
    EXPECT_EQ(qz::DateTimeToStr(dt, de), QStringLiteral("05.03.2024 14:07:09"));
    EXPECT_EQ(qz::DateToStr(dt, de), QStringLiteral("05.03.2024"));
    EXPECT_EQ(qz::TimeToStr(dt, de), QStringLiteral("14:07:09"));
}

// Day 0 is 1899-12-30; whole numbers count days from there and the fraction is the time of day.
TEST(DateTime, EncodeDecodeRoundTrip)
{
    EXPECT_EQ(qz::EncodeDate(1970, 1, 1), 25569.0);
    EXPECT_EQ(qz::EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(qz::EncodeDate(1, 1, 1), -693593.0);
    // Before day 0 the fraction still counts forward from midnight: -1.25 is day -1 at 06:00, not
    // 18:00 of the day before it.
    EXPECT_EQ(qz::EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_THROW(qz::EncodeDate(2023, 2, 29), qz::EConvertError);
    EXPECT_THROW(qz::EncodeTime(24, 0, 0, 0), qz::EConvertError);
    TDateTime dummy = 0;
    EXPECT_TRUE(qz::TryEncodeDate(2024, 2, 29, dummy));
    // 1900 can be divided by 100 but not by 400, so it has no 29 February.
    EXPECT_FALSE(qz::TryEncodeDate(1900, 2, 29, dummy));
    EXPECT_FALSE(qz::TryEncodeTime(1, 60, 0, 0, dummy));
    // Every millisecond of a day decodes to itself, on both sides of day 0.
    for (int day : { -693593, -1, 0, 45000, 2958465 }) {
        // Steps of 997 ms give about 86,660 moments for each day, with changing milliseconds,
        // seconds, minutes and hours.
        for (int ms = 0; ms < 86400000; ms += 997) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, z = 0;
            const TDateTime date = static_cast<double>(day);
            const TDateTime time = ms / 86400000.0;
            // The time is added away from zero: 06:00 on day -1 is -1 - 0.25, on day 45000 it is
            // 45000 + 0.25.
            qz::DecodeDateTime(date >= 0 ? date + time : date - time, y, mo, d, h, mi, s, z);
            // ASSERT stops at the first wrong moment; EXPECT could repeat the failure tens of
            // thousands of times.
            ASSERT_EQ(((h * 60 + mi) * 60 + s) * 1000 + z, ms) << day;
            ASSERT_EQ(qz::EncodeDate(y, mo, d), date);
        }
    }
    int y = 0, mo = 0, d = 0;
    qz::DecodeDate(qz::EncodeDate(9999, 12, 31), y, mo, d);
    // Packs the three parts into one number, so a single comparison checks them all.
    EXPECT_EQ(y * 10000 + mo * 100 + d, 99991231);
    EXPECT_EQ(qz::DayOfWeek(0.0), 7); // Saturday
    EXPECT_EQ(qz::DayOfWeek(qz::EncodeDate(2024, 3, 3)), 1); // Sunday
    // The time of day must not push the weekday on: late on a Tuesday is still 3, counting from
    // Sunday as 1.
    EXPECT_EQ(qz::DayOfWeek(qz::EncodeDate(2024, 3, 5) + 0.9), 3);
    EXPECT_EQ(qz::DayOfWeek(-1.5), 6); // Friday 1899-12-29
    EXPECT_THROW(qz::DecodeDate(std::nan(""), y, mo, d), qz::EConvertError);
}

// The settings decide the order of day and month: 05.03.2024 in German and 03/05/2024 in invariant
// form are the same day.
TEST(StrToDateTime, ParsesLocaleTexts)
{
    const FormatSettings de = FormatSettings::german();
    const FormatSettings inv = FormatSettings::invariant();
    EXPECT_EQ(qz::StrToDateTime(QStringLiteral("05.03.2024"), de), qz::EncodeDate(2024, 3, 5));
    EXPECT_EQ(qz::StrToDateTime(QStringLiteral("03/05/2024"), inv), qz::EncodeDate(2024, 3, 5));
    EXPECT_EQ(
        qz::StrToDateTime(QStringLiteral(" 5.3.2024 14:07:09 "), de), qz::EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(
        qz::StrToDateTime(QStringLiteral("5.3.2024 14:07:09,045"), de), qz::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45));
    EXPECT_EQ(qz::StrToDateTime(QStringLiteral("3/5/2024 2:07 PM"), inv), qz::EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    // A time without a date lands on day 0, so the result is the bare fraction.
    EXPECT_EQ(qz::StrToDateTime(QStringLiteral("14:30"), de), qz::EncodeTime(14, 30, 0, 0));
    // DateTimeToStr reads back.
    const TDateTime dt = qz::EncodeDateTime(2031, 12, 24, 18, 0, 1, 0);
    // Exact equality is possible because the moment has whole seconds, and the text drops nothing
    // but milliseconds.
    EXPECT_EQ(qz::StrToDateTime(qz::DateTimeToStr(dt, de), de), dt);
    EXPECT_EQ(qz::StrToDateTime(qz::DateTimeToStr(dt, inv), inv), dt);
    TDateTime v = 0;
    // The list covers a day the month does not have, an hour out of range, text after the date, a
    // lone number that is neither date nor time, and milliseconds with four digits.
    for (const char* bad :
        { "", "31.02.2024", "05.03.2024 25:00", "05.03.2024 x", "12", "a.b.c", "05.03.2024 12:00:00,1234" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qz::TryStrToDateTime(QString::fromUtf8(bad), v, de));
    }
    try {
        qz::StrToDateTime(QStringLiteral("morgen"), de);
        ADD_FAILURE();
    } catch (const qz::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'morgen' ist kein gültiges Datum und Uhrzeit"));
    }
}
