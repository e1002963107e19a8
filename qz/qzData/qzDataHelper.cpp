/*
 * Converts between values of the data model and their stored or displayed forms, and keeps
 * process-wide debug values and options. Names come from two tables indexed by enum value and read
 * in both directions. The numeric and Boolean variant conversions sort the value by
 * qz::variantKind, apply one rule per kind and give 0 or false for kinds without a rule. Debug
 * values and options live in one registry, built on first use, whose lock the functions take
 * before they read or change it.
 */
#include "qz/qzData/qzDataHelper.h"

#include "base/ISO8601.h"
#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzUtils.h"
#include "qz/qzData/qzDataClasses.h"
#include "qz/qzData/qzVariantKind.h"

#include <QMutex>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

// In the order of TqzDataType.
const std::array<const char*, TqzDataTypeCount> kDataTypeNames = {
    "unsupported",
    "int8",
    "uint8",
    "uint64",
    "uint32",
    "uint16",
    "int64",
    "int32",
    "int16",
    "float",
    "double",
    "bool",
    "string",
    "gpsdata",
    "gpslocation",
    "candata",
    "candatafd",
    "jpg",
};

// In the order of TylfChannelType. A new entry also needs the literal 5 raised in ChannelTypeToStr
// and StrToChannelType, which bound their table access with it.
const std::array<const char*, 5> kChannelTypeNames = { "unsupported", "scalar", "vector", "matrix", "binary" };

// The debug values and the option set are process-wide; the counters of data buffers may be
// touched from reader threads, so both sit behind one lock.
struct DebugRegistry {
    QMutex lock;
    std::vector<std::unique_ptr<TqzDebugValue>> values;
    std::set<TqzDataGlobalOption> options;

    DebugRegistry()
    {
        // Both counters start as int 0, so stepped counts them in its int branch and their type
        // stays int.
        add(QStringLiteral("databuffercreatecount"), QStringLiteral("Anzahl erzeugter TqzDataBuffer Objekte"), 0);
        add(QStringLiteral("databufferreleasecount"), QStringLiteral("Anzahl freigegebener TqzDataBuffer Objekte"), 0);
    }
    // Takes no lock itself: the constructor runs before anyone else can reach the registry, and
    // RegisterDebugValue already holds the lock. A name that exists is appended again, not
    // replaced.
    void add(const QString& name, const QString& caption, const QVariant& value)
    {
        values.push_back(std::make_unique<TqzDebugValue>(TqzDebugValue { name, caption, value }));
    }
};

// A function-local static is built on the first call, and the language makes that thread-safe, so
// other static initialisers can use the registry too.
DebugRegistry& registry()
{
    static DebugRegistry r;
    return r;
}

bool isNumeric(const QVariant& v)
{
    const auto kind = qz::variantKind(v);
    return kind == qz::VariantKind::Integer || kind == qz::VariantKind::Float;
}

// Keeps a float a double and an int an int; other integer kinds widen to 64 bits, so an unsigned
// 32-bit value comes back as qlonglong.
QVariant stepped(const QVariant& v, int step)
{
    if (qz::variantKind(v) == qz::VariantKind::Float)
        return v.toDouble() + step;
    if (v.typeId() == QMetaType::Int)
        return v.toInt() + step;
    return QVariant::fromValue<qlonglong>(v.toLongLong() + step);
}

} // namespace

QString TqzDataHelper::DataTypeToStr(TqzDataType ADataType)
{
    // An enum variable can hold a number outside its enumerators, for instance one cast from a
    // file, so the range is checked before the table is indexed.
    if (ADataType < 0 || ADataType >= TqzDataTypeCount)
        return QString::fromLatin1(kDataTypeNames[odtUnknown]);
    return QString::fromLatin1(kDataTypeNames[ADataType]);
}

// Matching "unsupported" at index 0 and finding no match give the same result, odtUnknown.
TqzDataType TqzDataHelper::StrToDataType(const QString& ADataType)
{
    for (int i = 0; i < TqzDataTypeCount; ++i) {
        if (ADataType.compare(QLatin1String(kDataTypeNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<TqzDataType>(i);
    }
    return odtUnknown;
}

int TqzDataHelper::DataElementSize(TqzDataType DataType)
{
    switch (DataType) {
    case odtInt8:
    case odtUInt8:
    case odtBool:
        return 1;
    case odtUint16:
    case odtInt16:
        return 2;
    case odtUint32:
    case odtInt32:
    case odtFloat:
        return 4;
    case odtUint64:
    case odtInt64:
    case odtDouble:
        return 8;
    case odtGPS:
        return 24;
    // Types without a fixed element size here, such as strings, CAN messages and JPG images, give
    // 0, so check the result before dividing by it.
    default:
        return 0;
    }
}

QString TqzDataHelper::ChannelTypeToStr(TylfChannelType AChannelType)
{
    const int i = static_cast<int>(AChannelType);
    return QString::fromLatin1(kChannelTypeNames[i >= 0 && i < 5 ? i : 0]);
}

TylfChannelType TqzDataHelper::StrToChannelType(const QString& AChannelType)
{
    // Starts at 1 because the text at index 0 stands for the same value that a miss returns.
    for (int i = 1; i < 5; ++i) {
        if (AChannelType == QLatin1String(kChannelTypeNames[i]))
            return static_cast<TylfChannelType>(i);
    }
    return ylfctNotSupported;
}

TDateTime TqzDataHelper::TimestampToDateTime(TqzTimestamp aTimestamp)
{
    return qz::UnixNsToDateTime(aTimestamp);
}

TqzTimestamp TqzDataHelper::DateTimeToTimestamp(TDateTime aDateTime)
{
    return qz::DateTimeToUnixNs(aDateTime);
}

// Scales in long double and rounds to the nearest nanosecond instead of cutting off: 1.5 gives
// 1500000000.
TqzTimestamp TqzDataHelper::SecondsToTimestamp(double aSeconds)
{
    return static_cast<TqzTimestamp>(std::llrint(static_cast<long double>(aSeconds) * 1e9L));
}

// The bias is in minutes, hence the factor of 60 * 10^9. For 12:00 with zone +02:00 it is -120,
// which takes 7200 * 10^9 ns off and gives 10:00 UTC.
TqzTimestamp TqzDataHelper::ISOTimeToTimestamp(const QString& aISODate)
{
    int bias = 0;
    const TDateTime local = IsoStrToDateTime(aISODate, bias);
    // UTC = local time + bias; added in whole nanoseconds so that no precision is lost.
    return DateTimeToTimestamp(local) + static_cast<TqzTimestamp>(bias) * 60'000'000'000LL;
}

QString TqzDataHelper::TimestampToISOTime(TqzTimestamp aTimestamp)
{
    return FormatIsoDateTime(
        iffDate | iffTime | iffMilliseconds | iffTimeZone, 0, 0, TimestampToDateTime(aTimestamp), 1);
}

// Works in three steps whose order matters: drop forbidden characters, trim the ends, then turn
// inner blanks into "_". " Speed (km/h) " becomes " Speed kmh ", "Speed kmh" and finally
// "Speed_kmh". The result is empty when nothing usable is left.
QString TqzDataHelper::GetValidChannelname(const QString& S)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        const char16_t u = c.unicode();
        const bool dropped = u == 34 || u == 39 || (u >= 40 && u <= 44) || u == 47 || (u >= 58 && u <= 63)
            || (u >= 91 && u <= 93) || u == 124;
        if (!dropped)
            r.append(c);
    }
    // Trim blanks and control characters at both ends.
    qsizetype b = 0;
    qsizetype e = r.size();
    while (b < e && r.at(b).unicode() <= 32)
        ++b;
    while (e > b && r.at(e - 1).unicode() <= 32)
        --e;
    // Trimmed after the dropping, which can expose blanks at the ends, and before the replacement,
    // which would turn those blanks into underscores.
    r = r.mid(b, e - b);
    r.replace(QLatin1Char(' '), QLatin1Char('_'));
    return r;
}

QStringList TqzDataHelper::GetNameParts(const QString& Fullname)
{
    QStringList parts;
    qz::SplitToStrings(Fullname, QLatin1Char('.'), parts);
    return parts;
}

QString TqzDataHelper::GetShortName(const QString& Fullname)
{
    // last() needs at least one part, so an empty name returns before the split. "a.b.c" gives
    // "c".
    if (Fullname.isEmpty())
        return {};
    return GetNameParts(Fullname).last();
}

QString TqzDataHelper::FloatToStr(double Value)
{
    // The decimals are chosen from the magnitude, so -0.5 and 0.5 are written with the same number
    // of them.
    return qz::formatAdaptive(Value, qz::adaptiveDecimals(std::fabs(Value)));
}

QString TqzDataHelper::VarToString(const QVariant& V)
{
    return qz::variantDisplayText(V, [](double d) { return FloatToStr(d); });
}

double TqzDataHelper::VarToFloat(const QVariant& V)
{
    using qz::VariantKind;
    switch (qz::variantKind(V)) {
    case VariantKind::Integer:
    case VariantKind::Float:
        return V.toDouble();
    case VariantKind::DateTime:
        return qz::variantDateTime(V);
    case VariantKind::String:
    case VariantKind::ByteString:
        return qz::textToFloat(qz::variantText(V));
    // True is 65535 here but -1 in VarToInt, so the two results for a Boolean must not be compared
    // with each other.
    case VariantKind::Boolean:
        return V.toBool() ? 65535.0 : 0.0;
    default:
        return 0;
    }
}

int64_t TqzDataHelper::VarToInt(const QVariant& V)
{
    using qz::VariantKind;
    switch (qz::variantKind(V)) {
    case VariantKind::Integer:
        return V.toLongLong();
    case VariantKind::Float:
        return qz::roundToInt64(V.toDouble());
    case VariantKind::DateTime:
        return qz::roundToInt64(qz::variantDateTime(V));
    case VariantKind::String:
    case VariantKind::ByteString:
        return qz::textToInt(qz::variantText(V));
    case VariantKind::Boolean:
        return V.toBool() ? -1 : 0;
    default:
        return 0;
    }
}

bool TqzDataHelper::VarToBool(const QVariant& V)
{
    using qz::VariantKind;
    switch (qz::variantKind(V)) {
    case VariantKind::Integer:
        return V.toLongLong() != 0;
    case VariantKind::Float:
    case VariantKind::DateTime: {
        const double d = qz::variantKind(V) == VariantKind::Float ? V.toDouble() : qz::variantDateTime(V);
        return d > 1.0 || d < -10.0;
    }
    case VariantKind::String:
    case VariantKind::ByteString:
        return qz::textToInt(qz::variantText(V)) != 0;
    case VariantKind::Boolean:
        return V.toBool();
    default:
        return false;
    }
}

void TqzDataHelper::RegisterDebugValue(const QString& Name, const QString& Caption, const QVariant& Value)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.add(Name, Caption, Value);
}

QVariant TqzDataHelper::GetDebugValue(const QString& Name)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    // Searches from the back, so the latest registration of a name wins. After registering 1 and
    // then 5 under one name, this returns 5.
    for (auto it = r.values.rbegin(); it != r.values.rend(); ++it) {
        if ((*it)->Name == Name)
            return (*it)->Value;
    }
    // An unknown name reads as int 0, which a caller cannot tell from a registered 0.
    return 0;
}

// Writes to every entry with that name, and adds none when the name is unknown.
void TqzDataHelper::SetDebugValue(const QString& Name, const QVariant& Value)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    for (auto& v : r.values) {
        if (v->Name == Name)
            v->Value = Value;
    }
}

void TqzDataHelper::IncDebugValue(const QString& Name)
{
    const QVariant v = GetDebugValue(Name);
    // Texts, Booleans and other non-numeric values stay as they are. An unknown name reads as 0
    // and passes this test, but SetDebugValue then finds no entry to change.
    if (isNumeric(v))
        SetDebugValue(Name, stepped(v, 1));
}

void TqzDataHelper::DecDebugValue(const QString& Name)
{
    const QVariant v = GetDebugValue(Name);
    if (isNumeric(v))
        SetDebugValue(Name, stepped(v, -1));
}

void TqzDataHelper::SetGlobalOption(TqzDataGlobalOption Option)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    // Options form a set and are not counted: after two calls for one option, a single
    // DeleteGlobalOption clears it.
    r.options.insert(Option);
}

void TqzDataHelper::DeleteGlobalOption(TqzDataGlobalOption Option)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.options.erase(Option);
}

bool TqzDataHelper::CheckGlobalOption(TqzDataGlobalOption Option)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    return r.options.count(Option) != 0;
}
