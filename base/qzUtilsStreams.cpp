// The password scrambler, stream magic and counted arrays of qzUtils.h.

#include "base/qzUtils.h"
#include "platform/os/qzTextCodec.h"

#include <algorithm>
#include <limits>

namespace qz {

// =============================================================================================
// Password scrambler (obfuscation only, see the header)

namespace {

// These values determine the check word inside texts already stored. Changing one makes existing
// texts fail the comparison in UnscramblePassword.
constexpr uint32_t ScrambleSeed = 0x5A3C;
constexpr int ScrambleShiftLeft = 5;
constexpr int ScrambleShiftRight = 3;
constexpr uint32_t ScrambleMul1 = 0x0F1D;
constexpr uint32_t ScrambleMul2 = 0x2B47;
constexpr uint32_t ScrambleMul3 = 0x0193;

// Each byte is mixed into a running value that is cut to 16 bits after every step, so the order of
// the bytes matters.
uint16_t scrambleCheck(const QByteArray& bytes)
{
    uint32_t v = ScrambleSeed;
    for (char ch : bytes) {
        // Through unsigned char, so that bytes from 0x80 up count the same whether char is signed
        // or not.
        const uint32_t b = static_cast<unsigned char>(ch);
        v = (((v << ScrambleShiftLeft) & 0xFFFF) * ScrambleMul1 + b * ScrambleMul2
                + (v >> ScrambleShiftRight) * ScrambleMul3)
            & 0xFFFF;
    }
    return static_cast<uint16_t>(v);
}

// Writes four digits, highest first and with leading zeros; UnscramblePassword depends on this
// fixed width to cut the text into groups.
void appendHex4(QString& out, uint16_t v)
{
    static const char digits[] = "0123456789ABCDEF";
    out += QLatin1Char(digits[(v >> 12) & 0xF]);
    out += QLatin1Char(digits[(v >> 8) & 0xF]);
    out += QLatin1Char(digits[(v >> 4) & 0xF]);
    out += QLatin1Char(digits[v & 0xF]);
}

// Callers pass four characters; with more, the upper digits would be shifted out of the 16 bits.
// After a failure `v` holds a partial value.
bool hex4(QStringView s, uint16_t& v)
{
    v = 0;
    for (QChar c : s) {
        const int d = qz::hexDigitValue(c);
        if (d < 0)
            return false;
        v = static_cast<uint16_t>((v << 4) | d);
    }
    return true;
}

} // namespace

QString ScramblePassword(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray bytes = text.toUtf8();
    uint16_t check = scrambleCheck(bytes);
    QString out;
    // One group for the check word and one for each started pair of bytes: 3 bytes need 4 * (1 +
    // 2) = 12 characters.
    out.reserve(4 * (1 + (bytes.size() + 1) / 2));
    appendHex4(out, check);
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const uint16_t lo = static_cast<unsigned char>(bytes[i]);
        const uint16_t hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        // Each group is the previous group XORed with the next two bytes, low byte first, starting
        // from the check word. The bytes 0x41 0x42 form the word 0x4241; an odd last byte is
        // paired with 0.
        check ^= static_cast<uint16_t>(lo | (hi << 8));
        appendHex4(out, check);
    }
    return out;
}

QString UnscramblePassword(const QString& text, bool& ok)
{
    ok = true;
    if (text.isEmpty())
        return {};
    ok = false;
    // The shortest valid text has a check word and one data group, which makes 8 characters. An
    // empty text was already accepted above as an empty password.
    if (text.size() < 8 || text.size() % 4 != 0)
        return {};
    const qsizetype groups = text.size() / 4;
    uint16_t prev = 0;
    if (!hex4(QStringView(text).mid(0, 4), prev))
        return {};
    const uint16_t check = prev;
    QByteArray bytes;
    bytes.reserve(2 * (groups - 1));
    for (qsizetype j = 1; j < groups; ++j) {
        uint16_t g = 0;
        if (!hex4(QStringView(text).mid(4 * j, 4), g))
            return {};
        // XOR with the previous group as stored undoes the chain, which is why `prev` takes `g`
        // and not the decoded word.
        const uint16_t w = prev ^ g;
        bytes.append(static_cast<char>(w & 0xFF));
        bytes.append(static_cast<char>(w >> 8));
        prev = g;
    }
    // A zero byte marks the padding of an odd length. Three bytes arrive as two words with the
    // zero at index 3; after the cut (3 + 1) / 2 = 2 still equals the number of data groups. A
    // zero at index 1 would leave 1 byte, and 1 is not 2, so the text is refused below.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The words must hold exactly the text (with at most one padding byte) and match its check
    // word; anything else is corrupt or not a scrambled text.
    if ((bytes.size() + 1) / 2 != groups - 1 || scrambleCheck(bytes) != check)
        return {};
    ok = true;
    return QString::fromUtf8(bytes);
}

// =============================================================================================
// Stream magic

void WriteStreamMagic(BinaryWriter& stream, const QString& guidText, int32_t version)
{
    // The text is converted before the first byte is written, so one that is not a GUID raises
    // with the stream unchanged.
    stream.writeGuid(GuidFromText(guidText));
    stream.writeI32(version);
}

void WriteStreamMagic(QIODevice& stream, const QString& guidText, int32_t version)
{
    BinaryWriter w(stream);
    WriteStreamMagic(w, guidText, version);
}

bool ReadStreamMagic(BinaryReader& stream, const QString& guidText, int32_t& version)
{
    version = -1;
    const qint64 start = stream.pos();
    QUuid expected;
    // Does not raise for a text that is not a GUID: the binary form then cannot match, but the
    // comparison as text below still can.
    const bool validGuid = TryGuidFromText(guidText, expected);

    bool match = false;
    {
        // Read even when `validGuid` is false, so a stream too short for the binary form fails in
        // the same way for any expected text.
        const QUuid binary = stream.readGuid();
        match = validGuid && binary == expected;
    }
    if (!match) {
        // Older streams stored the GUID as UTF-16 text. A stream too short for that form does
        // not hold it (it was long enough for the binary form, which did not match).
        stream.seek(start);
        // Two bytes for each UTF-16 unit: a GUID text of 38 characters with braces takes 76 bytes.
        // The whole text is compared, so braces must be present in both or in neither; only case
        // is ignored.
        const qint64 textBytes = 2 * static_cast<qint64>(guidText.size());
        if (!guidText.isEmpty() && stream.bytesLeft() >= textBytes) {
            const QString asText = stream.readUtf16(guidText.size());
            match = asText.compare(guidText, Qt::CaseInsensitive) == 0;
        }
    }
    if (!match) {
        stream.seek(start);
        return true;
    }
    // The version follows either form directly, and the stream is already positioned behind the
    // one that matched.
    version = stream.readI32();
    return false;
}

bool ReadStreamMagic(QIODevice& stream, const QString& guidText, int32_t& version)
{
    BinaryReader r(stream);
    return ReadStreamMagic(r, guidText, version);
}

// =============================================================================================
// Counted arrays

namespace {

template <typename T> void readCounted(BinaryReader& r, std::vector<T>& arr, int fixed)
{
    constexpr qint64 size = static_cast<qint64>(sizeof(T));
    qint64 count = fixed;
    if (fixed < 0) {
        // The count is checked against the bytes left before resize, so a corrupt count cannot
        // cause a huge allocation.
        count = r.checkCount(r.readI32(), size);
        arr.resize(static_cast<size_t>(count));
    } else {
        r.checkCount(count, size);
    }
    const qint64 len = static_cast<qint64>(arr.size());
    // With `fixed` 10 and an array of 8, 8 elements are read and 2 skipped; with `fixed` 5, 5 are
    // read and the last 3 set to 0. For a counted array both numbers are equal and neither step
    // has anything to do.
    const qint64 direct = std::min(count, len);
    r.readArray(arr.data(), direct);
    if (count > len)
        r.skip((count - len) * size); // the array keeps its length
    else
        std::fill(arr.begin() + direct, arr.end(), T {});
}

template <typename T> void writeCounted(BinaryWriter& w, std::span<const T> arr, int fixed)
{
    const qint64 len = static_cast<qint64>(arr.size());
    qint64 n = fixed;
    if (fixed < 0) {
        // The count is stored as a signed 32-bit number, so a longer array is refused before
        // anything is written.
        if (len > std::numeric_limits<int32_t>::max())
            throw EWriteError(QStringLiteral("Stream-Schreibfehler: %1 Elemente sind zu viele für ein Feld").arg(len));
        w.writeI32(static_cast<int32_t>(len));
        n = len;
    }
    // When `fixed` is smaller than the array, the surplus elements are left out.
    const qint64 direct = std::min(n, len);
    w.writeArray(arr.data(), direct);
    // Zeros go out in blocks from a small fixed buffer: `fixed` 1000 with 300 elements leaves 700,
    // written as 256, 256 and 188.
    const T zeros[256] = {};
    for (qint64 rest = n - direct; rest > 0;) {
        const qint64 chunk = std::min<qint64>(rest, 256);
        w.writeArray(zeros, chunk);
        rest -= chunk;
    }
}

} // namespace

// Defines both overloads that the header declares; the QIODevice one wraps the device in a
// BinaryReader and runs the same template.
#define QZ_COUNTED_READ(Name, T)                                                                                       \
    void Name(BinaryReader& stream, std::vector<T>& arr, int fixed)                                                    \
    {                                                                                                                  \
        readCounted<T>(stream, arr, fixed);                                                                            \
    }                                                                                                                  \
    void Name(QIODevice& stream, std::vector<T>& arr, int fixed)                                                       \
    {                                                                                                                  \
        BinaryReader r(stream);                                                                                        \
        readCounted<T>(r, arr, fixed);                                                                                 \
    }

#define QZ_COUNTED_WRITE(Name, T)                                                                                      \
    void Name(BinaryWriter& stream, std::span<const T> arr, int fixed)                                                 \
    {                                                                                                                  \
        writeCounted<T>(stream, arr, fixed);                                                                           \
    }                                                                                                                  \
    void Name(QIODevice& stream, std::span<const T> arr, int fixed)                                                    \
    {                                                                                                                  \
        BinaryWriter w(stream);                                                                                        \
        writeCounted<T>(w, arr, fixed);                                                                                \
    }

// The templates are local to this unit, so another element type needs a line here as well as its
// declarations in the header.
QZ_COUNTED_READ(ReadDoubleArray, double)
QZ_COUNTED_READ(ReadInt32Array, int32_t)
QZ_COUNTED_READ(ReadUInt32Array, uint32_t)
QZ_COUNTED_READ(ReadUInt16Array, uint16_t)
QZ_COUNTED_READ(ReadUInt8Array, uint8_t)
QZ_COUNTED_WRITE(WriteDoubleArray, double)
QZ_COUNTED_WRITE(WriteInt32Array, int32_t)
QZ_COUNTED_WRITE(WriteUInt32Array, uint32_t)

#undef QZ_COUNTED_READ
#undef QZ_COUNTED_WRITE

} // namespace qz
