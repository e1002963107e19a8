// Version 4 data blocks: one table over block types, the several-values bit and data types, and
// the framing cases (end index, trailing bytes, zero length, damaged and unknown blocks).

#include "ylf_testutil.h"

#include "tools/ylfgen/ylfGen.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace qz::ylfgen;
using ylftest::Loaded;

namespace {

constexpr int64_t T0 = DefaultStartNs;
// Nanoseconds per millisecond; time stamps and increments in these tests are whole nanoseconds.
constexpr int64_t Ms = 1000000;

// An increment of 0 makes a channel whose samples carry their own times. The index is the number
// by which blocks name the channel, the width the size in bytes of the length field in its blocks.
ChannelSpec xy(const char* type, int index = 1, int width = 4)
{
    return { QStringLiteral("c"), QStringLiteral("u"), QStringLiteral("k"), QLatin1String(type),
        QStringLiteral("scalar"), 0, index, width };
}

// A nonzero increment in nanoseconds makes an equidistant channel: only a start is stored, and
// sample i lies i increments after it.
ChannelSpec equi(const char* type, int64_t inc, int index = 1)
{
    return { QStringLiteral("c"), QStringLiteral("u"), QStringLiteral("k"), QLatin1String(type),
        QStringLiteral("scalar"), inc, index, 4 };
}

struct Row {
    const char* name;
    std::vector<ChannelSpec> channels;
    QByteArray data;
    // Expected result of loading as a whole. It is false as soon as a block fails, even though the
    // blocks after it are still read; check then looks at what was kept.
    bool ok;
    std::function<void(const Loaded&)> check;
};

// Compares count, values and absolute times. ns must not be longer than values, since it sets how
// many samples are looked up. A failed ASSERT leaves only this function, so the caller goes on.
void expectXY(const Loaded& l, const std::vector<int64_t>& ns, const std::vector<double>& values,
    const QString& name = QStringLiteral("c"))
{
    const TqzChannelTuple* c = l.channel(name);
    ASSERT_TRUE(c) << name.toStdString();
    ASSERT_EQ(c->Count(), static_cast<int64_t>(values.size()));
    EXPECT_EQ(ylftest::ys(*c), values);
    for (size_t i = 0; i < ns.size(); ++i)
        EXPECT_EQ(ylftest::sampleNs(*c, static_cast<int64_t>(i)), ns[i]) << "sample " << i;
}

} // namespace

TEST(YlfBlocks, Table)
{
    std::vector<double> thousand;
    Bytes big;
    // Type 6 with the bit 0x80 for several values: start time, count, then the bare values.
    // Without that bit the count is absent.
    big.u8(0x86).i64(T0).u32(1000);
    for (int i = 0; i < 1000; ++i) {
        thousand.push_back(i * 0.5);
        big.f64(i * 0.5);
    }
    // A double cannot hold 2^64 - 1, so this literal is 2^64, the same value that the reader gets
    // when it converts the largest uint64.
    const double u64max = 18446744073709551615.0;
    // Block layouts by type: 4 is a time stamp, a text length and the text; 5 only a value; 6 a
    // start time and values; 7 a signed 32-bit distance from the previous sample and a value; 8 an
    // absolute time stamp and a value. The bit 0x80 puts a 32-bit count in front of the values or
    // pairs, in type 6 after the start time. In the type 7 row, distances 5, 7 and 1 after T0 thus
    // give T0 + 5, T0 + 12 and T0 + 13.
    const std::vector<Row> rows = {
        {"type 6 several double 1000", {equi("double", Ms)}, block(1, big), true,
         [&](const Loaded& l) {
             const auto* c = qobject_cast<TqzChannelSimple*>(l.channel(QStringLiteral("c")));
             ASSERT_TRUE(c);
             EXPECT_EQ(ylftest::ys(*c), thousand);
             // X values are seconds from the start of the channel: 999 steps of 1 ms.
             EXPECT_DOUBLE_EQ(c->ValueX(999), 0.999);
             EXPECT_EQ(ylftest::sampleNs(*c, 10), T0 + 10 * Ms);
         }},
        {"type 5 single, each data type", {}, {}, true, nullptr}, // filled below
        {"type 7 several int16 increments",
         {xy("int16")},
         block(1, Bytes().u8(0x08).i64(T0).value(odtInt16, 1)) + block(1, Bytes().u8(0x87).u32(3).i32(5).value(odtInt16, -2).i32(7).value(odtInt16, 3).i32(1).value(odtInt16, 32767)),
         true, [](const Loaded& l) { expectXY(l, {T0, T0 + 5, T0 + 12, T0 + 13}, {1, -2, 3, 32767}); }},
        {"type 7 single", {xy("uint16")},
         block(1, Bytes().u8(0x08).i64(T0).value(odtUint16, 1)) + block(1, Bytes().u8(0x07).i32(-3).value(odtUint16, 65535)), true,
         [](const Loaded& l) { expectXY(l, {T0, T0 - 3}, {1, 65535}); }},
        {"type 8 single and several n=1 and n=0", {xy("double")},
         block(1, Bytes().u8(0x08).i64(T0 + 7).f64(1.25)) + block(1, Bytes().u8(0x88).u32(1).i64(T0 + 9).f64(2))
             + block(1, Bytes().u8(0x88).u32(0)),
         true, [](const Loaded& l) { expectXY(l, {T0 + 7, T0 + 9}, {1.25, 2}); }},
        {"bool 0x02 reads 1, uint64 all ones", {xy("bool", 1), {"u", "", "", "uint64", "scalar", 0, 2, 4}},
         block(1, Bytes().u8(0x88).u32(2).i64(T0).u8(2).i64(T0 + 1).u8(0))
             + block(2, Bytes().u8(0x08).i64(T0).u64v(UINT64_MAX)),
         true,
         [&](const Loaded& l) {
             expectXY(l, {T0, T0 + 1}, {1, 0});
             // A value count of one with its own channel name shows that the second block reached
             // the second channel and not "c".
             expectXY(l, {T0}, {u64max}, QStringLiteral("u"));
         }},
        {"gps order", {{"pos", "", "g", "gpslocation", "scalar", 0, 1, 4}},
         block(1, Bytes().u8(0x88).u32(2).i64(T0).gps(48.1, 11.5, 520).i64(T0 + Ms).gps(48.2, 11.6, 521)), true,
         [](const Loaded& l) {
             // One location channel is split into three, whose names do not derive from "pos". The
             // block holds latitude first, so 48.1 must not end up as longitude.
             expectXY(l, {T0, T0 + Ms}, {11.5, 11.6}, QStringLiteral("gps_longitude"));
             expectXY(l, {T0, T0 + Ms}, {48.1, 48.2}, QStringLiteral("gps_latitude"));
             expectXY(l, {T0, T0 + Ms}, {520, 521}, QStringLiteral("gps_altitude"));
             EXPECT_EQ(l.channel(QStringLiteral("gps_latitude"))->YUnit(), QStringLiteral("°"));
         }},
        {"text: empty text kept, dropped on a double channel", {xy("string", 1), xy("double", 2)},
         block(1, Bytes().u8(0x04).i64(T0).u32(0)) + block(1, Bytes().u8(0x04).i64(T0 + 5).u32(3).raw("abc"))
             + block(2, Bytes().u8(0x04).i64(T0).u32(2).raw("xy")),
         true,
         [](const Loaded& l) {
             // Both channels are called "c", so they are told apart by position.
             const auto* s = qobject_cast<TqzChannelStrings*>(l.filer->Channels(0));
             ASSERT_TRUE(s);
             EXPECT_EQ(s->DataStrings(), QStringList({QString(), QStringLiteral("abc")}));
             // The times are kept as seconds in double relative to the start; rounding brings back
             // the whole 5 ns.
             EXPECT_EQ(s->TriggerTimeNs() + std::llround(s->DataX().pData()[1] * 1e9), T0 + 5);
             // Text for a numeric channel is dropped without making the load fail.
             EXPECT_EQ(qobject_cast<TqzChannelTuple*>(l.filer->Channels(1))->Count(), 0);
         }},
        {"jpg skipped by its length", {{"pic", "", "", "jpg", "scalar", 0, 1, 4}, xy("double", 2)},
         block(1, Bytes().u8(0x88).u32(99).raw(QByteArray(30, '\x01'))) + block(2, Bytes().u8(0x08).i64(T0).f64(3)), true,
         [](const Loaded& l) {
             // The picture channel is not listed at all. Its block claims 99 entries but holds 30
             // bytes, so only the length field leads to the next block.
             EXPECT_EQ(l.filer->Count(), 1);
             expectXY(l, {T0}, {3});
             // An unsupported type is noted in the log, yet loading still counts as successful.
             ASSERT_FALSE(l.log.isEmpty());
             EXPECT_TRUE(l.log.first().startsWith(QStringLiteral("Type not supported: Channel \"pic\"")));
         }},
        {"vector block logged, the next read", {{"v", "", "", "double", "vector", 0, 1, 4}, xy("double", 2)},
         block(1, Bytes().u8(0x08).i64(T0).f64(1)) + block(2, Bytes().u8(0x08).i64(T0).f64(3)), false,
         [](const Loaded& l) {
             // Only the vector channel's block is lost; its length still shows where the next one
             // begins.
             expectXY(l, {T0}, {3});
             ASSERT_EQ(l.log.size(), 1);
             EXPECT_TRUE(l.log.first().contains(QStringLiteral("Vector, Matrix or Binary")));
         }},
        {"index 0xEFFF ends the data", {xy("double")},
         block(1, Bytes().u8(0x08).i64(T0).f64(1)) + Bytes().u16(0xEFFF).u32(0) + block(1, Bytes().u8(0x08).i64(T0).f64(2)), true,
         [](const Loaded& l) { expectXY(l, {T0}, {1}); }},
        {"index 0xFFFF ends the data", {xy("double")}, Bytes().u16(0xFFFF).u16(0) + block(1, Bytes().u8(0x08).i64(T0).f64(2)),
         true, [](const Loaded& l) { expectXY(l, {}, {}); }},
        {"three trailing bytes", {xy("double")}, block(1, Bytes().u8(0x08).i64(T0).f64(1)) + QByteArray("\x01\x00\x05", 3), true,
         [](const Loaded& l) { expectXY(l, {T0}, {1}); }},
        {"channel without index listed, unreachable", {xy("double", -1)}, {}, true,
         [](const Loaded& l) { EXPECT_EQ(l.filer->Count(), 1); }},
        {"length 0 and length field width 3", {xy("double", 1), xy("double", 2, 3)},
         Bytes().u16(1).u32(0) + Bytes().u16(2) + Bytes().u16(2) + block(1, Bytes().u8(0x08).i64(T0).f64(4)), true,
         [](const Loaded& l) { expectXY(l, {T0}, {4}); }},
        {"length field of two bytes", {xy("int16", 1, 2)}, block(1, Bytes().u8(0x08).i64(T0).value(odtInt16, -5), 2), true,
         [](const Loaded& l) { expectXY(l, {T0}, {-5}); }},
        {"fill, type 2 and 3 change nothing", {xy("double")},
         block(1, Bytes().u8(0x00).raw("zzzz")) + block(1, Bytes().u8(0x02).i64(1).i64(2)) + block(1, Bytes().u8(0x03).i64(1).i32(2))
             + block(1, Bytes().u8(0x08).i64(T0).f64(1)),
         true, [](const Loaded& l) { expectXY(l, {T0}, {1}); }},
        {"unknown type: the next block starts at the declared end", {xy("double")},
         block(1, Bytes().u8(0x09).raw(Bytes().u16(1).u32(17).u8(0x08).i64(0).f64(666))) + block(1, Bytes().u8(0x08).i64(T0).f64(1)),
         true, [](const Loaded& l) { expectXY(l, {T0}, {1}); }},
        {"count beyond the block: what fits is read, the error logged, the next block read", {xy("double")},
         block(1, Bytes().u8(0x88).u32(1000000).i64(T0).f64(1).i64(T0 + 1).f64(2).u8(0x01))
             + block(1, Bytes().u8(0x08).i64(T0 + 2).f64(3)),
         false,
         [](const Loaded& l) {
             // The block claims a million pairs but holds two and one stray byte. Reading must
             // stop at the block's end and resume there, so that the third sample comes from the
             // next block.
             expectXY(l, {T0, T0 + 1, T0 + 2}, {1, 2, 3});
             ASSERT_EQ(l.log.size(), 1);
             EXPECT_TRUE(l.log.first().startsWith(QStringLiteral("Fehler beim Lesen der Daten an Position")));
         }},
        {"equidistant count beyond the block", {equi("double", Ms)},
         block(1, Bytes().u8(0x86).i64(T0).u32(0xFFFFFFFF).f64(1).f64(2)) + block(1, Bytes().u8(0x85).u32(1).f64(3)), false,
         [](const Loaded& l) { EXPECT_EQ(ylftest::ys(*l.channel(QStringLiteral("c"))), std::vector<double>({1, 2, 3})); }},
        {"several values on an XY channel as type 5", {xy("double")}, block(1, Bytes().u8(0x85).u32(1).f64(1)), false,
         [](const Loaded& l) { EXPECT_TRUE(l.log.first().contains(QStringLiteral("Channel \"c\": Error at TqzStreamChannel4.AppendValues"))); }},
        {"invalid index: logged, reading goes on", {xy("double")},
         Bytes().u16(7).u32(0) + block(1, Bytes().u8(0x08).i64(T0).f64(1)), false,
         [](const Loaded& l) {
             // 7 belongs to no channel but is an ordinary index, so its block is skipped and
             // reading goes on; 0xEFFF and 0xFFFF, in contrast, end the data.
             EXPECT_TRUE(l.log.first().contains(QStringLiteral("ungültiger Kanalindex 7")));
         }},
        {"trusted time stamp refused", {xy("double")}, block(1, Bytes().u8(0x01).i64(T0)), false, nullptr},
        {"type 6 on an equidistant channel restarts its time", {equi("int32", 2 * Ms)},
         block(1, Bytes().u8(0x86).i64(T0).u32(2).i32(1).i32(2)) + block(1, Bytes().u8(0x06).i64(T0 + 1000 * Ms).i32(3)), true,
         [](const Loaded& l) {
             const TqzChannelTuple* c = l.channel(QStringLiteral("c"));
             EXPECT_EQ(ylftest::ys(*c), std::vector<double>({1, 2, 3}));
             // The new start applies to the channel as a whole and samples keep counting from 0:
             // sample 2 lies 2 * 2 ms after T0 + 1000 ms.
             EXPECT_EQ(ylftest::sampleNs(*c, 2), T0 + 1004 * Ms);
         }},
        {"an equidistant start between two date-time steps is kept to the ns", {equi("double", 15)},
         block(1, Bytes().u8(0x86).i64(T0 + 311).u32(3).f64(1).f64(2).f64(3)), true,
         [](const Loaded& l) {
             const TqzChannelTuple* c = l.channel(QStringLiteral("c"));
             EXPECT_EQ(c->TriggerTimeNs(), T0 + 311);
             // Two steps of 15 ns after the start, so neither the odd 311 ns nor the short
             // increment may be lost to rounding.
             EXPECT_EQ(ylftest::sampleNs(*c, 2), T0 + 311 + 30);
         }},
        {"times beyond 64 bits fail their block, never wrap", {xy("double", 1), xy("string", 2)},
         block(1, Bytes().u8(0x08).i64(INT64_MAX).f64(1)) + block(1, Bytes().u8(0x08).i64(INT64_MIN).f64(2))
             + block(1, Bytes().u8(0x88).u32(2).i64(INT64_MAX - 1).f64(3).i64(INT64_MIN).f64(4))
             + block(1, Bytes().u8(0x87).u32(1).i32(2).f64(5)) + block(1, Bytes().u8(0x07).i32(2).f64(6))
             + block(2, Bytes().u8(0x04).i64(INT64_MIN).u32(1).raw("a"))
             + block(2, Bytes().u8(0x04).i64(INT64_MAX).u32(1).raw("b")),
         false,
         [](const Loaded& l) {
             // The first stamp and the good one of the run before the bad one are kept.
             expectXY(l, {INT64_MAX, INT64_MAX - 1}, {1, 3});
             // The earliest possible stamp is accepted as the first of a channel. "b" fails
             // because its distance from "a" does not fit into 64 bits.
             const auto* s = qobject_cast<TqzChannelStrings*>(l.filer->Channels(1));
             EXPECT_EQ(s->DataStrings(), QStringList({QStringLiteral("a")}));
             // Five blocks fail: the second and third of channel 1, whose INT64_MIN is too far
             // from the first stamp, the two that add 2 to INT64_MAX - 1, and the text "b".
             ASSERT_EQ(l.log.size(), 5) << l.log.join(QLatin1Char('\n')).toStdString();
             for (const QString& line : l.log)
                 EXPECT_TRUE(line.contains(QStringLiteral("außerhalb des darstellbaren Bereichs"))) << line.toStdString();
         }},
        {"header indexes beyond what blocks carry are listed, not tabled",
         {xy("double", INT_MAX), xy("double", 0xEFFF), xy("double", 0xEFFE)},
         block(0xEFFE, Bytes().u8(0x08).i64(T0).f64(1)), true,
         [](const Loaded& l) {
             // All three channels are listed, but only 0xEFFE can be named by a block; from 0xEFFF
             // on, the index would mean the end of the data.
             EXPECT_EQ(l.filer->Count(), 3);
             EXPECT_EQ(qobject_cast<TqzChannelTuple*>(l.filer->Channels(2))->Count(), 1);
         }},
    };

    // Type 5 single on an equidistant channel of each type with a value encoding.
    struct TypeCase {
        const char* name;
        TqzDataType type;
        double value;
    };
    // The values sit at the limits of the small integer types. For the 64-bit types they are -2^53
    // and 2^53, because a double holds every whole number exactly only up to that size.
    const TypeCase types[] = {
        { "int8", odtInt8, -128 },
        { "uint8", odtUInt8, 255 },
        { "int16", odtInt16, -32768 },
        { "uint16", odtUint16, 65535 },
        { "int32", odtInt32, -2147483648.0 },
        { "uint32", odtUint32, 4294967295.0 },
        { "int64", odtInt64, -9007199254740992.0 },
        { "uint64", odtUint64, 9007199254740992.0 },
        { "float", odtFloat, 0.125 },
        { "double", odtDouble, -1.5e300 },
        { "bool", odtBool, 1 },
    };

    for (const Row& r : rows) {
        // The row without channels, data and check is a placeholder that runs the loop over data
        // types instead.
        if (!r.check && r.data.isEmpty() && r.channels.empty()) {
            for (const TypeCase& t : types) {
                SCOPED_TRACE(t.name);
                // The type 6 block sets the start and gives one sample, the several-values block
                // adds two and the single block one. This yields value, value, 0, value and shows
                // that both forms of type 5 continue the channel.
                const QByteArray file = headerBytes({ equi(t.name, Ms) })
                    + block(1, Bytes().u8(0x06).i64(T0).value(t.type, t.value))
                    + block(1, Bytes().u8(0x85).u32(2).value(t.type, t.value).value(t.type, 0))
                    + block(1, Bytes().u8(0x05).value(t.type, t.value));
                const Loaded l = ylftest::loadBytes(file);
                EXPECT_TRUE(l.ok);
                const TqzChannelTuple* c = l.channel(QStringLiteral("c"));
                ASSERT_TRUE(c);
                EXPECT_EQ(ylftest::ys(*c), std::vector<double>({ t.value, t.value, 0, t.value }));
                EXPECT_EQ(c->DataType(), t.type);
            }
            // The placeholder has no file of its own to load.
            continue;
        }
        SCOPED_TRACE(r.name);
        const Loaded l = ylftest::loadBytes(headerBytes(r.channels) + r.data);
        EXPECT_EQ(l.ok, r.ok) << l.log.join(QLatin1Char('\n')).toStdString();
        // A row without a check is judged by the load result alone.
        if (r.check)
            r.check(l);
    }
}

TEST(YlfBlocks, HeaderWithoutData)
{
    // A header alone is a valid file: both channels exist, with no samples.
    const Loaded l = ylftest::loadBytes(headerBytes({ xy("double", 1), equi("float", Ms, 2) }));
    EXPECT_TRUE(l.ok);
    ASSERT_EQ(l.filer->Count(), 2);
    EXPECT_EQ(qobject_cast<TqzChannelTuple*>(l.filer->Channels(0))->Count(), 0);
    EXPECT_TRUE(qobject_cast<TqzChannelSimple*>(l.filer->Channels(1)));
    EXPECT_EQ(l.filer->Channels(1)->xUnit(), QStringLiteral("s"));
    // The increment of 1000000 ns is given in seconds.
    EXPECT_DOUBLE_EQ(l.filer->Channels(1)->xDelta(), 0.001);
}

TEST(YlfBlocks, AppendFromStreamReadsFurtherBlocks)
{
    const Loaded l = ylftest::loadBytes(headerBytes({ xy("double") }) + block(1, Bytes().u8(0x08).i64(T0).f64(1)));
    // These bytes have no header, so the filer must still know from the first load which channel
    // index 1 is.
    QByteArray more = block(1, Bytes().u8(0x08).i64(T0 + 1).f64(2)) + block(1, Bytes().u8(0x08).i64(T0 + 2).f64(3));
    QBuffer buf(&more);
    buf.open(QIODevice::ReadOnly);
    EXPECT_TRUE(l.filer->AppendFromStream(buf));
    // The stream must be consumed to its very end, with nothing of the last block left over.
    EXPECT_EQ(buf.pos(), more.size());
    expectXY(l, { T0, T0 + 1, T0 + 2 }, { 1, 2, 3 });
}

// A channel that no block names starts with the file (the header's "created_utc"), never with
// the clock of the moment the file was read.
TEST(YlfBlocks, ChannelWithoutBlocksStartsWithTheFile)
{
    ChannelSpec silent = xy("double", 2);
    // Without a name of its own it would be "c" like the other channel, and the look-up by name
    // could not tell them apart.
    silent.name = QStringLiteral("silent");
    const Loaded l = ylftest::loadBytes(headerBytes({ xy("double"), silent }, QStringLiteral("2024-01-31T12:34:56Z"))
        + block(1, Bytes().u8(0x08).i64(T0 + 5 * Ms).f64(1)));
    ASSERT_TRUE(l.ok);
    const TqzChannelTuple* c = l.channel(QStringLiteral("silent"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Count(), 0);
    // The header time is the same instant as T0, so the expected start can be given by that
    // constant.
    EXPECT_EQ(c->TriggerTimeNs(), T0);
    // A channel with data starts at its first sample, 5 ms later, and not at the time in the
    // header.
    EXPECT_EQ(l.channel(QStringLiteral("c"))->TriggerTimeNs(), T0 + 5 * Ms);
}
