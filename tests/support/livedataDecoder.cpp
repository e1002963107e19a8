/*
 * Creates a channel for each active app channel and unpacks buffered records of doubles into them.
 * The samples are copied under the buffer lock, then the new ranges are announced, virtual
 * channels are calculated and the append events fired.
 */
#include "support/livedataDecoder.h"

#include <QtEndian>

#include <vector>

namespace devtest {

std::unique_ptr<TqzVariableBase> TestDecoder::CreateChannel(TNuvoChannel& appChannel)
{
    if (!appChannel.Active())
        return nullptr;
    auto v = qz::createVariable<TqzChannelSimple>();
    v->SetName(appChannel.Name());
    v->SetYUnit(appChannel.yUnit());
    v->SetxDelta(m_xDelta);
    return v;
}

void TestDecoder::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    std::vector<TqzChannelSimple*> channels;
    for (int i = 0; i < Owner()->Channels()->Count(); ++i)
        if (TNuvoChannel* ch = Owner()->Channels()->Items(i); ch->Active())
            channels.push_back(qobject_cast<TqzChannelSimple*>(ch->Data()));
    if (channels.empty())
        return;
    // Eight bytes per active channel: three channels make a record of 24 bytes.
    const int record = int(channels.size()) * 8;
    std::vector<int64_t> firsts;
    {
        TNuvoDevicesBufferLock lock(buffer, record);
        ++blocks;
        const int n = lock.Count() / record;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            TqzChannelSimple* ch = channels[c];
            // An entry is added even for a null channel, so that firsts keeps the same indexes as
            // channels. Its column in the record is skipped, not closed up.
            firsts.push_back(ch ? ch->Count() : 0);
            if (!ch)
                continue;
            const int at = int(ch->Count());
            // Resize before taking pData(), since growing may move the storage.
            ch->Data().SetCount(at + n);
            double* out = ch->Data().pData() + at;
            // With 24-byte records, row 2 of channel 1 is read at 2 * 24 + 8 = 56.
            for (int i = 0; i < n; ++i)
                out[i] = qFromLittleEndian<double>(lock.Data() + std::size_t(i) * record + c * 8);
        }
    }
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (channels[c])
            ChannelAppended(channels[c], firsts[c], int(channels[c]->Count() - firsts[c]));
    // Runs between the two loops so that listeners of the append event find the virtual channels
    // already calculated.
    CalculateVirtualChannels();
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (channels[c])
            FireAppendData(channels[c], firsts[c], int(channels[c]->Count() - firsts[c]));
}

} // namespace devtest
