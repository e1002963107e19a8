// The fixed-record decoders of the Kolvane logger (40-byte records) and the drives logger (8-byte
// records): whole records only with the rest waiting, fixed byte positions whatever channels are
// active, scaling, one announcement per reply, and hostile bytes.

#include "../../../qzDevices/core/device_test_helpers.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoRecordDecoders.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzData/qzChannels.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Records of `width` bytes whose float at byte `offset + 4 * i` is value(record, i).
QByteArray records(int count, int width, int offset, int columns, int firstRecord = 0)
{
    QByteArray out(count * width, '\x7f'); // the unread bytes are noise
    // The value tells record and input apart: record 1 of input 7 holds 1 + 700 + 0.5 = 701.5.
    // Such halves are exact in a float, so the tests can compare with ==.
    for (int r = 0; r < count; ++r)
        for (int i = 0; i < columns; ++i)
            qToLittleEndian<float>(float(firstRecord + r + 100 * i) + 0.5f, out.data() + r * width + offset + 4 * i);
    return out;
}

// Runs an app's own decoder without a device. The given channels are switched off before
// RecreateChannels, so the handler is set up with the final selection. Each feed() acts as one
// reply, and the announcements it causes are collected in `appended` with the first and last index
// of the new values.
template <typename App> struct Rig {
    explicit Rig(std::vector<int> inactive = {})
    {
        app.SetActive(true);
        for (int i : inactive)
            app.Channels()->Items(i)->SetActive(false);
        app.DataHandler()->RecreateChannels();
        app.DataHandler()->OnAppendData = [this](QObject*, TqzVariableBase* ch, int first, int last) {
            appended.push_back({ ch, first, last });
        };
    }
    void feed(const QByteArray& bytes)
    {
        buffer.Append(bytes.constData(), int(bytes.size()));
        app.DataHandler()->AppendBufferToChannel(buffer);
        EXPECT_FALSE(buffer.BufferLocked());
    }
    TqzChannelSimple* channel(int i) { return qobject_cast<TqzChannelSimple*>(app.Channels()->Items(i)->Data()); }
    // Copies the values of one input. An input without a data channel gives an empty list, so
    // inactive inputs can be asked too.
    std::vector<double> values(int i)
    {
        std::vector<double> v;
        if (TqzChannelSimple* ch = channel(i))
            for (int k = 0; k < ch->GetCount(); ++k)
                v.push_back(ch->Data().pData()[k]);
        return v;
    }

    struct Append {
        TqzVariableBase* channel;
        int first, last;
    };
    devtest::LogLines log;
    App app;
    TNuvoDevicesBuffer buffer { 1 << 16 };
    std::vector<Append> appended;
};

TEST(KolvaneRecords, WholeRecordsAreTakenAndTheRestWaitsForTheNextReply)
{
    Rig<TNuvoKolvaneApp> rig;
    const QByteArray three = records(3, 40, 8, 8);
    // 100 bytes are two records of 40 and half of the third. The 20 bytes left over must stay in
    // the buffer.
    rig.feed(three.left(100));
    EXPECT_EQ(rig.buffer.BufferCount(), 20);
    EXPECT_EQ(rig.values(0), (std::vector<double> { 0.5, 1.5 }));
    EXPECT_EQ(rig.values(7), (std::vector<double> { 700.5, 701.5 }));
    ASSERT_EQ(rig.appended.size(), 8u); // once per channel and reply
    EXPECT_EQ(rig.appended[0].first, 0);
    EXPECT_EQ(rig.appended[0].last, 1);

    rig.appended.clear();
    // These 20 bytes complete the third record. Its value gets index 2, so the announcement runs
    // from 2 to 2 and does not repeat the first two.
    rig.feed(three.mid(100));
    EXPECT_EQ(rig.buffer.BufferCount(), 0);
    EXPECT_EQ(rig.values(0), (std::vector<double> { 0.5, 1.5, 2.5 }));
    ASSERT_EQ(rig.appended.size(), 8u);
    EXPECT_EQ(rig.appended[0].first, 2);
    EXPECT_EQ(rig.appended[0].last, 2);
    EXPECT_EQ(rig.channel(0)->iTag(), 2); // the index tag marks the first new value
}

TEST(KolvaneRecords, LessThanOneRecordWaitsUntouched)
{
    Rig<TNuvoKolvaneApp> rig;
    // One byte short of a record: nothing may be decoded, announced or removed.
    rig.feed(records(1, 40, 8, 8).left(39));
    EXPECT_EQ(rig.buffer.BufferCount(), 39);
    EXPECT_EQ(rig.channel(0)->GetCount(), 0);
    EXPECT_TRUE(rig.appended.empty());
}

TEST(KolvaneRecords, InactiveChannelsKeepTheirPlaceInTheRecord)
{
    // Input i starts at byte 8 + 4 x i whether or not the inputs before it are active. If the
    // active ones were packed together, input 3 would read byte 8 and give 0.5 instead of 300.5.
    Rig<TNuvoKolvaneApp> rig({ 0, 1, 2, 5 });
    rig.feed(records(2, 40, 8, 8));
    EXPECT_EQ(rig.values(3), (std::vector<double> { 300.5, 301.5 })); // bytes 20 to 23
    EXPECT_EQ(rig.values(4), (std::vector<double> { 400.5, 401.5 }));
    EXPECT_TRUE(rig.values(5).empty());
}

TEST(KolvaneRecords, ScalingAndTheSampleIntervalApply)
{
    Rig<TNuvoKolvaneApp> rig;
    rig.app.Channels()->Items(1)->SetScalingFactor(2);
    rig.app.Channels()->Items(1)->SetOffset(-1);
    rig.feed(records(1, 40, 8, 8));
    EXPECT_EQ(rig.values(1), (std::vector<double> { 200.0 })); // 100.5 x 2 - 1
    // The step is the app's default sample interval, 0.00025 s or 4000 samples per second.
    EXPECT_DOUBLE_EQ(rig.channel(1)->xDelta(), 0.00025);
    EXPECT_EQ(rig.channel(1)->xUnit(), QStringLiteral("s"));
    EXPECT_EQ(rig.channel(0)->Name(), QStringLiteral("Kanal1"));
    EXPECT_EQ(rig.channel(0)->YUnit(), QStringLiteral("V"));
}

TEST(KolvaneRecords, AZeroSampleIntervalGivesStepOneInsteadOfNonsense)
{
    TNuvoKolvaneApp app;
    // An interval of 0 would put all samples at the same x, so the step falls back to 1.
    app.SetSampleRate(0);
    app.SetActive(true);
    app.DataHandler()->RecreateChannels();
    auto* ch = qobject_cast<TqzChannelSimple*>(app.Channels()->Items(0)->Data());
    ASSERT_TRUE(ch);
    EXPECT_DOUBLE_EQ(ch->xDelta(), 1.0);
}

TEST(ZaveriDavRecords, TwoRecordsOfTwentyBytesAndFourWaiting)
{
    Rig<TNuvoZaveriDavApp> rig;
    rig.app.Channels()->Items(0)->SetScalingFactor(2);
    rig.app.Channels()->Items(0)->SetOffset(1);
    QByteArray bytes = records(2, 8, 0, 2);
    // Replaces the 0.5 of record 0. Record 1 already holds 1 + 0.5 = 1.5 for this input, so both
    // values scale to the same 4.
    qToLittleEndian<float>(1.5f, bytes.data()); // raw 1.5 -> 4
    // Half a record of 8 bytes, which must wait: 2 x 8 + 4 = 20 bytes are fed and 4 remain.
    bytes.append("\x01\x02\x03\x04", 4);
    rig.feed(bytes);
    EXPECT_EQ(rig.buffer.BufferCount(), 4);
    EXPECT_EQ(rig.values(0), (std::vector<double> { 4.0, 4.0 })); // 1.5 x 2 + 1, 1.5 x 2 + 1
    EXPECT_EQ(rig.values(1), (std::vector<double> { 100.5, 101.5 }));
    ASSERT_EQ(rig.appended.size(), 2u); // one announcement per reply, not per value
    EXPECT_EQ(rig.appended[1].first, 0);
    EXPECT_EQ(rig.appended[1].last, 1);
    EXPECT_DOUBLE_EQ(rig.channel(0)->xDelta(), 1.0);
}

TEST(RecordDecoders, HostileFloatsAndManyRecordsDoNotBreakTheDecoder)
{
    Rig<TNuvoKolvaneApp> rig;
    // 60007 bytes, just below the 65536 of the rig's buffer, so all 1500 records are decoded in
    // one call.
    QByteArray bytes(40 * 1500 + 7, '\xff'); // NaN patterns everywhere, a partial record at the end
    // Byte 8 is input 0 of the first record. The infinity must come through as a value and may not
    // stop the decoding or drop the sample.
    qToLittleEndian<float>(std::numeric_limits<float>::infinity(), bytes.data() + 8);
    rig.feed(bytes);
    EXPECT_EQ(rig.channel(0)->GetCount(), 1500);
    EXPECT_TRUE(std::isinf(rig.channel(0)->Data().pData()[0]));
    EXPECT_EQ(rig.buffer.BufferCount(), 7);
}

} // namespace
