// Fuzz target of the WAN status reader: a device's status reply (JSON with its quotes escaped)
// taken apart into the status fields.

#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TNuvoWanStatusInfos status;
    const bool ok = TNuvoDeviceManager::ParseWANStatus(reply, status);
    if (ok && !status.Available)
        std::abort();
    return 0;
}
