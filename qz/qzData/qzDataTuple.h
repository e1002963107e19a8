#pragma once

// An n-dimensional block of typed elements (32-bit integers, 32-bit floats or 64-bit floats) with
// a rotation offset per dimension: the storage of the vectors and matrices (qzVectorMatrix.h) and
// of the MATLAB writer's variables.
//
// Elements are stored row-major (the last dimension varies fastest). LinearIndex maps indices to
// the storage index: each index wraps modulo its dimension's size (negative ones count from the
// end) after the dimension's offset is added, so rotating moves no data. WriteData and the dense
// record keep the unrotated storage order.
//
// Record (version 110): magic {A81D212C-4697-42C4-8BD2-03BBB3482A4D}, version (int32), element
// type, sparse flag and dimension count (one byte each), the sizes and the offsets (uint32 each),
// then the elements: the raw block, or, sparse, (int32 storage index, element) for every element
// that is not zero and -1 as the end mark. Versions up to 100 stored the sizes in 8 bits and no
// offsets, 101 to 109 both in 16 bits. Loading refuses sizes whose block would exceed the bytes
// left (dense) or the limits below, unknown element types, and sparse indices outside the
// block (EReadError), so a damaged record never allocates without bound or writes outside.

#include "base/qzBinaryStream.h"
#include "base/qzPersistent.h"

#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

enum TqzDataTupleElement : uint8_t { dteInt32 = 0, dteFloat = 1, dteDouble = 2 };

class TqzDataTuple : public TPersistent {
    Q_OBJECT
public:
    static const QString MagicId;
    static constexpr int32_t StreamVersion = 110;
    // Versions from this one on are refused (the rest of the stream goes to the trace's blob).
    static constexpr int32_t UnsupportedStreamVersion = 200;
    // The largest element block a record may describe: a dense one must also fit the bytes left,
    // a sparse one (which describes its block in a few bytes) has a tighter bound.
    static constexpr int64_t MaxStreamBlockBytes = int64_t(1) << 30;
    static constexpr int64_t MaxSparseBlockBytes = int64_t(1) << 26;

    TqzDataTuple();
    ~TqzDataTuple() override;

    bool Spare() const { return FSpare; }
    void SetSpare(bool Value) { FSpare = Value; }
    TqzDataTupleElement Datatype() const { return FDatatype; }
    int NumberOfDimensions() const { return static_cast<int>(FDimInfo.size()); }
    // 0 for a dimension outside 0 .. NumberOfDimensions - 1.
    uint32_t SizeInDim(int Dimension) const;
    uint32_t OffsetInDim(int Dimension) const;
    int64_t MemSize() const { return FMemSize; }

    // No change for the same size; 0 frees the block and empties sizes and offsets; otherwise the
    // block is (re)allocated and then the whole block and all offsets are zeroed.
    virtual void SetMemSize(int64_t Bytes);
    // The element at that storage index is 0 (a NaN is not zero); false outside the block.
    virtual bool IsElemZero(int64_t Index) const;
    // Address of the element at that storage index; null outside the block.
    virtual void* ElemAddress(int64_t Index);
    const void* ElemAddress(int64_t Index) const { return const_cast<TqzDataTuple*>(this)->ElemAddress(Index); }

    // Every element and offset 0.
    void Zero();
    bool IsZero() const;

    // Only while there are no dimensions (EInvalidOperation otherwise).
    void SetDatatype(TqzDataTupleElement t);
    // The sizes become the dimensions with all offsets 0, then SetMemSize(element size x product);
    // a block beyond the memory the process may take raises ERangeError.
    void SetDims(std::span<const uint32_t> Sizes);
    void SetDims(std::initializer_list<uint32_t> Sizes)
    {
        SetDims(std::span<const uint32_t>(Sizes.begin(), Sizes.size()));
    }
    int ElemSize() const { return ElemSizeOf(FDatatype); }
    static int ElemSizeOf(TqzDataTupleElement t) { return t == dteDouble ? 8 : 4; }
    int64_t ElemCount() const { return FMemSize / ElemSize(); }
    // The storage index of the indices, or -1 when their number differs from the dimensions.
    int64_t LinearIndex(std::span<const int64_t> Indices) const;
    int64_t LinearIndex(std::initializer_list<int64_t> Indices) const
    {
        return LinearIndex(std::span<const int64_t>(Indices.begin(), Indices.size()));
    }
    void IncOffset(int Dimension);
    void DecOffset(int Dimension);
    // Whether any offset is not 0 (element access then differs from storage order).
    bool Rotated() const;

    // The raw block in storage order, offsets not applied.
    void WriteData(qz::BinaryWriter& W) const;
    void ReadData(qz::BinaryReader& R);
    void WriteData(QIODevice& S) const;
    // The block itself (MemSize bytes).
    unsigned char* Data() { return FData.get(); }
    const unsigned char* Data() const { return FData.get(); }

    virtual void SaveToStream(qz::BinaryWriter& W) const;
    virtual void LoadFromStream(qz::BinaryReader& R);
    void SaveToStream(QIODevice& S) const;
    void LoadFromStream(QIODevice& S);

    QString ClassName() const;

    // The element at a storage index as a double and back (0 and no change outside the block).
    double StorageAsDouble(int64_t Index) const;
    void StoreDouble(int64_t Index, double Value);

private:
    [[noreturn]] void RaiseVersion(int32_t Version) const;
    // Index within the block, unchecked.
    bool ElementIsZero(int64_t Index) const;
    // The rest of the stream goes to the trace's blob file before a version is refused.
    void DumpRest(qz::BinaryReader& R) const;

    bool FSpare = false;
    TqzDataTupleElement FDatatype = dteDouble;
    std::vector<uint32_t> FDimInfo;
    std::vector<uint32_t> FOffsetInfo;
    int64_t FMemSize = 0;
    std::unique_ptr<unsigned char[]> FData;
};

namespace qz {
// An element stored as an integer: floor(x + 0.5), held within the 32-bit range; NaN gives 0.
int32_t roundToInt32(double x);
} // namespace qz
