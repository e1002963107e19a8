// Fuzz target of the SCPI console's Base64 view: a device reply of any bytes is decoded and shown
// as JSON, or the error text with the reply unchanged is given; nothing else happens.

#include "qz/qzDevices/gui/qzFormSCPIConsole.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    const QString shown = qz::devgui::Base64ToJsonText(reply, &ok);
    if (!ok && !shown.endsWith(reply))
        std::abort();
    return 0;
}
