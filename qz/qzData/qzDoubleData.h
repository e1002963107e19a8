#pragma once

// The growable array of double samples under every channel. One contiguous block, so that readers
// of recorded files fill pData() directly and writers read it without copies.
//
// Count behaves as callers expect: growing to n gives at least n + ExpandBlockSize of room, and
// shrinking keeps the room. Beyond that the room grows geometrically, so that appending sample by
// sample stays linear without a Reserve. Large blocks are pages mapped for the array alone, so that
// growing them moves pages instead of copying samples (see Realloc).

#include <QIODevice>
#include <QString>

namespace qz {
class BinaryReader;
class BinaryWriter;
} // namespace qz

#include <cstdint>
#include <memory>

class TqzDoubleData {
public:
    explicit TqzDoubleData(int aSize = 0);
    virtual ~TqzDoubleData();
    TqzDoubleData(const TqzDoubleData&) = delete;
    TqzDoubleData& operator=(const TqzDoubleData&) = delete;

    int Count() const { return FCount; }
    virtual void SetCount(int Value);
    int Capacity() const { return FMemSize; }
    int ExpandBlockSize() const { return FExpandBlockSize; }
    void SetExpandBlockSize(int Value) { FExpandBlockSize = Value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value) { FSorted = Value; }
    double SearchResolution() const { return FSearchResolution; }
    void SetSearchResolution(double Value) { FSearchResolution = Value; }

    // The storage: Count valid values, Capacity in all. Valid until the next growth or Realloc.
    double* pData() { return FData; }
    const double* pData() const { return FData; }

    // One sample with an index check ("_GetData"/"_SetData").
    double _GetData(int Idx) const;
    void _SetData(int Idx, double Value);
    double Values(int Idx) const { return _GetData(Idx); }
    void SetValues(int Idx, double Value) { _SetData(Idx, Value); }

    // Sets the capacity to exactly n samples, keeping the first min(n, Count) values.
    virtual void Realloc(int n);
    // Records n as the capacity (for readers that manage the block themselves).
    virtual void SetMemSize(int n);
    void Reserve(int minSize);
    // Gives back unused room: Realloc(Count), or Realloc(1) when empty.
    virtual void Pack();

    // A copy of aCount samples from StartIdx (cut at the end; a negative count gives an empty copy).
    virtual std::unique_ptr<TqzDoubleData> GetData(int StartIdx, int aCount) const;
    // Copies samples of aData from FromIdx to StartIdx; the array then ends after the copied range.
    virtual void SetData(int StartIdx, const TqzDoubleData& aData, int FromIdx = 0, int aCount = -1);
    // Copies aCount raw doubles to StartIdx, growing Count when needed, never shrinking it.
    void SetDataBuffer(int StartIdx, const double* aData, int aCount);
    // Appends one value, the room growing as SetCount grows it (the hot path of readers that get
    // one sample at a time).
    void AppendValue(double Value)
    {
        if (FCount < FMemSize) {
            FData[FCount++] = Value;
            return;
        }
        AppendGrowing(Value);
    }
    void AppendBuffer(const double* aData, int aCount) { SetDataBuffer(FCount, aData, aCount); }

    virtual void Insert(int StartIdx, const TqzDoubleData& aData, int FromIdx = 0, int aCount = -1);
    virtual void Append(const TqzDoubleData& aData, int FromIdx = 0, int aCount = -1)
    {
        Insert(FCount, aData, FromIdx, aCount);
    }
    virtual void Delete(int StartIdx, int aCount);

    // Index of Value: bisection within SearchResolution when Sorted, else the nearest value.
    virtual int Find(double Value) const;
    virtual void Sort();
    void CheckSorted();

    // A new array with the same values; the caller owns it.
    virtual std::unique_ptr<TqzDoubleData> Copy() const;
    // Gives Dest the same count and values (not the search settings).
    virtual void AssignTo(TqzDoubleData& Dest) const;
    void Assign(const TqzDoubleData& Source) { Source.AssignTo(*this); }

    // Little-endian: int32 count, then the doubles. Loading checks the count against the bytes
    // the device still holds and raises EReadError for a short or corrupt stream.
    virtual void SaveToStream(QIODevice& S) const;
    virtual void LoadFromStream(QIODevice& S);
    // The same layout through the tree's bounded reader and writer.
    void SaveToStream(qz::BinaryWriter& W) const;
    void LoadFromStream(qz::BinaryReader& R);

protected:
    [[noreturn]] void RaiseIndexError(const char* operation) const;

private:
    void Grow(int minCount);
    void AppendGrowing(double Value);

    // Frees the block (heap or mapped).
    void ReleaseBlock();

    double* FData = nullptr;
    // The block is mapped pages of its own (large arrays), FMappedBytes long; else heap memory.
    bool FMapped = false;
    size_t FMappedBytes = 0;
    int FCount = 0;
    int FMemSize = 0;
    bool FSorted = false;
    double FSearchResolution = 1e-6;
    int FExpandBlockSize = 10;
};
