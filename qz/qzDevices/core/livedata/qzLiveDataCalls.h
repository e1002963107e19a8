#pragma once

// Calls handed to the thread of an object, run there in the order they were posted, one per turn
// of the receiving thread's event loop, so a busy sender cannot hold that loop. The calls
// travel through a mutex of ours and the event loop only wakes the receiver with an empty queued
// call, so a thread sanitizer sees every hand-over between the reader's thread and the GUI thread
// (the event loop's own locks are invisible to it). A call that runs a nested event loop does not
// change the order: the calls behind it stay in the queue. Calls still queued when the object
// goes are dropped with it.

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace livedata::detail {

class CallQueue : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Any thread.
    void post(std::function<void()> call);
    // Drops the calls not run yet.
    void clear();

private:
    Q_INVOKABLE void drain();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

} // namespace livedata::detail
