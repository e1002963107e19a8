// The live-data reader against the device simulator: an app streams a ramp into the test decoder
// over many polls without a lost or doubled sample, also when replies come cut into pieces or as
// raw blocks; every faulty reply (error text, bad headers, no block, an oversized block, silence)
// ends in its own way and the stream goes on; stopping hands over the reply in flight and one last
// poll; polls go out when the refresh interval is longer than the read time-out; a dropped
// connection gets no close command; Stop ends the reader also when the app's own connection
// dropped; the hand-overs to the GUI thread come one per turn of its event loop.

#include "../devices/devices_fixture.h"
#include "qz/qzDevices/core/livedata/qzLiveDataCalls.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "support/livedataDecoder.h"

#include <algorithm>

namespace {

using devtest::DevicesTest;
using devtest::TestDecoder;

const QString kPoll = QStringLiteral("MEAS:DATA? 1");
const QString kOpen = QStringLiteral("MEAS:DATA:OPEN 1");
const QString kClose = QStringLiteral("MEAS:DATA:CLOSE 1");

class ReaderTest : public DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        RegisterNuvoAppClass<TNuvoApp>("genericlog", 1);
        SetNuvoDataReaderFactory([this](TNuvoApp& app) -> std::unique_ptr<TNuvoDataReaderBase> {
            auto r = std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
            r->SetReadTimeOut(readTimeOut);
            reader = r.get();
            return r;
        });
    }
    void TearDown() override
    {
        SetNuvoDataReaderFactory(nullptr);
        DevicesTest::TearDown();
    }

    // A connected app of the simulator whose port streams as `stream` says, decoded into one
    // channel per record value.
    TNuvoApp* streamingApp(const QByteArray& stream, const QByteArray& extra = {}, int channels = 1)
    {
        EXPECT_TRUE(sim.start(R"({"devices":[{"serial":"A1","acceptSets":true,"apps":[{"id":"genericlog",)"
            + (extra.isEmpty() ? QByteArray() : extra + ",") + R"("stream":)" + stream + "}]}]}"))
            << sim.error().toStdString();
        list.SetDataRefreshRate(refresh);
        list.SetSCPIClientTimeout(2);
        TNuvoDevice* d = addSimulated(list, sim);
        d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        TNuvoApp* app = d->Apps()->AddApp("genericlog", 1, sim.appPort(0, "genericlog"));
        app->SetChannelCount(channels);
        app->SetDataHandler(std::make_unique<TestDecoder>(app, 1000));
        d->DeviceManager()->SetActiveAppIndex(0);
        EXPECT_TRUE(app->Connect(false));
        return app;
    }

    static TqzChannelSimple* channel(TNuvoApp* app, int index = 0)
    {
        return qobject_cast<TqzChannelSimple*>(app->Channels()->Items(index)->Data());
    }

    // The stream commands the app's port received, in order.
    QStringList streamCommands() const
    {
        QStringList out;
        for (const QString& line : sim.received("A1", "genericlog"))
            if (line.startsWith(QLatin1String("MEAS:DATA")))
                out << line;
        return out;
    }

    // The channel holds the ramp 0, 1, 2, ... (plus 1e6 per channel index) and nothing else.
    static void expectRamp(TqzChannelSimple* ch, qint64 count, int channelIndex = 0)
    {
        ASSERT_TRUE(ch);
        ASSERT_EQ(ch->Count(), count);
        for (qint64 i = 0; i < count; ++i)
            ASSERT_EQ(ch->ValueY(i), double(i) + 1e6 * channelIndex) << "sample " << i;
    }

    QString errors() const { return log.at(lml_error).join(QLatin1Char('\n')); }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    float refresh = 0.01f;
    int readTimeOut = 2000;
    TNuvoDevicesDataReader* reader = nullptr; // owned by the app
};

TEST_F(ReaderTest, ARampStreamsWithoutALostOrDoubledSample)
{
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":100,"channels":2})", {}, 2);
    auto* decoder = static_cast<TestDecoder*>(app->DataHandler());
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->RefreshRate(), 10);
    ASSERT_TRUE(qztest::waitUntil([&] { return channel(app)->Count() >= 50 * 100; }, 20000));
    EXPECT_TRUE(app->Stop());

    const QStringList commands = streamCommands();
    ASSERT_GE(commands.size(), 53);
    EXPECT_EQ(commands.front(), kOpen);
    EXPECT_EQ(commands.back(), kClose);
    const qint64 polls = commands.count(kPoll);
    EXPECT_EQ(commands.size(), polls + 2);
    // Every poll's samples arrived once, the last one's after the stop too.
    expectRamp(channel(app), polls * 100);
    expectRamp(channel(app, 1), polls * 100, 1);
    EXPECT_EQ(decoder->blocks, polls);
    EXPECT_TRUE(log.at(lml_info).contains(
        QStringLiteral("Insgesamt %1 Werte von Unbenannt:%2 übertragen...").arg(polls * 100).arg(app->Name())));
    EXPECT_EQ(errors().toStdString(), "");
}

TEST_F(ReaderTest, RepliesCutIntoPiecesAndRawBlocksAreReadWhole)
{
    // Every poll's reply comes in pieces of 1, 2, 3 and 600 bytes and the rest, the block header
    // split across them.
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":125,"format":"raw"})",
        R"("faults":[{"match":"^MEAS:DATA\\?","chunks":[1,2,3,600],"gap_ms":5}])");
    bool formatSet = false;
    SetNuvoDataReaderFactory([&](TNuvoApp& a) -> std::unique_ptr<TNuvoDataReaderBase> {
        auto r = std::make_unique<TNuvoDevicesDataReader>(a, a.DataHandler());
        r->SetScpiResponseFormat(srfRAW); // as an app's InitDataReader does
        formatSet = true;
        return r;
    });
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(formatSet);
    ASSERT_TRUE(qztest::waitUntil([&] { return channel(app)->Count() >= 10 * 125; }, 20000));
    EXPECT_TRUE(app->Stop());
    expectRamp(channel(app), streamCommands().count(kPoll) * 125);
    EXPECT_EQ(errors().toStdString(), "");
}

TEST_F(ReaderTest, FaultyRepliesEndAndTheStreamGoesOn)
{
    readTimeOut = 300;
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":50,"faults":{"2":"err","3":"badhash","4":"badlength",
        "5":"nohash","6":"empty","7":"zero","8":"overflow","9":"silence"}})");
    ASSERT_TRUE(app->Start());
    // Faulty polls deliver nothing; the ones after them carry on with the ramp.
    ASSERT_TRUE(qztest::waitUntil([&] { return channel(app)->Count() >= 4 * 50; }, 20000));
    EXPECT_TRUE(app->Stop());
    const qint64 polls = streamCommands().count(kPoll);
    expectRamp(channel(app), (polls - 8) * 50);

    const QString e = errors();
    EXPECT_TRUE(e.contains("Ungültiger Datenblock: nach \"#\" folgt keine Ziffer")) << e.toStdString();
    EXPECT_TRUE(e.contains("Ungültiger Datenblock: die Länge \"0x08\" ist keine Zahl")) << e.toStdString();
    EXPECT_TRUE(e.contains("Datenempfang von Gerät Unbenannt:" + app->Name()
        + ": NuvoDevicesBuffer Push: Pufferüberlauf bei 4000000 Byte!"))
        << e.toStdString();
    EXPECT_EQ(e.count("Timeout beim Datenempfang auf Gerät Unbenannt:" + app->Name()), 1) << e.toStdString();

    // The error reply is followed by the error query on the app's own connection, not the reader's.
    int readerConn = -1;
    int errorQueryConn = -1;
    for (const auto& l : sim.transcript()) {
        if (l.target == "genericlog" && l.dir == "rx" && l.text == kOpen)
            readerConn = l.conn;
        if (l.target == "genericlog" && l.dir == "rx" && l.text == "SYST:ERR?" && readerConn >= 0)
            errorQueryConn = l.conn;
    }
    EXPECT_GE(errorQueryConn, 0);
    EXPECT_NE(errorQueryConn, readerConn);
}

TEST_F(ReaderTest, StoppingHandsOverTheReplyInFlightAndOneLastPoll)
{
    // Each reply takes 150 ms, so a stop almost always finds one on its way.
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":100})", R"("faults":[{"match":"^MEAS:DATA\\?","delay_ms":150}])");
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(qztest::waitUntil([&] { return channel(app)->Count() >= 300; }, 20000));
    const QStringList before = streamCommands();
    EXPECT_TRUE(app->Stop());
    const QStringList after = streamCommands();
    EXPECT_EQ(after.back(), kClose);
    EXPECT_GT(after.count(kPoll), before.count(kPoll)); // the last poll after the stop
    const qint64 polls = after.count(kPoll);
    expectRamp(channel(app), polls * 100);
    EXPECT_TRUE(log.at(lml_info).contains(
        QStringLiteral("Insgesamt %1 Werte von Unbenannt:%2 übertragen...").arg(polls * 100).arg(app->Name())));
}

TEST_F(ReaderTest, PollsGoOutWhenTheRefreshIsLongerThanTheReadTimeOut)
{
    refresh = 0.3f;
    readTimeOut = 100;
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":10})");
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(qztest::waitUntil([&] { return streamCommands().count(kPoll) >= 3; }, 5000));
    EXPECT_TRUE(app->Stop());
    EXPECT_EQ(errors().toStdString(), "");
    expectRamp(channel(app), streamCommands().count(kPoll) * 10);

    // The first poll waits for the open command's reply and one refresh interval.
    qint64 opened = -1;
    qint64 firstPoll = -1;
    for (const auto& l : sim.transcript()) {
        if (l.dir == "rx" && l.text == kOpen)
            opened = l.t;
        if (l.dir == "rx" && l.text == kPoll && firstPoll < 0)
            firstPoll = l.t;
    }
    EXPECT_GE(firstPoll - opened, 500 + 300 - 20); // the simulator's clock counts whole ms
}

TEST_F(ReaderTest, ADroppedConnectionGetsNoCloseCommand)
{
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":10})", R"("faults":[{"match":"^MEAS:DATA\\?","close":true}])");
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(qztest::waitUntil([&] { return errors().contains("wurde getrennt"); }, 5000));
    EXPECT_FALSE(reader->Connected());
    EXPECT_TRUE(app->Stop());
    EXPECT_FALSE(streamCommands().contains(kClose));
    EXPECT_EQ(channel(app)->Count(), 0);
}

TEST_F(ReaderTest, StopStopsTheReaderAlsoWhenTheAppsOwnConnectionDropped)
{
    TNuvoApp* app = streamingApp(R"({"samplesPerPoll":10})");
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(qztest::waitUntil([&] { return streamCommands().count(kPoll) >= 3; }, 5000));
    app->SCPIClient()->Client()->abort(); // the app's connection, not the reader's
    ASSERT_FALSE(app->Connected());
    EXPECT_TRUE(app->Stop());
    EXPECT_FALSE(app->Running());
    EXPECT_EQ(streamCommands().back(), kClose); // the reader's connection still closes the stream
    const qsizetype polls = streamCommands().count(kPoll);
    qz::net::responsiveDelay(300);
    EXPECT_EQ(streamCommands().count(kPoll), polls); // and polls no more
}

// At refresh 0 a new hand-over is posted as soon as the last one ran: the GUI thread still gets
// to its other events between two of them.
TEST(LiveDataCalls, OneCallPerTurnOfTheEventLoop)
{
    livedata::detail::CallQueue queue;
    int ran = 0;
    int otherEventAt = -1;
    std::function<void()> step = [&] {
        ++ran;
        if (ran == 1)
            QMetaObject::invokeMethod(
                &queue, [&] { otherEventAt = ran; }, Qt::QueuedConnection);
        if (ran < 200)
            queue.post(step);
    };
    queue.post(step);
    ASSERT_TRUE(qztest::waitUntil([&] { return ran >= 200 && otherEventAt >= 0; }, 5000));
    EXPECT_EQ(otherEventAt, 1);
}

TEST_F(ReaderTest, AReaderThatCannotConnectDoesNotStart)
{
    TNuvoApp* app = streamingApp(R"({})");
    app->SetSCPIPort(1); // nobody listens there
    EXPECT_FALSE(app->Start());
    EXPECT_FALSE(app->Running());
    EXPECT_TRUE(errors().contains("nicht gestartet werden (nicht verbunden)"));
    EXPECT_FALSE(streamCommands().contains(kOpen));
}

} // namespace
