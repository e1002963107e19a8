// The SCPI reply and argument helpers and the masking of secrets: tables of cases.

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzWireFormat.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"
#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"

#include <QRandomGenerator>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Pins down the text rules of the SCPI helpers with tables of inputs and expected results:
// splitting and dequoting replies, telling errors from values, converting numbers, dates and
// versions, escaping, joining received bytes, masking secrets and checking arguments. Some helpers
// have to fit together: what Quoted() writes must stay one field for SplitReply(), and
// StrEscapedToString() must undo StringToStrEscaped(). The tests keep no common state.
struct SplitCase {
    const char* name;
    QString reply;
    QStringList fields;
};

TEST(ScpiHelpers, SplitReplyFollowsTheFieldRules)
{
    // Whether a last field is added depends on what was collected with the quotes dropped but
    // before trimming. After "a, " one blank was collected, which is trimmed to an empty second
    // field; after a comma with an empty quoted pair nothing was collected, so no field follows.
    const SplitCase cases[] = {
        { "empty reply", "", {} },
        { "empty quoted pair", "\"\"", {} },
        { "blank comma blank", " , ", { "", "" } },
        { "plain fields trimmed", " a , b\t,c ", { "a", "b", "c" } },
        { "two commas give an empty field", "a,,b", { "a", "", "b" } },
        { "trailing comma adds nothing", "a,", { "a" } },
        { "trailing comma and blank adds one", "a, ", { "a", "" } },
        { "quotes keep commas", "\"x,y\",z", { "x,y", "z" } },
        { "blanks inside quotes are trimmed", "\" x \"", { "x" } },
        { "unterminated quote runs to the end", "a,\"b,c", { "a", "b,c" } },
        { "empty quoted pair at the end adds nothing", "a,\"\"", { "a" } },
        { "quotes inside a field are dropped", "ab\"c\"d", { "abcd" } },
        { "error queue line", "-113,\"Undefined header\"", { "-113", "Undefined header" } },
    };
    for (const SplitCase& c : cases) {
        QStringList got;
        // The list must be emptied by the call; if it only appended, "stale" would remain in
        // front.
        got << "stale";
        TqzSCPI::SplitReply(c.reply, got);
        EXPECT_EQ(got, c.fields) << c.name;
    }
    EXPECT_EQ(TqzSCPI::GetField("a,b,c", 1), "b");
    // An index past the last field, like a negative one, gives an empty text instead of failing.
    EXPECT_EQ(TqzSCPI::GetField("a,b,c", 3), "");
    EXPECT_EQ(TqzSCPI::GetField("a", -1), "");
}

// IsError() finds the letters anywhere in the text, so it suits short status replies;
// IsErrorReply(), tested next, is the stricter check for replies that may hold free text.
TEST(ScpiHelpers, ErrorTestIgnoresCase)
{
    EXPECT_TRUE(TqzSCPI::IsError("ERR"));
    EXPECT_TRUE(TqzSCPI::IsError("Error 5"));
    EXPECT_TRUE(TqzSCPI::IsError("0,\"No error\"")); // so error-queue readers test the first character
    EXPECT_FALSE(TqzSCPI::IsError("OK"));
    EXPECT_FALSE(TqzSCPI::IsError(""));
}

TEST(ScpiHelpers, FreeTextRepliesAreErrorsOnlyAsTheDevicesErrorReply)
{
    // An error has to begin with ERR or ERROR as a whole word, blanks around it ignored:
    // "ERR,-113" is one, "ERRATA" and "Overrun" are not. An incomplete reply counts as an error
    // whatever its text says.
    const struct {
        const char* reply;
        bool complete;
        bool error;
    } cases[] = {
        { "ERR", true, true }, { " err ", true, true }, { "ERROR", true, true }, { "ERR: -113", true, true },
        { "ERR,-113", true, true }, { "Error 5", true, true }, { "Terrain7", true, false }, { "Overrun", true, false },
        { "xYerr9tok", true, false }, { "ERRATA", true, false }, { "\"ERR\"", true, false }, // a quoted text is a value
        { "CRYP,Aerr42", true, false }, { "Sperrwerk Nord", true, false }, { "", true, false },
        { "Terrain7", false, true }, // no whole reply
    };
    for (const auto& c : cases)
        EXPECT_EQ(TqzSCPI::IsErrorReply(QString::fromUtf8(c.reply), c.complete), c.error) << c.reply;
}

TEST(ScpiHelpers, DequoteRemovesOnePairAndUndoublesInnerQuotes)
{
    // The outer quotes go only if both are there, so a single quote character stays as it is.
    // Inside the pair a doubled quote becomes one and a lone quote is dropped: "a""b" gives a"b,
    // while "a"b" gives ab.
    const std::pair<QString, QString> cases[] = {
        { "\"abc\"", "abc" },
        { "abc", "abc" },
        { "\"abc", "\"abc" },
        { "\"", "\"" },
        { "\"\"", "" },
        { "\"a\"\"b\"", "a\"b" },
        { "\"a\"b\"", "ab" },
        { "\"/data\"", "/data" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TqzSCPI::Dequote(in), out) << in.toStdString();
    // The default replaces a text that is empty after the quotes are gone, not only an empty
    // input.
    EXPECT_EQ(TqzSCPI::DequoteDef("\"\"", "def"), "def");
    EXPECT_EQ(TqzSCPI::DequoteDef("\"x\"", "def"), "x");
}

TEST(ScpiHelpers, NumbersAndBooleansUseTheirWholeText)
{
    struct IntCase {
        QString text;
        int32_t value;
    };
    // One leading blank is accepted but a trailing one is not, and "5 " gives the default rather
    // than a partly read 5. 2147483648 is one above the int32 range and falls back too, while
    // -2147483648 is its lower end and still fits.
    const IntCase ints[] = { { "42", 42 }, { "-7", -7 }, { "+3", 3 }, { " 5", 5 }, { "5 ", -1 }, { "1.0", -1 },
        { "", -1 }, { "abc", -1 }, { "2147483648", -1 }, { "-2147483648", INT32_MIN }, { "+-5", -1 }, { "-", -1 },
        { "0x10", -1 } };
    for (const IntCase& c : ints)
        EXPECT_EQ(TqzSCPI::StrToIntDef(c.text, -1), c.value) << c.text.toStdString();

    EXPECT_EQ(TqzSCPI::StrToUInt64Def("18446744073709551615", 0), UINT64_MAX);
    // A minus sign is refused; it must not wrap around to a huge unsigned value.
    EXPECT_EQ(TqzSCPI::StrToUInt64Def("-1", 9), 9u);
    // One above UINT64_MAX.
    EXPECT_EQ(TqzSCPI::StrToUInt64Def("18446744073709551616", 9), 9u);

    struct FloatCase {
        QString text;
        double value;
    };
    // Unlike the integers, floats may have blanks on both sides. A decimal comma, inf, nan and
    // hexadecimal notation give the default, though C's strtod would read the last three.
    const FloatCase floats[] = { { "1.5", 1.5 }, { "-0.25", -0.25 }, { "+2", 2 }, { "1e3", 1000 }, { "2.5E-1", 0.25 },
        { " 3.5 ", 3.5 }, { "1,5", -9 }, { "inf", -9 }, { "nan", -9 }, { "", -9 }, { "0x1p3", -9 }, { ".5", 0.5 } };
    for (const FloatCase& c : floats)
        EXPECT_DOUBLE_EQ(TqzSCPI::StrToFloatDef(c.text, -9), c.value) << c.text.toStdString();

    // Only whole integers count, so "1.0" is no number here and reads as false; a value other than
    // 0, negative ones included, is true.
    EXPECT_FALSE(TqzSCPI::StrToBool("1.0"));
    EXPECT_TRUE(TqzSCPI::StrToBool("2"));
    EXPECT_TRUE(TqzSCPI::StrToBool("-1"));
    EXPECT_FALSE(TqzSCPI::StrToBool(""));
    EXPECT_EQ(TqzSCPI::BoolToStr(true), "1");
    EXPECT_EQ(TqzSCPI::BoolToInt(false), 0);
}

TEST(ScpiHelpers, FloatToStrWritesSixDecimalsWithAPointInEveryLocale)
{
    // German settings write a decimal comma, so the expectations below fail if the conversion
    // follows the current locale. The previous settings return at the end of the scope.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    EXPECT_EQ(TqzSCPI::FloatToStr(1.5), "1.500000");
    EXPECT_EQ(TqzSCPI::FloatToStr(-0.25), "-0.250000");
    EXPECT_EQ(TqzSCPI::FloatToStr(1234567.0), "1234567.000000");
    // Six decimals would change these values on the device: the shortest exact text instead.
    EXPECT_EQ(TqzSCPI::FloatToStr(1.5e-6), "0.0000015");
    // With six decimals this would be 0.000000, which turns a small value into zero.
    EXPECT_EQ(TqzSCPI::FloatToStr(4e-7), "0.0000004");
    // Six decimals would cut the last three digits, 345.
    EXPECT_EQ(TqzSCPI::FloatToStr(123456.789012345), "123456.789012345");
    EXPECT_THROW(TqzSCPI::FloatToStr(std::nan("")), qz::EWireNumberError);
    // The value is finite but is refused with the same exception as NaN.
    EXPECT_THROW(TqzSCPI::FloatToStr(1e300), qz::EWireNumberError);
}

TEST(ScpiHelpers, StrToDateReadsYyyymmddWithDefaults)
{
    // Missing parts are filled from the right: no day means 1, no month means 1, and an empty text
    // gives the start of 1980.
    EXPECT_EQ(TqzSCPI::StrToDate("20230415"), qz::EncodeDate(2023, 4, 15));
    EXPECT_EQ(TqzSCPI::StrToDate(""), qz::EncodeDate(1980, 1, 1));
    EXPECT_EQ(TqzSCPI::StrToDate("2021"), qz::EncodeDate(2021, 1, 1));
    EXPECT_EQ(TqzSCPI::StrToDate("202105"), qz::EncodeDate(2021, 5, 1));
    // Month 13, day 0 and 31 February: a date out of range raises and does not roll over into the
    // next month or year.
    for (const char* bad : { "20231301", "20230100", "20230231" })
        EXPECT_THROW(TqzSCPI::StrToDate(QString::fromLatin1(bad)), qz::EConvertError) << bad;
}

TEST(ScpiHelpers, SplitVersionGivesFourParts)
{
    struct Case {
        QString text;
        int v[4];
    };
    // Parts beyond the fourth are dropped, missing or unreadable ones become 0, and a blank
    // separates like a point. A quoted text is one part: "1.5" in quotes is no integer and gives
    // 0, and the 2 behind it lands in second place.
    const Case cases[] = { { "1.2", { 1, 2, 0, 0 } }, { "", { 0, 0, 0, 0 } }, { "1.2.3.4.5", { 1, 2, 3, 4 } },
        { "6.x.1", { 6, 0, 1, 0 } }, { "1 2.3", { 1, 2, 3, 0 } }, { "\"1.5\".2", { 0, 2, 0, 0 } } };
    for (const Case& c : cases) {
        // Starting at 9, which no case expects, shows an output that was left unwritten.
        int a = 9, b = 9, d = 9, e = 9;
        TqzSCPI::SplitVersion(c.text, a, b, d, e);
        EXPECT_EQ(a, c.v[0]) << c.text.toStdString();
        EXPECT_EQ(b, c.v[1]) << c.text.toStdString();
        EXPECT_EQ(d, c.v[2]) << c.text.toStdString();
        EXPECT_EQ(e, c.v[3]) << c.text.toStdString();
    }
}

TEST(ScpiHelpers, EscapingFollowsTheCTable)
{
    // Control characters with a C short form use it, the others become \x with two hexadecimal
    // digits, also character 0 in front of more text. Letters outside ASCII stay as they are.
    const std::pair<QString, QString> escaped[] = {
        { QString(QChar(7)) + QChar(8) + QChar(9) + QChar(10) + QChar(11) + QChar(12) + QChar(13),
            "\\a\\b\\t\\n\\v\\f\\r" },
        { "say \"hi\" \\ back", "say \\\"hi\\\" \\\\ back" },
        { QString(QChar(27)), "\\x1B" },
        { QString(QChar(0)) + "x", "\\x00x" },
        { "Grüße €", "Grüße €" },
    };
    for (const auto& [plain, esc] : escaped)
        EXPECT_EQ(TqzSCPI::StringToStrEscaped(plain), esc) << esc.toStdString();

    // A hexadecimal escape takes at most two digits and an octal one at most three: \101 is 65,
    // the letter A, and in \18 the 8 is no octal digit, so it stays as text behind character 1.
    // Sequences that are unknown or lack digits are kept together with their backslash.
    const std::pair<QString, QString> unescaped[] = {
        { "\\x4G", QString(QChar(4)) + "G" },
        { "\\xZ", "\\xZ" },
        { "\\x", "\\x" },
        { "\\101", "A" },
        { "\\18", QString(QChar(1)) + "8" },
        { "\\777", QString(QChar(511)) },
        { "\\q", "\\q" },
        { "end\\", "end\\" },
        { "\\'\\?\\\"", "'?\"" },
        { "\\x1Ba", QString(QChar(27)) + "a" },
    };
    for (const auto& [esc, plain] : unescaped)
        EXPECT_EQ(TqzSCPI::StrEscapedToString(esc), plain) << esc.toStdString();
}

TEST(ScpiHelpers, EscapingRoundTripsEveryText)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(4711);
    // x, 0, 7 and F can follow an escape and look like part of it: character 27 and then F is
    // written \x1BF and must come back as two characters. Reading exactly two digits makes that
    // work.
    const char16_t alphabet[] = { u'a', u'"', u'\\', u'x', u'0', u'7', u'F', u'ü', u' ', u',', u'€' };
    for (int n = 0; n < 5000; ++n) {
        QString s;
        const int len = int(rng.bounded(12));
        for (int i = 0; i < len; ++i) {
            // About a third of the characters are control characters from 0 to 31, which need
            // escapes.
            if (rng.bounded(3) == 0)
                s += QChar(ushort(rng.bounded(32)));
            else
                s += QChar(alphabet[rng.bounded(int(std::size(alphabet)))]);
        }
        ASSERT_EQ(TqzSCPI::StrEscapedToString(TqzSCPI::StringToStrEscaped(s)), s);
    }
}

TEST(ScpiHelpers, QuotedTextCannotEndItsArgument)
{
    EXPECT_EQ(TqzSCPI::Quoted("Halle 3, \"Nord\""), "\"Halle 3, \\\"Nord\\\"\"");
    // The line break is sent as the letters \r\n, so it cannot end the command line early.
    EXPECT_EQ(TqzSCPI::Quoted("a\r\nb"), "\"a\\r\\nb\"");
    EXPECT_EQ(TqzSCPI::SplitReply(TqzSCPI::Quoted("x,y")).size(), 1);
}

TEST(ScpiReply, TheTextIsTheSameHoweverTheBytesAreCut)
{
    // Characters of two, three and four bytes, and byte sequences that are not valid UTF-8. A
    // decoder that handled each piece on its own would damage a character cut in the middle.
    const QByteArray samples[] = {
        QByteArray("Gr\xC3\xBC\xC3\x9F"
                   "e \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"),
        QByteArray("\xCF\xA3\x8E\xE0\"a\r\n"), // an invalid lead byte before a quote
        QByteArray("\xC0\x80\xFF\xF8x\xE2\x82\r\n"),
    };
    for (const QByteArray& bytes : samples) {
        const QString once = QString::fromUtf8(bytes);
        // Runs through all ways to cut the bytes into three pieces, empty pieces included.
        for (qsizetype cut1 = 0; cut1 <= bytes.size(); ++cut1) {
            for (qsizetype cut2 = cut1; cut2 <= bytes.size(); ++cut2) {
                qz::scpi::ReplyAssembler a;
                a.append(bytes.first(cut1));
                a.append(bytes.sliced(cut1, cut2 - cut1));
                // The line end is the last thing in each sample, so a shorter beginning must not
                // count as complete.
                EXPECT_FALSE(a.complete() && cut2 < bytes.size());
                a.append(bytes.sliced(cut2));
                ASSERT_EQ(a.text(), once) << cut1 << " " << cut2;
                EXPECT_TRUE(a.complete());
            }
        }
    }
    qz::scpi::ReplyAssembler a;
    a.append("half \xC3");
    // The first byte of a two-byte character is still waiting for its second and is shown as the
    // replacement character.
    EXPECT_EQ(a.reply(), QStringLiteral("half \uFFFD")); // what arrived before a time-out
    // The reset must also drop that waiting byte, or it would be joined to the next reply.
    a.reset();
    a.append(" OK\r\n");
    // reply() removes the line end and outer blanks, while text() above was compared with its line
    // end in place.
    EXPECT_EQ(a.reply(), "OK");
}

TEST(ScpiSecrets, ArgumentsOfPasswordAndKeyCommandsAreMasked)
{
    struct Case {
        QString command;
        QString shown;
    };
    // The command header decides, in either case of letters, not the argument: the word key inside
    // a device name masks nothing. A query has no argument to hide and is shown unchanged.
    const Case cases[] = {
        { "SYSTem:COMMunicate:NETwork:AP0:KEY \"geheim\"", "SYSTem:COMMunicate:NETwork:AP0:KEY ***" },
        { "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD \"pw\"",
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:PASSWORD ***" },
        { "SYSTem:COMMunicate:NETwork:HOTspot:PASSword qmvf", "SYSTem:COMMunicate:NETwork:HOTspot:PASSword ***" },
        { "syst:comm:net:ap1:key x", "syst:comm:net:ap1:key ***" },
        { "SYSTem:COMMunicate:NETwork:AP0:KEY?", "SYSTem:COMMunicate:NETwork:AP0:KEY?" },
        { "SYSTem:NAME \"key to success\"", "SYSTem:NAME \"key to success\"" },
        { "SYSTem:COMMunicate:NETwork:AP0:ENCryption WPA2", "SYSTem:COMMunicate:NETwork:AP0:ENCryption WPA2" },
        // the dashboard uplink's user name is its access token; other user names are no secret
        { "THINGSBOARD:USERNAME A1b2C3", "THINGSBOARD:USERNAME ***" },
        { "dashboard:username tok", "dashboard:username ***" },
        { "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME \"u\"",
            "SYSTem:COMMunicate:NETwork:WANSETTINGS:USERNAME \"u\"" },
        { "THINGSBOARD:CLIENTID c1", "THINGSBOARD:CLIENTID c1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::scpi::maskCommand(c.command), c.shown) << c.command.toStdString();
    // A reply does not show what it contains, so the command it answers decides. An "ERR" passes
    // unmasked, which keeps failures visible in the log.
    EXPECT_EQ(qz::scpi::maskReply("SYSTem:COMMunicate:NETwork:AP0:KEY?", "\"geheim\""), "***");
    EXPECT_EQ(qz::scpi::maskReply("SYSTem:COMMunicate:NETwork:AP0:KEY?", "ERR"), "ERR");
    EXPECT_EQ(qz::scpi::maskReply("SYSTem:NAME?", "\"Dev\""), "\"Dev\"");
    EXPECT_EQ(qz::scpi::maskReply("DASHBOARD:USERNAME?", "\"tok\""), "***");
    EXPECT_EQ(qz::scpi::maskReply("THINGSBOARD:USERNAME?", "tok"), "***");
}

} // namespace

// Values sent unquoted: only whole dotted IPv4 addresses and plain names pass; anything that
// could end the argument (blank, separator, quote, line break) fails.
TEST(ScpiArgs, UnquotedValuesPassOnlyWhole)
{
    // Each number may have leading zeros but must not exceed 255, and there must be four of them
    // with nothing before, between or behind except the points.
    const std::pair<const char*, bool> addresses[]
        = { { "192.168.1.20", true }, { "0.0.0.0", true }, { "255.255.255.255", true }, { "010.001.000.009", true },
              { "1.2.3", false }, { "1.2.3.4.", false }, { "1..2.3", false }, { "256.1.1.1", false },
              { "1.2.3.1000", false }, { " 1.2.3.4", false }, { "1.2.3.4 ", false }, { "1.2.3.4\r\n", false },
              { "+1.2.3.4", false }, { "1.2.3.4;*RST", false }, { "", false } };
    for (const auto& [text, ok] : addresses)
        EXPECT_EQ(qz::scpi::isIPv4Address(QString::fromLatin1(text)), ok) << text;
    // Unicode counts this character as a digit, but only ASCII digits may pass.
    EXPECT_FALSE(qz::scpi::isIPv4Address(QStringLiteral("1.2.3.\uFF14"))); // a full-width digit

    const std::pair<const char*, bool> names[] = { { "eth0", true }, { "eth0.42", true }, { "br-lan", true },
        { "eth0:1", true }, { "wlan_0", true }, { "", false }, { "eth 0", false }, { "eth0\n", false },
        { "eth0;*RST", false }, { "\"eth0\"", false }, { "eth0,1", false } };
    for (const auto& [text, ok] : names)
        EXPECT_EQ(qz::scpi::isPlainName(QString::fromLatin1(text)), ok) << text;

    // Letter case is ignored in the comparison, and the caller's spelling is returned, not the one
    // from the list.
    EXPECT_EQ(qz::scpi::requireKeyword(QStringLiteral("wpa2"), { "WPA", "WPA2" }, QStringLiteral("X")),
        QStringLiteral("wpa2"));
    try {
        // The line break is not trimmed away to make a match, and the message shows it escaped so
        // that it stays on one line.
        qz::scpi::requireKeyword(QStringLiteral("WPA3\n"), { "WPA", "WPA2" }, QStringLiteral("Verschlüsselung"));
        ADD_FAILURE() << "accepted";
    } catch (const qz::EArgumentException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Verschlüsselung: \"WPA3\\n\" ist nicht erlaubt (erlaubt: WPA, WPA2)."));
    }
}
