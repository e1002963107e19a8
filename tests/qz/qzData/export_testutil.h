#pragma once

// Channels and helpers shared by the export writer tests.

#include "qz/qzData/qzChannels.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "support/testutil.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace exporttest {

inline QString fixture(const QString& name)
{
    return qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/export/") + name);
}

// 2024-01-31 12:34:56.250 and 2024-02-01 00:00 (midnight).
inline TDateTime afternoon()
{
    return qz::EncodeDateTime(2024, 1, 31, 12, 34, 56, 250);
}
inline TDateTime midnight()
{
    return qz::EncodeDate(2024, 2, 1);
}

// The trigger as a date-time and, exactly, as the ms it names (a date-time alone stands for the ns
// only to about 0.6 us, and the writers take the exact ns).
inline void setTrigger(TqzChannelBase& c, TDateTime trigger)
{
    c.SetTriggerTime(trigger);
    c.SetTriggerTimeNs(qz::DateTimeToUnixMs(trigger) * 1000000);
}

inline std::unique_ptr<TqzChannelXY> xy(
    const QString& name, const std::vector<double>& x, const std::vector<double>& y, TDateTime trigger = afternoon())
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    c->SetxUnit(QStringLiteral("s"));
    c->SetYUnit(QStringLiteral("V"));
    setTrigger(*c, trigger);
    c->DataX().AppendBuffer(x.data(), static_cast<int>(x.size()));
    c->DataY().AppendBuffer(y.data(), static_cast<int>(y.size()));
    return c;
}

inline std::unique_ptr<TqzChannelSimple> equidistant(
    const QString& name, double xDelta, const std::vector<double>& y, TDateTime trigger = afternoon())
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetxUnit(QStringLiteral("s"));
    c->SetYUnit(QStringLiteral("bar"));
    c->SetxDelta(xDelta);
    setTrigger(*c, trigger);
    c->Data().AppendBuffer(y.data(), static_cast<int>(y.size()));
    return c;
}

// A file's bytes against its golden file, with the first differing position on failure.
inline void expectGolden(const QByteArray& bytes, const QString& goldenName)
{
    const QByteArray golden = qztest::readFile(fixture(goldenName));
    if (bytes == golden)
        return;
    qsizetype at = 0;
    while (at < bytes.size() && at < golden.size() && bytes[at] == golden[at])
        ++at;
    ADD_FAILURE() << goldenName.toStdString() << " differs at byte " << at << ": got \""
                  << bytes.mid(std::max<qsizetype>(0, at - 20), 60).toStdString() << "\", golden \""
                  << golden.mid(std::max<qsizetype>(0, at - 20), 60).toStdString() << "\"";
}

} // namespace exporttest
