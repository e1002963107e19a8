#include "qz/qzData/qzDataClasses.h"

#include "base/qzFormat.h"

#include <cmath>

namespace qz {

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
    int decimals = 0;
    if (m < 1e-12)
        decimals = 1;
    else if (m < 0.01)
        decimals = 5;
    else if (m < 1)
        decimals = 3;
    else if (m < 10)
        decimals = 2;
    else if (m < 1000)
        decimals = 1;
    return qz::formatAdaptive(Value, decimals);
}
