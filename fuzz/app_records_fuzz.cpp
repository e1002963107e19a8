// Fuzz target of the live-data decoders of the further apps: any reply into the Kolvane logger
// (40-byte records) or the drives logger (8-byte records): every call leaves the buffer unlocked,
// takes the whole records and leaves only an incomplete last record waiting, and each active
// channel gets exactly one value per record; or into the rail measuring unit (CAN signal blocks,
// signal ids 0 to 3): every call takes all bytes (a reply too short for a header is dropped).
//
// Input: one control byte (bit 0 the drives logger, bit 1 split the reply in two calls, bits 2-4
// the index of a channel switched off, bit 5 the rail unit), then the reply.

#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoRecordDecoders.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzData/qzChannels.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void feed(TNuvoApp& app, TNuvoDevicesBuffer& buffer, const char* data, int size, int record)
{
    buffer.Append(data, size);
    const int before = buffer.BufferCount();
    app.DataHandler()->AppendBufferToChannel(buffer);
    if (buffer.BufferLocked())
        std::abort();
    if (buffer.BufferCount() != before % record)
        std::abort();
}

int railReply(uint8_t control, const char* reply, int n)
{
    TNuvoTarnoltApp app;
    app.SetActive(true);
    app.SetChannelCount(4);
    for (int i = 0; i < 4; ++i)
        app.Channel(i)->SetSignalIdx(i);
    app.RefreshDataHandler();
    app.DataHandler()->RecreateChannels();
    TNuvoDevicesBuffer buffer(1 << 17);
    const auto part = [&](const char* data, int size) {
        buffer.Append(data, size);
        app.DataHandler()->AppendBufferToChannel(buffer);
        if (buffer.BufferLocked() || buffer.BufferCount() != 0)
            std::abort();
    };
    if (control & 2) {
        part(reply, n / 2);
        part(reply + n / 2, n - n / 2);
    } else {
        part(reply, n);
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 100000)
        return 0;
    const uint8_t control = data[0];
    if (control & 0x20)
        return railReply(control, reinterpret_cast<const char*>(data + 1), int(size - 1));
    std::unique_ptr<TNuvoApp> app;
    int record = 0;
    if (control & 1) {
        app = std::make_unique<TNuvoZaveriDavApp>();
        record = TNuvoZaveriDavDataHandler::kRecordSize;
    } else {
        app = std::make_unique<TNuvoKolvaneApp>();
        record = TNuvoKolvaneDataHandler::kRecordSize;
    }
    app->SetActive(true);
    const int off = (control >> 2) & 7;
    if (off < app->GetChannelCount())
        app->Channels()->Items(off)->SetActive(false);
    app->DataHandler()->RecreateChannels();
    TNuvoDevicesBuffer buffer(1 << 17);
    const char* reply = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);
    if (control & 2) {
        feed(*app, buffer, reply, n / 2, record);
        feed(*app, buffer, reply + n / 2, n - n / 2, record);
    } else {
        feed(*app, buffer, reply, n, record);
    }
    const int records = n / record;
    for (int i = 0; i < app->GetChannelCount(); ++i) {
        const TNuvoChannel* ch = app->Channels()->Items(i);
        auto* simple = qobject_cast<TqzChannelSimple*>(ch->Data());
        if (!simple)
            std::abort();
        const bool receives = ch->Active() || (control & 1);
        if (simple->GetCount() != (receives ? records : 0))
            std::abort();
    }
    return 0;
}
