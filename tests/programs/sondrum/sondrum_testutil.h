#pragma once

// Small recordings of the file utility's tests, written by our version 4 writer, and packing with
// the gzip tool.

#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzDateTime.h"
#include "support/testutil.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace datatest {

// 2024-01-31 12:34:56 UTC.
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

// An equidistant channel "Spannung" (4 samples, 0.5 s apart) and an XY channel "Temperatur" (3).
inline void writeRecording(const QString& path)
{
    TqzDataFilerYlf4 w(path);
    w.Add(simple(QStringLiteral("Spannung"), { 1.5, 2.5, -3, 4.25 }, 0.5));
    w.Add(xy(QStringLiteral("Temperatur"), { { 0.25, 20 }, { 1.0, 21.5 }, { 2.5, 19.75 } }));
    ASSERT_TRUE(w.Save());
}

// Packs `source` into `packed` with the gzip tool.
inline void gzipFile(const QString& source, const QString& packed)
{
    QProcess p;
    p.setStandardOutputFile(packed);
    p.start(QStringLiteral("gzip"), { QStringLiteral("-N"), QStringLiteral("-c"), source });
    ASSERT_TRUE(p.waitForStarted()) << "the gzip tool is missing (scripts/deps.txt)";
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
}

} // namespace datatest
