/*
 * Keeps one set of hooks for the whole program behind a mutex. Translating and reporting each take
 * a copy of it first, so a hook runs with the mutex free and may itself call back into the kit
 * without a deadlock.
 */
#include "platform/widgets/qzWidgetKit.h"

#include <QtGlobal>

#include <mutex>

namespace qz {

namespace {
std::mutex g_hooksMutex;
WidgetKitHooks& hooksSlot()
{
    static WidgetKitHooks h;
    return h;
}

WidgetKitHooks currentHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return hooksSlot();
}
} // namespace

void setWidgetKitHooks(WidgetKitHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    hooksSlot() = std::move(hooks);
}

namespace widgetkit {

QString tr(const char* germanText)
{
    const WidgetKitHooks hooks = currentHooks();
    if (hooks.translate) {
        QString shown = hooks.translate(germanText);
        // Tests for null, not for empty: a hook that returns "" has that empty text shown in place
        // of the German.
        if (!shown.isNull())
            return shown;
    }
    return QString::fromUtf8(germanText);
}

bool guarded(const QString& context, const std::function<void()>& fn)
{
    QString message;
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unbekannter Fehler");
    }
    const WidgetKitHooks hooks = currentHooks();
    // A failing hook must not turn one error into a crash.
    try {
        // With no hook set, or when the hook itself throws, control falls through to qWarning
        // below.
        if (hooks.reportError) {
            hooks.reportError(context, message);
            return false;
        }
    } catch (...) {
    }
    if (context.isEmpty())
        qWarning("%s", qUtf8Printable(message));
    else
        qWarning("%s: %s", qUtf8Printable(context), qUtf8Printable(message));
    return false;
}

} // namespace widgetkit

} // namespace qz
