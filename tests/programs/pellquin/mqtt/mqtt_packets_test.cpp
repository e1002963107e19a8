// The packets of the MQTT 3.1 client, byte for byte.

#include "programs/pellquin/mqtt/MQTT.h"
#include "programs/pellquin/mqtt/MQTTReadThread.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

struct ConnectCase {
    const char* name;
    const char* user;
    const char* password;
    const char* willTopic;
    const char* willMsg;
    int keepAlive;
    const char* expected;
};

TEST(MqttPackets, ConnectCarriesProtocolFlagsAndCredentials)
{
    const ConnectCase cases[] = {
        { "plain", "", "", "", "", 10, "10 11 0006 4D5149736470 03 0A 000A 0003 616263" },
        { "one-character user is sent", "u", "", "", "", 10, "10 14 0006 4D5149736470 03 8A 000A 0003 616263 0001 75" },
        { "user and password", "tok", "pw", "", "", 10,
            "10 1A 0006 4D5149736470 03 CA 000A 0003 616263 0003 746F6B 0002 7077" },
        { "one-character password", "tok", "p", "", "", 10,
            "10 19 0006 4D5149736470 03 CA 000A 0003 616263 0003 746F6B 0001 70" },
        { "password without user is never sent", "", "secret", "", "", 10,
            "10 11 0006 4D5149736470 03 0A 000A 0003 616263" },
        { "will", "", "", "w", "m", 10, "10 17 0006 4D5149736470 03 0E 000A 0003 616263 0001 77 0001 6D" },
        { "keep-alive 300", "", "", "", "", 300, "10 11 0006 4D5149736470 03 0A 012C 0003 616263" },
    };
    for (const ConnectCase& c : cases) {
        TMQTT client;
        client.SetClientID(QStringLiteral("abc"));
        client.SetUsername(QString::fromUtf8(c.user));
        client.SetPassword(QString::fromUtf8(c.password));
        client.SetWillTopic(QString::fromUtf8(c.willTopic));
        client.SetWillMsg(QString::fromUtf8(c.willMsg));
        client.SetKeepAlive(c.keepAlive);
        EXPECT_EQ(client.ConnectPacket().toHex(' '), hex(c.expected).toHex(' ')) << c.name;
    }
}

TEST(MqttPackets, PublishSubscribePingDisconnect)
{
    const struct {
        const char* name;
        QByteArray actual;
        const char* expected;
    } cases[] = {
        { "publish QoS 0", TMQTT::PublishPacket("t", "{}", 0, 0), "30 05 0001 74 7B7D" },
        { "publish QoS 1 carries its id", TMQTT::PublishPacket("t", "{}", 1, 7), "32 07 0001 74 0007 7B7D" },
        { "publish UTF-8 topic and payload", TMQTT::PublishPacket(QStringLiteral("ü"), QStringLiteral("€"), 0, 0),
            "30 07 0002 C3BC E282AC" },
        { "subscribe", TMQTT::SubscribePacket({ { "a/b", 1 } }, 1), "82 08 0001 0003 612F62 01" },
        { "unsubscribe", TMQTT::UnsubscribePacket({ "a/b" }, 2), "A2 07 0002 0003 612F62" },
        { "ping", TMQTT::PingReqPacket(), "C0 00" },
        { "disconnect", TMQTT::DisconnectPacket(), "E0 00" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual.toHex(' '), hex(c.expected).toHex(' ')) << c.name;
}

TEST(MqttPackets, RemainingLengthEncoding)
{
    const struct {
        int value;
        const char* bytes;
    } cases[] = {
        { 0, "00" },
        { 127, "7F" },
        { 128, "80 01" },
        { 16383, "FF 7F" },
        { 16384, "80 80 01" },
        { 2097151, "FF FF 7F" },
        { 2097152, "80 80 80 01" },
        { 268435455, "FF FF FF 7F" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TMQTTUtilities::RLIntToBytes(c.value), hex(c.bytes)) << c.value;
        EXPECT_EQ(TMQTTRecvUtilities::RLBytesToInt(hex(c.bytes)), c.value) << c.value;
    }
    EXPECT_THROW(TMQTTUtilities::RLIntToBytes(268435456), mqtt::EAssertionFailed);
    EXPECT_THROW(TMQTTUtilities::RLIntToBytes(-1), mqtt::EAssertionFailed);
    EXPECT_EQ(TMQTTRecvUtilities::RLBytesToInt(QByteArray()), 0);
    EXPECT_EQ(TMQTTRecvUtilities::RLBytesToInt(hex("80 80 80 80 01")), 0);

    // A payload of 200 bytes needs two length bytes.
    const QByteArray big = TMQTT::PublishPacket("t", QString(197, QLatin1Char('x')), 0, 0);
    EXPECT_EQ(big.left(3), hex("30 C8 01"));
    EXPECT_EQ(big.size(), 3 + 200);
}

TEST(MqttPackets, FieldsThatDoNotFitAreRefused)
{
    TMQTTFixedHeader header;
    EXPECT_THROW(header.SetQoSLevel(4), mqtt::EAssertionFailed);
    header.SetMessageType(TMQTTMessageType::PUBLISH);
    header.SetQoSLevel(2);
    header.SetRetain(true);
    EXPECT_EQ(header.Flags, 0x35);
    EXPECT_EQ(header.MessageType(), TMQTTMessageType::PUBLISH);
    EXPECT_EQ(header.QoSLevel(), 2);

    // Defaults of the connect flags: clean session, will QoS 1, will flag.
    EXPECT_EQ(TMQTTConnectVarHeader().Flags.Flags, 0x0E);

    EXPECT_THROW(TMQTTUtilities::UTF8EncodeToBytes(QString(65536, QLatin1Char('a'))), qz::EArgumentException);
    EXPECT_EQ(TMQTTUtilities::UTF8EncodeToBytes(QString(65535, QLatin1Char('a'))).size(), 65537);
    EXPECT_THROW(TMQTTRecvUtilities::MSBLSBToInt(QByteArray()), mqtt::EAssertionFailed);
    EXPECT_THROW(TMQTTRecvUtilities::MSBLSBToInt(hex("00 01 02")), mqtt::EAssertionFailed);
    EXPECT_EQ(TMQTTRecvUtilities::MSBLSBToInt(hex("01 02")), 258);
}

TEST(MqttPackets, QoSThreeIsRefusedAndIdsWrap)
{
    TMQTT client;
    EXPECT_THROW(client.Publish("t", "x", 3), qz::EInvalidOperation);
    EXPECT_THROW(client.Publish("t", "x", -1), qz::EInvalidOperation);
    EXPECT_FALSE(client.Publish("t", "x", 2)) << "not connected";
    EXPECT_EQ(client.Subscribe("t", 0), -1);

    EXPECT_EQ(client.NextMessageID(), 1);
    for (int id = 2; id < 65534; ++id)
        client.NextMessageID();
    EXPECT_EQ(client.NextMessageID(), 65534);
    EXPECT_EQ(client.NextMessageID(), 1);
}

TEST(MqttPackets, DefaultsOfTheClient)
{
    TMQTT client;
    EXPECT_TRUE(client.ClientID().startsWith(QStringLiteral("TMQTT")));
    const int n = client.ClientID().mid(5).toInt();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 1000);
    client.SetSSL(true);
    EXPECT_EQ(client.Port(), 8883);
    client.SetSSL(false);
    EXPECT_EQ(client.Port(), 1883);
    EXPECT_EQ(client.KeepAliveIntervalMs(), 8000);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.Disconnect());
    EXPECT_FALSE(client.PingReq());
}

} // namespace
