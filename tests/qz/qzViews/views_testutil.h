#pragma once

// Helpers of the view tests: channels with samples, recordings on disk, and a clean process state.

#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzSignals.h"
#include "qz/qzData/datautils_testutil.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace viewtest {

using datatest::recordingStart;

inline std::unique_ptr<TqzChannelSimple> ramp(
    const QString& name, int n, double dx = 0.01, const QString& unit = QStringLiteral("V"))
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(unit);
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(dx);
    c->SetTriggerTime(recordingStart());
    c->SetDataType(odtDouble);
    c->Data().SetCount(n);
    for (int i = 0; i < n; ++i)
        c->Data().pData()[i] = i * 0.5;
    return c;
}

// The names of the kit channels a view draws.
inline QStringList drawn(TFormCurveViewBase& v)
{
    QStringList r;
    for (int i = 0; i < v.Curve().Count(); ++i)
        r << v.Curve().Item(i).Data()->Name();
    return r;
}

inline QStringList kitNames(TFormCurveViewBase& v)
{
    QStringList r;
    for (const qzc::ChannelPtr& k : v.DataChannels().APLChannels())
        r << k->Name();
    return r;
}

// Every test starts with a fresh signal bus and no sample table.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qz::resetSignalsForTests();
        qz::freeFrmTable();
    }
    void TearDown() override
    {
        qz::freeFrmTable();
        qz::resetSignalsForTests();
    }
    QTemporaryDir dir;
};

} // namespace viewtest
