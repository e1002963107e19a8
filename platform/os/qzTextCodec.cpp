/*
 * Turns bytes into QString and back, with one decoder and one encoder per encoding behind
 * decodeText and encodeText. Decoding files goes through sniffBom first; without a mark the
 * caller's fallback or the UTF-8 check picks the encoding. Broken UTF-16 input becomes U+FFFD and
 * unencodable characters become '?', so no function here reports a conversion error. The functions
 * share only a constant table and keep no state between calls.
 */
#include "platform/os/qzTextCodec.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace qz {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code leaves open (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, as Windows does, so they survive a round trip.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

// ASCII and 0xA0..0xFF have the same value in both codes. Anything else is searched in the table:
// U+20AC sits at index 0 and gives 0x80, U+2122 at index 25 gives 0x99.
char cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (size_t i = 0; i < cp1252High.size(); ++i) {
        if (cp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Code points of a QString; a lone surrogate counts as one (unencodable) code point.
template <typename F> void forEachCodePoint(const QString& text, F f)
{
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        // The test of i + 1 comes before the access, so a high surrogate at the very end is passed
        // on alone instead of reading past the text.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            f(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else {
            f(static_cast<char32_t>(u));
        }
    }
}

// Puts the units together byte by byte, so neither the machine's byte order nor the alignment of
// the data matters. Bytes 20 AC give U+20AC as big endian and U+AC20 as little endian.
QString decodeUtf16(QByteArrayView data, bool bigEndian)
{
    const qsizetype units = data.size() / 2;
    // An odd byte count needs one unit more: 5 bytes give 2 whole units plus one replacement
    // character.
    QString out(units + (data.size() % 2), Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    for (qsizetype i = 0; i < units; ++i) {
        const uint8_t a = p[2 * i];
        const uint8_t b = p[2 * i + 1];
        dst[i] = QChar(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    if (data.size() % 2)
        dst[units] = QChar(QChar::ReplacementCharacter); // a cut-off last unit
    // Half of a surrogate pair without the other half is no character: it becomes U+FFFD, as a
    // broken UTF-8 sequence does, so that decoded text can be written and read back alike.
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = dst[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(dst[i + 1].unicode()))
            ++i; // a whole pair
        else if (QChar::isSurrogate(u))
            dst[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// Writes the units as they stand, lone surrogates included; decodeUtf16 would read those back as
// U+FFFD.
QByteArray encodeUtf16(const QString& text, bool bigEndian)
{
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        dst[2 * i] = bigEndian ? hi : lo;
        dst[2 * i + 1] = bigEndian ? lo : hi;
    }
    return out;
}

} // namespace

std::optional<Bom> sniffBom(QByteArrayView data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    // The size is tested before the bytes in each condition, so empty or one-byte input is not
    // read beyond its end.
    if (data.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return Bom { TextEncoding::Utf8, 3 };
    if (data.size() >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return Bom { TextEncoding::Utf16LE, 2 };
    if (data.size() >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return Bom { TextEncoding::Utf16BE, 2 };
    return std::nullopt;
}

QByteArray bomBytes(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case TextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case TextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    case TextEncoding::Latin1:
    case TextEncoding::Windows1252:
        break;
    }
    return {};
}

// Checks the bytes in one pass and stops at the first error. Empty input is valid, and so is a
// sequence that ends exactly at the last byte.
bool isValidUtf8(QByteArrayView data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of most texts, sixteen and eight bytes at a time.
        constexpr uint64_t highBits = 0x8080808080808080ull;
        while (i + 16 <= n) {
            uint64_t a;
            uint64_t b;
            std::memcpy(&a, p + i, 8);
            std::memcpy(&b, p + i + 8, 8);
            // A byte of 0x80 or more leaves its top bit in the OR, whatever the byte order. The
            // loop then stops with i still at the start of the block, and the slower steps below
            // find the exact byte.
            if ((a | b) & highBits)
                break;
            i += 16;
        }
        while (i + 8 <= n) {
            uint64_t a;
            std::memcpy(&a, p + i, 8);
            if (a & highBits)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // 0x80..0xBF can only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
        // and 0xF5 and above would exceed U+10FFFF; these all end in the last branch.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
            cp = cp << 6 | (c & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 gives 0, an overlong form, ED A0
        // 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString fromWindows1252(QByteArrayView data)
{
    QString out(data.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < data.size(); ++i) {
        const auto b = static_cast<uint8_t>(data[i]);
        dst[i] = QChar(b >= 0x80 && b <= 0x9F ? cp1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

QByteArray toWindows1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // Going by code points makes a character outside the basic plane one '?' and not two.
    forEachCodePoint(text, [&](char32_t c) { out += cp1252Byte(c); });
    return out;
}

QString fromLatin1(QByteArrayView data)
{
    return QString::fromLatin1(data);
}

QByteArray toLatin1(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) { out += c <= 0xFF ? static_cast<char>(c) : '?'; });
    return out;
}

QString decodeText(QByteArrayView data, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QString::fromUtf8(data);
    case TextEncoding::Utf16LE:
        return decodeUtf16(data, false);
    case TextEncoding::Utf16BE:
        return decodeUtf16(data, true);
    case TextEncoding::Latin1:
        return fromLatin1(data);
    case TextEncoding::Windows1252:
        return fromWindows1252(data);
    }
    return {};
}

QString decodeTextWithBom(QByteArrayView data, TextEncoding fallback, TextEncoding* used)
{
    TextEncoding enc = fallback;
    if (const auto bom = sniffBom(data)) {
        // Slicing moves the view past the mark, so it does not show up in the text as U+FEFF.
        enc = bom->encoding;
        data = data.sliced(bom->length);
    }
    if (used)
        *used = enc;
    return decodeText(data, enc);
}

// Plain ASCII and empty input are reported as UTF-8. Bytes C3 A4 are valid UTF-8 and become one
// character, while a lone E4 fails the check and is read as Windows-1252.
QString decodeUtf8OrAnsi(QByteArrayView data, TextEncoding* used)
{
    if (sniffBom(data))
        return decodeTextWithBom(data, TextEncoding::Utf8, used);
    const TextEncoding enc = isValidUtf8(data) ? TextEncoding::Utf8 : TextEncoding::Windows1252;
    if (used)
        *used = enc;
    return decodeText(data, enc);
}

QByteArray encodeText(const QString& text, TextEncoding encoding, bool withBom)
{
    QByteArray body;
    switch (encoding) {
    case TextEncoding::Utf8:
        body = text.toUtf8();
        break;
    case TextEncoding::Utf16LE:
        body = encodeUtf16(text, false);
        break;
    case TextEncoding::Utf16BE:
        body = encodeUtf16(text, true);
        break;
    case TextEncoding::Latin1:
        body = toLatin1(text);
        break;
    case TextEncoding::Windows1252:
        body = toWindows1252(text);
        break;
    }
    // For the 8-bit codes bomBytes is empty, so withBom changes nothing there.
    return withBom ? bomBytes(encoding) + body : body;
}

QStringList textLines(const QString& text)
{
    QString t = text;
    // CR LF has to go first; otherwise its CR would become a second line end and add an empty line
    // after each line.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    // Just one empty entry is dropped: "a\n\n" gives "a" and an empty line, and an empty text
    // gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Measures first so that the text grows in one allocation. A line that itself holds a line end
// comes back from textLines as several lines.
QString crlfText(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

} // namespace qz
