/*
 * Turns an XY channel of uneven spacing into an equidistant one in a single forward walk over the
 * source segments. The arguments are checked before the result is created.
 */
#include "qz/qzData/qzCalculate.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <cmath>
#include <limits>

std::unique_ptr<TqzChannelSimple> TqzCalculateBase::Resample(const TqzChannelXY& Source, double dx)
{
    // Negated so that NaN, which fails every ordering comparison, is refused too.
    if (!(dx > 0) || !std::isfinite(dx))
        throw qz::EArgumentException(
            qz::_("Neuabtastung von %1: Die Schrittweite %2 ist keine positive Zahl.").arg(Source.Name()).arg(dx));
    const int n = Source.DataX().Count();
    if (n < 2)
        throw qz::EArgumentException(
            qz::_("Neuabtastung von %1: Der Kanal hat weniger als zwei Werte.").arg(Source.Name()));
    const double* X = Source.DataX().pData();
    const double* Y = Source.DataY().pData();
    const double span = X[n - 1] - X[0];
    if (!(span >= 0) || !std::isfinite(span))
        throw qz::EArgumentException(
            qz::_("Neuabtastung von %1: Die x-Werte steigen vom ersten zum letzten Wert nicht an.").arg(Source.Name()));
    const double steps = std::floor(span / dx);
    // Compared as a double, because converting a value beyond the range of int is undefined.
    if (steps >= static_cast<double>(std::numeric_limits<int>::max() - 16))
        throw qz::EArgumentException(
            qz::_("Neuabtastung von %1: Die Schrittweite %2 ergibt zu viele Werte.").arg(Source.Name()).arg(dx));
    const int m = static_cast<int>(steps) + 1;

    auto result = qz::createVariable<TqzChannelSimple>();
    result->SetName(Source.Name() + QStringLiteral("_Resampel"));
    result->SetxDelta(dx);
    result->SetYUnit(Source.YUnit());
    result->SetxUnit(Source.xUnit());
    // The x values count seconds and TriggerTime counts days, hence the division.
    result->SetTriggerTime(Source.TriggerTime() + (X[0] + Source.xOffset()) / 86400.0);
    result->SetxOffset(0);
    result->Data().SetCount(m);
    double* out = result->Data().pData();

    // Positions relative to the first sample; the segment index only moves forward and never
    // past the last segment.
    const double x0 = X[0];
    out[0] = Y[0];
    int p = 0;
    for (int d = 1; d < m; ++d) {
        const double r = static_cast<double>(d) * dx;
        // For x 10, 12, 13 with y 0, 4, 10 and dx 1, the span 3 gives four samples: 0, 2, 4, 10.
        // Only the last, r = 3, moves p on to the second segment.
        while (p + 2 < n && X[p + 1] - x0 < r)
            ++p;
        const double a = X[p] - x0;
        const double b = X[p + 1] - x0;
        // A segment without positive width yields its end value, which avoids dividing by zero.
        out[d] = b > a ? Y[p] + (Y[p + 1] - Y[p]) * ((r - a) / (b - a)) : Y[p + 1];
    }
    return result;
}
