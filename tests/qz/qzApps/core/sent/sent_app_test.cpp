// The SENT monitor app: its channels built from a configuration, loading a configuration file,
// and its analog inputs and digital outputs against the device simulator.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

namespace {

// Members are destroyed in reverse order, so the device list goes before the simulator its devices
// talk to. Keep sim declared first.
class SentAppTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerSentApps();
    }
    // Starts the simulated device with one app and connects it. The text in members is pasted
    // behind the id inside the app's JSON object, so it must be one or more comma-separated
    // members without outer braces. The result can be nullptr, so callers assert on it before use.
    TNuvoSentApp* start(const QString& members)
    {
        const QString scenario
            = QStringLiteral(R"({"devices":[{"serial":"S1","apps":[{"id":"vavorevadiv",%1}]}]})").arg(members);
        auto* a = qobject_cast<TNuvoSentApp*>(
            startSimulatedApp(list, sim, device, scenario.toUtf8(), QStringLiteral("vavorevadiv"), 2, false));
        if (!device)
            return nullptr;
        // A failed connection is recorded as a test failure, but the app is still returned.
        EXPECT_TRUE(a && a->Connect(false));
        return a;
    }
    // The error queries are taken out so that counts and command lists hold just the commands a
    // test is about.
    QStringList received() const
    {
        QStringList r = sim.received("S1", QStringLiteral("vavorevadiv"));
        r.removeAll(QStringLiteral("SYSTem:ERRor?"));
        return r;
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
};

TEST_F(SentAppTest, ChannelsFollowTheConfigurationInItsOrder)
{
    TqzSentConfig c;
    auto s = std::make_unique<TqzSentSensor>();
    s->SensorID = 3;
    auto slow = std::make_unique<TqzSentSlowChannel>();
    slow->Name = QStringLiteral("T");
    slow->ChannelID = 12;
    slow->ScaleFactor = 0.5;
    // The raw pointer stays valid after the move below, because moving a unique_ptr hands over
    // ownership without relocating the object.
    TqzSentSlowChannel* slowRef = slow.get();
    s->ChannelList.push_back(std::move(slow));
    auto fast = std::make_unique<TqzSentFastChannel>();
    for (const char* n : { "A", "B" }) {
        auto sub = std::make_unique<TqzSentFastSubChannel>(fast.get());
        sub->Name = QString::fromLatin1(n);
        fast->SubChannels.push_back(std::move(sub));
    }
    s->ChannelList.push_back(std::move(fast));
    c.SensorList.push_back(std::move(s));

    // Declared after the configuration and so destroyed before it: the channels refer to
    // configuration entries and reset the back references there when they go.
    TNuvoSentApp app;
    TNuvoSentApp::BuildSentChannels(app, c);
    QStringList names;
    for (int i = 0; i < app.SentChannels()->Count(); ++i)
        names << app.SentChannels()->Items(i)->Name();
    // The slow channel gives two channels, value and CRC, and the fast one gives one per bit
    // field. The nine status channels come last, although they hold the first places in the
    // sensor's ChannelList.
    EXPECT_EQ(names,
        QStringList({ "Sensor3_SLOW_T", "Sensor3_SLOW_T_CRC", "Sensor3_FAST_A", "Sensor3_FAST_B", "Sensor3_HIGH_Level",
            "Sensor3_LOW_Level", "Sensor3_SUPPLY", "Sensor3_TickTime", "Sensor3_CRC", "Sensor3_Counter",
            "Sensor3_Status1", "Sensor3_Status0", "Sensor3_MSN_Error" }));
    auto* first = qobject_cast<TNuvoSentChannel*>(app.SentChannels()->Items(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ChannelID(), 12);
    EXPECT_EQ(first->ScalingFactor(), 0.5);
    EXPECT_EQ(first->SentConfigChannelRef(), slowRef);
    EXPECT_EQ(slowRef->NuvoChannelRef, first);
    TqzSentSensor* sensor = c.SensorList[0].get();
    // A raw level of 1000 becomes about 0.084 with this factor, and a raw tick time of 500 becomes
    // 1.0 with the one below.
    EXPECT_EQ(sensor->HighLevelChannel()->ScaleFactor, 11.0 / 131072.0);
    EXPECT_EQ(sensor->TickTimeChannel()->ScaleFactor, 0.002);
    // Index 7 is the tick time: two slow, two fast and three level and supply channels stand
    // before it.
    EXPECT_EQ(app.SentChannels()->Items(7)->yUnit(), "µs");
    // Clearing the channels leaves no reference behind in the configuration.
    app.SentChannels()->Clear();
    EXPECT_EQ(slowRef->NuvoChannelRef, nullptr);
}

TEST_F(SentAppTest, LoadingAConfigurationReportsAMissingOrBrokenFile)
{
    TNuvoSentApp app;
    EXPECT_TRUE(
        app.LoadSentConfigFile(QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzApps/core/sent/fixtures/golden.xml")));
    // Two sensors: 13 + 9 channels.
    EXPECT_EQ(app.SentChannels()->Count(), 2 + 2 + 9 + 9);
    // A failed load still takes over the new file name and drops the 22 channels of the load
    // before, so channels and name never belong to different files here.
    EXPECT_FALSE(app.LoadSentConfigFile(folder.filePath("fehlt.xml")));
    EXPECT_EQ(app.SentConfigFile(), folder.filePath("fehlt.xml"));
    EXPECT_EQ(app.SentChannels()->Count(), 0);
    qztest::writeFile(folder.filePath("leer.xml"), "");
    // TqzSentConfig::LoadFromFile raises an exception for an empty file; the app's loader turns
    // that into false.
    EXPECT_FALSE(app.LoadSentConfigFile(folder.filePath("leer.xml")));
}

TEST_F(SentAppTest, AnalogInputsAndDigitalOutputsOnTheDevice)
{
    // String values carry their own quotes, as the device sends them. DOUT1:CLEAR is refused
    // without a limit on the number of times, which both refusals below rely on.
    TNuvoSentApp* app = start(QStringLiteral(
        R"("setReply":"OK","values":{"AINput:Count":"2","AINput1:NAME":"\"\"","AINput1:SENSor:SCALe":"2","AINput1:SENSor:OFFSet":"0","AINput1:SENSor:UNIT":"\"V\"","AINput1:ACTIve":"1",)"
        R"("AINput2:NAME":"\"Druck\"","AINput2:SENSor:SCALe":"1","AINput2:SENSor:OFFSet":"0","AINput2:SENSor:UNIT":"\"bar\"","AINput2:ACTIve":"0","DOUT:COUNT":"2","DOUT1":"1","DOUT2":"0"},)"
        R"("faults":[{"match":"^DOUT2:SET$","reply":"OK","times":1},{"match":"^DOUT1:CLEAR$","reply":"ERR"}])"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->MainVersion(), 2);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->GetChannelCount(), 2);
    // An input with an empty name gets a default numbered from 0, while the device counts its
    // inputs from 1.
    EXPECT_EQ(app->Channels()->Items(0)->Name(), "Kanal0");
    EXPECT_EQ(app->Channels()->Items(1)->Name(), "Druck");
    EXPECT_EQ(app->DigitalOutCount(), 2);
    EXPECT_TRUE(app->DigitalOut(1));
    EXPECT_FALSE(app->DigitalOut(2));

    // The same value twice: one command.
    EXPECT_TRUE(app->SetDigitalOut(2, true));
    EXPECT_TRUE(app->SetDigitalOut(2, true));
    // The second call succeeds from the remembered state without asking the device.
    EXPECT_EQ(received().count("DOUT2:SET"), 1);
    EXPECT_TRUE(app->DigitalOut(2));
    // A refused switch keeps the state.
    EXPECT_FALSE(app->SetDigitalOut(1, false));
    EXPECT_TRUE(app->DigitalOut(1));
    // The outputs as variables: written through the value, read back as a boolean.
    TNuvoSentDigitalOutVar* out1 = app->DigitalOutVar(1);
    ASSERT_TRUE(out1);
    EXPECT_EQ(out1->GetFullName(), "devices.travenor.DOUT1");
    EXPECT_EQ(out1->Value(), QVariant(true));
    out1->SetValue(QVariant(true));
    // A null string switches the output off. That makes the second DOUT1:CLEAR, after the one from
    // SetDigitalOut above, and it is refused as well.
    out1->SetAsString(QString());
    EXPECT_EQ(received().count("DOUT1:CLEAR"), 2);
    EXPECT_TRUE(out1->AsBoolean());

    // Marks the end of the traffic so far, so that the list below holds what WriteSettings sends
    // and nothing earlier.
    const qsizetype before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    // Each input is written in the fixed order name, scale, offset, unit, active, with six
    // decimals for the numbers. The default name Kanal0 goes to the device too, and the digital
    // outputs are not written.
    EXPECT_EQ(received().mid(before),
        QStringList({ R"(AINput1:NAME "Kanal0")", "AINput1:SENSor:SCALe 2.000000", "AINput1:SENSor:OFFSet 0.000000",
            R"(AINput1:SENSor:UNIT "V")", "AINput1:ACTIve 1", R"(AINput2:NAME "Druck")",
            "AINput2:SENSor:SCALe 1.000000", "AINput2:SENSor:OFFSet 0.000000", R"(AINput2:SENSor:UNIT "bar")",
            "AINput2:ACTIve 0" }));
}

} // namespace
