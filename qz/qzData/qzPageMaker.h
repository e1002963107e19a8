#pragma once

// Makes the memory pages that a loader is about to fill, on threads of its own, so that the
// kernel's work for fresh pages (clearing and mapping each one) runs beside the loader's decoding
// instead of in its way. A loader of a large file spends as long on that as on its records.
//
// Only prepares: the contents of a range never change, and a page the loader reaches first is made
// by its own write as without this. Call Forget before the memory of a range moves or goes. Where
// the system cannot make pages ahead (Linux before 5.14, other systems), nothing is done.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class TqzPageMaker {
public:
    TqzPageMaker() = default;
    // Drops the ranges not begun and waits for those in work.
    ~TqzPageMaker();
    TqzPageMaker(const TqzPageMaker&) = delete;
    TqzPageMaker& operator=(const TqzPageMaker&) = delete;

    // Asks for the whole pages inside [from, from + bytes); the threads start with the first range.
    // Ranges of a lower `order` (when they will be needed) are made first.
    void Make(void* from, size_t bytes, int64_t order = 0);
    // Forgets the ranges asked for inside [from, from + bytes), waiting for one in work there:
    // before that memory moves or goes.
    void Forget(const void* from, size_t bytes);
    // Makes the whole pages inside [from, from + bytes) on the calling thread.
    static void MakeNow(void* from, size_t bytes);

    // Threads that make pages: the kernel makes pages of one process on several cores at once,
    // and one thread alone may fall behind a loader.
    static constexpr int Threads = 2;

private:
    void Run(int slot);

    struct Range {
        void* from;
        size_t bytes;
        int64_t order;
    };
    std::mutex m_lock;
    std::condition_variable m_wake; // a range came, or the end
    std::condition_variable m_done; // a range is made
    std::vector<Range> m_queue; // few: the next windows of a loader's arrays
    Range m_busy[Threads] {}; // the range in work of each thread (bytes 0: none)
    bool m_stop = false;
    bool m_failed = false; // no thread could be started: ranges are made at once
    std::vector<std::thread> m_threads;
};
