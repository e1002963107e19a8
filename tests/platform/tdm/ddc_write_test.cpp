// Writing TDMS files through the DDC calls: the exact bytes of a small file, every data type and
// property type read back by our reader and by the independent one, one segment per append, and
// the refusals.

#include "platform/tdm/qzDdc.h"
#include "support/tdms_check.h"
#include "support/testutil.h"
#include "tdm_testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

using namespace tdmtest;

namespace {

// Gives each test a temporary folder of its own, removed with its contents when the test ends, so
// that files of the same name cannot meet.
class DdcWrite : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Returns the string by value. Tests keep it in a variable because the DDC calls take its
    // c_str(), which must not outlive it.
    std::string path(const char* name) const { return utf8(dir.filePath(QString::fromUtf8(name))); }
};

// One file object, one group, one channel with two doubles: the whole file, field by field.
TEST_F(DdcWrite, SmallFileHasTheExactBytes)
{
    const std::string p = path("small.tdms");
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDCChannelHandle c;
    // The one-letter texts make it visible in the bytes below which argument ends up in which
    // property.
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "n", "d", "t", "a", &f));
    DDC_OK(DDC_AddChannelGroup(f, "G", "gd", &g));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "C", "", "V", &c));
    // Set before the append so that it lands in the same segment as the values. Set afterwards, it
    // would need a second segment and the bytes would differ.
    DDC_OK(DDC_CreateChannelPropertyDouble(c, "wf_increment", 0.5));
    const double values[] = { 1.0, 2.0 };
    DDC_OK(DDC_AppendDataValues(c, values, 2));
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));

    // The metadata length can be checked by hand when the layout changes: 4 bytes for the object
    // count, 91 for the file object, 41 for the group and 111 for the channel make 247, or F7.
    // With two doubles the next segment is 263 bytes on, or 0107. Only the file object carries a
    // name property, as group and channel have their names in their paths. An empty description is
    // still written, with length 0.
    Bytes e;
    e.hex("54 44 53 6D" // "TDSm"
          "0E 00 00 00" // metadata, new object list, raw data
          "69 12 00 00" // version 4713
          "07 01 00 00 00 00 00 00" // next segment: 247 bytes of metadata + 16 of raw data
          "F7 00 00 00 00 00 00 00" // raw data after 247 bytes
          "03 00 00 00" // three objects
          "01 00 00 00 2F" // "/"
          "FF FF FF FF" // no raw data
          "04 00 00 00" // four properties
          "04 00 00 00 6E 61 6D 65 20 00 00 00 01 00 00 00 6E" // name = "n"
          "0B 00 00 00 64 65 73 63 72 69 70 74 69 6F 6E 20 00 00 00 01 00 00 00 64" // description
          "05 00 00 00 74 69 74 6C 65 20 00 00 00 01 00 00 00 74" // title = "t"
          "06 00 00 00 61 75 74 68 6F 72 20 00 00 00 01 00 00 00 61" // author = "a"
          "04 00 00 00 2F 27 47 27" // "/'G'"
          "FF FF FF FF"
          "01 00 00 00"
          "0B 00 00 00 64 65 73 63 72 69 70 74 69 6F 6E 20 00 00 00 02 00 00 00 67 64" // description
          "08 00 00 00 2F 27 47 27 2F 27 43 27" // "/'G'/'C'"
          "14 00 00 00" // raw data index of 20 bytes
          "0A 00 00 00" // double
          "01 00 00 00" // dimension 1
          "02 00 00 00 00 00 00 00" // two values
          "03 00 00 00"
          "0B 00 00 00 64 65 73 63 72 69 70 74 69 6F 6E 20 00 00 00 00 00 00 00" // description = ""
          "0B 00 00 00 75 6E 69 74 5F 73 74 72 69 6E 67 20 00 00 00 01 00 00 00 56" // unit_string
          "0C 00 00 00 77 66 5F 69 6E 63 72 65 6D 65 6E 74 0A 00 00 00 00 00 00 00 00 00 E0 3F" // 0.5
          "00 00 00 00 00 00 F0 3F" // 1.0
          "00 00 00 00 00 00 00 40"); // 2.0
    const QByteArray written = qztest::readFile(QString::fromStdString(p));
    // Compared as spaced hex so that a failure prints readable bytes.
    EXPECT_EQ(written.toHex(' '), e.b.toHex(' '));

    // A second opinion from a reader apart from the library, in case the expected bytes above
    // share a mistake with the writer.
    const QJsonObject doc = qztest::readTdmsIndependently(QString::fromStdString(p));
    const QJsonObject ch = qztest::tdmsObject(doc, QStringLiteral("/'G'/'C'"));
    EXPECT_EQ(ch.value(QStringLiteral("values")).toArray(), (QJsonArray { 1.0, 2.0 }));
    EXPECT_EQ(qztest::tdmsProperty(ch, QStringLiteral("wf_increment")).value(QStringLiteral("value")).toDouble(), 0.5);
}

// Every channel data type and every property type, written and read back by both readers.
TEST_F(DdcWrite, EveryTypeReadsBackThroughBothReaders)
{
    const std::string p = path("types.tdms");
    // The format name is accepted in lower case too.
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDC_OK(DDC_CreateFile(p.c_str(), "tdms", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "Gruppe", "", &g));

    // The integer arrays hold the limits of their types, where a wrong width or sign would show.
    const uint8_t u8[] = { 0, 7, 255 };
    const int16_t i16[] = { -32768, 0, 32767 };
    const int32_t i32[] = { INT32_MIN, -1, INT32_MAX };
    const float f32[] = { -1.5f, 0.25f, 3e38f };
    // The neighbour of 1.0 differs from it in the last bit only, and 1e-310 is subnormal. Both are
    // lost if a value passes through a float or through text with too few digits.
    const double f64[] = { -1e300, std::nextafter(1.0, 2.0), 1e-310 };
    // Quotes and slashes have a meaning in object paths but must pass through unchanged as data.
    const char* strs[] = { "", "Grüße", "a'b/c" };
    DDCTimestamp ts[2];
    // The weekday, the last field, is 0 in both stamps although neither day is a Sunday. Reading
    // back gives 4 and 6, so it is worked out from the date and not stored.
    ts[0] = { 2024, 2, 29, 23, 59, 59, 500.0, 0 };
    ts[1] = { 1899, 12, 30, 0, 0, 0, 0.0, 0 };

    // A channel to create and, once created, its handle. The order of the table is also the order
    // in which the reader is expected to list the channels.
    struct Made {
        const char* name;
        DDCDataType type;
        DDCChannelHandle h = 0;
    };
    Made made[] = { { "u8", DDC_UInt8 }, { "i16", DDC_Int16 }, { "i32", DDC_Int32 }, { "f32", DDC_Float },
        { "f64", DDC_Double }, { "str", DDC_String }, { "ts", DDC_Timestamp } };
    for (Made& m : made)
        DDC_OK(DDC_AddChannel(g, m.type, m.name, "", "", &m.h));
    DDC_OK(DDC_AppendDataValues(made[0].h, u8, 3));
    DDC_OK(DDC_AppendDataValues(made[1].h, i16, 3));
    DDC_OK(DDC_AppendDataValues(made[2].h, i32, 3));
    DDC_OK(DDC_AppendDataValues(made[3].h, f32, 3));
    DDC_OK(DDC_AppendDataValues(made[4].h, f64, 3));
    DDC_OK(DDC_AppendDataValues(made[5].h, strs, 3));
    DDC_OK(DDC_AppendDataValues(made[6].h, ts, 2));

    // The properties go on after the last append, so they reach the file with the save, in a
    // segment without raw data.
    const DDCChannelHandle c = made[4].h;
    // The C++ type put into DDCValue decides the type in the file, hence the explicit casts: a
    // plain 200 would be an int.
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_u8", DDCValue(uint8_t(200))));
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_i16", DDCValue(int16_t(-2))));
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_i32", DDCValue(int32_t(70000))));
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_f32", DDCValue(0.75f)));
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_f64", DDCValue(-0.1)));
    DDC_OK(DDC_CreateChannelPropertyV(c, "p_str", DDCValue(std::string("Öl"))));
    DDC_OK(DDC_CreateChannelPropertyTimestampComponents(c, "p_ts", 1970, 1, 1, 0, 0, 1, 250.0));
    DDC_OK(DDC_CreateFilePropertyV(f, "Prüfer", DDCValue(std::string("Ä"))));
    DDC_OK(DDC_CreateChannelGroupProperty(g, "zahl", DDCValue(int32_t(3))));
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));

    // The independent reader.
    const QJsonObject doc = qztest::readTdmsIndependently(QString::fromStdString(p));
    // Fetches a channel's values by name. The quotes of the path are part of the pattern.
    auto values = [&](const char* name) {
        return qztest::tdmsObject(doc, QStringLiteral("/'Gruppe'/'%1'").arg(QLatin1String(name)))
            .value(QStringLiteral("values"))
            .toArray();
    };
    EXPECT_EQ(values("u8"), (QJsonArray { 0, 7, 255 }));
    EXPECT_EQ(values("i16"), (QJsonArray { -32768, 0, 32767 }));
    EXPECT_EQ(values("i32"), (QJsonArray { INT32_MIN, -1, INT32_MAX }));
    // 3e38f has to be widened from float here. The double literal 3e38 is a slightly different
    // number and would not match.
    EXPECT_EQ(values("f32"), (QJsonArray { -1.5, 0.25, double(3e38f) }));
    EXPECT_EQ(values("f64"), (QJsonArray { -1e300, std::nextafter(1.0, 2.0), 1e-310 }));
    EXPECT_EQ(values("str"), (QJsonArray { QString(), QStringLiteral("Grüße"), QStringLiteral("a'b/c") }));
    const QJsonArray t = values("ts");
    ASSERT_EQ(t.size(), 2);
    // 2024-02-29 23:59:59.5 is 3792095999.5 s after 1904; 1899-12-30 is 1462 days before it.
    EXPECT_EQ(t[0].toObject().value(QStringLiteral("seconds")).toInteger(), 3792095999LL);
    // Fractions count in units of 2^-64 s, so half a second is 2^63, which a double holds exactly.
    EXPECT_EQ(t[0].toObject().value(QStringLiteral("fractions")).toDouble(), 0x1p63);
    // Times before 1904 have negative seconds. The four years 1900 to 1903 have 365 days each, as
    // 1900 was no leap year; with the last two days of 1899 that makes 1462.
    EXPECT_EQ(t[1].toObject().value(QStringLiteral("seconds")).toInteger(), -1462LL * 86400);
    const QJsonObject ch = qztest::tdmsObject(doc, QStringLiteral("/'Gruppe'/'f64'"));
    auto prop = [&](const char* n) { return qztest::tdmsProperty(ch, QLatin1String(n)); };
    // These are the type codes of the file, 5 for uint8, 3 for int32, 9 for float and 0x44 for
    // time stamps, not the values of DDCDataType.
    EXPECT_EQ(prop("p_u8").value(QStringLiteral("type")).toInt(), 5);
    EXPECT_EQ(prop("p_i16").value(QStringLiteral("value")).toInt(), -2);
    EXPECT_EQ(prop("p_i32").value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(prop("p_f32").value(QStringLiteral("type")).toInt(), 9);
    EXPECT_EQ(prop("p_f64").value(QStringLiteral("value")).toDouble(), -0.1);
    EXPECT_EQ(prop("p_str").value(QStringLiteral("value")).toString(), QStringLiteral("Öl"));
    EXPECT_EQ(prop("p_ts").value(QStringLiteral("type")).toInt(), 0x44);
    // 1970 begins 2082844800 s after 1904, and the property is one second later.
    EXPECT_EQ(prop("p_ts").value(QStringLiteral("value")).toObject().value(QStringLiteral("seconds")).toInteger(),
        2082844801LL);
    EXPECT_EQ(qztest::tdmsProperty(qztest::tdmsObject(doc, QStringLiteral("/")), QStringLiteral("Prüfer"))
                  .value(QStringLiteral("value"))
                  .toString(),
        QStringLiteral("Ä"));

    // Our reader.
    DDC_OK(DDC_OpenFileEx(p.c_str(), "TDMS", 1, &f));
    std::vector<DDCChannelGroupHandle> groups;
    DDC_OK(DDC_GetChannelGroups(f, groups));
    ASSERT_EQ(groups.size(), 1u);
    std::vector<DDCChannelHandle> chans;
    DDC_OK(DDC_GetChannels(groups[0], chans));
    ASSERT_EQ(chans.size(), 7u);
    for (size_t i = 0; i < chans.size(); ++i) {
        DDCDataType type;
        DDC_OK(DDC_GetDataType(chans[i], &type));
        EXPECT_EQ(type, made[i].type) << made[i].name;
    }
    double d[3];
    DDC_OK(DDC_GetDataValues(chans[2], 0, 3, d)); // 32-bit integers read as doubles
    EXPECT_EQ(d[0], double(INT32_MIN));
    int16_t small[3];
    DDC_OK(DDC_GetDataValues(chans[3], 0, 3, small)); // floats beyond int16 end at its limit
    // 3e38 is far outside int16, so it is limited to 32767; a plain C++ cast would be undefined
    // there.
    EXPECT_EQ(small[2], INT16_MAX);
    std::vector<std::string> s;
    DDC_OK(DDC_GetDataValuesString(chans[5], 1, 2, s));
    EXPECT_EQ(s, (std::vector<std::string> { "Grüße", "a'b/c" }));
    DDCTimestamp back[2];
    DDC_OK(DDC_GetDataValuesTimestampComponents(chans[6], 0, 2, back));
    EXPECT_EQ(back[0].year, 2024u);
    EXPECT_EQ(back[0].day, 29u);
    EXPECT_EQ(back[0].milliSecond, 500.0);
    EXPECT_EQ(back[0].weekDay, 4u); // a Thursday
    EXPECT_EQ(back[1].year, 1899u);
    EXPECT_EQ(back[1].weekDay, 6u);
    DDCValue v;
    DDC_OK(DDC_GetChannelProperty(chans[4], "p_f32", &v));
    EXPECT_EQ(std::get<float>(v), 0.75f);
    // The channel has no name property in the file; the answer comes from its path.
    DDC_OK(DDC_GetChannelProperty(chans[4], "name", &v));
    EXPECT_EQ(std::get<std::string>(v), "f64");
    DDCTimestamp pts;
    DDC_OK(DDC_GetChannelPropertyTimestampComponents(chans[4], "p_ts", &pts));
    EXPECT_EQ(pts.second, 1u);
    EXPECT_EQ(pts.milliSecond, 250.0);
    std::vector<std::string> names;
    DDC_OK(DDC_GetChannelPropertyNames(chans[4], names));
    // The name leads, followed by the two properties every new channel gets and then the others in
    // the order they were created.
    EXPECT_EQ(names,
        (std::vector<std::string> {
            "name", "description", "unit_string", "p_u8", "p_i16", "p_i32", "p_f32", "p_f64", "p_str", "p_ts" }));
    DDC_OK(DDC_GetFileProperty(f, "Prüfer", &v));
    EXPECT_EQ(std::get<std::string>(v), "Ä");
    DDC_OK(DDC_GetChannelGroupProperty(groups[0], "zahl", &v));
    EXPECT_EQ(std::get<int32_t>(v), 3);
    DDC_OK(DDC_CloseFile(f));
}

// Each append is a segment of its own, which names only what is new or changed; properties set
// after the last append go into one last segment when saving. The values never pass through a
// buffer of the library.
TEST_F(DdcWrite, OneSegmentPerAppendAndBoundedMemory)
{
    const std::string p = path("segments.tdms");
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDCChannelHandle a, b;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "G", "", &g));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "a", "", "", &a));
    DDC_OK(DDC_AddChannel(g, DDC_Int32, "b", "", "", &b));

    // 2^18 doubles are 2 MiB, sixteen times the limit checked after saving. Had the values gone
    // through a segment buffer, the peak would show it.
    std::vector<double> big(1 << 18);
    // Each value equals its own index, so any position can be checked without a second table.
    std::iota(big.begin(), big.end(), 0.0);
    // The peak is kept across files, so what earlier tests left has to be cleared first.
    qztdm::resetPeakSegmentBufferBytes();
    DDC_OK(DDC_AppendDataValues(a, big.data(), big.size()));
    DDC_OK(DDC_AppendDataValues(a, big.data(), 3));
    const int32_t ints[] = { 5, 6 };
    DDC_OK(DDC_AppendDataValues(b, ints, 2));
    // The cast gives the null pointer an element type. The call succeeds and adds no segment, as
    // the count of four below confirms.
    DDC_OK(DDC_AppendDataValues(a, static_cast<const double*>(nullptr), 0)); // nothing to write
    DDC_OK(DDC_CreateChannelPropertyV(a, "wf_samples", DDCValue(int32_t(big.size() + 3))));
    // Set changes the unit that AddChannel created as an empty string, whereas wf_samples above is
    // new and has to be created. Both changes share the one segment written on saving.
    DDC_OK(DDC_SetChannelPropertyV(b, "unit_string", DDCValue(std::string("mV"))));
    DDC_OK(DDC_SaveFile(f));
    // Measured after the save so that the last metadata segment is included.
    EXPECT_LT(qztdm::peakSegmentBufferBytes(), 128u * 1024);
    DDC_OK(DDC_CloseFile(f));

    const QJsonObject doc = qztest::readTdmsIndependently(QString::fromStdString(p));
    const QJsonArray segs = doc.value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(segs.size(), 4);
    // Three appends with raw data, then the properties alone, without the 0x08 bit.
    const int tocs[] = { 0x0E, 0x0E, 0x0E, 0x06 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(segs[i].toObject().value(QStringLiteral("toc")).toInt(), tocs[i]) << i;
    // The second append names only channel a: count 4, path 12, index 20, no properties 4.
    EXPECT_EQ(segs[1].toObject().value(QStringLiteral("raw")).toInt(), 40);
    const QJsonArray va = qztest::tdmsObject(doc, QStringLiteral("/'G'/'a'")).value(QStringLiteral("values")).toArray();
    ASSERT_EQ(va.size(), qsizetype(big.size() + 3));
    EXPECT_EQ(va[qsizetype(big.size()) - 1].toDouble(), double(big.size() - 1));
    // The second append wrote 0, 1, 2 behind the 262144 values of the first, so its last value
    // sits at index 262146.
    EXPECT_EQ(va[qsizetype(big.size()) + 2].toDouble(), 2.0);
    const QJsonObject ob = qztest::tdmsObject(doc, QStringLiteral("/'G'/'b'"));
    EXPECT_EQ(qztest::tdmsProperty(ob, QStringLiteral("unit_string")).value(QStringLiteral("value")).toString(),
        QStringLiteral("mV"));

    DDC_OK(DDC_OpenFileEx(p.c_str(), "TDMS", 1, &f));
    std::vector<DDCChannelGroupHandle> groups;
    std::vector<DDCChannelHandle> chans;
    DDC_OK(DDC_GetChannelGroups(f, groups));
    DDC_OK(DDC_GetChannels(groups[0], chans));
    uint64_t n;
    DDC_OK(DDC_GetNumDataValues(chans[0], &n));
    EXPECT_EQ(n, big.size() + 3);
    double tail[4];
    // Four values from index 262143 on: the last of the first segment and all three of the second.
    DDC_OK(DDC_GetDataValues(chans[0], big.size() - 1, 4, tail));
    EXPECT_EQ(tail[0], double(big.size() - 1));
    EXPECT_EQ(tail[3], 2.0);
    DDCValue v;
    DDC_OK(DDC_GetChannelProperty(chans[0], "wf_samples", &v));
    EXPECT_EQ(std::get<int32_t>(v), int32_t(big.size() + 3));
    // Index 262144 plus 4 is one past the 262147 values. The whole request is refused, not
    // shortened.
    EXPECT_EQ(DDC_GetDataValues(chans[0], big.size(), 4, tail), DDC_InvalidArgument);
    DDC_OK(DDC_CloseFile(f));
}

// Quotes and non-ASCII letters in names are kept (quotes doubled in the paths).
TEST_F(DdcWrite, NamesWithQuotesAndUmlauts)
{
    const std::string p = path("names.tdms");
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDCChannelHandle c;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "Dr. T's", "", &g));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "Drehzahl/'Öl'", "", "1/min", &c));
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));

    const QJsonObject doc = qztest::readTdmsIndependently(QString::fromStdString(p));
    // Inside the quotes a slash does not separate names. The three quotes at the end are the
    // doubled one of the name and the closing one.
    const QJsonObject ch = qztest::tdmsObject(doc, QStringLiteral("/'Dr. T''s'/'Drehzahl/''Öl'''"));
    EXPECT_EQ(ch.value(QStringLiteral("channel")).toString(), QStringLiteral("Drehzahl/'Öl'"));
    // A channel that never received values is still in the file, with an empty list.
    EXPECT_EQ(ch.value(QStringLiteral("values")).toArray().size(), 0);

    DDC_OK(DDC_OpenFileEx(p.c_str(), "TDMS", 1, &f));
    std::vector<DDCChannelGroupHandle> groups;
    std::vector<DDCChannelHandle> chans;
    DDC_OK(DDC_GetChannelGroups(f, groups));
    DDC_OK(DDC_GetChannels(groups[0], chans));
    DDCValue v;
    // The reader undoes the doubling, so callers see the name as it was given.
    DDC_OK(DDC_GetChannelGroupProperty(groups[0], "name", &v));
    EXPECT_EQ(std::get<std::string>(v), "Dr. T's");
    DDC_OK(DDC_GetChannelProperty(chans[0], "name", &v));
    EXPECT_EQ(std::get<std::string>(v), "Drehzahl/'Öl'");
    DDC_OK(DDC_CloseFile(f));
}

// A file closed without saving leaves nothing behind, not even its temporary file; an existing
// target is refused and kept.
TEST_F(DdcWrite, UnsavedFileLeavesNothingAndExistingFileIsKept)
{
    const std::string p = path("unsaved.tdms");
    DDCFileHandle f;
    DDCChannelGroupHandle g;
    DDCChannelHandle c;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "G", "", &g));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "c", "", "", &c));
    const double x[] = { 1, 2, 3 };
    DDC_OK(DDC_AppendDataValues(c, x, 3));
    // Closing without DDC_SaveFile discards the file, even though values were already appended.
    DDC_OK(DDC_CloseFile(f));
    // Hidden files are listed too, or a temporary file with a leading dot would go unnoticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    qztest::writeFile(QString::fromStdString(p), "alt");
    EXPECT_EQ(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f), DDC_FileAlreadyExists);
    // f still held the old handle of the closed file, so the failed call must have reset it.
    EXPECT_EQ(f, 0u);
    EXPECT_EQ(qztest::readFile(QString::fromStdString(p)), QByteArray("alt"));
}

// Walks one file through its states, and the order of the calls matters: first without a file,
// then while writing, after saving, after closing and finally reopened. Each refusal must leave
// the file usable for the next step.
TEST_F(DdcWrite, Refusals)
{
    const std::string p = path("r.tdms");
    DDCFileHandle f = 0;
    EXPECT_EQ(DDC_CreateFile(p.c_str(), "XLS", "", "", "", "", &f), DDC_InvalidArgument);
    EXPECT_EQ(
        DDC_CreateFile(path("no/such/folder.tdms").c_str(), "TDMS", "", "", "", "", &f), DDC_StorageCouldNotBeOpened);
    EXPECT_EQ(DDC_OpenFileEx(path("missing.tdms").c_str(), "TDMS", 1, &f), DDC_FileDoesNotExist);
    // Nothing exists at this path yet, so the format is checked before the file is looked for.
    EXPECT_EQ(DDC_OpenFileEx(p.c_str(), "XLS", 1, &f), DDC_InvalidArgument);
    EXPECT_STRNE(DDC_GetLibraryErrorDescription(DDC_NotImplemented), "");

    DDCChannelGroupHandle g, g2;
    DDCChannelHandle c, c2;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "G", "", &g));
    EXPECT_EQ(DDC_AddChannelGroup(f, "G", "", &g2), DDC_DuplicateChannelName);
    // An empty group name gives the general code, while an empty channel name further down has one
    // of its own.
    EXPECT_EQ(DDC_AddChannelGroup(f, "", "", &g2), DDC_InvalidArgument);
    DDC_OK(DDC_AddChannel(g, DDC_Double, "c", "", "", &c));
    EXPECT_EQ(DDC_AddChannel(g, DDC_Double, "c", "", "", &c2), DDC_DuplicateChannelName);
    DDC_OK(DDC_AddChannel(g, DDC_Double, "C", "", "", &c2)); // names are case-sensitive in the file
    EXPECT_EQ(DDC_AddChannel(g, DDC_Double, "", "", "", &c2), DDC_InvalidChannelName);
    EXPECT_EQ(DDC_AddChannel(g, DDCDataType(7), "x", "", "", &c2), DDC_InvalidDataType);
    const int32_t ints[] = { 1 };
    EXPECT_EQ(DDC_AppendDataValues(c, ints, 1), DDC_ChannelDataTypeMismatch);
    // File, group and channel handles can be passed for one another without a compiler error, so
    // the library has to tell them apart at run time.
    EXPECT_EQ(DDC_AppendDataValues(g, ints, 1), DDC_InvalidChannelHandle); // a group is no channel
    EXPECT_EQ(DDC_AddChannel(f, DDC_Double, "x", "", "", &c2), DDC_InvalidChannelGroupHandle);
    EXPECT_EQ(DDC_SaveFile(0), DDC_InvalidFileHandle);
    // 2023 is no leap year. Below, 1000.0 ms is just out of range, as it would already be the next
    // second.
    EXPECT_EQ(DDC_CreateChannelPropertyTimestampComponents(c, "t", 2023, 2, 29, 0, 0, 0, 0), DDC_InvalidTimeValue);
    EXPECT_EQ(DDC_CreateChannelPropertyTimestampComponents(c, "t", 2023, 1, 1, 0, 0, 0, 1000.0), DDC_InvalidTimeValue);
    DDC_OK(DDC_CreateChannelPropertyDouble(c, "wf_increment", 1));
    // Create insists on a new name. Set, in the next lines, insists on an existing property of the
    // same type, and refuses the name altogether.
    EXPECT_EQ(DDC_CreateChannelPropertyDouble(c, "wf_increment", 2), DDC_InvalidArgument);
    EXPECT_EQ(DDC_SetChannelPropertyV(c, "wf_increment", DDCValue(int32_t(2))), DDC_PropertyDataTypeMismatch);
    EXPECT_EQ(DDC_SetChannelPropertyV(c, "fehlt", DDCValue(1.0)), DDC_PropertyDoesNotExist);
    EXPECT_EQ(DDC_SetChannelPropertyV(c, "name", DDCValue(std::string("neu"))), DDC_InvalidArgument);
    const double x[] = { 1 };
    // Setting values works as a first write. The second call would have to replace data already
    // written to the file.
    DDC_OK(DDC_SetDataValues(c, x, 1));
    EXPECT_EQ(DDC_SetDataValues(c, x, 1), DDC_ReplaceNotSupportedForSavedTDMSData);
    double back;
    // A file being written cannot be read back through the same handle; it has to be saved, closed
    // and opened again.
    EXPECT_EQ(DDC_GetDataValues(c, 0, 1, &back), DDC_NotImplemented);
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_SaveFile(f)); // nothing changed
    // Saving ends the writing phase, even though the file is still open.
    EXPECT_EQ(DDC_AppendDataValues(c, x, 1), DDC_CannotWriteToReadOnlyFile);
    DDC_OK(DDC_CloseFile(f));
    EXPECT_EQ(DDC_CloseFile(f), DDC_InvalidFileHandle);
    EXPECT_EQ(DDC_AppendDataValues(c, x, 1), DDC_InvalidChannelHandle); // closed with its file

    // The third argument is 0 here and 1 in the other tests. Changes are refused all the same.
    DDC_OK(DDC_OpenFileEx(p.c_str(), "TDMS", 0, &f));
    std::vector<DDCChannelGroupHandle> groups;
    DDC_OK(DDC_GetChannelGroups(f, groups));
    EXPECT_EQ(DDC_AddChannel(groups[0], DDC_Double, "neu", "", "", &c2), DDC_CannotWriteToReadOnlyFile);
    EXPECT_EQ(DDC_CreateFilePropertyV(f, "x", DDCValue(1.0)), DDC_CannotWriteToReadOnlyFile);
    DDC_OK(DDC_CloseFile(f));
}

// Calendar components and the TDMS time, both ways: written as file properties, checked in the
// file by the independent reader and read back by ours.
TEST_F(DdcWrite, TimeComponentsAndFileTime)
{
    // Calendar components and the seconds since 1904 with their fractions that must stand for the
    // same moment.
    struct Row {
        DDCTimestamp c;
        int64_t seconds;
        uint64_t fractions;
    };
    // The components are compared as a whole at the end, so the weekdays have to be right, counted
    // from Sunday as 0. Fractions always count forwards: a quarter second before 1904 is -1 s plus
    // 0.75, and 0.75 of 2^64 is 3 << 62. Likewise 125 ms are an eighth, 1 << 61. The date in March
    // 2000 lies just after the leap day of a century year that has one.
    const Row rows[] = {
        { { 1904, 1, 1, 0, 0, 0, 0.0, 5 }, 0, 0 },
        { { 1970, 1, 1, 0, 0, 0, 0.0, 4 }, 2082844800, 0 },
        { { 1903, 12, 31, 23, 59, 59, 750.0, 4 }, -1, 3ULL << 62 },
        { { 2000, 3, 1, 12, 30, 15, 125.0, 3 }, 3034758615, 1ULL << 61 },
        { { 9999, 12, 31, 23, 59, 59, 0.0, 5 }, 255485145599, 0 },
    };
    const std::string p = path("times.tdms");
    DDCFileHandle f;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDMS", "", "", "", "", &f));
    // The row number serves as the property name, which lets the loop below find its row again.
    for (size_t i = 0; i < std::size(rows); ++i)
        DDC_OK(DDC_CreateFilePropertyV(f, std::to_string(i).c_str(), DDCValue(rows[i].c)));
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));

    const QJsonObject file
        = qztest::tdmsObject(qztest::readTdmsIndependently(QString::fromStdString(p)), QStringLiteral("/"));
    DDC_OK(DDC_OpenFileEx(p.c_str(), "TDMS", 1, &f));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].c.year);
        const QJsonObject t = qztest::tdmsProperty(file, QString::number(i)).value(QStringLiteral("value")).toObject();
        EXPECT_EQ(t.value(QStringLiteral("seconds")).toInteger(), rows[i].seconds);
        // JSON numbers arrive as doubles; these fractions are exact in a double.
        EXPECT_EQ(t.value(QStringLiteral("fractions")).toDouble(), double(rows[i].fractions));
        DDCValue v;
        DDC_OK(DDC_GetFileProperty(f, std::to_string(i).c_str(), &v));
        // Comparing the whole structure also covers the weekday and the milliseconds, which must
        // return without rounding.
        EXPECT_EQ(std::get<DDCTimestamp>(v), rows[i].c);
    }
    DDC_OK(DDC_CloseFile(f));
}

} // namespace
