#pragma once

// The one formatter of numbers toward devices: every number that goes into a device command or a
// device file is written here, never with the process locale, QString::number, QLocale or printf.
//
// Wire form (WireNumber, WireNumberSingle, WireFormatV):
// - The caller's format in the tree's Format grammar, one conversion "%" ["-"] [width]
//   ["." precision] "f" ("%0.6f", "%8.1f", "%.2f"; "%f" without a precision gives two decimals,
//   as Format does), is used wherever its text reads back as the same value of the field's type:
//   a double field as a double, a 32-bit float field as a float (2.55f with "%0.6f" gives
//   "2.550000", so today's texts stay for ordinary values).
// - Otherwise the shortest fixed-point text that reads back exactly, padded to the same width:
//   1.5e-6 with "%0.6f" gives "0.0000015", 2.55f with "%8.1f" gives "    2.55".
// - Always "." as decimal separator, never an exponent, never a thousands separator, independent
//   of the process locale; -0.0 keeps its sign ("-0.000000").
// - NaN, the infinities and a value whose text would be longer than WireNumberMaxLength characters
//   (1e40, 1e-39 and beyond) raise EWireNumberError with a German message: nothing is sent.
//
// JSON form (JsonNumber, JsonNumberSingle), for writers of JSON texts that devices read:
// - the shortest text that reads back exactly as a double (as a float for the single variant:
//   0.1f gives "0.1"), an exponent where it is shorter, written "e" with "-" but without "+" and
//   without leading zeros: 1.7976931348623157e308, 5e-324, 1e+20 as "1e20", 0.001 as "0.001";
// - an integral value without a point ("1"), -0.0 as "-0";
// - no length limit; NaN and the infinities have no JSON form and raise EWireNumberError.
//
// Both forms share one digit generation (std::to_chars, shortest round trip), so a value reads back
// the same from either.

#include "base/qzException.h"
#include "base/qzFormat.h"

#include <QString>

#include <span>
#include <string>

namespace qz {

QZ_DECLARE_EXCEPTION(EWireNumberError, EConvertError); // a number that has no exact wire text

inline constexpr int WireNumberMaxLength = 40;

// `format` as described above; a format of another shape is a programming error
// (EArgumentException).
QString WireNumber(double value, const char* format = "%0.6f");
QString WireNumberSingle(float value, const char* format = "%0.6f");

// The shortest fixed-point text that reads back exactly (same limits as WireNumber).
QString WireNumberShortest(double value);
QString WireNumberShortestSingle(float value);

// A device command from a format and its arguments: Format's grammar and texts, with every float
// argument through WireNumber by its "%f" conversion (a FormatArg built from a float as a float
// field). A float under "%e", "%g", "%n" or "%m", and "*" or an argument index, have no wire form
// (EArgumentException); the text conversions are Format's with "." as decimal separator.
QString WireFormatV(const QString& format, std::span<const FormatArg> args);
template <typename... Args> QString WireFormat(const QString& format, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)... };
    return WireFormatV(format, std::span<const FormatArg>(list, sizeof...(Args)));
}
inline QString WireFormat(const QString& format)
{
    return WireFormatV(format, {});
}

// The JSON number text of a double field (shortest round trip, exponent allowed).
std::string JsonNumber(double value);
// The JSON number text of a 32-bit float field (shortest text that reads back as the same float).
std::string JsonNumberSingle(float value);

} // namespace qz
