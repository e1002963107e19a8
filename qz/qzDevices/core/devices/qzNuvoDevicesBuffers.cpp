/*
 * Moves received bytes from an appending reader to a decoder by swapping two equal halves. Append
 * fills the active half and advances the write position; LockData hands that half out, redirects
 * appends to the other and carries a partial record across. ReleaseData must follow before the
 * next LockData. One flag marks an append or swap in progress, a second marks a half still held by
 * the decoder.
 */
#include "qz/qzDevices/core/devices/qzNuvoDevicesBuffers.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzTranslate.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// Sets a flag for a scope and clears it again, also when the scope is left by an exception.
class FlagScope {
public:
    explicit FlagScope(std::atomic<bool>& flag)
        : m_flag(flag)
    {
        m_flag.store(true, std::memory_order_release);
    }
    ~FlagScope() { m_flag.store(false, std::memory_order_release); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::atomic<bool>& m_flag;
};

} // namespace

// Sizes below 1 become 1, a buffer into which nothing fits.
TNuvoDevicesBuffer::TNuvoDevicesBuffer(int bufferSize)
    : m_buffer1(new char[std::size_t(std::max(bufferSize, 1))])
    , m_buffer2(new char[std::size_t(std::max(bufferSize, 1))])
    , m_activeBuffer(m_buffer1.get())
    , m_bufferSize(std::max(bufferSize, 1))
{
}

TNuvoDevicesBuffer::~TNuvoDevicesBuffer() = default;

bool TNuvoDevicesBuffer::Fits(int size) const
{
    // Summed in 64 bits so that a huge size cannot overflow. With a buffer size of 10 and 5 bytes
    // present, 3 more fit (9 < 10) but 4 do not.
    return size >= 0 && qint64(BufferCount()) + size + 1 < m_bufferSize;
}

void TNuvoDevicesBuffer::Append(const char* data, int size)
{
    if (Locked() || size <= 0)
        return;
    FlagScope busy(m_locked);
    if (!Fits(size))
        throw qz::EInvalidOperation(
            qz::Format(qz::_("NuvoDevicesBuffer Push: Pufferüberlauf bei %d Byte!"), m_bufferSize));
    const int wp = m_wp.load(std::memory_order_relaxed);
    std::memcpy(m_activeBuffer + wp, data, std::size_t(size));
    // Published after the copy, so whoever reads the new count also sees the bytes it covers.
    m_wp.store(wp + size, std::memory_order_release);
}

void TNuvoDevicesBuffer::TruncateTo(int count)
{
    if (count >= 0 && count < BufferCount())
        m_wp.store(count, std::memory_order_release);
}

int TNuvoDevicesBuffer::LockData(const char*& data, int blockSize)
{
    data = nullptr;
    if (Locked())
        return 0;
    // Swapping now would make the half still being decoded active again, and new data would
    // overwrite it.
    if (BufferLocked())
        throw qz::EInvalidOperation(qz::_("NuvoDevicesBuffer LockData: der Puffer ist bereits gesperrt!"));
    FlagScope busy(m_locked);
    m_bufferLocked.store(true, std::memory_order_release);
    const int block = std::max(blockSize, 1);
    const int count = m_wp.load(std::memory_order_relaxed);
    char* locked = m_activeBuffer;
    // With 10 bytes and blocks of 4, the last 2 bytes move to the new half, writing resumes at 2
    // and 8 is returned.
    m_activeBuffer = locked == m_buffer1.get() ? m_buffer2.get() : m_buffer1.get();
    // An incomplete record waits at the start of the new active half for its rest.
    const int remainder = count % block;
    if (remainder > 0)
        std::memcpy(m_activeBuffer, locked + (count - remainder), std::size_t(remainder));
    m_wp.store(remainder, std::memory_order_release);
    m_lockedBufferCount = count - remainder;
    data = locked;
    return m_lockedBufferCount;
}

void TNuvoDevicesBuffer::ReleaseData()
{
    m_lockedBufferCount = 0;
    m_bufferLocked.store(false, std::memory_order_release);
}

void TNuvoDevicesBuffer::WaitForUnlock()
{
    QElapsedTimer waited;
    waited.start();
    // Waits only for an append or swap; a half held by the decoder does not count.
    while (Locked()) {
        if (waited.elapsed() > m_lockTimeOut)
            throw qz::EInvalidOperation(qz::Format(
                qz::_("Puffer war zu lange gesperrt (%d ms) - Exception ausgelöst!"), qint64(waited.elapsed())));
        QThread::yieldCurrentThread();
    }
}

TNuvoDevicesBufferLock::TNuvoDevicesBufferLock(TNuvoDevicesBuffer& buffer, int blockSize)
    : m_buffer(buffer)
{
    m_count = buffer.LockData(m_data, blockSize);
    // LockData locks nothing while an append is in progress; otherwise the half is ours, even
    // when it holds no whole record.
    m_locked = m_data != nullptr;
}

TNuvoDevicesBufferLock::~TNuvoDevicesBufferLock()
{
    // Without this test, a lock that got nothing would release a half held elsewhere.
    if (m_locked)
        m_buffer.ReleaseData();
}
