/*
 * Collects named steps in a list and later runs them in that order, turning an exception into a
 * log line and an entry in the returned list of failed names.
 */
#include "base/qzAppLifecycle.h"

#include "base/qzException.h"
#include "base/qzLog.h"

namespace qz {

AppLifecycle::AppLifecycle(QString sender)
    : m_sender(std::move(sender))
{
}

AppLifecycle& AppLifecycle::step(const QString& name, std::function<void()> fn)
{
    m_steps.push_back({ name, std::move(fn) });
    return *this;
}

QStringList AppLifecycle::run() const
{
    QStringList failed;
    for (const Step& s : m_steps) {
        if (!runGuardedStep(s.name, s.fn, m_sender))
            failed << s.name;
    }
    return failed;
}

bool runGuardedStep(const QString& name, const std::function<void()>& fn, const QString& sender)
{
    // An empty function counts as a success, so run() does not report its name as failed.
    if (!fn)
        return true;
    try {
        fn();
        return true;
    } catch (...) {
        const QString message = currentExceptionMessage();
        try {
            GlobalLogger()->Error(name.isEmpty() ? message : name + QStringLiteral(": ") + message, sender);
        } catch (...) {
            // The logger itself failing must not stop the remaining steps.
        }
        return false;
    }
}

} // namespace qz
