// Fuzz target of the discovery reader: one datagram as it arrives on a broadcast socket, decoded
// and taken apart as an identification reply.

#include "base/qzException.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/scpi/qzNuvoIdentification.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = qz::decodeUtf8OrAnsi(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const auto id = qz::scpi::ParseIdentification(text);
        if (id && (id->FieldCount < 7 || id->HasName != (id->FieldCount >= 10)))
            std::abort();
    } catch (const qz::EConvertError&) {
        // an impossible production date: the reply is refused, the discovery goes on
    }
    (void)text.contains(QLatin1String("OK"));
    return 0;
}
