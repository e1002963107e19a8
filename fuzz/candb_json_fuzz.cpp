// Fuzz target of the "dbc_config" JSON form of the CAN database: any bytes read or fail with one of
// our errors; what was read writes a JSON form that reads back with the same messages and signals.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDbcFile doc;
    try {
        (void)doc.FromJSON(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const qz::Exception&) {
        return 0;
    }
    int messages = 0;
    int signalCount = 0;
    for (int m = 0; m < doc.CanNode()->Count(); ++m) {
        if (!doc.CanNode()->Messages(m)->IsEmpty()) {
            ++messages;
            signalCount += doc.CanNode()->Messages(m)->Count();
        }
    }
    TDbcFile back;
    try {
        if (!back.FromJSON(doc.ToJSON()))
            std::abort();
    } catch (const qz::Exception&) {
        std::abort(); // our own form must read
    }
    if (back.GetMessageCount() != messages || back.GetSignalCount() != signalCount)
        std::abort();
    return 0;
}
