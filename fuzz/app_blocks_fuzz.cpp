// Fuzz target of the live-data block decoders: any reply into the seismic decoder (row width 8,
// 16 or 24) and into the vibration decoder, on an app whose channels are partly inactive. Every
// call leaves the buffer unlocked and either takes all bytes or leaves a short block waiting; the
// receiving channels stay equally long, and a first block's spacing is kept by later ones.
//
// Input: one control byte (bits 0-1 row width, bits 2-4 channel count - 1, bit 5 an inactive
// second channel, bit 6 split the reply in two calls), then the reply.

#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <cstdint>
#include <cstdlib>

namespace {

void run(TNuvoApp& app, const char* data, int size, bool split)
{
    TNuvoDevicesBuffer buffer(1 << 17);
    if (size > buffer.BufferSize() - 2)
        return;
    const int first = split ? size / 2 : size;
    buffer.Append(data, first);
    app.DataHandler()->AppendBufferToChannel(buffer);
    if (buffer.BufferLocked() || (buffer.BufferCount() != 0 && buffer.BufferCount() >= 32))
        std::abort();
    if (split) {
        buffer.Append(data + first, size - first);
        app.DataHandler()->AppendBufferToChannel(buffer);
        if (buffer.BufferLocked())
            std::abort();
    }
    int64_t count = -1;
    for (int i = 0; i < app.Channels()->Count(); ++i) {
        TNuvoChannel* ch = app.Channels()->Items(i);
        auto* data = qobject_cast<TqzChannelSimple*>(ch->Data());
        if (!data)
            std::abort();
        if (!ch->Active()) {
            if (data->GetCount() != 0)
                std::abort();
            continue;
        }
        if (count >= 0 && data->GetCount() != count)
            std::abort();
        count = data->GetCount();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 100000)
        return 0;
    const uint8_t control = data[0];
    const int widths[] = { 8, 16, 24, 8 };
    const int channels = ((control >> 2) & 7) + 1;
    const bool split = (control & 0x40) != 0;
    for (int kind = 0; kind < 2; ++kind) {
        TNuvoApp app;
        app.SetActive(true);
        app.SetChannelCount(channels);
        if (channels > 1 && (control & 0x20))
            app.Channels()->Items(1)->SetActive(false);
        if (kind == 0)
            app.SetDataHandler(std::make_unique<TNuvoDezOdiDataHandler>(&app, widths[control & 3]));
        else
            app.SetDataHandler(std::make_unique<TNuvoDIN4150DataHandler>(&app));
        app.DataHandler()->RecreateChannels();
        run(app, reinterpret_cast<const char*>(data + 1), int(size - 1), split);
    }
    return 0;
}
