/*
 * Derives the ticks of a value scale from value range, screen range and tick limit. Calculate
 * rebuilds the four result lists from the current properties, passing each value through
 * ScreenPosition, so setters called later leave the results stale until it runs again.
 */
#include "qz/qzViews/qzYScaleTicksHelper.h"

#include "qz/qzData/qzDataClasses.h"

#include <algorithm>
#include <cmath>

void TYScaleTicksHelper::SetMinTickHeight(int v)
{
    FMinTickHeight = v;
    // Uses the screen bounds as they are now, so set them first; zero or less keeps the old limit.
    if (v > 0)
        FMaxTicks = static_cast<int>(ScreenDelta() / v);
}

int TYScaleTicksHelper::ScreenPosition(double v) const
{
    const double range = FValueMax - FValueMin;
    if (range == 0)
        return static_cast<int>(std::nearbyint(FScreenMin));
    return static_cast<int>(std::nearbyint(FScreenMin - (FScreenMin - FScreenMax) * (FValueMax - v) / range));
}

QString TYScaleTicksHelper::TickText(int i) const
{
    return FormatValueAdaptive(FTickValues.at(i));
}

void TYScaleTicksHelper::Calculate()
{
    FTickValues.clear();
    FTickPositions.clear();
    FSubTickValues.clear();
    FSubTickPositions.clear();
    FStep = 0;
    FSubPerInterval = 0;
    const double range = std::abs(FValueMax - FValueMin);
    // Written as a negation so that a NaN range is rejected too; the lists then stay empty and the
    // step 0.
    if (FMaxTicks <= 0 || !(range > 0) || !std::isfinite(range))
        return;

    const double raw = range / FMaxTicks;
    double e = std::trunc(std::log10(raw));
    // Truncation rounds negative logarithms up, hence the correction: raw 0.03 gives -1, then -2,
    // so t is 3 and the step 0.05.
    if (e < 0)
        e -= 1;
    const double t = raw / std::pow(10.0, e);
    int f = 10;
    if (t <= 1)
        f = 1;
    else if (t <= 2)
        f = 2;
    else if (t <= 5)
        f = 5;
    FStep = f * std::pow(10.0, e);

    const double first = FStep * std::ceil(FValueMin / FStep) + 0.0; // + 0.0 turns -0 into 0
    int count = static_cast<int>(std::trunc(range / FStep));
    // From 1 to 24 in steps of 5, ticks 5 to 20 make 4; up to 26, 25 fits as well.
    if (FValueMax >= first + count * FStep)
        ++count;
    for (int k = 0; k < count; ++k) {
        const double v = first + k * FStep;
        FTickValues.push_back(v);
        FTickPositions.push_back(ScreenPosition(v));
    }

    if (f == 2)
        FSubPerInterval
            = FTickPositions.size() >= 2 && std::abs(FTickPositions[1] - FTickPositions[0]) > FMinTicksSpace ? 9 : 1;
    else
        FSubPerInterval = 4;
    const double sub = FStep / (FSubPerInterval + 1);
    auto addSub = [this](double v) {
        FSubTickValues.push_back(v);
        FSubTickPositions.push_back(ScreenPosition(v));
    };
    for (size_t k = 0; k + 1 < FTickValues.size(); ++k)
        for (int j = 1; j <= FSubPerInterval; ++j)
            addSub(FTickValues[k] + j * sub);
    if (FTickValues.empty())
        return;
    const double lo = std::min(FScreenMin, FScreenMax), hi = std::max(FScreenMin, FScreenMax);
    auto inside = [&](double v) {
        const int p = ScreenPosition(v);
        return p >= lo && p <= hi;
    };
    // Sub-ticks beyond the outer ticks are appended last, so the list is not sorted by value.
    for (int j = 1; j <= FSubPerInterval; ++j) {
        const double v = FTickValues.front() - j * sub;
        if (inside(v))
            addSub(v);
    }
    for (int j = 1; j <= FSubPerInterval; ++j) {
        const double v = FTickValues.back() + j * sub;
        if (inside(v))
            addSub(v);
    }
}
