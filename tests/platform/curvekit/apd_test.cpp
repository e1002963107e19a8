/*
 * Checks the APD curve format in both directions: hand-built bytes go through the reader, and
 * channel arrays go through the writer and back. Bytes, header and dataRecord lay out records
 * without using the writer, so a mistake shared by reader and writer would still show; a Python
 * decoder serves the same purpose for written files. readAll turns bytes into channels and the
 * expect helpers compare them, with NaN standing for a missing sample. A file begins with a
 * ten-byte magic, and data for a channel without a header is refused. The other tests feed
 * damaged, mutated or oversized input, which has to end in the library's own error wherever it
 * cannot be read.
 */
#include "platform/curvekit/qzcApdFile.h"
#include "platform/curvekit/qzcError.h"
#include "support/testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace qzc;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Little builder for hand-made fixtures, laid out field by field as the record tables say.
struct Bytes {
    QByteArray b;
    // Keeps the low eight bits of v, so u16 and u32 can pass shifted values on. Returning *this
    // lets a record be written as one chain; the closing .b is copied out before the temporary
    // builder dies.
    Bytes& u8(unsigned v)
    {
        b.append(char(v));
        return *this;
    }
    // Least significant byte first: 300 (0x012C) becomes 2C 01. u32 relies on this and writes its
    // low half first.
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Copies the double's bytes in host order, which agrees with the integers above on a
    // little-endian machine.
    Bytes& f64(double d)
    {
        char c[8];
        std::memcpy(c, &d, 8);
        b.append(c, 8);
        return *this;
    }
    Bytes& f32(float f)
    {
        char c[4];
        std::memcpy(c, &f, 4);
        b.append(c, 4);
        return *this;
    }
    // One length byte, then the text without a terminator, so a text can have at most 255 bytes;
    // "" becomes a single zero byte.
    Bytes& str(const char* s) { return u8(unsigned(std::strlen(s))).raw(QByteArray(s)); }
    Bytes& raw(const QByteArray& r)
    {
        b.append(r);
        return *this;
    }
};

// Builds a complete header record for one channel. The index sits inside the body, and the
// defaults give a valid equidistant channel (type 0), so a test passes just the values it wants to
// spoil.
QByteArray header(
    int index, int type, const char* name, double start = 45000.0, double xDelta = 0.5, double xOffset = 2.0)
{
    Bytes body;
    body.u16(unsigned(index)).u16(unsigned(index)).str(name).str("grp").str("").str("s").str("V");
    body.u32(0x0000FF).u8(unsigned(type)).u8(5).f64(start);
    // Step and offset exist just for equidistant channels; an x/y channel stores its x values in
    // data records instead.
    if (type == 0)
        body.f64(xDelta).f64(xOffset);
    // The body is finished first because its size goes in front of it. Header records carry no
    // channel byte between type and length, unlike data records.
    Bytes rec;
    rec.u8(8).u16(unsigned(body.b.size())).raw(body.b);
    return rec.b;
}

// Wraps a body as a data record: type, channel, length, body. Channel and length each have a short
// form and an escape to a longer one.
QByteArray dataRecord(int type, int channel, const QByteArray& body)
{
    Bytes rec;
    rec.u8(unsigned(type));
    // 255 is the escape mark, so channel 254 is the last that fits in one byte; channel 300
    // becomes FF 2C 01.
    if (channel <= 254)
        rec.u8(unsigned(channel));
    else
        rec.u8(255).u16(unsigned(channel));
    // The same scheme for the length: 65535 announces a 32-bit length, so a body of exactly 65535
    // bytes already needs the long form.
    if (body.size() <= 65534)
        rec.u16(unsigned(body.size()));
    else
        rec.u16(65535).u32(uint32_t(body.size()));
    return rec.raw(body).b;
}

// Compares exactly, without tolerance. NaN is unequal to itself, so a wanted gap is tested with
// isnan. The size is asserted first because the loop indexes both vectors; that assert leaves just
// this helper, not the calling test.
void expectSamples(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "]";
        else
            EXPECT_EQ(got[i], want[i]) << what << " [" << i << "]";
    }
}

// Reads a whole file image from memory. Errors of the reader pass through to the caller, which the
// EXPECT_THROW checks depend on.
ChannelArray readAll(const QByteArray& bytes, const ApdLimits& limits = {})
{
    ApdReader r(bytes);
    ChannelArray arr;
    readChannelArray(r, arr, limits);
    return arr;
}

std::vector<double> ys(const Channel& c)
{
    std::vector<double> v;
    c.GetPointsY(v);
    return v;
}

// Goes through XAtIndex, so for an equidistant channel it also covers the x values worked out from
// step and offset.
std::vector<double> xs(const Channel& c)
{
    std::vector<double> v;
    for (int64_t i = 0; i < c.length(); ++i)
        v.push_back(c.XAtIndex(i));
    return v;
}

} // namespace

// Calls the block decoder directly, without file, header or channel around it, so a failing row
// points at one record type.
TEST(ApdRead, EveryDataBlockTypeDecodes)
{
    struct Row {
        const char* name;
        int type;
        QByteArray body;
        std::vector<double> want;
    };
    // Scaled blocks hold a factor, an offset and raw integers: in the first row byte 255 gives 255
    // * 0.5 + 1 = 128.5. The 16-bit and 32-bit integers are signed, so 0xFFFF is -1 and yields -2.
    // Delta blocks count differences, not samples: a count of 2 gives three values, the start
    // value included. With zero bits each raw value is 0 and the offset alone remains.
    const std::vector<Row> rows = {
        { "17 x bytes scaled", 17, Bytes().f64(0.5).f64(1).u8(0).u8(2).u8(255).b, { 1, 2, 128.5 } },
        { "18 y bytes scaled", 18, Bytes().f64(2).f64(-1).u8(3).b, { 5 } },
        { "21 x int16 scaled", 21, Bytes().f64(2).f64(0).u16(0xFFFF).u16(3).b, { -2, 6 } },
        { "22 y int16 scaled", 22, Bytes().f64(0.25).f64(0).u16(4).b, { 1 } },
        { "25 x int32 scaled", 25, Bytes().f64(1).f64(0.5).u32(uint32_t(-100000)).b, { -99999.5 } },
        { "26 y int32 scaled", 26, Bytes().f64(3).f64(0).u32(7).b, { 21 } },
        { "29 x float", 29, Bytes().f32(1.5f).f32(-2.25f).b, { 1.5, -2.25 } },
        { "30 y float", 30, Bytes().f32(0.5f).b, { 0.5 } },
        { "33 x double", 33, Bytes().f64(1e300).f64(-0.1).b, { 1e300, -0.1 } },
        { "34 y double", 34, Bytes().f64(3.25).b, { 3.25 } },
        // q = 0 1 2 7 5 in 3 bits, most significant bit first: 000 001 010 111 101(0) = 05 7A
        { "38 y packed", 38, Bytes().u32(5).f64(0.5).f64(10).u8(3).u8(0x05).u8(0x7A).b, { 10, 10.5, 11, 13.5, 12.5 } },
        { "37 x packed", 37, Bytes().u32(3).f64(0.25).f64(0).u8(2).u8(0x1C).b, { 0, 0.25, 0.75 } },
        // differences q = 1 3 0 in 2 bits (01 11 00 00 = 70), offset -1: 0, 2, -1 after the start 100
        { "36 y delta", 36, Bytes().u32(3).f64(1).f64(-1).f64(100).u8(2).u8(0x70).b, { 100, 100, 102, 101 } },
        { "35 x delta", 35, Bytes().u32(2).f64(0).f64(0.5).f64(1).u8(0).b, { 1, 1.5, 2 } },
        { "38 zero bits", 38, Bytes().u32(4).f64(0).f64(7).u8(0).b, { 7, 7, 7, 7 } },
        // 32 bits per value across the byte boundary: FFFFFFFE then 00000001
        { "38 32 bits", 38, Bytes().u32(2).f64(1).f64(0).u8(32).u32(0xFEFFFFFF).u32(0x01000000).b,
            { 4294967294.0, 1 } },
    };
    for (const Row& r : rows) {
        std::vector<double> out;
        // 1000 is the sample limit for this call, far above what the rows need; out is new for
        // each row, so nothing carries over.
        decodeDataBlock(uint8_t(r.type), r.body, out, 1000);
        expectSamples(out, r.want, r.name);
    }
}

TEST(ApdRead, ChannelsWithGapsLongLengthAndLongIndex)
{
    QByteArray f("DAZEDE-APD");
    f += header(0, 0, "Temp");
    f += dataRecord(38, 0, Bytes().u32(2).f64(1).f64(5).u8(1).u8(0x40).b); // 5, 6
    // A gap record holds just a count. It sits between two data records, so the result has to show
    // that samples are appended in file order.
    f += dataRecord(39, 0, Bytes().u32(3).b); // three missing
    f += dataRecord(34, 0, Bytes().f64(9).b);
    f += Bytes().u8(77).u16(3).u8(1).u8(2).u8(3).b; // a settings record is passed over
    // x/y channel: x doubles, y in a long block (65536 bytes: 65535 then the 32-bit length).
    f += header(1, 1, "Track");
    Bytes xb, yb;
    // 8192 doubles are 65536 bytes, just past the 65534 that the short length form can hold.
    for (int i = 0; i < 8192; ++i) {
        xb.f64(i * 0.5);
        yb.f64(i);
    }
    f += dataRecord(33, 1, xb.b);
    const QByteArray longRec = dataRecord(34, 1, yb.b);
    // Checks the fixture itself: after the type and channel bytes, the length field at offset 2
    // must hold the escape mark, or the long form would go untested.
    EXPECT_EQ(longRec.mid(2, 2), QByteArray("\xFF\xFF", 2));
    f += longRec;

    const ChannelArray arr = readAll(f);
    ASSERT_EQ(arr.Count(), 2);
    const Channel& t = *arr.Item(0);
    EXPECT_EQ(t.Name(), QStringLiteral("Temp"));
    EXPECT_EQ(t.Group(), QStringLiteral("grp"));
    EXPECT_EQ(t.YUnit(), QStringLiteral("V"));
    EXPECT_EQ(t.Color(), 0xFFu);
    EXPECT_EQ(t.XDelta(), 0.5);
    EXPECT_EQ(t.XOffset(), 2.0);
    EXPECT_EQ(t.StartDateTime(), 45000.0);
    expectSamples(ys(t), { 5, 6, kNaN, kNaN, kNaN, 9 }, "gaps");
    const Channel& xy = *arr.Item(1);
    EXPECT_EQ(xy.Type(), VERURI_CHANNEL_X_Y);
    ASSERT_EQ(xy.length(), 8192);
    EXPECT_EQ(xy.XAtIndex(8191), 4095.5);
    EXPECT_EQ(xy.YAtIndex(8191), 8191);

    // A data block of channel 300 carries its index in the long form (255, then 16 bits).
    QByteArray g("DAZEDE-APD");
    // Data needs a header for its channel, so all indexes up to 300 are declared first.
    for (int i = 0; i <= 300; ++i)
        g += header(i, 0, "c");
    const QByteArray rec = dataRecord(34, 300, Bytes().f64(1.25).b);
    // 0x22 is type 34, FF the escape mark, and 2C 01 is 300 with the low byte first.
    EXPECT_EQ(rec.left(4), QByteArray("\x22\xFF\x2C\x01", 4));
    g += rec;
    const ChannelArray many = readAll(g);
    ASSERT_EQ(many.Count(), 301);
    EXPECT_EQ(many.Item(300)->YAtIndex(0), 1.25);
    EXPECT_EQ(many.Item(299)->length(), 0);

    // The two channel headers plus the empty records of types 1 and 67 make four objects; data,
    // gap and settings records do not count.
    ApdReader counter(f + Bytes().u8(1).u16(0).b + Bytes().u8(67).u16(0).b);
    EXPECT_EQ(countObjects(counter), 4);
}

// Each row breaks one rule in an otherwise valid file, so the refusal can be traced to that rule.
TEST(ApdRead, RefusesCorruptFiles)
{
    const QByteArray ok = QByteArray("DAZEDE-APD") + header(0, 0, "a");
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Lengths and counts need checks that cannot wrap. In the packed count row, 0x80000001 values
    // of 32 bits are 2^36 + 32 bits; cut to 32 bits that would be 32, exactly the four bytes
    // present. The row with 33 bits has eight bytes of data, so it fails for its width and not for
    // missing bytes. The truncated header is a complete record of three bytes whose fields run
    // out.
    const std::vector<Row> rows = {
        { "wrong magic", QByteArray("DAZEDE-APX") + header(0, 0, "a") },
        { "too short for the magic", QByteArray("DAZEDE") },
        { "record longer than the file", ok + Bytes().u8(34).u8(0).u16(16).f64(1).b },
        { "long length past the end", ok + Bytes().u8(34).u8(0).u16(65535).u32(0xFFFFFFF0u).b },
        { "truncated header body", QByteArray("DAZEDE-APD") + Bytes().u8(8).u16(3).u8(0).u8(0).u8(0).b },
        { "data for an unknown channel", ok + dataRecord(34, 3, Bytes().f64(1).b) },
        { "x values for an equidistant channel", ok + dataRecord(33, 0, Bytes().f64(1).b) },
        { "partial double", ok + dataRecord(34, 0, QByteArray(7, '\0')) },
        { "more than 32 bits", ok + dataRecord(38, 0, Bytes().u32(1).f64(1).f64(0).u8(33).u32(0).u32(0).b) },
        { "packed count past the bytes (count x bits over 2^32)",
            ok + dataRecord(38, 0, Bytes().u32(0x80000001u).f64(1).f64(0).u8(32).u32(0).b) },
        { "zero-bit block beyond the limit", ok + dataRecord(38, 0, Bytes().u32(0xFFFFFFFFu).f64(0).f64(1).u8(0).b) },
        { "gap beyond the limit", ok + dataRecord(39, 0, Bytes().u32(0xFFFFFFFFu).b) },
        { "gap record without its count", ok + dataRecord(39, 0, Bytes().u16(1).b) },
        { "channel twice", ok + header(0, 0, "b") },
    };
    // A lowered limit of 1048576 samples per channel, so a count of 0xFFFFFFFF is refused without
    // the test needing memory for it.
    ApdLimits limits;
    limits.maxSamplesPerChannel = 1 << 20;
    for (const Row& r : rows)
        EXPECT_THROW(readAll(r.bytes, limits), qzc::ReadError) << r.name;

    // A few bytes per channel may not add up to more samples than the whole file is allowed.
    QByteArray gaps("DAZEDE-APD");
    // Four channels with 2^19 missing samples each make 2^21 in total, while each channel stays
    // below its own limit of 2^20.
    for (int ch = 0; ch < 4; ++ch)
        gaps += header(ch, 0, "k") + dataRecord(39, ch, Bytes().u32(1u << 19).b);
    limits.maxSamplesTotal = 1 << 21;
    EXPECT_EQ(readAll(gaps, limits).Count(), 4);
    // One less than the sum: the total may be reached but not passed.
    limits.maxSamplesTotal = (1 << 21) - 1;
    EXPECT_THROW(readAll(gaps, limits), qzc::ReadError);
}

namespace {

// One channel for each way of storing samples that the writer is expected to choose, plus an empty
// one. The order and number matter to the record counts in the round-trip test.
ChannelArray sampleArray()
{
    ChannelArray arr;
    auto quant = std::make_shared<Channel>(); // steps of an ADC: bit-packed
    quant->SetName(QStringLiteral("Drehzahl"));
    quant->SetYUnit(QStringLiteral("1/min"));
    quant->SetGroup(QStringLiteral("Motor"));
    quant->SetComment(QStringLiteral("Öltemperatur-Kommentar, 5 €"));
    quant->SetXDelta(0.001);
    quant->SetStartDateTime(45383.4309);
    // A fixed seed gives the same samples on each run. The 200 levels in steps of 0.5 fit in 8
    // bits, which makes packing shorter than doubles.
    std::mt19937 adc(9);
    for (int i = 0; i < 5000; ++i)
        quant->AddPointY(1000 + double(adc() % 200) * 0.5);
    arr.AppendChannel(quant);

    auto noisy = std::make_shared<Channel>(); // random doubles with gaps: doubles and gap records
    noisy->SetName(QStringLiteral("Rauschen"));
    std::mt19937 rng(1);
    std::normal_distribution<double> d;
    // Gaps at the start (0), in the middle (100 to 149) and at the end (2999) split the data into
    // two runs with three gap records.
    for (int i = 0; i < 3000; ++i)
        noisy->AddPointY((i >= 100 && i < 150) || i == 2999 || i == 0 ? kNaN : d(rng));
    arr.AppendChannel(noisy);

    auto ramp = std::make_shared<Channel>(); // a straight ramp: differences in 0 bits
    ramp->SetName(QStringLiteral("Rampe"));
    for (int i = 0; i < 1000; ++i)
        ramp->AddPointY(i * 4.0);
    arr.AppendChannel(ramp);

    auto fl = std::make_shared<Channel>(); // stored as float
    fl->SetName(QStringLiteral("Float"));
    fl->SetSaveDataType(VERURI_DATA_FLOAT);
    // Rounded to float before it is added, so storing as float loses nothing and the comparison
    // can stay exact.
    for (int i = 0; i < 100; ++i)
        fl->AddPointY(float(std::sin(i * 0.1)));
    arr.AppendChannel(fl);

    auto xy = std::make_shared<Channel>(); // time stamps with jitter and a gap in y
    xy->SetType(VERURI_CHANNEL_X_Y);
    xy->SetName(QStringLiteral("GPS"));
    xy->SetXUnit(QStringLiteral("s"));
    // The steps between x values vary among 0.125, 0.25 and 0.375, so x cannot be reduced to a
    // constant step. These values are exact in binary.
    for (int i = 0; i < 2000; ++i)
        xy->AddPointXY(i * 0.25 + (i % 3 == 0 ? 0.125 : 0), i >= 500 && i < 510 ? kNaN : std::cos(i * 0.01));
    arr.AppendChannel(xy);

    arr.AppendChannel(std::make_shared<Channel>()); // empty
    return arr;
}

// Takes a as the expected array and b as the one read back; the channel name labels each sample
// failure.
void expectSameArrays(const ChannelArray& a, const ChannelArray& b)
{
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        const Channel& x = *a.Item(i);
        const Channel& y = *b.Item(i);
        EXPECT_EQ(x.Name(), y.Name());
        EXPECT_EQ(x.Group(), y.Group());
        EXPECT_EQ(x.Comment(), y.Comment());
        EXPECT_EQ(x.YUnit(), y.YUnit());
        EXPECT_EQ(x.XUnit(), y.XUnit());
        EXPECT_EQ(x.Type(), y.Type());
        EXPECT_EQ(x.StartDateTime(), y.StartDateTime());
        EXPECT_EQ(x.SaveDataType(), y.SaveDataType());
        // Step and offset are not in an x/y header, so they can be compared for equidistant
        // channels alone.
        if (x.Type() == VERURI_CHANNEL_X_T) {
            EXPECT_EQ(x.XDelta(), y.XDelta());
            EXPECT_EQ(x.XOffset(), y.XOffset());
        }
        expectSamples(ys(y), ys(x), qPrintable(x.Name()));
        expectSamples(xs(y), xs(x), qPrintable(x.Name()));
    }
}

} // namespace

// Equal samples alone would not show how they were stored, so the record types in the written
// bytes are counted as well.
TEST(ApdWrite, RoundTripUsesPackedDeltaDoubleFloatAndGapRecords)
{
    const ChannelArray arr = sampleArray();
    ApdWriter w;
    w.writeChannelArray(arr);
    expectSameArrays(arr, readAll(w.bytes()));

    std::map<int, int> types;
    ApdReader r(w.bytes());
    ApdRecord rec;
    // The map starts a type at 0 on first access, so the checks below also work for types that
    // never occur.
    while (r.next(rec))
        ++types[rec.type];
    // Six headers, since the empty channel gets one too.
    EXPECT_EQ(types[8], 6);
    EXPECT_GE(types[38], 1);
    EXPECT_GE(types[36], 1);
    EXPECT_GE(types[34], 2);
    EXPECT_EQ(types[30], 1);
    EXPECT_GE(types[39], 3);
    // The x values of the one x/y channel fill a single record; the gap in y does not split them.
    // Which of the three x encodings the writer picks is left open.
    EXPECT_EQ(types[37] + types[35] + types[33], 1);
    for (int t : { 17, 18, 21, 22, 25, 26, 29 })
        EXPECT_EQ(types[t], 0) << t;

    // An equidistant header is 16 bytes longer than an x/y header with the same texts.
    Channel a, b;
    b.SetType(VERURI_CHANNEL_X_Y);
    // With empty texts the body has 4 bytes of indexes, 5 text lengths, 4 for the colour, 2 single
    // bytes and 8 for the start: 23. Step and offset add 16, giving 39. The record's type and
    // length are not included.
    EXPECT_EQ(encodeChannelHeader(0, a).size(), 39);
    EXPECT_EQ(encodeChannelHeader(0, b).size(), 23);

    // Through a file, and refused where the file is not one of ours.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daten.ged"));
    ApdFile file;
    file.OpenForWrite(path);
    file.SaveChannelArray(arr);
    file.Close();
    file.OpenForRead(path);
    ChannelArray back;
    file.LoadChannelArray(back);
    EXPECT_EQ(file.ObjectCount(), 6);
    file.Close();
    expectSameArrays(arr, back);
    // The file was last opened for reading and is closed by now, so saving has to be rejected.
    EXPECT_THROW(file.SaveChannelArray(arr), qzc::InvalidOperation);
    qztest::writeFile(dir.filePath(QStringLiteral("x.ged")), "kein Kurvenformat");
    EXPECT_THROW(file.OpenForRead(dir.filePath(QStringLiteral("x.ged"))), qzc::ReadError);
}

// A round trip cannot reveal a mistake that writer and reader share, so a separate Python script
// reads the file here.
TEST(ApdWrite, AnIndependentDecoderReadsOurFiles)
{
    const ChannelArray arr = sampleArray();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("daten.ged"));
    ApdFile file;
    file.OpenForWrite(path);
    file.SaveChannelArray(arr);
    file.Close();

    QByteArray out;
    const QString script
        = QString::fromUtf8(qztest::readFile(qztest::fixturePath(QStringLiteral("platform/curvekit/apd_decode.py"))));
    ASSERT_EQ(qztest::runPython(script, { path }, &out), 0);
    const QJsonArray chans = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(chans.size(), arr.Count());
    for (int i = 0; i < arr.Count(); ++i) {
        const Channel& c = *arr.Item(i);
        const QJsonObject o = chans[i].toObject();
        EXPECT_EQ(o[QStringLiteral("name")].toString(), c.Name());
        EXPECT_EQ(o[QStringLiteral("comment")].toString(), c.Comment());
        EXPECT_EQ(o[QStringLiteral("type")].toInt(), c.Type());
        EXPECT_EQ(o[QStringLiteral("start")].toDouble(), c.StartDateTime());
        const QJsonArray y = o[QStringLiteral("y")].toArray();
        ASSERT_EQ(y.size(), c.length()) << qPrintable(c.Name());
        std::vector<double> got;
        // The script's null marks a missing sample and is turned back into NaN so that
        // expectSamples can treat it as a gap.
        for (const auto& v : y)
            got.push_back(v.isNull() ? kNaN : v.toDouble());
        expectSamples(got, ys(c), qPrintable(c.Name()));
        if (c.Type() == VERURI_CHANNEL_X_Y) {
            std::vector<double> gx;
            for (const auto& v : o[QStringLiteral("x")].toArray())
                gx.push_back(v.toDouble());
            expectSamples(gx, xs(c), "x");
        }
    }
}

// Deterministic mutations of a valid file: the reader either reads it or raises its error; the
// sanitizers catch any read out of bounds.
TEST(ApdRead, MutatedFilesNeverReadOutOfBounds)
{
    ChannelArray arr;
    for (const ChannelPtr& c : sampleArray()) {
        // Copies the channel, so name, type and storage type stay while the samples are cut.
        auto small = std::make_shared<Channel>(*c);
        std::vector<double> y;
        small->GetPointsY(y);
        std::vector<double> x = xs(*small);
        // At most 40 samples keep the seed file small, so more of the random edits hit headers and
        // length fields than sample data. The empty channel stays empty.
        y.resize(std::min<size_t>(y.size(), 40));
        x.resize(y.size());
        small->setSamples(x, y);
        arr.AppendChannel(small);
    }
    ApdWriter w;
    w.writeChannelArray(arr);
    const QByteArray seed = w.bytes();
    ApdLimits limits;
    // A damaged count can ask for at most 65536 samples per channel, which keeps 30000 rounds
    // affordable.
    limits.maxSamplesPerChannel = 1 << 16;
    std::mt19937 rng(20240331);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 30000; ++round) {
        QByteArray m = seed;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // Starts after the ten magic bytes, since a damaged magic would be refused before any
            // record is parsed. The index stays below the current size, which earlier edits may
            // have changed.
            const qsizetype at = 10 + qsizetype(rng() % uint32_t(m.size() - 10));
            switch (rng() % 6) {
            case 0:
                m[at] = char(m[at] ^ char(1u << (rng() % 8)));
                break;
            case 1:
                m[at] = char(rng() % 256);
                break;
            case 2:
                // Hits the escape marks: FF in a channel or length field switches the reader to
                // the long form.
                m[at] = char(0xFF);
                break;
            case 3:
                m.truncate(at);
                break;
            case 4:
                m.insert(at, char(rng() % 256));
                break;
            case 5:
                m.remove(at, 1 + qsizetype(rng() % 8));
                break;
            }
            // Without bytes behind the magic the next edit would take a remainder by zero.
            if (m.size() <= 10)
                break;
        }
        try {
            readAll(m, limits);
            ++accepted;
        } catch (const qzc::Error&) {
            ++refused;
        }
    }
    // Both outcomes must occur, or the mutations would be too harsh or too mild to exercise the
    // reader.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// Times and steps that are no number, or dates outside the calendar, never reach the view: the
// file is refused, and through the file object the message names the file.
TEST(ApdRead, RefusesHeadersWithTimesThatAreNoNumbers)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double start, delta, offset;
    };
    // Start times count days: 3e6 days are more than 8200 years and -7e5 more than 1900 years
    // back, beyond the calendar at either end. Each row spoils one of the three values and leaves
    // the others valid.
    const Row rows[] = {
        { "start NaN", kNaN, 0.5, 0 },
        { "start infinite", kInf, 0.5, 0 },
        { "start after the year 9999", 3e6, 0.5, 0 },
        { "start before the year 1", -7e5, 0.5, 0 },
        { "step infinite", 45000, kInf, 0 },
        { "step NaN", 45000, kNaN, 0 },
        { "offset infinite", 45000, 0.5, kInf },
        { "offset -infinite", 45000, 0.5, -kInf },
    };
    for (const Row& r : rows)
        EXPECT_THROW(readAll(QByteArray("DAZEDE-APD") + header(0, 0, "a", r.start, r.delta, r.offset)), qzc::ReadError)
            << r.name;
    // The calendar's ends and huge but finite steps are values like others.
    EXPECT_EQ(readAll(QByteArray("DAZEDE-APD") + header(0, 0, "a", -693593.0, 1e300, -1e300)).Count(), 1);

    // A saved view whose channel starts at x = +inf.
    const QString fixture = qztest::fixturePath(QStringLiteral("platform/curvekit/fixtures/xoffset-infinite-view.apl"));
    ApdFile file;
    // Opening succeeds; the bad offset is found when the channels are loaded.
    file.OpenForRead(fixture);
    ChannelArray arr;
    // Caught by hand because EXPECT_THROW would not give access to the message.
    try {
        file.LoadChannelArray(arr);
        ADD_FAILURE() << "an infinite x offset was read";
    } catch (const qzc::ReadError& e) {
        EXPECT_TRUE(e.message().contains(fixture)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("keine Zahl"))) << e.message().toStdString();
    }
}

// Gap records and zero-bit blocks have no bytes behind their samples: what they add is bounded by
// the size of the file, over all channels together.
TEST(ApdRead, GapsAndConstantRunsAreBoundedByTheFileSize)
{
    const auto gap = [](int ch, uint32_t n) { return dataRecord(39, ch, Bytes().u32(n).b); };
    // Factor 0 and offset 1 with zero bits per value. Types 35 and 36 need an extra start value
    // before the bit count and yield n + 1 samples, the others n.
    const auto zeroBits = [](int type, int ch, uint32_t n) {
        Bytes b;
        b.u32(n).f64(0).f64(1);
        if (type == 35 || type == 36)
            b.f64(0);
        return dataRecord(type, ch, b.u8(0).b);
    };
    const QByteArray two = QByteArray("DAZEDE-APD") + header(0, 0, "a") + header(1, 1, "b");
    QByteArray padding; // a block of 250 doubles: 2000 bytes the budget may grow with
    {
        Bytes d;
        for (int i = 0; i < 250; ++i)
            d.f64(i);
        padding = dataRecord(34, 0, d.b);
    }
    // Small bounds make the arithmetic visible: the allowance acts as the larger of 1000 samples
    // and 4 per file byte.
    ApdLimits limits;
    limits.expandFloor = 1000;
    limits.expandPerByte = 4;
    struct Row {
        const char* name;
        QByteArray bytes;
        bool read;
    };
    // The files without padding have about 100 bytes, so the floor of 1000 applies. With padding
    // and a gap the file has 2102 bytes and may hold 8408 such samples: 8000 pass, 9000 do not.
    // The delta block of 1000 differences makes 1001 samples. The one-bit block reads 4000 samples
    // from a file of 615 bytes, past 4 per byte, because its samples are backed by data and not
    // charged.
    const std::vector<Row> rows = {
        { "gap at the floor", two + gap(0, 1000), true },
        { "gap past the floor", two + gap(0, 1001), false },
        { "gaps of two channels add up", two + gap(0, 600) + gap(1, 600), false },
        { "zero-bit y block past the floor", two + zeroBits(38, 0, 1001), false },
        { "zero-bit delta block counts its start value", two + zeroBits(36, 0, 1000), false },
        { "zero-bit x block and a gap add up", two + zeroBits(35, 1, 500) + zeroBits(38, 1, 501) + gap(1, 500), false },
        { "one-bit blocks have their bytes",
            two + dataRecord(38, 0, Bytes().u32(4000).f64(1).f64(0).u8(1).raw(QByteArray(500, '\x55')).b), true },
        { "a larger file may hold more", two + padding + gap(0, 8000), true },
        { "but not more than it may", two + padding + gap(0, 9000), false },
    };
    for (const Row& r : rows) {
        if (r.read)
            EXPECT_NO_THROW(readAll(r.bytes, limits)) << r.name;
        else
            EXPECT_THROW(readAll(r.bytes, limits), qzc::ReadError) << r.name;
    }
    // With the real bounds a file of a hundred bytes that asks for 2^28 samples is refused before
    // anything is allocated.
    EXPECT_THROW(readAll(two + zeroBits(38, 0, 1u << 28)), qzc::ReadError);
    EXPECT_THROW(readAll(two + gap(0, 1u << 28)), qzc::ReadError);
    // The default floor still admits 2^22 missing samples in a file of 98 bytes.
    EXPECT_EQ(readAll(two + gap(0, 1u << 22)).Item(0)->length(), 1 << 22);

    // 96 bytes whose x/y channel unfolds into 2^21 x and 2^21 y values, the most a file this small
    // may hold; one value more is refused.
    const auto fixture = [](const char* name) {
        return qztest::readFile(
            qztest::fixturePath(QStringLiteral("platform/curvekit/fixtures/") + QLatin1String(name)));
    };
    const ChannelArray atBound = readAll(fixture("zero-bit-blocks-at-the-bound.ged"));
    ASSERT_EQ(atBound.Count(), 1);
    // x and y are charged separately, so 2^21 points use up the whole 2^22.
    EXPECT_EQ(atBound.Item(0)->length(), 1 << 21);
    EXPECT_THROW(readAll(fixture("zero-bit-blocks-past-the-bound.ged")), qzc::ReadError);
}
