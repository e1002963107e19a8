/*
 * Sorts a QVariant into a kind and turns it into text or numbers accordingly. variantKind makes
 * the decision; variantDisplayText and the conversions of TqzVariableBase switch on it and then
 * call the reader for that kind. The readers do not check the kind themselves, so the caller must
 * have done so. Text that is no number, and a NaN to be rounded, become 0 instead of an error.
 */
#include "qz/qzData/qzVariantKind.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace qz {

VariantKind variantKind(const QVariant& v)
{
    if (!v.isValid())
        return VariantKind::Empty;
    switch (v.typeId()) {
    case QMetaType::Nullptr:
        return VariantKind::Null;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return VariantKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return VariantKind::Float;
    case QMetaType::QDateTime:
        return VariantKind::DateTime;
    case QMetaType::QString:
        return VariantKind::String;
    case QMetaType::QByteArray:
        return VariantKind::ByteString;
    case QMetaType::Bool:
        return VariantKind::Boolean;
    default:
        return VariantKind::Other;
    }
}

// The unsigned 64-bit types need their own path: 18446744073709551615 read through toLongLong
// would print as -1.
QString integerText(const QVariant& v)
{
    // Character types would print as characters.
    if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong)
        return QString::number(v.toULongLong());
    return QString::number(v.toLongLong());
}

QString variantText(const QVariant& v)
{
    // QVariant::toString would decode the bytes as UTF-8; Latin-1 maps each byte to exactly one
    // character.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray());
    return v.toString();
}

double variantDateTime(const QVariant& v)
{
    return QDateTimeToDateTime(v.toDateTime().toLocalTime());
}

QString variantDisplayText(const QVariant& v, QString (*floatText)(double))
{
    switch (variantKind(v)) {
    case VariantKind::Empty:
        return QStringLiteral("Leer");
    case VariantKind::Null:
        return QStringLiteral("Null");
    case VariantKind::Integer:
        return integerText(v);
    case VariantKind::Float:
        return floatText(v.toDouble());
    case VariantKind::DateTime:
        return DateTimeToStr(variantDateTime(v));
    case VariantKind::String:
    case VariantKind::ByteString:
        return variantText(v);
    case VariantKind::Boolean:
        return v.toBool() ? QStringLiteral("Wahr") : QStringLiteral("Falsch");
    case VariantKind::Other:
        break;
    }
    return {};
}

int64_t roundToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = std::nearbyint(v);
    // As a double this literal is 2 to the power 63, the first value the cast cannot take, hence
    // >= and not >. Infinities are clamped here and below as well.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int64_t textToInt(const QString& s)
{
    int64_t v = 0;
    return TryStrToInt64(s, v) ? v : 0;
}

double textToFloat(const QString& s)
{
    double v = 0;
    return TryStrToFloat(s, v) ? v : 0;
}

} // namespace qz
