/*
 * Carries errors from where they are caught to wherever they are shown. guarded runs a callable,
 * turns an exception into text with currentExceptionMessage and passes it to reportError, which
 * tries the installed reporter, then an existing program log, then qWarning. The reporter slot is
 * shared between threads under a mutex.
 */
#include "base/qzException.h"

#include "base/qzLog.h"

#include <QtGlobal>

#include <mutex>

namespace qz {

Exception::Exception(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toStdString())
{
}

Exception::~Exception() = default;

QString exceptionMessage(const std::exception& e)
{
    if (auto* qe = dynamic_cast<const Exception*>(&e))
        return qe->message();
    return QString::fromLocal8Bit(e.what());
}

QString currentExceptionMessage()
{
    try {
        // Rethrows the exception being handled to learn its type; with none being handled this
        // would end in std::terminate.
        throw;
    } catch (const std::exception& e) {
        return exceptionMessage(e);
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

namespace {
std::mutex g_reporterMutex;
ErrorReporter& reporterSlot()
{
    static ErrorReporter r;
    return r;
}
} // namespace

void setErrorReporter(ErrorReporter reporter)
{
    std::lock_guard lock(g_reporterMutex);
    reporterSlot() = std::move(reporter);
}

void reportError(const QString& context, const QString& message)
{
    // Copied under the lock but called after its release, so a reporter may itself report or
    // install another without deadlock.
    ErrorReporter r;
    {
        std::lock_guard lock(g_reporterMutex);
        r = reporterSlot();
    }
    // A failing reporter (or log listener) must not turn one error into a crash: what fails here
    // falls through to qWarning.
    try {
        if (r) {
            r(context, message);
            return;
        }
        if (logErrorToExistingLogger(context, message))
            return;
    } catch (...) {
    }
    if (context.isEmpty())
        qWarning("%s", qUtf8Printable(message));
    else
        qWarning("%s: %s", qUtf8Printable(context), qUtf8Printable(message));
}

bool guarded(const QString& context, const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        reportError(context, currentExceptionMessage());
        return false;
    }
}

} // namespace qz
