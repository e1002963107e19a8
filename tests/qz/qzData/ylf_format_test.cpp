/*
 * Checks the reading of a stream file's first line and XML header, the decoding of header text,
 * the channel namespace made from a file name, and the conversions of file times. The first-line
 * cases call parseFirstLine alone; the header cases send the same kind of line through readHeader
 * on an in-memory file, so that the line, the stated length and the XML behind it are checked
 * together. One test changes the global UseFileNamespace and sets it back to false at its end,
 * because other tests in the process see the same variable.
 */
#include "qz/qzData/qzZerinFormat.h"

#include "base/qzException.h"

#include <QBuffer>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// The bare XML is 67 bytes; blanks after the root element bring it up to the wished length and
// leave it well formed. A smaller length does not cut it: xmlPadded(60) gives all 67 bytes.
QByteArray xmlPadded(int length)
{
    QByteArray x = "<travenor created_utc=\"2024-01-31T12:34:56Z\"><channels/></travenor>";
    while (x.size() < length)
        x.append(' ');
    return x;
}

} // namespace

// One row per first line: what is accepted, what each refusal says.
TEST(YlfFirstLine, Table)
{
    struct Row {
        const char* name;
        QByteArray line;
        const char* id; // nullptr: refused
        qint64 length;
        qint64 bytes;
        const char* message;
    };
    // A length of 50 is accepted and 49 refused. The byte count includes the line end: 20 + 1 + 4
    // + 1 = 26 with LF. Without an LF the line ends after 50 bytes, so of the 60 characters the
    // id, the blank, 22 zeros and 7 digits are read, giving 1234567, and the last ten digits stay
    // out.
    const Row rows[] = {
        { "lf", "ZERIN_STREAM_FORMAT4 1234\n", "ZERIN_STREAM_FORMAT4", 1234, 26, nullptr },
        { "crlf", "ZERIN_STREAM_FORMAT4 1234\r\n", "ZERIN_STREAM_FORMAT4", 1234, 27, nullptr },
        { "ylf4", "YLF4 50\n", "YLF4", 50, 8, nullptr },
        { "60 chars without lf", QByteArray("ZERIN_STREAM_FORMAT4 ") + QByteArray(22, '0') + "1234567" + "8901234567",
            "ZERIN_STREAM_FORMAT4", 1234567, 50, nullptr },
        { "length 49", "ZERIN_STREAM_FORMAT4 49\n", nullptr, 0, 0, qz::ylf::MsgBadHeaderLength },
        { "length abc", "ZERIN_STREAM_FORMAT4 abc\n", nullptr, 0, 0, qz::ylf::MsgBadHeaderLength },
        { "blank trimmed away", "ZERIN_STREAM_FORMAT4 \n", nullptr, 0, 0, qz::ylf::MsgNotZerin },
        { "no blank", "ZERIN_STREAM_FORMAT4\n", nullptr, 0, 0, qz::ylf::MsgNotZerin },
        { "empty", "", nullptr, 0, 0, qz::ylf::MsgNotZerin },
        { "binary", QByteArray(4096, '\x01'), nullptr, 0, 0, qz::ylf::MsgNotZerin },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.id) {
            const auto l = qz::ylf::parseFirstLine(r.line);
            EXPECT_EQ(l.id, QLatin1String(r.id));
            EXPECT_EQ(l.headerLength, r.length);
            EXPECT_EQ(l.bytes, r.bytes);
        } else {
            // Only EReadError is caught; an exception of another type leaves the loop and fails
            // the test.
            try {
                qz::ylf::parseFirstLine(r.line);
                ADD_FAILURE() << "accepted";
            } catch (const qz::EReadError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(r.message));
            }
        }
    }
}

TEST(YlfFirstLine, HeaderLongerThanTheFileIsRefused)
{
    // The first line is 25 bytes and 99 follow, so the stated 100 runs one byte past the end of
    // the file.
    QByteArray file = "ZERIN_STREAM_FORMAT4 100\n" + xmlPadded(99);
    QBuffer buf(&file);
    buf.open(QIODevice::ReadOnly);
    pugi::xml_document doc;
    try {
        qz::ylf::readHeader(buf, doc);
        ADD_FAILURE();
    } catch (const qz::EReadError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(qz::ylf::MsgBadHeaderLength));
    }
    // A length far beyond the file allocates nothing.
    QByteArray huge = "ZERIN_STREAM_FORMAT4 999999999999\n" + xmlPadded(60);
    QBuffer hb(&huge);
    hb.open(QIODevice::ReadOnly);
    EXPECT_THROW(qz::ylf::readHeader(hb, doc), qz::EReadError);

    // The same document takes a good header after two refusals. Reading must stop at 25 + 100 =
    // 125, where the data begin, with DATA left unread.
    QByteArray ok = "ZERIN_STREAM_FORMAT4 100\n" + xmlPadded(100) + "DATA";
    QBuffer ob(&ok);
    ob.open(QIODevice::ReadOnly);
    const auto line = qz::ylf::readHeader(ob, doc);
    EXPECT_EQ(ob.pos(), 125);
    EXPECT_EQ(line.id, QStringLiteral("ZERIN_STREAM_FORMAT4"));
    EXPECT_TRUE(doc.child("travenor").child("channels"));
}

// A lone B0 becomes C2 B0, but a B0 inside a valid sequence stays, as in D0 B0 or E2 80 B0;
// otherwise those letters would be torn apart. The lax decoder joins the low bits without checking
// the second byte: E4 41 42 gives 4 << 12 | 1 << 6 | 2 = 0x4002.
TEST(YlfHeaderText, DegreeRuleKeepsValidUtf8)
{
    struct Row {
        const char* name;
        QByteArray in;
        QString text;
    };
    const Row rows[] = {
        { "single-byte degree", "km\xB0", QStringLiteral("km°") },
        { "utf-8 degree", "km\xC2\xB0", QStringLiteral("km°") },
        { "cyrillic a", "\xD0\xB0", QStringLiteral("а") },
        { "eth", "\xC3\xB0", QStringLiteral("ð") },
        { "per mille", "x\xE2\x80\xB0", QStringLiteral("x‰") },
        { "first byte stays", "\xB0za", QStringLiteral("!") }, // lax three-byte B0 7A 61
        { "four bytes", "\xF0\x9F\x98\x80!", QString::fromUtf8("\xF0\x9F\x98\x80!") },
        { "cut sequence ends the text", "ab\xE2\x80", QStringLiteral("ab") },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(qz::ylf::decodeHeaderText(r.in), r.text);
    }
    EXPECT_EQ(qz::ylf::fixDegreeSigns("km\xB0"), QByteArray("km\xC2\xB0"));
    EXPECT_EQ(qz::ylf::fixDegreeSigns("\xD0\xB0"), QByteArray("\xD0\xB0"));
    // The lax rule for bytes that are no UTF-8: a three-byte lead with a bad second byte.
    EXPECT_EQ(qz::ylf::decodeLaxUtf8("\xE4"
                                     "AB"),
        QString(QChar(0x4002)));
}

TEST(YlfNamespace, FileNameRule)
{
    UseFileNamespace = false;
    EXPECT_EQ(ZerinChannelNamespace(QStringLiteral("/x/a.b.ylf")), QString());
    UseFileNamespace = true;
    // Directories go with either separator, only the last extension is cut, and the dots left in
    // the name become underscores, so that the one dot remaining is the one after Dateien.
    EXPECT_EQ(ZerinChannelNamespace(QStringLiteral("D:\\x\\a.b.ylf")), QStringLiteral("Dateien.a_b"));
    EXPECT_EQ(ZerinChannelNamespace(QStringLiteral("/data/run.2024.ylf")), QStringLiteral("Dateien.run_2024"));
    EXPECT_EQ(ZerinChannelNamespace(QStringLiteral("/data/plain")), QStringLiteral("Dateien.plain"));
    EXPECT_TRUE(ZerinChannelNamespace(QString()).startsWith(QStringLiteral("Dateien.unbenannt")));
    UseFileNamespace = false;
}

TEST(YlfFileInfo, TimesAndShortName)
{
    TqzZerinFileInfo info;
    info.UnixStartTimeUTC = 1706704496000; // 2024-01-31T12:34:56Z
    info.TimezoneOffset = 3600000;
    EXPECT_EQ(info.UnixStartTimeLocal(), 1706704496000 + 3600000);
    // Setting the local time just read must take the offset off again and land on the same UTC
    // millisecond.
    info.SetStartTimeLocal(info.StartTimeLocal());
    EXPECT_EQ(info.UnixStartTimeUTC, 1706704496000);
    info.LocalTimezone = QTimeZone("Europe/Berlin");
    info.StartTimeKind = otikTimezone;
    const TDateTime zoned = info.StartTime();
    // Differences are in days, so times 24 gives hours; Berlin is one hour ahead of UTC in
    // January.
    EXPECT_NEAR((zoned - info.StartTimeUTC()) * 24.0, 1.0, 1e-9);
    info.SetStartTimeTimezone(zoned);
    EXPECT_EQ(info.UnixStartTimeUTC, 1706704496000);
    EXPECT_EQ(TqzZerinFileInfo::ShortName(QStringLiteral("a/b/c")), QStringLiteral("c"));
    EXPECT_EQ(TqzZerinFileInfo::ShortName(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(TqzZerinFileInfo::ShortName(QString()), QString());
    EXPECT_EQ(ZerinTypeKindFromText(QStringLiteral("DOUBLE")), otkDouble);
    EXPECT_EQ(ZerinTypeKindSize(otkInt16), 2);
}
