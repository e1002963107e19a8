// Fuzz target of the OBD2 signal list reader: any text as a list file (and as the device's reply
// to "...:OBD2:CONFIG?", whose escapes are resolved first). A load either fails with one of our
// exceptions or gives a list that saves and loads back with the same items.

#include "base/qzException.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void load(const QString& text)
{
    std::unique_ptr<TqzOBDConfigBase> list;
    try {
        list = TqzOBDConfigBase::LoadFromString(text);
    } catch (const qz::Exception&) {
        return;
    }
    if (!list)
        return;
    if (list->IsModified())
        std::abort();
    const QString written = list->AsText();
    if (written.isEmpty())
        return; // a number the list file cannot carry in fixed point: the save is refused
    auto again = TqzOBDConfigBase::LoadFromString(written);
    if (!again || again->GetPIDCount() != list->GetPIDCount())
        std::abort();
    for (int i = 0; i < list->GetPIDCount(); ++i)
        if (again->GetPID(i)->PID() != list->GetPID(i)->PID() || again->GetPID(i)->Name() != list->GetPID(i)->Name())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 200000)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    load(text);
    load(TNuvoRidEdeApp::ObdConfigFromReply(text));
    (void)TNuvoRidEdeApp::DbcConfigFromReply(text);
    return 0;
}
