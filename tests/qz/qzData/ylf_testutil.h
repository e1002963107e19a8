#pragma once

// Helpers of the stream-format tests: loading bytes, and the absolute time of every sample.

#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzDateTime.h"

#include <QBuffer>
#include <QStringList>

#include <cmath>
#include <memory>
#include <vector>

namespace ylftest {

struct Loaded {
    std::unique_ptr<TqzDataFilerYlf4> filer;
    bool ok = false;
    QStringList log;

    TqzChannelTuple* channel(const QString& name) const
    {
        for (int i = 0; i < filer->Count(); ++i) {
            if (filer->Channels(i)->Name() == name)
                return qobject_cast<TqzChannelTuple*>(filer->Channels(i));
        }
        return nullptr;
    }
};

inline Loaded loadBytes(const QByteArray& bytes, const QString& name = QStringLiteral("test.ylf"))
{
    Loaded r;
    r.filer = std::make_unique<TqzDataFilerYlf4>(name);
    r.filer->SetOnLogOutput([&log = r.log](const QString& t) { log << t; });
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    r.ok = r.filer->LoadFromStream(buf);
    r.filer->SetOnLogOutput({});
    return r;
}

// The absolute time (ns since 1970 UTC) of sample i: the exact trigger plus x, in whole ns.
inline int64_t sampleNs(const TqzChannelTuple& c, int64_t i)
{
    return c.TriggerTimeNs() + std::llround(c.ValueX(i) * 1e9);
}

inline std::vector<double> ys(const TqzChannelTuple& c)
{
    std::vector<double> v;
    for (int64_t i = 0; i < c.Count(); ++i)
        v.push_back(c.ValueY(i));
    return v;
}

} // namespace ylftest
