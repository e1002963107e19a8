#pragma once

// The decoder of the live-data tests and benchmarks: records of one little-endian double per active app
// channel, in the order of the app's channels, appended to equidistant channels of a fixed sample
// rate. It keeps the decoder contract of the data handler (whole records, the new range marked,
// virtual channels computed, OnAppendData fired), so the reader, the handler and the virtual
// channels are tested together the way an app's decoder uses them.

#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include <memory>

namespace devtest {

class TestDecoder : public TNuvoDevicesDataHandler {
public:
    TestDecoder(TNuvoApp* owner, double sampleRate)
        : TNuvoDevicesDataHandler(owner)
        , m_xDelta(1.0 / sampleRate)
    {
    }

    std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel) override;

    void AppendBufferToChannel(TNuvoDevicesBuffer& buffer) override;

    int blocks = 0;

private:
    double m_xDelta;
};

} // namespace devtest
