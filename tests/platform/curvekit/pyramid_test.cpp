#include "platform/curvekit/qzcChannel.h"
#include "platform/curvekit/qzcMinMaxPyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using qzc::MinMaxPyramid;

namespace {

std::vector<double> noisyWithGaps(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, 1.0);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = d(rng);
    for (size_t i = 1000; i < n && i < 1100; ++i) // a gap of 100 samples
        v[i] = std::numeric_limits<double>::quiet_NaN();
    if (n > 5000)
        v[4321] = std::numeric_limits<double>::quiet_NaN();
    return v;
}

} // namespace

TEST(MinMaxPyramid, ExtendedByAppendsEqualsBuiltAtOnce)
{
    const std::vector<double> v = noisyWithGaps(300000, 7);
    MinMaxPyramid whole;
    whole.build(v.data(), v.size());

    // Appends in chunks of varied size, including single samples and chunks across bucket ends.
    std::mt19937 rng(3);
    std::uniform_int_distribution<size_t> chunk(1, 5000);
    MinMaxPyramid grown, reserved; // the second with room reserved for all samples part way
    size_t n = 0;
    int steps = 0;
    while (n < v.size()) {
        n = std::min(v.size(), n + (steps++ % 3 == 0 ? 1 : chunk(rng)));
        grown.update(v.data(), n);
        if (steps == 20)
            reserved.reserve(v.size());
        reserved.update(v.data(), n);
    }
    EXPECT_EQ(grown.levelCount(), whole.levelCount());
    EXPECT_TRUE(grown == whole);
    EXPECT_TRUE(reserved == whole);

    // The same through a channel's one-by-one and bulk appends.
    qzc::Channel ch;
    size_t i = 0;
    for (; i < 777; ++i) {
        ch.AddPointY(v[i]);
        ch.Pyramid();
    }
    ch.AddPointsY(v.data() + i, int64_t(v.size() - i));
    EXPECT_TRUE(ch.Pyramid() == whole);
}

TEST(MinMaxPyramid, QueryCoversEveryRangeAtEveryLevel)
{
    const std::vector<double> v = noisyWithGaps(70000, 11);
    MinMaxPyramid p;
    p.build(v.data(), v.size());
    ASSERT_GE(p.levelCount(), 5);
    std::mt19937 rng(5);
    for (int k = 0; k < 2000; ++k) {
        size_t a = rng() % v.size(), b = rng() % v.size();
        if (a > b)
            std::swap(a, b);
        ++b;
        const int L = int(rng() % unsigned(p.levelCount() + 1));
        // Exact over the whole buckets the level reads.
        const size_t bs = MinMaxPyramid::bucketSize(L);
        const size_t lo = a / bs * bs, hi = std::min(v.size(), (b - 1) / bs * bs + bs);
        double mn = INFINITY, mx = -INFINITY;
        bool any = false, all = true;
        for (size_t i = lo; i < hi; ++i) {
            if (std::isnan(v[i])) {
                any = true;
                continue;
            }
            all = false;
            mn = std::min(mn, v[i]);
            mx = std::max(mx, v[i]);
        }
        const MinMaxPyramid::Span s = p.query(v.data(), a, b, L);
        ASSERT_EQ(s.mn, mn) << a << ".." << b << " level " << L;
        ASSERT_EQ(s.mx, mx);
        ASSERT_EQ(s.anyNaN, any);
        ASSERT_EQ(s.allNaN, all);
    }
    // The level for a column holds buckets no wider than the column.
    EXPECT_EQ(p.levelFor(0.5), 0);
    EXPECT_EQ(p.levelFor(8), 0); // no level of 8 is kept: up to 64 samples are read raw
    EXPECT_EQ(p.levelFor(63.9), 0);
    EXPECT_EQ(p.levelFor(64), 2);
    EXPECT_EQ(p.levelFor(100), 2);
    EXPECT_EQ(p.levelFor(512), 3);
}

TEST(MinMaxPyramid, AllNaNBucketsAndShrinkingRebuild)
{
    std::vector<double> v(160, std::numeric_limits<double>::quiet_NaN());
    v[137] = 4.0;
    MinMaxPyramid p;
    p.build(v.data(), v.size());
    EXPECT_EQ(p.level(2).flags[0], MinMaxPyramid::AnyNaN | MinMaxPyramid::AllNaN);
    EXPECT_EQ(p.level(2).flags[2], MinMaxPyramid::AnyNaN);
    EXPECT_EQ(p.level(2).mx[2], 4.0);
    EXPECT_EQ(p.level(3).mx[0], 4.0);
    p.update(v.data(), 5); // fewer samples than before: built again
    EXPECT_EQ(p.count(), 5u);
    EXPECT_EQ(p.levelCount(), 2);
    EXPECT_EQ(p.query(v.data(), 0, 5, 0).allNaN, true);
}
