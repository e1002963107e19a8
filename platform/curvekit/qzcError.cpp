/*
 * Keeps one process-wide error sink behind a mutex and turns an exception from a callback into a
 * call of that sink. The message goes to qWarning instead when the sink is empty or throws.
 */
#include "platform/curvekit/qzcError.h"

#include <QtGlobal>

#include <mutex>

namespace qzc {

namespace {
std::mutex g_sinkMutex;
ErrorSink& sinkSlot()
{
    static ErrorSink s;
    return s;
}
} // namespace

void setErrorSink(ErrorSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    sinkSlot() = std::move(sink);
}

bool runGuarded(const QString& context, const std::function<void()>& fn)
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
    // Copied under the lock but called after its release, so a sink may itself call setErrorSink
    // or runGuarded without deadlocking.
    ErrorSink sink;
    {
        std::lock_guard lock(g_sinkMutex);
        sink = sinkSlot();
    }
    // A failing sink must not turn one error into a crash.
    try {
        if (sink) {
            sink(context, message);
            return false;
        }
    } catch (...) {
    }
    qWarning("%s: %s", qUtf8Printable(context), qUtf8Printable(message));
    return false;
}

} // namespace qzc
