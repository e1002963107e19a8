// Cutting channels to a time range on the one time model (TriggerTime + x, xOffset included).

#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataCut.h"
#include "qz/qzData/qzDataFiler.h"

#include "base/qzDateTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const TDateTime kTrigger = qz::EncodeDateTime(2024, 3, 1, 10, 0, 0, 0);

// TDateTime counts days, so the seconds are divided by the seconds of a day. at(2.5) is
// 10:00:02.5, and a negative argument gives a time before the trigger.
TDateTime at(double seconds)
{
    return kTrigger + seconds / qz::SecondsPerDay;
}

// Stored x 0 .. 9, y = 100 + x.
std::unique_ptr<TqzChannelXY> xy(double xOffset)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(QStringLiteral("xy"));
    c->SetTriggerTime(kTrigger);
    for (int i = 0; i < 10; ++i)
        c->AppendXY(i, 100 + i);
    c->SetxOffset(xOffset); // after the appends, which take x with the offset
    return c;
}

// Samples at xOffset + 0.5 i, y = i.
std::unique_ptr<TqzChannelSimple> equidistant(double xOffset)
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(QStringLiteral("eq"));
    c->SetTriggerTime(kTrigger);
    c->SetxDelta(0.5);
    c->SetxOffset(xOffset);
    for (int i = 0; i < 10; ++i)
        c->AppendY(i);
    return c;
}

std::vector<double> ys(const TqzChannelTuple& c)
{
    std::vector<double> v;
    for (int64_t i = 0; i < c.Count(); ++i)
        v.push_back(c.ValueY(i));
    return v;
}

} // namespace

TEST(DataCut, XyChannelsKeepTheSamplesBetweenTheTimesOnTheTimeModel)
{
    struct Case {
        const char* name;
        double xOffset;
        double from, to; // seconds after the trigger
        std::vector<double> kept;
    };
    // The kept range runs from the last sample at or before the start up to, but not including,
    // the last sample at or before the end. With times 2.5 and 5.5 these are samples 2 and 5, so y
    // 102, 103 and 104 stay and 105 goes. An end that lies outside the samples cuts nothing on its
    // side.
    const Case cases[] = {
        { "inside", 0, 2.5, 5.5, { 102, 103, 104 } },
        // The offset places stored x 2 at 12 s: the cut follows the sample times.
        { "offset", 10, 12.5, 15.5, { 102, 103, 104 } },
        { "times swapped", 10, 15.5, 12.5, { 102, 103, 104 } },
        { "from before the first sample cuts the end only", 0, -3, 4.5, { 100, 101, 102, 103 } },
        { "to beyond the last sample cuts the front only", 0, 6.5, 99, { 106, 107, 108, 109 } },
        { "both outside keeps all", 0, -5, 50, { 100, 101, 102, 103, 104, 105, 106, 107, 108, 109 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ch = xy(c.xOffset);
        qz::CutChannelToTimes(*ch, at(c.from), at(c.to));
        EXPECT_EQ(ys(*ch), c.kept);
        // An XY channel stores an x for each sample, so dropping samples at the front leaves the
        // offset untouched. The equidistant channel has to move it instead.
        EXPECT_EQ(ch->xOffset(), c.xOffset);
    }
}

TEST(DataCut, EquidistantChannelsAreCutAndKeepTheirSampleTimes)
{
    // Samples at 1, 1.5, ... 5.5 s.
    auto ch = equidistant(1);
    EXPECT_EQ(qz::SampleIndexAtTime(*ch, at(2.2)), 2);
    // No sample lies at or before 0.5 s, which is reported as a negative index, not as index 0.
    EXPECT_LT(qz::SampleIndexAtTime(*ch, at(0.5)), 0);
    qz::CutChannelToTimes(*ch, at(2.2), at(3.7));
    EXPECT_EQ(ys(*ch), (std::vector<double> { 2, 3, 4 }));
    // Sample times follow from offset and step alone. Two samples dropped at the front therefore
    // move the offset from 1 to 1 + 2 * 0.5 = 2.
    EXPECT_DOUBLE_EQ(ch->xOffset(), 2.0);
    EXPECT_DOUBLE_EQ(ch->ValueX(0), 2.0); // the first kept sample is still at 2 s

    auto front = equidistant(0);
    qz::CutChannelToTimes(*front, at(-1), at(2.2));
    EXPECT_EQ(ys(*front), (std::vector<double> { 0, 1, 2, 3 }));
    // Only the end was cut, so the first sample and with it the offset stay.
    EXPECT_EQ(front->xOffset(), 0);
}

TEST(DataCut, EveryTupleChannelOfAFilerIsCutAndTextsStay)
{
    TqzDataFiler f;
    f.Add(xy(0));
    f.Add(equidistant(0));
    auto texts = qz::createVariable<TqzChannelStrings>();
    texts->SetTriggerTime(kTrigger);
    texts->AppendString(1, QStringLiteral("a"));
    texts->AppendString(8, QStringLiteral("b"));
    f.Add(std::move(texts));

    qz::CutChannelsToTimes(f, at(1.2), at(3.2));
    EXPECT_EQ(ys(*static_cast<TqzChannelTuple*>(f.Channels(0))), (std::vector<double> { 101, 102 }));
    // The same times select by each channel's own spacing: at 0.5 s per sample, 1.2 s is index 2
    // and 3.2 s is index 6, which is excluded.
    EXPECT_EQ(ys(*static_cast<TqzChannelTuple*>(f.Channels(1))), (std::vector<double> { 2, 3, 4, 5 }));
    // The text at 8 s lies outside the range and is still counted.
    EXPECT_EQ(static_cast<TqzChannelStrings*>(f.Channels(2))->Count(), 2);
}
