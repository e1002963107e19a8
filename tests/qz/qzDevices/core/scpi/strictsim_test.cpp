// The device simulator answers like a device: a malformed argument gets the device's error and
// changes nothing, unknown headers are refused, and every form our programs rightly send is taken.

#include "../device_test_helpers.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "tools/devsim/devsimClient.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <utility>

namespace {

class StrictSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray device = R"({"devices":[{"serial":"SN1",
            "values":{"CAN#:FILESIZ":"2.5","AINput#:SENSor:SCALe":"0.000002","AINput#:NAME":"\"Nord, Süd\"",
                      "TRIGger:ACTion":"REC,MSG","AINput#:GAIN":"1.5e-06","GPS:MODE":"AUTO"},
            "types":{"TRIGger:ACTion":"raw"},
            "cloud":[{"url":"cloud.example.test","interval":60}]}]})";
        ASSERT_TRUE(sim.start(device)) << sim.error().toStdString();
        client.SetIPAdress(sim.address());
        client.SetPort(sim.scpiPort());
        client.SetTimeout(2000);
        ASSERT_TRUE(client.Connect());
        client.OnSCPIError = [this](QObject*, const QStringList& lines, bool& handled) {
            queued << lines;
            handled = true;
        };
    }
    // The value the device keeps for a field key ("CAN1:FILESIZ"): as set, else the initial one.
    QString stored(const QString& key, const QString& field) const
    {
        const QJsonObject t = sim.targetState(QStringLiteral("device"));
        const QJsonObject s = t.value(QStringLiteral("stored")).toObject().value(key).toObject();
        if (!s.isEmpty())
            return s.value(QStringLiteral("value")).toString();
        return t.value(QStringLiteral("fields"))
            .toObject()
            .value(field)
            .toObject()
            .value(QStringLiteral("initial"))
            .toString();
    }
    // The device's error lines the client read after an "ERR" reply since the last call.
    QStringList errors() { return std::exchange(queued, {}); }

    qz::net::ScopedLoopbackOnly loopback { true };
    qztest::DeviceSimulator sim;
    TqzNuvoTCPClient client;
    QStringList queued;
};

TEST_F(StrictSimulatorTest, MalformedArgumentsGetTheDeviceErrorAndChangeNothing)
{
    struct Case {
        const char* command;
        const char* key;
        const char* field;
        const char* error;
    };
    for (const Case& c : {
             Case { "CAN1:FILESIZ 2,5", "CAN1:FILESIZ", "CAN#:FILESIZ", "-104" }, // a decimal comma
             Case { "AINPUT1:SENSOR:SCALE 1.5e-06", "AINPUT1:SENSOR:SCALE", "AINput#:SENSor:SCALe", "-128" },
             Case { "AIN2:SENS:SCAL 1.5E-6", "AINPUT2:SENSOR:SCALE", "AINput#:SENSor:SCALe", "-128" },
             Case { "AIN1:SENS:SCAL ", "AINPUT1:SENSOR:SCALE", "AINput#:SENSor:SCALe", "-104" },
             Case { "AIN1:SENS:SCAL nan", "AINPUT1:SENSOR:SCALE", "AINput#:SENSor:SCALe", "-104" },
             Case { "AIN1:GAIN 1,5e-06", "AINPUT1:GAIN", "AINput#:GAIN", "-104" },
             Case { "AIN1:NAME Nord", "AINPUT1:NAME", "AINput#:NAME", "-151" }, // unquoted text
             Case { "AIN1:NAME \"Nord\"Süd\"", "AINPUT1:NAME", "AINput#:NAME", "-151" }, // a bare inner quote
             Case { "AIN1:NAME \"Nord\\\"", "AINPUT1:NAME", "AINput#:NAME", "-151" }, // the end quote escaped
         }) {
        SCOPED_TRACE(c.command);
        const QString before = stored(c.key, c.field);
        EXPECT_EQ(client.Send(c.command), "ERR");
        const QStringList queue = errors();
        ASSERT_EQ(queue.size(), 1) << queue.join('|').toStdString();
        EXPECT_TRUE(queue[0].startsWith(QLatin1String(c.error))) << queue[0].toStdString();
        EXPECT_EQ(stored(c.key, c.field), before);
    }
    // Unknown headers are refused as before.
    EXPECT_EQ(client.Send("CAN1:FILESIZE:UNKNOWN 3"), "ERR");
    EXPECT_EQ(errors(), QStringList { "-113,\"Undefined header\"" });
    // A bare address that carries a quote or a blank is refused; the list stays.
    EXPECT_EQ(client.Send("CLOUD0:URL cloud\"x"), "ERR");
    EXPECT_EQ(client.Send("CLOUD0:INTerval 2.5"), "ERR");
    EXPECT_EQ(client.Send("CLOUD:ADD \"a.test\", 1,5"), "ERR");
    EXPECT_EQ(client.Send("CLOUD:COUNT?"), "1");
    EXPECT_EQ(client.Send("CLOUD0:URL?"), "\"cloud.example.test\"");
    EXPECT_EQ(client.Send("CLOUD0:INTerval?"), "60");
}

TEST_F(StrictSimulatorTest, WellFormedArgumentsAreStoredAsSent)
{
    EXPECT_EQ(client.Send("CAN1:FILESIZ 2.5"), "OK");
    EXPECT_EQ(client.Send("AIN1:SENS:SCAL 0.0000015"), "OK");
    EXPECT_EQ(client.Send("AIN2:SENS:SCAL -0.0"), "OK");
    EXPECT_EQ(client.Send("AIN3:SENS:SCAL 123456.789012345"), "OK");
    EXPECT_EQ(client.Send("AIN1:GAIN 1.5e-06"), "OK"); // a field that takes an exponent
    EXPECT_EQ(client.Send("AIN1:NAME \"Nord, Süd \\\"err\\\"\""), "OK");
    EXPECT_EQ(client.Send("TRIG:ACT REC,MSG,CSV"), "OK");
    EXPECT_EQ(stored("CAN1:FILESIZ", "CAN#:FILESIZ"), "2.5");
    EXPECT_EQ(stored("AINPUT1:SENSOR:SCALE", "AINput#:SENSor:SCALe"), "0.0000015");
    EXPECT_EQ(stored("AINPUT2:SENSOR:SCALE", "AINput#:SENSor:SCALe"), "-0.0");
    EXPECT_EQ(stored("AINPUT1:NAME", "AINput#:NAME"), "\"Nord, Süd \\\"err\\\"\"");
    EXPECT_EQ(client.Send("AIN1:NAME?"), "\"Nord, Süd \\\"err\\\"\"");
    EXPECT_EQ(stored("TRIGGER:ACTION", "TRIGger:ACTion"), "REC,MSG,CSV");
    // Both forms of "CLOUD:ADD" that the programs send: the address quoted and bare.
    EXPECT_EQ(client.Send("CLOUD:ADD \"a.example.test\",30"), "OK");
    EXPECT_EQ(client.Send("CLOUD:ADD b.example.test, 45"), "OK");
    EXPECT_EQ(client.Send("CLOUD:COUNT?"), "3");
    EXPECT_EQ(client.Send("CLOUD2:URL?"), "\"b.example.test\"");
}

// A scenario that takes every set command still refuses a number with an exponent.
TEST(StrictSimulator, TakenSetsStillRefuseExponents)
{
    qz::net::ScopedLoopbackOnly loopback { true };
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"devices":[{"serial":"SN2","acceptSets":true}]})")) << sim.error().toStdString();
    TqzNuvoTCPClient client;
    client.SetIPAdress(sim.address());
    client.SetPort(sim.scpiPort());
    client.SetTimeout(2000);
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(client.Send("TRIG1:LEV 0.0000015"), "OK");
    EXPECT_EQ(client.Send("TRIG1:LEV 1.5e-06"), "ERR");
    EXPECT_EQ(client.Send("TRIG1:LIST 1, 2e3, 4"), "ERR");
    EXPECT_EQ(client.Send("NAME \"Zone 1e5\""), "OK"); // inside a text it is no number
}

TEST_F(StrictSimulatorTest, TheDoubledNamespaceProbeStaysTheWireForm)
{
    EXPECT_EQ(client.Send("GPS:__?:__?"), "MODE");
    EXPECT_EQ(client.Send("GPS:__?"), "MODE");
    EXPECT_EQ(client.Send("NOPE:__?:__?"), "ERR");
}

} // namespace
