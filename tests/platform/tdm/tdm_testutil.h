#pragma once

// Helpers of the TDMS library tests: a byte builder for hand-made segments and small wrappers
// that turn DDC results into test failures.

#include "platform/tdm/qzDdc.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace tdmtest {

// Bytes in the order given, little-endian unless `big` is set.
struct Bytes {
    QByteArray b;
    bool big = false;

    template <typename T> Bytes& put(T v)
    {
        char c[sizeof(T)];
        std::memcpy(c, &v, sizeof(T));
        if (big) {
            for (size_t i = 0; i < sizeof(T) / 2; ++i)
                std::swap(c[i], c[sizeof(T) - 1 - i]);
        }
        b.append(c, sizeof(T));
        return *this;
    }
    Bytes& u8(uint8_t v) { return put(v); }
    Bytes& u32(uint32_t v) { return put(v); }
    Bytes& u64(uint64_t v) { return put(v); }
    Bytes& f64(double v) { return put(v); }
    Bytes& str(const std::string& s)
    {
        u32(uint32_t(s.size()));
        b.append(s.data(), qsizetype(s.size()));
        return *this;
    }
    Bytes& raw(const QByteArray& r)
    {
        b.append(r);
        return *this;
    }
    // Hex pairs, blanks and line breaks ignored.
    Bytes& hex(const char* h)
    {
        b.append(QByteArray::fromHex(QByteArray(h).replace(' ', "").replace('\n', "")));
        return *this;
    }
};

// A whole segment: lead-in (always little-endian) with the lengths of meta and raw filled in.
inline QByteArray segment(uint32_t toc, const QByteArray& meta, const QByteArray& raw, uint64_t next = 0)
{
    Bytes s;
    s.b.append("TDSm", 4);
    s.u32(toc).u32(4713).u64(next ? next : uint64_t(meta.size() + raw.size())).u64(uint64_t(meta.size()));
    s.raw(meta).raw(raw);
    return s.b;
}

inline std::string utf8(const QString& s)
{
    return s.toStdString();
}

#define DDC_OK(call) ASSERT_EQ((call), DDC_NoError) << #call

} // namespace tdmtest
