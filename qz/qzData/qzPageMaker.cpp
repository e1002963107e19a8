/*
 * Hands memory ranges from a loader to worker threads that ask the kernel for their pages with
 * madvise. Make queues a range, Run takes the one with the lowest order and calls MakeNow outside
 * the lock, and Forget takes ranges back. One mutex guards the queue, the ranges in work and the
 * flags; one condition variable signals new work, the other finished work.
 */
#include "qz/qzData/qzPageMaker.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace {

#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
constexpr bool kCanMake = true;
#else
constexpr bool kCanMake = false;
#endif

uintptr_t pageSize()
{
#if defined(Q_OS_LINUX)
    static const uintptr_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<uintptr_t>(s) : uintptr_t(4096);
    }();
    return size;
#else
    return 4096;
#endif
}

} // namespace

void TqzPageMaker::MakeNow(void* from, size_t bytes)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    const uintptr_t page = pageSize();
    // The start is rounded up and the end down, so pages shared with neighbouring memory are left
    // out. With 4096-byte pages, 10000 bytes from address 5000 give 8192 to 12288, one page.
    const auto begin = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~(page - 1);
    // An older kernel refuses: the pages then come by fault.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

TqzPageMaker::~TqzPageMaker()
{
    {
        // The ranges not begun are dropped: nothing will be written there any more.
        std::lock_guard<std::mutex> hold(m_lock);
        m_queue.clear();
        m_stop = true;
    }
    m_wake.notify_all();
    // Joined without the lock, which Run needs once more to end.
    for (std::thread& t : m_threads)
        t.join();
}

void TqzPageMaker::Make(void* from, size_t bytes, int64_t order)
{
    if (!kCanMake || bytes < pageSize())
        return;
    {
        std::unique_lock<std::mutex> hold(m_lock);
        if (m_threads.empty() && !m_failed) {
            try {
                // One core stays the loader's.
                const int cores = static_cast<int>(std::thread::hardware_concurrency());
                for (int i = 0; i < std::min(Threads, cores - 1); ++i)
                    m_threads.emplace_back([this, i] { Run(i); });
            } catch (const std::system_error&) {
                // No thread to spare: those started do the work.
            }
            // On one core, or when the core count is unknown (0), the loop starts no thread and
            // this becomes true as well.
            m_failed = m_threads.empty(); // the caller makes its pages
        }
        if (!m_failed) {
            m_queue.push_back({ from, bytes, order });
            hold.unlock();
            m_wake.notify_one();
            return;
        }
    }
    MakeNow(from, bytes);
}

void TqzPageMaker::Forget(const void* from, size_t bytes)
{
    const auto lo = reinterpret_cast<uintptr_t>(from);
    const uintptr_t hi = lo + bytes;
    auto inside = [&](const Range& r) {
        const auto begin = reinterpret_cast<uintptr_t>(r.from);
        return r.bytes > 0 && begin < hi && begin + r.bytes > lo;
    };
    std::unique_lock<std::mutex> hold(m_lock);
    // A range that only overlaps the given memory is dropped too. The lock is held from here into
    // the wait, so no thread can take up such a range in between.
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = inside(*it) ? m_queue.erase(it) : it + 1;
    m_done.wait(hold, [&] { return std::none_of(std::begin(m_busy), std::end(m_busy), inside); });
}

void TqzPageMaker::Run(int slot)
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopped, nothing left
        const auto next = std::min_element(
            m_queue.begin(), m_queue.end(), [](const Range& a, const Range& b) { return a.order < b.order; });
        // Marked as in work under the same lock that removes it from the queue, so Forget finds
        // the range in one place or the other.
        const Range r = m_busy[slot] = *next;
        m_queue.erase(next);
        hold.unlock();
        MakeNow(r.from, r.bytes);
        hold.lock();
        m_busy[slot] = {};
        m_done.notify_all();
    }
}
