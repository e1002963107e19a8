/*
 * Keeps the trigger, offset, spacing and description that channels share, and stores equidistant
 * samples and time-stamped texts on top of them. The time and unit setters notify only on a
 * difference, while loading a record writes the three time values directly. Absolute times go
 * through XToUnixTime and UnixTimeToX, which work from the trigger's date-time, so the tuple
 * methods need only the x and y access of the kind. Saving, loading and the text dump run the base
 * part first and then the samples, where the kind adds them; both directions of a record must keep
 * the same field order.
 */
#include "qz/qzData/qzChannels.h"

#include "base/qzBinaryStream.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzData/qzDataClasses.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

const QString kMarker = QString::fromUtf16(qz::ChannelRecordMarker);

void writeString(qz::BinaryWriter& W, const QString& s)
{
    // The length counts UTF-16 units, not bytes; readString therefore passes 2 bytes per unit to
    // checkCount.
    W.writeI32(static_cast<int32_t>(s.size()));
    W.writeUtf16(s);
}

QString readString(qz::BinaryReader& R)
{
    const int32_t n = R.readI32();
    R.checkCount(n, 2); // a corrupt count raises before anything is read or allocated
    return R.readUtf16(n);
}

// The ns a date-time stands for; date-times beyond the ns count (before 1677 or after 2262, or not
// finite) give its nearest end.
int64_t nsOfDateTime(TDateTime d)
{
    constexpr double LimitDays = 106751.0; // just inside 2^63 ns
    const double days = d - qz::UnixEpochDateTime;
    // Written as a negated comparison so that NaN, which fails every ordered comparison, ends here
    // as well instead of reaching the conversion.
    if (!(days > -LimitDays))
        return std::numeric_limits<int64_t>::min();
    if (!(days < LimitDays))
        return std::numeric_limits<int64_t>::max();
    return qz::DateTimeToUnixNs(d);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TqzChannelBase

TqzChannelBase::TqzChannelBase(QObject* parent)
    : TqzVariableBase(parent)
    , FTriggerTime(qz::QDateTimeToDateTime(QDateTime::currentDateTime()))
    , FTriggerNs(nsOfDateTime(FTriggerTime))
{
}

TqzChannelBase::~TqzChannelBase() = default;

QString TqzChannelBase::ClassName() const
{
    // metaObject is virtual, so this names the actual class. The name goes into records and
    // LoadFromStream compares it, so renaming a channel class makes its existing records
    // unreadable.
    return QString::fromLatin1(metaObject()->className());
}

void TqzChannelBase::SetTriggerTime(TDateTime Value)
{
    // Only the date-time is compared: setting the value it already has keeps a finer FTriggerNs
    // that SetTriggerTimeNs stored.
    if (Value == FTriggerTime)
        return;
    FTriggerTime = Value;
    FTriggerNs = nsOfDateTime(Value);
    Notify(qzvPropertyChanged);
}

void TqzChannelBase::SetTriggerTimeNs(int64_t Value)
{
    if (Value == FTriggerNs)
        return;
    FTriggerNs = Value;
    FTriggerTime = qz::UnixNsToDateTime(Value);
    Notify(qzvPropertyChanged);
}

// Both forms are copied as they are; going through SetTriggerTime would derive the ns anew from
// the date-time and lose the finer digits.
void TqzChannelBase::SetTriggerTimeFrom(const TqzChannelBase& Other)
{
    if (Other.FTriggerTime == FTriggerTime && Other.FTriggerNs == FTriggerNs)
        return;
    FTriggerTime = Other.FTriggerTime;
    FTriggerNs = Other.FTriggerNs;
    Notify(qzvPropertyChanged);
}

void TqzChannelBase::LoadTimes(TDateTime aTrigger, double aOffset, double aDelta)
{
    FTriggerTime = aTrigger;
    FTriggerNs = nsOfDateTime(aTrigger);
    FOffset = aOffset;
    FxDelta = aDelta;
}

void TqzChannelBase::SetxOffset(double Value)
{
    if (Value == FOffset)
        return;
    FOffset = Value;
    Notify(qzvPropertyChanged);
}

void TqzChannelBase::SetxUnit(const QString& Value)
{
    if (Value == FXUnit)
        return;
    FXUnit = Value;
    Notify(qzvPropertyChanged);
}

void TqzChannelBase::SetxDelta(double Value)
{
    if (Value == FxDelta)
        return;
    FxDelta = Value;
    Notify(qzvPropertyChanged);
}

double TqzChannelBase::GetLatestUnixTime() const
{
    return qz::DateTimeToUnixSeconds(FTriggerTime);
}

TDateTime TqzChannelBase::GetLatestTime() const
{
    return FTriggerTime;
}

double TqzChannelBase::XToUnixTime(double x) const
{
    // x already includes xOffset, so only the trigger is added: a trigger at Unix time 1000 and x
    // = 2.5 give 1002.5.
    return qz::DateTimeToUnixSeconds(FTriggerTime) + x;
}

double TqzChannelBase::UnixTimeToX(double t) const
{
    return t - qz::DateTimeToUnixSeconds(FTriggerTime);
}

void TqzChannelBase::ImportAPLChannel(const qzc::Channel&) { }

void TqzChannelBase::AssignTo(TPersistent* Dest) const
{
    auto* d = qobject_cast<TqzChannelBase*>(Dest);
    if (!d)
        return;
    d->SetName(Name());
    d->SetNamespace(Namespace());
    d->SetTriggerTimeFrom(*this);
    d->SetYUnit(YUnit());
    d->SetxOffset(FOffset);
    d->SetComment(Comment());
    d->SetxDelta(FxDelta);
    d->SetxUnit(FXUnit);
}

void TqzChannelBase::SaveToStream(qz::BinaryWriter& W) const
{
    W.writeUtf16(kMarker);
    writeString(W, ClassName());
    writeString(W, YUnit());
    writeString(W, FXUnit);
    // Only the date-time form of the trigger is stored; LoadTimes derives the ns from it, so ns
    // digits beyond its resolution do not survive a record.
    W.writeF64(FTriggerTime);
    W.writeF64(FOffset);
    W.writeF64(FxDelta);
    writeString(W, Comment());
    writeString(W, Name());
    writeString(W, qz::crlfText(FParameters));
}

void TqzChannelBase::LoadFromStream(qz::BinaryReader& R)
{
    if (R.bytesLeft() < qz::GuidTextLength * 2
        || R.readUtf16(qz::GuidTextLength).compare(kMarker, Qt::CaseInsensitive) != 0)
        throw qz::EReadError(
            qz::_("Ungültiger Anfang eines Datensatzes - Datei oder Stream kann nicht gelesen werden!"));
    const QString className = readString(R);
    // Up to this check the channel is unchanged. The class must match apart from case: a
    // TqzChannelXYStatus record does not load into a TqzChannelXY.
    if (className.compare(ClassName(), Qt::CaseInsensitive) != 0)
        throw qz::EReadError(
            qz::_("Falscher Datentyp beim Lesen eines Datenstroms: Gesucht wurde %1, gefunden wurde %2")
                .arg(ClassName(), className));
    SetYUnit(readString(R));
    SetxUnit(readString(R));
    // Read into locals because C++ leaves the evaluation order of function arguments open; reads
    // placed inside the LoadTimes call could swap the fields.
    const double trigger = R.readF64();
    const double offset = R.readF64();
    const double delta = R.readF64();
    LoadTimes(trigger, offset, delta);
    SetComment(readString(R));
    SetName(readString(R));
    FParameters = qz::textLines(readString(R));
}

void TqzChannelBase::SaveToStream(QIODevice& S) const
{
    qz::BinaryWriter w(S);
    SaveToStream(w);
}

void TqzChannelBase::LoadFromStream(QIODevice& S)
{
    qz::BinaryReader r(S);
    LoadFromStream(r);
}

void TqzChannelBase::SaveCSVToStrings(QStringList& S) const
{
    // Overrides must call this method first, since it empties the list before writing.
    S.clear();
    S.append(QStringLiteral("Name\t") + Name());
    S.append(QStringLiteral("Comment\t") + Comment());
    S.append(QStringLiteral("YUnit\t") + YUnit());
    S.append(QStringLiteral("XUnit\t") + FXUnit);
    S.append(QStringLiteral("Trigger Time\t") + qz::DateTimeToStr(FTriggerTime));
    S.append(QStringLiteral("XOffset\t") + FormatValueAdaptive(FOffset));
    S.append(QStringLiteral("XDelta\t") + FormatValueAdaptive(FxDelta));
}

// ---------------------------------------------------------------------------------------------
// TqzChannelTuple

TqzChannelTuple::TqzChannelTuple(QObject* parent)
    : TqzChannelBase(parent)
{
}

TqzChannelTuple::~TqzChannelTuple() = default;

double TqzChannelTuple::GetValueX(int64_t) const
{
    return xOffset();
}

double TqzChannelTuple::GetValueY(int64_t) const
{
    return 0;
}

void TqzChannelTuple::SetValueX(int64_t, double) { }

void TqzChannelTuple::SetValueY(int64_t, double) { }

void TqzChannelTuple::CheckValidIndex(int64_t Index) const
{
    if (!ValidIndex(Index))
        throw qz::ERangeError(qz::_("%1: Index (%2) außerhalb des zulässigen Bereiches")
                                  .arg(ClassName())
                                  .arg(static_cast<qlonglong>(Index)));
}

// The start values lie beyond ordinary samples, so the first one sets both fields. That is why the
// two tests are independent and not an else chain: 3 sets Max and Min to 3, then -2 lowers Min to
// -2.
void TqzChannelTuple::CalcMinMaxY()
{
    FMin = 1e36;
    FMax = -1e36;
    // The samples held, oldest first: 0 .. Count - 1, or the live range of a ring buffer.
    const int64_t last = GetCount() - 1;
    for (int64_t i = GetFirstIndex(); i <= last; ++i) {
        const double y = GetValueY(i);
        if (!(y <= FMax))
            FMax = y;
        if (!(y >= FMin))
            FMin = y;
    }
}

void TqzChannelTuple::Insert(int64_t, const TqzChannelTuple&) { }

void TqzChannelTuple::Delete(int64_t, int64_t) { }

void TqzChannelTuple::Cut(int64_t, int64_t) { }

int64_t TqzChannelTuple::FindX_LE(double) const
{
    return -1;
}

int64_t TqzChannelTuple::FindXEx(double) const
{
    return 0;
}

double TqzChannelTuple::GetValueT(int64_t Index) const
{
    return XToUnixTime(GetValueX(Index));
}

void TqzChannelTuple::SetValueT(int64_t Index, double Value)
{
    SetValueX(Index, UnixTimeToX(Value));
}

int64_t TqzChannelTuple::FindT_LE(double tVal) const
{
    return FindX_LE(UnixTimeToX(tVal));
}

int64_t TqzChannelTuple::Append()
{
    // The base SetCount ignores the call, so a kind must override it for the returned index to
    // exist.
    const int64_t n = GetCount();
    SetCount(n + 1);
    return n;
}

QVariant TqzChannelTuple::GetValue() const
{
    const int64_t n = GetCount();
    return n > 0 ? GetValueY(n - 1) : 0.0;
}

void TqzChannelTuple::SetValue(const QVariant&) { }

double TqzChannelTuple::GetLatestUnixTime() const
{
    const int64_t n = GetCount();
    // Takes the sample with the highest index, not the one with the largest x; in an unsorted
    // channel the two can differ.
    return n > 0 ? GetValueT(n - 1) : qz::DateTimeToUnixSeconds(TriggerTime());
}

TDateTime TqzChannelTuple::GetLatestTime() const
{
    const int64_t n = GetCount();
    return n > 0 ? qz::UnixSecondsToDateTime(GetValueT(n - 1)) : TriggerTime();
}

void TqzChannelTuple::Clear()
{
    // The count drops first so that receivers of the notification find the channel empty.
    SetCount(0);
    Notify(qzvDataCleared);
}

void TqzChannelTuple::SaveCSVToStrings(QStringList& S) const
{
    TqzChannelBase::SaveCSVToStrings(S);
    const int64_t last = GetCount() - 1;
    for (int64_t i = GetFirstIndex(); i <= last; ++i)
        S.append(qz::FloatToStr(GetValueX(i)) + QLatin1Char('\t') + qz::FloatToStr(GetValueY(i)));
}

void TqzChannelTuple::NotifyRange(TqzVariableChangeAction Action, int64_t Index, int Count)
{
    SetNotifyIndex1(static_cast<int>(Index));
    SetNotifyIndex2(Count);
    Notify(Action);
}

// ---------------------------------------------------------------------------------------------
// TqzChannelSimple

TqzChannelSimple::TqzChannelSimple(int aSize, QObject* parent)
    : TqzChannelTuple(parent)
    , FData(std::make_unique<TqzDoubleData>(aSize))
{
}

TqzChannelSimple::~TqzChannelSimple() = default;

void TqzChannelSimple::AppendY(double Value, int ReserveSize)
{
    const int n = FData->Count();
    if (FData->Capacity() - n <= 0 && ReserveSize > 0)
        // At least half as much room again, so that small reserve sizes do not copy the whole
        // block every few samples.
        FData->Reserve(std::max(n + ReserveSize, n + n / 2));
    FData->SetCount(n + 1);
    FData->pData()[n] = Value;
    NotifyRange(qzvDataAppended, n, 1);
}

double TqzChannelSimple::GetValueX(int64_t Index) const
{
    // Computed from the index alone, so an index outside the samples gives an extrapolated x
    // rather than an error.
    return static_cast<double>(Index) * xDelta() + xOffset();
}

double TqzChannelSimple::GetValueY(int64_t Index) const
{
    return FData->_GetData(qz::arrayIndex(Index));
}

void TqzChannelSimple::SetValueY(int64_t Index, double Value)
{
    FData->_SetData(qz::arrayIndex(Index), Value);
    NotifyRange(qzvReplaced, Index, 1);
}

void TqzChannelSimple::SetCount(int64_t Value)
{
    if (Value > INT32_MAX)
        throw qz::ERangeError(qz::_("%1: Anzahl (%2) außerhalb des zulässigen Bereiches")
                                  .arg(ClassName())
                                  .arg(static_cast<qlonglong>(Value)));
    FData->SetCount(static_cast<int>(Value));
}

int64_t TqzChannelSimple::FindX_LE(double xVal) const
{
    // Rounding down matters before the first sample: with xOffset 10 and xDelta 0.5, x = 11.3
    // gives 2.6 and so 2, while 9.9 gives -0.2 and so -1, where a plain cast would give 0. The
    // result can lie outside the samples, so callers must check it.
    const double f = std::floor((xVal - xOffset()) / xDelta());
    // A zero spacing or a value far off gives no finite index: the nearest representable one.
    if (std::isnan(f))
        return -1;
    // Converting a double outside the int64_t range is undefined in C++, and 9.2e18 lies just
    // below 2^63. The two limits also catch the infinities a zero xDelta produces; 0 / 0 was
    // handled as NaN above.
    if (f >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (f <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(f);
}

std::unique_ptr<TqzChannelBase> TqzChannelSimple::Copy() const
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->Assign(this);
    return c;
}

void TqzChannelSimple::AssignTo(TPersistent* Dest) const
{
    // The description is copied before the class is checked, so a channel of another kind has
    // taken it over by the time the error is raised.
    TqzChannelBase::AssignTo(Dest);
    auto* d = qobject_cast<TqzChannelSimple*>(Dest);
    if (!d)
        throw qz::EConvertError(qz::_("%1.AssignTo: Falscher Klassentyp").arg(ClassName()));
    FData->AssignTo(*d->FData);
    d->StorageReplaced();
}

void TqzChannelSimple::SaveToStream(qz::BinaryWriter& W) const
{
    TqzChannelBase::SaveToStream(W);
    FData->SaveToStream(W);
}

void TqzChannelSimple::LoadFromStream(qz::BinaryReader& R)
{
    TqzChannelBase::LoadFromStream(R);
    FData->LoadFromStream(R);
}

// ---------------------------------------------------------------------------------------------
// TqzChannelStrings

TqzChannelStrings::TqzChannelStrings(QObject* parent)
    : TqzChannelTuple(parent)
    , FDataX(std::make_unique<TqzDoubleData>(0))
{
}

TqzChannelStrings::~TqzChannelStrings() = default;

void TqzChannelStrings::AppendString(double t, const QString& str)
{
    // Append lengthens both the x array and the text list, so index i exists in each before it is
    // filled. SetValueX takes xOffset off t.
    const int64_t i = Append();
    SetValueX(i, t);
    FDataStrings[static_cast<qsizetype>(i)] = str;
}

double TqzChannelStrings::GetOffsetX(int64_t Idx) const
{
    // GetValueX is not overridden for texts and gives xOffset whatever the index; the sample's own
    // x is read here.
    return FDataX->_GetData(qz::arrayIndex(Idx)) + xOffset();
}

void TqzChannelStrings::SetValueX(int64_t Index, double Value)
{
    FDataX->_SetData(qz::arrayIndex(Index), Value - xOffset());
}

void TqzChannelStrings::SetCount(int64_t Value)
{
    if (Value < 0 || Value > INT32_MAX)
        throw qz::ERangeError(qz::_("%1: Anzahl (%2) außerhalb des zulässigen Bereiches")
                                  .arg(ClassName())
                                  .arg(static_cast<qlonglong>(Value)));
    // GetCount reads the text list, so both containers must be brought to the same length. Going
    // from 5 to 3 drops the last two texts; going from 3 to 5 adds two null strings.
    FDataX->SetCount(static_cast<int>(Value));
    if (Value < FDataStrings.size())
        FDataStrings.resize(static_cast<qsizetype>(Value));
    while (FDataStrings.size() < Value)
        FDataStrings.append(QString());
}

void TqzChannelStrings::Reserve(int minSize)
{
    FDataX->Reserve(minSize);
    FDataStrings.reserve(minSize);
}
