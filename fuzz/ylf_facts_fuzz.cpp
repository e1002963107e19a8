// Fuzz target of the channel facts of a version 4 stream (the file information's rows): any bytes
// give facts or our error, and where a full load of the same bytes succeeds, the facts count
// exactly the samples the load holds.

#include "qz/qzData/qzYlfFileFacts.h"

#include "base/qzException.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<qz::ylf::ChannelFacts> facts;
    QString format;
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        qz::ylf::ReadChannelFacts(buffer, QStringLiteral("fuzz.ylf"), facts, format);
    } catch (const qz::Exception&) {
        return 0;
    }
    TqzDataFilerYlf4 full(QStringLiteral("fuzz.ylf"));
    bool loaded = false;
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        loaded = full.LoadFromStream(buffer);
    } catch (const qz::Exception&) {
        loaded = false;
    }
    if (!loaded || full.Count() != int(facts.size()))
        return 0;
    for (int i = 0; i < full.Count(); ++i) {
        const auto* c = qobject_cast<const TqzChannelTuple*>(full.Channels(i));
        if (c && facts[size_t(i)].curve && c->Count() != facts[size_t(i)].count)
            std::abort();
    }
    return 0;
}
