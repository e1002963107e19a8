/*
 * Gives one Qt property of an object a kind, typed accessors and a text form that can be written
 * and read back. The constructor derives the kind from the property's meta type, and the accessors
 * branch on it. Texts leave through GetStringValue and enter through SetStringValue, which hands
 * them to setFromText; from there values reach the object through setOrdinal, SetAsFloat or write.
 * Set members and the type of a variant appear as emulated child properties that have no Qt
 * property of their own and work through their parent. Whether numbers and dates use the ISO or
 * the locale form is decided by the owning list.
 */
#include "base/qzPropertyList.h"

#include "base/ISO8601.h"
#include "base/qzFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QString kInvalidValue = QStringLiteral("Invalid property value.");

// Conversion failures share this one exception, which SetStringValue passes on unchanged.
[[noreturn]] void invalid()
{
    throw EqzPropertyException(kInvalidValue);
}

// Folds just the letters A to Z, independent of the locale; other characters must have the same
// Latin-1 code.
bool sameAsciiCi(const QString& a, const char* b)
{
    const qsizetype n = qsizetype(std::strlen(b));
    if (a.size() != n)
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode();
        ushort y = uchar(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = ushort(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = ushort(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// An integer text: decimal with an optional "-", or hexadecimal after "0x".
bool parseInteger(const QString& s, qint64& v, bool& negative)
{
    negative = false;
    bool ok = false;
    // A bare "0x" is too short for this branch and fails below at the "x".
    if (s.size() > 2 && s.at(0) == QLatin1Char('0') && (s.at(1) == QLatin1Char('x') || s.at(1) == QLatin1Char('X'))) {
        // All 64 bits are accepted, so sixteen F digits give -1 while negative stays false.
        const quint64 u = s.mid(2).toULongLong(&ok, 16);
        v = qint64(u);
        return ok && !s.contains(QLatin1Char('-')) && !s.contains(QLatin1Char('+'));
    }
    // toLongLong would skip surrounding blanks; this loop refuses them. An empty text passes the
    // loop and fails in the conversion.
    for (const QChar c : s)
        if (!(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+')))
            return false;
    v = s.toLongLong(&ok, 10);
    negative = s.startsWith(QLatin1Char('-'));
    return ok;
}

// Enumerations and sets are stored in the width of their C++ type.
qint64 rawOrdinal(const QVariant& v)
{
    // The bytes are read as a signed number of the type's own width and sign-extended: a one-byte
    // 0xFF gives -1. Widths not listed give 0.
    const void* p = v.constData();
    switch (v.metaType().sizeOf()) {
    case 1:
        return *static_cast<const qint8*>(p);
    case 2:
        return *static_cast<const qint16*>(p);
    case 4:
        return *static_cast<const qint32*>(p);
    case 8:
        return *static_cast<const qint64*>(p);
    default:
        return 0;
    }
}

QVariant rawVariant(QMetaType t, qint64 v)
{
    // QVariant copies as many bytes as the type has from the given address, so the value is first
    // narrowed to a variable of exactly that width. The default branch passes the qint64 itself
    // and therefore suits 8-byte types.
    switch (t.sizeOf()) {
    case 1: {
        const qint8 x = qint8(v);
        return QVariant(t, &x);
    }
    case 2: {
        const qint16 x = qint16(v);
        return QVariant(t, &x);
    }
    case 4: {
        const qint32 x = qint32(v);
        return QVariant(t, &x);
    }
    default:
        return QVariant(t, &v);
    }
}

// The members of a set: the single-bit values of the flag enumeration, lowest first.
struct SetMember {
    // Position of the bit, 0 to 31, not its value.
    int bit;
    // Points into the static strings of the meta object and is not owned.
    const char* name;
};

std::vector<SetMember> setMembers(const QMetaEnum& e)
{
    std::vector<SetMember> m;
    for (int i = 0; i < e.keyCount(); ++i) {
        const quint32 v = quint32(e.value(i));
        // A value with one bit set shares no bit with its predecessor: 4 & 3 is 0, so 4 is a
        // member with bit 2, while 6 & 5 is 4, so the combination 6 is left out. Zero must be
        // excluded, as the loop below would find no bit to stop at.
        if (v != 0 && (v & (v - 1)) == 0) {
            int bit = 0;
            while (!(v & (1u << bit)))
                ++bit;
            m.push_back({ bit, e.key(i) });
        }
    }
    // MaxValue relies on this order to find the highest bit at the end. Names that share a bit
    // keep their declaration order.
    std::stable_sort(m.begin(), m.end(), [](const SetMember& a, const SetMember& b) { return a.bit < b.bit; });
    return m;
}

// The value of an enumeration's name ("False"/"True" for a Boolean), ignoring case; false when
// no name matches.
bool enumValueOf(bool isBoolean, const QMetaEnum& e, const QString& name, qint64& v)
{
    // A Boolean has no meta enumeration, so e is not consulted for it.
    if (isBoolean) {
        if (sameAsciiCi(name, "False")) {
            v = 0;
            return true;
        }
        if (sameAsciiCi(name, "True")) {
            v = 1;
            return true;
        }
        return false;
    }
    for (int i = 0; i < e.keyCount(); ++i)
        if (sameAsciiCi(name, e.key(i))) {
            v = e.value(i);
            return true;
        }
    return false;
}

// The kinds whose value is an ordinal number.
bool isOrdinalKind(TTypeKind kind)
{
    // Gates AsInteger and SetAsInteger, which leave the remaining kinds out of ordinal access.
    switch (kind) {
    case tkInteger:
    case tkInt64:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet:
        return true;
    default:
        return false;
    }
}

// A floating-point property's text: "." in the ISO form, else the locale's separator. A single
// (float) value needs no more than 15 digits to read back to the same single.
QString floatText(double v, bool iso, bool single = false)
{
    const QChar separator = iso ? QChar(QLatin1Char('.')) : qz::FormatSettings::current().DecimalSeparator;
    if (single) {
        // Works on a copy, so changing the separator does not touch the current settings.
        qz::FormatSettings fs = qz::FormatSettings::current();
        fs.DecimalSeparator = separator;
        return qz::FloatToStr(v, fs);
    }
    return qz::PropertyFloatToStr(v, separator);
}

qz::FormatSettings isoSettings()
{
    qz::FormatSettings fs = qz::FormatSettings::current();
    fs.DecimalSeparator = QLatin1Char('.');
    return fs;
}

bool tryFloat(const QString& s, double& v, bool iso)
{
    // The ISO form is tried first, then the locale form, so a list in ISO mode can still read
    // texts written with the locale's separator.
    if (iso && qz::TryStrToFloat(s, v, isoSettings()))
        return true;
    return qz::TryStrToFloat(s, v, qz::FormatSettings::current());
}

// A time of day in the locale form: hours, minutes and optional seconds with the time separator.
bool tryLocaleTime(const QString& s, double& v)
{
    // With ":" as separator, "12:30" gives hours 12, minutes 30 and seconds 0. Whether the numbers
    // form a time is left to TryEncodeTime.
    const QStringList parts = s.trimmed().split(qz::FormatSettings::current().TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int f[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        f[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return qz::TryEncodeTime(f[0], f[1], f[2], 0, v);
}

// Inclusive lower limit of the dates that GetStringValue writes as a calendar date.
constexpr double kMinDate = -693593.0; // 0001-01-01
// Exclusive upper limit: this value itself is already written as a plain number.
constexpr double kMaxDate = 2958466.0; // 10000-01-01

const QMetaType& dateTimeType()
{
    static const QMetaType t = QMetaType::fromType<qz::DateTimeValue>();
    return t;
}

} // namespace

namespace qz {

QString PropertyFloatToStr(double v, QChar decimalSeparator)
{
    FormatSettings fs = FormatSettings::current();
    fs.DecimalSeparator = decimalSeparator;
    // Stored texts keep every double: save, load and save again give the same file.
    return FloatToStrExact(v, fs);
}

// Types without an entry here, such as a 64-bit integer, give an empty name.
QString VariantTypeName(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("Unassigned");
    switch (v.metaType().id()) {
    case QMetaType::Nullptr:
        return QStringLiteral("Null");
    case QMetaType::Short:
        return QStringLiteral("Smallint");
    case QMetaType::Int:
        return QStringLiteral("Integer");
    case QMetaType::Float:
        return QStringLiteral("Single");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::QDateTime:
        return QStringLiteral("Date");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::UChar:
        return QStringLiteral("Byte");
    case QMetaType::QString:
        return QStringLiteral("String");
    default:
        // The id of a declared type is assigned at run time, so it cannot be a case label.
        if (v.metaType() == dateTimeType())
            return QStringLiteral("Date");
        return QString();
    }
}

} // namespace qz

// ---------------------------------------------------------------------------------------------
// TqzProperty

TqzProperty::TqzProperty(TqzPropertyList* owner, QObject* root, QObject* instance, int propertyIndex)
    : m_owner(owner)
    , m_root(root)
    , m_instance(instance)
    , m_prop(instance->metaObject()->property(propertyIndex))
{
    m_name = QString::fromLatin1(m_prop.name());
    const QMetaType mt = m_prop.metaType();
    // Flags count as an enumeration type too; the enumerator tells the two apart.
    if (m_prop.isEnumType()) {
        m_enum = m_prop.enumerator();
        m_kind = m_enum.isFlag() ? tkSet : tkEnumeration;
    } else {
        switch (mt.id()) {
        case QMetaType::Bool:
            m_kind = tkEnumeration;
            m_bool = true;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            m_kind = tkInteger;
            break;
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            m_kind = tkInt64;
            break;
        case QMetaType::Char:
            m_kind = tkChar;
            break;
        case QMetaType::QChar:
            m_kind = tkWChar;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            m_kind = tkFloat;
            break;
        case QMetaType::QString:
            m_kind = tkUString;
            break;
        case QMetaType::QStringList:
            m_kind = tkClass;
            m_stringList = true;
            break;
        case QMetaType::QVariant:
            m_kind = tkVariant;
            break;
        case QMetaType::QUuid:
            m_kind = tkRecord;
            break;
        default:
            // The date kind is 1 for date-time, 2 for date and 3 for time of day; 0 marks a plain
            // floating-point number. It selects the wrapper type in AsFloat and SetAsFloat and the
            // text form in GetStringValue and setFromText.
            if (mt == QMetaType::fromType<qz::DateTimeValue>()) {
                m_kind = tkFloat;
                m_dateKind = 1;
            } else if (mt == QMetaType::fromType<qz::DateValue>()) {
                m_kind = tkFloat;
                m_dateKind = 2;
            } else if (mt == QMetaType::fromType<qz::TimeValue>()) {
                m_kind = tkFloat;
                m_dateKind = 3;
            } else if (mt.flags() & QMetaType::PointerToQObject) {
                m_kind = tkClass;
            } else if (mt.flags() & QMetaType::IsEnumeration) {
                // An enumeration Qt has no names for is handled as an integer; ordinal and
                // setOrdinal test the same flag to access its raw bytes.
                m_kind = tkInteger;
            }
        }
    }

    // The kind and the enumerator must be settled by now, because AddEmulated reads both. The root
    // must be set before that call as well, since it is passed on to the children.
    if (m_kind == tkSet || m_kind == tkVariant) {
        m_properties = std::make_unique<TqzPropertyList>(this);
        m_properties->m_root = root;
        m_properties->m_instance = instance;
        m_properties->AddEmulated(*this);
    } else if (m_kind == tkClass && !m_stringList && Level() < 16) {
        // Reading the object runs the property's getter during construction. Only plain objects
        // get a nested list here, not persistent ones or owning lists, and the level limit keeps
        // objects that refer to each other from nesting without end.
        QObject* o = AsObject();
        if (o && !qobject_cast<TPersistent*>(o) && !qobject_cast<qz::ObjectListBase*>(o)) {
            m_properties = std::make_unique<TqzPropertyList>(this);
            m_properties->SetRoot(root);
            m_properties->SetInstance(o);
        }
    }
}

TqzProperty::TqzProperty(TqzPropertyList* owner, QObject* root, QObject* instance, const TqzProperty& parent,
    Emulation emulation, int member)
    : m_owner(owner)
    , m_root(root)
    , m_instance(instance)
    , m_emulation(emulation)
    , m_parent(&parent)
    , m_member(member)
{
    // The Qt property stays unset in an emulated property, so methods test the emulation before
    // they use it. The parent is kept by address; it owns the list that holds this child and so
    // outlives it.
    if (emulation == Emulation::SetMember) {
        m_kind = tkEnumeration;
        m_bool = true;
        for (const SetMember& s : setMembers(parent.m_enum))
            if (s.bit == member)
                m_name = QString::fromLatin1(s.name);
    } else {
        // The unknown kind keeps the variant's type out of ordinal and float access; its text
        // comes from the parent's value.
        m_kind = tkUnknown;
        m_name = QStringLiteral("Type");
    }
}

TqzProperty::~TqzProperty() = default;

TqzProperty* TqzProperty::OwnerProperty() const
{
    return m_owner ? m_owner->Owner() : nullptr;
}

int TqzProperty::Level() const
{
    return m_owner ? m_owner->Level() : 0;
}

QString TqzProperty::FullName() const
{
    // Walks from the inside out: a member "a" of the set "Options" becomes "Options.a".
    QString s = m_name;
    for (const TqzProperty* p = OwnerProperty(); p; p = p->OwnerProperty())
        s = p->m_name + QLatin1Char('.') + s;
    return s;
}

QString TqzProperty::TypeName() const
{
    // The emulations come first, because the end of the method asks the Qt property. The type
    // entry of a variant has no type name.
    if (m_emulation == Emulation::SetMember)
        return QStringLiteral("Boolean");
    if (m_emulation == Emulation::VariantType)
        return QString();
    switch (m_dateKind) {
    case 1:
        return QStringLiteral("TDateTime");
    case 2:
        return QStringLiteral("TDate");
    case 3:
        return QStringLiteral("TTime");
    default:
        break;
    }
    if (m_bool)
        return QStringLiteral("Boolean");
    if (m_stringList)
        return QStringLiteral("TStrings");
    if (m_kind == tkEnumeration || m_kind == tkSet)
        return QString::fromLatin1(m_enum.name());
    return QString::fromLatin1(m_prop.typeName());
}

// Any other kind answers ftSingle, so the result means something just for floats. The three date
// types count as double.
TFloatType TqzProperty::FloatType() const
{
    if (m_kind != tkFloat)
        return ftSingle;
    return m_prop.metaType().id() == QMetaType::Float ? ftSingle : ftDouble;
}

qint64 TqzProperty::MinValue() const
{
    if (m_bool)
        return 0;
    if (m_kind == tkEnumeration) {
        // Starts at the far end so that the first key replaces it; without keys the result is 0.
        qint64 m = std::numeric_limits<qint64>::max();
        for (int i = 0; i < m_enum.keyCount(); ++i)
            m = std::min<qint64>(m, m_enum.value(i));
        return m_enum.keyCount() ? m : 0;
    }
    // The limits of a set are bit numbers, not values of the whole set.
    if (m_kind == tkSet)
        return 0;
    if (m_kind == tkChar || m_kind == tkWChar)
        return 0;
    if (m_kind == tkInteger || m_kind == tkInt64) {
        switch (m_prop.metaType().id()) {
        case QMetaType::Int:
            return std::numeric_limits<int>::min();
        case QMetaType::Short:
            return std::numeric_limits<short>::min();
        case QMetaType::SChar:
            return std::numeric_limits<signed char>::min();
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return 0;
        // Reached by enumerations treated as integers, which get the range of int, and by the
        // signed 64-bit types.
        default:
            return m_kind == tkInteger ? std::numeric_limits<int>::min() : std::numeric_limits<qint64>::min();
        }
    }
    return 0;
}

qint64 TqzProperty::MaxValue() const
{
    if (m_bool)
        return 1;
    if (m_kind == tkEnumeration) {
        qint64 m = std::numeric_limits<qint64>::min();
        for (int i = 0; i < m_enum.keyCount(); ++i)
            m = std::max<qint64>(m, m_enum.value(i));
        return m_enum.keyCount() ? m : 0;
    }
    if (m_kind == tkSet) {
        const auto members = setMembers(m_enum);
        // The members are sorted, so the last one has the highest bit.
        return members.empty() ? 0 : members.back().bit;
    }
    if (m_kind == tkChar)
        return 255;
    if (m_kind == tkWChar)
        return 65535;
    if (m_kind == tkInteger || m_kind == tkInt64) {
        switch (m_prop.metaType().id()) {
        case QMetaType::Int:
            return std::numeric_limits<int>::max();
        case QMetaType::UInt:
            return std::numeric_limits<unsigned>::max();
        case QMetaType::Short:
            return std::numeric_limits<short>::max();
        case QMetaType::UShort:
            return std::numeric_limits<unsigned short>::max();
        case QMetaType::SChar:
            return std::numeric_limits<signed char>::max();
        case QMetaType::UChar:
            return std::numeric_limits<unsigned char>::max();
        // Unsigned 64-bit types also end here and are capped at the largest qint64, the most this
        // return type can hold. setFromText reads them on a path of their own that does not use
        // this limit.
        default:
            return m_kind == tkInteger ? std::numeric_limits<int>::max() : std::numeric_limits<qint64>::max();
        }
    }
    return 0;
}

// Counts the span from lowest to highest value, not the names: an enumeration with just the values
// 1 and 4 gives 4.
int TqzProperty::EnumCount() const
{
    return m_kind == tkEnumeration ? int(MaxValue() - MinValue() + 1) : 0;
}

bool TqzProperty::IsStored() const
{
    return Emulated() || m_prop.isStored();
}

bool TqzProperty::IsReadable() const
{
    return Emulated() || m_prop.isReadable();
}

bool TqzProperty::IsWritable() const
{
    // Writing a member rewrites the parent's whole set, so the parent decides.
    return Emulated() ? m_parent->IsWritable() : m_prop.isWritable();
}

const void* TqzProperty::GetProc() const
{
    if (Emulated() || !m_prop.isReadable())
        return nullptr;
    // An identity to compare, not an address to call or read through. Getters use even offsets
    // from the meta object and setters odd ones: the property with index 5 gives 10 here and 11 in
    // SetProc.
    return reinterpret_cast<const char*>(m_prop.enclosingMetaObject()) + 2 * m_prop.propertyIndex();
}

const void* TqzProperty::SetProc() const
{
    if (Emulated() || !m_prop.isWritable())
        return nullptr;
    return reinterpret_cast<const char*>(m_prop.enclosingMetaObject()) + 2 * m_prop.propertyIndex() + 1;
}

// A value without a name gives an empty text.
QString TqzProperty::Names(qint64 value) const
{
    if (m_bool)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    if (m_kind == tkEnumeration)
        return QString::fromLatin1(m_enum.valueToKey(int(value)));
    return QString();
}

// Accepts a name or a decimal number. A text that is neither gives -1, and a property that is no
// enumeration gives 0.
qint64 TqzProperty::Values(const QString& name) const
{
    if (m_kind != tkEnumeration)
        return 0;
    qint64 v = 0;
    if (enumValueOf(m_bool, m_enum, name, v))
        return v;
    bool ok = false;
    v = name.toLongLong(&ok);
    return ok ? v : -1;
}

void TqzProperty::ValuesList(QStringList& values) const
{
    // Cleared first, so kinds without named values, sets included, return an empty list.
    values.clear();
    if (m_emulation == Emulation::VariantType) {
        for (const char* n : { "Unassigned", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date",
                 "OleStr", "Boolean", "Unknown", "Byte", "String" })
            values << QString::fromLatin1(n);
    } else if (m_bool) {
        values << QStringLiteral("False") << QStringLiteral("True");
    } else if (m_kind == tkEnumeration) {
        for (int i = 0; i < m_enum.keyCount(); ++i)
            values << QString::fromLatin1(m_enum.key(i));
    }
}

QVariant TqzProperty::read() const
{
    return m_prop.read(m_instance);
}

void TqzProperty::write(const QVariant& v)
{
    // A property that cannot be written and a value that Qt refuses end in the same exception.
    if (!m_prop.isWritable() || !m_prop.write(m_instance, v))
        invalid();
}

bool TqzProperty::isoFormat() const
{
    // Without an owning list the locale form applies.
    return m_owner && m_owner->IsoFormat();
}

qint64 TqzProperty::ordinal() const
{
    // Shifts the member's bit down to position 0: with the set value 6, bit 1 gives 3 & 1 = 1 and
    // bit 0 gives 6 & 1 = 0.
    if (m_emulation == Emulation::SetMember)
        return (m_parent->ordinal() >> m_member) & 1;
    if (m_kind == tkEnumeration && !m_bool)
        return rawOrdinal(read());
    if (m_kind == tkSet)
        return rawOrdinal(read());
    const QVariant v = read();
    if (m_kind == tkWChar)
        return v.value<QChar>().unicode();
    // Goes through uchar so that codes above 127 stay positive: 0xE4 gives 228, which fits the
    // range 0 to 255 of MaxValue.
    if (m_kind == tkChar)
        return uchar(v.value<char>());
    if (m_prop.metaType().flags() & QMetaType::IsEnumeration)
        return rawOrdinal(v);
    return v.toLongLong();
}

void TqzProperty::setOrdinal(qint64 v)
{
    if (m_emulation == Emulation::SetMember) {
        // The parent is held as const, but changing a member means writing the parent's set.
        auto* parent = const_cast<TqzProperty*>(m_parent);
        const qint64 bit = qint64(1) << m_member;
        // Reads the current set and changes one bit, so the others survive. From 5, setting bit 1
        // gives 7 and clearing bit 2 gives 1.
        parent->setOrdinal(v ? (parent->ordinal() | bit) : (parent->ordinal() & ~bit));
        return;
    }
    const QMetaType mt = m_prop.metaType();
    // These types are written through their raw bytes, cut to the type's width without a range
    // test; setFromText tests enumerations and integers beforehand.
    if (m_kind == tkSet || (m_kind == tkEnumeration && !m_bool) || (mt.flags() & QMetaType::IsEnumeration))
        write(rawVariant(mt, v));
    else if (m_bool)
        write(QVariant(v != 0));
    else if (m_kind == tkWChar)
        write(QVariant::fromValue(QChar(char16_t(v))));
    else if (m_kind == tkChar)
        write(QVariant::fromValue(char(v)));
    else {
        // The number is converted to the property's own type before it is written.
        QVariant x(v);
        if (!x.convert(mt))
            invalid();
        write(x);
    }
}

qint64 TqzProperty::AsInteger() const
{
    if (isOrdinalKind(m_kind))
        return ordinal();
    // An object gives its address as a number, so AsBoolean is true for any object that is set.
    if (m_kind == tkClass)
        return qint64(reinterpret_cast<quintptr>(AsObject()));
    return 0;
}

// Kinds without an ordinal ignore the call. The range is not tested here, so callers keep v
// between MinValue and MaxValue for numbers and enumerations.
void TqzProperty::SetAsInteger(qint64 v)
{
    if (isOrdinalKind(m_kind))
        setOrdinal(v);
}

QChar TqzProperty::AsChar() const
{
    return (m_kind == tkChar || m_kind == tkWChar) ? QChar(char16_t(ordinal())) : QChar();
}

void TqzProperty::SetAsChar(QChar c)
{
    if (m_kind == tkChar || m_kind == tkWChar)
        setOrdinal(c.unicode());
}

bool TqzProperty::AsBoolean() const
{
    return AsInteger() != 0;
}

void TqzProperty::SetAsBoolean(bool v)
{
    SetAsInteger(v ? 1 : 0);
}

double TqzProperty::AsFloat() const
{
    if (m_kind != tkFloat)
        return 0;
    const QVariant v = read();
    // The wrapper types are read as themselves; their conversion operator then yields the double.
    switch (m_dateKind) {
    case 1:
        return v.value<qz::DateTimeValue>();
    case 2:
        return v.value<qz::DateValue>();
    case 3:
        return v.value<qz::TimeValue>();
    default:
        return v.toDouble();
    }
}

void TqzProperty::SetAsFloat(double v)
{
    if (m_kind != tkFloat)
        return;
    // Mirrors AsFloat: the value is wrapped in the declared type before it is written.
    switch (m_dateKind) {
    case 1:
        write(QVariant::fromValue(qz::DateTimeValue(v)));
        break;
    case 2:
        write(QVariant::fromValue(qz::DateValue(v)));
        break;
    case 3:
        write(QVariant::fromValue(qz::TimeValue(v)));
        break;
    default:
        if (m_prop.metaType().id() == QMetaType::Float)
            write(QVariant(float(v)));
        else
            write(QVariant(v));
    }
}

TDateTime TqzProperty::AsDate() const
{
    // Cuts towards zero, so -1.25 belongs to day -1, not -2.
    return std::trunc(AsFloat());
}

TDateTime TqzProperty::AsTime() const
{
    const double v = AsFloat();
    // The fraction counts forward from midnight for negative dates as well: 45322.75 gives 0.75
    // (18:00), and -1.25 gives 0.25 (06:00).
    return std::fabs(v - std::trunc(v));
}

void TqzProperty::SetAsString(const QString& v)
{
    // An equal text is not written again, which spares the object a call of its setter. A property
    // that cannot be read is written without the comparison.
    if (IsReadable() && GetStringValue() == v)
        return;
    SetStringValue(v);
}

QVariant TqzProperty::AsVariant() const
{
    if (Emulated())
        return m_emulation == Emulation::SetMember ? QVariant(ordinal() != 0) : QVariant(GetStringValue());
    if (!m_prop.isReadable())
        return QVariant();
    const QVariant v = read();
    // value<QVariant>() yields the inner value whether or not the read result wraps the variant.
    return m_kind == tkVariant ? v.value<QVariant>() : v;
}

void TqzProperty::SetAsVariant(const QVariant& v)
{
    if (m_kind == tkVariant)
        write(QVariant::fromValue(v));
}

QObject* TqzProperty::AsObject() const
{
    if (m_kind != tkClass || m_stringList || Emulated())
        return nullptr;
    return read().value<QObject*>();
}

QUuid TqzProperty::AsGuid() const
{
    return m_kind == tkRecord ? read().toUuid() : QUuid();
}

void TqzProperty::SetAsGuid(const QUuid& v)
{
    if (m_kind == tkRecord)
        write(QVariant(v));
}

QStringList TqzProperty::AsStrings() const
{
    return m_stringList ? read().toStringList() : QStringList();
}

void TqzProperty::SetAsStrings(const QStringList& v)
{
    if (m_stringList)
        write(QVariant(v));
}

// True when the object's class is the declared pointer class or derives from it. A declared class
// without a known meta object accepts nothing.
bool TqzProperty::IsCompatibleObject(const QObject* object) const
{
    if (!object || m_kind != tkClass || m_stringList)
        return false;
    const QMetaObject* mo = m_prop.metaType().metaObject();
    return mo && object->metaObject()->inherits(mo);
}

QString TqzProperty::GetStringValue() const
{
    if (m_emulation == Emulation::SetMember)
        return ordinal() ? QStringLiteral("True") : QStringLiteral("False");
    if (m_emulation == Emulation::VariantType)
        return qz::VariantTypeName(m_parent->AsVariant());
    if (!m_prop.isReadable())
        return QString();

    const bool iso = isoFormat();
    switch (m_kind) {
    case tkInteger:
    case tkInt64: {
        // Unsigned 64-bit values bypass ordinal, whose signed result would turn the largest one
        // into "-1".
        const int id = m_prop.metaType().id();
        if (id == QMetaType::ULongLong || id == QMetaType::ULong)
            return QString::number(read().toULongLong());
        return QString::number(ordinal());
    }
    case tkChar:
    case tkWChar:
        // Upper case is applied before the prefix is joined, so the "x" stays small: the letter A,
        // code 65, gives "0x0041".
        return QStringLiteral("0x") + QStringLiteral("%1").arg(ordinal(), 4, 16, QLatin1Char('0')).toUpper();
    case tkEnumeration:
        return Names(ordinal());
    case tkSet: {
        const qint64 v = ordinal();
        QStringList names;
        // With a, b and c on bits 0, 1 and 2, the value 5 gives "[a,c]" and 0 gives "[]". Set bits
        // without a name are not written.
        for (const SetMember& m : setMembers(m_enum))
            if (v & (qint64(1) << m.bit))
                names << QString::fromLatin1(m.name);
        return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case tkFloat: {
        const double v = AsFloat();
        // Tested before the date branches, because these values have no calendar form. setFromText
        // knows the same three words.
        if (std::isnan(v))
            return QStringLiteral("nan");
        if (std::isinf(v))
            return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
        if (m_dateKind == 0)
            return floatText(v, iso, m_prop.metaType().id() == QMetaType::Float);
        if (v == 0)
            return QString();
        // Outside the calendar range the plain number is written, with "." in both forms.
        if (v < kMinDate || v >= kMaxDate)
            return qz::PropertyFloatToStr(v, QLatin1Char('.'));
        const double date = std::trunc(v);
        const double time = std::fabs(v - date);
        switch (m_dateKind) {
        case 1:
            return iso ? IsoDateTimeToStr(v) : qz::DateTimeToStr(v);
        case 2:
            return iso ? IsoDateToStr(date) : qz::DateToStr(date);
        default:
            return iso ? IsoTimeToStr(time) : qz::TimeToStr(time);
        }
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        return read().toString();
    case tkClass: {
        // A list has no single text; its lines are available through AsStrings.
        if (m_stringList)
            return QString();
        QObject* o = AsObject();
        if (!o)
            return QString();
        // Persistent objects are shown by name, others by their address.
        if (qobject_cast<TPersistent*>(o))
            return o->objectName();
        return QString::number(quintptr(o));
    }
    case tkVariant: {
        const QVariant v = AsVariant();
        // An unassigned and a null variant both give the empty text; the emulated "Type" property
        // tells them apart.
        if (!v.isValid() || v.metaType().id() == QMetaType::Nullptr)
            return QString();
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
            return floatText(v.toDouble(), iso);
        case QMetaType::Float:
            return floatText(v.toDouble(), iso, true);
        default:
            return v.toString();
        }
    }
    case tkRecord:
        return AsGuid().toString(QUuid::WithBraces).toUpper();
    default:
        return QString();
    }
}

void TqzProperty::SetStringValue(const QString& value)
{
    // Callers see one exception type: the property exception passes through, and anything else
    // thrown on the way, for instance by a setter, is replaced by it.
    try {
        setFromText(value);
    } catch (const EqzPropertyException&) {
        throw;
    } catch (...) {
        invalid();
    }
}

void TqzProperty::setFromText(const QString& value)
{
    if (m_emulation == Emulation::SetMember) {
        // Every text other than "False" sets the member, an empty one included.
        setOrdinal(sameAsciiCi(value, "False") ? 0 : 1);
        return;
    }
    if (m_emulation == Emulation::VariantType)
        return;

    const bool iso = isoFormat();
    switch (m_kind) {
    case tkInteger: {
        qint64 v = 0;
        bool negative = false;
        if (!parseInteger(value, v, negative))
            invalid();
        const qint64 lo = MinValue();
        const qint64 hi = MaxValue();
        // "0xFFFFFFFF" parses as 4294967295, above the largest int, and becomes -1. "0x1FFFFFFFF"
        // needs more than 32 bits, stays as it is and fails the range test below.
        if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && m_prop.metaType().id() == QMetaType::Int
            && v > hi && v <= qint64(std::numeric_limits<quint32>::max()))
            v = qint64(qint32(quint32(v))); // a hexadecimal text gives the bit pattern of the integer
        // Stops values the narrower types cannot hold: 300 is refused for an unsigned byte instead
        // of being cut to 44.
        if (v < lo || v > hi)
            invalid();
        setOrdinal(v);
        return;
    }
    case tkInt64: {
        // An empty text means 0 here, whereas the narrower integers refuse it.
        if (value.isEmpty()) {
            setOrdinal(0);
            return;
        }
        const int id = m_prop.metaType().id();
        bool ok = false;
        // The upper half of this range does not fit the qint64 that setOrdinal takes, so the value
        // is written directly. This path reads decimal digits, not the "0x" form.
        if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
            const quint64 u = value.toULongLong(&ok);
            if (!ok || value.startsWith(QLatin1Char('-')))
                invalid();
            QVariant x = QVariant::fromValue(u);
            if (!x.convert(m_prop.metaType()))
                invalid();
            write(x);
            return;
        }
        qint64 v = 0;
        bool negative = false;
        if (!parseInteger(value, v, negative))
            invalid();
        setOrdinal(v);
        return;
    }
    case tkChar:
    case tkWChar: {
        qint64 v = 0;
        bool negative = false;
        // The text is a character code: "0x0041" gives A and "5" gives code 5, not the digit. An
        // empty text gives code 0.
        if (!value.isEmpty() && !parseInteger(value, v, negative))
            invalid();
        if (v < 0 || v > MaxValue())
            invalid();
        setOrdinal(v);
        return;
    }
    case tkEnumeration: {
        qint64 v = -1;
        // Names go first, then decimal ordinals, so a Boolean also takes "0" and "1". Hexadecimal
        // texts are refused.
        if (!enumValueOf(m_bool, m_enum, value, v)) {
            bool negative = false;
            if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || !parseInteger(value, v, negative))
                invalid();
        }
        // Checks the span between lowest and highest value, so a number in a gap between two names
        // passes.
        if (v < MinValue() || v > MaxValue())
            invalid();
        setOrdinal(v);
        return;
    }
    case tkSet: {
        if (value.size() < 3)
            return;
        QString s = value;
        if (s.startsWith(QLatin1Char('[')))
            s.remove(0, 1);
        if (s.endsWith(QLatin1Char(']')))
            s.chop(1);
        const auto members = setMembers(m_enum);
        qint64 v = 0;
        // Starts from 0, so members not listed are cleared: with a and c on bits 0 and 2, "[a,c]"
        // gives 1 | 4 = 5. Unknown names are skipped, and blanks are not trimmed from the parts.
        for (const QString& part : s.split(QLatin1Char(',')))
            for (const SetMember& m : members)
                if (sameAsciiCi(part, m.name))
                    v |= qint64(1) << m.bit;
        setOrdinal(v);
        return;
    }
    case tkFloat: {
        double v = 0;
        if (sameAsciiCi(value, "nan"))
            v = std::numeric_limits<double>::quiet_NaN();
        else if (sameAsciiCi(value, "inf"))
            v = std::numeric_limits<double>::infinity();
        else if (sameAsciiCi(value, "-inf"))
            v = -std::numeric_limits<double>::infinity();
        else if (m_dateKind == 0) {
            if (!tryFloat(value, v, iso))
                invalid();
        } else {
            int bias = 0;
            bool ok = false;
            if (m_dateKind == 1) {
                // As for plain numbers, the locale form is the fallback when the ISO form is off
                // or does not match.
                ok = iso && TryIsoStrToDateTime(value, v, bias);
                if (!ok)
                    ok = qz::TryStrToDateTime(value, v);
            } else if (m_dateKind == 2) {
                v = 0;
                ok = iso && TryIsoStrToDate(value, v);
                // A text with a time of day is accepted for a date; the truncation drops the
                // fraction, so 45322.75 becomes 45322.
                if (!ok && qz::TryStrToDateTime(value, v)) {
                    v = std::trunc(v);
                    ok = true;
                }
            } else {
                v = 0;
                // The locale fallback for times reads hours and minutes with optional seconds.
                ok = (iso && TryIsoStrToTime(value, v, bias)) || tryLocaleTime(value, v);
            }
            if (!ok)
                invalid();
        }
        SetAsFloat(v);
        return;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        write(QVariant(value));
        return;
    case tkVariant:
        // The former type of the variant is not restored: after reading, its "Type" shows
        // "String".
        write(QVariant::fromValue(QVariant(value)));
        return;
    case tkRecord: {
        const QUuid u = QUuid::fromString(value);
        // fromString returns the null GUID for a malformed text too, so a null result is accepted
        // just for the written-out null GUID in braces.
        if (u.isNull() && value != QStringLiteral("{00000000-0000-0000-0000-000000000000}"))
            invalid();
        write(QVariant(u));
        return;
    }
    default:
        return; // objects, methods and everything else: no text form to read
    }
}

// The members of a set and the type of a variant are listed as emulated properties.
void TqzPropertyList::AddEmulated(const TqzProperty& p)
{
    // Each child keeps a reference to p, so p must stay at its address while this list exists. A
    // set member is identified by its bit number, which ordinal and setOrdinal use for shifting,
    // not by its position in the list.
    if (p.TypeKind() == tkSet) {
        for (const SetMember& m : setMembers(p.m_enum))
            m_properties.push_back(
                std::make_unique<TqzProperty>(this, m_root, p.Instance(), p, TqzProperty::Emulation::SetMember, m.bit));
    } else if (p.TypeKind() == tkVariant) {
        // The member number 0 is a filler; the variant's type entry does not use it.
        m_properties.push_back(
            std::make_unique<TqzProperty>(this, m_root, p.Instance(), p, TqzProperty::Emulation::VariantType, 0));
    }
}
