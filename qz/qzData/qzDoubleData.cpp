#include "qz/qzData/qzDoubleData.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#define QZ_MAPPED_ARRAYS 1
#endif

namespace {

const char* const kClassName = "TqzDoubleData";

#ifdef QZ_MAPPED_ARRAYS
// Blocks from this size on are pages of their own. The heap's allocator maps such blocks too, but
// only until it has seen large blocks freed: then it raises its threshold and serves them from the
// heap, where every growth copies the whole array. Loading the same recording a second time took
// up to twice as long as the first load for that reason. With pages of our own, growing moves the
// pages (mremap) whatever was allocated before, and freeing returns them to the system at once.
constexpr size_t kMappedBytes = size_t(1) << 20;

size_t pageRounded(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}
#endif

// A value that an addition of two counts cannot overflow.
int saturatingAdd(int a, int b)
{
    const long long s = static_cast<long long>(a) + b;
    return s > INT_MAX ? INT_MAX : static_cast<int>(s);
}

} // namespace

TqzDoubleData::TqzDoubleData(int aSize)
{
    if (aSize < 0)
        aSize = 0;
    Realloc(aSize);
    FCount = aSize;
}

TqzDoubleData::~TqzDoubleData()
{
    ReleaseBlock();
}

void TqzDoubleData::ReleaseBlock()
{
#ifdef QZ_MAPPED_ARRAYS
    if (FMapped) {
        munmap(FData, FMappedBytes);
        FMapped = false;
        FMappedBytes = 0;
        FData = nullptr;
        return;
    }
#endif
    std::free(FData);
    FData = nullptr;
}

void TqzDoubleData::RaiseIndexError(const char* operation) const
{
    throw qz::ERangeError(
        qz::_("%1.%2: Index außerhalb des gültigen Bereichs").arg(QLatin1String(kClassName), QLatin1String(operation)));
}

void TqzDoubleData::Realloc(int n)
{
    if (n < 0)
        n = 0;
    if (n == FMemSize && (n == 0 || FData))
        return;
    const size_t bytes = static_cast<size_t>(n) * sizeof(double);
    if (n == 0) {
        ReleaseBlock();
#ifdef QZ_MAPPED_ARRAYS
    } else if (bytes >= kMappedBytes) {
        // Every failure below leaves the array as it was.
        const size_t mapped = pageRounded(bytes);
        void* p;
        if (FMapped) {
            p = mremap(FData, FMappedBytes, mapped, MREMAP_MAYMOVE);
        } else {
            p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED && FData)
                std::memcpy(p, FData, static_cast<size_t>(std::min(FMemSize, n)) * sizeof(double));
            if (p != MAP_FAILED)
                std::free(FData);
        }
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        FData = static_cast<double*>(p);
        FMapped = true;
        FMappedBytes = mapped;
    } else if (FMapped) {
        void* p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        std::memcpy(p, FData, static_cast<size_t>(std::min(FMemSize, n)) * sizeof(double));
        ReleaseBlock();
        FData = static_cast<double*>(p);
#endif
    } else {
        // realloc keeps the old block on failure, so the array stays as it was.
        void* p = std::realloc(FData, bytes);
        if (!p)
            throw std::bad_alloc();
        FData = static_cast<double*>(p);
    }
    FMemSize = n;
    if (FCount > n)
        FCount = n;
}

void TqzDoubleData::SetMemSize(int n)
{
    FMemSize = n;
}

void TqzDoubleData::Grow(int minCount)
{
    // The room callers expect (the count plus ExpandBlockSize), or half as much again as now,
    // whichever is more: the second keeps one-by-one appends from copying the block each time.
    const int wanted = saturatingAdd(minCount, std::max(FExpandBlockSize, 0));
    const int geometric = saturatingAdd(FMemSize, FMemSize / 2);
    Realloc(std::max(wanted, geometric));
}

void TqzDoubleData::SetCount(int Value)
{
    if (Value == FCount)
        return;
    if (Value < 0)
        RaiseIndexError("SetCount");
    if (Value > FMemSize)
        Grow(Value);
    FCount = Value;
}

void TqzDoubleData::AppendGrowing(double Value)
{
    if (FCount == INT_MAX)
        RaiseIndexError("AppendValue");
    Grow(FCount + 1);
    FData[FCount++] = Value;
}

void TqzDoubleData::Reserve(int minSize)
{
    if (FMemSize < minSize)
        Realloc(minSize);
}

void TqzDoubleData::Pack()
{
    Realloc(FCount > 0 ? FCount : 1);
}

double TqzDoubleData::_GetData(int Idx) const
{
    if (Idx < 0 || Idx >= FCount)
        RaiseIndexError("_GetData");
    return FData[Idx];
}

void TqzDoubleData::_SetData(int Idx, double Value)
{
    if (Idx < 0 || Idx >= FCount)
        RaiseIndexError("_SetData");
    FData[Idx] = Value;
}

std::unique_ptr<TqzDoubleData> TqzDoubleData::GetData(int StartIdx, int aCount) const
{
    if (StartIdx < 0 || StartIdx > FCount)
        RaiseIndexError("GetData");
    const int n = std::clamp(aCount, 0, FCount - StartIdx);
    auto result = std::make_unique<TqzDoubleData>(n);
    if (n > 0)
        std::memcpy(result->FData, FData + StartIdx, static_cast<size_t>(n) * sizeof(double));
    return result;
}

void TqzDoubleData::SetData(int StartIdx, const TqzDoubleData& aData, int FromIdx, int aCount)
{
    if (StartIdx < 0 || StartIdx > FCount)
        RaiseIndexError("SetData");
    if (FromIdx < 0 || FromIdx >= aData.FCount)
        return;
    int n = aCount < 0 ? aData.FCount : aCount;
    n = std::min(n, aData.FCount - FromIdx);
    if (n <= 0)
        return;
    if (&aData == this) {
        // Copying within the same array: the source may move when the block grows.
        std::vector<double> tmp(FData + FromIdx, FData + FromIdx + n);
        SetCount(saturatingAdd(StartIdx, n));
        std::memcpy(FData + StartIdx, tmp.data(), static_cast<size_t>(n) * sizeof(double));
        return;
    }
    SetCount(saturatingAdd(StartIdx, n));
    std::memcpy(FData + StartIdx, aData.FData + FromIdx, static_cast<size_t>(n) * sizeof(double));
}

void TqzDoubleData::SetDataBuffer(int StartIdx, const double* aData, int aCount)
{
    if (StartIdx < 0 || StartIdx > FCount)
        RaiseIndexError("SetData");
    if (aCount <= 0)
        return;
    const int end = saturatingAdd(StartIdx, aCount);
    if (end > FCount) {
        // aData may point into our own block; keep it alive until it is copied.
        if (aData >= FData && aData < FData + FMemSize) {
            std::vector<double> tmp(aData, aData + aCount);
            SetCount(end);
            std::memcpy(FData + StartIdx, tmp.data(), static_cast<size_t>(aCount) * sizeof(double));
            return;
        }
        SetCount(end);
    }
    std::memmove(FData + StartIdx, aData, static_cast<size_t>(aCount) * sizeof(double));
}

void TqzDoubleData::Insert(int StartIdx, const TqzDoubleData& aData, int FromIdx, int aCount)
{
    const int n = aData.FCount;
    if (FromIdx < 0 || FromIdx > n - 1)
        return;
    int count = aCount;
    if (count <= 0 || static_cast<long long>(FromIdx) + count > n)
        count = n - FromIdx;
    StartIdx = std::clamp(StartIdx, 0, FCount);

    // Take the new samples aside first: aData may be this array.
    std::vector<double> fresh;
    const double* src = aData.FData + FromIdx;
    if (&aData == this) {
        fresh.assign(src, src + count);
        src = fresh.data();
    }
    const int oldCount = FCount;
    SetCount(saturatingAdd(FCount, count));
    if (StartIdx < oldCount)
        std::memmove(
            FData + StartIdx + count, FData + StartIdx, static_cast<size_t>(oldCount - StartIdx) * sizeof(double));
    std::memcpy(FData + StartIdx, src, static_cast<size_t>(count) * sizeof(double));
}

void TqzDoubleData::Delete(int StartIdx, int aCount)
{
    if (StartIdx < 0 || StartIdx > FCount)
        RaiseIndexError("Delete");
    if (aCount < 1)
        return;
    const int n = std::min(aCount, FCount - StartIdx);
    if (n <= 0)
        return;
    std::memmove(FData + StartIdx, FData + StartIdx + n, static_cast<size_t>(FCount - StartIdx - n) * sizeof(double));
    FCount -= n;
}

namespace {

// Index of the value nearest to v in [first, last); the first of equally near values wins.
int nearestLinear(const double* data, int first, int last, double v)
{
    double best = 1e36;
    int index = -1;
    for (int i = first; i < last; ++i) {
        const double d = std::fabs(data[i] - v);
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return index;
}

} // namespace

int TqzDoubleData::Find(double Value) const
{
    if (FCount == 0)
        return -1;
    if (!FSorted)
        return nearestLinear(FData, 0, FCount, Value);

    int low = 0;
    int high = FCount - 1;
    while (low <= high) {
        const int mid = static_cast<int>((static_cast<long long>(low) + high) / 2);
        const double m = FData[mid];
        if (std::fabs(m - Value) < FSearchResolution)
            return mid;
        if (Value >= m)
            low = mid + 1;
        else
            high = mid - 1;
    }
    if (Value > FData[FCount - 1])
        return FCount;
    if (Value < FData[0])
        return -1;
    // Between two neighbours (high < low): in ascending data the nearest value is one of them.
    // Of equal values the first index wins, as in the linear search.
    int candidate = high;
    if (low < FCount && std::fabs(FData[low] - Value) < std::fabs(FData[high] - Value))
        candidate = low;
    const double found = FData[candidate];
    return static_cast<int>(std::lower_bound(FData, FData + candidate, found) - FData);
}

void TqzDoubleData::Sort()
{
    if (FCount >= 2) {
        // NaN has no place in an order and would break the sort; they go to the end.
        double* end = std::partition(FData, FData + FCount, [](double v) { return !std::isnan(v); });
        std::sort(FData, end);
    }
    FSorted = true;
}

void TqzDoubleData::CheckSorted()
{
    if (FCount == 0)
        return;
    FSorted = std::is_sorted(FData, FData + FCount);
}

std::unique_ptr<TqzDoubleData> TqzDoubleData::Copy() const
{
    auto result = std::make_unique<TqzDoubleData>(0);
    if (FCount > 0) {
        result->Realloc(saturatingAdd(FCount, 10));
        std::memcpy(result->FData, FData, static_cast<size_t>(FCount) * sizeof(double));
        result->FCount = FCount;
    }
    return result;
}

void TqzDoubleData::AssignTo(TqzDoubleData& Dest) const
{
    if (&Dest == this)
        return;
    Dest.SetCount(FCount);
    Dest.SetData(0, *this, 0, -1);
}

void TqzDoubleData::SaveToStream(QIODevice& S) const
{
    const qint32 count = qToLittleEndian<qint32>(FCount);
    bool ok = S.write(reinterpret_cast<const char*>(&count), 4) == 4;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        const qint64 bytes = static_cast<qint64>(FCount) * 8;
        ok = ok && (bytes == 0 || S.write(reinterpret_cast<const char*>(FData), bytes) == bytes);
    } else {
        for (int i = 0; ok && i < FCount; ++i) {
            const double v = qToLittleEndian(FData[i]);
            ok = S.write(reinterpret_cast<const char*>(&v), 8) == 8;
        }
    }
    if (!ok)
        throw qz::EWriteError(qz::_("Stream-Schreibfehler"));
}

void TqzDoubleData::LoadFromStream(QIODevice& S)
{
    qint32 count = 0;
    if (S.read(reinterpret_cast<char*>(&count), 4) != 4)
        throw qz::EReadError(qz::_("Stream-Lesefehler"));
    count = qFromLittleEndian(count);
    // A count that the stream cannot hold is a corrupt file; refuse it before allocating.
    if (count < 0 || (!S.isSequential() && static_cast<qint64>(count) * 8 > S.bytesAvailable()))
        throw qz::EReadError(qz::_("Ungültige Anzahl von Werten im Datenstrom: %1").arg(count));

    if (!S.isSequential()) {
        Realloc(count);
        FCount = count;
        const qint64 bytes = static_cast<qint64>(count) * 8;
        const qint64 got = bytes == 0 ? 0 : S.read(reinterpret_cast<char*>(FData), bytes);
        if (got != bytes) {
            FCount = static_cast<int>(std::max<qint64>(got, 0) / 8);
            throw qz::EReadError(qz::_("Stream-Lesefehler"));
        }
    } else {
        // A pipe or socket does not tell how much follows: grow as the values arrive.
        Realloc(0);
        FCount = 0;
        constexpr int chunk = 1 << 16;
        int done = 0;
        while (done < count) {
            const int n = std::min(chunk, count - done);
            Realloc(done + n);
            FCount = done + n;
            const qint64 got = S.read(reinterpret_cast<char*>(FData + done), static_cast<qint64>(n) * 8);
            if (got != static_cast<qint64>(n) * 8) {
                FCount = done + static_cast<int>(std::max<qint64>(got, 0) / 8);
                throw qz::EReadError(qz::_("Stream-Lesefehler"));
            }
            done += n;
        }
    }
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        for (int i = 0; i < FCount; ++i)
            FData[i] = qFromLittleEndian(FData[i]);
    }
}

void TqzDoubleData::SaveToStream(qz::BinaryWriter& W) const
{
    W.writeI32(FCount);
    W.writeArray(FData, FCount);
}

void TqzDoubleData::LoadFromStream(qz::BinaryReader& R)
{
    const qint32 count = R.readI32();
    R.checkCount(count, 8); // a corrupt count raises before anything is allocated
    Realloc(count);
    FCount = count;
    R.readArray(FData, count);
}
