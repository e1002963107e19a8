// End to end: the simulator streams ten seconds (device time) of 24-column seismic blocks and of
// 8-column vibration blocks through the real reader thread into the decoders; every sample arrives
// once, in order, with the spacing and trigger time of the first block.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"

namespace {

// The part below one second is deliberately not zero. A decoder that keeps the full time gives
// 1700000000987654321 as trigger time, one that cuts to whole seconds gives 1700000000000000000,
// and the check in stream() can tell the two apart.
constexpr qint64 kStart = 1700000000987654321;
constexpr int kSpacingNs = 1000000; // 1 kHz
constexpr int kRows = 10000; // ten seconds

class BlockStreamTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        RegisterNuvoAppClass<TNuvoApp>("dezodi", 1);
        // The handler is fetched from the app when the factory runs, so stream() has to install
        // its own handler before it connects and starts the app.
        SetNuvoDataReaderFactory([](TNuvoApp& app) -> std::unique_ptr<TNuvoDataReaderBase> {
            return std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
        });
    }
    void TearDown() override
    {
        // The factory is set through a free function and outlives this fixture; without the reset,
        // later tests in the same process would get this reader.
        SetNuvoDataReaderFactory(nullptr);
        DevicesTest::TearDown();
    }

    void stream(const char* kind, int columns, std::unique_ptr<TNuvoDevicesDataHandler> (*make)(TNuvoApp*))
    {
        // The arg() calls fill %1 to %4 in order, so their sequence must match the placeholders. A
        // poll delivers 250 samples, a quarter of a second at 1 kHz, so kRows needs 40 polls.
        const QByteArray scenario = QStringLiteral(R"({"devices":[{"serial":"A1","apps":[{"id":"dezodi","stream":{
            "samplesPerPoll":250,"block":"%1","columns":%2,"spacingNs":%3,"startNs":%4}}]}]})")
                                        .arg(QLatin1String(kind))
                                        .arg(columns)
                                        .arg(kSpacingNs)
                                        .arg(kStart)
                                        .toUtf8();
        list.SetDataRefreshRate(0.01f);
        TNuvoDevice* d = nullptr;
        TNuvoApp* app = startSimulatedApp(list, sim, d, scenario, QStringLiteral("dezodi"), 1, false);
        ASSERT_TRUE(app);
        app->SetChannelCount(columns);
        app->SetDataHandler(make(app));
        d->DeviceManager()->SetActiveAppIndex(0);
        ASSERT_TRUE(app->Connect(false));
        ASSERT_TRUE(app->Start());
        const auto ch = [&](int i) { return qobject_cast<TqzChannelSimple*>(app->Channels()->Items(i)->Data()); };
        ASSERT_TRUE(ch(0));
        // Waits for channel 0 alone; the other columns are compared after Stop().
        ASSERT_TRUE(qztest::waitUntil([&] { return ch(0)->GetCount() >= kRows; }, 30000));
        EXPECT_TRUE(app->Stop());

        // The stream may run past kRows before it stops, so the expected count comes from the
        // queries the simulator saw: 41 polls mean 10250 samples in each channel.
        const qint64 polls = sim.received("A1", "dezodi").count("MEAS:DATA? 1");
        const bool seismic = QLatin1String(kind) == QLatin1String("seismic");
        for (int c = 0; c < columns; ++c) {
            TqzChannelSimple* channel = ch(c);
            ASSERT_EQ(channel->GetCount(), polls * 250) << "channel " << c;
            EXPECT_DOUBLE_EQ(channel->xDelta(), 0.001);
            EXPECT_EQ(channel->TriggerTimeNs(), seismic ? kStart / 1000000000 * 1000000000 : kStart);
            const double* y = channel->Data().pData();
            // The expected value takes the same way through float as the sample. From 2^24 on, a
            // float no longer holds odd integers: in channel 23 sample 1 is 23000001 and arrives
            // as 23000000.
            for (qint64 k = 0; k < channel->GetCount(); ++k)
                ASSERT_EQ(y[k], double(float(double(k) + 1e6 * c))) << "channel " << c << " sample " << k;
        }
        EXPECT_EQ(log.at(lml_error).join('\n').toStdString(), "");
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
};

TEST_F(BlockStreamTest, SeismicBlocksOf24Columns)
{
    // The return type is spelled out because the lambda must convert to the function pointer
    // stream() takes; a deduced unique_ptr of the derived handler would not fit.
    stream("seismic", 24, [](TNuvoApp* app) -> std::unique_ptr<TNuvoDevicesDataHandler> {
        return std::make_unique<TNuvoDezOdiDataHandler>(app, 24);
    });
}

TEST_F(BlockStreamTest, VibrationBlocksOf8Columns)
{
    stream("vibration", 8, [](TNuvoApp* app) -> std::unique_ptr<TNuvoDevicesDataHandler> {
        return std::make_unique<TNuvoAnalogDataHandler>(app);
    });
}

} // namespace
