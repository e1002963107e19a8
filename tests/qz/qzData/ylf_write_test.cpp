// The version 4 writer: golden blocks, round trips to the ns, split blocks, atomic save, and the
// independent Python decoder on our output and on generated files.

#include "ylf_testutil.h"

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzZerinFormat.h"
#include "tools/ylfgen/ylfGen.h"

#include "base/qzDateTime.h"
#include "support/testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// A trigger time that a date-time holds exactly in ns terms (as every time the reader sets).
TDateTime triggerAt(int64_t ns)
{
    // A date-time moves in steps of about 0.63 us, so the result can lie a little beside ns. Tests
    // that compare to the ns convert it back with DateTimeToUnixNs and work with that value.
    return qz::UnixNsToDateTime(ns);
}

// Builds an equidistant channel with dx in seconds. Unit and comment are fixed, and GoldenBlocks
// and the round trip compare them literally, so a change here has to be made there too.
std::unique_ptr<TqzChannelSimple> simple(const QString& name, std::vector<double> v, double dx, TDateTime trigger)
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("V"));
    c->SetComment(QStringLiteral("Kommentar äöü"));
    c->SetxDelta(dx);
    c->SetTriggerTime(trigger);
    // The size has to be set before the copy, which writes straight into the array through pData.
    // An empty v leaves an empty channel.
    c->Data().SetCount(static_cast<int>(v.size()));
    std::copy(v.begin(), v.end(), c->Data().pData());
    return c;
}

// Builds a channel with its own time for each sample; x is in seconds from the trigger. The loop
// runs over x, so y needs at least as many entries.
std::unique_ptr<TqzChannelXY> xyChannel(
    const QString& name, std::vector<double> x, std::vector<double> y, TDateTime trigger)
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("°C"));
    c->SetComment(QStringLiteral("xy"));
    c->SetTriggerTime(trigger);
    for (size_t i = 0; i < x.size(); ++i)
        c->AppendXY(x[i], y[i]);
    return c;
}

QByteArray saveToBytes(TqzDataFilerYlf4& f)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one. An exception from the save passes through to the caller.
    EXPECT_TRUE(f.SaveToStream(buf));
    return out;
}

// Cuts off the first line and the header, whose length the first line states, and returns the
// blocks. Comparing two saves this way keeps the header with its created_utc out of the
// comparison.
QByteArray dataPart(const QByteArray& file)
{
    const auto line = qz::ylf::parseFirstLine(file);
    return file.mid(line.bytes + line.headerLength);
}

// Runs the Python decoder on the file and parses what it prints as JSON. Output that is no JSON
// gives an empty object, which expectAgrees then reports, as no channel matches.
QJsonObject runReference(const QString& path)
{
    QByteArray out;
    const int rc
        = qztest::runPython(qztest::readFile(qztest::fixturePath(QStringLiteral("tools/ylf4_ref.py"))), { path }, &out);
    EXPECT_EQ(rc, 0);
    return QJsonDocument::fromJson(out).object();
}

// Every channel we loaded agrees with the reference decoder: description, values, times.
void expectAgrees(const ylftest::Loaded& l, const QJsonObject& ref, int64_t equidistantToleranceNs)
{
    const QJsonArray channels = ref.value(QStringLiteral("channels")).toArray();
    int matched = 0;
    for (const QJsonValue& v : channels) {
        const QJsonObject rc = v.toObject();
        const QString name = rc.value(QStringLiteral("name")).toString();
        TqzChannelTuple* c = l.channel(name);
        const QString type = rc.value(QStringLiteral("datatype")).toString();
        if (!c) {
            // A channel may be missing on our side if the decoder reports its type as jpg or
            // unsupported; a missing one of another type is a failure.
            EXPECT_TRUE(type == QStringLiteral("jpg") || type == QStringLiteral("unsupported")) << name.toStdString();
            continue;
        }
        ++matched;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(c->YUnit(), rc.value(QStringLiteral("unit")).toString());
        EXPECT_EQ(c->Comment(), rc.value(QStringLiteral("comment")).toString());
        const QJsonArray samples = rc.value(QStringLiteral("samples")).toArray();
        // Stops before the loop indexes past the end of the shorter list. ASSERT leaves just this
        // helper, and the calling test goes on.
        ASSERT_EQ(c->Count(), samples.size());
        const bool equidistant = qobject_cast<TqzChannelSimple*>(c) != nullptr;
        auto* strings = qobject_cast<TqzChannelStrings*>(c);
        for (qsizetype i = 0; i < samples.size(); ++i) {
            const QJsonArray s = samples.at(i).toArray();
            const int64_t t = s.at(0).toInteger();
            // Texts have no number to compare, so they are read from DataStrings, and the time is
            // worked out from DataX with the same formula as sampleNs.
            if (strings) {
                EXPECT_EQ(strings->DataStrings().at(i), s.at(1).toString());
                EXPECT_EQ(c->TriggerTimeNs() + std::llround(strings->DataX().pData()[i] * 1e9), t);
                continue;
            }
            EXPECT_EQ(c->ValueY(i), s.at(1).toDouble()) << "sample " << i;
            if (equidistant)
                EXPECT_LE(std::llabs(ylftest::sampleNs(*c, i) - t), equidistantToleranceNs) << "sample " << i;
            else
                EXPECT_EQ(ylftest::sampleNs(*c, i), t) << "sample " << i;
        }
    }
    // The loop walks over the decoder's channels, so a channel that we alone have would go
    // unnoticed without this count.
    EXPECT_EQ(matched, l.filer->Count());
}

} // namespace

TEST(YlfWrite, GoldenBlocks)
{
    // The detour through a date-time gives the ns value the trigger really holds. With
    // DefaultStartNs itself the expected bytes could be off by a fraction of a microsecond.
    const int64_t T = qz::DateTimeToUnixNs(triggerAt(qz::ylfgen::DefaultStartNs));
    TqzDataFilerYlf4 f;
    f.Add(simple(QStringLiteral("equi"), { 1.0, 2.5, -3.0 }, 0.001, triggerAt(T)));
    f.Add(xyChannel(QStringLiteral("xy"), { 0.0, 0.5 }, { 7.0, 8.0 }, triggerAt(T)));
    const QByteArray file = saveToBytes(f);
    EXPECT_TRUE(file.startsWith("ZERIN_STREAM_FORMAT4 "));

    using qz::ylfgen::Bytes;
    // Both blocks start with a 2-byte index and a 4-byte length, and both lengths come to 37. The
    // equidistant block has 1 + 8 + 4 + 3 * 8 bytes: kind, start, count, values. The other has 1 +
    // 4 + 2 * (8 + 8): kind, count, then pairs of absolute time and value, with 0.5 s written as T
    // + 500000000.
    const QByteArray expected = Bytes().u16(1).u32(37).u8(0x86).i64(T).u32(3).f64(1.0).f64(2.5).f64(-3.0).bytes()
        + Bytes().u16(2).u32(37).u8(0x88).u32(2).i64(T).f64(7.0).i64(T + 500000000).f64(8.0).bytes();
    EXPECT_EQ(dataPart(file).toHex(' '), expected.toHex(' '));

    // The channel element carries its attributes in the documented order.
    const QByteArray header = file.mid(0, file.size() - expected.size());
    // The step of 0.001 s appears as timeincrement 1000000, in ns. The text is compared as a
    // whole, so a new or moved attribute breaks the test.
    EXPECT_TRUE(
        header.contains("<channel datatype=\"double\" channeltype=\"scalar\" comment=\"Kommentar äöü\" name=\"equi\" "
                        "physicalunit=\"V\" scale=\"1\" offset=\"0\" timeincrement=\"1000000\" "
                        "sizeoflengthvalue=\"4\" index=\"1\" reference=\"\" cannode=\"0\" />"))
        << header.toStdString();
    EXPECT_TRUE(header.contains("<travenor creator=\"travenor\" created_utc=\"")) << header.toStdString();
    // ExtractAll hands over the owning pointers; as the result is not kept, the channels are
    // destroyed here and not together with f.
    f.ExtractAll();
}

TEST(YlfWrite, RoundTripKeepsEveryTimeToTheNs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rt.ylf"));
    const int64_t T = qz::DateTimeToUnixNs(triggerAt(qz::ylfgen::DefaultStartNs + 123456789));
    {
        TqzDataFilerYlf4 f(path);
        // 15 ns steps, which truncation used to turn into 14 ns.
        f.Add(simple(QStringLiteral("fast"), { 1, 2, 3, 4, 5, 6, 7 }, 15e-9, triggerAt(T)));
        std::vector<double> x, y;
        for (int i = 0; i < 1000; ++i) {
            // Steps of 1000003 ns, so that the time stamps are no whole microseconds and lost
            // digits show up.
            x.push_back(0.25 + i * 0.000000001 * 1000003);
            y.push_back(i * 1.5);
        }
        auto c = xyChannel(QStringLiteral("stamps"), x, y, triggerAt(T));
        // The offset belongs to the sample times: the first stamp is written at 0.25 + 2.0 = 2.25
        // s after the trigger.
        c->SetxOffset(2.0);
        f.Add(std::move(c));
        f.SetMaxSamplesPerBlock(3); // several blocks per channel
        ASSERT_TRUE(f.Save());
    }
    TqzDataFilerYlf4 r(path);
    ASSERT_TRUE(r.Load());
    ASSERT_EQ(r.Count(), 2);
    auto* fast = qobject_cast<TqzChannelSimple*>(r.Channels(0));
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->Name(), QStringLiteral("fast"));
    EXPECT_EQ(fast->YUnit(), QStringLiteral("V"));
    EXPECT_EQ(fast->Comment(), QStringLiteral("Kommentar äöü"));
    EXPECT_EQ(ylftest::ys(*fast), std::vector<double>({ 1, 2, 3, 4, 5, 6, 7 }));
    // Blocks of three begin at samples 0, 3 and 6, so their starts have to be T, T + 45 and T +
    // 90. A start rounded to a date-time step would shift the samples of the later blocks.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ylftest::sampleNs(*fast, i), T + 15 * i);
    auto* stamps = qobject_cast<TqzChannelXY*>(r.Channels(1));
    ASSERT_TRUE(stamps);
    ASSERT_EQ(stamps->Count(), 1000);
    for (int i = 0; i < 1000; ++i) {
        // The writer put trigger + round((x + offset) * 1e9) into the file.
        EXPECT_EQ(ylftest::sampleNs(*stamps, i), T + std::llround((2.25 + i * 0.000000001 * 1000003) * 1e9)) << i;
        EXPECT_EQ(stamps->ValueY(i), i * 1.5);
    }
    // Seven samples in blocks of three make 3 blocks (3, 3, 1); 1000 samples make 334, the last
    // with one sample.
    EXPECT_EQ(r.LoadStatistics().DataBlockCount, 3 + 334);

    // Read and write again: the file's time stamps stay what they were.
    QByteArray first = qztest::readFile(path);
    const QString again = dir.filePath(QStringLiteral("again.ylf"));
    TqzDataFilerYlf4 w(again);
    // The channels move from the reader to the writer with the times they were loaded with, so the
    // second file shows whether loading lost anything.
    auto channels = r.ExtractAll();
    for (auto& c : channels)
        w.Add(std::move(c));
    // The same block size as in the first save, otherwise the samples would be split differently
    // and the bytes could not match.
    w.SetMaxSamplesPerBlock(3);
    ASSERT_TRUE(w.Save());
    EXPECT_EQ(dataPart(qztest::readFile(again)), dataPart(first));
}

TEST(YlfWrite, PythonDecoderAgreesWithOurWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("py.ylf"));
    const int64_t T = qz::DateTimeToUnixNs(triggerAt(qz::ylfgen::DefaultStartNs));
    TqzDataFilerYlf4 f(path);
    f.Add(simple(QStringLiteral("a"), { 1, -2, 3.25, 1e300, -0.0 }, 0.002, triggerAt(T)));
    // The last time lies 1 ns past a full hour. A double still resolves that at 3600, so it has to
    // survive the conversion to ns.
    f.Add(xyChannel(QStringLiteral("b"), { 0, 0.1, 0.7, 3600.000000001 }, { 5, 6, 7, 8 }, triggerAt(T + 999)));
    // Five samples become blocks of 2, 2 and 1, so the decoder also has to join split channels.
    f.SetMaxSamplesPerBlock(2);
    ASSERT_TRUE(f.Save());
    f.ExtractAll();
    const QJsonObject ref = runReference(path);
    EXPECT_EQ(ref.value(QStringLiteral("creator")).toString(), QStringLiteral("travenor"));
    TqzDataFilerYlf4 r(path);
    ylftest::Loaded l;
    l.filer = std::make_unique<TqzDataFilerYlf4>(path);
    ASSERT_TRUE(l.filer->Load());
    expectAgrees(l, ref, 0);
}

TEST(YlfWrite, PythonDecoderAgreesOnEveryBlockType)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.ylf"));
    qz::ylfgen::Options o;
    o.shape = qz::ylfgen::Shape::AllTypes;
    o.targetBytes = 20000;
    qz::ylfgen::generateFile(path, o);
    ylftest::Loaded l;
    // Loaded from disk instead of through loadBytes, because the Python decoder needs the same
    // file. Just the filer member is filled; ok and log keep their defaults and are not used.
    l.filer = std::make_unique<TqzDataFilerYlf4>(path);
    ASSERT_TRUE(l.filer->Load());
    // Every time to the ns, also of equidistant starts that are no whole microsecond.
    expectAgrees(l, runReference(path), 0);
    EXPECT_EQ(l.filer->Info().InfoBlock.size(), 2u);
    EXPECT_EQ(l.filer->Info().Info(QStringLiteral("rate")).toDouble(), 1000.5);
}

TEST(YlfWrite, FailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("keep.ylf"));
    qztest::writeFile(path, "OLD");
    {
        TqzDataFilerYlf4 f(path);
        // 45000 is a trigger as a plain day number; the test does not look at the time.
        f.Add(simple(QStringLiteral("a"), { 1 }, 1, 45000));
        // The channel's data channel is gone: nothing can be written, and the save says why.
        delete f.ExtractAll().front().release();
        try {
            (void)f.Save();
            ADD_FAILURE() << "a channel without data was saved";
        } catch (const qz::EWriteError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Der Kanal „a“ kann nicht gespeichert werden: seine Daten sind nicht mehr vorhanden."));
        }
    }
    EXPECT_EQ(qztest::readFile(path), QByteArray("OLD"));
    // The listing shows that the failed save left no second file behind in the folder, next to the
    // old content being unchanged.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ QStringLiteral("keep.ylf") }));

    // A folder that cannot take the file: an error, and the old file is untouched.
    TqzDataFilerYlf4 g(dir.filePath(QStringLiteral("missing/x.ylf")));
    g.Add(simple(QStringLiteral("a"), { 1 }, 1, 45000));
    EXPECT_THROW((void)g.Save(), qz::Exception);
}

// Appending blocks to a stream and saving into another filer are not offered: they fail and
// say so rather than report success for nothing.
TEST(YlfWrite, UnofferedSavesFailAndSaySo)
{
    TqzDataFilerYlf4 f;
    f.Add(simple(QStringLiteral("a"), { 1 }, 1, 45000));
    QString logged;
    f.SetOnLogOutput([&](const QString& t) { logged = t; });
    // The two calls report in different ways: SaveToFiler returns false and logs the reason,
    // AppendToStream throws ENotSupported.
    EXPECT_FALSE(f.SaveToFiler());
    EXPECT_EQ(logged,
        QStringLiteral("Speichern in einen anderen Datei-Filer wird für YLF4-Dateien nicht unterstützt; es wurde "
                       "nichts gespeichert."));
    QByteArray bytes;
    QBuffer stream(&bytes);
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    EXPECT_THROW(f.AppendToStream(stream), qz::ENotSupported);
    EXPECT_TRUE(bytes.isEmpty());
}

// A file read in and written again: the header describes the blocks the writer wrote (doubles,
// scalar), so the values read back are the values read in.
TEST(YlfWrite, LoadedChannelsAreWrittenAsDoubles)
{
    using namespace qz::ylfgen;
    const int64_t T = qz::DateTimeToUnixNs(triggerAt(DefaultStartNs));
    // Channel 1 has time stamps and 4-byte lengths, channel 2 is equidistant with 2-byte lengths.
    // The last argument of a block has to match the length width its channel declares, or the
    // reader would look for the next block in the wrong place.
    const QByteArray in
        = headerBytes({ { QStringLiteral("i"), {}, {}, QStringLiteral("int16"), QStringLiteral("scalar"), 0, 1, 4 },
              { QStringLiteral("e"), {}, {}, QStringLiteral("uint8"), QStringLiteral("scalar"), 1000000, 2, 2 } })
        + block(1, Bytes().u8(0x88).u32(2).i64(T).value(odtInt16, 5).i64(T + 10).value(odtInt16, -7))
        + block(2, Bytes().u8(0x86).i64(T).u32(3).value(odtUInt8, 1).value(odtUInt8, 2).value(odtUInt8, 255), 2);
    const ylftest::Loaded l = ylftest::loadBytes(in);
    ASSERT_TRUE(l.ok);
    const QByteArray out = saveToBytes(*l.filer);
    EXPECT_TRUE(out.contains("datatype=\"double\" channeltype=\"scalar\" comment=\"\" name=\"i\""))
        << out.toStdString();
    // The width of the length field is kept from the loaded file, although the values are now
    // doubles and the content of this block grows from 16 to 37 bytes.
    EXPECT_TRUE(out.contains("sizeoflengthvalue=\"2\" index=\"2\"")) << out.toStdString();
    EXPECT_FALSE(out.contains("int16"));
    const ylftest::Loaded r = ylftest::loadBytes(out);
    ASSERT_TRUE(r.ok) << r.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ylftest::ys(*r.channel(QStringLiteral("i"))), std::vector<double>({ 5, -7 }));
    EXPECT_EQ(ylftest::sampleNs(*r.channel(QStringLiteral("i")), 1), T + 10);
    // 255 has to come back as 255; a byte read as signed would give -1.
    EXPECT_EQ(ylftest::ys(*r.channel(QStringLiteral("e"))), std::vector<double>({ 1, 2, 255 }));
}

// A file as devices write it, with an equidistant start between two date-time steps, texts and
// positions: load, save and load again change no time and no value, and the second save writes
// the same blocks as the first.
TEST(YlfWrite, LoadSaveLoadChangesNoTime)
{
    using namespace qz::ylfgen;
    const int64_t T = DefaultStartNs + 311; // 0.63 us steps of a date-time put it 0 to 311 ns away
    // One channel of each way to carry times: a shared start with a step of 333 ns, a time per
    // value, a time per text and a time per position. The text of 4 bytes is the three characters
    // "abä" in UTF-8, and the text of length 0 is a sample too.
    const QByteArray in
        = headerBytes({ { QStringLiteral("e"), QStringLiteral("V"), {}, QStringLiteral("int16"),
                            QStringLiteral("scalar"), 333, 1, 4 },
              { QStringLiteral("xy"), {}, {}, QStringLiteral("double"), QStringLiteral("scalar"), 0, 2, 4 },
              { QStringLiteral("text"), {}, QStringLiteral("Meldungen"), QStringLiteral("string"),
                  QStringLiteral("scalar"), 0, 3, 2 },
              { QStringLiteral("pos"), {}, {}, QStringLiteral("gpslocation"), QStringLiteral("scalar"), 0, 4, 4 } })
        + block(1, Bytes().u8(0x86).i64(T).u32(3).value(odtInt16, 1).value(odtInt16, -2).value(odtInt16, 3))
        + block(2, Bytes().u8(0x88).u32(2).i64(T + 7).f64(0.5).i64(T + 1000000007).f64(1.5))
        + block(3, Bytes().u8(0x04).i64(T + 3).u32(4).raw("ab\xC3\xA4"), 2)
        + block(3, Bytes().u8(0x04).i64(T + 9).u32(0), 2)
        + block(4, Bytes().u8(0x88).u32(2).i64(T + 1).gps(48.1, 11.5, 520).i64(T + 2).gps(48.2, 11.6, 521));
    const ylftest::Loaded first = ylftest::loadBytes(in);
    ASSERT_TRUE(first.ok) << first.log.join(QLatin1Char('\n')).toStdString();
    const QByteArray saved = saveToBytes(*first.filer);
    const ylftest::Loaded second = ylftest::loadBytes(saved);
    ASSERT_TRUE(second.ok) << second.log.join(QLatin1Char('\n')).toStdString();
    // Compared with the first save and not with the input, which holds int16 values where the
    // writer puts doubles.
    EXPECT_EQ(dataPart(saveToBytes(*second.filer)), dataPart(saved));

    // The same expectations for both loads, so an error made by the save is told apart from one
    // made by the first read.
    for (const ylftest::Loaded* l : { &first, &second }) {
        const TqzChannelTuple* e = l->channel(QStringLiteral("e"));
        ASSERT_TRUE(e);
        EXPECT_EQ(ylftest::ys(*e), std::vector<double>({ 1, -2, 3 }));
        // The samples lie at T, T + 333 and T + 666. T is no date-time step, so this holds only if
        // the start is kept as whole ns.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ylftest::sampleNs(*e, i), T + 333 * i);
        const TqzChannelTuple* xy = l->channel(QStringLiteral("xy"));
        EXPECT_EQ(ylftest::sampleNs(*xy, 0), T + 7);
        EXPECT_EQ(ylftest::sampleNs(*xy, 1), T + 1000000007);
        const auto* text = qobject_cast<const TqzChannelStrings*>(l->channel(QStringLiteral("text")));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->DataStrings(), QStringList({ QStringLiteral("abä"), QString() }));
        EXPECT_EQ(text->Comment(), QStringLiteral("Meldungen"));
        // The empty text keeps its own time and is not merged with the text before it.
        EXPECT_EQ(text->TriggerTimeNs() + std::llround(text->DataX().pData()[1] * 1e9), T + 9);
        // One position channel becomes three channels. The blocks above are built with latitude
        // first, while the names here begin with longitude, so the values are listed in that
        // order.
        const char* gps[3] = { "gps_longitude", "gps_latitude", "gps_altitude" };
        const std::vector<double> values[3] = { { 11.5, 11.6 }, { 48.1, 48.2 }, { 520, 521 } };
        for (int k = 0; k < 3; ++k) {
            const TqzChannelTuple* c = l->channel(QLatin1String(gps[k]));
            ASSERT_TRUE(c) << gps[k];
            EXPECT_EQ(ylftest::ys(*c), values[k]);
            EXPECT_EQ(ylftest::sampleNs(*c, 1), T + 2);
        }
    }
}

// The x offset of an equidistant channel is part of its samples' times: a saved file keeps it.
TEST(YlfWrite, EquidistantOffsetKeepsItsTimes)
{
    const int64_t T = qz::ylfgen::DefaultStartNs;
    TqzDataFilerYlf4 f;
    auto c = simple(QStringLiteral("moved"), { 1, 2 }, 0.25, triggerAt(T));
    // Five ns are far below a date-time step, so they can be kept only by the exact trigger in ns.
    c->SetTriggerTimeNs(T + 5);
    c->SetxOffset(1.5);
    f.Add(std::move(c));
    const ylftest::Loaded l = ylftest::loadBytes(saveToBytes(f));
    f.ExtractAll();
    ASSERT_TRUE(l.ok);
    const TqzChannelTuple* r = l.channel(QStringLiteral("moved"));
    // Trigger plus the offset of 1.5 s; the second sample follows one step of 0.25 s later, at
    // 1.75 s.
    EXPECT_EQ(ylftest::sampleNs(*r, 0), T + 5 + 1500000000);
    EXPECT_EQ(ylftest::sampleNs(*r, 1), T + 5 + 1750000000);
}

// An empty channel is written as a block without values (its start kept), a ring buffer as the
// samples it holds, oldest first.
TEST(YlfWrite, EmptyChannelsAndRingBuffers)
{
    const int64_t T = qz::ylfgen::DefaultStartNs;
    TqzDataFilerYlf4 f;
    auto empty = simple(QStringLiteral("empty"), {}, 0.001, triggerAt(T));
    empty->SetTriggerTimeNs(T);
    f.Add(std::move(empty));
    // Room for three samples and five pushes: those with i = 0 and 1 drop out. What is left has
    // the values 20, 30, 40 at 1.0, 1.5 and 2.0 s, hence the first time of T + 1 s below.
    auto ring = qz::createVariable<TqzChannelXYFIFO>(3);
    ring->SetName(QStringLiteral("ring"));
    ring->SetTriggerTimeNs(T);
    for (int i = 0; i < 5; ++i)
        ring->PushXY(i * 0.5, i * 10.0);
    f.Add(std::move(ring));
    const ylftest::Loaded l = ylftest::loadBytes(saveToBytes(f));
    f.ExtractAll();
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.channel(QStringLiteral("empty"))->Count(), 0);
    // Without samples there is no time to compare, so the start is checked on the trigger itself.
    EXPECT_EQ(l.channel(QStringLiteral("empty"))->TriggerTimeNs(), T);
    const TqzChannelTuple* r = l.channel(QStringLiteral("ring"));
    EXPECT_EQ(ylftest::ys(*r), std::vector<double>({ 20, 30, 40 }));
    EXPECT_EQ(ylftest::sampleNs(*r, 0), T + 1000000000);
}

// What cannot be written with its times is refused before the first byte, naming the channel
// and the reason.
TEST(YlfWrite, RefusalsComeBeforeAnythingIsWritten)
{
    using namespace qz::ylfgen;
    const int64_t T = DefaultStartNs;
    // build fills a fresh filer; channel is the name the message has to give, and reason a part of
    // its text.
    struct Case {
        const char* name;
        std::function<void(TqzDataFilerYlf4&)> build;
        QString channel;
        QString reason;
    };
    auto xyAt = [&](std::vector<double> x) {
        return xyChannel(QStringLiteral("xy"), x, std::vector<double>(x.size(), 1), triggerAt(T));
    };
    const std::vector<Case> cases = {
        { "time not a number",
            [&](TqzDataFilerYlf4& f) {
                // The bad time stands in the middle, so a check of just the first and last sample
                // would not find it.
                f.Add(xyAt({ 0, std::nan(""), 1 }));
            },
            QStringLiteral("xy"), QStringLiteral("außerhalb des Bereichs") },
        { "time after 2262",
            [&](TqzDataFilerYlf4& f) {
                // Signed 64-bit ns reach about 292 years either side of 1970, that is 9.2e9 s.
                // 1e13 s is far beyond that, and so is the start in the year 1000 further down.
                f.Add(xyAt({ 0, 1e13 }));
            },
            QStringLiteral("xy"), QStringLiteral("außerhalb des Bereichs") },
        { "offset infinite",
            [&](TqzDataFilerYlf4& f) {
                // The sample time itself is valid; the sum with the offset is what leaves the
                // range.
                auto c = xyAt({ 0 });
                c->SetxOffset(INFINITY);
                f.Add(std::move(c));
            },
            QStringLiteral("xy"), QStringLiteral("außerhalb des Bereichs") },
        { "start in the year 1000",
            [&](TqzDataFilerYlf4& f) { f.Add(simple(QStringLiteral("old"), { 1 }, 1, -328716)); },
            QStringLiteral("old"), QStringLiteral("außerhalb des Bereichs") },
        { "step below 1 ns",
            [&](TqzDataFilerYlf4& f) { f.Add(simple(QStringLiteral("fast"), { 1 }, 1e-10, triggerAt(T))); },
            QStringLiteral("fast"), QStringLiteral("mindestens 1 ns") },
        { "a kind without blocks",
            [&](TqzDataFilerYlf4& f) {
                auto v = qz::createVariable<TqzChannelBase>();
                v->SetName(QStringLiteral("base"));
                f.Add(std::move(v));
            },
            QStringLiteral("base"), QStringLiteral("Kanäle der Art „TqzChannelBase“") },
        { "a loaded channel whose values are not read",
            [&](TqzDataFilerYlf4& f) {
                // A header without blocks is enough: the load succeeds and the channel is there,
                // but its pictures are not read, so a save would have nothing to write for them.
                QByteArray bytes = headerBytes(
                    { { QStringLiteral("pic"), {}, {}, QStringLiteral("jpg"), QStringLiteral("scalar"), 0, 1, 4 } });
                QBuffer b(&bytes);
                b.open(QIODevice::ReadOnly);
                ASSERT_TRUE(f.LoadFromStream(b));
            },
            QStringLiteral("pic"), QStringLiteral("„jpg“ werden nicht gelesen") },
        { "positions whose channels no longer share their times",
            [&](TqzDataFilerYlf4& f) {
                QByteArray bytes = headerBytes({ { QStringLiteral("pos"), {}, {}, QStringLiteral("gpslocation"),
                                       QStringLiteral("scalar"), 0, 1, 4 } })
                    + block(1, Bytes().u8(0x08).i64(T).gps(1, 2, 3));
                QBuffer b(&bytes);
                b.open(QIODevice::ReadOnly);
                ASSERT_TRUE(f.LoadFromStream(b));
                // A position is stored with one time for its three values. With the latitude moved
                // by 0.5 s no single time fits, and the refusal names the longitude channel.
                qobject_cast<TqzChannelXY*>(f.ChannelsByName(QStringLiteral("gps_latitude")))->SetValueX(0, 0.5);
            },
            QStringLiteral("gps_longitude"), QStringLiteral("nicht dieselben Zeiten") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqzDataFilerYlf4 f;
        c.build(f);
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        try {
            (void)f.SaveToStream(buf);
            ADD_FAILURE() << "saved";
        } catch (const qz::EWriteError& e) {
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("Der Kanal „%1“ kann nicht gespeichert werden: ").arg(c.channel)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.reason)) << e.message().toStdString();
        }
        // Empty output shows that the check ran before the header was written, so a refused save
        // leaves no partial file in the stream.
        EXPECT_TRUE(out.isEmpty());
        for (auto& ch : f.ExtractAll())
            ch.reset();
    }
}

// Versions 1 to 3 are read only: a save says so instead of reporting a success.
TEST(YlfWrite, ReadOnlyVersionsRefuseToSave)
{
    // No file of this name is needed, since Save is expected to refuse with ENotSupported.
    TqzDataFilerZerinStreaming f(QStringLiteral("old.ylf"));
    try {
        (void)f.Save();
        ADD_FAILURE() << "saved";
    } catch (const qz::ENotSupported& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Sorry, not implemented yet!"))) << e.message().toStdString();
    }
}
