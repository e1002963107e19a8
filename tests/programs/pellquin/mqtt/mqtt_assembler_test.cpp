// Cutting the byte stream from the broker into packets, and decoding them.

#include "programs/pellquin/mqtt/MQTTReadThread.h"

#include <gtest/gtest.h>

namespace {

// Turns hex text into byte streams, cuts them at chosen places and checks that the assembler
// delivers the same packets whatever the cuts. feedInPieces pushes the pieces through one
// assembler and writes each delivered packet as text, so whole streams compare as string lists.
// The decode tests go one step further and hand an assembled packet to DecodeMQTTPacket. The
// spaces in the hex text only separate fields for the reader and are removed before conversion.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// "fixed header | data" for each packet, the way the tests compare them.
QStringList feedInPieces(const QByteArray& stream, const QList<qsizetype>& cuts, bool* ok = nullptr)
{
    // One assembler for all pieces: a packet begun in one Feed call has to be finished by a later
    // one, so the state must survive between calls.
    TMQTTPacketAssembler assembler;
    QStringList out;
    const auto sink = [&](TUnparsedMsg&& msg) {
        out << QString::fromLatin1(QByteArray(1, char(msg.FixedHeader)).toHex() + '|' + msg.Data.toHex());
    };
    qsizetype from = 0;
    bool allOk = true;
    for (qsizetype cut : cuts) {
        // The cuts are ascending offsets from the start of the stream, not piece lengths. Feed
        // stands left of && so that it still runs after an earlier piece has failed.
        allOk = assembler.Feed(stream.constData() + from, cut - from, sink) && allOk;
        from = cut;
    }
    allOk = assembler.Feed(stream.constData() + from, stream.size() - from, sink) && allOk;
    if (ok)
        *ok = allOk;
    return out;
}

TEST(MqttAssembler, PacketsInAnySplit)
{
    // CONNACK, PINGRESP, PUBLISH and a SUBACK, with two stray zero bytes between packets.
    const QByteArray stream = hex("20 02 00 00  D0 00  00 00  30 05 00 01 74 7B 7D  90 03 00 01 01");
    // The two zero bytes after PINGRESP stand where a fixed header is expected and must vanish
    // without producing a packet. The zeros inside CONNACK and PUBLISH are counted by the length
    // and have to stay in the data.
    const QStringList expected { "20|0000", "d0|", "30|0001747b7d", "90|000101" };

    EXPECT_EQ(feedInPieces(stream, {}), expected) << "all packets in one read";
    QList<qsizetype> everyByte;
    for (qsizetype i = 1; i < stream.size(); ++i)
        everyByte << i;
    EXPECT_EQ(feedInPieces(stream, everyByte), expected) << "one byte a read";
    for (qsizetype i = 1; i < stream.size(); ++i)
        EXPECT_EQ(feedInPieces(stream, { i }), expected) << "split at " << i;
}

TEST(MqttAssembler, RemainingLengthOverSeveralBytes)
{
    QByteArray data(200, 'x');
    // The length has seven bits a byte, lowest first, with the top bit meaning that more follows:
    // C8 01 is 72 + 1 * 128 = 200. The cut at 2 falls between these two bytes, the cut at 3 right
    // behind them.
    const QByteArray packet = hex("30 C8 01") + data;
    const QStringList expected { QString::fromLatin1("30|" + data.toHex()) };
    EXPECT_EQ(feedInPieces(packet, { 2 }), expected) << "cut inside the length";
    EXPECT_EQ(feedInPieces(packet, { 3, 100 }), expected) << "cut inside the data";

    // A length written in two bytes that says 0 still ends the packet.
    EXPECT_EQ(feedInPieces(hex("D0 80 00 D0 00"), {}), (QStringList { "d0|", "d0|" }));
}

TEST(MqttAssembler, FiveLengthBytesBreakTheStreamAndItStartsOver)
{
    bool ok = true;
    // MQTT allows at most four length bytes. The fourth FF still announces another, so the stream
    // is broken whatever the fifth one says.
    const QStringList got = feedInPieces(hex("30 FF FF FF FF 7F"), {}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(got.isEmpty());

    TMQTTPacketAssembler assembler;
    QString error;
    int packets = 0;
    const auto sink = [&](TUnparsedMsg&&) { ++packets; };
    const QByteArray bad = hex("30 80 80 80 80 01");
    EXPECT_FALSE(assembler.Feed(bad.constData(), bad.size(), sink, &error));
    EXPECT_FALSE(error.isEmpty());
    // The same assembler is used again: after the failure it must take the next byte as a new
    // fixed header, not as more of the broken length.
    const QByteArray good = hex("D0 00");
    EXPECT_TRUE(assembler.Feed(good.constData(), good.size(), sink));
    EXPECT_EQ(packets, 1);
}

TEST(MqttAssembler, DecodeTable)
{
    // Rows with ok = false are checked for the failure and its error text only; their kind and
    // number are fillers. A number of -1 in the other rows means that the packet carries no id.
    // Topic lengths count UTF-8 bytes, so 00 02 covers the single character made of C3 BC.
    const struct {
        const char* name;
        const char* packet; // fixed header, length, data
        bool ok;
        TMQTTIncoming::Kind kind;
        int number; // return code or message id
        const char* topic;
        const char* payload;
    } cases[] = {
        { "connack accepted", "20 02 00 00", true, TMQTTIncoming::ConnAck, 0, "", "" },
        { "connack not authorized", "20 02 00 05", true, TMQTTIncoming::ConnAck, 5, "", "" },
        { "connack short", "20 01 00", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "publish QoS 0", "30 07 00 02 C3 BC E2 82 AC", true, TMQTTIncoming::Publish, -1, "ü", "€" },
        { "publish QoS 1 has an id before the payload", "32 07 00 01 74 00 09 7B 7D", true, TMQTTIncoming::Publish, 9,
            "t", "{}" },
        { "publish topic longer than the packet", "30 03 00 05 74", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "publish without topic length", "30 01 00", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "puback read, not reported", "40 02 00 03", true, TMQTTIncoming::Ignored, 3, "", "" },
        { "puback short", "40 01 00", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "suback", "90 04 00 07 01 80", true, TMQTTIncoming::SubAck, 7, "", "" },
        { "suback short", "90 02 00 07", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "unsuback", "B0 02 00 08", true, TMQTTIncoming::UnSubAck, 8, "", "" },
        { "unsuback long", "B0 03 00 08 00", false, TMQTTIncoming::Ignored, -1, "", "" },
        { "pingresp", "D0 00", true, TMQTTIncoming::PingResp, -1, "", "" },
        { "pingreq ignored", "C0 00", true, TMQTTIncoming::Ignored, -1, "", "" },
        { "disconnect and above ignored", "F0 01 00", true, TMQTTIncoming::Ignored, -1, "", "" },
    };
    for (const auto& c : cases) {
        const QStringList parts = feedInPieces(hex(c.packet), {});
        ASSERT_EQ(parts.size(), 1) << c.name;
        TUnparsedMsg msg;
        const QByteArray bytes = hex(c.packet);
        // A second, fresh assembler yields the packet itself, since feedInPieces returns only its
        // text. That text has already shown that the row holds exactly one packet, so msg is set
        // once.
        TMQTTPacketAssembler().Feed(bytes.constData(), bytes.size(), [&](TUnparsedMsg&& m) { msg = std::move(m); });
        TMQTTIncoming in;
        QString error;
        EXPECT_EQ(DecodeMQTTPacket(msg, in, &error), c.ok) << c.name;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(in.kind, c.kind) << c.name;
        EXPECT_EQ(in.kind == TMQTTIncoming::ConnAck ? in.ReturnCode : in.MessageID, c.number) << c.name;
        EXPECT_EQ(in.Topic, QString::fromUtf8(c.topic)) << c.name;
        EXPECT_EQ(in.Payload, QString::fromUtf8(c.payload)) << c.name;
    }
    TUnparsedMsg suback;
    suback.FixedHeader = 0x90;
    // Message id 7, then one code for each requested topic. 0x80 reports a refused subscription
    // and must arrive as 128, not as a negative char.
    suback.Data = hex("00 07 01 80");
    TMQTTIncoming in;
    ASSERT_TRUE(DecodeMQTTPacket(suback, in));
    EXPECT_EQ(in.GrantedQoS, (QList<int> { 1, 0x80 }));
}

} // namespace
