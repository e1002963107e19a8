/*
 * Moves bytes between a QIODevice and memory through one buffer per direction. On the reading side
 * m_base is the device position of the buffer's first byte, m_cur the read mark and m_end the fill
 * mark, and each refill, direct read or seek updates them together so that pos() stays true. On
 * the writing side bytes collect up to m_len and go out when the next run does not fit or on
 * flush().
 */
#include "qz/qzData/qzYlf4Io.h"

#include "base/qzTranslate.h"

namespace qz::ylf {

BlockSource::BlockSource(QIODevice& device, qint64 bufferSize)
    : m_dev(device)
    , m_sequential(device.isSequential())
{
    m_base = device.pos();
    m_size = m_sequential ? std::numeric_limits<qint64>::max() : device.size();
    // A small file needs no large buffer.
    if (!m_sequential)
        bufferSize = std::min(bufferSize, m_size - m_base + 16);
    m_buf.resize(static_cast<size_t>(std::max<qint64>(bufferSize, 64)));
}

// Shifting the rest moves m_base by what m_cur loses, so pos() does not change: with m_cur 60 and
// m_end 64, four bytes move to the front and m_base grows by 60. Pointers taken from ptr() before
// are stale afterwards. On false, the bytes that did arrive stay readable.
bool BlockSource::refill(qint64 n)
{
    if (n > capacity())
        m_buf.resize(static_cast<size_t>(n));
    // Keep the unread rest at the front, then fill up behind it.
    const qint64 rest = m_end - m_cur;
    if (rest > 0 && m_cur > 0)
        std::memmove(m_buf.data(), m_buf.data() + m_cur, static_cast<size_t>(rest));
    m_base += m_cur;
    m_cur = 0;
    m_end = rest;
    while (m_end < n) {
        const qint64 got = m_dev.read(reinterpret_cast<char*>(m_buf.data()) + m_end, capacity() - m_end);
        if (got <= 0)
            break;
        m_end += got;
    }
    return m_end >= n;
}

void BlockSource::read(void* dst, qint64 n)
{
    auto* out = static_cast<unsigned char*>(dst);
    const qint64 fromBuffer = std::min(n, m_end - m_cur);
    if (fromBuffer > 0) {
        std::memcpy(out, m_buf.data() + m_cur, static_cast<size_t>(fromBuffer));
        m_cur += fromBuffer;
        out += fromBuffer;
        n -= fromBuffer;
    }
    if (n == 0)
        return;
    // The buffer is used up: the rest goes straight into the destination.
    m_base += m_end;
    m_cur = m_end = 0;
    while (n > 0) {
        const qint64 got = m_dev.read(reinterpret_cast<char*>(out), n);
        if (got <= 0)
            throw EReadError(qz::tr("Lesefehler: das Ende der Datei ist erreicht (%1 Bytes fehlen).").arg(n));
        // Counted per chunk, so pos() is also right when a later chunk fails and the error is
        // thrown.
        m_base += got;
        out += got;
        n -= got;
    }
}

void BlockSource::seek(qint64 pos)
{
    if (pos >= m_base && pos <= m_base + m_end) {
        m_cur = pos - m_base;
        return;
    }
    if (m_sequential) {
        // Forward only: read and drop.
        m_base += m_end;
        m_cur = m_end = 0;
        qint64 skip = pos - m_base;
        while (skip > 0) {
            const qint64 got = m_dev.read(reinterpret_cast<char*>(m_buf.data()), std::min(skip, capacity()));
            if (got <= 0)
                break;
            m_base += got;
            skip -= got;
        }
        return;
    }
    // The device stands at the end of the buffered bytes, not at pos(), so a target outside the
    // buffer needs a real seek and an empty buffer.
    m_dev.seek(pos);
    m_base = pos;
    m_cur = m_end = 0;
}

void BlockSource::syncDevice()
{
    if (!m_sequential)
        m_dev.seek(pos());
}

void Body::raiseShort(qint64 wanted) const
{
    // Tells a block declared too short from a file that ends early: 8 bytes wanted with 3 left in
    // the block reports 5 missing.
    if (m_end - m_src.pos() < wanted)
        throw EReadError(
            qz::tr("Der Datenblock ist kürzer als sein Inhalt (%1 Bytes fehlen).").arg(wanted - (m_end - m_src.pos())));
    throw EReadError(qz::tr("Lesefehler: das Ende der Datei ist erreicht, der Datenblock ist abgeschnitten."));
}

BlockSink::BlockSink(QIODevice& device, qint64 bufferSize)
    : m_dev(device)
    , m_buf(static_cast<size_t>(std::max<qint64>(bufferSize, 64)))
{
}

void BlockSink::writeDevice(const void* src, qint64 n)
{
    const auto* p = static_cast<const char*>(src);
    while (n > 0) {
        const qint64 done = m_dev.write(p, n);
        // A write may take only part of the run; zero counts as failure, or the loop would never
        // end.
        if (done <= 0)
            throw EWriteError(qz::tr("Schreibfehler: %1").arg(m_dev.errorString()));
        p += done;
        n -= done;
    }
}

// The destructor does not call this, so a writer must do so after its last put.
void BlockSink::flush()
{
    if (m_len > 0) {
        writeDevice(m_buf.data(), m_len);
        m_len = 0;
    }
}

void BlockSink::putSlow(const void* src, qint64 n)
{
    // Older bytes must leave first to keep their order; a run as large as the buffer then skips
    // the copy.
    flush();
    if (n >= static_cast<qint64>(m_buf.size())) {
        writeDevice(src, n);
        return;
    }
    std::memcpy(m_buf.data(), src, static_cast<size_t>(n));
    m_len = n;
}

} // namespace qz::ylf
