// The channel with explicit x values: appends, search, cut, sort, merge and time-line changes.

#include "qz/qzData/qzChannels.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

TqzChannelXY::TqzChannelXY(int aSize, QObject* parent)
    : TqzChannelTuple(parent)
    , FcDataX(std::make_unique<TqzDoubleData>(aSize))
    , FcDataY(std::make_unique<TqzDoubleData>(aSize))
{
}

TqzChannelXY::~TqzChannelXY() = default;

void TqzChannelXY::SetExpandBlockSize(int Value)
{
    FcDataX->SetExpandBlockSize(Value);
    FcDataY->SetExpandBlockSize(Value);
}

int TqzChannelXY::Capacity() const
{
    return std::min(FcDataX->Capacity(), FcDataY->Capacity());
}

// Acts only when the x array has no room left. With 1000 samples and a ReserveSize of 10 it
// reserves max(1010, 1500) = 1500. A ReserveSize of 0 or less leaves growing to the arrays'
// SetCount.
void TqzChannelXY::GrowForAppend(int ReserveSize)
{
    const int n = FcDataX->Count();
    if (FcDataX->Capacity() - n <= 0 && ReserveSize > 0)
        // At least half as much room again: a small reserve size must not make appends quadratic.
        Reserve(std::max(n + ReserveSize, n + n / 2));
}

void TqzChannelXY::AppendXY(double x, double y)
{
    const int n = FcDataX->Count();
    FcDataX->SetCount(n + 1);
    FcDataY->SetCount(n + 1);
    // The pointers are fetched after both counts have grown, and x is stored without xOffset
    // because GetValueX adds it again. The notification comes last so that receivers find the
    // sample complete.
    FcDataX->pData()[n] = x - xOffset();
    FcDataY->pData()[n] = y;
    NotifyRange(qzvDataAppended, n, 1);
}

void TqzChannelXY::AppendXY(double x, double y, int ReserveSize)
{
    GrowForAppend(ReserveSize);
    AppendXY(x, y);
}

// UnixTimeToX takes off the trigger and AppendXY takes off xOffset: with the trigger at Unix time
// 1000 and xOffset 2, t = 1010 becomes x = 10 and is stored as 8.
void TqzChannelXY::AppendTY(double t, double y)
{
    // Live views follow appended data by this notification, whichever form appended it.
    AppendXY(UnixTimeToX(t), y);
}

void TqzChannelXY::AppendTY(double t, double y, int ReserveSize)
{
    GrowForAppend(ReserveSize);
    AppendTY(t, y);
}

double TqzChannelXY::GetValueX(int64_t Index) const
{
    return FcDataX->_GetData(qz::arrayIndex(Index)) + xOffset();
}

double TqzChannelXY::GetValueY(int64_t Index) const
{
    return FcDataY->_GetData(qz::arrayIndex(Index));
}

void TqzChannelXY::SetValueX(int64_t Index, double Value)
{
    FcDataX->_SetData(qz::arrayIndex(Index), Value - xOffset());
}

void TqzChannelXY::SetValueY(int64_t Index, double Value)
{
    FcDataY->_SetData(qz::arrayIndex(Index), Value);
}

void TqzChannelXY::SetCount(int64_t Value)
{
    if (Value > INT32_MAX)
        throw qz::ERangeError(qz::_("%1: Anzahl (%2) außerhalb des zulässigen Bereiches")
                                  .arg(ClassName())
                                  .arg(static_cast<qlonglong>(Value)));
    FcDataX->SetCount(static_cast<int>(Value));
    FcDataY->SetCount(static_cast<int>(Value));
}

bool TqzChannelXY::ValidIndex(int64_t Idx) const
{
    return Idx >= 0 && Idx < FcDataX->Count() && Idx < FcDataY->Count();
}

void TqzChannelXY::Reserve(int minSize)
{
    FcDataX->Reserve(minSize);
    FcDataY->Reserve(minSize);
}

void TqzChannelXY::Pack()
{
    FcDataX->Pack();
    FcDataY->Pack();
}

void TqzChannelXY::Insert(int64_t StartIdx, const TqzChannelTuple& aData)
{
    const auto* other = qobject_cast<const TqzChannelXY*>(&aData);
    if (!other)
        throw qz::EArgumentException(qz::_("TqzChannelXY.Insert - der Kanal ist kein XY Kanal!"));
    // A position outside the channel is moved to its nearest end: with 5 samples, 9 inserts at 5
    // and -3 at 0. The same position serves both arrays, which keeps the pairs together.
    const int at = static_cast<int>(std::clamp<int64_t>(StartIdx, 0, FcDataX->Count()));
    FcDataX->Insert(at, *other->FcDataX);
    FcDataY->Insert(at, *other->FcDataY);
}

void TqzChannelXY::Delete(int64_t StartIdx, int64_t aCount)
{
    const int start = qz::arrayIndex(StartIdx);
    const int count = static_cast<int>(std::clamp<int64_t>(aCount, -1, INT32_MAX));
    FcDataX->Delete(start, count);
    FcDataY->Delete(start, count);
}

void TqzChannelXY::Cut(int64_t StartIdx, int64_t EndIdx)
{
    // A start on or before the first sample cuts from the first sample: the end is cut all the
    // same (a cursor on the first sample must not leave the whole channel).
    const int64_t n = FcDataX->Count();
    const int64_t start = std::max<int64_t>(StartIdx, 0);
    // EndIdx counts the samples as they were before the front went, so the number removed is taken
    // off it. With 10 samples, Cut(3, 7) deletes 3 in front, leaving 7; from becomes 4 and the
    // last 3 go, which leaves the former samples 3 to 6.
    int64_t removedFront = 0;
    if (start > 0 && start < n - 1) {
        Delete(0, start);
        removedFront = start;
    }
    if (start < EndIdx && EndIdx < n - 1) {
        const int64_t from = EndIdx - removedFront;
        Delete(from, FcDataX->Count() - from);
    }
}

int64_t TqzChannelXY::FindX_LE(double xVal) const
{
    const int count = FcDataX->Count();
    const int i = FcDataX->Find(xVal);
    if (i < 0)
        return -1;
    if (i >= count)
        return count - 1;
    // This test settles it whichever neighbour of xVal Find returned: with stored x 1, 2, 4 and
    // xVal 3, index 2 steps back to 1 and index 1 stays. At index 0 the step gives -1, meaning
    // that no sample lies at or before xVal.
    return xVal < FcDataX->pData()[i] ? i - 1 : i;
}

int64_t TqzChannelXY::FindXEx(double xVal) const
{
    const int count = FcDataX->Count();
    const int i = FcDataX->Find(xVal);
    if (i < 0)
        return 0;
    if (i >= count)
        return count - 1;
    if (xVal < FcDataX->pData()[i])
        return std::max(i - 1, 0);
    return i;
}

void TqzChannelXY::Sort()
{
    const int n = FcDataX->Count();
    if (n == 0)
        throw qz::EInvalidOperation(QStringLiteral("Internal Exception, XY Channel with Length=0 cannot be sorted"));
    double* x = FcDataX->pData();
    double* y = FcDataY->pData();
    const int ny = std::min(n, FcDataY->Count());
    // Sort an order of the samples, then move x and y together. NaN x values have no place in
    // an order; they go to the end.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // A NaN compares false with everything, which breaks the strict ordering std::sort requires,
    // so NaN entries are moved behind valid and left out of the sort. Samples with equal x may
    // come out in another order than before.
    auto valid = std::partition(order.begin(), order.end(), [x](int i) { return !std::isnan(x[i]); });
    std::sort(order.begin(), valid, [x](int a, int b) { return x[a] < x[b]; });
    std::vector<double> tmp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        tmp[static_cast<size_t>(i)] = x[order[static_cast<size_t>(i)]];
    std::copy(tmp.begin(), tmp.end(), x);
    // y is reordered only when it has a value for each x; the indexes in order run up to n - 1 and
    // would read past the end of a shorter array.
    if (ny == n) {
        for (int i = 0; i < n; ++i)
            tmp[static_cast<size_t>(i)] = y[order[static_cast<size_t>(i)]];
        std::copy(tmp.begin(), tmp.end(), y);
    }
    FcDataX->SetSorted(true);
}

std::unique_ptr<TqzChannelBase> TqzChannelXY::Copy() const
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->Assign(this);
    return c;
}

void TqzChannelXY::AssignTo(TPersistent* Dest) const
{
    TqzChannelBase::AssignTo(Dest);
    auto* d = qobject_cast<TqzChannelXY*>(Dest);
    if (!d)
        throw qz::EConvertError(qz::_("%1.AssignTo: Falscher Klassentyp").arg(ClassName()));
    FcDataX->AssignTo(*d->FcDataX);
    FcDataY->AssignTo(*d->FcDataY);
    d->StorageReplaced();
}

void TqzChannelXY::SaveToStream(qz::BinaryWriter& W) const
{
    TqzChannelBase::SaveToStream(W);
    FcDataX->SaveToStream(W);
    FcDataY->SaveToStream(W);
}

void TqzChannelXY::LoadFromStream(qz::BinaryReader& R)
{
    TqzChannelBase::LoadFromStream(R);
    FcDataX->LoadFromStream(R);
    FcDataY->LoadFromStream(R);
}

void TqzChannelXY::Merge(TqzChannelXY& aData, int CountTestSamples, double aMaxDiff)
{
    const int na = aData.FcDataX->Count();
    if (na == 0)
        return;
    // An empty channel has nothing to sort (and sorting it would raise); it simply takes aData.
    if (!FcDataX->Sorted() && FcDataX->Count() > 0)
        Sort();
    if (!aData.FcDataX->Sorted())
        aData.Sort();
    if (FcDataX->Count() == 0) {
        Insert(0, aData);
        return;
    }

    const double* ax = aData.FcDataX->pData();
    const int tests = std::min(CountTestSamples, na);
    if (tests > 0) {
        // Adding shift to a stored x of aData gives the stored x of the same instant here; a
        // trigger one hour later in aData contributes 3600.
        const double shift = (aData.TriggerTime() - TriggerTime()) * 86400.0 + (aData.xOffset() - xOffset());
        const int step = na / tests;
        bool contained = true;
        for (int i = 0; i < tests && contained; ++i) {
            // The tested samples are spread over aData, and the final test takes its last one: na
            // = 10 and 4 tests give step 2 and the indexes 0, 2, 4, 9.
            const int idx = i == tests - 1 ? na - 1 : i * step;
            const double x = ax[idx] + shift;
            const int f = FcDataX->Find(x);
            contained = f >= 0 && f < FcDataX->Count() && std::fabs(FcDataX->pData()[f] - x) < aMaxDiff;
        }
        if (contained)
            return;
    }

    const double first = ax[0];
    const double last = ax[na - 1];
    // a becomes the first index to delete and b the one after the last. If this channel holds 1 to
    // 6 and aData 3 to 4, Find results of 2 and 3 leave a = 2 and make b = 4; Delete(2, 2) removes
    // 3 and 4, and aData goes in at 2.
    int a = FcDataX->Find(first);
    if (a >= 0 && a < FcDataX->Count() && FcDataX->pData()[a] < first)
        ++a;
    int b = FcDataX->Find(last);
    if (b >= 0 && b < FcDataX->Count() && FcDataX->pData()[b] <= last)
        ++b;
    if (b > a) {
        if (a < 0)
            Delete(0, b);
        else
            Delete(a, b - a);
    }
    Insert(std::max(a, 0), aData);
}

void TqzChannelXY::ChangeTimeLine(TDateTime NewTriggerTime, double NewXOffset)
{
    // Computed before the setters replace the old trigger and offset. A new trigger one minute
    // earlier with the same offset gives d = 60, so a stored x of 5 becomes 65. When the shift is
    // too small, the method returns with the old trigger and offset kept.
    const double d = (xOffset() - NewXOffset) + (TriggerTime() - NewTriggerTime) * 86400.0;
    if (std::fabs(d) <= 0.001)
        return;
    double* x = FcDataX->pData();
    const int n = FcDataX->Count();
    for (int i = 0; i < n; ++i)
        x[i] += d;
    SetTriggerTime(NewTriggerTime);
    SetxOffset(NewXOffset);
}

void TqzChannelXY::GetFromChannelSimple(const TqzChannelSimple& SimpleChannel)
{
    const int n = SimpleChannel.Data().Count();
    SetCount(n);
    SetxOffset(SimpleChannel.xOffset());
    SetTriggerTimeFrom(SimpleChannel);
    SetName(SimpleChannel.Name());
    SetxUnit(SimpleChannel.xUnit());
    SetYUnit(SimpleChannel.YUnit());
    SetComment(SimpleChannel.Comment());
    const double delta = SimpleChannel.xDelta();
    double* x = FcDataX->pData();
    double* y = FcDataY->pData();
    const double* src = SimpleChannel.Data().pData();
    for (int i = 0; i < n; ++i) {
        // Stored without the offset, which was copied on its own: with xDelta 0.5 and xOffset 10,
        // sample 4 is stored as 2 and read as 12.
        x[i] = i * delta;
        y[i] = src[i];
    }
    FcDataX->SetSorted(true);
}
