#pragma once

// How the data model reads a variant: the kinds its conversion tables tell apart.

#include <QVariant>

namespace qz {

enum class VariantKind {
    Empty, // an invalid QVariant
    Null, // a null pointer
    Integer, // every integral type except bool
    Float, // float and double
    DateTime, // QDateTime, read as local wall time
    String, // QString
    ByteString, // QByteArray, read as Latin-1 text
    Boolean,
    Other,
};

VariantKind variantKind(const QVariant& v);

// The decimal text of an Integer variant.
QString integerText(const QVariant& v);

// The text of a String or ByteString variant.
QString variantText(const QVariant& v);

// The day number of a DateTime variant (local wall time).
double variantDateTime(const QVariant& v);

// The text a variant is shown as: "Leer", "Null", "Wahr" or "Falsch", an integer or a text as it
// is, a date and time in the user's form; `floatText` writes a Float. An Other kind gives "".
QString variantDisplayText(const QVariant& v, QString (*floatText)(double));

// The nearest integer, halves to the even neighbour; clamped to the range of int64.
int64_t roundToInt64(double v);

// A text's integer value, 0 when it is none.
int64_t textToInt(const QString& s);
// A text in the user's number form, 0 when it is none.
double textToFloat(const QString& s);

} // namespace qz
