// The typed element block: its record dense and sparse, older versions, indexing with rotation,
// and damaged records that must neither allocate without bound nor write outside the block.

#include "qz/qzData/qzDataTuple.h"

#include "base/qzBinaryStream.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// These 16 bytes open each record and are compared before anything else is read.
const QByteArray kMagic = QByteArray::fromHex("2C211DA89746C4428BD203BBB3482A4D");

template <typename T> QByteArray le(T v)
{
    // Copies the value as it lies in memory, which is little-endian only on a little-endian
    // machine.
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof(T));
}

QByteArray save(const TqzDataTuple& t)
{
    QByteArray b;
    qz::BinaryWriter w(b);
    t.SaveToStream(w);
    return b;
}

// A 2 x 3 block of doubles 0 .. 5 in storage order.
void fill2x3(TqzDataTuple& t)
{
    t.SetDims({ 2, 3 });
    for (int k = 0; k < 6; ++k)
        t.StoreDouble(k, k);
}

// Returns the message of the read error, or an empty string after a successful load. Other
// exception types are not caught and fail the test. Pass a tuple to inspect what was loaded.
QString loadError(const QByteArray& bytes, TqzDataTuple* into = nullptr)
{
    TqzDataTuple own;
    TqzDataTuple& t = into ? *into : own;
    try {
        qz::BinaryReader r(bytes);
        t.LoadFromStream(r);
    } catch (const qz::EReadError& e) {
        return e.message();
    }
    return {};
}

// Header of a version-110 record.
QByteArray header(uint8_t type, bool sparse, std::initializer_list<uint32_t> sizes, int32_t version = 110)
{
    // The fixed part is 16 bytes of magic, 4 of version and one each for element type, sparse flag
    // and number of dimensions, 23 in all. The sizes follow, then as many offsets, all zero here.
    QByteArray b = kMagic + le<int32_t>(version) + le<uint8_t>(type) + le<uint8_t>(sparse ? 1 : 0)
        + le<uint8_t>(static_cast<uint8_t>(sizes.size()));
    for (uint32_t s : sizes)
        b += le(s);
    for (size_t k = 0; k < sizes.size(); ++k)
        b += le<uint32_t>(0);
    return b;
}

TEST(DataTuple, DenseRecordLayoutAndRoundTrip)
{
    TqzDataTuple t;
    fill2x3(t);
    // Shifts the second dimension by one, so that storage order and index order differ and the
    // test can tell which one is written.
    t.IncOffset(1);
    const QByteArray rec = save(t);
    // 23 bytes of fixed header, 16 for two sizes and two offsets of 4 bytes, 48 for six doubles.
    ASSERT_EQ(rec.size(), 23 + 16 + 48);
    QByteArray expected = kMagic + le<int32_t>(110) + le<uint8_t>(2) + le<uint8_t>(0) + le<uint8_t>(2) + le<uint32_t>(2)
        + le<uint32_t>(3) + le<uint32_t>(0) + le<uint32_t>(1);
    for (int k = 0; k < 6; ++k)
        expected += le<double>(k); // storage order, the rotation not applied
    EXPECT_EQ(rec, expected);

    TqzDataTuple back;
    ASSERT_EQ(loadError(rec, &back), QString());
    EXPECT_EQ(back.NumberOfDimensions(), 2);
    EXPECT_EQ(back.SizeInDim(1), 3u);
    EXPECT_EQ(back.OffsetInDim(1), 1u);
    // Asking for a dimension that does not exist gives 0, not an error.
    EXPECT_EQ(back.SizeInDim(2), 0u);
    // With offset 1 in the second dimension, index (0, 0) lands on storage element 1.
    EXPECT_EQ(back.StorageAsDouble(back.LinearIndex({ 0, 0 })), 1.0);
}

TEST(DataTuple, SparseRecordHoldsOnlyNonZeroElements)
{
    TqzDataTuple t;
    t.SetDims({ 2, 3 });
    EXPECT_TRUE(t.IsZero());
    t.StoreDouble(4, 2.5);
    EXPECT_FALSE(t.IsZero());
    t.SetSpare(true);
    const QByteArray rec = save(t);
    // After the header comes one pair of a 4-byte index and an 8-byte value, then the index -1 as
    // end mark. The five zero elements take no space.
    ASSERT_EQ(rec.size(), 23 + 16 + 4 + 8 + 4);
    EXPECT_EQ(rec.right(16), le<int32_t>(4) + le<double>(2.5) + le<int32_t>(-1));

    TqzDataTuple back;
    ASSERT_EQ(loadError(rec, &back), QString());
    EXPECT_TRUE(back.Spare());
    EXPECT_EQ(back.StorageAsDouble(4), 2.5);
    EXPECT_EQ(back.StorageAsDouble(3), 0.0);
}

TEST(DataTuple, NaNIsNotZero)
{
    TqzDataTuple t;
    t.SetDims({ 1 });
    t.StoreDouble(0, std::nan(""));
    // A sparse record leaves out zero elements, so a NaN taken for zero would be lost on saving
    // and come back as 0.
    EXPECT_FALSE(t.IsElemZero(0));
    EXPECT_FALSE(t.IsZero());
}

TEST(DataTuple, ElementTypesAndSizes)
{
    struct Case {
        TqzDataTupleElement type;
        int size;
        // The integer type rounds 2.5 up to 3, not to the even neighbour 2.
        double stored; // 2.5 as the type holds it
    };
    const Case cases[] = { { dteInt32, 4, 3.0 }, { dteFloat, 4, 2.5 }, { dteDouble, 8, 2.5 } };
    for (const Case& c : cases) {
        TqzDataTuple t;
        t.SetDatatype(c.type);
        t.SetDims({ 4 });
        EXPECT_EQ(t.ElemSize(), c.size);
        EXPECT_EQ(t.MemSize(), 4 * c.size);
        EXPECT_EQ(t.ElemCount(), 4);
        t.StoreDouble(1, 2.5);
        EXPECT_EQ(t.StorageAsDouble(1), c.stored);
        // The element type is fixed once the dimensions have created a block, even when the same
        // type is set again. SetDatatype therefore comes before SetDims.
        EXPECT_THROW(t.SetDatatype(dteDouble), qz::EInvalidOperation);
        // Valid elements are 0 to 3; an address outside them is null.
        EXPECT_EQ(t.ElemAddress(4), nullptr);
        EXPECT_EQ(t.ElemAddress(-1), nullptr);
    }
}

TEST(DataTuple, IndexingWrapsAndRotates)
{
    TqzDataTuple t;
    t.SetDims({ 3 });
    struct Case {
        int64_t index;
        int64_t storage;
    };
    // Indices wrap as a modulo that is never negative: -4 in a size of 3 gives 2. INT64_MIN gives
    // 1 and is included because its sign cannot be flipped without overflow.
    const Case unrotated[] = { { 0, 0 }, { -1, 2 }, { 3, 0 }, { 7, 1 }, { -4, 2 }, { INT64_MIN, 1 } };
    for (const Case& c : unrotated)
        EXPECT_EQ(t.LinearIndex({ c.index }), c.storage) << c.index;
    t.IncOffset(0);
    // The offset is added after wrapping and wrapped again: index 0 becomes 1, and index -1
    // becomes 2 + 1 = 3, which is 0.
    EXPECT_EQ(t.LinearIndex({ 0 }), 1);
    EXPECT_EQ(t.LinearIndex({ -1 }), 0);
    t.DecOffset(0);
    t.DecOffset(0);
    // The offset wraps as well: from 1 down to 0, then to 2.
    EXPECT_EQ(t.OffsetInDim(0), 2u);
    EXPECT_EQ(t.LinearIndex({ 0, 0 }), -1); // wrong number of indices

    TqzDataTuple m;
    m.SetDims({ 2, 3 });
    // The last dimension varies fastest: 1 * 3 + 2 = 5.
    EXPECT_EQ(m.LinearIndex({ 1, 2 }), 5);
    EXPECT_EQ(m.LinearIndex({ -1, -1 }), 5);
}

TEST(DataTuple, SizeZeroMeansNoElements)
{
    TqzDataTuple t;
    t.SetDims({ 4, 0 });
    // One zero size drops all dimensions, not just its own, so the 4 is gone too and each index
    // yields -1.
    EXPECT_EQ(t.NumberOfDimensions(), 0);
    EXPECT_EQ(t.MemSize(), 0);
    EXPECT_EQ(t.LinearIndex({ 1, 1 }), -1);
    EXPECT_TRUE(t.IsZero());
    t.SetDims({ 2 });
    t.SetMemSize(0);
    EXPECT_EQ(t.NumberOfDimensions(), 0);
}

TEST(DataTuple, SameSizeKeepsTheBlock)
{
    TqzDataTuple t;
    fill2x3(t);
    // 3 x 2 also needs six elements, so the block and its values are kept under the new shape.
    // Seven elements need a new block, which starts at zero.
    t.SetDims({ 3, 2 });
    EXPECT_EQ(t.StorageAsDouble(5), 5.0);
    t.SetDims({ 7 });
    EXPECT_TRUE(t.IsZero());
}

TEST(DataTuple, OlderVersionsLoad)
{
    // Version 100: 8-bit sizes, no offsets, sparse only.
    const QByteArray v100 = kMagic + le<int32_t>(100) + le<uint8_t>(1) + le<uint8_t>(1) + le<uint8_t>(1)
        + le<uint8_t>(5) + le<int32_t>(3) + le<float>(1.5f) + le<int32_t>(-1);
    TqzDataTuple a;
    ASSERT_EQ(loadError(v100, &a), QString());
    EXPECT_EQ(a.Datatype(), dteFloat);
    EXPECT_EQ(a.SizeInDim(0), 5u);
    EXPECT_EQ(a.StorageAsDouble(3), 1.5);

    // Version 105: 16-bit sizes and offsets, dense.
    const QByteArray v105 = kMagic + le<int32_t>(105) + le<uint8_t>(0) + le<uint8_t>(0) + le<uint8_t>(1)
        + le<uint16_t>(2) + le<uint16_t>(1) + le<int32_t>(7) + le<int32_t>(-9);
    TqzDataTuple b;
    ASSERT_EQ(loadError(v105, &b), QString());
    EXPECT_EQ(b.Datatype(), dteInt32);
    EXPECT_EQ(b.OffsetInDim(0), 1u);
    // The stored offset of 1 is applied after loading: index 0 reads the second element, -9.
    EXPECT_EQ(b.StorageAsDouble(b.LinearIndex({ 0 })), -9.0);
}

TEST(DataTuple, DamagedRecordsAreRefused)
{
    QTemporaryDir blobs; // where a refused version leaves the rest of the stream
    const QString oldLogPath = GetDebugLogger()->LogPath();
    GetDebugLogger()->SetLogPath(blobs.path() + QLatin1Char('/'));

    // A valid record, built on the spot; one case below removes its last byte.
    const QByteArray dense2x3 = [] {
        TqzDataTuple t;
        fill2x3(t);
        return save(t);
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
        QString message; // empty: any read error
    };
    // Most entries break one limit. Sizes 0x10000 by 0x10000 are 2^32 elements, a product that
    // becomes 0 in 32 bits. The dense size of 1000 doubles claims 8000 bytes where 8 follow. Index
    // 6 is the first one past a 2 x 3 block, and 0x7FFFFFF0 times 4 bytes no longer fits in 32
    // bits.
    const Case cases[] = {
        { "wrong magic", QByteArray(16, 'x') + le<int32_t>(110),
            QStringLiteral("Failure while reading data stream, expecting magic ID of class \"TqzDataTuple\".") },
        { "version 200", kMagic + le<int32_t>(200) + QByteArray(10, '\0'),
            QStringLiteral(
                "Failure while reading data stream for class \"TqzDataTuple\", Version 2.00 is not supported.") },
        { "dense version 100",
            kMagic + le<int32_t>(100) + le<uint8_t>(2) + le<uint8_t>(0) + le<uint8_t>(1) + le<uint8_t>(1)
                + le<double>(1),
            QStringLiteral(
                "Failure while reading data stream for class \"TqzDataTuple\", Version 1.00 is not supported.") },
        { "sizes overflow 32 bits", header(2, true, { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF }) + le<int32_t>(-1), {} },
        { "block beyond the limit", header(2, true, { 0x10000, 0x10000 }) + le<int32_t>(-1), {} },
        { "dense block beyond the bytes left", header(2, false, { 1000 }) + le<double>(1), {} },
        { "dense block cut short", dense2x3.left(dense2x3.size() - 1), {} },
        { "sparse index at the end", header(2, true, { 2, 3 }) + le<int32_t>(6) + le<double>(1) + le<int32_t>(-1), {} },
        { "sparse index far out", header(0, true, { 4 }) + le<int32_t>(0x7FFFFFF0) + le<int32_t>(1), {} },
        { "sparse index into no block", header(0, true, { 0 }) + le<int32_t>(0) + le<int32_t>(1), {} },
        { "sparse list without end", header(0, true, { 4 }) + le<int32_t>(1) + le<int32_t>(1), {} },
        { "unknown element type", header(7, false, { 1 }) + le<double>(1), {} },
        { "dimensions cut short", kMagic + le<int32_t>(110) + le<uint8_t>(2) + le<uint8_t>(0) + le<uint8_t>(3), {} },
    };
    for (const Case& c : cases) {
        const QString msg = loadError(c.bytes);
        // An empty message means the record was loaded, which is the failure here.
        EXPECT_FALSE(msg.isEmpty()) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(msg, c.message) << c.name;
        }
    }
    EXPECT_FALSE(QDir(blobs.path()).entryList({ QStringLiteral("*.blob") }).isEmpty());
    // The logger is global, so its path is put back before the temporary directory is deleted. The
    // checks above do not leave the test early, so this line is reached even when one fails.
    GetDebugLogger()->SetLogPath(oldLogPath);
}

} // namespace
