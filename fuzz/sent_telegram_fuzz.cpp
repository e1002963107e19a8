// Fuzz target of the SENT frame decoder: any bytes as a block of frame records, decoded against
// a configuration with secure and plain sensors, odd bit fields and slow channels. Every value
// reaches a channel of the configuration, the zero rule never stores 0, and the reported rest is
// the block size modulo 16.
//
// Input: one control byte (bit 0 the zero rule, bits 1-7 the start time in units of 2^56 ns),
// then the block.

#include "qz/qzApps/core/qzNuvoSentDecoder.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

TqzSentConfig& config()
{
    static TqzSentConfig c = [] {
        TqzSentConfig k;
        for (int id : { 0, 1, 2, 31 }) {
            auto s = std::make_unique<TqzSentSensor>();
            s->SensorID = id;
            s->SetSecure(id % 2 == 0);
            for (int f = 0; f < (id == 2 ? 0 : 3); ++f) {
                auto fc = std::make_unique<TqzSentFastChannel>();
                for (int b = 0; b < 3; ++b) {
                    auto sub = std::make_unique<TqzSentFastSubChannel>(fc.get());
                    sub->StartBit = b * 7 + f;
                    sub->BitCount = b == 2 ? 40 : 5 + b * 6;
                    sub->PrefixSign = ESentPrefixSign((b + f) % 4);
                    fc->SubChannels.push_back(std::move(sub));
                }
                s->ChannelList.push_back(std::move(fc));
            }
            for (int sl = 0; sl < 4; ++sl) {
                auto slow = std::make_unique<TqzSentSlowChannel>();
                slow->ChannelID = sl * 3;
                slow->PrefixSign = ESentPrefixSign(sl);
                s->ChannelList.push_back(std::move(slow));
            }
            k.SensorList.push_back(std::move(s));
        }
        return k;
    }();
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static QSet<const TqzSentChannel*> known = [] {
        QSet<const TqzSentChannel*> k;
        for (const auto& s : config().SensorList)
            for (const auto& c : s->ChannelList) {
                if (auto* ch = dynamic_cast<const TqzSentChannel*>(c.get()))
                    k.insert(ch);
                if (auto* slow = dynamic_cast<const TqzSentSlowChannel*>(c.get()))
                    k.insert(slow->CRCChannel.get());
                if (auto* fast = dynamic_cast<const TqzSentFastChannel*>(c.get()))
                    for (const auto& sub : fast->SubChannels)
                        k.insert(sub.get());
            }
        return k;
    }();
    const bool zero = data[0] & 1;
    TqzSentTelegramDecoder d(&config(), [&](TqzSentChannel* c, std::int64_t, double v) {
        if (!known.contains(c))
            std::abort();
        if (zero && c->ChannelType == ctFAST_SUB && v == 0)
            std::abort();
    });
    d.SetReplaceZeroValues(zero);
    d.SetStartNs(std::int64_t(data[0] >> 1) << 56);
    const QByteArrayView block(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (d.Decode(block) != int(block.size() % 16))
        std::abort();
    return 0;
}
