/*
 * Exercises a growable array of doubles through its public calls: how its room grows and shrinks,
 * how ranges are copied, inserted and deleted, how a search depends on the sorted flag, and how
 * the array is stored in a stream. Arrays are built with make and read back as vectors with
 * values, so one comparison covers count and contents. Fast paths and formats are held against an
 * independent result: the sorted search against the linear one, the stream bytes against literal
 * bytes and a Python reader.
 */
#include "qz/qzData/qzDoubleData.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// The constructor argument is a count, so the slots exist before SetValues, which raises for an
// index at the count or above. The capacity starts equal to the count; the Delete test relies on
// that when it expects 5.
std::unique_ptr<TqzDoubleData> make(std::initializer_list<double> values)
{
    auto d = std::make_unique<TqzDoubleData>(static_cast<int>(values.size()));
    int i = 0;
    for (double v : values)
        d->SetValues(i++, v);
    return d;
}

// Copies up to Count(), not Capacity(), so spare room stays out of the comparisons. With a null
// block and count 0 the range is empty.
std::vector<double> values(const TqzDoubleData& d)
{
    return std::vector<double>(d.pData(), d.pData() + d.Count());
}

std::vector<double> iota(int n, double start = 0)
{
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = start + i;
    return v;
}

} // namespace

TEST(DoubleData, CountAndCapacityFollowTheGrowthRule)
{
    TqzDoubleData d(5);
    EXPECT_EQ(d.Count(), 5);
    EXPECT_EQ(d.Capacity(), 5);
    // 6 values no longer fit into 5 slots, so the room becomes 6 + 10 = 16.
    d.SetCount(6);
    EXPECT_EQ(d.Capacity(), 16); // the count plus ExpandBlockSize
    d.SetCount(2);
    EXPECT_EQ(d.Capacity(), 16); // shrinking keeps the room
    d.Pack();
    EXPECT_EQ(d.Capacity(), 2);
    d.SetCount(0);
    // Packing an empty array still leaves one slot; Realloc(0) is the call that ends with a null
    // pointer.
    d.Pack();
    EXPECT_EQ(d.Capacity(), 1);
    d.Reserve(100);
    EXPECT_EQ(d.Capacity(), 100);
    // A smaller request than the present room changes nothing.
    d.Reserve(50);
    EXPECT_EQ(d.Capacity(), 100);
}

TEST(DoubleData, AppendingOneByOneGrowsGeometrically)
{
    TqzDoubleData d;
    int reallocations = 0;
    int lastCapacity = d.Capacity();
    for (int i = 0; i < 100000; ++i) {
        const double v = i;
        d.AppendBuffer(&v, 1);
        if (d.Capacity() != lastCapacity) {
            ++reallocations;
            lastCapacity = d.Capacity();
        }
    }
    EXPECT_EQ(d.Count(), 100000);
    // Growing by a fixed 10 slots would take about 10000 reallocations here. Doubling takes about
    // 17 and a factor of 1.5 fewer than 30, so the limit admits only growth in proportion to the
    // size.
    EXPECT_LT(reallocations, 40);
    EXPECT_EQ(d.Values(99999), 99999.0);
}

// Large arrays live in pages of their own: every value survives growing into them, growing
// within them, and shrinking back onto the heap, whichever way the room changes.
TEST(DoubleData, ValuesSurviveEveryMoveOfTheBlock)
{
    TqzDoubleData d;
    // The added 0.5 makes every value differ from its index and from zero, so a zeroed page or a
    // shift by one shows up. ASSERT leaves just this lambda: the later steps of the test still run
    // after a failure.
    const auto check = [&d](int n, const char* step) {
        ASSERT_GE(d.Count(), n) << step;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(d.pData()[i], double(i) + 0.5) << step << " at " << i;
    };
    for (int i = 0; i < 1000; ++i)
        d.AppendValue(double(i) + 0.5);
    // Onto pages (8 MB), then larger pages, then a big jump.
    d.Reserve(1 << 20);
    check(1000, "onto pages");
    for (int i = 1000; i < 3 << 20; ++i)
        d.AppendValue(double(i) + 0.5);
    check(3 << 20, "grown on pages");
    // 40 << 20 doubles take 320 MB; the count stays at 3 << 20 while the room grows.
    d.Realloc(40 << 20);
    check(3 << 20, "larger pages");
    EXPECT_EQ(d.Capacity(), 40 << 20);
    // Back onto the heap: the first values stay, the count follows the room.
    d.Realloc(5000);
    // Unlike Reserve, Realloc may cut the contents: the count drops from 3145728 to the 5000 slots
    // that remain.
    EXPECT_EQ(d.Count(), 5000);
    check(5000, "back on the heap");
    d.Pack();
    EXPECT_EQ(d.Capacity(), 5000);
    d.Realloc(0);
    EXPECT_EQ(d.Count(), 0);
    EXPECT_EQ(d.pData(), nullptr);
}

TEST(DoubleData, IndexChecksNameTheOperation)
{
    auto d = make({ 1, 2, 3 });
    struct Case {
        const char* op;
        std::function<void()> call;
    };
    const TqzDoubleData other(2);
    // A single value needs an index below the count, so 3 already fails. The range operations are
    // tried with 4, because the end position 3 is still valid for Delete, as shown below.
    // SetDataBuffer reports itself as SetData.
    const Case cases[] = {
        { "_GetData", [&] { d->Values(3); } },
        { "_GetData", [&] { d->Values(-1); } },
        { "_SetData", [&] { d->SetValues(3, 0); } },
        { "Delete", [&] { d->Delete(-1, 1); } },
        { "Delete", [&] { d->Delete(4, 1); } },
        { "GetData", [&] { d->GetData(4, 1); } },
        { "SetData", [&] { d->SetData(4, other); } },
        { "SetData",
            [&] {
                const double b = 1;
                d->SetDataBuffer(-1, &b, 1);
            } },
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.op << " did not raise";
        } catch (const qz::ERangeError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("TqzDoubleData.%1: Index außerhalb des gültigen Bereichs").arg(QLatin1String(c.op)));
        }
    }
    // A refused call must leave the array untouched, so the index has to be checked before
    // anything is moved or written.
    EXPECT_EQ(values(*d), (std::vector<double> { 1, 2, 3 }));
    d->Delete(3, 3); // the end position is allowed and removes nothing
    EXPECT_EQ(d->Count(), 3);
}

TEST(DoubleData, SetDataEndsTheArrayButSetDataBufferNeverShrinks)
{
    auto src = make({ 7, 8, 9, 10 });
    TqzDoubleData d(10);
    // The count becomes start plus copied values, 0 + 3, and the other seven slots drop out.
    d.SetData(0, *src, 0, 3);
    EXPECT_EQ(values(d), (std::vector<double> { 7, 8, 9 }));

    TqzDoubleData e(10);
    const double buf[] = { 1, 2, 3 };
    e.SetDataBuffer(0, buf, 3);
    EXPECT_EQ(e.Count(), 10);
    // Writing 3 values at position 9 needs 9 + 3 = 12 slots, so the array grows by two and buf[2]
    // lands at index 11.
    e.SetDataBuffer(9, buf, 3);
    EXPECT_EQ(e.Count(), 12);
    EXPECT_EQ(e.Values(11), 3.0);

    // Negative count means all of the source; the count is cut at its end; FromIdx past it does nothing.
    TqzDoubleData f;
    f.SetData(0, *src, 1, -1);
    EXPECT_EQ(values(f), (std::vector<double> { 8, 9, 10 }));
    f.SetData(0, *src, 2, 100);
    EXPECT_EQ(values(f), (std::vector<double> { 9, 10 }));
    // Index 4 equals the source count, so nothing is copied, and the target is not cut to zero
    // values either.
    f.SetData(0, *src, 4, 1);
    EXPECT_EQ(values(f), (std::vector<double> { 9, 10 }));
}

TEST(DoubleData, InsertTakesTheRangeItIsGiven)
{
    auto other = make({ 10, 11, 12, 13, 14 });
    struct Case {
        const char* name;
        int start, from, count;
        std::vector<double> expected;
    };
    // A count of 0 means the rest of the source, and one that is too large is cut: from 3 with
    // count 9 gives 13 and 14. The start is clamped to 0..2 here, where Delete and SetData would
    // raise.
    const Case cases[] = {
        { "rest-from-2", 0, 2, 0, { 12, 13, 14, 1, 2 } },
        { "two-from-0", 0, 0, 2, { 10, 11, 1, 2 } },
        { "from-past-end", 0, 5, 1, { 1, 2 } },
        { "count-too-large", 1, 3, 9, { 1, 13, 14, 2 } },
        { "start-clamped", 99, 4, 1, { 1, 2, 14 } },
        { "negative-start", -5, 0, 1, { 10, 1, 2 } },
    };
    for (const Case& c : cases) {
        auto d = make({ 1, 2 });
        d->Insert(c.start, *other, c.from, c.count);
        EXPECT_EQ(values(*d), c.expected) << c.name;
    }
    // Source and target are the same block. Opening the gap moves the tail 2, 3, so the inserted
    // values must be those from before the move: 1, then 1 2 3, then 2 3.
    auto self = make({ 1, 2, 3 });
    self->Insert(1, *self);
    EXPECT_EQ(values(*self), (std::vector<double> { 1, 1, 2, 3, 2, 3 }));
    // The second argument is the first source index, not a count: 13 and 14 are added, giving 6 +
    // 2 = 8 values.
    self->Append(*other, 3);
    EXPECT_EQ(self->Count(), 8);
    EXPECT_EQ(self->Values(7), 14.0);
}

TEST(DoubleData, DeleteMovesTheTailDown)
{
    auto d = make({ 1, 2, 3, 4, 5 });
    d->Delete(1, 2);
    EXPECT_EQ(values(*d), (std::vector<double> { 1, 4, 5 }));
    d->Delete(2, 10);
    EXPECT_EQ(values(*d), (std::vector<double> { 1, 4 }));
    d->Delete(0, 0);
    EXPECT_EQ(d->Count(), 2);
    EXPECT_EQ(d->Capacity(), 5);
}

TEST(DoubleData, FindNearestAndBisection)
{
    auto unsorted = make({ 3, 1, 2 });
    EXPECT_EQ(unsorted->Find(1.9), 2);
    auto sorted = make({ 1, 2, 3 });
    sorted->SetSorted(true);
    // Outside its range a sorted array answers with the count or -1 instead of the nearest end, so
    // a caller must check the result before using it as an index.
    EXPECT_EQ(sorted->Find(3.5), 3);
    EXPECT_EQ(sorted->Find(0.5), -1);
    EXPECT_EQ(sorted->Find(2.0000001), 1);
    EXPECT_EQ(sorted->Find(2.4), 1);
    EXPECT_EQ(sorted->Find(2.6), 2);
    TqzDoubleData empty;
    EXPECT_EQ(empty.Find(1), -1);
    empty.SetSorted(true);
    EXPECT_EQ(empty.Find(1), -1);

    // Between two equal values the first index wins, as in the linear search.
    auto dup = make({ 1, 2, 2, 2, 3 });
    dup->SetSorted(true);
    EXPECT_EQ(dup->Find(2.4), 1);
    // 2.5 lies equally far from 2 and 3; the lower value wins, and of its three copies the first.
    EXPECT_EQ(dup->Find(2.5), 1);
}

TEST(DoubleData, SortedFindAgreesWithTheLinearSearch)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> dist(-1000, 1000);
    TqzDoubleData d(2000);
    for (int i = 0; i < d.Count(); ++i)
        d.pData()[i] = std::round(dist(rng)); // many duplicates
    d.Sort();
    ASSERT_TRUE(d.Sorted());
    d.SetSearchResolution(1e-9);
    for (int k = 0; k < 2000; ++k) {
        // The factor keeps v away from the ends of the array. Beyond them the sorted search gives
        // -1 or the count, and Values(bisect) would raise.
        const double v = dist(rng) * 0.999;
        d.SetSorted(false);
        const int linear = d.Find(v);
        d.SetSorted(true);
        const int bisect = d.Find(v);
        // For a hit within the search resolution the two searches may name different copies of a
        // duplicate, so the values are compared; otherwise the indices must agree.
        if (std::fabs(d.Values(bisect) - v) < 1e-9)
            EXPECT_EQ(d.Values(bisect), d.Values(linear)) << v;
        else
            EXPECT_EQ(bisect, linear) << v;
    }
}

TEST(DoubleData, SortAndCheckSorted)
{
    auto d = make({ 3, 1, 2 });
    d->Sort();
    EXPECT_EQ(values(*d), (std::vector<double> { 1, 2, 3 }));
    EXPECT_TRUE(d->Sorted());

    TqzDoubleData empty;
    empty.Sort();
    EXPECT_TRUE(empty.Sorted());
    empty.SetSorted(false);
    empty.CheckSorted();
    EXPECT_FALSE(empty.Sorted()); // an empty array leaves the flag as it is

    // Comparisons with NaN are false, which breaks the ordering a plain sort needs. The rule is
    // that NaN goes last: 0, 1, 2, NaN.
    auto withNan = make({ 2, std::numeric_limits<double>::quiet_NaN(), 1, 0 });
    withNan->Sort();
    EXPECT_EQ(withNan->Values(0), 0.0);
    EXPECT_EQ(withNan->Values(2), 2.0);
    EXPECT_TRUE(std::isnan(withNan->Values(3)));

    auto desc = make({ 2, 1 });
    // SetSorted takes the caller's word; CheckSorted looks at the values and withdraws a wrong
    // claim.
    desc->SetSorted(true);
    desc->CheckSorted();
    EXPECT_FALSE(desc->Sorted());
}

TEST(DoubleData, CopyGetDataAndAssign)
{
    auto d = make({ 1, 2, 3 });
    d->SetSorted(true);
    // An unusual block size shows that a copy does not inherit it: its room is 3 + 10 = 13, not
    // 103.
    d->SetExpandBlockSize(100);
    auto c = d->Copy();
    EXPECT_EQ(values(*c), values(*d));
    EXPECT_EQ(c->Capacity(), 13);
    EXPECT_FALSE(c->Sorted());
    EXPECT_EQ(c->ExpandBlockSize(), 10);
    EXPECT_EQ(TqzDoubleData().Copy()->Capacity(), 0);

    EXPECT_EQ(values(*d->GetData(1, 5)), (std::vector<double> { 2, 3 }));
    // A negative count gives nothing here, whereas in SetData it means the whole source.
    EXPECT_EQ(d->GetData(1, -1)->Count(), 0);

    TqzDoubleData target(10);
    target.Assign(*d);
    EXPECT_EQ(values(target), values(*d));
    EXPECT_FALSE(target.Sorted());
}

TEST(DoubleData, StreamLayoutIsCountThenDoubles)
{
    auto d = make({ 1.5, -2 });
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    d->SaveToStream(buf);
    // Little-endian and without padding: a 4-byte count, then 8 bytes for each value, 20 bytes in
    // total.
    const QByteArray expected = QByteArray::fromHex("02000000"
                                                    "000000000000f83f"
                                                    "00000000000000c0");
    EXPECT_EQ(buf.data(), expected);

    // An outside reader agrees on the layout.
    QByteArray out;
    ASSERT_EQ(qztest::runPython(QStringLiteral("import struct,sys\n"
                                               "b=sys.stdin.buffer.read()\n"
                                               "n=struct.unpack_from('<i',b)[0]\n"
                                               "print(n, *struct.unpack_from('<%dd'%n,b,4))\n"),
                  {}, &out, buf.data()),
        0);
    EXPECT_EQ(out.trimmed(), QByteArray("2 1.5 -2.0"));

    buf.seek(0);
    TqzDoubleData back(7);
    back.LoadFromStream(buf);
    EXPECT_EQ(values(back), (std::vector<double> { 1.5, -2 }));
    EXPECT_EQ(back.Capacity(), 2);

    QByteArray viaWriter;
    qz::BinaryWriter w(viaWriter);
    d->SaveToStream(w);
    EXPECT_EQ(viaWriter, expected);
    qz::BinaryReader r(viaWriter);
    TqzDoubleData again;
    again.LoadFromStream(r);
    EXPECT_EQ(values(again), (std::vector<double> { 1.5, -2 }));
}

TEST(DoubleData, LoadRefusesCountsTheStreamCannotHold)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The huge count, 2147483647, would need about 16 GB with 8 bytes left in the stream, so it
    // has to be refused before room is requested. The last case promises two values and holds one.
    const Case cases[] = {
        { "short-count", QByteArray::fromHex("0200") },
        { "negative-count", QByteArray::fromHex("ffffffff") },
        { "huge-count", QByteArray::fromHex("ffffff7f0000000000000000") },
        { "one-value-short", QByteArray::fromHex("02000000000000000000f83f") },
    };
    for (const Case& c : cases) {
        QBuffer buf;
        buf.setData(c.bytes);
        buf.open(QIODevice::ReadOnly);
        auto d = make({ 4, 5 });
        EXPECT_THROW(d->LoadFromStream(buf), qz::EReadError) << c.name;
        // The old contents survive a failed load, from the device and from the reader alike.
        EXPECT_EQ(values(*d), (std::vector<double> { 4, 5 })) << c.name;
        qz::BinaryReader r(c.bytes);
        EXPECT_THROW(d->LoadFromStream(r), qz::EReadError) << c.name;
        EXPECT_EQ(values(*d), (std::vector<double> { 4, 5 })) << c.name;
    }
}

TEST(DoubleData, LoadFromASequentialDevice)
{
    QByteArray bytes = QByteArray::fromHex("03000000");
    const std::vector<double> v = iota(3, 0.25);
    bytes.append(reinterpret_cast<const char*>(v.data()), 24);
    QProcess cat;
    cat.start(QStringLiteral("cat"));
    ASSERT_TRUE(cat.waitForStarted());
    cat.write(bytes);
    // cat ends when its input ends; without closing the channel the wait below would time out.
    // Once it has finished, the 4 + 24 bytes are waiting in a device that cannot seek.
    cat.closeWriteChannel();
    ASSERT_TRUE(cat.waitForFinished());
    TqzDoubleData d;
    d.LoadFromStream(cat);
    EXPECT_EQ(values(d), v);
}
