// Fuzz target of the MQTT reader: the packet assembler over any bytes, cut into reads of any size
// (the first byte chooses the cut width), and the decoder of every packet it completes.

#include "programs/pellquin/mqtt/MQTTReadThread.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype width = 1 + data[0] % 16;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype n = qsizetype(size) - 1;

    TMQTTPacketAssembler assembler;
    qsizetype packetBytes = 0;
    const auto sink = [&](TUnparsedMsg&& msg) {
        // Every packet holds exactly the data its remaining length declares.
        if (msg.RL.isEmpty() || msg.RL.size() > 4 || msg.Data.size() != TMQTTRecvUtilities::RLBytesToInt(msg.RL))
            std::abort();
        packetBytes += 1 + msg.RL.size() + msg.Data.size();
        TMQTTIncoming in;
        QString error;
        const bool ok = DecodeMQTTPacket(msg, in, &error);
        if (ok != error.isEmpty())
            std::abort(); // a refusal always says why, an accepted packet never has an error
        if (in.kind == TMQTTIncoming::Publish && in.Topic.size() > msg.Data.size())
            std::abort();
    };
    for (qsizetype from = 0; from < n; from += width) {
        QString error;
        if (!assembler.Feed(bytes + from, std::min(width, n - from), sink, &error) && error.isEmpty())
            std::abort();
    }
    if (packetBytes > n)
        std::abort();
    return 0;
}
