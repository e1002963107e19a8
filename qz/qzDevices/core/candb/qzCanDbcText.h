#pragma once

// Number texts shared by the DBC and JSON writers of the CAN database: 15 significant digits,
// "." as decimal separator, trailing zeros dropped; fixed point from 0.0001 up to 15 integer
// digits, otherwise "E" with the exponent padded to `minExponentDigits` (3 in DBC text, none in
// the JSON form) and no "+" sign.

#include <QString>

namespace qzCanDbc {

QString formatGeneral15(double v, int minExponentDigits);
inline QString formatDbcFloat(double v)
{
    return formatGeneral15(v, 3);
}
inline QString formatJsonFloat(double v)
{
    return formatGeneral15(v, 0);
}

} // namespace qzCanDbc
