// Stream format versions 1 to 3: files written byte by byte by the fixture builders, read through
// buffers small enough that records straddle them, the damaged cases and the header facts.

#include "ylf_testutil.h"

#include "qz/qzData/qzDataFilerZerinStreaming1.h"
#include "qz/qzData/qzDataFilerZerinStreaming3.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/qzException.h"
#include "support/testutil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace qz::ylfgen;

namespace {

// Versions 1 and 2 store times in milliseconds, version 3 in nanoseconds unless its header names
// another unit. Records are therefore built from S or from SNs, and expected x values are seconds
// after this start: S + 1500 gives 1.5.
constexpr int64_t S = DefaultStartMs; // the builders' file start, ms
constexpr int64_t SNs = S * 1000000;

// Keeps a loaded file together with what its loading produced. Members are destroyed in reverse
// order, so the filer is gone before the temporary directory removes the file under it. load
// creates the object on the heap, which keeps the address of log valid when the object is handed
// on.
struct Legacy {
    QTemporaryDir dir;
    std::unique_ptr<TqzDataFilerZerinStreaming> filer;
    bool ok = false;
    QStringList log;

    // Gives null when the channel has another class; expectSamples checks for that.
    TqzChannelTuple* channel(const QString& name) const
    {
        return qobject_cast<TqzChannelTuple*>(filer->ChannelsByName(name));
    }
};

// Writes the bytes to a file, opens it through the factory and loads it.
std::unique_ptr<Legacy> load(const QByteArray& bytes, int bufferSize = 100000, bool ignoreReadErrors = true)
{
    auto l = std::make_unique<Legacy>();
    const QString path = l->dir.filePath(QStringLiteral("rec.ylf"));
    // Every version is written under the same name, so the factory can choose the class only by
    // the content, and the file must be there before CreateFiler.
    qztest::writeFile(path, bytes);
    l->filer = TqzDataFilerZerinFactory::CreateFiler(path);
    // Buffer size, error handling and log target are set before Load so that they hold for this
    // load. An exception from Load passes on to the caller, and the Legacy object is freed on the
    // way.
    l->filer->SetBufferSize(bufferSize);
    l->filer->SetIgnoreReadErrors(ignoreReadErrors);
    l->filer->SetOnLogOutput([log = &l->log](const QString& t) { *log << t; });
    l->ok = l->filer->Load();
    return l;
}

// x is computed from time differences and may differ by rounding, hence EXPECT_DOUBLE_EQ with its
// four units in the last place; y must be exact. A failed ASSERT leaves only this helper, not the
// test that called it.
void expectSamples(const TqzChannelTuple* c, const std::vector<std::pair<double, double>>& xy)
{
    ASSERT_TRUE(c);
    ASSERT_EQ(c->Count(), static_cast<int64_t>(xy.size())) << c->Name().toStdString();
    for (size_t i = 0; i < xy.size(); ++i) {
        EXPECT_DOUBLE_EQ(c->ValueX(static_cast<int64_t>(i)), xy[i].first) << i;
        EXPECT_EQ(c->ValueY(static_cast<int64_t>(i)), xy[i].second) << i;
    }
}

// Each record begins with a 16-bit channel number and a 64-bit time in milliseconds. The tsv types
// follow with a 32-bit status, while tv_double goes straight to the value. Sorted by index the
// positions are speed 0, t 1, i 2, u 3, b 4, ev 5, txt 6 and arr 7, so the record for b carries 4
// although its index is 5 and it is listed first. The array record holds a count of 1 and then one
// double of 8 bytes.
QByteArray version1File()
{
    const std::vector<LegacyChannel> ch = {
        // Listed out of order: records name the position in the order of "index".
        { QStringLiteral("tsv_bool"), QStringLiteral("b"), 5 },
        { QStringLiteral("tsv_double"), QStringLiteral("a/b/speed"), 1, QStringLiteral("km/h") },
        { QStringLiteral("tv_double"), QStringLiteral("t"), 2, QStringLiteral("V"), QStringLiteral("Spannung") },
        { QStringLiteral("tsv_int32"), QStringLiteral("i"), 3 },
        { QStringLiteral("tsv_uint32"), QStringLiteral("u"), 4 },
        { QStringLiteral("tsv_void"), QStringLiteral("ev"), 6 },
        { QStringLiteral("tsv_string"), QStringLiteral("txt"), 7 },
        { QStringLiteral("tv_double_array"), QStringLiteral("arr"), 8 },
    };
    return legacyHeaderBytes(1, ch) + Bytes().u16(0).i64(S + 1500).i32(3).f64(88.5).bytes() // speed
        + Bytes().u16(4).i64(S + 10).i32(1).u8(0xFF).bytes() // bool
        + Bytes().u16(7).i64(S).i32(1).f64(9).bytes() // array: skipped by its length
        + Bytes().u16(1).i64(S - 250).f64(-1).bytes() // tv_double, before the start
        + Bytes().u16(2).i64(S + 2).i32(0).i32(-7).bytes() + Bytes().u16(3).i64(S + 3).i32(0).u32(4294967295u).bytes()
        + Bytes().u16(5).i64(S + 4).i32(9).bytes() // event
        + Bytes().u16(6).i64(S + 5).i32(1).i32(3).raw("abc").bytes() // text, dropped
        + Bytes().u16(0).i64(S + 2000).i32(4).f64(90).bytes();
}

} // namespace

// Every interpreter of version 1, the same whatever the buffer: records straddle small ones.
TEST(YlfLegacy, Version1RecordsThroughEveryBuffer)
{
    // The longest records, those of speed and arr, take 2 + 8 + 4 + 8 = 22 bytes, so 22 is the
    // smallest buffer that still holds each record whole.
    for (int bufferSize : { 100000, 64, 37, 22 }) {
        SCOPED_TRACE(bufferSize);
        const auto l = load(version1File(), bufferSize);
        ASSERT_TRUE(qobject_cast<TqzDataFilerZerinStreaming1*>(l->filer.get()));
        EXPECT_TRUE(l->ok) << l->log.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(l->filer->Partial());
        const TqzChannelTuple* speed = l->channel(QStringLiteral("speed"));
        expectSamples(speed, { { 1.5, 88.5 }, { 2.0, 90 } });
        // Without a comment of its own a channel keeps its full path here, since its name is only
        // the last part; t has a comment, and that one wins.
        EXPECT_EQ(speed->Comment(), QStringLiteral("a/b/speed"));
        EXPECT_EQ(speed->YUnit(), QStringLiteral("km/h"));
        EXPECT_EQ(speed->xUnit(), QStringLiteral("s"));
        EXPECT_EQ(speed->TriggerTimeNs(), SNs);
        expectSamples(l->channel(QStringLiteral("speed.status")), { { 1.5, 3 }, { 2.0, 4 } });
        EXPECT_TRUE(qobject_cast<TqzChannelXYStatus*>(l->channel(QStringLiteral("speed.status"))));
        expectSamples(l->channel(QStringLiteral("t")), { { -0.25, -1 } });
        EXPECT_EQ(l->channel(QStringLiteral("t"))->Comment(), QStringLiteral("Spannung"));
        expectSamples(l->channel(QStringLiteral("i")), { { 0.002, -7 } });
        expectSamples(l->channel(QStringLiteral("u")), { { 0.003, 4294967295.0 } });
        // The byte 0xFF stays 255 and is not turned into 1, just as the largest uint32 above stays
        // positive.
        expectSamples(l->channel(QStringLiteral("b")), { { 0.01, 255 } });
        expectSamples(l->channel(QStringLiteral("ev")), { { 0.004, 0 } });
        expectSamples(l->channel(QStringLiteral("ev.status")), { { 0.004, 9 } });
        // A text record still gives a sample at its time, with 0 as its value.
        expectSamples(l->channel(QStringLiteral("txt")), { { 0.005, 0 } });
        // The array type gives no samples, yet its record must be passed over by exactly its 22
        // bytes, or the records behind it would be misread.
        EXPECT_EQ(l->channel(QStringLiteral("arr"))->Count(), 0);
        EXPECT_EQ(l->channel(QStringLiteral("arr"))->TriggerTimeNs(), SNs); // the file's start, not the clock
        EXPECT_TRUE(l->channel(QStringLiteral("arr"))->xUnit().isEmpty());
        // The status channels belong to the six tsv types; t and arr have none.
        EXPECT_EQ(l->filer->Count(), 14); // eight channels, six status channels
    }
}

// Where reading stops before the end of the data: what was read stays, the log says where and
// why, the load keeps it (true, Partial); without IgnoreReadErrors a damaged record raises.
TEST(YlfLegacy, Version1StopsAreReported)
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("tsv_double"), QStringLiteral("a"), 0 },
        { QStringLiteral("tsv_string"), QStringLiteral("s"), 1 } };
    const QByteArray head = legacyHeaderBytes(1, ch);
    const QByteArray one = Bytes().u16(0).i64(S).i32(0).f64(1).bytes();
    // In the two damaged rows a good record follows the bad one and still yields no sample:
    // reading does not search for the next good record. The number 0xFFFF is read as signed, hence
    // -1 in the log. The text record of the last row takes 2 + 8 + 4 + 4 + 40 = 58 bytes and does
    // not fit into 48, while the first record with its 22 does.
    const struct {
        const char* name;
        QByteArray data;
        int bufferSize;
        const char* logged;
        bool raisesWithoutIgnore;
    } rows[] = {
        { "last record cut", one + one.left(11), 100000, "abgeschnitten", false },
        { "channel number 0xFFFF", one + Bytes().u16(0xFFFF).bytes() + one, 100000, "ungültiger Kanalindex -1", true },
        { "negative text length", one + Bytes().u16(1).i64(S).i32(0).i32(-5).bytes() + one, 100000, "negative Länge -5",
            true },
        { "record longer than the buffer", one + Bytes().u16(1).i64(S).i32(0).i32(40).raw(QByteArray(40, 'x')).bytes(),
            48, "länger als der Lesepuffer", false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto l = load(head + r.data, r.bufferSize);
        EXPECT_TRUE(l->ok);
        EXPECT_TRUE(l->filer->Partial());
        expectSamples(l->channel(QStringLiteral("a")), { { 0, 1 } });
        // The stop is reported once, and nothing more is logged for what lies behind it.
        ASSERT_EQ(l->log.size(), 1);
        EXPECT_TRUE(l->log.first().contains(QString::fromUtf8(r.logged))) << l->log.first().toStdString();
        EXPECT_TRUE(l->log.first().contains(l->filer->Filename())) << l->log.first().toStdString();
        // The rows marked false are not loaded a second time, so nothing is checked about them
        // with IgnoreReadErrors off.
        if (r.raisesWithoutIgnore) {
            EXPECT_THROW(load(head + r.data, r.bufferSize, false), qz::EReadError);
        }
    }
    // The message of an invalid channel number without IgnoreReadErrors.
    try {
        // The file ends right after the bad number, 22 + 2 = 24 bytes behind the header, so file
        // size and position are the same figure in the message. The position already counts the
        // number as read.
        load(head + one + Bytes().u16(0xFFFF).bytes(), 100000, false);
        ADD_FAILURE() << "loaded";
    } catch (const qz::EReadError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Fehler beim Lesen der Datei \"")));
        EXPECT_TRUE(
            e.message().endsWith(QStringLiteral(" - ein Kanalindex ist nicht gültig!\n\rDateigröße: %1\n\rPosition: %2")
                                     .arg(head.size() + 24)
                                     .arg(head.size() + 24)))
            << e.message().toStdString();
    }
}

TEST(YlfLegacy, Version2Records)
{
    // The flag byte decides the length. 0x01 adds a 2-byte channel number, 0x02 puts an 8-byte
    // time in place of the 1-byte increment, 0x04 adds four bytes that are skipped, and 0x08 an
    // 8-byte value. So 0x00 gives 1 + 1 = 2 and 0x0F gives 1 + 2 + 8 + 4 + 8 = 23.
    EXPECT_EQ(TqzZerinStreamChannel_DoubleVer2::RecordLength(0x00), 2);
    EXPECT_EQ(TqzZerinStreamChannel_DoubleVer2::RecordLength(0x0F), 23);
    const std::vector<LegacyChannel> ch
        = { { QStringLiteral("double"), QStringLiteral("x/p"), 0, QStringLiteral("bar") },
              { QStringLiteral("double"), QStringLiteral("q"), 1 } };
    // A record without a number belongs to the channel of the record before it, and each channel
    // keeps its own last time and value. So p goes on from 105 ms although q was written in
    // between: 105 + 10 = 115 ms, with 2.5 again.
    const QByteArray data = Bytes().u8(0x0B).u16(0).i64(S + 100).f64(2.5).bytes() // number, time, value
        + Bytes().u8(0x00).u8(5).bytes() // same channel, 5 ms later, same value
        + Bytes().u8(0x00).u8(0).bytes() // increment 0: nothing appended
        + Bytes().u8(0x0F).u16(1).i64(S).u32(0xDEADBEEF).f64(7).bytes() // all fields, 4 bytes skipped
        + Bytes().u8(0x08).u8(1).f64(8).bytes() // channel 1 again
        + Bytes().u8(0x05).u16(0).u8(10).u32(0).bytes(); // channel 0, its last value
    // 23 bytes just hold the longest record, the one with all fields.
    for (int bufferSize : { 100000, 23, 24 }) {
        SCOPED_TRACE(bufferSize);
        const auto l = load(legacyHeaderBytes(2, ch) + data, bufferSize);
        ASSERT_TRUE(qobject_cast<TqzDataFilerZerinStreaming2*>(l->filer.get()));
        EXPECT_TRUE(l->ok) << l->log.join(QLatin1Char('\n')).toStdString();
        expectSamples(l->channel(QStringLiteral("p")), { { 0.1, 2.5 }, { 0.105, 2.5 }, { 0.115, 2.5 } });
        EXPECT_EQ(l->channel(QStringLiteral("p"))->DataType(), odtDouble);
        expectSamples(l->channel(QStringLiteral("q")), { { 0, 7 }, { 0.001, 8 } });
    }
    // A channel number that no header element has.
    const auto bad = load(legacyHeaderBytes(2, ch) + data + Bytes().u8(0x09).u16(2).u8(1).f64(1).bytes());
    EXPECT_TRUE(bad->ok) << "what came before stays";
    EXPECT_TRUE(bad->filer->Partial());
    EXPECT_TRUE(bad->log.join(QString()).contains(QStringLiteral("ungültiger Kanalindex 2")));
}

TEST(YlfLegacy, HeaderFactsAndRefusals)
{
    const std::vector<LegacyChannel> ch = { { QStringLiteral("tv_double"), QStringLiteral("dev/a"), 0 },
        { QStringLiteral("tsv_void"), QStringLiteral("e"), 1 } };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.ylf"));
    // The time zone offset is in milliseconds, so -18000000 is five hours.
    qztest::writeFile(path,
        legacyHeaderBytes(
            1, ch, "creator=\"Logger 7\" created_utc=\"1706704496123\" created_timezoneoffset=\"-18000000\""));
    auto f = TqzDataFilerZerinFactory::CreateFiler(path);
    // LoadInfo fills Info from the header and leaves the filer without channels, hence a Count of
    // 0 beside a ChannelCount of 2.
    ASSERT_TRUE(f->LoadInfo(true));
    EXPECT_EQ(f->Count(), 0);
    EXPECT_EQ(f->Info().Creator, QStringLiteral("Logger 7"));
    EXPECT_EQ(f->Info().UnixStartTimeUTC, 1706704496123);
    EXPECT_EQ(f->Info().TimezoneOffset, -18000000); // west of UTC
    EXPECT_EQ(f->Info().ChannelCount, 2);
    EXPECT_EQ(f->Info().ChannelNames, QStringList({ QStringLiteral("a"), QStringLiteral("e") }));
    EXPECT_EQ(f->Info().FileSize, QFileInfo(path).size());
    // Read only.
    EXPECT_THROW((void)f->Save(), qz::ENotSupported);

    // An interpreter type the version does not know.
    qztest::writeFile(path, legacyHeaderBytes(1, { { QStringLiteral("TV_DOUBLE"), QStringLiteral("a"), 0 } }));
    // The type name is compared with its case: tv_double is known, TV_DOUBLE is not. Creating and
    // loading both stand inside the try, and the unnamed filer is destroyed when the exception
    // leaves the statement.
    try {
        (void)TqzDataFilerZerinFactory::CreateFiler(path)->Load();
        ADD_FAILURE() << "loaded";
    } catch (const qz::EReadError& e) {
        EXPECT_TRUE(e.message().contains(
            QStringLiteral("Der Kanaltyp TV_DOUBLE konnte in der Zerin Datei nicht erzeugt werden!")))
            << e.message().toStdString();
    }
    // A second Prepare of one interpreter.
    TqzZerinStreamChannel_TvDouble twice(nullptr);
    // Prepare works once per interpreter. The first call succeeds even though the constructor was
    // given null; the next one must throw instead of setting the interpreter up again.
    EXPECT_TRUE(twice.Prepare());
    EXPECT_THROW(twice.Prepare(), qz::EInvalidOperation);
}

// GPS channels of versions 1 to 3 are aligned on one set of x values after every load.
TEST(YlfLegacy, GpsChannelsAreAlignedAfterTheLoad)
{
    // The longitude carries status words: its status channel is no position and stays as it is.
    const std::vector<LegacyChannel> ch = { { QStringLiteral("tsv_double"), QStringLiteral("gps_longitude"), 0 },
        { QStringLiteral("tv_double"), QStringLiteral("gps_latitude"), 1 },
        { QStringLiteral("tv_double"), QStringLiteral("gps_height"), 2 } };
    // Longitude and latitude share the times 0 to 9 s; the nine heights lie between them at 0.5 to
    // 8.5 s. Together that makes 10 + 9 = 19 different x values, the count each position channel
    // has after the load.
    QByteArray data;
    for (int i = 0; i < 10; ++i) {
        data += Bytes().u16(0).i64(S + i * 1000).i32(i).f64(11.5 + i).bytes();
        data += Bytes().u16(1).i64(S + i * 1000).f64(48.1 + i).bytes();
        if (i < 9)
            data += Bytes().u16(2).i64(S + i * 1000 + 500).f64(500 + i).bytes();
    }
    const auto l = load(legacyHeaderBytes(1, ch) + data);
    EXPECT_TRUE(l->ok);
    for (const char* name : { "gps_longitude", "gps_latitude", "gps_height" })
        EXPECT_EQ(l->channel(QLatin1String(name))->Count(), 19) << name;
    EXPECT_EQ(l->channel(QStringLiteral("gps_longitude.status"))->Count(), 10);
    const TqzChannelTuple* h = l->channel(QStringLiteral("gps_height"));
    EXPECT_EQ(h->ValueY(0), 500); // before its first sample: the first value
    // The shared x values begin 0, 0.5, 1, 1.5, so index 3 falls on the second height sample,
    // which keeps its value 501.
    EXPECT_EQ(h->ValueX(3), 1.5);
    EXPECT_EQ(h->ValueY(3), 501);
}

// --- version 3 ------------------------------------------------------------------------------

namespace {

// created_utc must name the same instant as S, since the tests write time stamps from S and expect
// x offsets counted from this start. The argument takes further root attributes; without
// highres_time the time stamps count nanoseconds.
QByteArray v3Root(const char* extra = "")
{
    return QByteArray("creator=\"Logger 3\" created_utc=\"1706704496000\" created_timezoneoffset=\"-3600000\" ")
        + extra;
}

// Listed against the order of index, so channel number 0 means dev/f and 1 means dev/d. The scale
// 0,5 is written with a decimal comma and must be read as 0.5. For dev/d a lost scale or offset
// would show in the values: 3 x 2 + 1 = 7.
const std::vector<LegacyChannel> v3Channels = {
    { QStringLiteral("Double"), QStringLiteral("dev/d"), 2, QStringLiteral("bar"), {}, " scale=\"2\" offset=\"1\"" },
    { QStringLiteral("float"), QStringLiteral("dev/f"), 1, QStringLiteral("mV"), QStringLiteral("Kommentar"),
        " scale=\"0,5\" physicaldimension=\"U\"" },
};

} // namespace

// After the channel number comes a flag byte. 0x01 announces a time stamp, 0x02 two 32-bit numbers
// for the sample rate, 0x04 a status word, 0x10 a sample count, 0x20 a 16-bit increment before
// each sample, 0x40 the samples themselves, and 0x80 a block with its length in front, which is
// skipped. Without 0x10 there is one sample. 0x73 is therefore time, rate, count and samples with
// increments.
TEST(YlfLegacy, Version3Records)
{
    // Channel 0 is "dev/f" (index 1), channel 1 "dev/d" (index 2).
    const QByteArray data = Bytes().u16(0).u8(0x80).u32(10).raw(QByteArray(10, '\x7F')).bytes() // skipped
        + Bytes().u16(0).u8(0x41).i64(S * 1000 + 1500).value(odtFloat, 4).bytes() // one sample 1.5 ms in (us)
        + Bytes()
              .u16(0)
              .u8(0x52)
              .u32(1000)
              .u32(1)
              .u16(3)
              .value(odtFloat, 6)
              .value(odtFloat, 8)
              .value(odtFloat, 10)
              .bytes()
        + Bytes()
              .u16(1)
              .u8(0x73)
              .i64(S * 1000 + 2000)
              .u32(100)
              .u32(1)
              .u16(3)
              .u16(1)
              .f64(1)
              .u16(1)
              .f64(2)
              .u16(2)
              .f64(3)
              .bytes()
        + Bytes().u16(1).u8(0x04).u32(0x0005).bytes(); // status after 1, 2 and 4 increments of 10 ms
    // The unit is accepted in either case. The time stamps are then microseconds, so S * 1000 +
    // 1500 lies 1.5 ms after the start.
    for (const char* unit : { "highres_time=\"us\"", "highres_time=\"US\"" }) {
        SCOPED_TRACE(unit);
        const auto l = load(legacyHeaderBytes(3, v3Channels, v3Root(unit)) + data);
        auto* f3 = qobject_cast<TqzDataFilerZerinStreaming3*>(l->filer.get());
        ASSERT_TRUE(f3);
        EXPECT_TRUE(l->ok) << l->log.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(f3->InfoYlf3().HighresTime, htUS);
        EXPECT_EQ(f3->Info().TimezoneOffset, -3600000);
        EXPECT_EQ(f3->Info().Creator, QStringLiteral("Logger 3"));
        EXPECT_FALSE(f3->InfoYlf3().HasTrailer);
        auto* f = qobject_cast<TqzChannelSimple*>(l->channel(QStringLiteral("dev/f")));
        ASSERT_TRUE(f);
        // y = value x scale + offset; x offset: the first sample's distance to the file's start.
        EXPECT_EQ(ylftest::ys(*f), std::vector<double>({ 2, 3, 4, 5 }));
        EXPECT_DOUBLE_EQ(f->xOffset(), 0.0015);
        // The rate numbers 1000 and 1 give 1 / 1000 s between samples. The packet that carries
        // them has no time stamp and simply continues the channel after its first sample.
        EXPECT_DOUBLE_EQ(f->xDelta(), 0.001);
        EXPECT_EQ(f->DataType(), odtFloat);
        EXPECT_EQ(f->Comment(), QStringLiteral("Kommentar"));
        EXPECT_EQ(f->TriggerTimeNs(), SNs);
        // Double channels load like float ones.
        auto* d = qobject_cast<TqzChannelSimple*>(l->channel(QStringLiteral("dev/d")));
        ASSERT_TRUE(d);
        // The raw values 1, 2 and 3 with scale 2 and offset 1.
        EXPECT_EQ(ylftest::ys(*d), std::vector<double>({ 3, 5, 7 }));
        EXPECT_EQ(d->DataType(), odtDouble);
        EXPECT_DOUBLE_EQ(d->xDelta(), 0.01);
        // The status after the packet: 2 ms plus 1 + 1 + 2 increments of 10 ms.
        expectSamples(l->channel(QStringLiteral("d.status")), { { 0.042, 5 } });
        EXPECT_EQ(l->filer->Count(), 4);
    }
}

TEST(YlfLegacy, Version3TimesRatesAndStatus)
{
    // 100 samples at 1 ms from the file's start, then a status with bit 0x2000 at 250 ms: the
    // trigger moves so that sample 100 lies at that time stamp.
    Bytes packet;
    // 0x53 is time, rate, count and samples: 21 bytes stand before the first of the 100 four-byte
    // values. Only dev/f is in this header, and it is channel 0 here too.
    packet.u16(0).u8(0x53).i64(SNs).u32(1000).u32(1).u16(100);
    for (int i = 0; i < 100; ++i)
        packet.value(odtFloat, i);
    const QByteArray data = packet.bytes() + Bytes().u16(0).u8(0x05).i64(SNs + 250000000).u32(0x2000).bytes();
    const auto l = load(legacyHeaderBytes(3, { v3Channels[1] }, v3Root()) + data);
    EXPECT_TRUE(l->ok);
    const TqzChannelTuple* f = l->channel(QStringLiteral("dev/f"));
    ASSERT_EQ(f->Count(), 100);
    // The samples 0 to 99 cover 100 ms, so putting number 100 at 250 ms moves sample 0 from the
    // file's start to 150 ms. Number 100 is not stored; its time is that of the last sample plus
    // one step of 1000000 ns.
    EXPECT_EQ(ylftest::sampleNs(*f, 99) + 1000000, SNs + 250000000);

    // Refusals: an unknown time unit or byte order, big-endian values, a rate dividing by 0,
    // a channel number without interpreter. Each names the file.
    const struct {
        const char* name;
        QByteArray file;
        const char* message;
    } rows[] = {
        { "time unit s", legacyHeaderBytes(3, v3Channels, v3Root("highres_time=\"s\"")),
            "Highres_time not set in file " },
        { "byte order middle", legacyHeaderBytes(3, v3Channels, v3Root("byte_order=\"middle\"")),
            "byte_order not set in file " },
        { "byte order big", legacyHeaderBytes(3, v3Channels, v3Root("byte_order=\"BIG\"")), "Byte-Reihenfolge „big“" },
        { "rate a = 0", legacyHeaderBytes(3, v3Channels, v3Root()) + Bytes().u16(0).u8(0x02).u32(0).u32(1).bytes(),
            "teilt durch 0" },
        { "channel number 2", legacyHeaderBytes(3, v3Channels, v3Root()) + Bytes().u16(2).u8(0x00).bytes(),
            "nennt den Kanal 2" },
        { "channel type int16", legacyHeaderBytes(3, { { QStringLiteral("int16"), QStringLiteral("x"), 0 } }, v3Root()),
            "Der Kanaltyp int16" },
        { "time stamp beyond 64 bits",
            legacyHeaderBytes(3, v3Channels, v3Root("highres_time=\"ms\""))
                + Bytes().u16(0).u8(0x01).i64(INT64_MAX / 1000).bytes(),
            "außerhalb des darstellbaren Bereichs" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            load(r.file);
            ADD_FAILURE() << "loaded";
        } catch (const qz::Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(r.message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("rec.ylf"))) << e.message().toStdString();
        }
    }
    // A record cut by the end of the file: what came before stays, the load says so.
    const auto cut = load(legacyHeaderBytes(3, v3Channels, v3Root()) + packet.bytes().left(200));
    EXPECT_TRUE(cut->ok);
    EXPECT_TRUE(cut->filer->Partial());
    EXPECT_EQ(cut->channel(QStringLiteral("dev/f"))->Count(), 0);
}

TEST(YlfLegacy, Version3Trailer)
{
    const QByteArray head = legacyHeaderBytes(3, v3Channels, v3Root());
    const QByteArray data = Bytes().u16(0).u8(0x41).i64(SNs).value(odtFloat, 1).bytes();
    // The word junk stands between the stated position and the element, so the reader has to look
    // for the trailer tag from there on. The second channel has only its index, so its other
    // fields show their defaults.
    const QByteArray trailer = "junk<trailer reason=\"stopped\" finalized_utc=\"1706704500000\"><channels>"
                               "<channel index=\"1\" samples=\"1\" first_ns=\"1706704496000000000\" "
                               "last_ns=\"1706704496000000000\" segments=\"1\" first_utc=\"a\"/>"
                               "<channel index=\"2\"/></channels></trailer>";
    // The position counts from the start of the file. Records must end exactly here, or the bytes
    // of junk would be taken for a channel number and flags.
    const qint64 at = head.size() + data.size();
    // The data end where the trailer starts: no end record is needed.
    const auto l = load(head + data + trailer + legacyTrailerTail(at, "zerin_stream_end"));
    EXPECT_TRUE(l->ok) << l->log.join(QLatin1Char('\n')).toStdString();
    auto* f3 = qobject_cast<TqzDataFilerZerinStreaming3*>(l->filer.get());
    EXPECT_TRUE(f3->InfoYlf3().HasTrailer);
    EXPECT_EQ(f3->Trailer().Reason, QStringLiteral("stopped"));
    EXPECT_EQ(f3->Trailer().FinalizedUTC, 1706704500000u);
    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(f3->Trailer().Channels.size(), 2u);
    EXPECT_EQ(f3->Trailer().Channels[0].SampleCount, 1u);
    EXPECT_EQ(f3->Trailer().Channels[0].FirstUTC, QStringLiteral("a"));
    EXPECT_EQ(f3->Trailer().Channels[1].LastUTC, QStringLiteral("none"));
    EXPECT_EQ(ylftest::ys(*l->channel(QStringLiteral("dev/f"))), std::vector<double>({ 0.5 }));

    // A position that is no number, or outside the data: the load fails.
    for (const QByteArray& tail : { QByteArray("ZERIN_STREAM_END=abc").leftJustified(40, ' '), legacyTrailerTail(5) }) {
        // The position 5 lies inside the first line of the file, before any data. Both tails raise
        // although load ignores read errors by default, so a bad trailer position does not lead to
        // a partial load.
        EXPECT_THROW(load(head + data + trailer + tail), qz::EReadError) << tail.toStdString();
    }
}

TEST(YlfFactory, OpensEveryVersion)
{
    // Each file holds one channel with the value 1 at the start time, written in the unit of its
    // version, so one set of checks fits all four. In version 2 the flag 0x0A brings no channel
    // number, and a first record without one belongs to channel 0.
    const QByteArray files[] = {
        legacyHeaderBytes(1, { { QStringLiteral("tv_double"), QStringLiteral("a"), 0 } })
            + Bytes().u16(0).i64(S).f64(1).bytes(),
        legacyHeaderBytes(2, { { QStringLiteral("double"), QStringLiteral("a"), 0 } })
            + Bytes().u8(0x0A).i64(S).f64(1).bytes(),
        legacyHeaderBytes(3, { { QStringLiteral("float"), QStringLiteral("a"), 0 } })
            + Bytes().u16(0).u8(0x41).i64(SNs).value(odtFloat, 1).bytes(),
        headerBytes({ ChannelSpec { QStringLiteral("a") } }) + block(1, Bytes().u8(0x08).i64(SNs).f64(1)),
    };
    const char* ids[]
        = { "ZERIN_STREAM_FORMAT1", "ZERIN_STREAM_FORMAT2", "ZERIN_STREAM_FORMAT3", "ZERIN_STREAM_FORMAT4" };
    // files and ids run in step: entry v of both is version v + 1.
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE(ids[v]);
        const auto l = load(files[v]);
        EXPECT_TRUE(l->ok);
        EXPECT_EQ(l->filer->FileID(), QLatin1String(ids[v]));
        ASSERT_TRUE(l->channel(QStringLiteral("a")));
        EXPECT_EQ(ylftest::ys(*l->channel(QStringLiteral("a"))), std::vector<double>({ 1 }));
        EXPECT_EQ(ylftest::sampleNs(*l->channel(QStringLiteral("a")), 0), SNs);
    }
}

// A seeded corpus of truncated and bit-flipped files of every version: each loads or is refused
// with our error, never holds more samples than the file has bytes.
TEST(YlfLegacy, CorruptCorpus)
{
    // One generator runs through all shapes, so adding or removing a draw changes every later
    // case. The fixed seed brings a failing case back on the next run, as long as the standard
    // library is the same, since the distributions may differ between libraries.
    std::mt19937 rng(20240201);
    for (Shape shape : { Shape::Version1Records, Shape::Version2Records, Shape::Version3Packets }) {
        Options o;
        o.shape = shape;
        o.targetBytes = 1500;
        o.channels = 3;
        const QByteArray base = generateBytes(o);
        // The closing tag has 15 characters, and 16 steps past one more byte. Damage starts no
        // earlier than this, so the header stays whole and the record loops are what meets it.
        const qsizetype dataStart = base.indexOf("</zerin_stream>") + 16;
        int loaded = 0;
        for (int i = 0; i < 250; ++i) {
            QByteArray f = base;
            switch (i % 3) {
            case 0:
                // At least the last byte is lost, at most everything from dataStart on.
                f.truncate(std::uniform_int_distribution<qsizetype>(dataStart, f.size() - 1)(rng));
                break;
            case 1:
                // One to eight single bits are flipped; the same bit may be drawn twice and so be
                // restored.
                for (int k = std::uniform_int_distribution<int>(1, 8)(rng); k > 0; --k) {
                    const qsizetype at = std::uniform_int_distribution<qsizetype>(dataStart, f.size() - 1)(rng);
                    f[at] = static_cast<char>(f[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
                }
                break;
            default: {
                // The upper bound leaves room for all four bytes. A signed 32-bit length that they
                // cover reads as -1.
                const qsizetype at = std::uniform_int_distribution<qsizetype>(dataStart, f.size() - 5)(rng);
                for (int k = 0; k < 4; ++k)
                    f[at + k] = '\xFF';
            }
            }
            try {
                // Small buffers, drawn anew for each case, add the stops and refills at odd places
                // to the damage itself.
                const auto l = load(f, std::uniform_int_distribution<int>(16, 200)(rng));
                int64_t samples = 0;
                for (int c = 0; c < l->filer->Count(); ++c)
                    samples += qobject_cast<TqzChannelTuple*>(l->filer->Channels(c))->Count();
                // The sum includes the status channels. A damaged count or length must not produce
                // samples for which the file has no bytes.
                ASSERT_LE(samples, f.size()) << "case " << i;
                ++loaded;
            } catch (const qz::Exception&) {
                // refused with our error
            }
        }
        // Without this bound the test would also pass if every file were refused. Each shape has
        // 250 cases.
        EXPECT_GT(loaded, 100) << static_cast<int>(shape);
    }
}
