// TDMS export of channels and the reading of TDMS files into channels: every export is parsed by
// the independent reader; the time axis (wf_start_time, wf_increment, wf_start_offset,
// wf_samples), names, units and values are checked there and read back through our reader.

#include "qz/qzData/qzDataFilerTDM.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "support/tdms_check.h"
#include "support/testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

// The .5 is noon and the microseconds are divided by 86400 to become a part of a day. A double
// near 45000 steps by about 7.3e-12 days, some 0.6 microseconds, which is why start times are
// compared with a tolerance of 1e-6 s and not for equality.
constexpr TDateTime Trigger = 45000.5 + 0.123456 / 86400; // 2023-03-15 12:00:00.123456 UTC
// From 1904-01-01 to 1970-01-01 there are 66 years with 17 leap days: 66 * 365 + 17 = 24107 days
// of 86400 seconds.
constexpr int64_t SecondsFrom1904To1970 = 2082844800;

// Builds a channel that is given y values only; its x axis is described by xDelta and xOffset. The
// caller owns the result until it is moved into a filer.
std::unique_ptr<TqzChannelSimple> simple(const QString& name, std::vector<double> values = {})
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    for (double v : values)
        c->AppendY(v);
    return c;
}

// Builds a channel that stores an x with each y. Without samples it stays empty, which the test of
// the empty export relies on.
std::unique_ptr<TqzChannelXY> xy(const QString& name, std::vector<std::pair<double, double>> samples = {})
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    for (const auto& [x, y] : samples)
        c->AppendXY(x, y);
    return c;
}

// An undefined QJsonValue converts to an empty string or to 0, so where absence matters the object
// has to be checked before its properties.
QJsonValue prop(const QJsonObject& o, const char* name)
{
    return qztest::tdmsProperty(o, QLatin1String(name)).value(QStringLiteral("value"));
}

// Seconds after 1970 of a time stamp of the independent reader's output.
double unixSeconds(const QJsonValue& ts)
{
    // The epochs are subtracted as 64-bit integers, before anything becomes a double, so the whole
    // seconds stay exact. The fractions count in units of 2^-64 s: a value of 2^63 adds 0.5.
    const QJsonObject t = ts.toObject();
    return double(t.value(QStringLiteral("seconds")).toInteger() - SecondsFrom1904To1970)
        + t.value(QStringLiteral("fractions")).toDouble() / 0x1p64;
}

// Googletest builds a new fixture for each test, so every test starts with an empty folder of its
// own. The checks that list the folder depend on this.
class TdmExport : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Two channels go in and three come out, because the XY channel is stored as one channel for x and
// one for y.
TEST_F(TdmExport, ChannelsWithTheirTimeAxisUnitsAndValues)
{
    const QString p = path(QStringLiteral("export.tdms"));
    {
        // The block destroys the writer before the file is read, so the checks below see only what
        // Save left on disk.
        TqzDataFilerTDM w;
        auto a = simple(QStringLiteral("Drehzahl"), { 1.5, -2, 3e10 });
        a->SetComment(QStringLiteral("Motor"));
        a->SetYUnit(QStringLiteral("1/min"));
        a->SetxDelta(0.01);
        a->SetxOffset(2.5);
        a->SetTriggerTime(Trigger);
        auto v = xy(QStringLiteral("Temp"), { { 0.5, 20 }, { 1.75, 21.5 } });
        v->SetxUnit(QStringLiteral("s"));
        v->SetYUnit(QStringLiteral("°C"));
        v->SetxOffset(-1);
        v->SetTriggerTime(Trigger);
        // Add takes over ownership and leaves the local pointers empty, so all settings must be
        // made before this point.
        w.Add(std::move(a));
        w.Add(std::move(v));
        w.SetFilename(p);
        ASSERT_TRUE(w.Save());
    }

    const QJsonObject doc = qztest::readTdmsIndependently(p);
    const QJsonObject file = qztest::tdmsObject(doc, QStringLiteral("/"));
    EXPECT_EQ(prop(file, "description").toString(), QStringLiteral("Travenor TDM(s) export"));
    EXPECT_EQ(prop(file, "author").toString(), QStringLiteral("Travenor GmbH"));
    EXPECT_EQ(prop(file, "title").toString(), QString());
    EXPECT_EQ(prop(qztest::tdmsObject(doc, QStringLiteral("/'Group_1'")), "description").toString(),
        QStringLiteral("Travenor data export"));

    const QJsonObject a = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Drehzahl'"));
    EXPECT_EQ(a.value(QStringLiteral("data_type")).toInt(), 10);
    EXPECT_EQ(a.value(QStringLiteral("values")).toArray(), (QJsonArray { 1.5, -2.0, 3e10 }));
    EXPECT_EQ(prop(a, "description").toString(), QStringLiteral("Motor"));
    EXPECT_EQ(prop(a, "unit_string").toString(), QStringLiteral("1/min"));
    // The increment is compared exactly, since a stored double must come back with the same value;
    // only the time stamp passes through a conversion and needs a tolerance.
    EXPECT_EQ(prop(a, "wf_increment").toDouble(), 0.01);
    EXPECT_EQ(prop(a, "wf_start_offset").toDouble(), 2.5);
    EXPECT_EQ(prop(a, "wf_samples").toInt(), 3);
    EXPECT_NEAR(unixSeconds(prop(a, "wf_start_time")), qz::DateTimeToUnixSeconds(Trigger), 1e-6);
    EXPECT_EQ(qztest::tdmsProperty(a, QStringLiteral("wf_start_time")).value(QStringLiteral("type")).toInt(), 0x44);

    const QJsonObject vx = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Temp_X'"));
    const QJsonObject vy = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'Temp_Y'"));
    EXPECT_EQ(vx.value(QStringLiteral("values")).toArray(), (QJsonArray { 0.5, 1.75 })); // stored x, no offset
    EXPECT_EQ(vy.value(QStringLiteral("values")).toArray(), (QJsonArray { 20.0, 21.5 }));
    EXPECT_EQ(prop(vx, "unit_string").toString(), QStringLiteral("s"));
    EXPECT_EQ(prop(vy, "unit_string").toString(), QStringLiteral("°C"));
    // The offset travels as a property and is not added to the samples: with it, the first stored
    // x would have been 0.5 - 1 = -0.5.
    EXPECT_EQ(prop(vy, "wf_start_offset").toDouble(), -1.0);
    EXPECT_EQ(prop(vy, "wf_samples").toInt(), 2);

    // Our reader.
    TqzDataFilerTDM r(p);
    ASSERT_TRUE(r.Load());
    ASSERT_EQ(r.Count(), 3);
    EXPECT_EQ(r.GroupCount(), 1);
    auto* back = qobject_cast<TqzChannelSimple*>(r.Channels(0));
    ASSERT_NE(back, nullptr);
    // The reader joins group and channel name with an underscore, so "Drehzahl" in "Group_1" does
    // not come back under its old name.
    EXPECT_EQ(back->Name(), QStringLiteral("Group_1_Drehzahl"));
    EXPECT_EQ(back->Comment(), QStringLiteral("Motor"));
    EXPECT_EQ(back->YUnit(), QStringLiteral("1/min"));
    // The test sets no x unit on this channel, yet it reads back as seconds.
    EXPECT_EQ(back->xUnit(), QStringLiteral("s"));
    EXPECT_EQ(back->xDelta(), 0.01);
    EXPECT_EQ(back->xOffset(), 2.5);
    EXPECT_NEAR(qz::DateTimeToUnixSeconds(back->TriggerTime()), qz::DateTimeToUnixSeconds(Trigger), 1e-6);
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->ValueY(2), 3e10);
    EXPECT_EQ(r.Channels(2)->Name(), QStringLiteral("Group_1_Temp_Y"));
    // This refers to an object reached through the reader r, so it is used only while r is alive.
    const TTDMChannel& info = *r.Groups()[0]->Channels[0];
    // The property is fetched as text, hence "3" and not the number that the independent reader
    // gives.
    EXPECT_EQ(
        TTDMReader::GetChannelPropertyStringvalue(info.DataHandle, QStringLiteral("wf_samples")), QStringLiteral("3"));
    // Comment, unit and the wf_ properties count as standard ones, so nothing is left over here. A
    // foreign property such as "sensor" in the last test does show up.
    EXPECT_TRUE(info.GetNonStandardProperties().isEmpty());

    auto located = simple(QString());
    // Group and channel are passed apart, without the joined prefix, and are found regardless of
    // case. The match fills the channel handed in, here with the two x values.
    EXPECT_TRUE(r.LocateChannel(QStringLiteral("group_1"), QStringLiteral("temp_x"), *located));
    EXPECT_EQ(located->Count(), 2);
    EXPECT_FALSE(r.LocateChannel(QStringLiteral("Group_1"), QStringLiteral("fehlt"), *located));
}

// Repeated names are made unique in the file only; the caller's channels keep theirs. An XY
// channel takes its two names "_X" and "_Y", also against the names of other channels.
TEST_F(TdmExport, UniqueNamesGoIntoTheFileOnly)
{
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, bool>> channels; // name, XY
        QStringList paths;
    };
    // Names clash regardless of case. In the first row "A" becomes "A_1", which also blocks "a_1",
    // so the third channel gets "a_2". In the second row "a_1" belongs to a later channel and is
    // skipped for the same result. For an XY channel the number goes before the suffix, "V_1_X",
    // so that both halves keep a common stem.
    const Row rows[] = {
        { "a A a", { { "a", false }, { "A", false }, { "a", false } }, { "a", "A_1", "a_2" } },
        { "later name kept", { { "a", false }, { "a", false }, { "a_1", false } }, { "a", "a_2", "a_1" } },
        { "XY against a plain name", { { "v", true }, { "v_X", false } }, { "v_X", "v_Y", "v_X_1" } },
        { "two XY", { { "v", true }, { "V", true } }, { "v_X", "v_Y", "V_1_X", "V_1_Y" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes its own file, named after the row with blanks replaced: "two XY" gives
        // "two_XY.tdms".
        const QString p = path(QString::fromLatin1(row.name).replace(' ', '_') + QStringLiteral(".tdms"));
        // The braces matter: with QString() in parentheses the line would declare a function
        // instead of a variable.
        TqzDataFilerTDM w(QString {});
        w.SetFilename(p);
        for (const auto& [name, isXY] : row.channels) {
            if (isXY)
                w.Add(xy(QLatin1String(name), { { 0, 1 } }));
            else
                w.Add(simple(QLatin1String(name), { 1 }));
        }
        ASSERT_TRUE(w.Save());
        // This is checked after Save, when any renaming for the file has already taken place.
        for (int i = 0; i < w.Count(); ++i)
            EXPECT_EQ(w.Channels(i)->Name(), QLatin1String(row.channels[size_t(i)].first));
        QStringList paths;
        // The object list also holds entries that are not channels, so these are filtered by kind.
        // The order is kept, because the comparison expects the channels in the order in which
        // they were added.
        for (const QJsonValue& o : qztest::readTdmsIndependently(p).value(QStringLiteral("objects")).toArray()) {
            if (o.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("channel"))
                paths << o.toObject().value(QStringLiteral("channel")).toString();
        }
        EXPECT_EQ(paths, row.paths);
    }
}

// A channel without samples must still appear in the file as two channels, and must not be dropped
// on the way back.
TEST_F(TdmExport, EmptyXYChannelHasPropertiesAndNoValues)
{
    const QString p = path(QStringLiteral("empty.tdms"));
    TqzDataFilerTDM w;
    w.SetFilename(p);
    auto v = xy(QStringLiteral("v"));
    // Set explicitly, so the expected start time does not hang on the default of a new channel.
    // The 1462 days below are 2 days up to 1900-01-01 and four years of 365 days, 1900 being no
    // leap year.
    v->SetTriggerTime(0);
    w.Add(std::move(v));
    ASSERT_TRUE(w.Save());
    const QJsonObject doc = qztest::readTdmsIndependently(p);
    for (const char* suffix : { "_X", "_Y" }) {
        const QJsonObject c = qztest::tdmsObject(doc, QStringLiteral("/'Group_1'/'v%1'").arg(QLatin1String(suffix)));
        // Without this guard a missing channel would pass the next two checks, as it has no values
        // and its sample count converts to 0.
        ASSERT_FALSE(c.isEmpty()) << suffix;
        EXPECT_TRUE(c.value(QStringLiteral("values")).toArray().isEmpty());
        EXPECT_EQ(prop(c, "wf_samples").toInt(), 0);
        EXPECT_EQ(prop(c, "wf_increment").toDouble(), 1.0);
        // TriggerTime 0 is 1899-12-30, 1462 days before 1904.
        EXPECT_EQ(prop(c, "wf_start_time").toObject().value(QStringLiteral("seconds")).toInteger(), -1462LL * 86400);
    }
    TqzDataFilerTDM r(p);
    ASSERT_TRUE(r.Load());
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(qobject_cast<TqzChannelSimple*>(r.Channels(0))->Count(), 0);
}

// A channel class without a TDMS form stops the export naming its class, and nothing is left.
TEST_F(TdmExport, UnknownChannelClassIsRefused)
{
    const QString p = path(QStringLiteral("plain.tdms"));
    TqzDataFilerTDM w;
    w.SetFilename(p);
    // A valid channel goes first, so the refusal comes in an export that also has something to
    // write.
    w.Add(simple(QStringLiteral("ok"), { 1 }));
    auto s = qz::createVariable<TqzChannelBase>();
    s->SetName(QStringLiteral("plain"));
    w.Add(std::move(s));
    // The exception is caught by hand because its text is compared, not just its type.
    try {
        w.Save();
        FAIL() << "no error";
    } catch (const qz::ETDMError& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral("TDM - Error: Channel type is unknown so it is not supported! Classname: TqzChannelBase"));
    }
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The type comes from the extension: ".tdm" (any case) writes the XML header with its data file,
// which reads back through the same reader; an existing target is replaced.
TEST_F(TdmExport, TdmWritesTheXmlFormAndTargetsAreReplaced)
{
    for (const char* name : { "alt.TDM", "neu.tdm" }) {
        const QString p = path(QLatin1String(name));
        // The target exists before the export and is no valid XML header, so the later check of
        // the first bytes proves that it was replaced.
        qztest::writeFile(p, "xml");
        {
            TqzDataFilerTDM w;
            w.SetFilename(p);
            // Negative zero, the smallest subnormal and the largest finite double are the values
            // that a detour through text or a narrower type would damage.
            auto a = simple(QStringLiteral("a"), { 1, -0.0, 5e-324, 1.7976931348623157e308 });
            a->SetYUnit(QStringLiteral("Ω"));
            a->SetxDelta(0.25);
            a->SetTriggerTime(Trigger);
            w.Add(std::move(a));
            ASSERT_TRUE(w.Save()) << name;
        }
        EXPECT_TRUE(qztest::readFile(p).startsWith("<?xml")) << name;
        // Only the last extension is exchanged, and the data file gets it in lower case even
        // beside "alt.TDM".
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(p).dir().filePath(QFileInfo(p).completeBaseName() + ".tdx"))) << name;

        TqzDataFilerTDM r(p);
        ASSERT_TRUE(r.Load()) << name;
        ASSERT_EQ(r.Count(), 1);
        auto* c = qobject_cast<TqzChannelSimple*>(r.Channels(0));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Name(), QStringLiteral("Group_1_a"));
        EXPECT_EQ(c->YUnit(), QStringLiteral("Ω"));
        EXPECT_EQ(c->xDelta(), 0.25);
        EXPECT_NEAR(qz::DateTimeToUnixSeconds(c->TriggerTime()), qz::DateTimeToUnixSeconds(Trigger), 1e-6);
        const std::vector<double> want = { 1, -0.0, 5e-324, 1.7976931348623157e308 };
        ASSERT_EQ(c->Count(), 4);
        // The bits are compared because -0.0 == 0.0 is true and a lost sign would go unnoticed.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(c->ValueY(i)), std::bit_cast<uint64_t>(want[std::size_t(i)])) << i;
    }
    const QString p = path(QStringLiteral("alt.tdms"));
    qztest::writeFile(p, "old");
    TqzDataFilerTDM w;
    w.SetFilename(p);
    w.Add(simple(QStringLiteral("a"), { 1 }));
    ASSERT_TRUE(w.Save());
    // These four characters open a TDMS segment; the old content was only three bytes long.
    EXPECT_EQ(qztest::readFile(p).left(4), QByteArray("TDSm"));
}

// An export that stops half-way leaves the file that was there before.
TEST_F(TdmExport, FailedExportKeepsTheOldTarget)
{
    const QString p = path(QStringLiteral("keep.tdms"));
    qztest::writeFile(p, "old");
    TqzDataFilerTDM w;
    w.SetFilename(p);
    w.Add(simple(QStringLiteral("ok"), { 1 }));
    auto s = qz::createVariable<TqzChannelBase>();
    s->SetName(QStringLiteral("plain"));
    w.Add(std::move(s));
    EXPECT_THROW(w.Save(), qz::ETDMError);
    EXPECT_EQ(qztest::readFile(p), QByteArray("old"));
    // The exact list shows that no temporary file is left beside the old target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("keep.tdms") });
}

// The library cannot put the file in place: save reports false with the reason.
TEST_F(TdmExport, FailedSaveIsReported)
{
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    TTDMWriter w(path(QStringLiteral("sub/x.tdms")));
    auto a = simple(QStringLiteral("a"), { 1, 2 });
    // The writer gets a bare pointer, so the channel stays with this test and has to live until
    // save is done. The second part of the pair is the name for the file.
    w.AddChannel(QString(), { { a.get(), QStringLiteral("a") } });
    // The folder is moved away only after the writer has its path and channel, so the failure
    // falls into save and not into the setup.
    ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("sub"), QStringLiteral("moved")));
    EXPECT_FALSE(w.save());
    EXPECT_FALSE(w.LastError().isEmpty());
}

// Reading: the type from the extension (a dotted folder is no extension), file properties, and
// start times: missing is 0, unreadable is an error of that channel, never a made-up time.
TEST_F(TdmExport, ReaderTakesTheExtensionAndInventsNoStartTime)
{
    QDir(dir.path()).mkdir(QStringLiteral("mess.daten"));
    const QString p = path(QStringLiteral("mess.daten/roh.tdms"));
    const std::string ps = p.toUtf8().toStdString();
    // The file is built with the library itself, because it needs contents such as a start time
    // stored as text.
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDCChannelHandle ok, none, broken;
    ASSERT_EQ(DDC_CreateFile(ps.c_str(), "TDMS", "Lauf 1", "Beschreibung", "Titel", "Ich", &f), DDC_NoError);
    ASSERT_EQ(DDC_CreateFilePropertyV(f, "Prüfung", DDCValue(std::string("1,5 V"))), DDC_NoError);
    ASSERT_EQ(DDC_CreateFilePropertyV(f, "zahl", DDCValue(int32_t(3))), DDC_NoError);
    ASSERT_EQ(DDC_CreateFilePropertyV(f, "datetime", DDCValue(DDCTimestamp {})), DDC_NoError);
    ASSERT_EQ(DDC_AddChannelGroup(f, "G", "gd", &g), DDC_NoError);
    ASSERT_EQ(DDC_AddChannel(g, DDC_Int16, "ok", "", "V", &ok), DDC_NoError);
    ASSERT_EQ(DDC_AddChannel(g, DDC_Double, "ohne", "", "", &none), DDC_NoError);
    ASSERT_EQ(DDC_AddChannel(g, DDC_Double, "kaputt", "", "", &broken), DDC_NoError);
    // The last argument is in milliseconds and takes fractions, here 6.5.
    ASSERT_EQ(DDC_CreateChannelPropertyTimestampComponents(ok, "wf_start_time", 2020, 1, 2, 3, 4, 5, 6.5), DDC_NoError);
    ASSERT_EQ(DDC_CreateChannelPropertyV(ok, "sensor", DDCValue(std::string("PT100"))), DDC_NoError);
    ASSERT_EQ(DDC_CreateChannelPropertyV(broken, "wf_start_time", DDCValue(std::string("gestern"))), DDC_NoError);
    const int16_t v[] = { 7, -8 };
    ASSERT_EQ(DDC_AppendDataValues(ok, v, 2), DDC_NoError);
    ASSERT_EQ(DDC_SaveFile(f), DDC_NoError);
    ASSERT_EQ(DDC_CloseFile(f), DDC_NoError);
    // The result is not used; the call puts the file through the independent parser before our
    // reader gets it.
    qztest::readTdmsIndependently(p);

    TqzDataFilerTDM r(p);
    QStringList log;
    r.SetOnLogOutput([&](const QString& t) { log << t; });
    EXPECT_FALSE(r.Load()); // one channel cannot be loaded
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Channels(0)->Name(), QStringLiteral("G_ok"));
    EXPECT_EQ(qobject_cast<TqzChannelSimple*>(r.Channels(0))->ValueY(1), -8.0);
    // EncodeDateTime is given whole milliseconds, so the missing half of 6.5 ms is added as 0.0005
    // s.
    EXPECT_NEAR(qz::DateTimeToUnixSeconds(r.Channels(0)->TriggerTime()),
        qz::DateTimeToUnixSeconds(qz::EncodeDateTime(2020, 1, 2, 3, 4, 5, 6)) + 0.0005, 1e-6);
    EXPECT_EQ(r.Channels(1)->Name(), QStringLiteral("G_ohne"));
    EXPECT_EQ(r.Channels(1)->TriggerTime(), 0.0);
    // One line for one failed channel: it names both the property and the channel, while the
    // channel without a start time causes no message.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("wf_start_time"))) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("kaputt")));

    const TTDMReader& reader = *r.TdmReader();
    EXPECT_EQ(reader.Name, QStringLiteral("Lauf 1"));
    EXPECT_EQ(reader.FileDescription, QStringLiteral("Beschreibung"));
    EXPECT_EQ(reader.FileTitle, QStringLiteral("Titel"));
    EXPECT_EQ(reader.FileAuthor, QStringLiteral("Ich"));
    // Each entry is name=value. The text "1,5 V" comes back as "1.5_V", with point and underscore,
    // and the "datetime" property is left out of the list.
    EXPECT_EQ(r.FileProperties(), (QStringList { QStringLiteral("Prüfung=1.5_V"), QStringLiteral("zahl=3") }));
    EXPECT_EQ(r.Groups()[0]->Description, QStringLiteral("gd"));
    EXPECT_EQ(r.Groups()[0]->Channels[0]->GetNonStandardProperties(), QStringList { QStringLiteral("sensor=PT100") });

    // The same bytes under another extension are not taken for TDMS.
    const QString other = path(QStringLiteral("roh.tdms.bak"));
    ASSERT_TRUE(QFile::copy(p, other));
    TqzDataFilerTDM r2(other);
    // The log is shared by both readers and must be emptied for the count of one below to hold.
    log.clear();
    r2.SetOnLogOutput([&](const QString& t) { log << t; });
    EXPECT_FALSE(r2.Load());
    EXPECT_EQ(r2.Count(), 0);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral(".tdms")));
}

} // namespace
