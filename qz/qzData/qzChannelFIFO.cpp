/*
 * Implements the two ring channels over the sample storage of their parent classes. A push asks
 * FRing for the next place and overwrites it, and readers map an absolute index back to that
 * place. This works only while the storage count matches the ring's capacity, so ResetStorage and
 * StorageReplaced restore that match and empty the ring whenever the storage changes. Readers that
 * walk the samples go through Backed, which shows an empty ring once the storage has become too
 * short.
 */
#include "qz/qzData/qzChannelFIFO.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <algorithm>
#include <cstring>

namespace {

// Translates at the moment of the throw; the constants below are only marked with N_, so the
// message follows the language in use at that time.
[[noreturn]] void refuse(const char* message)
{
    throw qz::EInvalidOperation(qz::_(message));
}

const char* const kNoSetCount = qz::N_("Die Count Eigenschaft eines FIFO Kanals kann nicht verändert werden.");
const char* const kNoSort = qz::N_("Ein FIFO Kanal kann nicht sortiert werden");
const char* const kNoWrite = qz::N_("Ein FIFO Kanal kann nicht direkt beschrieben werden");

// A ring whose storage no longer reaches its capacity holds nothing that could be read safely.
qz::FifoRing backedBy(const qz::FifoRing& ring, int storageCount)
{
    qz::FifoRing r = ring;
    // A longer storage does no harm here, since every place stays below the old capacity; only a
    // shorter one would be read past its end.
    if (storageCount < ring.capacity)
        r.clear();
    return r;
}

// Makes the storage's count its capacity (at least one sample). New room is zeroed, so that a
// record of a ring that never wrapped holds no undefined values.
int syncStorage(TqzDoubleData& d, bool zeroAll)
{
    // Taken before SetCount, because only the places from the old count on are new. With count 3
    // and capacity 8, places 3 to 7 are zeroed, or 0 to 7 when zeroAll is set.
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
    // The samples lie in at most two runs. With capacity 4 after six pushes, indexes 2 to 5 are
    // held and start is 2: places 2 and 3 are copied first, then 0 and 1.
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
    // The capacity is read back from the storage instead of taken from the requested size, so the
    // two agree whatever was allocated.
    FRing.capacity = syncStorage(*FData, true);
    FRing.clear();
}

void TqzChannelSimpleFIFO::StorageReplaced()
{
    // The values stay where they are; the ring logic starts empty.
    FData->Realloc(std::max(FData->Count(), 1));
    // Unlike ResetStorage this keeps the values, zeroing only places beyond the old count.
    FRing.capacity = syncStorage(*FData, false);
    FRing.clear();
}

qz::FifoRing TqzChannelSimpleFIFO::Backed() const
{
    return backedBy(FRing, FData->Count());
}

void TqzChannelSimpleFIFO::Push(double Value)
{
    // The storage must span the ring; one that was changed through Data() starts a new ring over
    // what it now holds rather than be written past its end.
    if (FData->Count() != FRing.capacity)
        StorageReplaced();
    // Written before the notification, so that a receiver already finds the new sample under
    // LastIndex.
    FData->pData()[FRing.advance()] = Value;
    Notify(qzvDataAppended);
}

double TqzChannelSimpleFIFO::GetValueY(int64_t Index) const
{
    // Must precede the mapping, which folds a dropped index onto a newer sample: with capacity 4
    // after six pushes, index 1 would read place 1, where index 5 now lies.
    CheckValidIndex(Index);
    return FData->_GetData(AbsolutIndexToFIFOIndex(Index));
}

void TqzChannelSimpleFIFO::SetValueY(int64_t, double)
{
    refuse(kNoWrite);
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
    // Absolute indexes start again at 0 with the next push.
    FRing.clear();
}

void TqzChannelSimpleFIFO::Reserve(int minSize)
{
    FData->Reserve(minSize);
    // A sample's place depends on the capacity, so held samples cannot stay where they are when it
    // changes. The ring is emptied even if the storage was already large enough.
    ResetStorage();
}

std::unique_ptr<TqzChannelBase> TqzChannelSimpleFIFO::Copy() const
{
    auto c = qz::createVariable<TqzChannelSimple>();
    // Calls the base version by name, so that the samples are not copied in storage order;
    // copyTimeOrder brings them over below.
    TqzChannelBase::AssignTo(c.get());
    const qz::FifoRing ring = Backed();
    const int64_t n = ring.held();
    c->Data().SetCount(static_cast<int>(std::max<int64_t>(n, 0)));
    copyTimeOrder(FData->pData(), ring, c->Data().pData());
    // The copy counts from the oldest sample held: move its offset so every x stays the same.
    if (ring.firstIndex > 0)
        c->SetxOffset(xOffset() + static_cast<double>(ring.firstIndex) * xDelta());
    return c;
}

void TqzChannelSimpleFIFO::AssignTo(TPersistent* Dest) const
{
    TqzChannelSimple::AssignTo(Dest);
    if (auto* d = qobject_cast<TqzChannelSimpleFIFO*>(Dest)) {
        // Done after the parent's copy, and only for another ring; a plain destination has no
        // position to take.
        d->FRing.takePosition(FRing);
    }
}

void TqzChannelSimpleFIFO::LoadFromStream(qz::BinaryReader& R)
{
    try {
        TqzChannelSimple::LoadFromStream(R);
    } catch (...) {
        // A read that breaks off may already have changed the storage, so the failing path needs
        // the same resynchronisation as the normal one.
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
    // One place addresses both columns, so the shorter one sets the limit.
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

qz::FifoRing TqzChannelXYFIFO::Backed() const
{
    return backedBy(FRing, std::min(FcDataX->Count(), FcDataY->Count()));
}

void TqzChannelXYFIFO::PushStored(double storedX, double y)
{
    // See TqzChannelSimpleFIFO::Push: never write past a storage changed through DataX/DataY.
    if (FcDataX->Count() != FRing.capacity || FcDataY->Count() != FRing.capacity)
        StorageReplaced();
    const int place = FRing.advance();
    FcDataX->pData()[place] = storedX;
    FcDataY->pData()[place] = y;
    Notify(qzvDataAppended);
}

void TqzChannelXYFIFO::PushXY(double x, double y)
{
    // GetValueX adds the offset again, so it must be taken off here.
    PushStored(x - xOffset(), y);
}

void TqzChannelXYFIFO::PushTY(double t, double y)
{
    // Reduces an absolute time to seconds after the trigger. With the trigger at Unix second 1000,
    // offset 5 and t 1012, 7 is stored and GetValueX returns 12.
    PushStored(t - xOffset() - qz::DateTimeToUnixSeconds(TriggerTime()), y);
}

double TqzChannelXYFIFO::GetValueX(int64_t Index) const
{
    CheckValidIndex(Index);
    return FcDataX->_GetData(AbsolutIndexToFIFOIndex(Index)) + xOffset();
}

double TqzChannelXYFIFO::GetValueY(int64_t Index) const
{
    CheckValidIndex(Index);
    return FcDataY->_GetData(AbsolutIndexToFIFOIndex(Index));
}

void TqzChannelXYFIFO::SetValueX(int64_t Index, double Value)
{
    CheckValidIndex(Index);
    // The parent is given the storage place, not the absolute index. A new x must keep the
    // ascending order, because FindX_LE bisects.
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

void TqzChannelXYFIFO::Insert(int64_t, const TqzChannelTuple&)
{
    refuse(kNoWrite);
}

void TqzChannelXYFIFO::Delete(int64_t, int64_t)
{
    refuse(kNoWrite);
}

void TqzChannelXYFIFO::Cut(int64_t, int64_t)
{
    refuse(kNoWrite);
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
    const qz::FifoRing ring = Backed();
    if (ring.writePointer < 0)
        return -1;
    const double* x = FcDataX->pData();
    if (x[ring.writePointer] <= xVal)
        return ring.lastIndex;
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
    // Picks the run to search: from place 0 up to the newest sample, or the older run behind it.
    // With capacity 4 and x 0 to 5 pushed, the storage is 4, 5, 2, 3. For 4.5 the first run gives
    // place 0, index 4; for 3.5 the second gives place 3, index 3.
    if (ring.firstIndex < 1 || xVal >= x[0]) {
        const int pos = search(0, ring.writePointer);
        return pos + ring.lastIndex - ring.writePointer;
    }
    const int pos = search(ring.writePointer + 1, ring.capacity);
    return pos - (ring.writePointer + 1) + ring.firstIndex;
}

std::unique_ptr<TqzChannelBase> TqzChannelXYFIFO::Copy() const
{
    auto c = qz::createVariable<TqzChannelXY>();
    TqzChannelBase::AssignTo(c.get());
    const qz::FifoRing ring = Backed();
    const int n = static_cast<int>(std::max<int64_t>(ring.held(), 0));
    c->SetCount(n);
    // The x values are stored with the samples, so no offset has to move as it does in the simple
    // ring's copy.
    copyTimeOrder(FcDataX->pData(), ring, c->DataX().pData());
    copyTimeOrder(FcDataY->pData(), ring, c->DataY().pData());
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
