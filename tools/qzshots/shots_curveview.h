#pragma once

// The curve widget with an engineer's view, shown by the screenshot tool and saved by the
// screenshot test: three sub-windows on an absolute time axis (31.03.2024 10:20), ten minutes at
// 100 Hz of engine speed and oil temperature, the coolant temperature with a sensor drop-out as a
// gap, a fan switch drawn as steps, and two cursors.

#include "platform/curvekit/VERURIHelper.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"

#include <cmath>
#include <functional>
#include <random>

namespace qzshots {

inline qzc::ChannelPtr curveViewChannel(const QString& name, const QString& unit, uint32_t color, TDateTime start,
    int n, double dt, const std::function<double(double)>& f)
{
    auto ch = std::make_shared<qzc::Channel>();
    ch->SetName(name);
    ch->SetYUnit(unit);
    ch->SetXUnit(QStringLiteral("s"));
    ch->SetColor(color);
    ch->SetXDelta(dt);
    ch->SetStartDateTime(start);
    std::vector<double> y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = f(i * dt);
    ch->setSamples({}, std::move(y));
    return ch;
}

// Fills `w` with the view; false when the start date did not encode.
inline bool fillEngineerView(qzc::CurveWidget& w)
{
    using namespace qzc;
    double day = 0;
    const bool dateOk = encodeDate(2024, 3, 31, &day);
    const TDateTime start = day + (10 * 3600 + 20 * 60) / 86400.0;
    std::mt19937 rng(4);
    std::normal_distribution<double> noise(0, 1);
    const int n = 60'000; // ten minutes at 100 Hz
    w.setWindowTitle(QStringLiteral("Kurvenanzeige"));
    w.AddChannel(curveViewChannel(QStringLiteral("Motor.Drehzahl"), QStringLiteral("1/min"), 0x00B00000, start, n, 0.01,
                     [&](double t) { return 1500 + 900 * std::sin(t / 60.0) + 40 * noise(rng); }),
        VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    w.AddChannel(curveViewChannel(QStringLiteral("Motor.Öltemperatur"), QStringLiteral("°C"), 0x000060E0, start, n,
                     0.01, [&](double t) { return 70 + 25 * (1 - std::exp(-t / 200.0)) + 0.3 * noise(rng); }),
        VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    w.AddChannel(
        curveViewChannel(QStringLiteral("Kühlwasser.Temperatur"), QStringLiteral("°C"), 0x00008000, start, n, 0.01,
            [&](double t) {
                const double v = 60 + 28 * (1 - std::exp(-t / 260.0)) + 0.2 * noise(rng);
                return t > 300 && t < 330 ? NAN : v; // a sensor drop-out
            }),
        VERURI_ADD_TO_AUTO_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    Plot& fan = w.AddChannel(curveViewChannel(QStringLiteral("Lüfter.Ein"), QStringLiteral("bool"), 0x00800080, start,
                                 600, 1.0, [](double t) { return std::fmod(t, 170) > 110 ? 1.0 : 0.0; }),
        VERURI_ADD_TO_NEW_SUB, VERURI_ADD_TO_AUTO_YAXIS);
    fan.SetLineStyle(VERURI_LINE_STEPS);
    w.SetYMinMax(w.Count() - 1, -0.2, 1.2);
    FixCurveXAxis(w);
    SetCurveCursorMode(w, 2, false);
    w.SetCursorLeft(150.0);
    w.SetCursorRight(412.5);
    return dateOk;
}

} // namespace qzshots
