/*
 * Turns a number into text by taking the decimals from its absolute value, then picking fixed or
 * scientific notation.
 */
#include "qz/qzData/qzDataClasses.h"

#include "base/qzFormat.h"

#include <cmath>

namespace qz {

int adaptiveDecimals(double magnitude)
{
    if (magnitude < 0.01)
        return 5;
    if (magnitude < 1)
        return 3;
    if (magnitude < 10)
        return 2;
    if (magnitude < 1000)
        return 1;
    return 0;
}

QString formatAdaptive(double value, int decimals)
{
    if (std::fabs(value) <= 1e9)
        return FloatToStrF(value, FloatFormat::Fixed, 10, decimals);
    return FloatToStrF(value, FloatFormat::Exponent, 6, 2);
}

} // namespace qz

QString FormatValueAdaptive(double Value)
{
    const double m = std::fabs(Value);
    // Without this case zero would count as below 0.01 and show five decimals; -0.5 has magnitude
    // 0.5 and gets three.
    return qz::formatAdaptive(Value, m < 1e-12 ? 1 : qz::adaptiveDecimals(m));
}
