// End to end: the simulator streams Kolvane 40-byte records and drives-logger 8-byte records
// through the real reader thread into the apps' own decoders; every sample of every input
// arrives once and in order.

#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"

namespace {

class RecordStreamTest : public moretest::MoreAppTest {
protected:
    void SetUp() override
    {
        MoreAppTest::SetUp();
        SetNuvoDataReaderFactory([](TNuvoApp& app) -> std::unique_ptr<TNuvoDataReaderBase> {
            return std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
        });
        list.SetDataRefreshRate(0.01f);
    }
    void TearDown() override
    {
        SetNuvoDataReaderFactory(nullptr);
        MoreAppTest::TearDown();
    }

    // Streams until every input holds `samples` values and checks them.
    void stream(TNuvoApp* app, int inputs, int samples)
    {
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->Start());
        const auto ch = [&](int i) { return qobject_cast<TqzChannelSimple*>(app->Channels()->Items(i)->Data()); };
        ASSERT_TRUE(ch(0));
        ASSERT_TRUE(qztest::waitUntil([&] { return ch(inputs - 1)->GetCount() >= samples; }, 30000));
        EXPECT_TRUE(app->Stop());
        const qint64 polls = sim.received("K1", appId).count("MEAS:DATA? 1");
        for (int c = 0; c < inputs; ++c) {
            TqzChannelSimple* channel = ch(c);
            ASSERT_EQ(channel->GetCount(), polls * 100) << "input " << c;
            const double* y = channel->Data().pData();
            for (qint64 k = 0; k < channel->GetCount(); ++k)
                ASSERT_EQ(y[k], double(float(double(k) + 1e6 * c))) << "input " << c << " sample " << k;
        }
        EXPECT_EQ(log.at(lml_error).join('\n').toStdString(), "");
    }
};

TEST_F(RecordStreamTest, KolvaneRecordsOfEightInputs)
{
    auto* app = start<TNuvoKolvaneApp>(
        "kolvane", 1, R"({"stream":{"samplesPerPoll":100,"block":"records","recordPrefix":8,"columns":8}})");
    stream(app, TNuvoKolvaneApp::kChannels, 3000);
}

TEST_F(RecordStreamTest, DrivesRecordsOfTwoInputs)
{
    auto* app = start<TNuvoZaveriDavApp>(
        "zaveridav", 1, R"({"stream":{"samplesPerPoll":100,"block":"records","recordPrefix":0,"columns":2}})");
    stream(app, TNuvoZaveriDavApp::kChannels, 3000);
}

} // namespace
