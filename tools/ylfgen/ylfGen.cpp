/*
 * Turns an Options into a stream file of version 1 to 4. generate() puts an Out in front of the
 * device, and the writer for the chosen Shape adds an XML header and then blocks or records until
 * Out has counted targetBytes. The writers build bodies with Bytes; version 4 bodies are framed by
 * an index and a length, while the older versions get records without a length field. Samples and
 * blocks are counted while writing, the byte total is taken from Out after the last flush.
 * writeFuzzSeeds() sits on top: it generates small recordings, passes one through
 * TqzDataFilerYlf4, and adds hand-built edge cases and saved channel records.
 */
#include "tools/ylfgen/ylfGen.h"

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <tuple>

namespace qz::ylfgen {

namespace {

// Escapes the double quote as well as <, > and &, so the result fits into the double-quoted
// attributes used here. The UTF-8 step comes last because the header length is counted in bytes.
QByteArray xmlEscape(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Collects output so that small blocks do not each cost a device write. The destructor does not
// flush: whoever owns an Out must call flush() at the end, as generate() does, or the last part of
// up to 1 MiB is lost.
class Out {
public:
    explicit Out(QIODevice& d)
        : m_dev(d)
    {
        m_buf.reserve(1 << 20);
    }
    ~Out() = default;
    void add(const QByteArray& b)
    {
        m_buf.append(b);
        // Counts when bytes are added, not when they are written. The loops compare this number
        // with targetBytes, so it has to include what is still in the buffer, and it includes the
        // header.
        m_bytes += b.size();
        if (m_buf.size() >= (1 << 20))
            flush();
    }
    void flush()
    {
        // A short write and the -1 of a failed one both differ from the size and end in the same
        // exception.
        if (!m_buf.isEmpty() && m_dev.write(m_buf) != m_buf.size())
            throw EWriteError(QStringLiteral("ylfgen: Schreibfehler"));
        m_buf.clear();
    }
    int64_t bytes() const { return m_bytes; }

private:
    QIODevice& m_dev;
    QByteArray m_buf;
    int64_t m_bytes = 0;
};

// Nanoseconds in a millisecond. Version 4 times are in ns; the writers of versions 1 and 2 divide
// startNs down to ms, version 3 to µs.
constexpr int64_t Ms = 1000000;

// Channel after channel gets one large block a turn. Such a block carries no stamps: its values
// follow each other at the timeIncrement of the header, here 1 ms.
void equidistantBulk(Out& out, const Options& o, Result& r)
{
    std::vector<ChannelSpec> ch;
    for (int i = 0; i < o.channels; ++i)
        ch.push_back({ QStringLiteral("equi%1").arg(i + 1), QStringLiteral("V"), QStringLiteral("bulk"),
            QStringLiteral("double"), QStringLiteral("scalar"), Ms, i + 1, 4 });
    out.add(headerBytes(ch));
    // Values written so far for each channel. The count carries the sine on across block borders,
    // and zero marks a channel that still needs its start time.
    std::vector<int64_t> written(static_cast<size_t>(o.channels), 0);
    std::vector<double> values;
    while (out.bytes() < o.targetBytes) {
        for (int c = 0; c < o.channels && out.bytes() < o.targetBytes; ++c) {
            // Values that still fit, at 8 bytes each, but at least 1 so that the loop moves on
            // when fewer than 8 bytes are left. With 8000 bytes left this gives 1000 values; the
            // block then takes 8019 bytes as the first of its channel (6 for index and length, 13
            // for type, start and count), which ends the loop.
            const int64_t left = std::max<int64_t>(1, (o.targetBytes - out.bytes()) / 8);
            const int64_t n = std::min<int64_t>(1 << 20, left);
            values.resize(static_cast<size_t>(n));
            int64_t& k = written[static_cast<size_t>(c)];
            for (int64_t i = 0; i < n; ++i)
                values[static_cast<size_t>(i)] = std::sin((k + i) * 0.001) * (c + 1) + o.seed;
            Bytes b;
            // The first block of a channel is type 0x86 with the start time, later ones are 0x85
            // and continue from the block before. The choice hangs on k, so k may only be advanced
            // after the block is built.
            if (k == 0)
                b.u8(0x86).i64(o.startNs).u32(static_cast<uint32_t>(n));
            else
                b.u8(0x85).u32(static_cast<uint32_t>(n));
            b.raw(QByteArray(reinterpret_cast<const char*>(values.data()), static_cast<qsizetype>(n * 8)));
            out.add(block(static_cast<uint16_t>(c + 1), b));
            k += n;
            r.samples += n;
            ++r.blocks;
        }
    }
}

void xyBulk(Out& out, const Options& o, Result& r)
{
    std::vector<ChannelSpec> ch;
    for (int i = 0; i < o.channels; ++i)
        ch.push_back({ QStringLiteral("xy%1").arg(i + 1), QStringLiteral("A"), QStringLiteral("bulk"),
            QStringLiteral("double"), QStringLiteral("scalar"), 0, i + 1, 4 });
    out.add(headerBytes(ch));
    std::vector<int64_t> written(static_cast<size_t>(o.channels), 0);
    while (out.bytes() < o.targetBytes) {
        for (int c = 0; c < o.channels && out.bytes() < o.targetBytes; ++c) {
            // A sample takes 16 bytes here, stamp and value. As above, at least one is written, so
            // a small remainder cannot stall the loop.
            const int64_t left = std::max<int64_t>(1, (o.targetBytes - out.bytes()) / 16);
            const int64_t n = std::min<int64_t>(1 << 18, left);
            int64_t& k = written[static_cast<size_t>(c)];
            // The body is filled in place because going through Bytes would append twice per
            // sample. Leaving it uninitialised works since every byte is set below: 1 for the
            // type, 4 for the count and 16 for each of the n samples.
            QByteArray body(static_cast<qsizetype>(5 + 16 * n), Qt::Uninitialized);
            char* p = body.data();
            p[0] = static_cast<char>(0x88);
            const uint32_t un = static_cast<uint32_t>(n);
            std::memcpy(p + 1, &un, 4);
            p += 5;
            for (int64_t i = 0; i < n; ++i, p += 16) {
                // Irregular but increasing stamps: 1 ms plus a few ns.
                const int64_t t = o.startNs + (k + i) * Ms + ((k + i) % 7);
                const double v = std::cos((k + i) * 0.01) * (c + 1);
                std::memcpy(p, &t, 8);
                std::memcpy(p + 8, &v, 8);
            }
            out.add(block(static_cast<uint16_t>(c + 1), body));
            k += n;
            r.samples += n;
            ++r.blocks;
        }
    }
}

void xySingle(Out& out, const Options& o, Result& r)
{
    std::vector<ChannelSpec> ch;
    for (int i = 0; i < o.channels; ++i)
        ch.push_back({ QStringLiteral("dev%1").arg(i + 1), QStringLiteral("°C"), QStringLiteral("single"),
            QStringLiteral("double"), QStringLiteral("scalar"), 0, i + 1, 4 });
    out.add(headerBytes(ch));
    int64_t k = 0;
    // One block is 2 bytes index, 4 bytes length and a body of 17: type, stamp and value. The
    // array is reused, because each pass overwrites all 23 bytes and add() appends a copy.
    QByteArray b(23, Qt::Uninitialized);
    while (out.bytes() < o.targetBytes) {
        // The target is not checked inside a round, so all channels end with the same number of
        // samples and the file may overshoot by up to one round. Four channels give 92 bytes per
        // ms of recording.
        for (int c = 0; c < o.channels; ++c) {
            char* p = b.data();
            const uint16_t idx = static_cast<uint16_t>(c + 1);
            const uint32_t len = 17;
            // The channel number is added in ns, so no two channels share a stamp within a round.
            const int64_t t = o.startNs + k * Ms + c;
            const double v = static_cast<double>(k % 1000) * 0.25 + c;
            std::memcpy(p, &idx, 2);
            std::memcpy(p + 2, &len, 4);
            p[6] = 0x08;
            std::memcpy(p + 7, &t, 8);
            std::memcpy(p + 15, &v, 8);
            out.add(b);
            ++r.samples;
            ++r.blocks;
        }
        ++k;
    }
}

// Writes a fixed set of channels, so o.channels has no effect here. One round stands for 10 ms.
// The index and length width in the table have to agree with the numbers given to add() below:
// channel 15 declares a 2-byte length and its block is written with width 2.
void allTypes(Out& out, const Options& o, Result& r)
{
    const std::vector<ChannelSpec> ch = {
        { "i8", "", "type 8 single", "int8", "scalar", 0, 1, 4 },
        { "u8", "", "type 8 several", "uint8", "scalar", 0, 2, 4 },
        { "i16", "", "type 7 several", "int16", "scalar", 0, 3, 4 },
        { "u16", "", "type 7 single", "uint16", "scalar", 0, 4, 4 },
        { "i32", "mV", "type 6 then 5 several", "int32", "scalar", 2 * Ms, 5, 4 },
        { "u32", "", "type 6 then 5 single", "uint32", "scalar", Ms, 6, 4 },
        { "i64", "", "type 8 single", "int64", "scalar", 0, 7, 4 },
        { "u64", "", "type 8 several", "uint64", "scalar", 0, 8, 4 },
        { "f32", "", "type 8 several", "float", "scalar", 0, 9, 4 },
        { "dev/f64", "bar", "type 6 several, fill blocks", "double", "scalar", 500000, 10, 4 },
        { "b", "", "type 8 single", "bool", "scalar", 0, 11, 4 },
        { "gps", "", "positions", "gpslocation", "scalar", 0, 12, 4 },
        { "text", "", "messages", "string", "scalar", 0, 13, 4 },
        { "pic", "", "pictures", "jpg", "scalar", 0, 14, 4 },
        { "c16", "K", "short length field", "int16", "scalar", 0, 15, 2 },
    };
    out.add(headerBytes(ch, QStringLiteral("2024-01-31T12:34:56Z"), QStringLiteral("ylfgen"),
        "<infos><info name=\"device\" datatype=\"string\" value=\"gen\"/>"
        "<info name=\"rate\" datatype=\"double\" value=\"1000,5\"/></infos>"));
    // Channels 1, 3 and 5 draw from this one generator in turn, so an added or moved draw changes
    // the values that follow it, even with the same seed.
    std::mt19937 rng(o.seed);
    // The range fits int8 as it is, and int16 after the factor 300 used for channel 3, which gives
    // -30000 to 30000.
    std::uniform_int_distribution<int> small(-100, 100);
    auto add = [&](uint16_t idx, const QByteArray& body, int width = 4) {
        out.add(block(idx, body, width));
        ++r.blocks;
    };
    for (int64_t round = 0; out.bytes() < o.targetBytes; ++round) {
        const int64_t t = o.startNs + round * 10 * Ms;
        add(1, Bytes().u8(0x08).i64(t).value(odtInt8, small(rng)));
        Bytes u8b;
        u8b.u8(0x88).u32(4);
        for (int i = 0; i < 4; ++i)
            u8b.i64(t + i * Ms).value(odtUInt8, 250 + i);
        add(2, u8b);
        if (round == 0) {
            // Increments count from a time-stamped first sample, as devices start them.
            add(3, Bytes().u8(0x08).i64(t).value(odtInt16, 0));
            add(4, Bytes().u8(0x08).i64(t).value(odtUint16, 0));
        }
        // Type 0x87 gives each value an increment on the channel's last time instead of a stamp.
        // In round 0 the increments are 0, 3000001 and 3000002 ns, so the first value shares the
        // time of the stamped sample before it. A later round moves the channel on by 9000003 ns.
        Bytes i16b;
        i16b.u8(0x87).u32(3);
        for (int i = 0; i < 3; ++i)
            i16b.i32(round == 0 && i == 0 ? 0 : 3 * Ms + i).value(odtInt16, small(rng) * 300);
        add(3, i16b);
        add(4, Bytes().u8(0x07).i32(round == 0 ? 0 : 10 * Ms).value(odtUint16, 65535 - round % 100));
        // Start time in round 0 only, then continuation, as in equidistantBulk(). Five values at
        // the 2 ms of the header fill the 10 ms of a round.
        Bytes i32b;
        if (round == 0)
            i32b.u8(0x86).i64(o.startNs).u32(5);
        else
            i32b.u8(0x85).u32(5);
        // Stays within 100 of -2000000000, near the lower end of int32 but inside it.
        for (int i = 0; i < 5; ++i)
            i32b.value(odtInt32, -2000000000 + small(rng));
        add(5, i32b);
        if (round == 0)
            add(6, Bytes().u8(0x06).i64(o.startNs + 123).value(odtUint32, 4000000000.0));
        else
            add(6, Bytes().u8(0x05).value(odtUint32, static_cast<double>(round)));
        add(7, Bytes().u8(0x08).i64(t + 7).value(odtInt64, -9007199254740993.0 + round));
        Bytes u64b;
        // UINT64_MAX goes through u64v() because value() takes a double, which cannot hold that
        // number exactly.
        u64b.u8(0x88).u32(2).i64(t).u64v(UINT64_MAX).i64(t + Ms).u64v(round);
        add(8, u64b);
        Bytes f32b;
        f32b.u8(0x88).u32(2).i64(t + 1).value(odtFloat, 1.5).i64(t + 2).value(odtFloat, -0.25 * round);
        add(9, f32b);
        Bytes f64b;
        f64b.u8(round == 0 ? 0x86 : 0x85);
        if (round == 0)
            f64b.i64(o.startNs + 1);
        // Twenty values at 500000 ns each, again 10 ms, so this channel keeps step with the
        // rounds.
        f64b.u32(20);
        for (int i = 0; i < 20; ++i)
            f64b.f64(std::sin((round * 20 + i) * 0.1));
        add(10, f64b);
        // Channel 10 gets blocks that add no samples right after real data. They count in r.blocks
        // but not in r.samples.
        add(10, Bytes().u8(0x00).raw(QByteArray(9, '\x55'))); // fill
        add(10, Bytes().u8(0x02).i64(t).i64(42)); // read and ignored
        add(10, Bytes().u8(0x03).i64(t).i32(42));
        // True is written as 2, so a reader that compares with 1 instead of testing for non-zero
        // gets it wrong.
        add(11, Bytes().u8(0x08).i64(t + 11).u8(round % 3 == 0 ? 0 : 2));
        Bytes gpsb;
        gpsb.u8(0x88).u32(2).i64(t).gps(48.1, 11.5, 520).i64(t + 5 * Ms).gps(48.1 + round * 1e-5, 11.5, 521);
        add(12, gpsb);
        // Every fourth round, the first included, has an empty text. The length written below
        // counts UTF-8 bytes, not characters: "Meldung 1 ä°" has 12 characters and 14 bytes.
        const QByteArray text = round % 4 == 0 ? QByteArray() : QStringLiteral("Meldung %1 ä°").arg(round).toUtf8();
        add(13, Bytes().u8(0x04).i64(t + 13).u32(static_cast<uint32_t>(text.size())).raw(text));
        add(14, Bytes().u8(0x04).i64(t).u32(4).raw("\xFF\xD8\xFF\xE0"));
        add(15, Bytes().u8(0x08).i64(t + 15).value(odtInt16, -round), 2);
        // Kept by hand: 45 a round, and 2 more in round 0 for the stamped first samples of
        // channels 3 and 4. Whoever changes the number of values in a block above has to change
        // this sum too.
        r.samples += (round == 0 ? 2 : 0) + 1 + 4 + 3 + 1 + 5 + 1 + 1 + 2 + 2 + 20 + 1 + 2 + 1 + 1;
    }
}

QByteArray legacyChannelsXml(const std::vector<LegacyChannel>& channels)
{
    QByteArray x = "  <channels>\n";
    for (const LegacyChannel& c : channels) {
        x += "    <channel type=\"" + xmlEscape(c.type) + "\"";
        if (c.index >= 0)
            x += " index=\"" + QByteArray::number(c.index) + "\"";
        x += " oid=\"" + xmlEscape(c.oid) + "\" user_reference=\"ref\"";
        if (!c.comment.isEmpty())
            x += " comment=\"" + xmlEscape(c.comment) + "\"";
        if (!c.unit.isEmpty())
            x += " physicalunit=\"" + xmlEscape(c.unit) + "\"";
        // extra is inserted without escaping and needs its own leading space, or it would run into
        // the attribute before it.
        x += c.extra + "/>\n";
    }
    return x + "  </channels>\n";
}

// Writes one record per channel and ms. Channels count from 0 here, not from 1 as in the version 4
// writers, and times are in ms.
void version1Records(Out& out, const Options& o, Result& r)
{
    std::vector<LegacyChannel> ch;
    for (int i = 0; i < o.channels; ++i) {
        const char* types[3] = { "tsv_double", "tv_double", "tsv_bool" };
        ch.push_back({ QLatin1String(types[i % 3]), QStringLiteral("dev/ch%1").arg(i + 1), i, QStringLiteral("V") });
    }
    out.add(legacyHeaderBytes(1, ch));
    const int64_t start = o.startNs / 1000000;
    QByteArray rec;
    for (int64_t k = 0; out.bytes() < o.targetBytes; ++k) {
        rec.clear();
        for (int c = 0; c < o.channels; ++c) {
            Bytes b;
            b.u16(static_cast<uint16_t>(c)).i64(start + k);
            // The cases must follow the order of types[] above. A record carries neither type nor
            // length, so its size can only be worked out from the header: 22 bytes for tsv_double,
            // 18 for tv_double and 15 for tsv_bool.
            switch (c % 3) {
            case 0:
                b.i32(static_cast<int32_t>(k & 7)).f64(std::sin(k * 0.01) * (c + 1));
                break;
            case 1:
                b.f64(k * 0.5 + c);
                break;
            default:
                b.i32(0).u8(static_cast<uint8_t>(k & 1));
                break;
            }
            rec += b.bytes();
            ++r.samples;
            ++r.blocks;
        }
        out.add(rec);
    }
}

// The first byte of a record tells which fields follow. Round 0 writes 19 bytes a channel with the
// full time, later records 12 with a one-byte increment of 1, or 10 when there is a single channel
// and its number can be left out.
void version2Records(Out& out, const Options& o, Result& r)
{
    std::vector<LegacyChannel> ch;
    for (int i = 0; i < o.channels; ++i)
        ch.push_back({ QStringLiteral("double"), QStringLiteral("dev/v%1").arg(i + 1), i, QStringLiteral("bar") });
    out.add(legacyHeaderBytes(2, ch));
    const int64_t start = o.startNs / 1000000;
    QByteArray rec;
    for (int64_t k = 0; out.bytes() < o.targetBytes; ++k) {
        rec.clear();
        for (int c = 0; c < o.channels; ++c) {
            Bytes b;
            // Round 0 must write the full form for each channel, because the increments that
            // follow need a time to count from.
            if (k == 0) // number, time and value: then increments on this channel's last ones
                b.u8(0x0B).u16(static_cast<uint16_t>(c)).i64(start).f64(c);
            else if (c == 0 && o.channels == 1)
                b.u8(0x08).u8(1).f64(std::cos(k * 0.01));
            else
                b.u8(0x09).u16(static_cast<uint16_t>(c)).u8(1).f64(std::cos(k * 0.01) + c);
            rec += b.bytes();
            ++r.samples;
            ++r.blocks;
        }
        out.add(rec);
    }
}

void version3Packets(Out& out, const Options& o, Result& r)
{
    std::vector<LegacyChannel> ch;
    for (int i = 0; i < o.channels; ++i)
        ch.push_back(
            { i % 2 == 0 ? QStringLiteral("float") : QStringLiteral("double"), QStringLiteral("dev/p%1").arg(i + 1), i,
                QStringLiteral("mV"), QStringLiteral("packets"), " scale=\"0,5\" offset=\"1\"" });
    out.add(legacyHeaderBytes(3, ch,
        "creator=\"ylfgen\" created_utc=\"1706704496000\" created_timezoneoffset=\"-18000000\" highres_time=\"us\" "
        "byte_order=\"little\" version=\"3\""));
    // In µs to agree with highres_time="us" in the header attributes above; the two have to change
    // together.
    const int64_t startUs = o.startNs / 1000;
    // Samples in a packet, one second at the rate of 1000. The count is stored as a u16, so it
    // cannot go beyond 65535.
    constexpr int Packet = 1000;
    for (int64_t k = 0; out.bytes() < o.targetBytes; ++k) {
        // The target is checked before each packet, so the last round may leave out the later
        // channels. A cut first round ends the outer loop as well, so no channel gets a 0x50
        // packet without its 0x57 packet before it.
        for (int c = 0; c < o.channels && out.bytes() < o.targetBytes; ++c) {
            Bytes b;
            b.u16(static_cast<uint16_t>(c));
            if (k == 0) // time, rate (1 kHz) and status, then the packet
                b.u8(0x57).i64(startUs).u32(1000).u32(1).u32(0x0001).u16(Packet);
            else
                b.u8(0x50).u16(Packet);
            for (int i = 0; i < Packet; ++i) {
                const double v = std::sin((k * Packet + i) * 0.001) * (c + 1);
                // Must match the alternation of float and double in the channel list: a packet
                // states how many values it has, not how wide they are.
                if (c % 2 == 0)
                    b.value(odtFloat, v);
                else
                    b.f64(v);
            }
            out.add(b);
            r.samples += Packet;
            ++r.blocks;
        }
    }
}

} // namespace

QByteArray legacyHeaderBytes(int version, const std::vector<LegacyChannel>& channels, const QByteArray& rootAttributes)
{
    // rootAttributes goes in as it is, so the caller has to escape it.
    const QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zerin_stream " + rootAttributes + ">\n"
        + legacyChannelsXml(channels) + "</zerin_stream>\n";
    // The number in the first line is the size of the XML in bytes, without that line itself; the
    // data begin right after it.
    return "ZERIN_STREAM_FORMAT" + QByteArray::number(version) + " " + QByteArray::number(x.size()) + "\n" + x;
}

QByteArray legacyTrailerTail(int64_t position, const QByteArray& marker)
{
    // With the default marker and position 1234 the text has 23 bytes and gets 17 zeros. A text
    // longer than 40 bytes is cut, so the result is 40 bytes long in any case.
    QByteArray tail = marker + " = " + QByteArray::number(position);
    tail.append(QByteArray(std::max<qsizetype>(0, 40 - tail.size()), '\0'));
    return tail.left(40);
}

// Converts v with a plain cast, so the caller must keep it within the range of the type; a double
// outside it has no defined result. 64-bit integers beyond 2^53 may lose their last digits on the
// way through double.
Bytes& Bytes::value(TqzDataType type, double v)
{
    switch (type) {
    case odtInt8:
        // Goes through int8_t first, because converting a negative double straight to an unsigned
        // type is undefined. So -1 becomes 0xFF.
        return u8(static_cast<uint8_t>(static_cast<int8_t>(v)));
    case odtUInt8:
    case odtBool:
        return u8(static_cast<uint8_t>(v));
    case odtInt16: {
        const int16_t x = static_cast<int16_t>(v);
        return put(&x, 2);
    }
    case odtUint16:
        return u16(static_cast<uint16_t>(v));
    case odtInt32:
        return i32(static_cast<int32_t>(v));
    case odtUint32:
        return u32(static_cast<uint32_t>(v));
    case odtInt64:
        return i64(static_cast<int64_t>(v));
    case odtUint64:
        return u64v(static_cast<uint64_t>(v));
    case odtFloat: {
        const float f = static_cast<float>(v);
        return put(&f, 4);
    }
    case odtDouble:
        return f64(v);
    default:
        // Types without a single numeric value append nothing; positions and texts are built with
        // gps() and raw().
        return *this;
    }
}

QByteArray headerBytes(const std::vector<ChannelSpec>& channels, const QString& createdUtc, const QString& creator,
    const QByteArray& extraXml)
{
    // Longitude is written with a decimal point and latitude with a comma, so a reader of these
    // files meets both spellings. extraXml is inserted unescaped further down.
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<travenor creator=\"" + xmlEscape(creator)
        + "\" created_utc=\"" + xmlEscape(createdUtc)
        + "\" created_at_longitude=\"11.5\" created_at_latitude=\"48,1\" created_at_altitude=\"520\">\n"
        + "  <channels count=\"" + QByteArray::number(qsizetype(channels.size())) + "\">\n";
    for (const ChannelSpec& c : channels) {
        x += "    <channel datatype=\"" + xmlEscape(c.dataType) + "\" channeltype=\"" + xmlEscape(c.channelType)
            + "\" comment=\"" + xmlEscape(c.comment) + "\" name=\"" + xmlEscape(c.name) + "\" physicalunit=\""
            + xmlEscape(c.unit) + "\" scale=\"1\" offset=\"0\" timeincrement=\"" + QByteArray::number(c.timeIncrement)
            + "\" sizeoflengthvalue=\"" + QByteArray::number(c.sizeOfLengthValue) + "\"";
        if (c.index >= 0)
            x += " index=\"" + QByteArray::number(c.index) + "\"";
        x += " reference=\"\" cannode=\"0\"/>\n";
    }
    x += "  </channels>\n" + extraXml + "</travenor>\n";
    return "ZERIN_STREAM_FORMAT4 " + QByteArray::number(x.size()) + "\n" + x;
}

QByteArray block(uint16_t index, const QByteArray& body, int lengthWidth, int64_t declaredLength)
{
    // The length covers the body alone. The int16 sample of allTypes() has a body of 11 bytes and
    // takes 15 with index and 2-byte length. A declared length may differ from the body, which
    // makes damaged blocks possible.
    const int64_t len = declaredLength < 0 ? body.size() : declaredLength;
    Bytes b;
    b.u16(index);
    if (lengthWidth == 2)
        b.u16(static_cast<uint16_t>(len));
    else if (lengthWidth == 4)
        b.u32(static_cast<uint32_t>(len));
    b.raw(body);
    return b;
}

// For the shapes that use options.channels it must be at least 1: a round without channels adds no
// bytes, and the loop would never reach a target beyond the header.
Result generate(QIODevice& device, const Options& options)
{
    Result r;
    Out out(device);
    switch (options.shape) {
    case Shape::EquidistantBulk:
        equidistantBulk(out, options, r);
        break;
    case Shape::XYBulk:
        xyBulk(out, options, r);
        break;
    case Shape::XYSinglePerBlock:
        xySingle(out, options, r);
        break;
    case Shape::AllTypes:
        allTypes(out, options, r);
        break;
    case Shape::Version1Records:
        version1Records(out, options, r);
        break;
    case Shape::Version2Records:
        version2Records(out, options, r);
        break;
    case Shape::Version3Packets:
        version3Packets(out, options, r);
        break;
    }
    // Has to come before the return, since Out does not write its remainder by itself. If a write
    // fails, the exception leaves the device with what was written so far.
    out.flush();
    r.bytes = out.bytes();
    return r;
}

Result generateFile(const QString& path, const Options& options)
{
    // An existing file is emptied on opening, so a later write error leaves a partial file behind.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFileError(QStringLiteral("ylfgen: %1 kann nicht geschrieben werden").arg(path));
    return generate(f, options);
}

QByteArray generateBytes(const Options& options, Result* result)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const Result r = generate(buf, options);
    // result may be null when the caller needs just the bytes.
    if (result)
        *result = r;
    return bytes;
}

namespace {

// Counts a file only after it was written in full; a failure throws, and seeds written earlier
// stay in place.
void writeSeed(const QDir& dir, const QString& name, const QByteArray& bytes, int& count)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EWriteError(QStringLiteral("ylfgen: %1 kann nicht geschrieben werden").arg(f.fileName()));
    ++count;
}

QByteArray recordOf(const TqzChannelBase& c)
{
    QByteArray bytes;
    BinaryWriter w(bytes);
    c.SaveToStream(w);
    return bytes;
}

} // namespace

int writeFuzzSeeds(const QDir& dir)
{
    int count = 0;
    const QDir ylf(dir.filePath(QStringLiteral("ylf4")));
    const QDir rec(dir.filePath(QStringLiteral("channelrecord")));
    const QDir v12(dir.filePath(QStringLiteral("ylf12")));
    const QDir v3(dir.filePath(QStringLiteral("ylf3")));
    // The names must match the four QDir objects above, because writeSeed() opens files but
    // creates no directories. mkpath() also succeeds when the directory is already there, so a
    // second run overwrites the seeds.
    for (const char* sub : { "ylf4", "channelrecord", "ylf12", "ylf3" }) {
        if (!dir.mkpath(QLatin1String(sub)))
            throw EWriteError(QStringLiteral("ylfgen: %1 kann nicht angelegt werden").arg(dir.path()));
    }

    const struct {
        const char* name;
        Shape shape;
        int64_t bytes;
        int channels;
    } shapes[] = {
        { "equidistant.ylf", Shape::EquidistantBulk, 1500, 2 },
        { "xy.ylf", Shape::XYBulk, 1500, 2 },
        { "single.ylf", Shape::XYSinglePerBlock, 1200, 3 },
        { "alltypes.ylf", Shape::AllTypes, 3000, 1 },
    };
    // Keeps the bytes of alltypes.ylf for the block after the loop, which reads them back in.
    QByteArray all;
    for (const auto& s : shapes) {
        Options o;
        o.shape = s.shape;
        o.targetBytes = s.bytes;
        o.channels = s.channels;
        const QByteArray bytes = generateBytes(o);
        writeSeed(ylf, QLatin1String(s.name), bytes, count);
        if (s.shape == Shape::AllTypes)
            all = bytes;
    }

    // What our writer makes of a file read in: doubles, texts and positions.
    {
        QBuffer in(&all);
        in.open(QIODevice::ReadOnly);
        TqzDataFilerYlf4 f;
        (void)f.LoadFromStream(in);
        // The picture channel has no samples in memory and cannot be written: leave it out.
        TqzDataFilerYlf4 w;
        // The channels are moved from the first filer to the second, so f no longer holds them
        // afterwards.
        for (auto& c : f.ExtractAll()) {
            if (c->Name() != QStringLiteral("pic"))
                w.Add(std::move(c));
        }
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        (void)w.SaveToStream(buf);
        writeSeed(ylf, QStringLiteral("written.ylf"), out, count);
    }

    // Framing and time edge cases.
    const ChannelSpec xy { QStringLiteral("c"), QStringLiteral("V"), {}, QStringLiteral("double"),
        QStringLiteral("scalar"), 0, 1, 4 };
    ChannelSpec farIndex = xy;
    // The index field of a block has 16 bits, so no block can reach this channel. The single block
    // belongs to the second channel, whose index is 1.
    farIndex.index = INT_MAX;
    writeSeed(ylf, QStringLiteral("index-beyond-blocks.ylf"),
        headerBytes({ farIndex, xy }) + block(1, Bytes().u8(0x08).i64(DefaultStartNs).f64(1)), count);
    // The stamps are the two ends of the int64 range, the larger one first. Their distance of 2^64
    // - 1 does not fit into int64, and the last block counts its increment from the lower end.
    writeSeed(ylf, QStringLiteral("times-beyond-64-bits.ylf"),
        headerBytes({ xy }) + block(1, Bytes().u8(0x08).i64(INT64_MAX).f64(1))
            + block(1, Bytes().u8(0x08).i64(INT64_MIN).f64(2)) + block(1, Bytes().u8(0x87).u32(1).i32(2).f64(3)),
        count);
    writeSeed(ylf, QStringLiteral("header-only.ylf"), headerBytes({ xy }), count);

    // Versions 1 to 3.
    for (const auto& [name, shape, target] : { std::tuple { "version1.ylf", Shape::Version1Records, QDir(v12) },
             std::tuple { "version2.ylf", Shape::Version2Records, QDir(v12) },
             std::tuple { "version3.ylf", Shape::Version3Packets, QDir(v3) } }) {
        Options o;
        o.shape = shape;
        o.targetBytes = 1000; // version 3: the header and one packet of each channel
        // Version 1 cycles through three channel types, so three channels cover its record
        // layouts. Version 3 alternates between two, so two channels declare both.
        o.channels = shape == Shape::Version3Packets ? 2 : 3;
        writeSeed(target, QLatin1String(name), generateBytes(o), count);
    }
    {
        // Covers version 1 types that version1Records() does not produce. The string and array
        // records carry a count before their data (3 for "abc", 2 for the two doubles), and the
        // tsv_void record ends after its i32.
        const std::vector<LegacyChannel> ch = { { QStringLiteral("tsv_string"), QStringLiteral("s"), 0 },
            { QStringLiteral("tv_double_array"), QStringLiteral("a"), 1 },
            { QStringLiteral("tsv_void"), QStringLiteral("e"), 2 },
            { QStringLiteral("tsv_int32"), QStringLiteral("i"), 3 },
            { QStringLiteral("tsv_uint32"), QStringLiteral("u"), 4 } };
        const int64_t t = DefaultStartMs;
        writeSeed(v12, QStringLiteral("version1-types.ylf"),
            legacyHeaderBytes(1, ch) + Bytes().u16(0).i64(t).i32(1).i32(3).raw("abc").bytes()
                + Bytes().u16(1).i64(t).i32(2).f64(1).f64(2).bytes() + Bytes().u16(2).i64(t + 1).i32(5).bytes()
                + Bytes().u16(3).i64(t + 2).i32(0).i32(-3).bytes() + Bytes().u16(4).i64(t + 3).i32(0).u32(7).bytes(),
            count);
        // This header says highres_time="ms", so the packet below starts at DefaultStartMs and not
        // at a time in µs.
        const QByteArray head = legacyHeaderBytes(3, { { QStringLiteral("float"), QStringLiteral("f"), 0 } },
            "creator=\"ylfgen\" created_utc=\"1706704496000\" highres_time=\"ms\"");
        // Unlike the packets of version3Packets(), the 0x73 packet puts a u16 in front of each
        // value. Its count of 2 has to agree with samples="2" in the trailer.
        const QByteArray data = Bytes().u16(0).u8(0x80).u32(3).raw("xyz").bytes()
            + Bytes()
                  .u16(0)
                  .u8(0x73)
                  .i64(DefaultStartMs)
                  .u32(1000)
                  .u32(1)
                  .u16(2)
                  .u16(1)
                  .value(odtFloat, 1)
                  .u16(2)
                  .value(odtFloat, 2)
                  .bytes()
            + Bytes().u16(0).u8(0x08).u32(0x2000).bytes();
        const QByteArray trailer
            = "<trailer reason=\"stop\"><channels><channel index=\"0\" samples=\"2\"/></channels></trailer>";
        // The tail must come last and name the offset of the trailer's first byte from the start
        // of the file, which is why header and data are summed. Bytes added in front of the
        // trailer have to go into this sum.
        writeSeed(v3, QStringLiteral("version3-trailer.ylf"),
            head + data + trailer + legacyTrailerTail(head.size() + data.size()), count);
    }

    // A channel record of every kind.
    auto describe = [](TqzChannelBase& c, const char* name) {
        // Gives the common fields a value, with characters outside ASCII in the unit and the
        // comment, so that each record holds more than empty defaults.
        c.SetName(QLatin1String(name));
        c.SetYUnit(QStringLiteral("°C"));
        c.SetxUnit(QStringLiteral("s"));
        c.SetComment(QStringLiteral("Prüfstand"));
        c.SetTriggerTimeNs(DefaultStartNs);
        c.SetxOffset(0.25);
        c.SetParameters({ QStringLiteral("source=ylfgen") });
    };
    {
        auto c = qz::createVariable<TqzChannelBase>();
        describe(*c, "base");
        writeSeed(rec, QStringLiteral("base.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelSimple>();
        describe(*c, "simple");
        c->SetxDelta(0.001);
        for (int i = 0; i < 8; ++i)
            c->AppendY(i * 0.5);
        writeSeed(rec, QStringLiteral("simple.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelXY>();
        describe(*c, "xy");
        for (int i = 0; i < 8; ++i)
            c->AppendXY(i * 0.25, -i);
        writeSeed(rec, QStringLiteral("xy.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelXYStatus>();
        describe(*c, "status");
        c->AppendXY(0, 3);
        writeSeed(rec, QStringLiteral("status.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelStrings>();
        describe(*c, "texts");
        c->AppendString(0.5, QStringLiteral("Meldung"));
        writeSeed(rec, QStringLiteral("strings.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelSimpleFIFO>(4);
        describe(*c, "ring");
        // Six values against the 4 given at construction, so the record is taken after more pushes
        // than that number. The XY variant below does the same.
        for (int i = 0; i < 6; ++i)
            c->Push(i);
        writeSeed(rec, QStringLiteral("simplefifo.bin"), recordOf(*c), count);
    }
    {
        auto c = qz::createVariable<TqzChannelXYFIFO>(4);
        describe(*c, "xyring");
        for (int i = 0; i < 6; ++i)
            c->PushXY(i * 0.1, i);
        writeSeed(rec, QStringLiteral("xyfifo.bin"), recordOf(*c), count);
    }
    // With the present lists this is 20: eight files in ylf4, three in ylf12, two in ylf3 and
    // seven in channelrecord.
    return count;
}

} // namespace qz::ylfgen
