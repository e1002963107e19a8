#include "qz/qzDevices/core/livedata/qzLiveDataCalls.h"

namespace livedata::detail {

void CallQueue::post(std::function<void()> call)
{
    // The wake-up leaves inside the lock that drain takes first, so its event, made here, is
    // ordered before its delivery and deletion on the receiving thread for a thread sanitizer too.
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
    QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
}

void CallQueue::clear()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

void CallQueue::drain()
{
    // One call per wake-up (each post made one): a reader that posts again at once, as at refresh
    // rate 0, gets one hand-over per turn of the event loop, and paint and input events in between.
    std::function<void()> call;
    {
        std::lock_guard lock(m_mutex);
        if (m_calls.empty())
            return;
        call = std::move(m_calls.front());
        m_calls.pop_front();
    }
    call();
}

} // namespace livedata::detail
