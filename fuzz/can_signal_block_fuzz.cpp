// Fuzz target of the CAN logger's live-data decoder: any reply to "CAN:AIN?" into an app with
// up to four signal channels (ids 0 to 3, one of them possibly without an id). Every call leaves
// the buffer unlocked and takes all bytes (a reply too short for a header is dropped); x values
// never go back before the first sample's.
//
// Input: one control byte (bits 0-2 channel count, bit 3 the last channel without a signal id,
// bit 4 split the reply in two calls), then the reply.

#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzData/qzChannels.h"

#include <cstdint>
#include <cstdlib>

namespace {

void feed(TNuvoApp& app, TNuvoDevicesBuffer& buffer, const char* data, int size)
{
    buffer.Append(data, size);
    app.DataHandler()->AppendBufferToChannel(buffer);
    if (buffer.BufferLocked())
        std::abort();
    if (buffer.BufferCount() != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 100000)
        return 0;
    const uint8_t control = data[0];
    const int channels = std::min(control & 7, 4);
    TNuvoRidEdeAppV3 app;
    app.SetActive(true);
    app.SetChannelCount(channels);
    for (int i = 0; i < channels; ++i)
        qobject_cast<TNuvoRidEdeChannel*>(app.Channels()->Items(i))
            ->SetSignalIdx((control & 8) && i == channels - 1 ? -1 : i);
    app.RefreshDataHandler();
    app.DataHandler()->RecreateChannels();
    TNuvoDevicesBuffer buffer(1 << 17);
    const char* reply = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);
    if (control & 0x10) {
        feed(app, buffer, reply, n / 2);
        feed(app, buffer, reply + n / 2, n - n / 2);
    } else {
        feed(app, buffer, reply, n);
    }
    for (int i = 0; i < channels; ++i) {
        auto* xy = qobject_cast<TqzChannelXY*>(app.Channels()->Items(i)->Data());
        if (!xy)
            std::abort();
        if (xy->GetCount() > 0 && xy->GetValueX(0) != 0.0)
            std::abort();
    }
    return 0;
}
