#pragma once

// Helpers of the data-utility and archive tests: small recordings written by our version 4
// writer, packing with the gzip tool, and file times.

#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzDateTime.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

namespace datatest {

// 2024-01-31 12:34:56 UTC, a time a date-time holds exactly in ms.
inline TDateTime recordingStart()
{
    return qz::UnixMsToDateTime(1706704496000LL);
}

inline std::unique_ptr<TqzChannelSimple> simple(
    const QString& name, const std::vector<double>& v, double dx, TDateTime trigger = recordingStart())
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("V"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(dx);
    c->SetTriggerTime(trigger);
    for (double y : v)
        c->AppendY(y);
    return c;
}

inline std::unique_ptr<TqzChannelXY> xy(
    const QString& name, const std::vector<std::pair<double, double>>& samples, TDateTime trigger = recordingStart())
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("°C"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(trigger);
    for (const auto& [x, y] : samples)
        c->AppendXY(x, y);
    return c;
}

// A recording with an equidistant channel "Spannung" (4 samples, 0.5 s apart) and an XY channel
// "Temperatur" (3 samples).
inline void writeRecording(const QString& path)
{
    TqzDataFilerYlf4 w(path);
    w.Add(simple(QStringLiteral("Spannung"), { 1.5, 2.5, -3, 4.25 }, 0.5));
    w.Add(xy(QStringLiteral("Temperatur"), { { 0.25, 20 }, { 1.0, 21.5 }, { 2.5, 19.75 } }));
    ASSERT_TRUE(w.Save());
}

// Runs the gzip tool with the arguments; its standard output goes to `out` when given.
inline void runGzip(const QStringList& args, const QString& out = {})
{
    QProcess p;
    if (!out.isEmpty())
        p.setStandardOutputFile(out);
    p.start(QStringLiteral("gzip"), args);
    ASSERT_TRUE(p.waitForStarted()) << "the gzip tool is missing (scripts/deps.txt)";
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Packs `source` into `packed` with the gzip tool (name and time of the source in the header).
inline void gzipFile(const QString& source, const QString& packed)
{
    runGzip({ QStringLiteral("-N"), QStringLiteral("-c"), source }, packed);
}

inline void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Moves a file's time a minute back, so that it no longer counts as being written.
inline void age(const QString& path, int seconds = 60)
{
    setModified(path, QFileInfo(path).lastModified().addSecs(-seconds));
}

inline qint64 modifiedUnix(const QString& path)
{
    return QFileInfo(path).lastModified().toSecsSinceEpoch();
}

} // namespace datatest
