// The SENT monitor app's two live streams against the device simulator: the analog blocks through
// the app's reader and the SENT frames ("SENT?", a raw block) through a second reader of its own,
// open during a measurement and gone after it.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "base/qzDateTime.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoSentDataHandler.h"
#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <set>

namespace {

class SentStreamTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerSentApps();
        SetNuvoDataReaderFactory(TNuvoDevicesDataReader::Create);
        SetNuvoStreamReaderFactory(TNuvoDevicesDataReader::CreateForHandler);
    }
    void TearDown() override
    {
        SetNuvoStreamReaderFactory(nullptr);
        SetNuvoDataReaderFactory(nullptr);
        DevicesTest::TearDown();
    }

    // Sensor 3, not secure: one fast channel with a 12-bit unsigned field at half scale.
    QString writeConfig()
    {
        TqzSentConfig c;
        auto s = std::make_unique<TqzSentSensor>();
        s->SensorID = 3;
        s->SetSecure(false);
        auto fast = std::make_unique<TqzSentFastChannel>();
        auto sub = std::make_unique<TqzSentFastSubChannel>(fast.get());
        sub->Name = QStringLiteral("Druck");
        sub->BitCount = 12;
        sub->PrefixSign = UNSIGNED;
        sub->ScaleFactor = 0.5;
        fast->SubChannels.push_back(std::move(sub));
        s->ChannelList.push_back(std::move(fast));
        c.SensorList.push_back(std::move(s));
        const QString path = folder.filePath("sent.xml");
        EXPECT_TRUE(TqzSentConfig::SaveToFile(path, c));
        return path;
    }

    // The SENT app of that main version on the simulated device started with `scenario`, made the
    // active app and connected, with a fast data refresh when `fastRefresh`; nullptr (and a
    // failure) otherwise.
    TNuvoSentApp* connectApp(const QByteArray& scenario, int mainVersion, bool fastRefresh = true)
    {
        if (fastRefresh)
            list.SetDataRefreshRate(0.01f);
        TNuvoDevice* d = nullptr;
        auto* app = qobject_cast<TNuvoSentApp*>(
            startSimulatedApp(list, sim, d, scenario, QStringLiteral("vavorevadiv"), mainVersion));
        if (!app || !app->Connect(false)) {
            ADD_FAILURE() << "the SENT app did not connect";
            return nullptr;
        }
        return app;
    }

    // The connections of the app's port that received `command`.
    std::set<int> connectionsOf(const QString& command) const
    {
        std::set<int> out;
        for (const auto& l : sim.transcript())
            if (l.target == QLatin1String("vavorevadiv") && l.dir == QLatin1String("rx") && l.text == command)
                out.insert(l.conn);
        return out;
    }
    bool closed(int conn) const
    {
        for (const auto& l : sim.transcript())
            if (l.target == QLatin1String("vavorevadiv") && l.dir == QLatin1String("close") && l.conn == conn)
                return true;
        return false;
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
};

TqzChannelXYFIFO* sentData(TNuvoSentApp& app, const QString& name)
{
    for (int i = 0; i < app.SentChannels()->Count(); ++i)
        if (app.SentChannels()->Items(i)->Name() == name)
            return qobject_cast<TqzChannelXYFIFO*>(app.SentChannels()->Items(i)->Data());
    return nullptr;
}

TEST_F(SentStreamTest, FramesAndAnalogBlocksArriveThroughTwoReadersDuringAMeasurement)
{
    // Fast frames of sensor 3 (status 3) and external frames (kind 2: status 3 + 64), stamped from
    // the simulator's clock; a frame of sensor 9, which the configuration lacks, is dropped.
    const QByteArray scenario
        = R"({"devices":[{"serial":"S1","apps":[{"id":"vavorevadiv","setReply":"OK","acceptSets":true,
        "values":{"AINput:Count":"2","DOUT:COUNT":"0"},
        "stream":{"samplesPerPoll":5,"block":"seismic","columns":16,"spacingNs":1000000,"startNs":1700000000000000000},
        "streams":[{"open":"SENT:OPEN 1","poll":"SENT?","close":"SENT:CLOSE","format":"raw","block":"sent",
            "samplesPerPoll":3,"spacingNs":1000,"frames":[[3,100,0,500],[67,1000,2000,3000],[9,1,1,1]]}]}]}]})";
    TNuvoSentApp* app = connectApp(scenario, 1);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->LoadSentConfigFile(writeConfig()));
    // Never started: no reader, no data channels of frames from before.
    EXPECT_EQ(app->SentDataReader(), nullptr);

    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(app->SentDataReader());
    TqzChannelXYFIFO* pressure = sentData(*app, QStringLiteral("Sensor3_FAST_Druck"));
    TqzChannelXYFIFO* high = sentData(*app, QStringLiteral("Sensor3_HIGH_Level"));
    ASSERT_TRUE(pressure && high);
    auto* analog = qobject_cast<TqzChannelSimple*>(app->Channels()->Items(0)->Data());
    ASSERT_TRUE(analog);
    ASSERT_TRUE(qztest::waitUntil(
        [&] { return pressure->GetCount() >= 10 && high->GetCount() >= 10 && analog->GetCount() >= 10; }, 20000));

    const std::set<int> sentConns = connectionsOf(QStringLiteral("SENT?"));
    const std::set<int> analogConns = connectionsOf(QStringLiteral("MEAS:DATA? 1"));
    ASSERT_EQ(sentConns.size(), 1u);
    ASSERT_EQ(analogConns.size(), 1u);
    EXPECT_NE(*sentConns.begin(), *analogConns.begin());
    EXPECT_FALSE(closed(*sentConns.begin()));

    EXPECT_TRUE(app->Stop());
    EXPECT_EQ(app->SentDataReader(), nullptr);
    EXPECT_EQ(app->DataReader(), nullptr);
    EXPECT_TRUE(qztest::waitUntil([&] { return closed(*sentConns.begin()) && closed(*analogConns.begin()); }, 5000));
    EXPECT_EQ(sim.received("S1", QStringLiteral("vavorevadiv")).count(QStringLiteral("SENT:CLOSE")), 1);

    // Values: 100 * 0.5, the high level scaled by 11/131072 V; x counts from the first frame on.
    EXPECT_EQ(pressure->GetValueY(0), 50.0);
    // Both streams on one time line: the analog channels start at the frame channels' T0.
    EXPECT_EQ(analog->TriggerTimeNs(), pressure->TriggerTimeNs());
    EXPECT_EQ(analog->TriggerTimeNs(), app->SentDataHandler()->StartNs());
    EXPECT_DOUBLE_EQ(high->GetValueY(0), 1000 * 11.0 / 131072.0);
    EXPECT_GE(pressure->GetValueX(0), 0.0);
    EXPECT_GT(pressure->GetValueX(1), pressure->GetValueX(0));
    // Only the frames of sensor 3 came in: as many fast values as external ones (give or take the
    // poll in flight at the stop).
    EXPECT_LE(std::abs(pressure->GetCount() - high->GetCount()), 1);

    // A second measurement opens the SENT stream again.
    ASSERT_TRUE(app->Start());
    EXPECT_TRUE(app->SentDataReader());
    EXPECT_TRUE(app->Stop());
    EXPECT_EQ(sim.received("S1", QStringLiteral("vavorevadiv")).count(QStringLiteral("SENT:OPEN 1")), 2);
}

TEST(SentAnalogBlocks, FirstSampleStandsAtItsHeaderTime)
{
    // Trigger time T0 (the measurement start taken to UTC, as for the frames), x offset the header
    // time's distance from it: a header 3.6 s after T0's whole second keeps its fraction.
    devtest::LogLines log;
    TNuvoSentApp app;
    app.SetActive(true);
    app.SetStartTime(qz::QDateTimeToDateTime(QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0, 250), Qt::UTC)));
    app.DataHandler()->RecreateChannels();
    const std::int64_t t0 = SentStartNs(app.StartTime());
    const std::int64_t header = (t0 / 1000000000 + 3) * 1000000000 + 600000000;
    QByteArray block(16 + 64 * 2, '\0');
    qToLittleEndian<qint64>(header, block.data());
    qToLittleEndian<quint32>(1000000, block.data() + 12);
    qToLittleEndian<float>(1.5f, block.data() + 16);
    TNuvoDevicesBuffer buffer { 1 << 12 };
    buffer.Append(block.constData(), int(block.size()));
    app.DataHandler()->AppendBufferToChannel(buffer);
    EXPECT_EQ(app.DataHandler()->metaObject()->className(), std::string("TNuvoSentAnalogDataHandler"));
    for (int i = 0; i < app.GetChannelCount(); ++i) {
        auto* ch = qobject_cast<TqzChannelSimple*>(app.Channels()->Items(i)->Data());
        ASSERT_TRUE(ch);
        ASSERT_EQ(ch->GetCount(), 2) << i;
        EXPECT_EQ(ch->TriggerTimeNs(), t0) << i;
        EXPECT_EQ(ch->TriggerTimeNs() + std::llround(ch->GetValueX(0) * 1e9), header) << i;
        EXPECT_EQ(std::llround((ch->GetValueX(1) - ch->GetValueX(0)) * 1e9), 1000000) << i;
    }
    EXPECT_EQ(qobject_cast<TqzChannelSimple*>(app.Channels()->Items(0)->Data())->GetValueY(0), 1.5);
}

TEST_F(SentStreamTest, TheSimulatorsSentMonitorScenario)
{
    QJsonObject entry = QJsonDocument::fromJson(
        qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/vavorevadiv.json")))
                            .object();
    const QJsonObject dev { { "serial", "S1" }, { "apps", QJsonArray { entry } } };
    TNuvoSentApp* app = connectApp(QJsonDocument(QJsonObject { { "devices", QJsonArray { dev } } }).toJson(), 2);
    ASSERT_TRUE(app);

    // Sensor 3 with the slow message 1 (signed, 0.25 a step) besides its fast channel.
    TqzSentConfig c;
    ASSERT_TRUE(TqzSentConfig::LoadFromFile(writeConfig(), c));
    auto slow = std::make_unique<TqzSentSlowChannel>();
    slow->Name = QStringLiteral("Temp");
    slow->ChannelID = 1;
    slow->ScaleFactor = 0.25;
    c.SensorList[0]->ChannelList.push_back(std::move(slow));
    const QString path = folder.filePath("sent2.xml");
    ASSERT_TRUE(TqzSentConfig::SaveToFile(path, c));
    ASSERT_TRUE(app->LoadSentConfigFile(path));
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->GetChannelCount(), 2);
    EXPECT_TRUE(app->DigitalOut(2));

    ASSERT_TRUE(app->Start());
    TqzChannelXYFIFO* temp = sentData(*app, QStringLiteral("Sensor3_SLOW_Temp"));
    TqzChannelXYFIFO* crc = sentData(*app, QStringLiteral("Sensor3_SLOW_Temp_CRC"));
    TqzChannelXYFIFO* pressure = sentData(*app, QStringLiteral("Sensor3_FAST_Druck"));
    ASSERT_TRUE(temp && crc && pressure);
    ASSERT_TRUE(qztest::waitUntil([&] { return temp->GetCount() >= 3 && pressure->GetCount() >= 3; }, 20000));
    EXPECT_TRUE(app->Stop());
    EXPECT_EQ(temp->GetValueY(0), 25.0);
    EXPECT_EQ(crc->GetValueY(0), 0.0);
    EXPECT_EQ(pressure->GetValueY(0), 1024.0);
}

TEST_F(SentStreamTest, AChannelWithoutDataChannelIsSkipped)
{
    TNuvoSentApp app;
    ASSERT_TRUE(app.LoadSentConfigFile(writeConfig()));
    // The fast value's channel is switched off: it has no data channel, its frame still feeds the
    // others.
    for (int i = 0; i < app.SentChannels()->Count(); ++i)
        if (app.SentChannels()->Items(i)->Name() == QLatin1String("Sensor3_FAST_Druck"))
            app.SentChannels()->Items(i)->SetActive(false);
    app.SentDataHandler()->UpdateChannels();
    EXPECT_EQ(app.SentDataHandler()->Count(), app.SentChannels()->Count() - 1);
    EXPECT_EQ(sentData(app, QStringLiteral("Sensor3_FAST_Druck")), nullptr);

    QByteArray block(2 * 16 + 5, '\0');
    const auto frame = [&](int at, qint64 t, quint16 status, quint16 v1, quint16 v3) {
        qToLittleEndian<qint64>(t, block.data() + at);
        qToLittleEndian<quint16>(status, block.data() + at + 8);
        qToLittleEndian<quint16>(v1, block.data() + at + 10);
        qToLittleEndian<quint16>(v3, block.data() + at + 14);
    };
    app.SentDataHandler()->SetStartNs(1000);
    frame(0, 999, 3, 7, 9); // before the start: dropped
    frame(16, 2000, 3, 7, 500);
    app.SentDataHandler()->DecodeBlock(block); // the 5 bytes left over are logged and dropped
    TqzChannelXYFIFO* tick = sentData(app, QStringLiteral("Sensor3_TickTime"));
    ASSERT_TRUE(tick);
    ASSERT_EQ(tick->GetCount(), 1);
    EXPECT_DOUBLE_EQ(tick->GetValueY(0), 1.0);
    EXPECT_DOUBLE_EQ(tick->GetValueX(0), 1e-6);
}

TEST_F(SentStreamTest, AFailedStartOpensNoSentStream)
{
    // The analog inputs cannot be written: the base start fails before any stream opens.
    const QByteArray scenario
        = R"({"devices":[{"serial":"S1","apps":[{"id":"vavorevadiv","setReply":"OK","acceptSets":true,
        "values":{"AINput:Count":"1","DOUT:COUNT":"0"},"faults":[{"match":"^AINput1:NAME ","reply":"ERR"}],
        "streams":[{"open":"SENT:OPEN 1","poll":"SENT?","close":"SENT:CLOSE","format":"raw","block":"sent",
            "frames":[[3,100,0,500]]}]}]}]})";
    TNuvoSentApp* app = connectApp(scenario, 1, false);
    ASSERT_TRUE(app);
    app->SetChannelCount(1);
    EXPECT_FALSE(app->Start());
    EXPECT_EQ(app->SentDataReader(), nullptr);
    EXPECT_EQ(sim.received("S1", QStringLiteral("vavorevadiv")).count(QStringLiteral("SENT:OPEN 1")), 0);
}

} // namespace
