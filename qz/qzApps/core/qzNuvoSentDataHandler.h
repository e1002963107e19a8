#pragma once

// The handler of a SENT monitor app's frame stream ("SENT?"): one XY ring channel per active SENT
// channel of the app, and the decoding of each reply into them. The frame decoder
// (qzNuvoSentDecoder.h) names the configuration channel of a value; the configuration channel
// leads to its app channel and that one to the data channel here. A value whose app channel has no
// data channel (inactive, not streaming, or built after the last update) is skipped.

#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoSentDecoder.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <cstdint>
#include <memory>
#include <vector>

class TNuvoSentApp;
class TqzChannelXYFIFO;

class TNuvoSentDataHandler : public TNuvoDevicesDataHandler {
    Q_OBJECT
public:
    static constexpr int kCapacity = 100000;

    explicit TNuvoSentDataHandler(TNuvoSentApp* owner);

    // An XY ring of 100000 points named like the app channel, with its unit and comment, x unit
    // "s", x step 1, trigger time now; null for an inactive channel.
    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;
    void UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data) override;
    // The base rule over the app's SENT channels alone.
    void UpdateChannels() override;
    void CreateChannels() override;

    // Frames stamped before this (ns since 1970, UTC) are dropped; the app sets it from the
    // measurement start.
    void SetStartNs(std::int64_t v) { m_startNs = v; }
    std::int64_t StartNs() const { return m_startNs; }
    // A new measurement or configuration: the zero rule starts afresh, and the next block is
    // decoded with the app's configuration as it is then.
    void ResetDecoder() { m_decoder.reset(); }

    // Decodes the whole 16-byte frames of one reply; an incomplete trailing frame is logged and
    // dropped with the reply.
    void AppendBufferToChannel(TNuvoDevicesBuffer& buffer) override;
    // The same on bytes at hand (the buffer's lock aside).
    void DecodeBlock(QByteArrayView block);

private:
    TNuvoSentApp& app() const;
    void push(TqzSentChannel* channel, std::int64_t timestampNs, double value);

    std::int64_t m_startNs = 0;
    // The data channels that received values in the current block, with their count before it.
    std::vector<std::pair<TqzChannelXYFIFO*, std::int64_t>> m_touched;
    // Keeps the zero rule's last values across the blocks of one measurement.
    std::unique_ptr<TqzSentTelegramDecoder> m_decoder;
};

// The handler of a SENT monitor app's analog stream: the seismic block (a 16-byte header, then
// rows of BufferElementCount floats), whose first block gives every active channel the
// measurement start T0 (the frame channels' reference) as trigger time and the header time's
// distance from it as x offset, so analog and frame values stand on one time line.
class TNuvoSentAnalogDataHandler : public TNuvoDezOdiDataHandler {
    Q_OBJECT
public:
    explicit TNuvoSentAnalogDataHandler(TNuvoApp* owner, int bufferElementCount = 16);

protected:
    bool ReadHeader(qz::BinaryReader& reader, int count, Header& header) override;
};
