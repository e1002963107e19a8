/*
 * Holds the element block and its dimensions, addresses elements through rotation offsets, and
 * saves and loads the record. SetDims computes the byte count, sets sizes and offsets and lets
 * SetMemSize allocate; the element functions then take storage indices, which LinearIndex derives
 * from the dimension indices. The element type fixes how the bytes are read, so it is settled
 * before the dimensions. LoadFromStream checks type and sizes before it allocates, then fills the
 * block raw or element by element.
 */
#include "qz/qzData/qzDataTuple.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"

#include <QBuffer>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

// Written at the head of each record and compared on loading, so changing it makes existing
// records unreadable.
const QString TqzDataTuple::MagicId = QStringLiteral("{A81D212C-4697-42C4-8BD2-03BBB3482A4D}");

namespace qz {

// Halves go up: 2.5 gives 3 and -2.5 gives -2. NaN is tested first because it fails both range
// comparisons, and the limits come before the cast because converting an out-of-range double to an
// integer is undefined.
int32_t roundToInt32(double x)
{
    const double r = std::floor(x + 0.5);
    if (std::isnan(r))
        return 0;
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

} // namespace qz

namespace {

// The block of `count` elements of `elemSize` bytes over the sizes, or -1 beyond `limit`.
int64_t blockBytes(std::span<const uint32_t> sizes, int elemSize, int64_t limit)
{
    if (sizes.empty())
        return 0;
    int64_t bytes = elemSize;
    for (uint32_t s : sizes) {
        if (s == 0)
            return 0;
        // Divides the limit instead of multiplying first, so the product cannot overflow. With
        // 8-byte elements, sizes 3 and 4 and limit 90, bytes reaches 24, which exceeds 90 / 4 =
        // 22, and the result is -1.
        if (bytes > limit / static_cast<int64_t>(s))
            return -1;
        bytes *= static_cast<int64_t>(s);
    }
    return bytes;
}

[[noreturn]] void raiseCorrupt(const QString& detail)
{
    throw qz::EReadError(qz::_("Beschädigter Datenstrom: %1").arg(detail));
}

} // namespace

TqzDataTuple::TqzDataTuple() = default;

TqzDataTuple::~TqzDataTuple() = default;

QString TqzDataTuple::ClassName() const
{
    // metaObject() is virtual, so messages name the derived class that declares Q_OBJECT, not this
    // base.
    return QString::fromLatin1(metaObject()->className());
}

uint32_t TqzDataTuple::SizeInDim(int Dimension) const
{
    if (Dimension < 0 || Dimension >= NumberOfDimensions())
        return 0;
    return FDimInfo[static_cast<size_t>(Dimension)];
}

uint32_t TqzDataTuple::OffsetInDim(int Dimension) const
{
    if (Dimension < 0 || Dimension >= NumberOfDimensions())
        return 0;
    return FOffsetInfo[static_cast<size_t>(Dimension)];
}

void TqzDataTuple::SetMemSize(int64_t Bytes)
{
    // An equal size returns before anything is touched, so elements and offsets keep their values.
    if (Bytes == FMemSize)
        return;
    if (Bytes <= 0) {
        FData.reset();
        FMemSize = 0;
        FDimInfo.clear();
        FOffsetInfo.clear();
        return;
    }
    // The nothrow form returns null on failure, which becomes an ERangeError naming class and size
    // instead of std::bad_alloc.
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[static_cast<size_t>(Bytes)]);
    if (!block)
        throw qz::ERangeError(qz::_("%1: Zu wenig Speicher für %2 Bytes").arg(ClassName()).arg(Bytes));
    FData = std::move(block);
    FMemSize = Bytes;
    // Must follow the two assignments, since Zero clears FMemSize bytes of the current block.
    Zero();
}

bool TqzDataTuple::IsElemZero(int64_t Index) const
{
    if (Index < 0 || Index >= ElemCount())
        return false;
    return ElementIsZero(Index);
}

// Copies the bytes out with memcpy because the block is raw bytes without typed objects. A
// negative zero equals 0, so the sparse record leaves it out and it loads as +0.
bool TqzDataTuple::ElementIsZero(int64_t Index) const
{
    const unsigned char* p = FData.get() + Index * ElemSize();
    switch (FDatatype) {
    case dteInt32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v == 0;
    }
    case dteFloat: {
        float v;
        std::memcpy(&v, p, 4);
        return v == 0; // a NaN compares unequal
    }
    case dteDouble: {
        double v;
        std::memcpy(&v, p, 8);
        return v == 0;
    }
    }
    return false;
}

// Takes a storage index, so offsets are not applied here. The pointer is valid until SetMemSize
// replaces or frees the block.
void* TqzDataTuple::ElemAddress(int64_t Index)
{
    if (Index < 0 || Index >= ElemCount() || !FData)
        return nullptr;
    return FData.get() + Index * ElemSize();
}

double TqzDataTuple::StorageAsDouble(int64_t Index) const
{
    const void* p = ElemAddress(Index);
    if (!p)
        return 0;
    switch (FDatatype) {
    case dteInt32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case dteFloat: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case dteDouble: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
    return 0;
}

void TqzDataTuple::StoreDouble(int64_t Index, double Value)
{
    void* p = ElemAddress(Index);
    if (!p)
        return;
    switch (FDatatype) {
    case dteInt32: {
        // Rounds and clamps instead of cutting off: 3e9 is stored as 2147483647.
        const int32_t v = qz::roundToInt32(Value);
        std::memcpy(p, &v, 4);
        break;
    }
    case dteFloat: {
        const float v = static_cast<float>(Value);
        std::memcpy(p, &v, 4);
        break;
    }
    case dteDouble:
        std::memcpy(p, &Value, 8);
        break;
    }
}

void TqzDataTuple::Zero()
{
    DebugLogFmt(this, QStringLiteral("FData[%d] @ %p := 0"), qz::Args(FMemSize, static_cast<const void*>(FData.get())));
    if (FData)
        std::memset(FData.get(), 0, static_cast<size_t>(FMemSize));
    std::fill(FOffsetInfo.begin(), FOffsetInfo.end(), 0u);
}

// True for an empty block, as there is no element to object. Offsets do not count.
bool TqzDataTuple::IsZero() const
{
    const int64_t n = ElemCount();
    for (int64_t k = 0; k < n; ++k) {
        if (!ElementIsZero(k))
            return false;
    }
    return true;
}

void TqzDataTuple::SetDatatype(TqzDataTupleElement t)
{
    // The same bytes would otherwise be read as other elements: 24 bytes hold 3 doubles but 6
    // floats. Call SetMemSize(0) or SetDims with no sizes first.
    if (NumberOfDimensions() != 0)
        throw qz::EInvalidOperation(
            qz::_("%1: Der Elementtyp lässt sich nur ohne Dimensionen ändern").arg(ClassName()));
    FDatatype = t;
}

void TqzDataTuple::SetDims(std::span<const uint32_t> Sizes)
{
    const int64_t bytes = blockBytes(Sizes, ElemSize(), std::numeric_limits<int64_t>::max() / 2);
    if (bytes < 0)
        throw qz::ERangeError(
            qz::_("%1: Zu wenig Speicher für %2 Bytes").arg(ClassName()).arg(QStringLiteral(">2^62")));
    if (bytes == 0) {
        // No elements (no dimensions, or one of size 0): no block and no dimensions, so that no
        // index is ever taken modulo 0.
        SetMemSize(0);
        // SetMemSize(0) returns at once when there is no block, so the lists are cleared here as
        // well.
        FDimInfo.clear();
        FOffsetInfo.clear();
        return;
    }
    FDimInfo.assign(Sizes.begin(), Sizes.end());
    // Offsets are reset here because SetMemSize does nothing for an equal byte count: going from 2
    // x 6 to 3 x 4 doubles stays at 96 bytes, and the elements keep their values.
    FOffsetInfo.assign(Sizes.size(), 0u);
    SetMemSize(bytes);
}

// For sizes 3 and 4, offsets 1 and 0 and indices -1 and 2, the first index wraps to 2 and moves
// with its offset to 0, the second stays 2, and the result is 0 * 4 + 2 = 2.
int64_t TqzDataTuple::LinearIndex(std::span<const int64_t> Indices) const
{
    const size_t n = FDimInfo.size();
    if (Indices.size() != n || n == 0)
        return -1;
    int64_t result = 0;
    for (size_t d = 0; d < n; ++d) {
        const int64_t size = FDimInfo[d];
        // A negative index counts from the end; the modulo stands for adding the size until the
        // index is no longer negative.
        int64_t k = Indices[d] % size;
        if (k < 0)
            k += size;
        k = (k + FOffsetInfo[d]) % size;
        result = result * size + k;
    }
    return result;
}

void TqzDataTuple::IncOffset(int Dimension)
{
    if (Dimension < 0 || Dimension >= NumberOfDimensions())
        return;
    const auto d = static_cast<size_t>(Dimension);
    // Afterwards index 0 addresses the element that index 1 addressed before. The modulo keeps the
    // offset below the size, which is never 0 because SetDims keeps no such dimension.
    FOffsetInfo[d] = static_cast<uint32_t>((static_cast<uint64_t>(FOffsetInfo[d]) + 1) % FDimInfo[d]);
}

void TqzDataTuple::DecOffset(int Dimension)
{
    if (Dimension < 0 || Dimension >= NumberOfDimensions())
        return;
    const auto d = static_cast<size_t>(Dimension);
    // The offset is unsigned, so 0 goes to size - 1 explicitly instead of wrapping to a huge
    // value.
    FOffsetInfo[d] = FOffsetInfo[d] == 0 ? FDimInfo[d] - 1 : FOffsetInfo[d] - 1;
}

bool TqzDataTuple::Rotated() const
{
    for (uint32_t o : FOffsetInfo) {
        if (o != 0)
            return true;
    }
    return false;
}

void TqzDataTuple::WriteData(qz::BinaryWriter& W) const
{
    if (FMemSize > 0)
        W.writeRaw(FData.get(), FMemSize);
}

void TqzDataTuple::WriteData(QIODevice& S) const
{
    qz::BinaryWriter w(S);
    WriteData(w);
}

// Fills the block as it is now allocated, so the dimensions must be set first. Offsets stay as
// they are.
void TqzDataTuple::ReadData(qz::BinaryReader& R)
{
    if (FMemSize > 0)
        R.readRaw(FData.get(), FMemSize);
}

void TqzDataTuple::SaveToStream(qz::BinaryWriter& W) const
{
    const auto n = static_cast<size_t>(NumberOfDimensions());
    // The record stores the dimension count in one byte; checked before the first write.
    if (n > 255)
        throw qz::EWriteError(qz::_("%1: Zu viele Dimensionen (%2)").arg(ClassName()).arg(n));
    qz::WriteStreamMagic(W, MagicId, StreamVersion);
    W.writeU8(static_cast<uint8_t>(FDatatype));
    W.writeU8(FSpare ? 1 : 0);
    W.writeU8(static_cast<uint8_t>(n));
    W.writeArray(FDimInfo.data(), static_cast<qint64>(n));
    W.writeArray(FOffsetInfo.data(), static_cast<qint64>(n));
    if (!FSpare) {
        WriteData(W);
        return;
    }
    const int64_t count = ElemCount();
    // Indices are written as int32 and a negative one ends the list, so larger blocks cannot be
    // expressed.
    if (count > std::numeric_limits<int32_t>::max())
        throw qz::EWriteError(qz::_("%1: Zu viele Elemente für die dünn besetzte Form").arg(ClassName()));
    const int size = ElemSize();
    // The elements 0, 5, 0, 7 are written as (1, 5), (3, 7), -1. Each pair of a double takes 12
    // bytes against 8 in the dense form, so this pays only when more than a third of the elements
    // are zero.
    for (int64_t k = 0; k < count; ++k) {
        if (ElementIsZero(k))
            continue;
        W.writeI32(static_cast<int32_t>(k));
        W.writeRaw(FData.get() + k * size, size);
    }
    W.writeI32(-1);
}

void TqzDataTuple::RaiseVersion(int32_t Version) const
{
    // Versions are stored as hundredths: 200 is reported as 2.
    throw qz::EReadError(
        qz::Format(QStringLiteral("Failure while reading data stream for class \"%s\", Version %f is not supported."),
            ClassName(), static_cast<double>(Version) / 100.0));
}

// Uses up the reader, so call it only right before raising.
void TqzDataTuple::DumpRest(qz::BinaryReader& R) const
{
    try {
        QByteArray rest = R.readBytes(R.bytesLeft());
        QBuffer buffer(&rest);
        buffer.open(QIODevice::ReadOnly);
        GetDebugLogger()->DumpStream(this, &buffer);
    } catch (const qz::Exception&) {
        // The blob is a help for developers; the version message is what the caller needs.
    }
}

void TqzDataTuple::LoadFromStream(qz::BinaryReader& R)
{
    int32_t version = -1;
    if (!qz::StreamMagicMatches(R, MagicId, version))
        throw qz::EReadError(qz::Format(
            QStringLiteral("Failure while reading data stream, expecting magic ID of class \"%s\"."), ClassName()));
    if (version >= UnsupportedStreamVersion) {
        DumpRest(R);
        RaiseVersion(version);
    }
    // Emptying the tuple first makes SetDims allocate a zeroed block even for an equal size. The
    // sparse form relies on this, since elements missing from the record must read as 0.
    SetMemSize(0);
    const uint8_t type = R.readU8();
    const uint8_t sparse = R.readU8();
    const uint8_t n = R.readU8();
    // Checked before the cast to the enum, because the element switches handle only the three
    // known types.
    if (type > dteDouble)
        raiseCorrupt(qz::_("unbekannter Elementtyp %1").arg(type));
    std::vector<uint32_t> sizes(n, 0u);
    std::vector<uint32_t> offsets(n, 0u);
    // These records carry no offsets, so the zeros set above remain.
    if (version <= 100) {
        for (auto& s : sizes)
            s = R.readU8();
    } else if (version <= 109) {
        for (auto& s : sizes)
            s = R.readU16();
        for (auto& o : offsets)
            o = R.readU16();
    } else {
        R.readArray(sizes.data(), n);
        R.readArray(offsets.data(), n);
    }
    // Set directly and before SetDims, which takes the element size from it.
    FDatatype = static_cast<TqzDataTupleElement>(type);
    FSpare = sparse != 0;
    const int64_t limit = FSpare ? MaxSparseBlockBytes : MaxStreamBlockBytes;
    const int64_t bytes = blockBytes(sizes, ElemSizeOf(FDatatype), limit);
    if (bytes < 0)
        raiseCorrupt(qz::_("Elementblock größer als %1 Bytes").arg(limit));
    if (!FSpare) {
        if (version <= 100) {
            DumpRest(R);
            RaiseVersion(version);
        }
        // Compared before SetDims allocates, so a short stream with large sizes costs no memory.
        if (bytes > R.bytesLeft())
            raiseCorrupt(qz::_("Elementblock von %1 Bytes, nur %2 Bytes übrig").arg(bytes).arg(R.bytesLeft()));
    }
    // Resets all offsets, so the stored ones are applied afterwards. With a size of 0 it leaves no
    // dimensions and the offset loop does not run.
    SetDims(sizes);
    // An offset beyond its dimension would address outside it: taken modulo the size.
    for (size_t d = 0; d < FOffsetInfo.size(); ++d)
        FOffsetInfo[d] = offsets[d] % FDimInfo[d];
    if (!FSpare) {
        ReadData(R);
        return;
    }
    const int64_t count = ElemCount();
    const int size = ElemSize();
    for (;;) {
        const int32_t index = R.readI32();
        // Any negative index ends the list, not just -1.
        if (index < 0)
            break;
        // ElemAddress gives null outside the block, so the index is checked before the read. An
        // index that occurs twice keeps the later element.
        if (index >= count)
            raiseCorrupt(qz::_("Elementindex %1 außerhalb des Blocks (%2 Elemente)").arg(index).arg(count));
        R.readRaw(ElemAddress(index), size);
    }
}

void TqzDataTuple::SaveToStream(QIODevice& S) const
{
    qz::BinaryWriter w(S);
    SaveToStream(w);
}

void TqzDataTuple::LoadFromStream(QIODevice& S)
{
    qz::BinaryReader r(S);
    LoadFromStream(r);
}
