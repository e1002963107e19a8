#pragma once

// Min/max pyramid over the samples of one channel: level L (L >= kFirstLevel) holds, per bucket of
// 8^L consecutive samples, the smallest and largest valid value and whether the bucket holds NaN.
// Drawing reads the level whose bucket is at most one pixel column wide, so a repaint costs
// pixels times curves instead of samples and a single spike is never lost. Below kFirstLevel the
// raw samples are read: a column of fewer than 64 samples reads them directly, and leaving out
// the level of 8 keeps the pyramid at an eighth of what it would be (0.3 bytes per sample).
//
// The pyramid grows with the data: update() extends it to cover new samples appended behind the
// ones it already covers, recomputing only the last partial bucket of each level. The result is
// the same as a pyramid built at once over all samples.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzc {

class MinMaxPyramid {
public:
    static constexpr int kShift = 3; // factor 8 between levels
    static constexpr size_t kFactor = size_t(1) << kShift;
    static constexpr int kFirstLevel = 2; // the finest level kept: buckets of 64 samples

    enum Flags : uint8_t { AnyNaN = 1, AllNaN = 2 };

    struct Level {
        std::vector<double> mn; // +inf for a bucket without a valid value
        std::vector<double> mx; // -inf for a bucket without a valid value
        std::vector<uint8_t> flags;
        bool operator==(const Level&) const = default;
    };

    // Aggregate of a range of samples.
    struct Span {
        double mn;
        double mx;
        bool anyNaN;
        bool allNaN;
    };

    void reset();
    // Room for n samples: live data appended up to n move no level to new memory.
    void reserve(size_t n);
    // Extends the pyramid to the first n samples of y; y[0 .. count()) must be unchanged since the
    // last call (appends only). A shorter n than count() rebuilds from scratch.
    void update(const double* y, size_t n);
    void build(const double* y, size_t n)
    {
        reset();
        update(y, n);
    }

    size_t count() const { return m_count; }
    // The coarsest level; levels kFirstLevel .. levelCount() are kept (none before the first sample).
    int levelCount() const { return m_levels.empty() ? 0 : int(m_levels.size()) + kFirstLevel - 1; }
    const Level& level(int L) const { return m_levels[size_t(L - kFirstLevel)]; } // L >= kFirstLevel
    // Bytes the levels take (their capacity).
    size_t memoryBytes() const;
    static size_t bucketSize(int L) { return size_t(1) << (kShift * L); }

    // The finest level whose bucket holds at most `samplesPerColumn` samples (0 = the raw samples).
    int levelFor(double samplesPerColumn) const;

    // Min, max and NaN state over the samples [i0, i1) (i0 < i1 <= count()), read from level L:
    // whole buckets of that level, so the range may widen by less than one bucket on each side
    // (a level below kFirstLevel reads the raw samples of its buckets).
    Span query(const double* y, size_t i0, size_t i1, int L) const;

    bool operator==(const MinMaxPyramid& o) const { return m_count == o.m_count && m_levels == o.m_levels; }

private:
    void resizeLevel(Level& l, int L, size_t buckets) const;

    size_t m_count = 0;
    size_t m_reserved = 0; // samples the levels have room for
    std::vector<Level> m_levels;
};

} // namespace qzc
