#pragma once

// Helpers of the view tests: channels with samples, recordings on disk, and a clean process state.

#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"

#include "base/qzDateTime.h"
#include "base/qzSignals.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "support/testutil.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace viewtest {

// 2024-01-31 12:34:56 UTC, a time a date-time holds exactly in ms.
inline TDateTime recordingStart()
{
    return qz::UnixMsToDateTime(1706704496000LL);
}

inline std::unique_ptr<TqzChannelSimple> simple(const QString& name, const std::vector<double>& v, double dx)
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("V"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(dx);
    c->SetTriggerTime(recordingStart());
    for (double y : v)
        c->AppendY(y);
    return c;
}

inline std::unique_ptr<TqzChannelXY> xy(const QString& name, const std::vector<std::pair<double, double>>& samples)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("°C"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(recordingStart());
    for (const auto& [x, y] : samples)
        c->AppendXY(x, y);
    return c;
}

// Packs `source` into `packed` with the gzip tool.
inline void gzipFile(const QString& source, const QString& packed)
{
    QProcess p;
    p.setStandardOutputFile(packed);
    p.start(QStringLiteral("gzip"), { QStringLiteral("-N"), QStringLiteral("-c"), source });
    ASSERT_TRUE(p.waitForStarted()) << "the gzip tool is missing (scripts/deps.txt)";
    ASSERT_TRUE(p.waitForFinished());
    ASSERT_EQ(p.exitCode(), 0);
}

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
