/*
 * Decides whether to start with default values, asking a replaceable callback guarded by one mutex
 * first and the command line second.
 */
#include "base/qzKeyState.h"

#include <QCoreApplication>
#include <QStringList>

#include <mutex>

namespace qz {

namespace {
std::mutex g_mutex;
CtrlKeyStateProvider& providerSlot()
{
    static CtrlKeyStateProvider p;
    return p;
}
} // namespace

void setCtrlKeyStateProvider(CtrlKeyStateProvider provider)
{
    std::lock_guard lock(g_mutex);
    providerSlot() = std::move(provider);
}

bool isCtrlKeyDown()
{
    // The provider is copied and called unlocked, since one that installs another would deadlock
    // on the non-recursive mutex.
    CtrlKeyStateProvider p;
    {
        std::lock_guard lock(g_mutex);
        p = providerSlot();
    }
    return p ? p() : false;
}

bool startWithDefaultsSwitch()
{
    // Without an application object the answer is false.
    return QCoreApplication::instance() && startWithDefaultsSwitch(QCoreApplication::arguments());
}

bool startWithDefaultsSwitch(const QStringList& args)
{
    for (int i = 1; i < args.size(); ++i) {
        // Whole, case-sensitive match: "--defaults=1" does not count.
        if (args[i] == QLatin1String(kStartWithDefaultsSwitch))
            return true;
    }
    return false;
}

bool startWithDefaultsRequested()
{
    return isCtrlKeyDown() || startWithDefaultsSwitch();
}

} // namespace qz
