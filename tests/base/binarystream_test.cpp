/*
 * Checks the byte layout that the writer produces and that the reader gives the same values back.
 * Fixed hex strings and a Python script pin the layout from outside, so a mistake made alike in
 * writer and reader would still show. The reader tests run twice, once over a byte array and once
 * over a device, through one parameterised fixture. The other half of the tests covers refusal:
 * short data, bad counts, bad seeks, malformed GUID texts and a device that cannot be written.
 */
#include "base/qzBinaryStream.h"

#include "support/testutil.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qz;

namespace {

const QString kGuidText = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");

// The reader over memory and over a device must behave alike.
enum class Source { Memory, Device };

class BinaryReaderTest : public ::testing::TestWithParam<Source> {
protected:
    // Builds the reader for the current parameter over a copy held by the fixture. Call it once
    // per test: QBuffer ignores setData while it is open, so a second call in Device mode would
    // keep the old bytes.
    BinaryReader& reader(const QByteArray& data)
    {
        m_data = data;
        if (GetParam() == Source::Memory) {
            m_reader = std::make_unique<BinaryReader>(m_data);
        } else {
            m_buffer.setData(m_data);
            m_buffer.open(QIODevice::ReadOnly);
            m_reader = std::make_unique<BinaryReader>(m_buffer);
        }
        return *m_reader;
    }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    // Declared last, so it is destroyed before the buffer and the bytes it may still refer to.
    std::unique_ptr<BinaryReader> m_reader;
};

} // namespace

TEST(BinaryWriter, LittleEndianLayoutOfEveryKind)
{
    QByteArray out;
    BinaryWriter w(out);
    w.writeU8(0x01);
    w.writeU16(0x0302);
    w.writeU32(0x07060504u);
    w.writeU64(0x0F0E0D0C0B0A0908ull);
    // Negative values show both sign and byte order: -2 in 16 bits is 0xFFFE and appears as
    // "feff".
    w.writeI16(-2);
    w.writeI32(-3);
    w.writeI64(-4);
    // 1.0f has the bits 0x3F800000 and -2.5 has 0xC004000000000000; both appear below with the
    // lowest byte first.
    w.writeF32(1.0f);
    w.writeF64(-2.5);
    w.writeGuid(GuidFromText(kGuidText));
    // No length and no terminator are written: "Aä" is just the four bytes 41 00 e4 00, so a
    // reader has to know the count.
    w.writeUtf16(QStringLiteral("Aä"));
    EXPECT_EQ(out.toHex(),
        QByteArray("01"
                   "0203"
                   "04050607"
                   "08090a0b0c0d0e0f"
                   "feff"
                   "fdffffff"
                   "fcffffffffffffff"
                   "0000803f"
                   "00000000000004c0"
                   // Data1, Data2, Data3 little-endian, then Data4 as it stands
                   "40fc296b47ca6710b31d00dd010662da"
                   "4100e400"));
    EXPECT_EQ(w.pos(), out.size());
}

TEST(BinaryWriter, GuidTextAndParsing)
{
    // Lower-case input is accepted, while the text form comes back in upper case with braces.
    const QUuid g = GuidFromText(kGuidText.toLower());
    EXPECT_EQ(GuidToText(g), kGuidText);
    EXPECT_EQ(GuidFromText(kGuidText.mid(1, 36)), g); // braces optional

    // The text without dashes is padded to 36 characters, the length of a valid GUID without
    // braces, so a check of the length alone would let it pass.
    const struct {
        const char* name;
        QString text;
    } bad[] = {
        { "empty", QString() },
        { "short", QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662D}") },
        { "no dashes", QStringLiteral("{6B29FC40CA471067B31D00DD010662DA00}") },
        { "not hex", QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DG}") },
        { "one brace", QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA") },
    };
    for (const auto& c : bad)
        EXPECT_THROW(GuidFromText(c.text), EConvertError) << c.name;

    QByteArray out;
    BinaryWriter w(out);
    w.writeGuidText(g);
    // 38 characters including the braces, at two bytes each, make 76 bytes.
    EXPECT_EQ(out.size(), 76);
    BinaryReader r(out);
    EXPECT_EQ(r.readGuidText(), kGuidText);
}

TEST_P(BinaryReaderTest, ReadsWhatTheWriterWrote)
{
    QByteArray data;
    BinaryWriter w(data);
    w.writeI8(-1);
    w.writeU16(65535);
    w.writeI32(std::numeric_limits<int32_t>::min());
    w.writeU64(std::numeric_limits<uint64_t>::max());
    w.writeF64(std::numeric_limits<double>::denorm_min());
    w.writeF32(-0.0f);
    w.writeGuid(GuidFromText(kGuidText));
    w.writeUtf16(QStringLiteral("Grüße €"));
    const double arr[] = { 1.5, -2.25, 1e300 };
    w.writeArray(arr, 3);

    BinaryReader& r = reader(data);
    EXPECT_EQ(r.readI8(), -1);
    EXPECT_EQ(r.readU16(), 65535);
    EXPECT_EQ(r.readI32(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(r.readU64(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(r.readF64(), std::numeric_limits<double>::denorm_min());
    const float z = r.readF32();
    // -0.0f compares equal to 0.0f, so only the sign bit proves that the value survived.
    EXPECT_TRUE(z == 0.0f && std::signbit(z));
    EXPECT_EQ(GuidToText(r.readGuid()), kGuidText);
    // The count is in UTF-16 units, not bytes: seven units take 14 bytes here.
    EXPECT_EQ(r.readUtf16(7), QStringLiteral("Grüße €"));
    // What is left is exactly the array, three doubles of 8 bytes; no count was stored in front of
    // it.
    EXPECT_EQ(r.bytesLeft(), 24);
    const std::vector<double> back = r.readVector<double>(3);
    EXPECT_EQ(back, std::vector<double>(std::begin(arr), std::end(arr)));
    EXPECT_TRUE(r.atEnd());
}

TEST_P(BinaryReaderTest, ReadPastTheEndRaisesAndKeepsThePosition)
{
    // After one byte two remain, so the four-byte read must fail as a whole. The position then
    // stays at 1, and the next readU16 still finds 02 03, which is 0x0302.
    BinaryReader& r = reader(QByteArray::fromHex("010203"));
    EXPECT_EQ(r.readU8(), 1);
    try {
        r.readU32();
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Stream-Lesefehler"))) << e.what();
    }
    EXPECT_EQ(r.pos(), 1);
    EXPECT_EQ(r.readU16(), 0x0302);
    EXPECT_THROW(r.readU8(), EReadError);
    EXPECT_THROW(r.readGuid(), EReadError);
    EXPECT_THROW(r.skip(1), EReadError);
    // The negative length has to be refused before the null target matters.
    EXPECT_THROW(r.readRaw(nullptr, -1), EReadError);
}

// A count from a corrupt file must fail before anything is allocated for it.
TEST_P(BinaryReaderTest, CheckCountBoundsEveryCount)
{
    BinaryReader& r = reader(QByteArray(16, '\0'));
    // Uses up 4 of the 16 bytes, so the limit is the 12 bytes left and not the size of the stream.
    r.readU32();
    // Three items of 4 bytes fill the remaining 12, four would need 16. In the last row the
    // product is 2^64 - 4, which wraps to -4 in signed 64 bits and would look smaller than 12, so
    // the check must not rely on a plain multiplication.
    const struct {
        const char* name;
        qint64 count;
        qint64 size;
        bool ok;
    } cases[] = {
        { "exactly the rest", 3, 4, true },
        { "zero", 0, 8, true },
        { "one too many", 4, 4, false },
        { "negative", -1, 1, false },
        { "huge", INT64_MAX, 8, false },
        { "int32 max of doubles", INT32_MAX, 8, false },
        { "bytes: exactly 12", 12, 1, true },
        { "overflowing product", INT64_MAX / 2, 4, false },
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_EQ(r.checkCount(c.count, c.size), c.count) << c.name;
        } else {
            try {
                r.checkCount(c.count, c.size);
                ADD_FAILURE() << c.name << ": no exception";
            } catch (const EReadError& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Beschädigter Datenstrom"))) << c.name;
            }
        }
    }
    EXPECT_THROW(r.readVector<double>(-5), EReadError);
    EXPECT_THROW(r.readBytes(13), EReadError);
    // Seven units need 14 bytes, two more than are left; a check that took the count for bytes
    // would pass.
    EXPECT_THROW(r.readUtf16(7), EReadError);
    // None of the accepted or refused checks and reads above moved the position.
    EXPECT_EQ(r.pos(), 4);
}

INSTANTIATE_TEST_SUITE_P(Sources, BinaryReaderTest, ::testing::Values(Source::Memory, Source::Device),
    [](const auto& info) { return info.param == Source::Memory ? "Memory" : "Device"; });

TEST(BinaryReader, SeekAndSkipInMemory)
{
    BinaryReader r(QByteArray::fromHex("0102030405"));
    r.skip(3);
    EXPECT_EQ(r.readU8(), 4);
    r.seek(0);
    EXPECT_EQ(r.readU8(), 1);
    // Five bytes allow positions 0 to 5. Position 5 is the end and is valid, as the seek below
    // shows; 6 is not.
    EXPECT_THROW(r.seek(6), EReadError);
    EXPECT_THROW(r.seek(-1), EReadError);
    r.seek(5);
    EXPECT_TRUE(r.atEnd());
}

TEST(BinaryWriter, FailingDeviceRaisesWriteError)
{
    QBuffer b;
    // Opened for reading only, the buffer accepts no bytes, which the writer must report instead
    // of ignoring.
    b.open(QIODevice::ReadOnly);
    BinaryWriter w(b);
    EXPECT_THROW(w.writeU32(1), EWriteError);
}

// Python's struct and uuid read what the writer produced.
TEST(BinaryWriter, OutsideReaderAgrees)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.bin"));
    QByteArray data;
    BinaryWriter w(data);
    // The order and widths fix the offsets used in the script: 16 bytes of GUID, then 4 + 8 + 2
    // bytes of numbers, so the text starts at byte 30.
    w.writeGuid(GuidFromText(kGuidText));
    w.writeI32(-7);
    w.writeF64(3.25);
    w.writeU16(4660);
    w.writeUtf16(QStringLiteral("Öl"));
    qztest::writeFile(path, data);
    // In the struct format "<" means little-endian without padding; native alignment could insert
    // gaps before the double. bytes_le expects the first three GUID fields little-endian, as the
    // writer stores them.
    const QString script = QStringLiteral(R"PY(
import struct, sys, uuid
b = open(sys.argv[1], 'rb').read()
g = uuid.UUID(bytes_le=b[:16])
i, d, u = struct.unpack_from('<idH', b, 16)
t = b[30:].decode('utf-16-le')
print('{%s}' % str(g).upper(), i, d, u, t)
)PY");
    QByteArray out;
    ASSERT_EQ(qztest::runPython(script, { path }, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out.trimmed()), kGuidText + QStringLiteral(" -7 3.25 4660 Öl"));
}
