/*
 * Lets a nested event loop run until a condition holds or a timer ends it; emissions of the
 * senders given to wakeOn lead to check, which quits the loop once the condition is true.
 */
#include "qz/qzDevices/core/net/qzEventWait.h"

#include <QCoreApplication>

namespace qz::net {

EventWait::EventWait(int timeoutMs)
    : m_timeoutMs(timeoutMs < 0 ? 0 : timeoutMs)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] { m_loop.quit(); });
}

EventWait::~EventWait()
{
    for (const auto& c : m_connections)
        QObject::disconnect(c);
}

void EventWait::check()
{
    if (m_done && (*m_done)())
        m_loop.quit();
}

bool EventWait::wait(const std::function<bool()>& done)
{
    processPendingEvents();
    if (done())
        return true;
    // Time counts from construction: with 500 ms given and 120 ms already spent, the loop gets 380
    // ms.
    const qint64 left = m_timeoutMs - m_clock.elapsed();
    if (left <= 0)
        return false;
    m_done = &done;
    m_timer.start(int(left));
    m_loop.exec();
    m_timer.stop();
    m_done = nullptr;
    return done();
}

void responsiveDelay(int ms)
{
    EventWait w(ms);
    w.wait([] { return false; });
}

void processPendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace qz::net
