/*
 * Checks free helper functions, from folder paths and file queries over loose value conversion and
 * text handling to a password scrambler and binary stream formats. Most tests walk a table of
 * inputs and expected results and print the row's name or input on failure. The folder tests point
 * the special folders at a temporary root through environment variables, so that real user folders
 * stay untouched. Several stream tests build bytes with BinaryWriter, read them back and then
 * check the stream position, since callers read on from where a helper stopped.
 */
#include "base/qzUtils.h"

#include "base/qzDateTime.h"
#include "base/qzFormatSettings.h"

#include "support/testutil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace qz;

namespace {

// The special folders redirected below a temporary root.
class Folders : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        root = m_root.path() + QLatin1Char('/');
        m_env.set("QZ_LOCAL_DATA", root + QStringLiteral("local"));
        m_env.set("QZ_ROAMING_DATA", root + QStringLiteral("roaming"));
        m_env.set("QZ_COMMON_DATA", root + QStringLiteral("common"));
        m_env.set("QZ_DOCUMENTS", root + QStringLiteral("docs"));
    }
    // Runs before the members are destroyed, so the variables and the root still exist when the
    // process folder is removed.
    void TearDown() override { RemoveProcessTempDir(); }

    QString root;
    qztest::ScopedEnv m_env;

private:
    QTemporaryDir m_root;
};

const QString kGuid = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
const QString kOtherGuid = QStringLiteral("{00000000-0000-0000-C000-000000000046}");

} // namespace

// ---------------------------------------------------------------------------------------------
// Folders

TEST_F(Folders, NamesAndCreation)
{
    // Log folders lie below the local root, but GetLocalDir resolves below the roaming one. The
    // calls are wrapped so that each runs right before its own existence check.
    const struct {
        const char* name;
        std::function<QString()> call;
        QString expected;
        // Whether the folder must exist after the call. Data folders are made only when the third
        // argument asks for it; the others are made by the call itself.
        bool created;
    } cases[] = {
        { "log", [] { return GetLogDir(); }, QStringLiteral("local/de.Travenor.log/"), true },
        { "log sub", [] { return GetLogDir(QStringLiteral("a")); }, QStringLiteral("local/de.Travenor.log/a/"), true },
        { "global default", [] { return GetGlobalDir(); }, QStringLiteral("common/de.Travenor.global/"), true },
        { "global named", [] { return GetGlobalDir(QStringLiteral("X"), QStringLiteral("s/t")); },
            QStringLiteral("common/X/s/t/"), true },
        { "local default", [] { return GetLocalDir({}, QStringLiteral("s")); },
            QStringLiteral("roaming/de.Travenor.local/s/"), true },
        { "data not created", [] { return GetDataDir(); }, QStringLiteral("docs/de.Travenor.data/"), false },
        { "data created", [] { return GetDataDir(QStringLiteral("N"), QStringLiteral("s"), true); },
            QStringLiteral("docs/N/s/"), true },
    };
    for (const auto& c : cases) {
        const QString got = c.call();
        EXPECT_EQ(got, root + c.expected) << c.name;
        EXPECT_EQ(QDir(got).exists(), c.created) << c.name;
    }
}

TEST_F(Folders, CreationFailureRaisesFileError)
{
    qztest::writeFile(root + QStringLiteral("plain"), "x");
    qztest::ScopedEnv env;
    env.set("QZ_LOCAL_DATA", root + QStringLiteral("plain/below"));
    EXPECT_THROW(GetLogDir(), EFileError);
}

TEST_F(Folders, ProcessTempDirIsPerProcessAndRemovable)
{
    const QString expected = root + QStringLiteral("local/de.Travenor.temp.")
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/');
    EXPECT_EQ(GetProcessTempDir(), expected);
    EXPECT_EQ(GetProcessTempDir(QStringLiteral("x")), expected + QStringLiteral("x/"));
    qztest::writeFile(expected + QStringLiteral("x/f.txt"), "data");
    EXPECT_TRUE(QDir(expected + QStringLiteral("x")).exists());
    RemoveProcessTempDir();
    EXPECT_FALSE(QDir(expected).exists());
    EXPECT_EQ(GetProcessTempDir(), expected); // formed again on the next use
}

// The folder disappears when the program ends, however it ends.
TEST_F(Folders, ProcessTempDirIsRemovedAtProgramEnd)
{
    // Removal at program end cannot be seen from inside this process, so a child program runs once
    // per mode, prints its folder and ends.
    for (const char* mode : { "app", "noapp", "exit" }) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QZ_LOCAL_DATA"), root + QStringLiteral("child"));
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(QZ_TEMPDIR_CHILD), { QString::fromLatin1(mode) });
        ASSERT_TRUE(child.waitForStarted()) << mode;
        // Read before waitForFinished, because QProcess reports 0 once the child has ended.
        const qint64 pid = child.processId();
        ASSERT_TRUE(child.waitForFinished()) << mode;
        ASSERT_EQ(child.exitCode(), 0) << mode << ": " << child.readAllStandardError().constData();
        const QString dir = QString::fromUtf8(child.readAllStandardOutput().trimmed());
        EXPECT_EQ(dir, root + QStringLiteral("child/de.Travenor.temp.") + QString::number(pid) + QLatin1Char('/'))
            << mode;
        EXPECT_FALSE(QDir(dir).exists()) << mode;
        EXPECT_TRUE(QDir(root + QStringLiteral("child")).exists()) << mode; // only its own folder goes
    }
}

// ---------------------------------------------------------------------------------------------
// Files and system

TEST(Files, ListSubDirectories)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QLatin1Char('/');
    // Made in the order b, a, so the sorted result cannot come from creation order.
    for (const char* d : { "b", "a", ".hidden", "a/inner" })
        QDir().mkpath(base + QLatin1String(d));
    qztest::writeFile(base + QStringLiteral("file"), "x");
    QStringList list { QStringLiteral("stale") };
    ListSubDirectories(tmp.path(), list);
    // Hidden folders count, files and nested folders do not, and the stale entry is gone. The dot
    // sorts before letters.
    EXPECT_EQ(list, (QStringList { QStringLiteral(".hidden"), QStringLiteral("a"), QStringLiteral("b") }));
    ListSubDirectories(QString(), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(Files, SizeAndTimeStampOfTheFirstMatch)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QLatin1Char('/');
    // Each file has a different size, so the size tells which file was matched. b.dat is written
    // before a.dat to show that the first match goes by name.
    qztest::writeFile(base + QStringLiteral("b.dat"), "12345");
    qztest::writeFile(base + QStringLiteral("a.dat"), "123");
    qztest::writeFile(base + QStringLiteral("[x].log"), "1234567");
    qztest::writeFile(base + QStringLiteral("noext"), "12");
    QDir().mkpath(base + QStringLiteral("sub.dat.d"));

    // Brackets are literal characters here, not a set: [x]* finds [x].log. That file is also the
    // first match of *.*, since [ sorts before lower-case letters and noext has no dot. A
    // directory is no match, so sub* gives 0 like a missing file.
    const struct {
        const char* pattern;
        int64_t size;
    } cases[] = {
        { "*.dat", 3 },
        { "b.dat", 5 },
        { "?.dat", 3 },
        { "b*", 5 },
        { "[x]*", 7 },
        { "*.*", 7 },
        { "noe?t", 2 },
        { "none*", 0 },
        { "missing", 0 },
        { "sub*", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileSize64(base + QLatin1String(c.pattern)), c.size) << c.pattern;

    QFile f(base + QStringLiteral("b.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime when(QDate(2021, 6, 1), QTime(10, 20, 30));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    // The time stamp is a day count from 30 December 1899 with the time of day as fraction: 44348
    // days plus 37230 / 86400, about 44348.4309.
    const double expected = QDate(1899, 12, 30).daysTo(QDate(2021, 6, 1)) + (10 * 3600 + 20 * 60 + 30) / 86400.0;
    EXPECT_DOUBLE_EQ(GetFileTimeStamp(base + QStringLiteral("b*")), expected);
    EXPECT_EQ(GetFileTimeStamp(base + QStringLiteral("none*")), 0.0);
}

TEST(System, LocationIsUnavailable)
{
    // Nonzero at the start, so the zeros below prove that the outputs are written even when the
    // call fails.
    double lat = 1, lon = 2, alt = 3;
    EXPECT_FALSE(GetComputerLocation(lat, lon, alt));
    EXPECT_EQ(lat, 0.0);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(alt, 0.0);
    EXPECT_FALSE(GetLoginUserName().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Loosely typed values

TEST(Variants, Integers)
{
    // A variant holding nullptr is valid, unlike an empty one, yet both must give the default.
    const QVariant null = QVariant::fromValue(nullptr);
    const struct {
        const char* name;
        QVariant v;
        // -9 is the default passed in and comes from no valid row, so it marks a rejected value.
        // Text may have blanks in front but not behind; a double counts only when whole;
        // hexadecimal text is taken as a 32-bit pattern, so $FFFFFFFF is -1, while the decimal
        // 2147483648 is out of range.
        int expected;
    } ints[] = {
        { "empty", QVariant(), -9 },
        { "null", null, -9 },
        { "number", QVariant(7), 7 },
        { "whole double", QVariant(7.0), 7 },
        { "text", QStringLiteral("42"), 42 },
        { "leading blanks", QStringLiteral("  -42"), -42 },
        { "trailing blank", QStringLiteral("42 "), -9 },
        { "hex $", QStringLiteral("$FF"), 255 },
        { "hex 0x", QStringLiteral("0x10"), 16 },
        { "hex pattern", QStringLiteral("$FFFFFFFF"), -1 },
        { "min", QStringLiteral("-2147483648"), std::numeric_limits<int>::min() },
        { "too large", QStringLiteral("2147483648"), -9 },
        { "fraction", QStringLiteral("1.5"), -9 },
        { "double", QVariant(1.5), -9 },
        { "bool", QVariant(true), -9 },
        { "empty text", QStringLiteral(""), -9 },
        { "sign only", QStringLiteral("-"), -9 },
    };
    for (const auto& c : ints)
        EXPECT_EQ(VarToIntDef(c.v, -9), c.expected) << c.name;

    EXPECT_EQ(VarToInt64Def(QStringLiteral("9223372036854775807"), 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(VarToInt64Def(QStringLiteral("-9223372036854775808"), 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(VarToInt64Def(QStringLiteral("9223372036854775808"), 5), 5);
    EXPECT_EQ(VarToInt64Def(QVariant(qint64(1) << 40), 0), qint64(1) << 40);
    EXPECT_EQ(VarToUInt64Def(QStringLiteral("18446744073709551615"), 0), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(VarToUInt64Def(QStringLiteral("18446744073709551616"), 5), 5u);
    // A negative number is refused for unsigned targets; wrapping would give the largest value
    // instead of 5.
    EXPECT_EQ(VarToUInt64Def(QStringLiteral("-1"), 5), 5u);
    EXPECT_EQ(VarToUInt64Def(QVariant(), 5), 5u);
}

TEST(Variants, FloatsUnderEitherDecimalSeparator)
{
    const struct {
        const char* name;
        QVariant v;
        // -1 is the default and marks a rejected value. Comma and point both serve as decimal
        // separator, but not both together, so 1.234,5 is refused; 1e400 exceeds the range of a
        // double and is refused rather than turned into infinity.
        double expected;
    } cases[] = {
        { "comma", QStringLiteral("1,5"), 1.5 },
        { "point", QStringLiteral("1.5"), 1.5 },
        { "grouped", QStringLiteral("1.234,5"), -1 },
        { "exponent", QStringLiteral(" -2e3 "), -2000 },
        { "sign", QStringLiteral("+.5"), 0.5 },
        { "number", QVariant(2.5), 2.5 },
        { "integer", QVariant(3), 3 },
        { "text", QStringLiteral("abc"), -1 },
        { "empty text", QStringLiteral(""), -1 },
        { "empty", QVariant(), -1 },
        { "null", QVariant::fromValue(nullptr), -1 },
        { "overflow", QStringLiteral("1e400"), -1 },
        { "inf", QStringLiteral("inf"), -1 },
        { "bare exponent", QStringLiteral("1e"), -1 },
    };
    for (const FormatSettings& fs : { FormatSettings::invariant(), FormatSettings::german() }) {
        ScopedFormatSettings scoped(fs);
        for (const auto& c : cases)
            EXPECT_EQ(VarToFloatDef(c.v, -1), c.expected) << c.name << " with " << fs.DecimalSeparator.toLatin1();
    }
}

TEST(Variants, Booleans)
{
    const struct {
        const char* name;
        QVariant v;
        // The default is true and decides only the first two rows. Number text counts as its
        // value, so 1,5 is true because it is not zero.
        bool expected;
    } cases[] = {
        { "empty", QVariant(), true },
        { "null", QVariant::fromValue(nullptr), true },
        { "false", QVariant(false), false },
        { "zero", QVariant(0), false },
        { "two", QVariant(2), true },
        { "double", QVariant(0.5), true },
        { "TRUE", QStringLiteral("TRUE"), true },
        { "false text", QStringLiteral("false"), false },
        { "zero text", QStringLiteral("0"), false },
        { "number text", QStringLiteral("1,5"), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarToBoolDef(c.v, true), c.expected) << c.name;
    // Unreadable text raises here, where the integer and float versions fall back on the default;
    // an empty or null variant still gives the default.
    EXPECT_THROW(VarToBoolDef(QStringLiteral("yes"), false), EConvertError);
    EXPECT_THROW(VarToBoolDef(QStringLiteral(""), false), EConvertError);
}

TEST(Variants, XmlAttributes)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<e a="12" f="1,5" s="Grüße" e="" u="18446744073709551615" bad="x"/>)"));
    const pugi::xml_node e = doc.child("e");
    EXPECT_EQ(ReadXmlAttrInt(e, QStringLiteral("a"), 0), 12);
    EXPECT_EQ(ReadXmlAttrInt(e, QStringLiteral("missing"), 3), 3);
    EXPECT_EQ(ReadXmlAttrInt(e, QStringLiteral("bad"), 3), 3);
    EXPECT_EQ(ReadXmlAttrInt64(e, QStringLiteral("a"), 0), 12);
    EXPECT_EQ(ReadXmlAttrUInt64(e, QStringLiteral("u"), 0), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(ReadXmlAttrFloat(e, QStringLiteral("f"), 0), 1.5);
    EXPECT_EQ(ReadXmlAttrStr(e, QStringLiteral("s"), QStringLiteral("d")), QStringLiteral("Grüße"));
    // An attribute that is present but empty gives its empty text; the default is for a missing
    // one.
    EXPECT_EQ(ReadXmlAttrStr(e, QStringLiteral("e"), QStringLiteral("d")), QString());
    EXPECT_EQ(ReadXmlAttrStr(e, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ReadXmlAttrInt(pugi::xml_node(), QStringLiteral("a"), 4), 4);
}

// ---------------------------------------------------------------------------------------------
// Text

TEST(Text, SplitToStrings)
{
    // Text with n separators gives n + 1 pieces, so even empty text gives one empty piece and
    // nothing is dropped at the end. CR LF counts as one break, which is why row five has no empty
    // piece between a and b.
    const struct {
        const char* name;
        QString text;
        QStringList expected;
    } cases[] = {
        { "separator at the end", QStringLiteral("a;b;"), { "a", "b", "" } },
        { "empty", QString(), { "" } },
        { "one piece", QStringLiteral("a"), { "a" } },
        { "only a separator", QStringLiteral(";"), { "", "" } },
        { "line breaks split too", QStringLiteral("a\r\nb;c\rd\ne"), { "a", "b", "c", "d", "e" } },
        { "empty line", QStringLiteral("a\n\nb"), { "a", "", "b" } },
    };
    for (const auto& c : cases) {
        // Pieces are appended to what the list holds, unlike ListSubDirectories, which replaces
        // it.
        QStringList list { QStringLiteral("kept") };
        SplitToStrings(c.text, QLatin1Char(';'), list);
        EXPECT_EQ(list, QStringList { QStringLiteral("kept") } + c.expected) << c.name;
    }
}

TEST(Text, SmallHelpers)
{
    EXPECT_EQ(ExtractDigits(QStringLiteral("a1b2-3 ٣")), QStringLiteral("123"));
    EXPECT_EQ(JoinStrings({ QStringLiteral("a"), QStringLiteral("b") }, QStringLiteral(", ")), QStringLiteral("a, b"));
    EXPECT_EQ(JoinStrings({}, QStringLiteral(",")), QString());
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a b.c/d")), QStringLiteral("a_b_c_d"));
    // Each of the 14 characters before the first letter becomes its own underscore; runs are not
    // merged, and umlauts stay.
    EXPECT_EQ(MakeValidFileName(QStringLiteral(" +@!?$%&/\\.,;|äx-_")),
        QString(14, QLatin1Char('_')) + QStringLiteral("äx-_"));
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToText(false, QStringLiteral("nein"), QStringLiteral("ja")), QStringLiteral("nein"));
}

TEST(Text, SignExtendBits)
{
    const struct {
        int32_t value;
        int bits;
        // The highest of the kept bits is the sign: 0x800 in 12 bits has bit 11 set and gives
        // 0x800 - 0x1000 = -2048. Bits above the width are ignored, so 0x1FF in 8 bits is 0xFF, or
        // -1. The width counts modulo 32: 40 acts as 8, while 0 and 32 both leave the value alone.
        int32_t expected;
    } cases[] = {
        { 0x80, 8, -128 },
        { 0x7F, 8, 127 },
        { 0xFFF, 12, -1 },
        { 0x800, 12, -2048 },
        { 0x1FF, 8, -1 },
        { 1, 1, -1 },
        { 0, 1, 0 },
        { 0x80, 40, -128 }, // bits modulo 32
        { std::numeric_limits<int32_t>::min(), 32, std::numeric_limits<int32_t>::min() },
        { -5, 0, -5 },
        { 0x7FFFFFFF, 31, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignExtendBits(c.value, c.bits), c.expected) << c.value << "/" << c.bits;
}

// ---------------------------------------------------------------------------------------------
// Password scrambler

TEST(Scrambler, RoundTripAndLength)
{
    const QString s = ScramblePassword(QStringLiteral("abc"));
    EXPECT_EQ(s.size(), 12);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(s).hasMatch()) << s.toStdString();
    bool ok = false;
    EXPECT_EQ(UnscramblePassword(s, ok), QStringLiteral("abc"));
    EXPECT_TRUE(ok);

    // A fixed seed keeps a failure repeatable. The alphabet mixes characters of one, two and three
    // UTF-8 bytes, so odd and even byte counts occur regardless of the text length.
    std::mt19937 rng(3);
    const QString alphabet = QStringLiteral("aZ09 !ßäÖ€\u4e2d");
    for (int len = 0; len < 40; ++len) {
        QString text;
        for (int i = 0; i < len; ++i)
            text += alphabet[static_cast<qsizetype>(rng() % alphabet.size())];
        const QString scrambled = ScramblePassword(text);
        const qsizetype bytes = text.toUtf8().size();
        // Length follows the UTF-8 bytes, not the characters: 4 digits per word, one word for the
        // check and one per started pair of bytes. 7 bytes give 4 * (1 + 4) = 20; empty text gives
        // no check word at all.
        EXPECT_EQ(scrambled.size(), bytes == 0 ? 0 : 4 * (1 + (bytes + 1) / 2));
        bool good = false;
        EXPECT_EQ(UnscramblePassword(scrambled, good), text);
        EXPECT_TRUE(good) << text.toStdString();
    }
}

TEST(Scrambler, MalformedOrCorruptInputIsReported)
{
    const QString good = ScramblePassword(QStringLiteral("geheim1"));
    QString flippedCheck = good;
    // Picks a digit that differs from the present one and is still hexadecimal, so only the check
    // can reject the text. Index 0 lies in the first word, which holds the check; index 5 lies in
    // the first data word.
    flippedCheck[0] = flippedCheck[0] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    QString flippedData = good;
    flippedData[5] = flippedData[5] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
    // The rows break different rules: length, hexadecimal digits or check word. The last two have
    // 16 and 24 digits, both valid lengths, so the check has to find the missing or repeated word.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        { "too short", QStringLiteral("ABCD") },
        { "not a multiple of 4", good.left(10) },
        { "not hexadecimal", QStringLiteral("ZZZZ0000") },
        { "check word changed", flippedCheck },
        { "data changed", flippedData },
        { "word dropped", good.left(good.size() - 4) },
        { "zero word added", good + good.right(4) },
    };
    for (const auto& c : cases) {
        bool ok = true;
        EXPECT_EQ(UnscramblePassword(c.text, ok), QString()) << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
    bool ok = false;
    // Empty input is the scrambled form of empty text, so an empty result alone does not mean
    // failure; ok decides.
    EXPECT_EQ(UnscramblePassword(QString(), ok), QString());
    EXPECT_TRUE(ok);
}

// ---------------------------------------------------------------------------------------------
// Stream magic

TEST(StreamMagic, ByteLayout)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    WriteStreamMagic(b, kGuid, 2);
    // The first three GUID fields are stored with their low byte first (6B29FC40 becomes
    // 40fc296b), the last eight bytes as written, then the version as four bytes, low byte first:
    // 20 bytes in all.
    EXPECT_EQ(b.data().toHex(), QByteArray("40fc296b47ca6710b31d00dd010662da02000000"));
    EXPECT_THROW(WriteStreamMagic(b, QStringLiteral("{kein-guid}"), 1), EConvertError);
}

TEST(StreamMagic, MatchesBinaryAndTextFormsAnyCase)
{
    for (bool textForm : { false, true }) {
        // Two bytes in front make sure that the magic is read from the current position and not
        // from the start.
        QByteArray data("\x01\x02", 2);
        BinaryWriter w(data);
        if (textForm)
            w.writeGuidText(GuidFromText(kGuid));
        else
            w.writeGuid(GuidFromText(kGuid));
        w.writeI32(7);
        w.writeU8(0xEE);
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        b.seek(2);
        int32_t version = 0;
        // The result is inverted against StreamMagicMatches: false means the magic was found, true
        // means a mismatch.
        EXPECT_FALSE(ReadStreamMagic(b, kGuid.toLower(), version)) << textForm;
        EXPECT_EQ(version, 7);
        EXPECT_EQ(b.pos(), data.size() - 1);

        b.seek(2);
        EXPECT_TRUE(StreamMagicMatches(b, kGuid, version));
        b.seek(2);
        EXPECT_FALSE(StreamMagicMatches(b, kOtherGuid, version));
        EXPECT_EQ(version, -1);
        EXPECT_EQ(b.pos(), 2); // back where it was
    }
}

TEST(StreamMagic, MismatchAndShortStreams)
{
    // Another GUID, too short for the text form: a mismatch, not an error.
    QByteArray other;
    BinaryWriter(other).writeGuid(GuidFromText(kOtherGuid));
    // The second writer appends, giving 16 + 4 bytes: enough for the binary form, so the mismatch
    // is decided without a read error.
    BinaryWriter(other).writeI32(1);
    BinaryReader r(other);
    int32_t version = 0;
    EXPECT_TRUE(ReadStreamMagic(r, kGuid, version));
    EXPECT_EQ(version, -1);
    EXPECT_EQ(r.pos(), 0);

    // Shorter than the magic, or the version missing: the read error.
    BinaryReader shortStream(QByteArray(10, '\0'));
    EXPECT_THROW((void)ReadStreamMagic(shortStream, kGuid, version), EReadError);
    QByteArray noVersion;
    BinaryWriter(noVersion).writeGuid(GuidFromText(kGuid));
    BinaryReader nv(noVersion);
    EXPECT_THROW((void)ReadStreamMagic(nv, kGuid, version), EReadError);
}

// ---------------------------------------------------------------------------------------------
// Counted arrays

TEST(CountedArrays, WriteLayouts)
{
    const std::vector<double> arr { 1.5, -2.0 };
    const struct {
        const char* name;
        // -1 writes the count in front; zero or more writes exactly that many elements without a
        // count, cut off or filled with zeros.
        int fixed;
        QByteArray hex;
    } cases[] = {
        { "counted", -1,
            "02000000"
            "000000000000f83f"
            "00000000000000c0" },
        { "fixed longer: zeros", 3,
            "000000000000f83f"
            "00000000000000c0"
            "0000000000000000" },
        { "fixed shorter", 1, "000000000000f83f" },
        { "fixed zero", 0, "" },
    };
    for (const auto& c : cases) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        WriteDoubleArray(b, arr, c.fixed);
        EXPECT_EQ(b.data().toHex(), c.hex) << c.name;
    }
    QByteArray ints;
    BinaryWriter w(ints);
    WriteInt32Array(w, std::vector<int32_t> { -1, 2 });
    WriteUInt32Array(w, std::vector<uint32_t> { 0xFFFFFFFFu }, 2);
    EXPECT_EQ(ints.toHex(),
        QByteArray("02000000ffffffff02000000"
                   "ffffffff00000000"));
}

TEST(CountedArrays, ReadCountedAndFixed)
{
    // 3 doubles 1, 2, 3 and a trailing marker byte.
    QByteArray three;
    BinaryWriter w(three);
    for (double d : { 1.0, 2.0, 3.0 })
        w.writeF64(d);
    w.writeU8(0x5A);

    { // fixed longer than the array: surplus elements are skipped
        BinaryReader r(three);
        std::vector<double> arr(2, -1);
        ReadDoubleArray(r, arr, 3);
        EXPECT_EQ(arr, (std::vector<double> { 1, 2 }));
        // Reading the marker proves that the third double was consumed although the array has room
        // for two only.
        EXPECT_EQ(r.readU8(), 0x5A);
    }
    { // fixed shorter than the array: the rest becomes 0
        BinaryReader r(three);
        std::vector<double> arr(4, -1);
        ReadDoubleArray(r, arr, 1);
        EXPECT_EQ(arr, (std::vector<double> { 1, 0, 0, 0 }));
        EXPECT_EQ(r.pos(), 8);
    }
    { // counted, over a device
        QByteArray data = QByteArray::fromHex("03000000"
                                              "0100"
                                              "0200"
                                              "ffff"
                                              "02000000"
                                              "0a14");
        QBuffer b(&data);
        b.open(QIODevice::ReadOnly);
        std::vector<uint16_t> u16 { 9 };
        ReadUInt16Array(b, u16);
        EXPECT_EQ(u16, (std::vector<uint16_t> { 1, 2, 65535 }));
        std::vector<uint8_t> u8;
        // Two arrays lie back to back, so the first read must not take more bytes from the device
        // than its own.
        ReadUInt8Array(b, u8);
        EXPECT_EQ(u8, (std::vector<uint8_t> { 10, 20 }));
        EXPECT_TRUE(b.atEnd());
    }
    { // round trips
        QByteArray data;
        BinaryWriter bw(data);
        WriteInt32Array(bw, std::vector<int32_t> { std::numeric_limits<int32_t>::min(), 0, 5 });
        WriteUInt32Array(bw, std::vector<uint32_t> {});
        BinaryReader r(data);
        std::vector<int32_t> i32;
        ReadInt32Array(r, i32);
        EXPECT_EQ(i32, (std::vector<int32_t> { std::numeric_limits<int32_t>::min(), 0, 5 }));
        std::vector<uint32_t> u32 { 1, 2 };
        ReadUInt32Array(r, u32);
        EXPECT_TRUE(u32.empty());
    }
}

// A corrupt count must raise a clear error before the array is touched.
TEST(CountedArrays, CorruptCountsRaise)
{
    const struct {
        const char* name;
        QByteArray hex;
        // The second row claims 1000 doubles and only 8 bytes follow; the largest int32 would need
        // about 17 GB, so the count has to be checked against the data before memory is set aside.
        // A fixed length is checked too: 2 doubles need 16 bytes.
        int fixed;
    } cases[] = {
        { "negative count",
            "ffffffff"
            "0000000000000000",
            -1 },
        { "count beyond the data",
            "e8030000"
            "0000000000000000",
            -1 },
        { "int32 max", "ffffff7f", -1 },
        { "fixed beyond the data", "0000000000000000", 2 },
        { "count missing", "0100", -1 },
    };
    for (const auto& c : cases) {
        BinaryReader r(QByteArray::fromHex(c.hex));
        std::vector<double> arr { 4.0, 5.0 };
        try {
            ReadDoubleArray(r, arr, c.fixed);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EReadError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_EQ(arr, (std::vector<double> { 4.0, 5.0 })) << c.name;
    }
}
