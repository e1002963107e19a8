// The CAN signal decoder on byte fixtures (under the sanitizers): replies that wait, empty blocks,
// several blocks of one signal, unknown signals, times and trigger time, the bounds of the locked
// data, and the announcement; and the simulator streaming "CAN:AIN?" into the XY channels.

#include "../../qzDevices/core/device_test_helpers.h"
#include "can_fixture.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/core/qzNuvoRidEdeDataHandler.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"

#include <QDateTime>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr double kT0 = 1700000000000.0; // 2023-11-14 22:13:20 UTC

// One sample as it travels: the time in ms since 1970 and the value, two doubles that take 16
// bytes.
struct Sample {
    double ms;
    double y;
};

// Builds one block in the device's layout, all little endian: a 16-bit id, a 32-bit sample count,
// then the samples. Two samples make 6 + 2 * 16 = 38 bytes. A given count changes the header only,
// so a block can claim more samples than it holds, or a negative number.
QByteArray block(int id, const std::vector<Sample>& samples, std::optional<int> count = std::nullopt)
{
    QByteArray b(6 + 16 * qsizetype(samples.size()), '\0');
    qToLittleEndian<quint16>(quint16(id), b.data());
    qToLittleEndian<qint32>(count.value_or(int(samples.size())), b.data() + 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Sample k has its time at 6 + 16k and its value 8 bytes later, so sample 1 lies at 22 and
        // 30.
        qToLittleEndian<double>(samples[k].ms, b.data() + 6 + 16 * k);
        qToLittleEndian<double>(samples[k].y, b.data() + 14 + 16 * k);
    }
    return b;
}

// An app with channels for the signal ids 1 and 2, and its decoder.
struct Rig {
    // The order matters: the channels get their signal ids first, then the handler is refreshed
    // and builds its data channels. The callback goes last, onto the handler that is then in use.
    // It captures this, so a Rig must stay where it was built.
    explicit Rig(int channels = 2)
    {
        app.SetActive(true);
        app.SetChannelCount(channels);
        for (int i = 0; i < channels; ++i)
            qobject_cast<TNuvoRidEdeChannel*>(app.Channels()->Items(i))->SetSignalIdx(i + 1);
        app.RefreshDataHandler();
        app.DataHandler()->RecreateChannels();
        app.DataHandler()->OnAppendData = [this](QObject*, TqzVariableBase* ch, int first, int last) {
            appended.push_back({ ch, first, last });
        };
    }
    // One call stands for one whole reply. The handler must have released its lock on the buffer
    // by the time it returns, whatever the bytes were.
    void feed(const QByteArray& bytes)
    {
        buffer.Append(bytes.constData(), int(bytes.size()));
        app.DataHandler()->AppendBufferToChannel(buffer);
        EXPECT_FALSE(buffer.BufferLocked());
    }
    // The index starts at 0 while the signal ids start at 1, so channel(0) belongs to signal 1.
    TqzChannelXY* channel(int i) { return qobject_cast<TqzChannelXY*>(app.Channels()->Items(i)->Data()); }
    std::vector<double> ys(int i)
    {
        std::vector<double> out;
        for (int64_t k = 0; k < channel(i)->GetCount(); ++k)
            out.push_back(channel(i)->GetValueY(k));
        return out;
    }

    struct Append {
        TqzVariableBase* channel;
        int first, last;
    };
    // Declared before the app, so it exists for as long as the app does and also catches lines
    // logged while the app is built or destroyed.
    devtest::LogLines log;
    TNuvoRidEdeAppV3 app;
    TNuvoDevicesBuffer buffer { 1 << 16 };
    std::vector<Append> appended;
};

struct Case {
    const char* name;
    QByteArray bytes;
    std::vector<double> ys1; // values of signal 1
    std::vector<double> ys2;
    int left; // bytes left waiting
    int warnings; // unknown-signal lines
    bool error; // an error line for data past the end
};

TEST(CanSignalDecoder, DecodesWhatTheLockedBytesHold)
{
    const QByteArray two = block(1, { { kT0, 1 }, { kT0 + 10, 2 } });
    // A block whose count does not fit is dropped whole: of the 5 samples claimed, the one present
    // is not taken either. After a bad count the start of the next block is unknown, so decoding
    // ends, but earlier blocks keep their values. The count 0x7fffffff times 16 exceeds 32 bits,
    // so the bounds check must not overflow. The unknown id logs one line for each of its two
    // samples.
    const Case cases[] = {
        { "5 bytes are dropped", two.left(5), {}, {}, 0, 0, true },
        { "n = 0 is consumed", block(1, {}), {}, {}, 0, 0, false },
        { "two blocks of one id in order", two + block(2, { { kT0, 7 } }) + block(1, { { kT0 + 20, 3 } }), { 1, 2, 3 },
            { 7 }, 0, 0, false },
        { "unknown id skipped, the next block decoded", block(9, { { kT0, 5 }, { kT0, 6 } }) + block(2, { { kT0, 8 } }),
            {}, { 8 }, 0, 2, false },
        { "negative count ends the reply", two + block(2, { { kT0, 8 } }, -1) + block(2, { { kT0, 9 } }), { 1, 2 }, {},
            0, 0, true },
        { "samples past the end", two + block(2, { { kT0, 8 } }, 5), { 1, 2 }, {}, 0, 0, true },
        { "header past the end", two + QByteArray("\x02\x00\x01", 3), { 1, 2 }, {}, 0, 0, true },
        { "count far past the end", two + block(2, {}, 0x7fffffff), { 1, 2 }, {}, 0, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case, as bytes, channel values and log lines would otherwise carry over.
        Rig rig;
        rig.feed(c.bytes);
        EXPECT_EQ(rig.ys(0), c.ys1);
        EXPECT_EQ(rig.ys(1), c.ys2);
        EXPECT_EQ(rig.buffer.BufferCount(), c.left);
        EXPECT_EQ(rig.log.at(lml_warning).filter("Kein Signal mit ID 9").size(), c.warnings);
        EXPECT_EQ(rig.log.at(lml_error).filter("CAN-Livedaten").isEmpty(), !c.error);
        // One announcement per channel that received values.
        EXPECT_EQ(rig.appended.size(), std::size_t((c.ys1.empty() ? 0 : 1) + (c.ys2.empty() ? 0 : 1)));
    }
}

TEST(CanSignalDecoder, AReplyTooShortForAHeaderDoesNotSpoilTheNext)
{
    // Each call is one whole reply: 1 to 5 bytes are dropped with one line, and the next reply's
    // header is read from its own first byte.
    for (int size = 1; size < 6; ++size) {
        SCOPED_TRACE(size);
        Rig rig;
        rig.feed(QByteArray(size, '\x01'));
        EXPECT_EQ(rig.buffer.BufferCount(), 0);
        // A leftover byte 0x01 would shift the header: the id would read 0x0101 = 257 and signal 1
        // would get nothing.
        rig.feed(block(1, { { kT0, 1 }, { kT0 + 10, 2 } }));
        EXPECT_EQ(rig.ys(0), (std::vector<double> { 1, 2 }));
        EXPECT_EQ(rig.log.at(lml_error).size(), 1);
    }
}

TEST(CanSignalDecoder, TimesCountFromTheFirstSample)
{
    Rig rig;
    rig.feed(block(1, { { kT0, 1 }, { kT0 + 250, 2 } }));
    TqzChannelXY* ch = rig.channel(0);
    ASSERT_EQ(ch->GetCount(), 2);
    EXPECT_EQ(ch->GetValueX(0), 0.0);
    // Times arrive in ms and are stored in seconds from the first sample: 250 / 1000 = 0.25. The
    // first sample's absolute time is kept as the trigger time.
    EXPECT_EQ(ch->GetValueX(1), 0.25);
    EXPECT_EQ(ch->tTag(), int64_t(kT0));
    EXPECT_EQ(ch->TriggerTimeNs(), int64_t(kT0) * 1000000);
    EXPECT_EQ(ch->xUnit(), "s");
    // A later reply continues from the same origin and is announced from its first new index.
    rig.appended.clear();
    rig.feed(block(1, { { kT0 + 1000.4, 3 } }));
    EXPECT_EQ(ch->GetValueX(2), 1.0); // the time rounds to whole ms
    ASSERT_EQ(rig.appended.size(), 1u);
    EXPECT_EQ(rig.appended[0].first, 2);
    EXPECT_EQ(rig.appended[0].last, 2);
    EXPECT_EQ(ch->NotifyIndex1(), 2);
    EXPECT_EQ(ch->NotifyIndex2(), 1);
    // Times no device can send are skipped with an error line.
    rig.feed(block(1, { { std::numeric_limits<double>::quiet_NaN(), 4 }, { 1e300, 5 } }));
    // Neither sample is stored. Such values have to be caught before the conversion to whole ms,
    // because converting a NaN or an out-of-range double to an integer is undefined in C++.
    EXPECT_EQ(ch->GetCount(), 3);
    EXPECT_FALSE(rig.log.at(lml_error).isEmpty());
    EXPECT_EQ(rig.app.DataHandler()->metaObject()->className(), std::string("TNuvoRidEdeDataHandler"));
    auto* handler = qobject_cast<TNuvoRidEdeDataHandler*>(rig.app.DataHandler());
    // The search goes by signal id and not by position, and an id without a channel gives null.
    EXPECT_EQ(handler->FindChannelBySignalID(2), rig.channel(1));
    EXPECT_EQ(handler->FindChannelBySignalID(3), nullptr);
}

TEST(CanSignalDecoder, WithoutChannelsTheReplyIsDropped)
{
    // With nowhere to put the samples the bytes must still be consumed, or they would pile up in
    // the buffer.
    Rig rig(0);
    rig.feed(block(1, { { kT0, 1 } }));
    EXPECT_EQ(rig.buffer.BufferCount(), 0);
    EXPECT_TRUE(rig.appended.empty());
}

// The reader factory is global, so it is removed after each test, before the base class takes the
// app down.
class CanStreamTest : public cantest::CanAppTest {
protected:
    void TearDown() override
    {
        SetNuvoDataReaderFactory(nullptr);
        CanAppTest::TearDown();
    }
};

TEST_F(CanStreamTest, SimulatorStreamsTwoSignalsIntoXYChannels)
{
    // Installed before the app starts, so that its reader is made here, from the app and its data
    // handler.
    SetNuvoDataReaderFactory([](TNuvoApp& app) -> std::unique_ptr<TNuvoDataReaderBase> {
        return std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
    });
    list.SetDataRefreshRate(0.01f);
    auto* app = start<TNuvoRidEdeAppV3>(
        R"("replies":{"CAN:COUNT?":"0","CAN:DEVICETYpe?":"0","CAN:AIN:COUNT?":"2","CAN:AIN:INFO?":"1,Speed,km/h,0,2,Temp,degC,0"},
        "can":{"stream":{"signals":[1,2],"samplesPerPoll":5,"startMs":1700000000000,"spacingMs":10}})",
        3);
    ASSERT_TRUE(app);
    // Has to come before Start(): the signal list creates the two channels with the ids 1 and 2,
    // by which the decoder sorts the streamed blocks.
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->GetChannelCount(), 2);
    ASSERT_TRUE(app->Start());
    auto ch = [&](int i) { return qobject_cast<TqzChannelXY*>(app->Channels()->Items(i)->Data()); };
    ASSERT_TRUE(ch(0) && ch(1));
    // With 5 samples per poll, 50 need at least ten replies, so the joins between replies are
    // tested too.
    ASSERT_TRUE(qztest::waitUntil([&] { return ch(1)->GetCount() >= 50; }, 20000));
    // Stopped before the checks, so that the counts do not grow while the loops run.
    EXPECT_TRUE(app->Stop());
    EXPECT_TRUE(received().contains("CAN:AIN?"));
    for (int s = 0; s < 2; ++s) {
        TqzChannelXY* c = ch(s);
        EXPECT_EQ(c->Name(), s == 0 ? "Speed" : "Temp");
        for (int64_t k = 0; k < c->GetCount(); ++k) {
            // The expected value encodes signal and position: sample 3 is 1003 for the first
            // signal and 2003 for the second. A lost, repeated or swapped sample therefore breaks
            // the row.
            ASSERT_EQ(c->GetValueY(k), double(k) + 1000.0 * (s + 1)) << s << " " << k;
            ASSERT_DOUBLE_EQ(c->GetValueX(k), 0.01 * double(k));
        }
        EXPECT_EQ(c->TriggerTimeNs(), 1700000000000LL * 1000000);
    }
}

} // namespace
