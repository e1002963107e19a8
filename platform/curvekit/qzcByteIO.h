/*
 * Turns integers, floating-point values and short texts into bytes and back; what ByteSink
 * appends, ByteCursor reads when the matching calls come in the same order. Wider integers pass
 * through le() on both sides, and so do floating-point values, as their bit patterns. The sink
 * owns its growing array, while the cursor borrows the bytes it walks, so they must outlive it.
 */
#pragma once

// Little-endian byte writer and a bounded reader for the kit's container. Every read checks the
// bytes left and raises qzc::ReadError instead of reading past the end.

#include "platform/os/qzTextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <cstring>

namespace qzc {

[[noreturn]] void throwCorrupt(const QString& what);

class ByteCursor {
public:
    explicit ByteCursor(QByteArrayView data)
        : m_p(reinterpret_cast<const uint8_t*>(data.data()))
        , m_n(size_t(data.size()))
    {
    }

    size_t left() const { return m_n - m_pos; }
    size_t pos() const { return m_pos; }
    const uint8_t* here() const { return m_p + m_pos; }
    void need(size_t n) const
    {
        // Compares n with the rest instead of m_pos + n with the size, since that sum could wrap
        // around for a huge n.
        if (n > left())
            throwCorrupt(QStringLiteral("Datensatz endet vorzeitig"));
    }
    void skip(size_t n)
    {
        need(n);
        m_pos += n;
    }
    uint8_t u8()
    {
        need(1);
        return m_p[m_pos++];
    }
    uint16_t u16() { return uint16_t(le(2)); }
    uint32_t u32() { return uint32_t(le(4)); }
    int16_t i16() { return int16_t(u16()); }
    double f64()
    {
        const uint64_t v = le(8);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    float f32()
    {
        const uint32_t v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    QByteArray bytes(size_t n)
    {
        need(n);
        QByteArray b(reinterpret_cast<const char*>(m_p + m_pos), qsizetype(n));
        m_pos += n;
        return b;
    }
    // 1-byte length and that many 8-bit characters (Windows-1252).
    QString str8()
    {
        const size_t n = u8();
        return qz::fromWindows1252(bytes(n));
    }

private:
    uint64_t le(int n)
    {
        // A failed check throws before m_pos moves. The bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234
        // on a machine of either byte order.
        need(size_t(n));
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(m_p[m_pos + size_t(i)]) << (8 * i);
        m_pos += size_t(n);
        return v;
    }

    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
};

class ByteSink {
public:
    QByteArray out;
    void u8(uint32_t v) { out.append(char(uint8_t(v))); }
    void u16(uint32_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    // Keeps the low 16 bits in two's complement: -2 is stored as FE FF.
    void i16(int v) { le(uint64_t(uint16_t(int16_t(v))), 2); }
    void f64(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        le(v, 8);
    }
    void f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        le(v, 4);
    }
    // 1-byte length and up to 255 8-bit characters (Windows-1252; longer texts are cut).
    void str8(const QString& s)
    {
        const QByteArray b = qz::toWindows1252(s).left(255);
        u8(uint32_t(b.size()));
        out.append(b);
    }
    // Writes the low n bytes of v, lowest first; n must not exceed the 8 bytes of the buffer.
    void le(uint64_t v, int n)
    {
        char b[8];
        for (int i = 0; i < n; ++i)
            b[i] = char(uint8_t(v >> (8 * i)));
        out.append(b, n);
    }
};

} // namespace qzc
