// The traffic light app against the device simulator (scenario trafficlight.json): reading,
// writing back unchanged, the chain that stops at the first refused command, and its live-data
// block with eight floats a record.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {

class TrafficLightTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerTrafficLightApp();
    }

    // The scenario's app entry with `extra` members added.
    TNuvoTrafficLightApp* start(const QJsonObject& extra = {})
    {
        QJsonObject app = QJsonDocument::fromJson(
            qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/trafficlight.json")))
                              .object();
        // A member of the same name is replaced as a whole, not merged.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            app.insert(it.key(), it.value());
        QJsonObject dev { { "serial", "T1" }, { "apps", QJsonArray { app } } };
        const QJsonObject scenario { { "devices", QJsonArray { dev } } };
        auto* a = qobject_cast<TNuvoTrafficLightApp*>(startSimulatedApp(
            list, sim, device, QJsonDocument(scenario).toJson(), QStringLiteral("TrafficLight"), 1, false));
        // startSimulatedApp hands the device back through the reference. Without one there is
        // nothing to connect, and the null result ends the test at the caller's ASSERT_TRUE. A
        // failed Connect is recorded as a failure but still returns the app.
        if (!device)
            return nullptr;
        EXPECT_TRUE(a && a->Connect(false));
        return a;
    }
    QStringList received() const
    {
        QStringList r = sim.received("T1", QStringLiteral("TrafficLight"));
        // Error-queue reads are taken out so that positions in the list mean settings commands:
        // the tests look at the last line and at the last two lines of a write.
        r.removeAll(QStringLiteral("SYSTem:ERRor?"));
        return r;
    }

    // Members are destroyed in reverse order, so the device list goes before the simulator it
    // talks to.
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
};

TEST_F(TrafficLightTest, ReadsTheDeviceAndWritesItBackUnchanged)
{
    TNuvoTrafficLightApp* app = start();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->ID(), "TrafficLight");
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->GetChannelCount(), 2);
    EXPECT_EQ(app->Channels()->Items(0)->Name(), "Spannung");
    EXPECT_EQ(app->Channels()->Items(0)->ScalingFactor(), 2.5);
    EXPECT_FALSE(app->Channels()->Items(1)->Active());
    TNuvoTrafficLightTriggers* t = app->Trigger();
    EXPECT_EQ(t->MessageText(), "Ampel <chidx>");
    EXPECT_EQ(t->Pretrigger(), 3);
    EXPECT_EQ(t->RecordTime(), 12);
    EXPECT_TRUE(t->HasAction(qzApps::sglaSendMessage));
    EXPECT_TRUE(t->HasAction(qzApps::sglaSaveYLF));
    EXPECT_FALSE(t->HasAction(qzApps::sglaSaveCSV));
    ASSERT_EQ(t->Count(), 2);
    EXPECT_EQ(t->Items(0)->Name(), "Gelb");
    EXPECT_EQ(t->Items(1)->Slope(), qzApps::sglsNEG);
    EXPECT_EQ(t->Items(1)->Coupling(), qzApps::sglcRMSAC);
    EXPECT_EQ(t->Items(1)->Source(), 2);
    EXPECT_EQ(t->Items(1)->Hysteresis(), 0.15);
    EXPECT_EQ(app->StorageInterval(), 7);
    EXPECT_EQ(app->TrafficLightMode(), 1);
    EXPECT_EQ(app->ShowVoltage(), 0);

    // The simulator's record keeps growing; the size before the write is the index at which the
    // write's own commands begin.
    const qsizetype before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    const QStringList written = received().mid(before);
    // The device's own action list goes back unedited (recording kept), the message text as the
    // fixed placeholder the device fills in.
    EXPECT_TRUE(written.contains(R"(TRIGger:ACTIon "MSG,REC")"));
    EXPECT_TRUE(written.contains(R"(TRIGger:MSGtext "<chidx>")"));
    EXPECT_TRUE(written.contains(R"(TRIGger2:SLOPe "NEG")"));
    // Mode and display come last in a complete write. The test of the refused command relies on
    // this when it takes a missing "TRAFFIC:MODE 1" as proof that the chain ended early.
    EXPECT_EQ(written.mid(written.size() - 2), QStringList({ "TRAFFIC:MODE 1", "TRAFFIC:SHOW 0" }));

    // An edited action list keeps the device's recording: "CSV" checked, "MSG" cleared.
    t->SetAction(1 << int(qzApps::sglaSaveCSV) | 1 << int(qzApps::sglaSaveYLF));
    // The mask has one bit per action and the text follows it: sglaSaveYLF gives "REC",
    // sglaSaveCSV gives "CSV", and without sglaSendMessage there is no "MSG". No write follows
    // this edit, so the device still holds "MSG,REC".
    EXPECT_EQ(app->ActionText(), "REC,CSV");

    // A second app reading the device afterwards sees the same settings.
    auto b = std::make_unique<TNuvoTrafficLightApp>();
    // This app is not created through the device's app list, so device, port and address have to
    // be set by hand before Connect.
    b->SetDevice(device);
    b->SetSCPIPort(app->SCPIPort());
    b->SCPIClient()->SetIPAdress(app->SCPIClient()->IPAdress());
    ASSERT_TRUE(b->Connect(false));
    ASSERT_TRUE(b->ReadSettings());
    EXPECT_EQ(b->Channels()->Items(0)->Name(), "Spannung");
    EXPECT_EQ(b->Channels()->Items(0)->Offset(), -0.5);
    ASSERT_EQ(b->Trigger()->Count(), 2);
    // Comparing with the first app's triggers shows that level, coupling and slope survived the
    // way to the device and back.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(b->Trigger()->Items(k)->Level(), t->Items(k)->Level());
        EXPECT_EQ(b->Trigger()->Items(k)->Coupling(), t->Items(k)->Coupling());
        EXPECT_EQ(b->Trigger()->Items(k)->Slope(), t->Items(k)->Slope());
    }
    EXPECT_EQ(b->StorageInterval(), 7);
    // The action comes from the device and so shows the written "MSG,REC", not the mask edited in
    // the first app afterwards.
    EXPECT_EQ(b->Trigger()->Action(), 1 << int(qzApps::sglaSendMessage) | 1 << int(qzApps::sglaSaveYLF));
}

TEST_F(TrafficLightTest, WriteStopsAtTheFirstRefusedCommand)
{
    // The level of trigger 1 is answered with "ERR" and the deletion of all triggers with "OK", so
    // the refusal the test waits for is that of the level.
    TNuvoTrafficLightApp* app = start(QJsonObject { { "faults",
        QJsonArray { QJsonObject { { "match", "^TRIGger1:LEVel " }, { "reply", "ERR" } },
            QJsonObject { { "match", "^TRIGger:DELete ALL$" }, { "reply", "OK" } } } } });
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    app->Trigger()->Items(1)->SetSlope(qzApps::sglsNONE);
    const qsizetype before = received().size();
    EXPECT_FALSE(app->WriteSettings());
    const QStringList written = received().mid(before);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_TRUE(written.last().startsWith("TRIGger1:LEVel ")) << written.join('|').toStdString();
    EXPECT_FALSE(written.contains("TRAFFIC:MODE 1"));
    // The lines are joined because contains() on a list compares whole lines, while a joined text
    // is searched for the word anywhere.
    EXPECT_FALSE(written.join('|').contains("GRIDtime"));
}

QByteArray block(std::int64_t timeNs, std::uint32_t intervalNs, int records, int extra)
{
    // A block is a 16-byte header, with the time at 0 and the interval at 12, followed by records
    // of eight 4-byte floats. Float i of record r lies at 16 + 32r + 4i and holds 10r + i: the
    // last one of record 1 is at byte 76 with the value 17. The `extra` bytes stay zero and form
    // an incomplete record.
    QByteArray b(16 + 32 * records + extra, '\0');
    qToLittleEndian<qint64>(timeNs, b.data());
    qToLittleEndian<quint32>(intervalNs, b.data() + 12);
    for (int r = 0; r < records; ++r)
        for (int i = 0; i < 8; ++i)
            qToLittleEndian<float>(float(r * 10 + i), b.data() + 16 + 32 * r + 4 * i);
    return b;
}

TEST_F(TrafficLightTest, BlocksOfEightFloatsARecord)
{
    devtest::LogLines log;
    struct Case {
        int extra;
        int records;
        int rest;
    };
    // Two whole records make 16 + 64 = 80 bytes and leave no rest; one record with two more bytes
    // makes 50 and leaves a rest of 2.
    for (const Case& c : { Case { 0, 2, 0 }, Case { 2, 1, 2 } }) {
        SCOPED_TRACE(c.records);
        TNuvoTrafficLightApp app;
        // Ten channels: a record of eight floats has nothing for the ninth and tenth.
        app.SetActive(true);
        app.SetChannelCount(10);
        // Done after the count is set, since the loop below expects a data channel behind all ten,
        // including the two that stay empty.
        app.DataHandler()->RecreateChannels();
        TNuvoDevicesBuffer buffer(1 << 16);
        const QByteArray bytes = block(1'700'000'000'750'000'000, 4'000'000, c.records, c.extra);
        ASSERT_EQ(bytes.size(), c.records == 2 ? 80 : 50);
        buffer.Append(bytes.constData(), int(bytes.size()));
        // The block goes straight into the handler, without simulator or reader thread, so the
        // channels can be checked right after the call.
        app.DataHandler()->AppendBufferToChannel(buffer);
        for (int i = 0; i < 10; ++i) {
            auto* ch = qobject_cast<TqzChannelSimple*>(app.Channels()->Items(i)->Data());
            ASSERT_TRUE(ch) << i;
            EXPECT_EQ(ch->Count(), i < 8 ? c.records : 0) << i;
            if (i < 8 && c.records > 0)
                EXPECT_EQ(ch->ValueY(c.records - 1), (c.records - 1) * 10 + i);
        }
        const QStringList errors = log.at(lml_error);
        // The log is not cleared between the two cases, so the search names the number of bytes: a
        // rest is reported as an error with its size, and "Rest von: 0" must not appear at all.
        EXPECT_EQ(errors.join('|').contains(QStringLiteral("Rest von: %1").arg(c.rest)), c.rest != 0)
            << errors.join('|').toStdString();
    }
}

} // namespace
