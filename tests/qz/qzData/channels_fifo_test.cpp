// Ring-buffer channels (pushed past their capacity, read in time order) and the text channel.

#include "qz/qzData/qzChannelFIFO.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Splits the events into appends and everything else, so other == 0 means that no clear,
// replacement or property change was reported so far.
struct Counter {
    int appended = 0;
    int other = 0;
    void onChange(TqzVariableBase*, TqzVariableChangeAction a) { (a == qzvDataAppended ? appended : other)++; }
    TqzVariableNotifyEvent handler() { return TqzVariableNotifyEvent::bind<&Counter::onChange>(this); }
};

// Copies the raw array in storage order. For a wrapped ring this differs from time order, which is
// what the tests use it to show.
std::vector<double> storage(const TqzDoubleData& d)
{
    return std::vector<double>(d.pData(), d.pData() + d.Count());
}

// Runs the call and compares the full text of its exception. A call that does not throw is
// recorded as a failure and the test goes on, so several refusals can be checked one after the
// other.
template <typename C> void expectMessage(C&& call, const char* message)
{
    try {
        call();
        ADD_FAILURE() << "no error for " << message;
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(message));
    }
}

} // namespace

TEST(ChannelFIFO, WrappedRingKeepsTheNewestSamples)
{
    Counter n; // outlives the channel, which tells it of its end
    auto r = qz::createVariable<TqzChannelSimpleFIFO>(3);
    r->AddOnChangeProc(n.handler());
    for (double v : { 1, 2, 3, 4, 5 })
        r->Push(v);
    EXPECT_EQ(n.appended, 5);
    // Count is the number of pushes since the last clear, not of samples held. With room for 3 the
    // ring still has the absolute indexes 2 to 4, so loop from FirstIndex to LastIndex and not
    // from 0 to Count.
    EXPECT_EQ(r->Count(), 5);
    EXPECT_EQ(r->FirstIndex(), 2);
    EXPECT_EQ(r->LastIndex(), 4);
    EXPECT_EQ(r->GetValueY(2), 3);
    EXPECT_EQ(r->GetValueY(4), 5);
    EXPECT_EQ(r->GetValueX(4), 4); // absolute index times spacing
    // Absolute index i lies in slot i % 3: index 3 (value 4) in slot 0, index 4 (value 5) in slot
    // 1, and index 2 (value 3) still in slot 2.
    EXPECT_EQ(storage(r->Data()), (std::vector<double> { 4, 5, 3 }));
    try {
        r->GetValueY(1);
        FAIL();
    } catch (const qz::ERangeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TqzChannelSimpleFIFO: Index (1) außerhalb des zulässigen Bereiches"));
    }
    EXPECT_THROW(r->GetValueY(5), qz::ERangeError);

    r->Clear();
    EXPECT_EQ(n.other, 0); // no notification
    EXPECT_EQ(r->Count(), 0);
    // Clearing also restarts the numbering, so the next sample has the absolute index 0 again.
    r->Push(9);
    EXPECT_EQ(r->LastIndex(), 0);
    EXPECT_EQ(r->GetValueY(0), 9);
}

TEST(ChannelFIFO, RefusalsChangeNothing)
{
    auto r = qz::createVariable<TqzChannelSimpleFIFO>(4);
    r->Push(1);
    auto x = qz::createVariable<TqzChannelXYFIFO>(4);
    x->PushXY(1, 2);
    const char* count = "Die Count Eigenschaft eines FIFO Kanals kann nicht verändert werden.";
    const char* sort = "Ein FIFO Kanal kann nicht sortiert werden";
    expectMessage([&] { r->SetCount(10); }, count);
    expectMessage([&] { x->SetCount(10); }, count);
    expectMessage([&] { r->Sort(); }, sort);
    expectMessage([&] { x->Sort(); }, sort);
    expectMessage([&] { r->SetValueY(0, 5); }, "Ein FIFO Kanal kann nicht direkt beschrieben werden");
    // The refused calls must leave the ring as it was, with its one sample and its value.
    EXPECT_EQ(r->Count(), 1);
    EXPECT_EQ(r->GetValueY(0), 1);
    x->SetValueY(0, 7); // the XY ring may be written where it holds a sample
    EXPECT_EQ(x->GetValueY(0), 7);
    // Slot 1 exists in the storage but no sample was pushed into it yet, so index 1 is out of
    // range. What counts is the range of held samples, not the capacity.
    EXPECT_THROW(x->SetValueX(1, 0), qz::ERangeError);
}

TEST(ChannelFIFO, XYRingFindTable)
{
    auto r = qz::createVariable<TqzChannelXYFIFO>(4);
    EXPECT_EQ(r->FindX_LE(1), -1);
    // Six pushes into four slots leave x = 3 to 6 at the absolute indexes 2 to 5. The storage
    // reads 5, 6, 3, 4, so a search over the slots as they lie would not see ascending values.
    for (double x : { 1, 2, 3, 4, 5, 6 })
        r->PushXY(x, x * 10);
    EXPECT_EQ(r->FirstIndex(), 2);
    EXPECT_EQ(r->LastIndex(), 5);
    // The result is an absolute index: 4.5 finds x = 4 at index 3. An x older than all held
    // samples gives the first index, so 2 finds index 2 and not -1, unlike in a plain XY channel.
    struct Row {
        double x;
        int64_t index;
    } rows[] = { { 5.5, 4 }, { 4.5, 3 }, { 4, 3 }, { 9, 5 }, { 2, 2 }, { 3, 2 }, { 5, 4 }, { 6, 5 } };
    for (const Row& row : rows)
        EXPECT_EQ(r->FindX_LE(row.x), row.index) << row.x;

    // Just 3 of 10 slots are filled. The search has to stop at the last pushed sample and ignore
    // the unused slots behind it.
    auto filling = qz::createVariable<TqzChannelXYFIFO>(10);
    for (double x : { 1, 2, 3 })
        filling->PushXY(x, 0);
    EXPECT_EQ(filling->FindX_LE(2.5), 1);
    EXPECT_EQ(filling->FindX_LE(0), 0);
}

TEST(ChannelFIFO, PushTYStoresSecondsAfterTheTrigger)
{
    auto r = qz::createVariable<TqzChannelXYFIFO>();
    EXPECT_EQ(r->RingCapacity(), 1000);
    r->SetTriggerTime(45383.5);
    r->PushTY(qz::DateTimeToUnixSeconds(45383.5) + 1.5, 3);
    r->AppendTY(qz::DateTimeToUnixSeconds(45383.5) + 2.5, 4, 5000);
    // Unix seconds of this size are stored in steps of about 2.4e-7 s, so the difference to the
    // trigger is not exact and needs the tolerance.
    EXPECT_NEAR(r->DataX().Values(0), 1.5, 1e-6);
    EXPECT_NEAR(r->GetValueX(1), 2.5, 1e-6);
    EXPECT_EQ(r->RingCapacity(), 1000); // the reserve size is ignored
}

TEST(ChannelFIFO, WrappedRingGivesTimeOrderEverywhere)
{
    auto s = qz::createVariable<TqzChannelSimpleFIFO>(4);
    s->SetxDelta(0.5);
    s->SetName(QStringLiteral("live"));
    for (int i = 1; i <= 10; ++i)
        s->Push(i);
    // held: absolute 6..9 with the values 7..10

    s->CalcMinMaxY();
    EXPECT_EQ(s->Min(), 7);
    EXPECT_EQ(s->Max(), 10);

    // The copy is a plain channel with the samples unrolled into time order. The ring's own
    // storage reads 9, 10, 7, 8 at this point.
    auto copy = s->Copy();
    auto* c = qobject_cast<TqzChannelSimple*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(qobject_cast<TqzChannelSimpleFIFO*>(copy.get()), nullptr);
    EXPECT_EQ(storage(c->Data()), (std::vector<double> { 7, 8, 9, 10 }));
    // Index 0 of the copy is absolute index 6 of the ring, at x = 6 * 0.5 = 3. The copy has to
    // make up for the dropped samples, or the curve would slide back to x = 0. The export below
    // keeps the same position.
    EXPECT_EQ(c->GetValueX(0), s->GetValueX(6)); // x values survive the copy
    EXPECT_EQ(c->Name(), QStringLiteral("live"));

    auto k = s->ExportAPLChannel();
    std::vector<double> ys;
    k->GetPointsY(ys);
    EXPECT_EQ(ys, (std::vector<double> { 7, 8, 9, 10 }));
    EXPECT_EQ(k->XAtIndex(0), s->GetValueX(6));

    QStringList lines;
    qz::ScopedFormatSettings inv(qz::FormatSettings::invariant());
    s->SaveCSVToStrings(lines);
    ASSERT_EQ(lines.size(), 7 + 4);
    EXPECT_EQ(lines[7], QStringLiteral("3\t7"));
    EXPECT_EQ(lines[10], QStringLiteral("4.5\t10"));

    // Seven pushes into three slots store x as 7, 5, 6. Both arrays must be unrolled from the same
    // slot, or x and y would no longer belong together.
    auto x = qz::createVariable<TqzChannelXYFIFO>(3);
    for (int i = 1; i <= 7; ++i)
        x->PushXY(i, -i);
    auto xc = x->Copy();
    auto* xy = qobject_cast<TqzChannelXY*>(xc.get());
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(storage(xy->DataX()), (std::vector<double> { 5, 6, 7 }));
    EXPECT_EQ(storage(xy->DataY()), (std::vector<double> { -5, -6, -7 }));
    auto kx = x->ExportAPLChannel();
    EXPECT_EQ(kx->length(), 3);
    EXPECT_EQ(kx->XAtIndex(0), 5);
    x->CalcMinMaxY();
    EXPECT_EQ(x->Min(), -7);
}

// Live rings count every push: the indexes must not wrap after 2^31 samples (pushing that many
// takes too long for a unit test, so the types are checked here and the pushes in the benchmark).
static_assert(sizeof(decltype(std::declval<TqzChannelSimpleFIFO>().Count())) == 8);
// decltype does not evaluate its operand, so no ring is created here and the check costs nothing
// at run time.
static_assert(sizeof(decltype(std::declval<TqzChannelXYFIFO>().FirstIndex())) == 8);
static_assert(sizeof(decltype(std::declval<TqzChannelXYFIFO>().FindX_LE(0))) == 8);

TEST(ChannelFIFO, ReserveEmptiesAndAssignmentKeepsTheRing)
{
    auto r = qz::createVariable<TqzChannelXYFIFO>(3);
    for (int i = 1; i <= 5; ++i)
        r->PushXY(i, i);
    auto other = qz::createVariable<TqzChannelXYFIFO>(10);
    other->Assign(r.get());
    // Assigning a ring takes over its capacity and its numbering: the room for 10 shrinks to 3,
    // and the next push continues with the absolute index 5.
    EXPECT_EQ(other->RingCapacity(), 3);
    EXPECT_EQ(other->FirstIndex(), 2);
    EXPECT_EQ(other->GetValueY(4), 5);
    other->PushXY(6, 6);
    EXPECT_EQ(other->GetValueY(5), 6);

    r->Reserve(8);
    EXPECT_EQ(r->RingCapacity(), 8);
    EXPECT_EQ(r->Count(), 0);
    // The arrays are filled up to the new capacity at once, so DataX().Count() is 8 while the
    // channel itself counts no samples.
    EXPECT_EQ(r->DataX().Count(), 8);

    // A plain XY channel assigned into a ring leaves an empty ring over its values.
    auto plain = qz::createVariable<TqzChannelXY>();
    plain->AppendXY(1, 1);
    plain->AppendXY(2, 2);
    other->Assign(plain.get());
    EXPECT_EQ(other->Count(), 0);
    EXPECT_EQ(other->RingCapacity(), 2);
    // The first push goes to slot 0 and overwrites the 1 that came from the plain channel.
    other->PushXY(3, 3);
    EXPECT_EQ(other->GetValueY(0), 3);
}

TEST(ChannelStrings, AppendCountAndClear)
{
    auto s = qz::createVariable<TqzChannelStrings>();
    s->SetxOffset(2);
    s->AppendString(0.5, QStringLiteral("a"));
    s->AppendString(1.0, QStringLiteral("b"));
    EXPECT_EQ(s->Count(), 2);
    EXPECT_EQ(s->DataStrings(), (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(s->GetOffsetX(1), 1.0);
    // The stored x is 1.0 - 2 = -1.0, and GetOffsetX adds the offset again. Use it for the
    // position of a text, because GetValueX below gives 2.0 for the same entry.
    EXPECT_EQ(s->DataX().Values(1), -1.0);
    EXPECT_EQ(s->GetValueX(1), 2.0); // the tuple's x is not specialised
    EXPECT_EQ(s->GetValueY(1), 0.0);
    // Growing the count fills the new entries with empty strings, so the texts keep the length
    // that was set.
    s->SetCount(4);
    EXPECT_EQ(s->DataStrings().size(), 4);
    EXPECT_TRUE(s->DataStrings()[3].isEmpty());
    s->Clear();
    EXPECT_EQ(s->Count(), 0);
    EXPECT_EQ(s->DataX().Count(), 0);
    EXPECT_TRUE(s->DataStrings().isEmpty());
}

// A ring's storage is its capacity: operations of the XY channel that would shrink or reshape it
// are refused, Pack keeps it, and a storage changed behind the ring's back is never written past.
TEST(ChannelFIFO, StorageKeepsItsCapacity)
{
    auto r = qz::createVariable<TqzChannelXYFIFO>(4);
    for (int i = 1; i <= 3; ++i)
        r->PushXY(i, i * 10);
    auto other = qz::createVariable<TqzChannelXY>();
    other->AppendXY(0.5, 5);
    // Both x arrays are marked as sorted, so the refusal of Merge cannot come from a missing
    // order.
    other->DataX().SetSorted(true);
    r->DataX().SetSorted(true);

    const char* write = "Ein FIFO Kanal kann nicht direkt beschrieben werden";
    expectMessage([&] { r->Delete(0, 2); }, write);
    expectMessage([&] { r->Insert(0, *other); }, write);
    expectMessage([&] { r->Cut(1, 2); }, write);
    expectMessage([&] { r->Merge(*other, 5, 0.001); }, write);
    // One of the four slots is still unused. Trimming the arrays to the three samples would change
    // the capacity and with it the slot of each later index.
    r->Pack();
    EXPECT_EQ(r->DataX().Count(), 4);
    EXPECT_EQ(r->DataY().Count(), 4);
    EXPECT_GE(r->Capacity(), 4);
    EXPECT_EQ(r->FirstIndex(), 0);
    EXPECT_EQ(r->LastIndex(), 2);
    for (int i = 4; i <= 9; ++i) // wraps over the whole storage
        r->PushXY(i, i * 10);
    EXPECT_EQ(r->FirstIndex(), 5);
    EXPECT_EQ(r->GetValueY(8), 90);

    auto s = qz::createVariable<TqzChannelSimpleFIFO>(4);
    for (int i = 1; i <= 6; ++i)
        s->Push(i);
    s->Pack();
    EXPECT_EQ(s->Data().Count(), 4);
    EXPECT_EQ(s->GetValueY(5), 6);

    // Shrunk through the arrays themselves: reads refuse, pushes start a ring over what is left
    // (AddressSanitizer would report a write past the end).
    r->DataX().Delete(0, 3);
    // Both arrays are shortened alike to one element, while the ring's own capacity and numbering
    // still describe four slots.
    r->DataY().Delete(0, 3);
    r->Pack();
    EXPECT_THROW(r->GetValueY(9), qz::ERangeError);
    EXPECT_EQ(r->FindX_LE(100), -1);
    EXPECT_EQ(r->Copy()->property("Count").toLongLong(), 0);
    // This push finds storage of length 1 and restarts the ring over it. 20 gets index 0, then 21
    // gets index 1 and overwrites it in the single slot.
    r->PushXY(20, 200);
    r->PushXY(21, 210);
    EXPECT_EQ(r->RingCapacity(), 1);
    EXPECT_EQ(r->LastIndex(), 1);
    EXPECT_EQ(r->GetValueY(1), 210);

    s->Data().SetCount(2);
    s->Pack();
    // Index 5 was readable before the array was shortened. The five pushes below then run over two
    // slots, which leaves the values 3 and 4 at the indexes 3 and 4.
    EXPECT_THROW(s->GetValueY(5), qz::ERangeError);
    for (int i = 0; i < 5; ++i)
        s->Push(i);
    EXPECT_EQ(s->RingCapacity(), 2);
    EXPECT_EQ(s->GetValueY(4), 4);
}

// Curve-kit values imported into a ring become its storage; the ring starts empty over them.
TEST(ChannelFIFO, ImportStartsAnEmptyRing)
{
    qzc::Channel k;
    k.AddPointsY(std::vector<double> { 1, 2 });
    auto s = qz::createVariable<TqzChannelSimpleFIFO>(8);
    s->Push(7);
    s->ImportAPLChannel(k);
    EXPECT_EQ(s->Count(), 0);
    // The capacity of 8 gives way to the number of imported values. Three pushes into two slots
    // then drop index 0, and index 2 lands in slot 0.
    EXPECT_EQ(s->RingCapacity(), 2);
    for (int i = 0; i < 3; ++i)
        s->Push(i);
    EXPECT_EQ(s->FirstIndex(), 1);
    EXPECT_EQ(s->GetValueY(2), 2);

    auto x = qz::createVariable<TqzChannelXY>();
    x->AppendXY(1, 10);
    auto kx = x->ExportAPLChannel();
    auto r = qz::createVariable<TqzChannelXYFIFO>(8);
    r->ImportAPLChannel(*kx);
    EXPECT_EQ(r->Count(), 0);
    EXPECT_EQ(r->RingCapacity(), 1);
    r->PushXY(2, 20);
    // The exported channel had one sample, so the ring has one slot and this push replaces the one
    // before it.
    r->PushXY(3, 30);
    EXPECT_EQ(r->GetValueY(1), 30);
}
