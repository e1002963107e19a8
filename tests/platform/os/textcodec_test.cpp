/*
 * Tests the text codec with fixed byte tables and, for Windows-1252, against Python. The tables
 * run text through encoding and back, then through the choice of encoding for unknown data: a byte
 * order mark decides first, then valid UTF-8, and Windows-1252 takes what is left. The UTF-8 check
 * gets its own sweep over positions, since a fault there would send text down the wrong branch.
 * The last tests cover splitting and joining lines and reading single hex digits.
 */
#include "platform/os/qzTextCodec.h"

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <vector>

using qz::TextEncoding;

namespace {

// Takes ints, because values above 0x7F would be a narrowing error in a list of signed chars.
// Appending byte by byte also keeps zero bytes, which the UTF-16 rows need.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out += static_cast<char>(v);
    return out;
}

} // namespace

TEST(TextCodec, EncodeDecodeTable)
{
    // Where lossless is false, the encoding lacks a character and writes '?' for it, so only the
    // encoding direction is compared.
    struct Case {
        const char* name;
        QString text;
        TextEncoding enc;
        QByteArray encoded;
        bool lossless;
    };
    const QString degC = QStringLiteral("°C");
    const QString euro = QStringLiteral("€");
    const QString permille = QStringLiteral("‰");
    const QString cyr = QStringLiteral("Привет");
    // In UTF-16 this is the pair D834 DD1E, which gives the bytes 34 D8 1E DD in little endian.
    // Windows-1252 must write one '?' for the character, not one for each half.
    const QString clef = QString::fromUcs4(U"\U0001D11E"); // outside the basic plane
    const std::vector<Case> cases = {
        { "°C utf-8", degC, TextEncoding::Utf8, bytes({ 0xC2, 0xB0, 'C' }), true },
        { "°C latin-1", degC, TextEncoding::Latin1, bytes({ 0xB0, 'C' }), true },
        { "°C 1252", degC, TextEncoding::Windows1252, bytes({ 0xB0, 'C' }), true },
        { "°C utf-16le", degC, TextEncoding::Utf16LE, bytes({ 0xB0, 0, 'C', 0 }), true },
        { "°C utf-16be", degC, TextEncoding::Utf16BE, bytes({ 0, 0xB0, 0, 'C' }), true },
        { "€ utf-8", euro, TextEncoding::Utf8, bytes({ 0xE2, 0x82, 0xAC }), true },
        { "€ 1252", euro, TextEncoding::Windows1252, bytes({ 0x80 }), true },
        { "€ latin-1", euro, TextEncoding::Latin1, "?", false },
        { "€ utf-16be", euro, TextEncoding::Utf16BE, bytes({ 0x20, 0xAC }), true },
        { "‰ utf-8", permille, TextEncoding::Utf8, bytes({ 0xE2, 0x80, 0xB0 }), true },
        { "‰ 1252", permille, TextEncoding::Windows1252, bytes({ 0x89 }), true },
        { "‰ latin-1", permille, TextEncoding::Latin1, "?", false },
        { "cyrillic utf-8", cyr, TextEncoding::Utf8,
            bytes({ 0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8, 0xD0, 0xB2, 0xD0, 0xB5, 0xD1, 0x82 }), true },
        { "cyrillic utf-16le", cyr, TextEncoding::Utf16LE,
            bytes({ 0x1F, 4, 0x40, 4, 0x38, 4, 0x32, 4, 0x35, 4, 0x42, 4 }), true },
        { "cyrillic 1252", cyr, TextEncoding::Windows1252, "??????", false },
        { "cyrillic latin-1", cyr, TextEncoding::Latin1, "??????", false },
        { "astral 1252 is one '?'", clef, TextEncoding::Windows1252, "?", false },
        { "astral utf-16le", clef, TextEncoding::Utf16LE, bytes({ 0x34, 0xD8, 0x1E, 0xDD }), true },
        { "1252 quotes and dashes", QStringLiteral("„x“ – ŠŽœŸ"), TextEncoding::Windows1252,
            bytes({ 0x84, 'x', 0x93, ' ', 0x96, ' ', 0x8A, 0x8E, 0x9C, 0x9F }), true },
        { "empty", QString(), TextEncoding::Utf16BE, QByteArray(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qz::encodeText(c.text, c.enc), c.encoded);
        if (c.lossless) {
            EXPECT_EQ(qz::decodeText(c.encoded, c.enc), c.text);
            // With a mark requested, the decoder must remove it again. For an encoding that writes
            // none, such as Windows-1252, the second argument says how to read the bytes.
            EXPECT_EQ(qz::decodeTextWithBom(qz::encodeText(c.text, c.enc, true), c.enc), c.text);
        }
    }
}

TEST(TextCodec, BomSniffingAndFallbacks)
{
    EXPECT_EQ(qz::encodeText(QStringLiteral("a"), TextEncoding::Utf8, true), bytes({ 0xEF, 0xBB, 0xBF, 'a' }));
    EXPECT_EQ(qz::encodeText(QStringLiteral("a"), TextEncoding::Utf16LE, true), bytes({ 0xFF, 0xFE, 'a', 0 }));
    EXPECT_EQ(qz::encodeText(QStringLiteral("a"), TextEncoding::Utf16BE, true), bytes({ 0xFE, 0xFF, 0, 'a' }));
    // Windows-1252 has no byte order mark, so the request for one changes nothing.
    EXPECT_EQ(qz::encodeText(QStringLiteral("a"), TextEncoding::Windows1252, true), QByteArray("a"));

    struct Case {
        const char* name;
        QByteArray data;
        QString text;
        TextEncoding used;
    };
    // The rejected sequences show why the check must be strict. C0 AF is a two-byte form of '/',
    // and ED A0 80 stands for the surrogate D800; both are forbidden in UTF-8, so each byte is
    // read as one Windows-1252 character. Plain ASCII reads the same either way and is reported as
    // UTF-8.
    const std::vector<Case> cases = {
        { "utf-8 bom", bytes({ 0xEF, 0xBB, 0xBF, 0xC2, 0xB0 }), QStringLiteral("°"), TextEncoding::Utf8 },
        { "utf-16le bom", bytes({ 0xFF, 0xFE, 0xAC, 0x20 }), QStringLiteral("€"), TextEncoding::Utf16LE },
        { "utf-16be bom", bytes({ 0xFE, 0xFF, 0x20, 0xAC }), QStringLiteral("€"), TextEncoding::Utf16BE },
        { "valid utf-8", bytes({ '2', '0', 0xC2, 0xB0, 'C' }), QStringLiteral("20°C"), TextEncoding::Utf8 },
        { "ansi degree", bytes({ '2', '0', 0xB0, 'C' }), QStringLiteral("20°C"), TextEncoding::Windows1252 },
        { "ansi euro", bytes({ '5', 0x80 }), QStringLiteral("5€"), TextEncoding::Windows1252 },
        { "overlong is not utf-8", bytes({ 0xC0, 0xAF }), QStringLiteral("À¯"), TextEncoding::Windows1252 },
        { "encoded surrogate is not utf-8", bytes({ 0xED, 0xA0, 0x80 }), QStringLiteral("í\u00A0€"),
            TextEncoding::Windows1252 },
        { "cut sequence is not utf-8", bytes({ 'a', 0xE2, 0x82 }), QStringLiteral("aâ‚"), TextEncoding::Windows1252 },
        { "plain ascii", QByteArray("abc"), QStringLiteral("abc"), TextEncoding::Utf8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects Latin1, so the check fails if the function leaves this value untouched.
        TextEncoding used = TextEncoding::Latin1;
        EXPECT_EQ(qz::decodeUtf8OrAnsi(c.data, &used), c.text);
        EXPECT_EQ(used, c.used);
    }
    // Two of the three bytes of the UTF-8 mark are not a mark.
    EXPECT_FALSE(qz::sniffBom(QByteArray("\xEF\xBB", 2)));
    EXPECT_FALSE(qz::sniffBom(QByteArray()));
    // 41 00 is "A"; the odd byte left over at the end becomes one U+FFFD and is not dropped.
    EXPECT_EQ(qz::decodeText(bytes({ 0x41, 0x00, 0x42 }), TextEncoding::Utf16LE), QStringLiteral("A\uFFFD"));
    // Lone surrogates (a high one without its low half, a low one alone, one at the end) are
    // U+FFFD; a whole pair stays.
    EXPECT_EQ(qz::decodeText(bytes({ 0x00, 0xD8, 0x41, 0x00, 0x00, 0xDC, 0x34, 0xD8, 0x1E, 0xDD, 0x00, 0xD8 }),
                  TextEncoding::Utf16LE),
        QStringLiteral("\uFFFDA\uFFFD") + QString::fromUcs4(U"\U0001D11E") + QStringLiteral("\uFFFD"));
    // Four bytes for U+1D11E, the same character as the clef above.
    EXPECT_TRUE(qz::isValidUtf8(bytes({ 0xF0, 0x9D, 0x84, 0x9E })));
    EXPECT_FALSE(qz::isValidUtf8(bytes({ 0xF4, 0x90, 0x80, 0x80 }))); // above U+10FFFF
}

// Long ASCII runs are checked several bytes at a time: a sequence is judged the same at every
// position in a run, also where it is cut off by the end of the data.
TEST(TextCodec, Utf8CheckInsideLongAsciiRuns)
{
    struct Seq {
        QByteArray bytes;
        bool valid;
    };
    const Seq seqs[] = {
        { bytes({ 0xC3, 0xA4 }), true }, // ä
        { bytes({ 0xE2, 0x82, 0xAC }), true }, // €
        { bytes({ 0xF0, 0x9D, 0x84, 0x9E }), true }, { bytes({ 0x80 }), false }, // lone continuation byte
        { bytes({ 0xC0, 0xAF }), false }, // overlong
        { bytes({ 0xED, 0xA0, 0x80 }), false }, // surrogate
        { bytes({ 0xFF }), false }, { bytes({ 0xE2, 0x82 }), false }, // cut off before ASCII
    };
    for (const Seq& s : seqs) {
        // Positions 0 to 40 put the sequence at every offset within an 8-byte block several times
        // over, and the tails of 7, 8 and 9 end the data just before, on and after such a block.
        for (int pos = 0; pos <= 40; ++pos) {
            for (int tail : { 0, 1, 7, 8, 9, 17, 33 }) {
                SCOPED_TRACE(testing::Message() << s.bytes.toHex().constData() << " at " << pos << " tail " << tail);
                const QByteArray data = QByteArray(pos, 'a') + s.bytes + QByteArray(tail, 'z');
                EXPECT_EQ(qz::isValidUtf8(data), s.valid);
            }
            // Cut off by the end of the data.
            if (s.bytes.size() > 1) {
                // Dropping the last byte leaves an incomplete sequence, as E2 82 from the euro
                // sign. The rows that were invalid already stay so, which is why false is expected
                // for all of them.
                EXPECT_FALSE(qz::isValidUtf8(QByteArray(pos, 'a') + s.bytes.left(s.bytes.size() - 1)));
            }
        }
    }
    EXPECT_TRUE(qz::isValidUtf8(QByteArray(1000, 'x')));
    EXPECT_TRUE(qz::isValidUtf8(QByteArray()));
}

TEST(TextCodec, Windows1252MatchesPythonForEveryByte)
{
    // Python leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined; we keep them as the C1 controls.
    QByteArray out;
    // Prints the code point of each byte on a line of its own, or -1 where Python has no character
    // for it.
    ASSERT_EQ(qztest::runPython(QStringLiteral("import sys\n"
                                               "for b in range(256):\n"
                                               "    try: print(ord(bytes([b]).decode('cp1252')))\n"
                                               "    except UnicodeDecodeError: print(-1)\n"),
                  {}, &out),
        0);
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 256);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString decoded = qz::fromWindows1252(all);
    for (int b = 0; b < 256; ++b) {
        const int expected = lines[b].toInt();
        SCOPED_TRACE(b);
        // Where Python gives -1 the byte value itself is expected, so 0x81 becomes U+0081.
        EXPECT_EQ(decoded[b].unicode(), expected < 0 ? b : expected);
    }
    // Works for all 256 bytes only because no two of them decode to the same character.
    EXPECT_EQ(qz::toWindows1252(decoded), all);
}

TEST(TextCodec, TextLinesSplitsEveryLineEnd)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    // A line end closes a line and does not open another, so "a\r\n" is one line, while a last
    // line without an end, like "d", still counts. "\r\n" is one end but a lone "\r" is one too,
    // so "\r\r\n" gives two empty lines.
    const std::vector<Case> cases = {
        { QString(), {} },
        { QStringLiteral("a\r\nb\nc\rd"), { "a", "b", "c", "d" } },
        { QStringLiteral("a\r\n"), { "a" } },
        { QStringLiteral("a\n\nb\n\n"), { "a", "", "b", "" } },
        { QStringLiteral("\r\r\n"), { "", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qz::textLines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextCodec, CrLfTextEndsEveryLineAndReadsBack)
{
    struct Case {
        QStringList lines;
        QString text;
    };
    // No lines and one empty line must stay distinct: the first gives no text at all, the second a
    // single "\r\n". This is why the last line gets an end as well.
    const std::vector<Case> cases = {
        { {}, QString() },
        { { "" }, QStringLiteral("\r\n") },
        { { "a", "", "b", "" }, QStringLiteral("a\r\n\r\nb\r\n\r\n") },
        { { "ä ö", "ü" }, QStringLiteral("ä ö\r\nü\r\n") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qz::crlfText(c.lines), c.text) << c.lines.join('|').toStdString();
        EXPECT_EQ(qz::textLines(c.text), c.lines) << c.lines.join('|').toStdString();
    }
}

TEST(TextCodec, HexDigitValueTakesOnlyAsciiHexDigits)
{
    // The rejected ASCII characters are the direct neighbours of the three valid ranges, such as
    // '/' before '0' and ':' after '9'. U+0661 has the low byte 0x61, the code of 'a', so cutting
    // the character down to 8 bits would wrongly give 10.
    const std::pair<char16_t, int> cases[] = { { u'0', 0 }, { u'9', 9 }, { u'a', 10 }, { u'f', 15 }, { u'A', 10 },
        { u'F', 15 }, { u'/', -1 }, { u':', -1 }, { u'@', -1 }, { u'G', -1 }, { u'`', -1 }, { u'g', -1 }, { u'\0', -1 },
        { u'\uFF10', -1 } /* a full-width zero */, { u'\u0661', -1 } /* an Arabic-Indic one */ };
    for (const auto& [c, value] : cases)
        EXPECT_EQ(qz::hexDigitValue(QChar(c)), value) << int(c);
}
