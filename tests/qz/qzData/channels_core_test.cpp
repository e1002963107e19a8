// Equidistant and XY channels: time model, search, cut, merge, time-line changes, copies, the text
// dump, notifications and the curve-kit hand-over.

#include "qz/qzData/qzChannelKit.h"
#include "qz/qzData/qzChannels.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Holds copies of the indexes read during the callback, so an earlier event can still be checked
// after later changes have given the variable new ones.
struct Heard {
    TqzVariableChangeAction action;
    int index1;
    int index2;
};

// Records the changes of one variable with the notify indexes they carried.
struct Listener {
    std::vector<Heard> heard;
    void onChange(TqzVariableBase* v, TqzVariableChangeAction a)
    {
        heard.push_back({ a, v->NotifyIndex1(), v->NotifyIndex2() });
    }
    // The handler carries the address of this object. Declare a Listener before its channel:
    // locals are destroyed in reverse order, so the channel's last notification still finds a live
    // receiver.
    TqzVariableNotifyEvent handler() { return TqzVariableNotifyEvent::bind<&Listener::onChange>(this); }
    int count(TqzVariableChangeAction a) const
    {
        int n = 0;
        for (const Heard& h : heard)
            n += h.action == a;
        return n;
    }
};

// Builds pairs with y = 10 * x, so a test can tell whether y moved along with its x. The sorted
// argument just sets the flag and reorders nothing: the kit test passes { 1, 3, 2 } with the
// default and still reads 3 at index 1. Pass false for values out of order where a call relies on
// the flag.
std::unique_ptr<TqzChannelXY> xyChannel(const std::vector<double>& xs, bool sorted = true)
{
    auto c = qz::createVariable<TqzChannelXY>();
    // A fixed trigger time: channels start at "now", and two made a millisecond apart would lie
    // on different time lines.
    c->SetTriggerTime(45000.5);
    for (double x : xs)
        c->AppendXY(x, x * 10);
    c->DataX().SetSorted(sorted);
    return c;
}

// Reads through GetValueX, so the result includes the xOffset; use DataX() to see the stored
// values.
std::vector<double> xsOf(const TqzChannelXY& c)
{
    std::vector<double> v;
    for (int64_t i = 0; i < c.Count(); ++i)
        v.push_back(c.GetValueX(i));
    return v;
}

std::vector<double> range(int from, int to) // from .. to inclusive
{
    std::vector<double> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

} // namespace

TEST(ChannelBase, NewChannelStartsNowWithUnitSpacing)
{
    // The clock is read before and after the creation, so the trigger time is bounded on both
    // sides and the test needs no tolerance.
    const TDateTime before = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
    auto c = qz::createVariable<TqzChannelXY>();
    const TDateTime after = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
    EXPECT_GE(c->TriggerTime(), before);
    EXPECT_LE(c->TriggerTime(), after);
    EXPECT_EQ(c->xDelta(), 1.0);
    EXPECT_EQ(c->xOffset(), 0.0);
    // With no samples the latest time falls back to the trigger time, and GetValue below gives 0.
    EXPECT_EQ(c->LatestTime(), c->TriggerTime());
    EXPECT_EQ(c->DataType(), odtUnknown);
    EXPECT_EQ(c->GetValue().toDouble(), 0.0);
}

TEST(ChannelBase, SettersNotifyOnlyOnChangeAndTimesFollowTheTrigger)
{
    Listener l; // outlives the channel, which tells it of its end
    auto c = qz::createVariable<TqzChannelXY>();
    c->AddOnChangeProc(l.handler());
    c->SetTriggerTime(qz::UnixEpochDateTime + 1); // 1970-01-02 00:00 UTC
    c->SetTriggerTime(qz::UnixEpochDateTime + 1);
    c->SetxUnit(QStringLiteral("s"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(1.0);
    // Five setter calls give two events: one for the first trigger time and one for the first
    // unit. The repeats and the xDelta of 1.0, which a new channel already has, are silent.
    EXPECT_EQ(l.count(qzvPropertyChanged), 2);

    // The trigger lies one day after the epoch, which is 86400 s, and x counts seconds from there:
    // 86400 + 1.5 = 86401.5.
    EXPECT_DOUBLE_EQ(c->XToUnixTime(1.5), 86401.5);
    EXPECT_DOUBLE_EQ(c->UnixTimeToX(86401.5), 1.5);
    c->AppendXY(2, 7);
    EXPECT_DOUBLE_EQ(c->ValueT(0), 86402);
    EXPECT_DOUBLE_EQ(c->LatestUnixTime(), 86402);
    // LatestTime is in days, so the 2 s are divided by 86400. The tolerance of 1e-9 days is a
    // little under 0.1 ms.
    EXPECT_NEAR(c->LatestTime(), qz::UnixEpochDateTime + 1 + 2.0 / 86400, 1e-9);
    // 86402.5 is x = 2.5 on this time line, and the last sample at or before it is x = 2 at index
    // 0.
    EXPECT_EQ(c->FindT_LE(86402.5), 0);
    EXPECT_EQ(c->GetValue().toDouble(), 7.0);
}

TEST(ChannelSimple, XFollowsSpacingAndOffset)
{
    auto c = qz::createVariable<TqzChannelSimple>(10);
    c->SetxDelta(0.5);
    c->SetxOffset(2);
    // x is index * spacing + offset: 4 * 0.5 + 2 = 4. The search runs this backwards and rounds
    // down: (3.9 - 2) / 0.5 = 3.8 gives index 3.
    EXPECT_EQ(c->GetValueX(4), 4.0);
    EXPECT_EQ(c->FindX_LE(3.9), 3);
    // (1 - 2) / 0.5 = -2. The equidistant search is pure arithmetic and does not clamp to the
    // samples held, not even in FindXEx, so a caller must check the result against the count
    // before using it as an index.
    EXPECT_EQ(c->FindX_LE(1), -2);
    EXPECT_EQ(c->FindXEx(1), -2);
    c->SetxDelta(0);
    EXPECT_NO_THROW(c->FindX_LE(5)); // no index from a zero spacing, but no undefined cast either
    // Ten samples have the indexes 0 to 9, so an index equal to the count is already refused.
    EXPECT_THROW(c->GetValueY(10), qz::ERangeError);
    EXPECT_THROW(c->SetCount(int64_t(1) << 33), qz::ERangeError);
}

TEST(ChannelSimple, AppendAndReplaceNotifyWithTheirIndex)
{
    Listener l; // outlives the channel, which tells it of its end
    auto c = qz::createVariable<TqzChannelSimple>();
    c->AddOnChangeProc(l.handler());
    c->Reserve(1);
    c->AppendY(1.0);
    c->AppendY(2.0, 50); // the room is used up: make room for 50 more
    EXPECT_GE(c->Capacity(), 50);
    c->SetValueY(0, 5.0);
    // One event for each of the two appends and one for the replacement. Reserving and growing the
    // storage are not reported.
    ASSERT_EQ(l.heard.size(), 3u);
    EXPECT_EQ(l.heard[1].action, qzvDataAppended);
    EXPECT_EQ(l.heard[1].index1, 1);
    EXPECT_EQ(l.heard[1].index2, 1);
    EXPECT_EQ(l.heard[2].action, qzvReplaced);
    EXPECT_EQ(l.heard[2].index1, 0);

    // The append inside the update block is dropped for listeners, not postponed: EndUpdate sends
    // no catch-up event here, so the total stays at three although a sample was added.
    c->BeginUpdate();
    c->AppendY(3.0);
    c->EndUpdate();
    EXPECT_EQ(l.heard.size(), 3u);
    c->Clear();
    EXPECT_EQ(c->Count(), 0);
    EXPECT_EQ(l.heard.back().action, qzvDataCleared);
}

TEST(ChannelXY, OffsetIsAddedOnReadAndTakenOffOnWrite)
{
    auto c = qz::createVariable<TqzChannelXY>(1);
    c->SetxOffset(10);
    // The stored value is 15 - 10 = 5, and reading adds the 10 again. Code that works on DataX()
    // directly has to allow for the offset itself.
    c->SetValueX(0, 15);
    EXPECT_EQ(c->DataX().Values(0), 5.0);
    EXPECT_EQ(c->GetValueX(0), 15.0);
    EXPECT_THROW(c->GetValueX(1), qz::ERangeError);
}

TEST(ChannelXY, AppendXYAndAppendTYBothNotifyTheNewIndex)
{
    Listener l; // outlives the channel, which tells it of its end
    auto c = qz::createVariable<TqzChannelXY>();
    // With the trigger at the epoch an absolute time in Unix seconds equals its x, so
    // AppendTY(5.5, ...) must store 5.5.
    c->SetTriggerTime(qz::UnixEpochDateTime);
    c->AddOnChangeProc(l.handler());
    c->Reserve(1);
    c->AppendXY(1, 2);
    c->AppendTY(5.5, 3, 100);
    c->AppendTY(6.5, 4);
    ASSERT_EQ(l.heard.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(l.heard[i].action, qzvDataAppended);
        // The first index is the position of the new sample and counts up 0, 1, 2, while the
        // second stays 1 for each append.
        EXPECT_EQ(l.heard[i].index1, i);
        EXPECT_EQ(l.heard[i].index2, 1);
    }
    EXPECT_DOUBLE_EQ(c->GetValueX(1), 5.5);
    EXPECT_GE(c->Capacity(), 100);
}

TEST(ChannelXY, FindTable)
{
    auto c = xyChannel({ 1, 2, 3 });
    // le is the last index whose x is not above the wanted one, or -1 if there is none. ex is the
    // same index with -1 raised to 0: for x = 0.5 they are -1 and 0.
    struct Row {
        double x;
        int64_t le;
        int64_t ex;
    } rows[] = { { 2.5, 1, 1 }, { 3, 2, 2 }, { 7, 2, 2 }, { 0.5, -1, 0 }, { 1, 0, 0 }, { 1.0000001, 0, 0 },
        { 2.9999, 1, 1 } };
    for (const Row& r : rows) {
        EXPECT_EQ(c->FindX_LE(r.x), r.le) << r.x;
        EXPECT_EQ(c->FindXEx(r.x), r.ex) << r.x;
    }
    // FindXEx returns 0 for an empty channel too, although there is no sample 0, so check the
    // count before using the result.
    auto empty = qz::createVariable<TqzChannelXY>();
    EXPECT_EQ(empty->FindX_LE(1), -1);
    EXPECT_EQ(empty->FindXEx(1), 0);
}

TEST(ChannelXY, CutTable)
{
    // The end is exclusive until it reaches the last index: of ten samples, Cut(2, 8) keeps 2 to
    // 7, but Cut(2, 9) keeps 2 to 9. An end before the start cuts the front alone, a negative
    // start counts as 0, and a start on the last sample leaves the channel as it was.
    struct Row {
        const char* name;
        int64_t start, end;
        std::vector<double> kept;
    } rows[] = {
        { "middle", 2, 5, { 2, 3, 4 } },
        { "end before last", 2, 8, range(2, 7) },
        { "end on last", 2, 9, range(2, 9) },
        { "end beyond", 2, 20, range(2, 9) },
        { "from first sample", 0, 5, range(0, 4) },
        { "before first sample", -1, 5, range(0, 4) },
        { "end before start", 5, 3, range(5, 9) },
        { "start on last", 9, 9, range(0, 9) },
        { "whole", 0, 9, range(0, 9) },
    };
    for (const Row& r : rows) {
        // Cut changes the channel in place, so each row needs a new one.
        auto c = xyChannel(range(0, 9));
        c->Cut(r.start, r.end);
        EXPECT_EQ(xsOf(*c), r.kept) << r.name;
        for (int64_t i = 0; i < c->Count(); ++i)
            EXPECT_EQ(c->GetValueY(i), c->GetValueX(i) * 10) << r.name; // y moved with x
    }
}

TEST(ChannelXY, MergeTable)
{
    // Merged samples replace what the channel holds in the stretch they span: 3.5 and 4.5 push out
    // the old 4, and -3 to 2 take the places of 0, 1 and 2. Values the channel already contains
    // change nothing. The merged values need not be in order, as { 12, 11 } shows.
    struct Row {
        const char* name;
        std::vector<double> merged;
        std::vector<double> result;
    } rows[] = {
        { "already contained", { 3, 4, 5 }, range(0, 10) },
        { "inside", { 3.5, 4.5 }, { 0, 1, 2, 3, 3.5, 4.5, 5, 6, 7, 8, 9, 10 } },
        { "overlapping the front", range(-3, 2), { -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { "after the end", { 12, 11 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } },
        { "empty", {}, range(0, 10) },
    };
    for (const Row& r : rows) {
        auto c = xyChannel(range(0, 10));
        auto d = xyChannel(r.merged, false);
        // The y values of c run from 0 to 100, so -1 marks a sample that came from d.
        for (int64_t i = 0; i < d->Count(); ++i)
            d->SetValueY(i, -1);
        c->Merge(*d, 5, 0.001);
        EXPECT_EQ(xsOf(*c), r.result) << r.name;
        EXPECT_TRUE(c->DataX().Sorted()) << r.name;
        // Merged samples carry their own y; the others kept theirs.
        for (int64_t i = 0; i < c->Count(); ++i) {
            const double x = c->GetValueX(i);
            // A row whose result equals the original x values must also keep the original y. After
            // merging { 3, 4, 5 } the sample at x = 4 still has y = 40 and not -1.
            const bool fromD
                = std::find(r.merged.begin(), r.merged.end(), x) != r.merged.end() && r.result != range(0, 10);
            EXPECT_EQ(c->GetValueY(i), fromD ? -1 : x * 10) << r.name << " x=" << x;
        }
    }
    // An empty (never sorted) channel takes everything.
    auto empty = qz::createVariable<TqzChannelXY>();
    // The empty channel was triggered at the current time and d at 45000.5, yet x arrives as 1 and
    // 2, not shifted by the difference, and in ascending order.
    auto d = xyChannel({ 2, 1 }, false);
    empty->Merge(*d, 5, 0.001);
    EXPECT_EQ(xsOf(*empty), (std::vector<double> { 1, 2 }));
}

TEST(ChannelXY, ChangeTimeLineKeepsAbsoluteTimes)
{
    auto c = xyChannel({ 0, 1, 2 });
    c->SetTriggerTime(45000);
    const double t1 = c->ValueT(1);
    // A shift of half a millisecond is ignored: both the trigger time and the stored x stay
    // exactly as they were.
    c->ChangeTimeLine(45000 + 0.0005 / 86400, 0);
    EXPECT_EQ(c->TriggerTime(), 45000);
    EXPECT_EQ(c->DataX().Values(1), 1);

    // An hour's later trigger takes 3600 s off the stored x, so 1 becomes -3599 and the absolute
    // time of the sample stays. The tolerances are needed because 1/24 day has no exact binary
    // form.
    c->ChangeTimeLine(45000 + 1.0 / 24, 0);
    EXPECT_EQ(c->TriggerTime(), 45000 + 1.0 / 24);
    EXPECT_NEAR(c->DataX().Values(1), 1 - 3600, 1e-6);
    EXPECT_NEAR(c->ValueT(1), t1, 1e-5);

    // The second argument becomes the new xOffset; the absolute time must survive this change as
    // well.
    c->ChangeTimeLine(45000, 5);
    EXPECT_EQ(c->xOffset(), 5);
    EXPECT_NEAR(c->ValueT(1), t1, 1e-5);
}

TEST(ChannelXY, SortMovesPairsAndRefusesEmpty)
{
    auto c = qz::createVariable<TqzChannelXY>();
    try {
        c->Sort();
        FAIL();
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Internal Exception, XY Channel with Length=0 cannot be sorted"));
    }
    c->AppendXY(3, 30);
    // NaN compares false with every number, so a plain less-than would give the sort no consistent
    // order. Sort places it behind the numbers together with its y: x becomes 1, 2, 3, NaN and y
    // becomes 10, 20, 30, 99.
    c->AppendXY(NAN, 99);
    c->AppendXY(1, 10);
    c->AppendXY(2, 20);
    c->Sort();
    EXPECT_TRUE(c->DataX().Sorted());
    EXPECT_EQ(c->GetValueX(0), 1);
    EXPECT_EQ(c->GetValueY(0), 10);
    EXPECT_EQ(c->GetValueY(2), 30);
    EXPECT_TRUE(std::isnan(c->GetValueX(3)));
    EXPECT_EQ(c->GetValueY(3), 99);
}

TEST(ChannelXY, InsertDeleteAndRefusals)
{
    auto c = xyChannel({ 1, 2, 3 });
    auto d = xyChannel({ 7, 8 });
    c->Insert(1, *d);
    EXPECT_EQ(xsOf(*c), (std::vector<double> { 1, 7, 8, 2, 3 }));
    // An index beyond the end appends: the channel now holds 1, 7, 8, 2, 3, 7, 8. The Delete that
    // follows removes the first 7 and 8, at the indexes 1 and 2.
    c->Insert(99, *d);
    EXPECT_EQ(c->Count(), 7);
    c->Delete(1, 2);
    EXPECT_EQ(xsOf(*c), (std::vector<double> { 1, 2, 3, 7, 8 }));
    auto s = qz::createVariable<TqzChannelSimple>(2);
    EXPECT_THROW(c->Insert(0, *s), qz::EArgumentException);
}

TEST(ChannelXY, CopyAndGetFromChannelSimple)
{
    auto c = xyChannel({ 1, 2 });
    c->SetName(QStringLiteral("speed"));
    c->SetYUnit(QStringLiteral("km/h"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(45000.25);
    c->SetxOffset(3);
    // The data type and the parameter are set to show that Copy leaves them behind, while name,
    // units, trigger time and offset go along.
    c->SetDataType(odtInt16);
    c->ParameterList() << QStringLiteral("a=1");
    auto copy = c->Copy();
    // x points into the object owned by copy and is valid as long as copy lives.
    auto* x = qobject_cast<TqzChannelXY*>(copy.get());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->Name(), QStringLiteral("speed"));
    EXPECT_EQ(x->YUnit(), QStringLiteral("km/h"));
    EXPECT_EQ(x->TriggerTime(), 45000.25);
    EXPECT_EQ(x->xOffset(), 3);
    EXPECT_EQ(x->DataType(), odtUnknown);
    EXPECT_TRUE(x->Parameters().isEmpty());
    EXPECT_EQ(xsOf(*x), xsOf(*c));

    auto s = qz::createVariable<TqzChannelSimple>(3);
    for (int i = 0; i < 3; ++i)
        s->Data().SetValues(i, i * 2.0);
    s->SetxDelta(0.5);
    s->SetName(QStringLiteral("eq"));
    auto y = qz::createVariable<TqzChannelXY>();
    y->GetFromChannelSimple(*s);
    EXPECT_EQ(y->Name(), QStringLiteral("eq"));
    // The indexes turn into explicit x values, 0 * 0.5, 1 * 0.5 and 2 * 0.5, already in ascending
    // order, so the x array can be marked as sorted.
    EXPECT_EQ(xsOf(*y), (std::vector<double> { 0, 0.5, 1 }));
    EXPECT_EQ(y->GetValueY(2), 4);
    EXPECT_TRUE(y->DataX().Sorted());
    EXPECT_EQ(y->xDelta(), 1); // the spacing is not taken over

    EXPECT_THROW(s->Assign(c.get()), qz::EConvertError); // an XY channel into an equidistant one
}

TEST(ChannelTuple, MinMaxTakesNaNAndKeepsBoundsWhenEmpty)
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->CalcMinMaxY();
    // The bounds of an empty channel are inverted, with Min above Max, so a first sample of
    // ordinary size replaces both.
    EXPECT_EQ(c->Min(), 1e36);
    EXPECT_EQ(c->Max(), -1e36);
    for (double v : { 3.0, -2.0, 7.0 })
        c->AppendY(v);
    c->CalcMinMaxY();
    EXPECT_EQ(c->Min(), -2);
    EXPECT_EQ(c->Max(), 7);
    // A single NaN makes the maximum NaN, and comparisons with it are false from then on. Test the
    // bounds with isnan before scaling by them.
    c->AppendY(NAN);
    c->CalcMinMaxY();
    EXPECT_TRUE(std::isnan(c->Max()));
}

TEST(ChannelTuple, TextDumpInTwoLocales)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(QStringLiteral("temp"));
    c->SetYUnit(QStringLiteral("°C"));
    c->SetTriggerTime(45383); // 2024-04-01 00:00: the time is left out at midnight
    c->AppendXY(0.5, 21.25);
    c->AppendXY(1, 1e20);
    QStringList lines;
    {
        // The block ends the German settings before the invariant ones are installed below.
        qz::ScopedFormatSettings german(qz::FormatSettings::german());
        c->SaveCSVToStrings(lines);
        ASSERT_EQ(lines.size(), 9);
        EXPECT_EQ(lines[0], QStringLiteral("Name\ttemp"));
        EXPECT_EQ(lines[2], QStringLiteral("YUnit\t°C"));
        EXPECT_EQ(lines[4], QStringLiteral("Trigger Time\t01.04.2024"));
        EXPECT_EQ(lines[5], QStringLiteral("XOffset\t0,0"));
        EXPECT_EQ(lines[6], QStringLiteral("XDelta\t1,00"));
        EXPECT_EQ(lines[7], QStringLiteral("0,5\t21,25"));
    }
    qz::ScopedFormatSettings inv(qz::FormatSettings::invariant());
    c->SetTriggerTime(45383.5);
    // The same list is passed again and the header is found at the same positions, so the dump
    // replaces earlier content and does not append to it.
    c->SaveCSVToStrings(lines);
    EXPECT_EQ(lines[5], QStringLiteral("XOffset\t0.0"));
    EXPECT_EQ(lines[7], QStringLiteral("0.5\t21.25"));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("12:00:00"))) << lines[4].toStdString();
}

TEST(ChannelKit, EquidistantAndXYRoundTrip)
{
    auto s = qz::createVariable<TqzChannelSimple>(3);
    for (int i = 0; i < 3; ++i)
        s->Data().SetValues(i, i + 0.5);
    s->SetName(QStringLiteral("eq"));
    s->SetxDelta(0.1);
    s->SetxOffset(2);
    s->SetTriggerTime(45383.25);
    auto k = s->ExportAPLChannel();
    EXPECT_EQ(k->Type(), VERURI_CHANNEL_X_T);
    EXPECT_EQ(k->length(), 3);
    EXPECT_EQ(k->Name(), QStringLiteral("eq"));
    EXPECT_EQ(k->XDelta(), 0.1);
    auto back = qz::createVariable<TqzChannelSimple>();
    back->ImportAPLChannel(*k);
    EXPECT_EQ(back->Count(), 3);
    EXPECT_EQ(back->GetValueY(2), 2.5);
    EXPECT_EQ(back->xOffset(), 2);
    // The trigger time is compared with a tolerance of 1e-9 days, under 0.1 ms, while the offset
    // and the values must come back exactly.
    EXPECT_NEAR(back->TriggerTime(), 45383.25, 1e-9);
    EXPECT_TRUE(back->Data().Sorted());

    auto xy = xyChannel({ 1, 3, 2 });
    xy->SetTriggerTime(45383.5);
    auto kx = xy->ExportAPLChannel();
    EXPECT_EQ(kx->Type(), VERURI_CHANNEL_X_Y);
    EXPECT_EQ(kx->XAtIndex(1), 3);
    EXPECT_EQ(kx->YAtIndex(1), 30);
    auto xyBack = qz::createVariable<TqzChannelXY>();
    xyBack->ImportAPLChannel(*kx);
    EXPECT_EQ(xsOf(*xyBack), (std::vector<double> { 1, 3, 2 }));
    // The source carried the sorted flag over the values 1, 3, 2. The import does not take that
    // flag over, so nobody searches this array as if it were in order.
    EXPECT_FALSE(xyBack->DataX().Sorted());
    EXPECT_NEAR(xyBack->TriggerTime(), 45383.5, 1e-9);

    try {
        back->ImportAPLChannel(*kx);
        FAIL();
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TqzChannelSimple.ImportAPLChannel: DChannel ist nicht vom Typ Simple"));
    }
    EXPECT_THROW(xyBack->ImportAPLChannel(*k), qz::EConvertError);
    // A bare array has no room for x values, so the free import function refuses an XY channel
    // just as the equidistant channel does.
    TqzDoubleData d;
    try {
        qz::ImportAPLChannel(d, *kx);
        FAIL();
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("TqzSimpleData kann nur aus einem einfachen Kanal importiert werden!"));
    }
}
