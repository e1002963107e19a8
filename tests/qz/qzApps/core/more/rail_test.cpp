// The rail measuring unit app: the signal list and acquisition state against the device
// simulator (whole lists, empty lists, broken lists), switching the acquisition, and its live data
// through the CAN signal decoder with its own trigger time.

#include "../../../qzDevices/core/device_test_helpers.h"
#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"
#include "qz/qzData/qzChannels.h"

#include <QDateTime>
#include <QDir>
#include <QtEndian>

namespace {

using moretest::MoreAppTest;

// Tests the app in two ways. With the simulator, it reads the signal list and the acquisition
// state, and a changed state counts only once the device has accepted it. Without a device,
// RailRig feeds hand-built byte blocks straight into the app's data handler. Both depend on the
// signal index: the list gives each channel one, and the decoder uses it to find the channel a
// block belongs to.
TEST_F(MoreAppTest, RailReadsItsSignalsAndAcquisitionState)
{
    auto* app = start<TNuvoTarnoltApp>("orbeck", 0);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Name(), QStringLiteral("Orbeck HBU"));
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_TRUE(app->DaqActive());
    ASSERT_EQ(app->GetChannelCount(), 2);
    EXPECT_EQ(app->Channel(1)->Name(), QStringLiteral("Zugkraft gesamt"));
    EXPECT_EQ(app->Channel(1)->yUnit(), QStringLiteral("kN"));
    EXPECT_EQ(app->Channel(0)->SignalIdx(), 3);
    EXPECT_EQ(app->Channel(1)->SignalIdx(), 7);
    EXPECT_EQ(app->Channel(0)->ChannelType(), qzDevices::sctCANInput);
    EXPECT_TRUE(app->Channel(0)->Active());
}

TEST_F(MoreAppTest, RailSignalListsThatAreEmptyOrBroken)
{
    // The list is read in groups of four fields. "1,a,b" has three, so the channels stay and the
    // read still succeeds. In "x,a,b,0" the count is right but the id is no number, which fails
    // the read. An empty reply is a valid list without signals and removes both channels.
    const struct {
        const char* name;
        const char* overlay;
        bool ok;
        int channels;
        const char* error;
    } cases[] = {
        { "empty list removes every channel", R"({"replies":{"QOV:MEAS:INFO?":""}})", true, 0, nullptr },
        { "fields not in fours leave the channels", R"({"replies":{"QOV:MEAS:INFO?":"1,a,b"}})", true, 2, nullptr },
        { "a signal id that is no number", R"({"replies":{"QOV:MEAS:INFO?":"x,a,b,0"}})", false, 2, "keine Zahl" },
        { "unknown acquisition command", R"({"replies":{"QOV:ACTIVE?":"ERR"}})", true, 2,
            "Command QOV:ACTIVE? unknown!" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.stop();
        list.ClearDevices();
        log.clear();
        auto* app = start<TNuvoTarnoltApp>("orbeck", 0, c.overlay);
        ASSERT_TRUE(app);
        // Sets a known count before the read, so that 2 afterwards means untouched and 0 means
        // removed.
        app->SetChannelCount(2);
        EXPECT_EQ(app->ReadSettings(), c.ok);
        EXPECT_EQ(app->GetChannelCount(), c.channels);
        if (c.error) {
            EXPECT_FALSE(log.at(lml_error).filter(QString::fromLatin1(c.error)).isEmpty())
                << log.at(lml_error).join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(MoreAppTest, RailAcquisitionSwitchKeepsTheStateWhenRefused)
{
    // A state that is no integer counts as inactive and does not fail the read.
    auto* app = start<TNuvoTarnoltApp>("orbeck", 0, R"({"values":{"QOV:ACTIVE":"abc"}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_FALSE(app->DaqActive()); // no integer
    received();
    EXPECT_TRUE(app->SetDaqActiveOnDevice(true));
    EXPECT_TRUE(app->DaqActive());
    EXPECT_EQ(received(), QStringList({ "QOV:ACTIVE 1" }));
    EXPECT_TRUE(log.at(lml_info).contains(QStringLiteral("Befehl ausgeführt: QOV:ACTIVE 1")));

    sim.stop();
    list.ClearDevices();
    // Only the write is refused here. DaqActive must stay false, since the state follows the
    // device's answer and not the request.
    app = start<TNuvoTarnoltApp>("orbeck", 0, R"({"replies":{"QOV:ACTIVE":"ERR"}})");
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->SetDaqActiveOnDevice(true));
    EXPECT_FALSE(app->DaqActive());
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("Befehl nicht ausgeführt: QOV:ACTIVE 1")));
}

TEST(RailInfo, FieldsSplitAtCommasAndBlanksOutsideQuotes)
{
    EXPECT_EQ(TNuvoTarnoltApp::SplitInfo(QString()), QStringList());
    // Blanks inside quotes stay in the field, and an empty pair of quotes still gives a field.
    // Without it the fields behind would move and the groups of four would no longer fit.
    EXPECT_EQ(TNuvoTarnoltApp::SplitInfo(QStringLiteral("1,\"a b\",\"\",0")), QStringList({ "1", "a b", "", "0" }));
    EXPECT_EQ(TNuvoTarnoltApp::SplitInfo(QStringLiteral("1 Name V 0")), QStringList({ "1", "Name", "V", "0" }));
}

// Builds one little-endian signal block: the id in bytes 0 and 1, the sample count in bytes 2 to
// 5, then 16 bytes per sample with the time in milliseconds and the value as doubles. Two samples
// make 6 + 2 x 16 = 38 bytes, and the value of sample 1 starts at byte 30.
QByteArray block(int id, const std::vector<std::pair<double, double>>& samples)
{
    QByteArray b(6 + 16 * qsizetype(samples.size()), '\0');
    qToLittleEndian<quint16>(quint16(id), b.data());
    qToLittleEndian<qint32>(int(samples.size()), b.data() + 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        qToLittleEndian<double>(samples[k].first, b.data() + 6 + 16 * k);
        qToLittleEndian<double>(samples[k].second, b.data() + 14 + 16 * k);
    }
    return b;
}

// An app without a device, with signal 3 on channel 0 and signal 7 on channel 1. The indexes are
// set before the data handler is refreshed and its channels are created.
struct RailRig {
    RailRig()
    {
        app.SetActive(true);
        app.SetChannelCount(2);
        app.Channel(0)->SetSignalIdx(3);
        app.Channel(1)->SetSignalIdx(7);
        app.RefreshDataHandler();
        app.DataHandler()->RecreateChannels();
    }
    void feed(const QByteArray& bytes)
    {
        buffer.Append(bytes.constData(), int(bytes.size()));
        app.DataHandler()->AppendBufferToChannel(buffer);
        // The decoder must leave the buffer unlocked, or later replies could not be added.
        EXPECT_FALSE(buffer.BufferLocked());
    }
    TqzChannelXY* channel(int i) { return qobject_cast<TqzChannelXY*>(app.Channel(i)->Data()); }
    // Declared before the app, so it is built first and destroyed last and outlives everything
    // that may log.
    devtest::LogLines log;
    TNuvoTarnoltApp app;
    TNuvoDevicesBuffer buffer { 1 << 16 };
};

TEST(RailDecoder, NewChannelsStartAtNowUtcAndTheFirstSampleSetsTheTime)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    RailRig rig;
    ASSERT_TRUE(rig.channel(0));
    // The trigger time is in nanoseconds and is divided down to milliseconds. The second of
    // tolerance on both sides covers rounding and clock steps.
    const qint64 created = qint64(rig.channel(0)->TriggerTimeNs() / 1000000);
    EXPECT_GE(created, before - 1000);
    EXPECT_LE(created, QDateTime::currentMSecsSinceEpoch() + 1000);

    const double t0 = 1700000000000.0;
    // Three blocks in one reply, not in channel order. Id 99 belongs to no channel, but its bytes
    // must be consumed as well, or the buffer would not end empty.
    rig.feed(block(7, { { t0, 1.5 }, { t0 + 500, 2.5 } }) + block(3, { { t0 + 100, 9 } }) + block(99, { { t0, 0 } }));
    EXPECT_EQ(rig.buffer.BufferCount(), 0);
    ASSERT_EQ(rig.channel(1)->GetCount(), 2);
    // X counts in seconds from the first sample: 500 ms after t0 gives 0.5.
    EXPECT_DOUBLE_EQ(rig.channel(1)->GetValueX(1), 0.5);
    EXPECT_DOUBLE_EQ(rig.channel(1)->GetValueY(1), 2.5);
    EXPECT_EQ(rig.channel(1)->TriggerTimeNs(), qint64(t0) * 1000000);
    EXPECT_EQ(rig.channel(0)->GetCount(), 1);
}

TEST(RailDecoder, TheCanSignalFixturesNeverBreakIt)
{
    // The replies of the CAN signal decoder's fuzz corpus, each after its control byte.
    const QDir dir(QStringLiteral(QZ_SOURCE_ROOT "/fuzz/corpus/can_signal_block"));
    const QStringList files = dir.entryList(QDir::Files);
    // An empty or misplaced folder must fail here, because the loop below would otherwise check
    // nothing and pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll().mid(1);
        // A new rig for each file, so no bytes or channel data carry over from the one before.
        RailRig rig;
        rig.feed(bytes);
        EXPECT_EQ(rig.buffer.BufferCount(), 0); // a reply too short for a header is dropped too
    }
}

TEST(RailDecoder, AnUnknownSignalIsToldOncePerIdAndMeasurement)
{
    const double t0 = 1700000000000.0;
    RailRig rig;
    const auto told = [&] { return rig.log.at(lml_warning).filter(QStringLiteral("Kein Signal mit ID")).size(); };
    // Three samples under id 99 give one message. The next reply repeats 99, which stays silent,
    // and brings 98, which is told once: two messages in all.
    rig.feed(block(99, { { t0, 1 }, { t0 + 1, 2 }, { t0 + 2, 3 } }) + block(3, { { t0, 9 } }));
    rig.feed(block(99, { { t0 + 3, 4 } }) + block(98, { { t0, 5 }, { t0 + 1, 6 } }));
    EXPECT_EQ(told(), 2); // ids 99 and 98, once each
    // The sample for id 3 arrives although an unknown block stands before it in the same reply.
    EXPECT_EQ(rig.channel(0)->GetCount(), 1);
    // A new measurement starts with cleared data: the ids are told again.
    rig.app.DataHandler()->ClearData();
    rig.feed(block(99, { { t0 + 4, 7 } }));
    EXPECT_EQ(told(), 3);
    EXPECT_TRUE(rig.log.at(lml_warning).contains(QStringLiteral("Kein Signal mit ID 99 in Kanalliste gefunden!")));
}

} // namespace
