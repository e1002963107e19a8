// The framing of live-data replies: every reply of the table gives the same result whole, cut at
// every single place and byte by byte (a count or block header split across reads included);
// malformed replies, error texts and too large payloads end the reply at once and keep the stream
// in step; a reply given up after its time-out leaves nothing behind.

#include "qz/qzDevices/core/livedata/qzNuvoDevicesReplyParser.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The letters a to z over and over, so a lost or shifted byte shows in a comparison. The payload
// has no digit, '#' or line end that could pass for framing.
QByteArray ramp(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char('a' + i % 26);
    return b;
}

// Writes '#', one digit for the number of length digits, the length and the payload: 16 bytes
// become "#216" and the data, 1000 bytes "#41000" and the data, and an empty payload "#10".
QByteArray block(const QByteArray& payload)
{
    const QByteArray len = QByteArray::number(payload.size());
    return '#' + QByteArray::number(len.size()) + len + payload;
}

struct Result {
    bool complete = false;
    int completedAt = -1; // index of the chunk that completed the reply
    QByteArray payload;
    int count = 0;
    QStringList texts;
    QStringList errors;
};

// Plays one reply through a new parser and buffer and collects what comes out. BeginReply is
// called once, so chunks after the end of the reply arrive while none is awaited and must change
// nothing.
Result run(TNuvoResponseFormat format, const std::vector<QByteArray>& chunks, int bufferSize = 4096)
{
    TNuvoDevicesBuffer buffer(bufferSize);
    TNuvoReplyParser parser(buffer);
    parser.SetFormat(format);
    Result r;
    parser.OnTextReply = [&](const QString& t) { r.texts << t; };
    parser.OnError = [&](const QString& m) { r.errors << m; };
    parser.BeginReply();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Feed stands first in the condition, so the remaining chunks are still fed after
        // completion; only the first completion is recorded.
        if (parser.Feed(chunks[i].constData(), int(chunks[i].size())) && !r.complete) {
            r.complete = true;
            r.completedAt = int(i);
        }
    }
    r.count = parser.LastSampleCount();
    const char* data = nullptr;
    const int n = buffer.LockData(data, 1);
    // This makes a copy, which is needed because the buffer is gone when the function returns.
    // With nothing stored the result is empty and equals the empty payload of the table.
    r.payload = QByteArray(data, n);
    return r;
}

struct Case {
    const char* name;
    TNuvoResponseFormat format;
    QByteArray reply;
    QByteArray payload;
    // The number of samples to be reported, not the number the reply announces: "12" without a
    // block and "7,#10" both give 0, because no data came with them.
    int count;
    const char* text; // a text reply, or nullptr
    bool error;
};

// Most rows with a fault in them still end without an error: a text reply is handed over as text,
// and a count without data is dropped. Errors are only expected for a block header that cannot be
// read, for example "#40x08", where the 4 promises four digits and "0x08" is no decimal number.
std::vector<Case> cases()
{
    return {
        { "count and block", srfSAMPLECOUNT, "2," + block(ramp(16)) + "\n", ramp(16), 2, nullptr, false },
        { "trailer of an earlier reply first", srfSAMPLECOUNT, "\r\n3," + block(ramp(24)), ramp(24), 3, nullptr,
            false },
        { "count alone", srfSAMPLECOUNT, "0\n", {}, 0, nullptr, false },
        { "count without block", srfSAMPLECOUNT, "12\r\n", {}, 0, nullptr, false },
        { "error text", srfSAMPLECOUNT, "ERR\r\n", {}, 0, "ERR", false },
        { "longer error text", srfSAMPLECOUNT, "ERROR -113\r\n", {}, 0, "ERROR -113", false },
        { "no # within 25 bytes", srfSAMPLECOUNT, "12," + QByteArray(30, '0') + "\n", {}, 0, nullptr, false },
        { "empty block", srfSAMPLECOUNT, "7,#10\n", {}, 0, nullptr, false },
        { "no digit after #", srfSAMPLECOUNT, "7,#A0008xxxxxxxx\n", {}, 0, nullptr, true },
        { "length no number", srfSAMPLECOUNT, "7,#40x08xxxxxxxx\n", {}, 0, nullptr, true },
        { "raw block", srfRAW, block(ramp(40)) + "\n", ramp(40), 0, nullptr, false },
        { "raw error", srfRAW, "ERR\r\n", {}, 0, "ERR", false },
        { "raw empty block", srfRAW, "#10", {}, 0, nullptr, false },
        { "raw no digit after #", srfRAW, "#x12", {}, 0, nullptr, true },
    };
}

// Texts must match exactly, but of an error only its presence is checked. The last part of each
// message names the way the reply was cut.
void expect(const Case& c, const Result& r, const std::string& how)
{
    EXPECT_TRUE(r.complete) << c.name << how;
    EXPECT_EQ(r.payload, c.payload) << c.name << how;
    EXPECT_EQ(r.count, c.count) << c.name << how;
    EXPECT_EQ(r.texts, c.text ? QStringList { QString::fromLatin1(c.text) } : QStringList()) << c.name << how;
    EXPECT_EQ(!r.errors.isEmpty(), c.error) << c.name << how << " " << r.errors.join(' ').toStdString();
}

TEST(ReplyParser, EveryReplyReadsTheSameHoweverItIsCut)
{
    for (const Case& c : cases()) {
        expect(c, run(c.format, { c.reply }), " whole");
        // The cut runs from 1 to size - 1, so neither part is empty. Each possible boundary is
        // tried alone here, and then all of them together byte by byte.
        for (qsizetype cut = 1; cut < c.reply.size(); ++cut)
            expect(c, run(c.format, { c.reply.left(cut), c.reply.mid(cut) }), " cut at " + std::to_string(cut));
        std::vector<QByteArray> bytes;
        for (char b : c.reply)
            bytes.push_back(QByteArray(1, b));
        expect(c, run(c.format, bytes), " byte by byte");
    }
}

TEST(ReplyParser, ABlockCompletesWithItsLastByteAndDropsWhatFollows)
{
    // 1000 payload bytes: 600 in the first chunk, the rest and a trailer in the second.
    const QByteArray reply = "125," + block(ramp(1000));
    // The header is "125," and "#41000", 10 bytes in all, so the first chunk has 610 bytes and
    // leaves 400 of the payload for the second.
    const qsizetype headerLen = reply.size() - 1000;
    const Result r = run(srfSAMPLECOUNT, { reply.left(headerLen + 600), reply.mid(headerLen + 600) + "\nXYZ" });
    EXPECT_EQ(r.completedAt, 1);
    EXPECT_EQ(r.payload, ramp(1000));
    EXPECT_EQ(r.count, 125);
}

TEST(ReplyParser, APayloadTooLargeIsReadPastAndTheNextReplyFollows)
{
    TNuvoDevicesBuffer buffer(64);
    TNuvoReplyParser parser(buffer);
    QStringList errors;
    parser.OnError = [&](const QString& m) { errors << m; };
    parser.BeginReply();
    // The header "9,#3100" has 7 bytes, the payload 100 and the line end 1, together 108. The 30
    // bytes of the first call therefore end inside the payload.
    const QByteArray big = "9," + block(ramp(100)) + "\n";
    // The payload does not fit into 64 bytes, but the reply is not over yet: it completes only
    // when its rest has been read past. Otherwise that rest would be taken for the start of the
    // next reply.
    EXPECT_FALSE(parser.Feed(big.constData(), 30));
    EXPECT_TRUE(parser.Feed(big.constData() + 30, int(big.size()) - 30));
    // One message for the whole reply, although its payload comes in two calls.
    EXPECT_EQ(errors, QStringList { "NuvoDevicesBuffer Push: Pufferüberlauf bei 64 Byte!" });
    EXPECT_EQ(parser.LastSampleCount(), 0);
    EXPECT_EQ(buffer.BufferCount(), 0);

    parser.BeginReply();
    const QByteArray next = "2," + block(ramp(16));
    EXPECT_TRUE(parser.Feed(next.constData(), int(next.size())));
    EXPECT_EQ(buffer.BufferCount(), 16);
    EXPECT_EQ(parser.LastSampleCount(), 2);
}

TEST(ReplyParser, AReplyGivenUpLeavesNothingAndItsLateRestIsSkipped)
{
    TNuvoDevicesBuffer buffer(4096);
    TNuvoReplyParser parser(buffer);
    // These four bytes were there before BeginReply. Giving up the reply must take the buffer back
    // to this level and not empty it.
    buffer.Append("kept", 4); // an incomplete record of an earlier reply
    parser.BeginReply();
    const QByteArray late = "5," + block(ramp(200));
    // After the 7 bytes of header, 93 bytes of payload are stored, so the buffer holds 97 bytes
    // until Abandon removes them again.
    EXPECT_FALSE(parser.Feed(late.constData(), 100));
    EXPECT_GT(buffer.BufferCount(), 4);
    parser.Abandon();
    EXPECT_EQ(buffer.BufferCount(), 4);
    EXPECT_EQ(parser.LastSampleCount(), 0);

    // The next poll's reply comes after the rest of the late one.
    parser.BeginReply();
    // Of the late block 200 - 93 = 107 bytes are still to come. The parser has to remember this
    // across Abandon and BeginReply and skip them, because letters without a header would
    // otherwise be read as the new reply.
    const QByteArray stream = late.mid(100) + "\n" + "3," + block(ramp(24));
    EXPECT_TRUE(parser.Feed(stream.constData(), int(stream.size())));
    const char* data = nullptr;
    // The 4 bytes kept and the 24 of the new payload; nothing of the late block is between them.
    EXPECT_EQ(buffer.LockData(data, 1), 28);
    EXPECT_EQ(QByteArray(data, 28), "kept" + ramp(24));
    EXPECT_EQ(parser.LastSampleCount(), 3);
}

TEST(ReplyParser, TheOpenReplyLineComesFirst)
{
    TNuvoDevicesBuffer buffer(4096);
    TNuvoReplyParser parser(buffer);
    QStringList opened;
    parser.OnOpenReply = [&](const QString& t) { opened << t; };
    parser.BeginOpen();
    EXPECT_FALSE(parser.Feed("O", 1));
    // The first poll went out before the rest of the open reply came.
    parser.BeginReply();
    const QByteArray rest = "K\r\n4," + block(ramp(32));
    // One call finishes both: the line "OK" goes to OnOpenReply, and the true returned stands for
    // the poll's reply, whose block ends with the last byte.
    EXPECT_TRUE(parser.Feed(rest.constData(), int(rest.size())));
    EXPECT_EQ(opened, QStringList { "OK" });
    EXPECT_EQ(buffer.BufferCount(), 32);
}

TEST(ReplyParser, NothingIsTakenWhileNoReplyIsAwaited)
{
    TNuvoDevicesBuffer buffer(4096);
    TNuvoReplyParser parser(buffer);
    // A complete and well-formed reply, so it can only be ignored because neither BeginOpen nor
    // BeginReply was called before.
    const QByteArray stray = "2," + block(ramp(16));
    EXPECT_FALSE(parser.Feed(stray.constData(), int(stray.size())));
    EXPECT_EQ(buffer.BufferCount(), 0);
    EXPECT_FALSE(parser.Awaiting());
}

} // namespace
