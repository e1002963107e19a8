// Damaged files, the reader factory, header facts and the GPS alignment.

#include "ylf_testutil.h"

#include "qz/qzData/qzDataFilerZerin.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/ISO8601.h"
#include "support/testutil.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace qz::ylfgen;

// Load returns false for a file that ends inside a block, yet the samples read up to the cut stay
// in the channel. A caller has to take false as "incomplete", not as "empty".
TEST(YlfRobust, TruncatedBlockKeepsWhatWasRead)
{
    TqzDataFilerYlf4 f(qztest::fixturePath(QStringLiteral("qz/qzData/fixtures/truncated-block.ylf")));
    QStringList log;
    f.SetOnLogOutput([&](const QString& t) { log << t; });
    EXPECT_FALSE(f.Load());
    ASSERT_EQ(f.Count(), 1);
    auto* c = qobject_cast<TqzChannelXY*>(f.Channels(0));
    ASSERT_TRUE(c);
    // Two whole samples, then the first of the cut block; the rest is reported.
    EXPECT_EQ(ylftest::ys(*c), std::vector<double>({ 1, 2, 3, 4 }));
    // Sample 3 comes from the cut block, so its time is checked as well as its value: 3000 ns
    // after DefaultStartNs.
    EXPECT_EQ(ylftest::sampleNs(*c, 3), DefaultStartNs + 3000);
    ASSERT_EQ(log.size(), 1);
    // The unit was written with a single-byte degree sign.
    EXPECT_EQ(c->YUnit(), QStringLiteral("°C"));
}

// A seeded corpus of truncated and bit-flipped files: every one loads or is refused with our
// error, never crashes or hangs, and never holds more samples than the file has bytes.
TEST(YlfRobust, CorruptCorpus)
{
    Options o;
    o.shape = Shape::AllTypes;
    o.targetBytes = 6000;
    const QByteArray base = generateBytes(o);
    // The closing tag has 11 characters, so adding 12 also passes the one byte behind it. Damage
    // placed from here on leaves the header text intact.
    const qsizetype headerEnd = base.indexOf("</travenor>") + 12;
    // One generator feeds all cases in turn, so what case i does depends on the draws before it.
    // To look into a failing case, run the loop from 0 instead of starting at i.
    std::mt19937 rng(20240131);
    int loaded = 0;
    for (int i = 0; i < 1500; ++i) {
        QByteArray f = base;
        // Each kind gets 375 of the 1500 cases: 0 cuts the file, 1 flips bits behind the header, 2
        // flips bits anywhere, 3 overwrites four bytes behind the header.
        const int kind = i % 4;
        if (kind == 0) {
            // The upper bound of size - 1 makes sure that at least one byte is lost; a length of 0
            // is possible too.
            f.truncate(std::uniform_int_distribution<qsizetype>(0, f.size() - 1)(rng));
        } else if (kind == 1 || kind == 2) {
            // Bit flips, mostly in the data, sometimes in the header.
            const qsizetype from = kind == 1 ? headerEnd : 0;
            const int flips = std::uniform_int_distribution<int>(1, 8)(rng);
            for (int k = 0; k < flips; ++k) {
                const qsizetype at = std::uniform_int_distribution<qsizetype>(from, f.size() - 1)(rng);
                // XOR with a single set bit inverts just that bit. If the same bit is drawn twice
                // it is restored, so a case can end up with fewer changes than flips says.
                f[at] = static_cast<char>(f[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(rng)));
            }
        } else {
            // Large counts and lengths: runs of 0xFF.
            const qsizetype at = std::uniform_int_distribution<qsizetype>(headerEnd, f.size() - 5)(rng);
            // The run starts at size - 5 at the latest, so its last byte lands on size - 2 at most
            // and stays inside the array.
            for (int k = 0; k < 4; ++k)
                f[at + k] = '\xFF';
        }
        try {
            // The ok flag is not looked at: a load that broke off with part of the samples counts
            // as loaded. A refusal has to arrive as qz::Exception; an exception of an unrelated
            // type leaves the loop and fails the test.
            const ylftest::Loaded l = ylftest::loadBytes(f);
            int64_t samples = 0;
            for (int c = 0; c < l.filer->Count(); ++c)
                samples += qobject_cast<TqzChannelTuple*>(l.filer->Channels(c))->Count();
            ASSERT_LE(samples, f.size()) << "case " << i;
            ++loaded;
        } catch (const qz::Exception&) {
            // A refused header.
        }
    }
    // Keeps the test from passing for nothing: if nearly every file were refused at the header,
    // the sample bound above would hardly be exercised. Kinds 1 and 3, 750 cases together, do not
    // touch the header.
    EXPECT_GT(loaded, 1000);
}

// A damaged length field of a small file: nothing is reserved for samples the file cannot hold.
TEST(YlfRobust, DamagedLengthReservesOnlyWhatTheFileHolds)
{
    // An equidistant channel with a step of 1000000 ns, index 1 and a length field of 4 bytes.
    const ChannelSpec equi { QStringLiteral("c"), {}, {}, QStringLiteral("double"), QStringLiteral("scalar"), 1000000,
        1, 4 };
    // The block holds 1 + 8 + 4 + 2 * 8 = 29 bytes, but its length field claims 0xFFFFFFF0 bytes
    // and its count 0xFFFFFFFF values. Both fields lie, so neither can serve to correct the other.
    const QByteArray data = block(1, Bytes().u8(0x86).i64(DefaultStartNs).u32(0xFFFFFFFF).f64(1).f64(2), 4, 0xFFFFFFF0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged-length.ylf"));
    qztest::writeFile(path, headerBytes({ equi }) + data);
    TqzDataFilerYlf4 f(path);
    EXPECT_FALSE(f.Load());
    auto* c = qobject_cast<TqzChannelSimple*>(f.Channels(0));
    ASSERT_TRUE(c);
    EXPECT_EQ(ylftest::ys(*c), std::vector<double>({ 1, 2 }));
    // A reservation taken from the claimed count or length would run to hundreds of millions of
    // values; 1000 leaves room for ordinary growth of the array.
    EXPECT_LE(c->Data().Capacity(), 1000);
}

TEST(YlfFactory, PicksTheReaderByTheFirstLine)
{
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString p = dir.filePath(QLatin1String(name));
        qztest::writeFile(p, bytes);
        return p;
    };
    // A path without a file gives a null pointer, whereas a file with an unfit first line throws,
    // as the loop below checks. Callers have to handle both.
    EXPECT_EQ(TqzDataFilerZerinFactory::CreateFiler(dir.filePath(QStringLiteral("none.ylf"))), nullptr);
    const QByteArray header = headerBytes({ ChannelSpec { QStringLiteral("a") } });
    auto v4 = TqzDataFilerZerinFactory::CreateFiler(write("v4.ylf", header));
    ASSERT_TRUE(qobject_cast<TqzDataFilerYlf4*>(v4.get()));
    EXPECT_TRUE(v4->Load());
    QByteArray ylf4 = header;
    // Just the word at the start changes; the header length behind it stays valid because it
    // counts the bytes after the first line.
    ylf4.replace("ZERIN_STREAM_FORMAT4 ", "YLF4 ");
    auto y = TqzDataFilerZerinFactory::CreateFiler(write("y.ylf", ylf4));
    ASSERT_TRUE(qobject_cast<TqzDataFilerYlf4*>(y.get()));
    EXPECT_TRUE(y->Load());
    EXPECT_EQ(y->FileID(), QStringLiteral("YLF4"));

    // The match is exact: a higher version number and the lower-case spelling are refused like
    // foreign content.
    for (const char* bad : { "ZERIN_STREAM_FORMAT5 100\n", "", "zerin_stream_format4 100\n", "\x89PNG\r\n" }) {
        const QString path = write("bad.ylf", bad);
        try {
            (void)TqzDataFilerZerinFactory::CreateFiler(path);
            ADD_FAILURE() << bad;
        } catch (const qz::EReadError& e) {
            // The refusal names the file and the fault.
            EXPECT_EQ(e.message(), QStringLiteral("Datei „%1“: %2").arg(path, QString::fromUtf8(qz::ylf::MsgNotZerin)));
        }
    }
    // The version 4 reader answers both calls with EInvalidOperation, even after a successful
    // Load.
    EXPECT_THROW(v4->ReadHeader(), qz::EInvalidOperation);
    EXPECT_THROW(v4->ChannelInterpreterList(), qz::EInvalidOperation);
}

TEST(YlfFactory, LoadInfoReadsTheHeaderOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.ylf"));
    const QByteArray header = headerBytes(
        { ChannelSpec { QStringLiteral("dev/app/temp") },
            ChannelSpec { QStringLiteral("x"), {}, {}, QStringLiteral("int16"), QStringLiteral("scalar"), 0, 2 } },
        QStringLiteral("2024-01-31T13:34:56+01:00"), QStringLiteral("Logger 7"),
        "<infos><i name=\" a \" datatype=\"Double\" value=\"1,5\"/><i name=\"\" value=\"x\"/>"
        "<i name=\"b\" value=\"text\"/></infos>");
    // A real block follows the header, so the Count of 0 below shows that LoadInfo created no
    // channels, not that the file had no data.
    qztest::writeFile(path, header + block(1, Bytes().u8(0x08).i64(DefaultStartNs).f64(1)));
    TqzDataFilerYlf4 f(path);
    ASSERT_TRUE(f.LoadInfo(true));
    EXPECT_EQ(f.Count(), 0);
    const TqzZerinFileInfo& info = f.Info();
    EXPECT_EQ(info.Creator, QStringLiteral("Logger 7"));
    EXPECT_EQ(info.UnixStartTimeUTC, DefaultStartNs / 1000000);
    // The offset +01:00 in milliseconds. The start time above is already converted: 13:34:56+01:00
    // is 12:34:56 UTC.
    EXPECT_EQ(info.TimezoneOffset, 3600000);
    EXPECT_EQ(info.ChannelCount, 2);
    // Of a name with slashes the last part is kept: "dev/app/temp" becomes "temp".
    EXPECT_EQ(info.ChannelNames, QStringList({ QStringLiteral("temp"), QStringLiteral("x") }));
    // The block adds 2 bytes of index, 4 of length and 1 + 8 + 8 of content, 23 in all.
    EXPECT_EQ(info.FileSize, header.size() + 23);
    EXPECT_DOUBLE_EQ(info.CreatedAtLatitude, 48.1);
    // The header lists three entries and two are kept. The name " a " is found without its blanks,
    // and "1,5" is read with a decimal comma.
    ASSERT_EQ(info.InfoBlock.size(), 2u);
    EXPECT_EQ(info.Info(QStringLiteral("a")).toDouble(), 1.5);
    EXPECT_EQ(info.Info(QStringLiteral("b")).toString(), QStringLiteral("text"));

    qztest::writeFile(path, "ZERIN_STREAM_FORMAT4 60\n<travenor created_utc=\"2024-01-31T12:34:56Z\"><x/></travenor>");
    // The inner try checks the message and throws again, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW(
        {
            try {
                (void)f.LoadInfo(false);
            } catch (const qz::EReadError& e) {
                EXPECT_EQ(
                    e.message(), QStringLiteral("Datei „%1“: %2").arg(path, QString::fromUtf8(qz::ylf::MsgNoChannels)));
                throw;
            }
        },
        qz::EReadError);
    // Whole seconds give whole milliseconds (not one less, as cutting the ns of a date-time did).
    for (const char* utc : { "2024-01-31T00:00:07Z", "2024-01-31T00:00:21Z", "2024-01-31T00:00:42Z" }) {
        qztest::writeFile(path, headerBytes({ ChannelSpec { QStringLiteral("a") } }, QLatin1String(utc)));
        ASSERT_TRUE(f.LoadInfo(false));
        EXPECT_EQ(f.Info().UnixStartTimeUTC, QDateTime::fromString(QLatin1String(utc), Qt::ISODate).toMSecsSinceEpoch())
            << utc;
    }
    // The trailing blanks fill the header up to the 60 bytes the first line announces; without
    // them the length would be wrong as well as the date.
    qztest::writeFile(path, "ZERIN_STREAM_FORMAT4 60\n<travenor created_utc=\"gestern\"><channels/></travenor>      ");
    try {
        (void)f.LoadInfo(false);
        ADD_FAILURE() << "a start time that is no date was taken";
    } catch (const qz::EReadError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Datei „%1“: ").arg(path))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("gestern"))) << e.message().toStdString();
    }
}

TEST(YlfGps, AlignmentOfVersionOneToThreeChannels)
{
    // Builds n samples one second apart, the first at shift, with the values 0, 10, 20 and so on.
    auto make = [](const char* name, int n, double shift) {
        auto c = qz::createVariable<TqzChannelXY>();
        c->SetName(QLatin1String(name));
        for (int i = 0; i < n; ++i)
            c->AppendXY(i * 1.0 + shift, i * 10.0);
        return c;
    };
    {
        TqzDataFilerZerinStreaming f;
        f.Add(make("gps_longitude", 10, 0));
        f.Add(make("gps_latitude", 10, 0));
        f.Add(make("gps_height", 9, 0.5));
        // The 10 times 0 to 9 and the 9 times 0.5 to 8.5 merge into 19, and each channel gets a
        // sample at each of them. Gaps are filled by holding the previous value, not by
        // interpolation, which would give 5 at x 1.0.
        f.AlignGpsChannels();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qobject_cast<TqzChannelXY*>(f.Channels(i))->Count(), 19) << i;
        auto* h = qobject_cast<TqzChannelXY*>(f.Channels(2));
        EXPECT_EQ(h->ValueX(0), 0.0);
        EXPECT_EQ(h->ValueY(0), 0.0); // before its first sample: the first value
        EXPECT_EQ(h->ValueY(2), 0.0); // x 1.0 after the sample at 0.5
        EXPECT_EQ(h->ValueY(3), 10.0); // x 1.5
    }
    {
        TqzDataFilerZerinStreaming f;
        f.Add(make("gps_longitude", 10, 0));
        f.Add(make("gps_latitude", 10, 0.0005));
        f.Add(make("gps_height", 10, -0.0005));
        // Times 0.5 ms either side of the longitude's count as the same time, so the channels stay
        // at 10 samples. An exact comparison would merge them into 30.
        f.AlignGpsChannels();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(qobject_cast<TqzChannelXY*>(f.Channels(i))->Count(), 10) << i;
    }
}
