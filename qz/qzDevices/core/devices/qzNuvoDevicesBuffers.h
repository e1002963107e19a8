#pragma once

// The double buffer between a live-data reader and its decoder. The receiving side appends the
// payload bytes of a reply to the active half; the decoder takes the filled half with LockData
// (whole records only: an incomplete record moves over to the start of the other half and waits
// for its rest) and gives it back with ReleaseData. Appending and decoding never run at the same
// time: the reader hands a complete reply over and waits until the decoder is done.
//
// Decoders use TNuvoDevicesBufferLock, which releases the half in every case.

#include <atomic>
#include <memory>

class TNuvoDevicesBuffer {
public:
    // Two halves of bufferSize bytes; the first is active. A half holds at most bufferSize - 2
    // bytes.
    explicit TNuvoDevicesBuffer(int bufferSize);
    ~TNuvoDevicesBuffer();
    TNuvoDevicesBuffer(const TNuvoDevicesBuffer&) = delete;
    TNuvoDevicesBuffer& operator=(const TNuvoDevicesBuffer&) = delete;

    // Appends to the active half; nothing while an append or swap is in progress. Raises
    // "NuvoDevicesBuffer Push: Pufferüberlauf bei %d Byte!" and keeps the buffer as it was when
    // the bytes do not fit.
    void Append(const char* data, int size);
    // Whether size more bytes fit into the active half.
    bool Fits(int size) const;
    // Drops what was appended after the write position `count` (a reply given up half-way).
    void TruncateTo(int count);

    // Hands the active half over with every whole record of blockSize bytes (1 or more) and makes
    // the other half active; returns the byte count (0 while an append is in progress, and then
    // nothing is locked). Raises "NuvoDevicesBuffer LockData: der Puffer ist bereits gesperrt!"
    // while the consumer still holds a half.
    int LockData(const char*& data, int blockSize);
    // The consumer is done with the half it holds.
    void ReleaseData();
    // Waits while an append or swap is in progress; raises "Puffer war zu lange gesperrt (%d ms) -
    // Exception ausgelöst!" after LockTimeout ms.
    void WaitForUnlock();

    int BufferCount() const { return m_wp.load(std::memory_order_acquire); }
    int BufferSize() const { return m_bufferSize; }
    int LockedBufferCount() const { return m_lockedBufferCount; }
    bool BufferLocked() const { return m_bufferLocked.load(std::memory_order_acquire); }
    bool Locked() const { return m_locked.load(std::memory_order_acquire); }
    int LockTimeout() const { return m_lockTimeOut; }
    void SetLockTimeout(int ms) { m_lockTimeOut = ms; }

private:
    std::unique_ptr<char[]> m_buffer1;
    std::unique_ptr<char[]> m_buffer2;
    char* m_activeBuffer; // one of the two halves
    int m_bufferSize;
    int m_lockedBufferCount = 0;
    std::atomic<int> m_wp { 0 };
    std::atomic<bool> m_bufferLocked { false };
    std::atomic<bool> m_locked { false };
    int m_lockTimeOut = 5000;
};

// Locks whole records of a buffer for a decoder and releases them when it goes, also when the
// decoding raises.
class TNuvoDevicesBufferLock {
public:
    TNuvoDevicesBufferLock(TNuvoDevicesBuffer& buffer, int blockSize);
    ~TNuvoDevicesBufferLock();
    TNuvoDevicesBufferLock(const TNuvoDevicesBufferLock&) = delete;
    TNuvoDevicesBufferLock& operator=(const TNuvoDevicesBufferLock&) = delete;

    const char* Data() const { return m_data; }
    int Count() const { return m_count; }

private:
    TNuvoDevicesBuffer& m_buffer;
    const char* m_data = nullptr;
    int m_count = 0;
    bool m_locked = false;
};
