#include "qz/qzData/qzChannelFIFO.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"

#include <algorithm>
#include <cstring>

namespace {

[[noreturn]] void refuse(const char* message)
{
    throw qz::EInvalidOperation(QString::fromUtf8(message));
}

const char* const kNoSetCount = "Die Count Eigenschaft eines FIFO Kanals kann nicht verändert werden.";
const char* const kNoSort = "Ein FIFO Kanal kann nicht sortiert werden";

// Makes the storage's count its capacity (at least one sample). New room is zeroed, so that a
// record of a ring that never wrapped holds no undefined values.
int syncStorage(TqzDoubleData& d, bool zeroAll)
{
    const int old = d.Count();
    if (d.Capacity() < 1)
        d.Realloc(1);
    d.SetCount(d.Capacity());
    const int from = zeroAll ? 0 : old;
    if (d.Count() > from)
        std::memset(d.pData() + from, 0, static_cast<size_t>(d.Count() - from) * sizeof(double));
    return d.Count();
}

// Copies the samples held in time order out of a ring storage.
void copyTimeOrder(const double* storage, const qz::FifoRing& ring, double* out)
{
    if (ring.lastIndex < ring.firstIndex)
        return;
    const int start = ring.place(ring.firstIndex);
    const int64_t n = ring.held();
    const int64_t head = std::min<int64_t>(n, ring.capacity - start);
    std::memcpy(out, storage + start, static_cast<size_t>(head) * sizeof(double));
    if (n > head)
        std::memcpy(out + head, storage, static_cast<size_t>(n - head) * sizeof(double));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzChannelSimpleFIFO

TqzChannelSimpleFIFO::TqzChannelSimpleFIFO(int aSize, QObject* parent)
    : TqzChannelSimple(std::max(aSize, 1), parent)
{
    ResetStorage();
}

TqzChannelSimpleFIFO::~TqzChannelSimpleFIFO() = default;

void TqzChannelSimpleFIFO::ResetStorage()
{
    FRing.capacity = syncStorage(*FData, true);
    FRing.clear();
}

void TqzChannelSimpleFIFO::StorageReplaced()
{
    // The values stay where they are; the ring logic starts empty.
    FData->Realloc(std::max(FData->Count(), 1));
    FRing.capacity = syncStorage(*FData, false);
    FRing.clear();
}

void TqzChannelSimpleFIFO::Push(double Value)
{
    FData->pData()[FRing.advance()] = Value;
    Notify(qzvDataAppended);
}

double TqzChannelSimpleFIFO::GetValueY(int64_t Index) const
{
    CheckValidIndex(Index);
    return FData->pData()[AbsolutIndexToFIFOIndex(Index)];
}

void TqzChannelSimpleFIFO::SetValueY(int64_t, double)
{
    refuse("Ein FIFO Kanal kann nicht direkt beschrieben werden");
}

void TqzChannelSimpleFIFO::SetCount(int64_t)
{
    refuse(kNoSetCount);
}

void TqzChannelSimpleFIFO::Sort()
{
    refuse(kNoSort);
}

void TqzChannelSimpleFIFO::Clear()
{
    FRing.clear();
}

void TqzChannelSimpleFIFO::Reserve(int minSize)
{
    FData->Reserve(minSize);
    ResetStorage();
}

std::unique_ptr<TqzChannelBase> TqzChannelSimpleFIFO::Copy() const
{
    auto c = qz::createVariable<TqzChannelSimple>();
    TqzChannelBase::AssignTo(c.get());
    const int64_t n = FRing.held();
    c->Data().SetCount(static_cast<int>(std::max<int64_t>(n, 0)));
    copyTimeOrder(FData->pData(), FRing, c->Data().pData());
    // The copy counts from the oldest sample held: move its offset so every x stays the same.
    if (FRing.firstIndex > 0)
        c->SetxOffset(xOffset() + static_cast<double>(FRing.firstIndex) * xDelta());
    return c;
}

void TqzChannelSimpleFIFO::AssignTo(TPersistent* Dest) const
{
    TqzChannelSimple::AssignTo(Dest);
    if (auto* d = qobject_cast<TqzChannelSimpleFIFO*>(Dest)) {
        d->FRing.takePosition(FRing);
    }
}

void TqzChannelSimpleFIFO::LoadFromStream(qz::BinaryReader& R)
{
    try {
        TqzChannelSimple::LoadFromStream(R);
    } catch (...) {
        StorageReplaced(); // keep the ring usable whatever was read
        throw;
    }
    StorageReplaced();
}

// ---------------------------------------------------------------------------------------------
// TqzChannelXYFIFO

TqzChannelXYFIFO::TqzChannelXYFIFO(int aSize, QObject* parent)
    : TqzChannelXY(std::max(aSize, 1), parent)
{
    ResetStorage();
}

TqzChannelXYFIFO::~TqzChannelXYFIFO() = default;

void TqzChannelXYFIFO::ResetStorage()
{
    const int nx = syncStorage(*FcDataX, true);
    const int ny = syncStorage(*FcDataY, true);
    FRing.capacity = std::min(nx, ny);
    FRing.clear();
}

void TqzChannelXYFIFO::StorageReplaced()
{
    FcDataX->Realloc(std::max(FcDataX->Count(), 1));
    FcDataY->Realloc(std::max(FcDataY->Count(), 1));
    const int nx = syncStorage(*FcDataX, false);
    const int ny = syncStorage(*FcDataY, false);
    FRing.capacity = std::min(nx, ny);
    FRing.clear();
}

void TqzChannelXYFIFO::PushStored(double storedX, double y)
{
    const int place = FRing.advance();
    FcDataX->pData()[place] = storedX;
    FcDataY->pData()[place] = y;
    Notify(qzvDataAppended);
}

void TqzChannelXYFIFO::PushXY(double x, double y)
{
    PushStored(x - xOffset(), y);
}

void TqzChannelXYFIFO::PushTY(double t, double y)
{
    PushStored(t - xOffset() - qz::DateTimeToUnixSeconds(TriggerTime()), y);
}

double TqzChannelXYFIFO::GetValueX(int64_t Index) const
{
    CheckValidIndex(Index);
    return FcDataX->pData()[AbsolutIndexToFIFOIndex(Index)] + xOffset();
}

double TqzChannelXYFIFO::GetValueY(int64_t Index) const
{
    CheckValidIndex(Index);
    return FcDataY->pData()[AbsolutIndexToFIFOIndex(Index)];
}

void TqzChannelXYFIFO::SetValueX(int64_t Index, double Value)
{
    CheckValidIndex(Index);
    TqzChannelXY::SetValueX(AbsolutIndexToFIFOIndex(Index), Value);
}

void TqzChannelXYFIFO::SetValueY(int64_t Index, double Value)
{
    CheckValidIndex(Index);
    TqzChannelXY::SetValueY(AbsolutIndexToFIFOIndex(Index), Value);
}

void TqzChannelXYFIFO::SetCount(int64_t)
{
    refuse(kNoSetCount);
}

void TqzChannelXYFIFO::Sort()
{
    refuse(kNoSort);
}

void TqzChannelXYFIFO::Clear()
{
    FRing.clear();
}

void TqzChannelXYFIFO::Reserve(int minSize)
{
    FcDataX->Reserve(minSize);
    FcDataY->Reserve(minSize);
    ResetStorage();
}

int64_t TqzChannelXYFIFO::FindX_LE(double xVal) const
{
    if (FRing.writePointer < 0)
        return -1;
    const double* x = FcDataX->pData();
    if (x[FRing.writePointer] <= xVal)
        return FRing.lastIndex;
    // Bisection over storage positions lo .. u, where the sample at u (or u itself, one past the
    // storage) lies beyond xVal.
    auto search = [x, xVal](int lo, int u) {
        int l = lo;
        while (l + 1 < u) {
            const int m = l + (u - l) / 2;
            if (xVal >= x[m])
                l = m;
            else
                u = m;
        }
        return l;
    };
    if (FRing.firstIndex < 1 || xVal >= x[0]) {
        const int pos = search(0, FRing.writePointer);
        return pos + FRing.lastIndex - FRing.writePointer;
    }
    const int pos = search(FRing.writePointer + 1, FRing.capacity);
    return pos - (FRing.writePointer + 1) + FRing.firstIndex;
}

std::unique_ptr<TqzChannelBase> TqzChannelXYFIFO::Copy() const
{
    auto c = qz::createVariable<TqzChannelXY>();
    TqzChannelBase::AssignTo(c.get());
    const int n = static_cast<int>(std::max<int64_t>(FRing.held(), 0));
    c->SetCount(n);
    copyTimeOrder(FcDataX->pData(), FRing, c->DataX().pData());
    copyTimeOrder(FcDataY->pData(), FRing, c->DataY().pData());
    return c;
}

void TqzChannelXYFIFO::AssignTo(TPersistent* Dest) const
{
    TqzChannelXY::AssignTo(Dest);
    if (auto* d = qobject_cast<TqzChannelXYFIFO*>(Dest)) {
        d->FRing.takePosition(FRing);
    }
}

void TqzChannelXYFIFO::LoadFromStream(qz::BinaryReader& R)
{
    try {
        TqzChannelXY::LoadFromStream(R);
    } catch (...) {
        StorageReplaced();
        throw;
    }
    StorageReplaced();
}
