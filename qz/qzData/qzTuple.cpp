/*
 * Implements a time-stamped row of doubles and two variants of it: one passes new values through a
 * dead band per element, the other keeps a current and a previous category per element. Resize
 * keeps the parallel arrays of a variant as long as FyVal, so a new per-element array has to be
 * added there as well as to Assign and to both stream methods. Streams nest: a variant writes its
 * own magic ID and version, then the complete base record, then its arrays, and loading follows
 * the same order because the base record sets the count. A registry guarded by a mutex maps a GUID
 * to a factory, so that a tuple can be created from the GUID alone.
 */
#include "qz/qzData/qzTuple.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

// These texts identify the classes in saved streams and are also the registry keys, so changing
// one makes existing streams of that class unreadable.
const QString TqzTuple::MagicId = QStringLiteral("{1232E2B7-1EA2-45CC-8D66-2B87CBF66B53}");
const QString TqzTupleHysteresis::MagicId = QStringLiteral("{81486255-EA09-4E01-9CDC-32E287E63AED}");
const QString TqzTupleClassified::MagicId = QStringLiteral("{6B46B33C-CACE-4F11-BB79-D74F10E035C4}");

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reduces a number to -1, 0 or 1; the 0 for a NaN difference leaves a hysteresis slope undecided.
int signOf(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0); // NaN: 0
}

QString joinedFixed(const std::vector<double>& values)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(values.size()));
    for (double v : values)
        parts << qz::Format(QStringLiteral("%.1f"), v);
    return parts.join(QStringLiteral(", "));
}

QString joinedInts(const std::vector<int32_t>& values)
{
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(values.size()));
    for (int32_t v : values)
        parts << QString::number(v);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// =============================================================================================
// TqzTuple

TqzTuple::TqzTuple()
    : TqzTuple(1)
{
}

// A negative size gives an empty tuple here, whereas Resize raises for it.
TqzTuple::TqzTuple(int size)
{
    FyVal.assign(static_cast<size_t>(std::max(size, 0)), 0.0);
}

TqzTuple::~TqzTuple() = default;

QString TqzTuple::ClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

// The time is held as Unix seconds in Ftime; the TDateTime form is converted on each call and not
// stored.
TDateTime TqzTuple::tDT() const
{
    return qz::UnixSecondsToDateTime(Ftime);
}

void TqzTuple::SettDT(TDateTime Value)
{
    Ftime = qz::DateTimeToUnixSeconds(Value);
}

// An unchanged count skips Resize on purpose: the classified variant resets its categories there,
// so assigning the same count must not reach it.
void TqzTuple::SetCount(int Value)
{
    if (Value != Count())
        Resize(Value);
}

void TqzTuple::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw qz::ERangeError(qz::_("%1: Index (%2) außerhalb des zulässigen Bereiches").arg(ClassName()).arg(Index));
}

double TqzTuple::y(int Index) const
{
    CheckIndex(Index);
    return FyVal[static_cast<size_t>(Index)];
}

// Rounds towards minus infinity, not towards zero: 2.7 gives 2 and -0.5 gives -1.
int64_t TqzTuple::i(int Index) const
{
    const double v = std::floor(y(Index));
    // Outside the integer range (and NaN) there is no integer: the nearest end stands for it.
    if (!(v >= -9.2233720368547758e18))
        return std::isnan(v) ? 0 : std::numeric_limits<int64_t>::min();
    // The limit is 2^63, since the largest int64_t has no exact double; a value equal to it
    // already overflows, hence ">=".
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

void TqzTuple::Resize(int n)
{
    // Checked before the cast, because a negative count would turn into a huge size_t. Growing
    // adds zeros and keeps the existing values.
    if (n < 0)
        throw qz::ERangeError(qz::_("%1: Anzahl (%2) außerhalb des zulässigen Bereiches").arg(ClassName()).arg(n));
    FyVal.resize(static_cast<size_t>(n), 0.0);
}

void TqzTuple::SetyVal(int Index, double Value)
{
    CheckIndex(Index);
    FyVal[static_cast<size_t>(Index)] = Value;
}

std::unique_ptr<TqzTuple> TqzTuple::CreateCopy() const
{
    auto copy = std::make_unique<TqzTuple>(Count());
    copy->Assign(this);
    return copy;
}

void TqzTuple::Zero()
{
    std::fill(FyVal.begin(), FyVal.end(), 0.0);
}

// Takes over time, count and values from another tuple; a source of a different kind is left to
// TPersistent. Values go through SetyVal, so a hysteresis target treats them as new inputs.
void TqzTuple::Assign(const TPersistent* Source)
{
    const auto* other = qobject_cast<const TqzTuple*>(Source);
    if (!other) {
        TPersistent::Assign(Source);
        return;
    }
    if (other == this)
        return;
    Ftime = other->Ftime;
    SetCount(other->Count());
    for (int k = 0; k < other->Count(); ++k)
        SetyVal(k, other->FyVal[static_cast<size_t>(k)]);
}

QString TqzTuple::ToString() const
{
    return qz::Format(QStringLiteral("t: %.3f"), Ftime) + qz::Format(QStringLiteral(", yVal(%s)"), joinedFixed(FyVal));
}

double TqzTuple::yMax() const
{
    // Without this check an empty tuple would dereference the end iterator.
    if (FyVal.empty())
        return kNaN;
    return *std::max_element(FyVal.begin(), FyVal.end());
}

double TqzTuple::yMin() const
{
    if (FyVal.empty())
        return kNaN;
    return *std::min_element(FyVal.begin(), FyVal.end());
}

double TqzTuple::ySum() const
{
    double s = 0;
    for (double v : FyVal)
        s += v;
    return s;
}

// An empty tuple gives 1, the neutral factor, just as ySum gives 0; the mean and the extremes give
// NaN instead.
double TqzTuple::yProd() const
{
    double p = 1;
    for (double v : FyVal)
        p *= v;
    return p;
}

double TqzTuple::yMean() const
{
    if (FyVal.empty())
        return kNaN;
    return ySum() / static_cast<double>(FyVal.size());
}

// Divides by the count n, not by n - 1: the values 1 and 3 have the mean 2 and squared deviations
// adding up to 2, so the result is sqrt(2 / 2) = 1. A single value gives 0.
double TqzTuple::yStdDev() const
{
    if (FyVal.empty())
        return kNaN;
    const double mean = yMean();
    double s = 0;
    for (double v : FyVal)
        s += (v - mean) * (v - mean);
    return std::sqrt(s / static_cast<double>(FyVal.size()));
}

// Raises when the stream does not hold the expected ID. The version is only returned, because the
// caller compares it with the limit of its own class.
int32_t TqzTuple::ReadMagic(qz::BinaryReader& R, const QString& guidText) const
{
    int32_t version = -1;
    if (!qz::StreamMagicMatches(R, guidText, version))
        throw qz::EReadError(qz::Format(
            QStringLiteral("Failure while reading data stream, expecting magic ID of class \"%s\"."), ClassName()));
    return version;
}

// Versions are stored as hundredths: 150 is reported as 1.5.
void TqzTuple::RaiseVersion(int32_t Version) const
{
    throw qz::EReadError(
        qz::Format(QStringLiteral("Failure while reading data stream for class \"%s\", Version %f is not supported."),
            ClassName(), static_cast<double>(Version) / 100.0));
}

// The base record carries its own ID and version even inside the stream of a variant, so both
// levels can change their format independently.
void TqzTuple::SaveTupleRecord(qz::BinaryWriter& W) const
{
    qz::WriteStreamMagic(W, TqzTuple::MagicId, StreamVersion);
    W.writeF64(Ftime);
    qz::WriteDoubleArray(W, FyVal);
}

void TqzTuple::LoadTupleRecord(qz::BinaryReader& R)
{
    const int32_t version = ReadMagic(R, TqzTuple::MagicId);
    if (version > MaxStreamVersion)
        RaiseVersion(version);
    Ftime = R.readF64();
    const int32_t n = R.readI32();
    R.checkCount(n, 8); // negative or larger than the stream: refused before resizing
    // Goes through Resize, so the arrays of a variant get the new length too.
    SetCount(n);
    // Reads straight into FyVal and bypasses SetyVal; otherwise a dead band left in the target
    // could hold back stored values.
    R.readArray(FyVal.data(), n);
}

void TqzTuple::SaveToStream(qz::BinaryWriter& W) const
{
    SaveTupleRecord(W);
}

void TqzTuple::LoadFromStream(qz::BinaryReader& R)
{
    LoadTupleRecord(R);
}

void TqzTuple::SaveToStream(QIODevice& S) const
{
    qz::BinaryWriter w(S);
    SaveToStream(w);
}

void TqzTuple::LoadFromStream(QIODevice& S)
{
    qz::BinaryReader r(S);
    LoadFromStream(r);
}

// =============================================================================================
// TqzTupleHysteresis

TqzTupleHysteresis::TqzTupleHysteresis()
    : TqzTupleHysteresis(1)
{
}

// The base starts empty because its constructor can only size FyVal; the Resize below then sizes
// all four arrays together.
TqzTupleHysteresis::TqzTupleHysteresis(int size)
    : TqzTuple(0)
{
    TqzTupleHysteresis::Resize(std::max(size, 0));
}

TqzTupleHysteresis::~TqzTupleHysteresis() = default;

double TqzTupleHysteresis::Hysteresis(int Index) const
{
    CheckIndex(Index);
    return FHysteresis[static_cast<size_t>(Index)];
}

// The width of the dead band of one element; a negative width is stored as 0, which switches the
// filter off.
void TqzTupleHysteresis::SetHysteresis(int Index, double Value)
{
    CheckIndex(Index);
    const auto k = static_cast<size_t>(Index);
    FHysteresis[k] = Value < 0 ? 0.0 : Value;
    // Forgets the direction, so if a band is set before the next value arrives, that value is
    // accepted whatever its size.
    if (Value == 0)
        FLastSlope[k] = 0;
}

int TqzTupleHysteresis::LastSlope(int Index) const
{
    CheckIndex(Index);
    return FLastSlope[static_cast<size_t>(Index)];
}

// Only the sign is kept: 7 is stored as 1.
void TqzTupleHysteresis::SetLastSlope(int Index, int Value)
{
    CheckIndex(Index);
    FLastSlope[static_cast<size_t>(Index)] = signOf(Value);
}

double TqzTupleHysteresis::yRaw(int Index) const
{
    CheckIndex(Index);
    return FyRaw[static_cast<size_t>(Index)];
}

// A preset of 0 makes every element accept its next input and take its direction from it; a
// nonzero preset applies the band at once.
void TqzTupleHysteresis::ClearSlopes(int preset)
{
    std::fill(FLastSlope.begin(), FLastSlope.end(), signOf(preset));
}

void TqzTupleHysteresis::Resize(int n)
{
    // Comes first because it raises for a negative count before any array is touched.
    TqzTuple::Resize(n);
    const auto size = static_cast<size_t>(n);
    FyRaw.resize(size, 0.0);
    FHysteresis.resize(size, 0.0);
    FLastSlope.resize(size, 0);
}

void TqzTupleHysteresis::SetyVal(int Index, double Value)
{
    CheckIndex(Index);
    const auto k = static_cast<size_t>(Index);
    double& y = FyVal[k];
    int32_t& s = FLastSlope[k];
    const double h = FHysteresis[k];
    // A comparison with a NaN on either side takes the input.
    const bool nan = std::isnan(Value) || std::isnan(y);
    // Without a band or a direction the input is taken as it is and sets the slope; an equal value
    // or a NaN leaves the slope at 0, so the next input is taken as well.
    if (!(h > 0) || s == 0) {
        s = signOf(Value - y);
        y = Value;
    } else if (nan) {
        // The comparisons further down are false for NaN, so a NaN in y would otherwise stay there
        // for good. The slope is kept.
        y = Value;
    } else if (s > 0) {
        if (Value > y) {
            y = Value;
        } else if (Value < y - h) {
            y = Value;
            s = -1;
        }
    } else {
        if (Value < y) {
            y = Value;
        } else if (Value > y + h) {
            y = Value;
            s = 1;
        }
    }
    // Records the input even when the band held y back, so yRaw and y can differ by up to h.
    FyRaw[k] = Value;
}

std::unique_ptr<TqzTuple> TqzTupleHysteresis::CreateCopy() const
{
    // The fresh tuple has bands of 0, so Assign passes the values through unfiltered before it
    // copies the bands.
    auto copy = std::make_unique<TqzTupleHysteresis>(Count());
    copy->Assign(this);
    return copy;
}

// The band widths stay; with the slopes at 0 the next input is accepted whatever its size.
void TqzTupleHysteresis::Zero()
{
    TqzTuple::Zero();
    std::fill(FyRaw.begin(), FyRaw.end(), 0.0);
    std::fill(FLastSlope.begin(), FLastSlope.end(), 0);
}

void TqzTupleHysteresis::Assign(const TPersistent* Source)
{
    if (Source == this)
        return;
    // Has to precede the copies below: it sets the count and, through SetyVal, overwrites FyRaw
    // and FLastSlope.
    TqzTuple::Assign(Source);
    if (const auto* other = qobject_cast<const TqzTupleHysteresis*>(Source)) {
        const size_t n = std::min(FyVal.size(), other->FyVal.size());
        std::copy_n(other->FyRaw.begin(), n, FyRaw.begin());
        std::copy_n(other->FHysteresis.begin(), n, FHysteresis.begin());
        std::copy_n(other->FLastSlope.begin(), n, FLastSlope.begin());
    }
}

void TqzTupleHysteresis::SaveToStream(qz::BinaryWriter& W) const
{
    const int n = Count();
    qz::WriteStreamMagic(W, MagicId, StreamVersion);
    SaveTupleRecord(W);
    qz::WriteDoubleArray(W, FyRaw, n);
    qz::WriteDoubleArray(W, FHysteresis, n);
    qz::WriteInt32Array(W, FLastSlope, n);
}

void TqzTupleHysteresis::LoadFromStream(qz::BinaryReader& R)
{
    const int32_t version = ReadMagic(R, MagicId);
    // Has to run before Count() is used below, since the lengths of the following arrays come from
    // this record.
    LoadTupleRecord(R);
    if (version > MaxStreamVersion)
        RaiseVersion(version);
    const int n = Count();
    qz::ReadDoubleArray(R, FyRaw, n);
    qz::ReadDoubleArray(R, FHysteresis, n);
    qz::ReadInt32Array(R, FLastSlope, n);
}

// =============================================================================================
// TqzTupleClassified

TqzTupleClassified::TqzTupleClassified()
    : TqzTupleClassified(1)
{
}

TqzTupleClassified::TqzTupleClassified(int size)
    : TqzTuple(0)
{
    TqzTupleClassified::Resize(std::max(size, 0));
}

TqzTupleClassified::~TqzTupleClassified() = default;

int TqzTupleClassified::C(int Index) const
{
    CheckIndex(Index);
    return FCategory[static_cast<size_t>(Index)];
}

// Shifts the current category to the previous one on every call, even for an equal value: setting
// 3 twice leaves both at 3, so changedC turns false.
void TqzTupleClassified::SetC(int Index, int Value)
{
    CheckIndex(Index);
    const auto k = static_cast<size_t>(Index);
    FPrevCategory[k] = FCategory[k];
    FCategory[k] = Value;
}

int TqzTupleClassified::prevC(int Index) const
{
    CheckIndex(Index);
    return FPrevCategory[static_cast<size_t>(Index)];
}

// Negative categories mean "none" and do not count as a change: from -1 to 2 is one, from 2 to -1
// is not.
bool TqzTupleClassified::changedC(int Index) const
{
    CheckIndex(Index);
    const auto k = static_cast<size_t>(Index);
    return FCategory[k] >= 0 && FCategory[k] != FPrevCategory[k];
}

void TqzTupleClassified::setSameC(int Index)
{
    CheckIndex(Index);
    FPrevCategory[static_cast<size_t>(Index)] = FCategory[static_cast<size_t>(Index)];
}

void TqzTupleClassified::ClearCategories()
{
    std::fill(FCategory.begin(), FCategory.end(), -1);
    std::fill(FPrevCategory.begin(), FPrevCategory.end(), -1);
}

// Unlike the hysteresis arrays, the categories are not kept: any resize sets them all back to -1.
void TqzTupleClassified::Resize(int n)
{
    TqzTuple::Resize(n);
    FCategory.assign(static_cast<size_t>(n), -1);
    FPrevCategory.assign(static_cast<size_t>(n), -1);
}

std::unique_ptr<TqzTuple> TqzTupleClassified::CreateCopy() const
{
    auto copy = std::make_unique<TqzTupleClassified>(Count());
    copy->Assign(this);
    return copy;
}

void TqzTupleClassified::Zero()
{
    TqzTuple::Zero();
    std::fill(FCategory.begin(), FCategory.end(), -1);
}

void TqzTupleClassified::Assign(const TPersistent* Source)
{
    if (Source == this)
        return;
    // Brings the count in line first, so the whole vectors copied below match FyVal in length.
    // From a source without categories only time and values are taken.
    TqzTuple::Assign(Source);
    if (const auto* other = qobject_cast<const TqzTupleClassified*>(Source)) {
        FCategory = other->FCategory;
        FPrevCategory = other->FPrevCategory;
    }
}

QString TqzTupleClassified::ToString() const
{
    return TqzTuple::ToString() + qz::Format(QStringLiteral(", Category(%s)"), joinedInts(FCategory))
        + qz::Format(QStringLiteral(", PrevCategory(%s)"), joinedInts(FPrevCategory));
}

void TqzTupleClassified::SaveToStream(qz::BinaryWriter& W) const
{
    const int n = Count();
    qz::WriteStreamMagic(W, MagicId, StreamVersion);
    SaveTupleRecord(W);
    qz::WriteInt32Array(W, FCategory, n);
    qz::WriteInt32Array(W, FPrevCategory, n);
}

void TqzTupleClassified::LoadFromStream(qz::BinaryReader& R)
{
    const int32_t version = ReadMagic(R, MagicId);
    LoadTupleRecord(R);
    if (version > MaxStreamVersion)
        RaiseVersion(version);
    // Valid only after LoadTupleRecord has set the count from the stream.
    const int n = Count();
    qz::ReadInt32Array(R, FCategory, n);
    qz::ReadInt32Array(R, FPrevCategory, n);
}

// =============================================================================================
// Factories and their registry

std::unique_ptr<TqzTuple> TqzTupleFactory::Provide() const
{
    // Gives null while no descriptor is set, so callers have to check the result.
    return Fdescriptor ? Fdescriptor() : nullptr;
}

namespace {

struct TupleRegistry {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<TqzTupleFactory>> factories; // key: the upper-case braced GUID

    TupleRegistry()
    {
        add(TqzTuple::MagicId, &qz::createTuple<TqzTuple>);
        add(TqzTupleHysteresis::MagicId, &qz::createTuple<TqzTupleHysteresis>);
        add(TqzTupleClassified::MagicId, &qz::createTuple<TqzTupleClassified>);
    }

    // Does not lock: RegisterTupleClass holds the mutex, and the constructor runs before other
    // threads can reach the object.
    void add(const QString& guidText, TqzTupleClass tupleClass)
    {
        // Parsing and formatting again gives one spelling per GUID, so a lower-case text finds the
        // same entry.
        const QString key = qz::GuidToText(qz::GuidFromText(guidText));
        // The first registration of a GUID wins and later ones are ignored, so the built-in
        // classes cannot be replaced.
        if (factories.count(key))
            return;
        auto f = std::make_unique<TqzTupleFactory>();
        f->SetDescriptor(tupleClass);
        factories.emplace(key, std::move(f));
    }
};

TupleRegistry& tupleRegistry()
{
    // Created on first use, which C++ guarantees to happen once even when several threads arrive
    // together.
    static TupleRegistry registry;
    return registry;
}

} // namespace

void RegisterTupleClass(const QString& guidText, TqzTupleClass tupleClass)
{
    TupleRegistry& r = tupleRegistry();
    std::lock_guard lock(r.mutex);
    r.add(guidText, tupleClass);
}

// Null for a text that is no GUID and for an unknown one. The pointer stays valid after the lock
// is released, because entries are neither removed nor replaced and the factory lives on the heap;
// the registry owns it.
const TqzTupleFactory* FindTupleFactory(const QString& guidText)
{
    QUuid guid;
    if (!qz::TryGuidFromText(guidText, guid))
        return nullptr;
    TupleRegistry& r = tupleRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(qz::GuidToText(guid));
    return it == r.factories.end() ? nullptr : it->second.get();
}
