#pragma once

// Buffered byte source and sink of the version 4 stream reader and writer.
//
// The source reads the device in large chunks and hands out pointers into its buffer, so that
// small blocks cost no device call each; long runs of values go straight from the device into
// their destination. Every block is decoded through a Body, which bounds all reads by the block's
// declared end and by the end of the file.

#include "base/qzException.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace qz::ylf {

// Times: x values in seconds against whole ns.
inline constexpr double NsPerSecondF = 1e9;
// Whether x seconds are a count of ns that 64 bits hold (false for NaN and infinities).
inline bool xInNsRange(double x)
{
    return std::fabs(x * NsPerSecondF) < 9.2e18;
}
// x seconds as whole ns, rounded; x must be xInNsRange.
inline int64_t xToNs(double x)
{
    return std::llround(x * NsPerSecondF);
}

// The layout of a data block, in one place for the reader and the writer:
//   index (u16) | length (u16, u32 or none, by the channel's "sizeoflengthvalue") | body
//   body: control byte (bit 7: several values, bits 0-6: type) | payload
// Payload by type: 4 text: time stamp, u32 byte count, bytes; 5: [n] values; 6: time stamp, [n]
// values; 7: [n] (i32 increment, value) records; 8: [n] (time stamp, value) records, where [n] is
// the u32 count present when bit 7 is set.
namespace layout {
inline constexpr int IndexBytes = 2;
inline constexpr int ControlBytes = 1;
inline constexpr int TimeStampBytes = 8;
inline constexpr int IncrementBytes = 4;
inline constexpr int CountBytes = 4;

// Width of the length field of a channel: 2 or 4, none (0) for any other "sizeoflengthvalue".
constexpr int lengthFieldBytes(int sizeOfLengthValue)
{
    return (sizeOfLengthValue == 2 || sizeOfLengthValue == 4) ? sizeOfLengthValue : 0;
}
// The largest body a length field of that width can declare.
constexpr int64_t maxBodyBytes(int lengthWidth)
{
    return lengthWidth == 2 ? 0xFFFF : lengthWidth == 4 ? 0xFFFFFFFFLL : 0;
}
// Bytes of the time field in front of each value of a block type (7: increment, 8: time stamp).
constexpr int timeFieldBytes(int blockType)
{
    return blockType == 7 ? IncrementBytes : blockType == 8 ? TimeStampBytes : 0;
}
// Body bytes in front of the first value record: the control byte, the start time of type 6 and,
// with several values, the count (type 8 with one value carries its time in the record).
constexpr int headBytes(int blockType, bool several)
{
    return ControlBytes + (blockType == 6 ? TimeStampBytes : 0) + (several ? CountBytes : 0);
}
// Body bytes of a block of type `blockType` with several values: n records of `valueBytes`.
constexpr int64_t bodyBytes(int blockType, int64_t n, int valueBytes)
{
    return headBytes(blockType, true) + n * (timeFieldBytes(blockType) + valueBytes);
}
// Body bytes of a text block.
constexpr int64_t textBodyBytes(int64_t textBytes)
{
    return ControlBytes + TimeStampBytes + CountBytes + textBytes;
}
// The length field at p, of the given width.
inline int64_t lengthAt(const unsigned char* p, int lengthWidth)
{
    return lengthWidth == 2 ? int64_t(qFromLittleEndian<uint16_t>(p))
        : lengthWidth == 4  ? int64_t(qFromLittleEndian<uint32_t>(p))
                            : 0;
}
} // namespace layout

class BlockSource {
public:
    static constexpr qint64 DefaultBufferSize = 1 << 20;

    // Reads from the device's current position. The device must outlive the source.
    explicit BlockSource(QIODevice& device, qint64 bufferSize = DefaultBufferSize);

    qint64 pos() const { return m_base + m_cur; }
    // The device's size, or the largest count for a sequential device.
    qint64 size() const { return m_size; }
    // Makes n bytes (n <= capacity()) readable at ptr(); false when the device has fewer left.
    bool ensure(qint64 n)
    {
        if (m_end - m_cur >= n)
            return true;
        return refill(n);
    }
    qint64 available() const { return m_end - m_cur; }
    qint64 capacity() const { return static_cast<qint64>(m_buf.size()); }
    const unsigned char* ptr() const { return m_buf.data() + m_cur; }
    void advance(qint64 n) { m_cur += n; }

    // After ensure(sizeof(T)).
    template <typename T> T take()
    {
        T v;
        std::memcpy(&v, m_buf.data() + m_cur, sizeof(T));
        m_cur += static_cast<qint64>(sizeof(T));
        return qFromLittleEndian(v);
    }

    // Exactly n bytes to dst: what the buffer holds, the rest straight from the device.
    // EReadError when the device ends first.
    void read(void* dst, qint64 n);
    // Moves to an absolute position (within the buffer when it holds it).
    void seek(qint64 pos);
    // Puts the device at pos() (after a read that stopped somewhere in the buffer).
    void syncDevice();

private:
    bool refill(qint64 n);

    QIODevice& m_dev;
    std::vector<unsigned char> m_buf;
    qint64 m_base = 0; // device position of m_buf[0]
    qint64 m_cur = 0;
    qint64 m_end = 0;
    qint64 m_size = 0;
    bool m_sequential = false;
};

// The body of one block: reads never pass its declared end nor the end of the file.
class Body {
public:
    Body(BlockSource& src, qint64 end)
        : m_src(src)
        , m_end(end)
    {
    }
    qint64 end() const { return m_end; }
    // Bytes of the block that can still be read (the file may end before the block does).
    qint64 left() const { return std::min(m_end, m_src.size()) - m_src.pos(); }
    BlockSource& source() { return m_src; }

    void need(qint64 n)
    {
        if (m_end - m_src.pos() < n || !m_src.ensure(n))
            raiseShort(n);
    }
    template <typename T> T get()
    {
        need(static_cast<qint64>(sizeof(T)));
        return m_src.template take<T>();
    }
    // How many records of `recordSize` bytes of the `wanted` are there.
    qint64 fit(qint64 wanted, qint64 recordSize) const
    {
        const qint64 l = left();
        if (recordSize <= 0)
            return wanted;
        return std::max<qint64>(0, std::min(wanted, l / recordSize));
    }

    [[noreturn]] void raiseShort(qint64 wanted) const;

private:
    BlockSource& m_src;
    qint64 m_end;
};

// Buffered writing; EWriteError when the device takes fewer bytes.
class BlockSink {
public:
    explicit BlockSink(QIODevice& device, qint64 bufferSize = 1 << 20);
    ~BlockSink() = default;

    void put(const void* src, qint64 n)
    {
        if (n <= 0)
            return; // an empty run may come with no storage at all
        if (n <= static_cast<qint64>(m_buf.size()) - m_len) {
            std::memcpy(m_buf.data() + m_len, src, static_cast<size_t>(n));
            m_len += n;
            return;
        }
        putSlow(src, n);
    }
    template <typename T> void value(T v)
    {
        v = qToLittleEndian(v);
        put(&v, static_cast<qint64>(sizeof(T)));
    }
    // Room for n bytes at the end of the buffer (n <= its size), to fill and then commit.
    unsigned char* reserve(qint64 n)
    {
        if (static_cast<qint64>(m_buf.size()) - m_len < n)
            flush();
        return m_buf.data() + m_len;
    }
    void commit(qint64 n) { m_len += n; }
    qint64 bufferSize() const { return static_cast<qint64>(m_buf.size()); }
    void flush();

private:
    void putSlow(const void* src, qint64 n);
    void writeDevice(const void* src, qint64 n);

    QIODevice& m_dev;
    std::vector<unsigned char> m_buf;
    qint64 m_len = 0;
};

} // namespace qz::ylf
