#pragma once

// Responsive waits on the GUI thread. A device exchange waits for its reply while the thread's
// event loop keeps running: socket events arrive through it, and timers and user input are served
// meanwhile. The thread sleeps in the event dispatcher while nothing happens (no busy polling);
// the signals named with wakeOn make the wait look at its condition again.
//
// Whatever runs during the wait may start another wait (a timer, a click): waits nest like any
// local event loop, so callers guard their own state against re-entry.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace qz::net {

class EventWait {
public:
    // A negative time-out counts as 0: pending events are handled once and the condition checked.
    explicit EventWait(int timeoutMs);
    ~EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;

    // The condition is checked again whenever `sender` emits `signal`.
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal)
    {
        m_connections.push_back(QObject::connect(sender, signal, &m_loop, [this] { check(); }));
    }

    // Runs the event loop until `done` gives true or the time-out has passed; returns `done()`.
    bool wait(const std::function<bool()>& done);

    // Milliseconds since the wait object was made.
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    void check();

    QEventLoop m_loop;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_timeoutMs;
    const std::function<bool()>* m_done = nullptr; // not owned: the condition of the running wait
    std::vector<QMetaObject::Connection> m_connections;
};

// Keeps the event loop running for `ms` milliseconds (a plain responsive delay).
void responsiveDelay(int ms);

// Handles the events that are pending now, without waiting for more.
void processPendingEvents();

} // namespace qz::net
