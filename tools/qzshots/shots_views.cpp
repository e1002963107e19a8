// The curve view with sixteen channels of a recording, four of them drawn, two cursors and the
// channel pane; and the sample table with three channels in the date-time view.

#include "tools/qzshots/qzShots.h"

#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzDateTime.h"
#include "platform/curvekit/VERURIHelper.h"
#include "qz/qzData/qzChannels.h"

#include <QTreeWidget>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The channels stay alive as long as the windows of the tool.
std::vector<std::unique_ptr<TqzChannelSimple>>& fixtureChannels()
{
    // The vector holds pointers, so when it grows the channels themselves do not move and the raw
    // pointers already handed out stay valid.
    static std::vector<std::unique_ptr<TqzChannelSimple>> all;
    return all;
}

// Samples f at n points dx apart, with k choosing the variant of the curve. The returned pointer
// is borrowed: fixtureChannels() keeps the ownership.
TqzChannelSimple* makeChannel(
    const QString& name, const QString& unit, int n, double dx, double (*f)(double, int), int k)
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(unit);
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(dx);
    c->SetTriggerTime(qz::UnixMsToDateTime(1711880400000LL)); // 31.03.2024 10:20 UTC
    c->SetDataType(odtDouble);
    // The buffer gets its size before the loop writes through the raw pointer, which does not
    // extend it.
    c->Data().SetCount(n);
    for (int i = 0; i < n; ++i)
        c->Data().pData()[i] = f(i * dx, k);
    fixtureChannels().push_back(std::move(c));
    // c is empty after the move, so the pointer is taken from the vector.
    return fixtureChannels().back().get();
}

// Stays within 5.6 of 10 * k, for example between 4.4 and 15.6 for k = 1, so curves with different
// k lie at different heights.
double wave(double t, int k)
{
    return 10 * k + 5 * std::sin(t / (8.0 + k)) + 0.6 * std::sin(t * (1.3 + 0.1 * k));
}

// Starts at 60 + 5 * k and approaches a value 25 higher. For k = 2 it goes from 70 to about 94
// after 600 s.
double temperature(double t, int k)
{
    return 60 + 5 * k + 25 * (1 - std::exp(-t / (150.0 + 20 * k)));
}

// Closed for the first 90 s of each 140 s, then open: t = 230 still gives 0, t = 231 gives 1. The
// unused second parameter is there for the signature makeChannel expects.
double valve(double t, int)
{
    return std::fmod(t, 140) > 90 ? 1.0 : 0.0;
}

} // namespace

QZ_SHOT(curve_view_form, QSize(1200, 800))
{
    auto v = std::make_unique<TFormCurveViewBase>(nullptr, QStringLiteral("CurveView"));
    const int n = 60'000; // ten minutes at 100 Hz
    for (int k = 0; k < 6; ++k)
        v->DataChannels().AppendChannel(
            makeChannel(QStringLiteral("Beschleunigung.%1").arg(k + 1), QStringLiteral("m/s²"), n, 0.01, &wave, k));
    for (int k = 0; k < 6; ++k)
        v->DataChannels().AppendChannel(
            makeChannel(QStringLiteral("Temperatur.%1").arg(k + 1), QStringLiteral("°C"), n, 0.01, &temperature, k));
    for (int k = 0; k < 3; ++k)
        v->DataChannels().AppendChannel(
            makeChannel(QStringLiteral("Druck.%1").arg(k + 1), QStringLiteral("bar"), n, 0.01, &wave, k + 2));
    // 600 points 1 s apart cover the same ten minutes as the 60,000 points of the others.
    v->DataChannels().AppendChannel(
        makeChannel(QStringLiteral("Ventil.Auf"), QStringLiteral("bool"), 600, 1.0, &valve, 0));
    // Channels are addressed by name, so these must match the numbered names built above, where k
    // = 0 becomes 1.
    v->DataChannels().SetVarVisible(QStringLiteral("Beschleunigung.1"), true);
    v->DataChannels().SetVarVisible(QStringLiteral("Beschleunigung.2"), true);
    v->DataChannels().SetVarVisible(QStringLiteral("Temperatur.3"), true);
    v->DataChannels().SetVarVisible(QStringLiteral("Ventil.Auf"), true);
    v->SetChannelsVisible(true);
    v->UpdateChannelList();
    v->UpdateCurve();
    v->SetNumCursors(2);
    // Positions are in seconds and lie 262.5 s apart inside the recording.
    v->Curve().SetCursorLeft(150.0);
    v->Curve().SetCursorRight(412.5);
    // The row can be selected only once UpdateChannelList has filled the tree.
    v->ChannelTree().setCurrentItem(v->ChannelTree().topLevelItem(2));
    return v;
}

QZ_SHOT(sample_table, QSize(852, 579))
{
    auto t = std::make_unique<TFrmTable>();
    // The three channels differ in rate and length: 25 s at 80 Hz, 40 s at 20 Hz and 40 s at 1 Hz.
    t->Add(makeChannel(QStringLiteral("Drehzahl"), QStringLiteral("1/min"), 2000, 0.0125, &wave, 3));
    t->Add(makeChannel(QStringLiteral("Öltemperatur"), QStringLiteral("°C"), 800, 0.05, &temperature, 1));
    t->Add(makeChannel(QStringLiteral("Ventil.Auf"), QStringLiteral("bool"), 40, 1.0, &valve, 0));
    t->ShowTable(xvtTimeDate);
    // The table is handed back hidden, whatever ShowTable did to its visibility.
    t->hide();
    return t;
}
