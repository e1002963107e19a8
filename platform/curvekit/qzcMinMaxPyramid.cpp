#include "platform/curvekit/qzcMinMaxPyramid.h"

#include <algorithm>
#include <limits>

namespace qzc {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One bucket of raw samples. NaN fails every comparison, so it never becomes min or max.
inline void rawBucket(const double* p, size_t n, double& mn, double& mx, uint8_t& flags)
{
    double a = kInf, b = -kInf;
    unsigned nan = 0;
    for (size_t k = 0; k < n; ++k) {
        const double v = p[k];
        a = v < a ? v : a;
        b = v > b ? v : b;
        nan += v != v;
    }
    mn = a;
    mx = b;
    flags = uint8_t((nan ? MinMaxPyramid::AnyNaN : 0) | (nan == n ? MinMaxPyramid::AllNaN : 0));
}

// Full buckets of 8 raw samples: unrolled so the compiler keeps it in registers.
inline void rawBucket8(const double* p, double& mn, double& mx, uint8_t& flags)
{
    const double a01 = p[0] < p[1] ? p[0] : p[1], b01 = p[0] > p[1] ? p[0] : p[1];
    const double a23 = p[2] < p[3] ? p[2] : p[3], b23 = p[2] > p[3] ? p[2] : p[3];
    const double a45 = p[4] < p[5] ? p[4] : p[5], b45 = p[4] > p[5] ? p[4] : p[5];
    const double a67 = p[6] < p[7] ? p[6] : p[7], b67 = p[6] > p[7] ? p[6] : p[7];
    const unsigned nan = unsigned(p[0] != p[0]) + unsigned(p[1] != p[1]) + unsigned(p[2] != p[2])
        + unsigned(p[3] != p[3]) + unsigned(p[4] != p[4]) + unsigned(p[5] != p[5]) + unsigned(p[6] != p[6])
        + unsigned(p[7] != p[7]);
    if (nan) { // rare: take the slow path that skips NaN exactly
        rawBucket(p, 8, mn, mx, flags);
        return;
    }
    const double a0 = a01 < a23 ? a01 : a23, a1 = a45 < a67 ? a45 : a67;
    const double b0 = b01 > b23 ? b01 : b23, b1 = b45 > b67 ? b45 : b67;
    mn = a0 < a1 ? a0 : a1;
    mx = b0 > b1 ? b0 : b1;
    flags = 0;
}

// Full buckets of 64 raw samples, as eight buckets of 8 combined.
inline void rawBucket64(const double* p, double& mn, double& mx, uint8_t& flags)
{
    double a = kInf, b = -kInf;
    uint8_t any = 0, all = MinMaxPyramid::AllNaN;
    for (size_t k = 0; k < 64; k += 8) {
        double m, x;
        uint8_t f;
        rawBucket8(p + k, m, x, f);
        a = m < a ? m : a;
        b = x > b ? x : b;
        any |= f & MinMaxPyramid::AnyNaN;
        all &= f & MinMaxPyramid::AllNaN;
    }
    mn = a;
    mx = b;
    flags = uint8_t(any | all);
}

static_assert(MinMaxPyramid::kFirstLevel == 2, "rawBucket64 builds the first level kept");

} // namespace

size_t MinMaxPyramid::memoryBytes() const
{
    size_t bytes = m_levels.capacity() * sizeof(Level);
    for (const Level& l : m_levels)
        bytes += l.mn.capacity() * sizeof(double) + l.mx.capacity() * sizeof(double) + l.flags.capacity();
    return bytes;
}

void MinMaxPyramid::reset()
{
    m_count = 0;
    m_levels.clear();
}

void MinMaxPyramid::reserve(size_t n)
{
    m_reserved = std::max(m_reserved, n);
    for (int L = kFirstLevel; L <= levelCount(); ++L) {
        Level& l = m_levels[size_t(L - kFirstLevel)];
        const size_t buckets = (n + bucketSize(L) - 1) >> (kShift * L);
        l.mn.reserve(buckets);
        l.mx.reserve(buckets);
        l.flags.reserve(buckets);
    }
}

void MinMaxPyramid::resizeLevel(Level& l, int L, size_t buckets) const
{
    const size_t room = (m_reserved + bucketSize(L) - 1) >> (kShift * L);
    if (buckets > l.mn.capacity() && room > buckets) {
        l.mn.reserve(room);
        l.mx.reserve(room);
        l.flags.reserve(room);
    }
    l.mn.resize(buckets);
    l.mx.resize(buckets);
    l.flags.resize(buckets);
}

int MinMaxPyramid::levelFor(double samplesPerColumn) const
{
    if (levelCount() < kFirstLevel || double(bucketSize(kFirstLevel)) > samplesPerColumn)
        return 0;
    int L = kFirstLevel;
    while (L < levelCount() && double(bucketSize(L + 1)) <= samplesPerColumn)
        ++L;
    return L;
}

void MinMaxPyramid::update(const double* y, size_t n)
{
    if (n < m_count)
        reset();
    if (n == m_count)
        return;
    // The first level kept from the raw samples, starting at the bucket that held the old end.
    constexpr int firstShift = kShift * kFirstLevel;
    size_t first = m_count >> firstShift;
    size_t srcCount = n;
    size_t buckets = (srcCount + bucketSize(kFirstLevel) - 1) >> firstShift;
    if (m_levels.empty())
        m_levels.emplace_back();
    {
        Level& l = m_levels[0];
        resizeLevel(l, kFirstLevel, buckets);
        double* mn = l.mn.data();
        double* mx = l.mx.data();
        uint8_t* fl = l.flags.data();
        const size_t full = srcCount >> firstShift;
        size_t j = first;
        for (; j < full; ++j)
            rawBucket64(y + (j << firstShift), mn[j], mx[j], fl[j]);
        if (j < buckets)
            rawBucket(y + (j << firstShift), srcCount - (j << firstShift), mn[j], mx[j], fl[j]);
    }
    m_count = n;
    // Coarser levels until one bucket covers everything; m_levels[i] is level kFirstLevel + i.
    size_t i = 1;
    while (buckets > 1) {
        if (m_levels.size() <= i)
            m_levels.emplace_back(); // before taking references into the vector
        const Level& src = m_levels[i - 1];
        Level& dst = m_levels[i];
        srcCount = buckets;
        first >>= kShift;
        buckets = (srcCount + kFactor - 1) >> kShift;
        resizeLevel(dst, kFirstLevel + int(i), buckets);
        for (size_t j = first; j < buckets; ++j) {
            const size_t b = j << kShift, e = std::min(b + kFactor, srcCount);
            double a = kInf, c = -kInf;
            uint8_t any = 0, all = AllNaN;
            for (size_t k = b; k < e; ++k) {
                a = src.mn[k] < a ? src.mn[k] : a;
                c = src.mx[k] > c ? src.mx[k] : c;
                any |= src.flags[k] & AnyNaN;
                all &= src.flags[k] & AllNaN;
            }
            dst.mn[j] = a;
            dst.mx[j] = c;
            dst.flags[j] = uint8_t(any | all);
        }
        ++i;
    }
    m_levels.resize(i);
}

MinMaxPyramid::Span MinMaxPyramid::query(const double* y, size_t i0, size_t i1, int L) const
{
    Span s { kInf, -kInf, false, true };
    if (L < kFirstLevel) {
        if (L > 0) { // the whole buckets of a level not kept
            const size_t bs = bucketSize(L);
            i0 = i0 / bs * bs;
            i1 = std::min(m_count, (i1 - 1) / bs * bs + bs);
        }
        for (size_t i = i0; i < i1; ++i) {
            const double v = y[i];
            if (v != v) {
                s.anyNaN = true;
                continue;
            }
            s.allNaN = false;
            s.mn = v < s.mn ? v : s.mn;
            s.mx = v > s.mx ? v : s.mx;
        }
        return s;
    }
    // Buckets [lo, hi) of level L. The whole buckets of the next level inside the range stand for
    // their eight buckets each (the same minimum, maximum and flags), so a long range costs a few
    // buckets per level instead of one per bucket of level L.
    const int shift = kShift * L;
    size_t lo = i0 >> shift, hi = ((i1 - 1) >> shift) + 1;
    const auto take = [&s](const Level& l, size_t from, size_t to) {
        for (size_t b = from; b < to; ++b) {
            s.mn = l.mn[b] < s.mn ? l.mn[b] : s.mn;
            s.mx = l.mx[b] > s.mx ? l.mx[b] : s.mx;
            s.anyNaN |= (l.flags[b] & AnyNaN) != 0;
            s.allNaN &= (l.flags[b] & AllNaN) != 0;
        }
    };
    for (int lev = L;; ++lev) {
        const Level& l = level(lev);
        const size_t inner0 = (lo + kFactor - 1) & ~(kFactor - 1), inner1 = hi & ~(kFactor - 1);
        if (lev >= levelCount() || hi - lo < 2 * kFactor || inner0 >= inner1) {
            take(l, lo, hi);
            return s;
        }
        take(l, lo, inner0);
        take(l, inner1, hi);
        lo = inner0 >> kShift;
        hi = inner1 >> kShift;
    }
}

} // namespace qzc
