// The TDM form (XML header with a binary data file beside it) through the DDC calls: a file of
// every data type and property type written and read back equal, by our reader and by an
// independent one (Python's xml.etree and struct); a hand-made pair read as it was made; and the
// refusals.

#include "platform/tdm/qzDdc.h"
#include "support/testutil.h"
#include "tdm_testutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace tdmtest;

namespace {

// Full path of a file in the tests' fixtures folder. The source folder comes in as a string
// literal macro and is joined to "/fixtures/" at compile time, so the result does not depend on
// the working directory.
QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QLatin1String(name);
}

// Hex text of a value's bytes in memory order, so that values compare bit for bit: 1.5 gives
// "000000000000f83f" and 0.5f gives "0000003f". A JSON number cannot hold NaN or infinity, NaN
// never equals itself, and -0.0 equals 0.0; as hex text all of these can be told apart and
// compared.
template <typename T> QString bitsHex(T v)
{
    QByteArray b(sizeof(T), '\0');
    std::memcpy(b.data(), &v, sizeof(T)); // the tests run on little-endian machines
    return QString::fromLatin1(b.toHex());
}

template <typename T> QString shortest(T v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// ISO-like text with nine decimals of the second. The milliseconds carry the fraction down to
// nanoseconds, so 123.456789 becomes 123456789 and prints as ".123456789".
QString timeText(const DDCTimestamp& t)
{
    // Rounded, not cut: the product can land just below the whole number, and a cut would then
    // lose a nanosecond.
    const long long ns = std::llround(t.milliSecond * 1e6);
    return QString::asprintf(
        "%04u-%02u-%02uT%02u:%02u:%02u.%09lld", t.year, t.month, t.day, t.hour, t.minute, t.second, ns);
}

// One property as a pair of type name and text, for example ["short", "-300"]. With the type in
// the pair, a value that comes back with the right number but another type still fails the
// comparison.
QJsonArray attribute(const DDCValue& v)
{
    switch (DDC_ValueType(v)) {
    case DDC_UInt8:
        return { "byte", QString::number(std::get<uint8_t>(v)) };
    case DDC_Int16:
        return { "short", QString::number(std::get<int16_t>(v)) };
    case DDC_Int32:
        return { "long", QString::number(std::get<int32_t>(v)) };
    case DDC_Float:
        return { "float", shortest(std::get<float>(v)) };
    case DDC_Double:
        return { "double", shortest(std::get<double>(v)) };
    case DDC_String:
        return { "string", QString::fromStdString(std::get<std::string>(v)) };
    case DDC_Timestamp:
        return { "time", timeText(std::get<DDCTimestamp>(v)) };
    }
    // Reached only for a type outside the cases above; the empty pair then differs from any real
    // one.
    return {};
}

using PropertyNames = int (*)(uint32_t, std::vector<std::string>&);
using PropertyGet = int (*)(uint32_t, const char*, DDCValue*);

// The properties of an object as the independent reader shows instance attributes: every one but
// those the header keeps as elements.
QJsonObject attributes(uint32_t h, PropertyNames names, PropertyGet get, std::initializer_list<const char*> elements)
{
    // One function serves files, groups and channels, because the caller passes the two DDC calls
    // that fit the handle. The order in which the names are listed does not matter, as a
    // QJsonObject keeps its keys sorted.
    QJsonObject o;
    std::vector<std::string> list;
    // EXPECT and not ASSERT in the helpers that return a value: gtest's ASSERT macros work only in
    // functions returning void.
    EXPECT_EQ(names(h, list), DDC_NoError);
    for (const std::string& n : list) {
        // n is a std::string, so this compares the text and not the pointers.
        if (std::any_of(elements.begin(), elements.end(), [&](const char* e) { return n == e; }))
            continue;
        DDCValue v;
        EXPECT_EQ(get(h, n.c_str(), &v), DDC_NoError);
        o[QString::fromStdString(n)] = attribute(v);
    }
    return o;
}

// Text of a string property. A failed call and a value of another type both give a null QString,
// which compares equal to an empty one, so a missing property and an empty one look the same in
// the description.
QString stringProperty(uint32_t h, PropertyGet get, const char* name)
{
    DDCValue v;
    if (get(h, name, &v) != DDC_NoError)
        return {};
    const auto* s = std::get_if<std::string>(&v);
    return s ? QString::fromStdString(*s) : QString();
}

// The datatype names as the independent reader reports them. Both descriptions are compared whole,
// so a different spelling here fails the tests even when the data is right.
const char* dataTypeName(DDCDataType t)
{
    switch (t) {
    case DDC_UInt8:
        return "DT_BYTE";
    case DDC_Int16:
        return "DT_SHORT";
    case DDC_Int32:
        return "DT_LONG";
    case DDC_Float:
        return "DT_FLOAT";
    case DDC_Double:
        return "DT_DOUBLE";
    case DDC_String:
        return "DT_STRING";
    case DDC_Timestamp:
        return "DT_DATE";
    }
    return "";
}

// All values of a channel as JSON: texts as they are, floating-point values as the hex of their
// bits, integers as numbers. An empty channel takes the same path with a count of 0, and that read
// has to succeed too.
QJsonArray values(DDCChannelHandle c)
{
    uint64_t n = 0;
    // Preset so that the switch has a defined value to work on even if the type query fails.
    DDCDataType type = DDC_Double;
    EXPECT_EQ(DDC_GetNumDataValues(c, &n), DDC_NoError);
    EXPECT_EQ(DDC_GetDataType(c, &type), DDC_NoError);
    QJsonArray a;
    switch (type) {
    case DDC_String: {
        std::vector<std::string> s;
        EXPECT_EQ(DDC_GetDataValuesString(c, 0, size_t(n), s), DDC_NoError);
        for (const std::string& v : s)
            a.append(QString::fromStdString(v));
        break;
    }
    case DDC_Double: {
        std::vector<double> d(n);
        EXPECT_EQ(DDC_GetDataValues(c, 0, size_t(n), d.data()), DDC_NoError);
        for (double v : d)
            a.append(bitsHex(v));
        break;
    }
    case DDC_Float: {
        std::vector<float> d(n);
        EXPECT_EQ(DDC_GetDataValues(c, 0, size_t(n), d.data()), DDC_NoError);
        for (float v : d)
            a.append(bitsHex(v));
        break;
    }
    // The integer types share an int32_t buffer, which holds the range of each: 255 from a byte
    // channel and -32768 from a short one arrive as those numbers.
    default: {
        std::vector<int32_t> d(n);
        EXPECT_EQ(DDC_GetDataValues(c, 0, size_t(n), d.data()), DDC_NoError);
        for (int32_t v : d)
            a.append(v);
        break;
    }
    }
    return a;
}

// The whole file as our reader sees it, in the independent reader's shape.
QJsonObject describe(DDCFileHandle f)
{
    // The keys and the nesting have to match the JSON that tdm_read.py prints, since the two
    // objects are compared as a whole. Groups and channels are arrays, so their order counts as
    // well.
    QJsonObject root;
    for (const char* n : { "name", "description", "title", "author" })
        root[QLatin1String(n)] = stringProperty(f, DDC_GetFileProperty, n);
    DDCValue dt;
    // A file without a date gives an empty text. A date property of another type would make
    // std::get throw.
    root[QStringLiteral("datetime")]
        = DDC_GetFileProperty(f, "datetime", &dt) == DDC_NoError ? timeText(std::get<DDCTimestamp>(dt)) : QString();
    // The names listed here already have keys of their own in root; left in, they would appear
    // twice.
    root[QStringLiteral("attributes")] = attributes(
        f, DDC_GetFilePropertyNames, DDC_GetFileProperty, { "name", "description", "title", "author", "datetime" });
    QJsonArray groups;
    std::vector<DDCChannelGroupHandle> gs;
    EXPECT_EQ(DDC_GetChannelGroups(f, gs), DDC_NoError);
    for (DDCChannelGroupHandle g : gs) {
        QJsonObject group;
        group[QStringLiteral("name")] = stringProperty(g, DDC_GetChannelGroupProperty, "name");
        group[QStringLiteral("description")] = stringProperty(g, DDC_GetChannelGroupProperty, "description");
        group[QStringLiteral("attributes")]
            = attributes(g, DDC_GetChannelGroupPropertyNames, DDC_GetChannelGroupProperty, { "name", "description" });
        QJsonArray channels;
        std::vector<DDCChannelHandle> cs;
        EXPECT_EQ(DDC_GetChannels(g, cs), DDC_NoError);
        for (DDCChannelHandle c : cs) {
            QJsonObject ch;
            ch[QStringLiteral("name")] = stringProperty(c, DDC_GetChannelProperty, "name");
            ch[QStringLiteral("description")] = stringProperty(c, DDC_GetChannelProperty, "description");
            ch[QStringLiteral("unit")] = stringProperty(c, DDC_GetChannelProperty, "unit_string");
            DDCDataType t = DDC_Double;
            // The result is not checked here because values() makes the same call on this channel
            // and does check it.
            DDC_GetDataType(c, &t);
            ch[QStringLiteral("datatype")] = QLatin1String(dataTypeName(t));
            // unit_string already appears as "unit". minimum and maximum are left out of the
            // description, so a test that cares about them has to ask for them itself.
            ch[QStringLiteral("attributes")] = attributes(c, DDC_GetChannelPropertyNames, DDC_GetChannelProperty,
                { "name", "description", "unit_string", "minimum", "maximum" });
            ch[QStringLiteral("values")] = values(c);
            channels.append(ch);
        }
        group[QStringLiteral("channels")] = channels;
        groups.append(group);
    }
    return { { "root", root }, { "groups", groups } };
}

// Hands the script's source text and the header path to Python and parses what it prints. Output
// that is not JSON gives an empty object.
QJsonObject independentRead(const QString& header)
{
    QByteArray out;
    const QString script = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/tdm_read.py")));
    // Needed beside the comparison of the two descriptions: if both readers failed, two empty
    // objects would compare equal.
    EXPECT_EQ(qztest::runPython(script, { header }, &out), 0);
    return QJsonDocument::fromJson(out).object();
}

// Opens, describes and closes a file through the DDC calls. A failed open records a failure and
// gives an empty object, so the caller goes on without a valid handle being needed.
QJsonObject ourRead(const QString& header)
{
    // Zero marks "not opened" for the check below.
    DDCFileHandle f = 0;
    EXPECT_EQ(DDC_OpenFileEx(utf8(header).c_str(), "TDM", 1, &f), DDC_NoError);
    if (!f)
        return {};
    const QJsonObject o = describe(f);
    EXPECT_EQ(DDC_CloseFile(f), DDC_NoError);
    return o;
}

// gtest builds a new fixture object for each test, so each one starts in an empty directory of its
// own, which is removed with the object.
class Tdm : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// Writes one file with every channel type TDM takes and with awkward values, then checks it three
// ways: the files on disk, our reader against the independent one, and our reader against the
// values written.
TEST_F(Tdm, WrittenFileReadsBackEqual)
{
    const QString header = path("messung.tdm");
    DDCFileHandle f;
    DDCChannelGroupHandle g, g2;
    DDCChannelHandle d, fl, i32, i16, u8, s, empty, other;
    DDC_OK(DDC_CreateFile(utf8(header).c_str(), "TDM", "Lauf 1", "Grenzwerte & <Sonderzeichen>", "T", "Prüfer", &f));
    // The last nanosecond of a leap day: 999.999999 ms is 999999999 ns. Rounding up anywhere on
    // the way would turn it into 1 March.
    DDC_OK(DDC_CreateFilePropertyV(f, "datetime", DDCTimestamp { 2024, 2, 29, 23, 59, 59, 999.999999 }));
    DDC_OK(DDC_CreateFilePropertyV(f, "Zähler", DDCValue(int32_t(-7))));
    DDC_OK(DDC_AddChannelGroup(f, "Gruppe", "erste", &g));
    // Quotes here, and the & and <> in the file description, are characters that XML has to
    // escape.
    DDC_OK(DDC_CreateChannelGroupProperty(g, "Ort", DDCValue(std::string("Halle \"3\""))));
    DDC_OK(DDC_AddChannelGroup(f, "Zweite", "", &g2));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "Druck", "innen", "Ω", &d));
    DDC_OK(DDC_AddChannel(g, DDC_Float, "Temperatur", "", "°C", &fl));
    DDC_OK(DDC_AddChannel(g, DDC_Int32, "Zähler", "", "", &i32));
    DDC_OK(DDC_AddChannel(g, DDC_Int16, "Kurz", "", "", &i16));
    DDC_OK(DDC_AddChannel(g, DDC_UInt8, "Byte", "", "", &u8));
    DDC_OK(DDC_AddChannel(g, DDC_String, "Text", "", "", &s));
    DDC_OK(DDC_AddChannel(g, DDC_Double, "Leer", "", "V", &empty));
    // The same name as a channel of the first group, so a mix-up between the groups would show in
    // the values.
    DDC_OK(DDC_AddChannel(g2, DDC_Double, "Druck", "", "", &other));
    DDC_OK(DDC_CreateChannelPropertyDouble(d, "wf_increment", 0.1));
    // Negative zero goes through the header as text and has to keep its sign; it is expected back
    // as "-0".
    DDC_OK(DDC_CreateChannelPropertyDouble(d, "wf_start_offset", -0.0));
    // 10:20:30.123456789: exact to the nanosecond.
    DDC_OK(DDC_CreateChannelPropertyTimestampComponents(d, "wf_start_time", 2023, 4, 15, 10, 20, 30, 123.456789));
    DDC_OK(DDC_CreateChannelPropertyV(d, "Faktor", DDCValue(float(0.1f))));
    DDC_OK(DDC_CreateChannelPropertyV(d, "Klein", DDCValue(int16_t(-300))));
    DDC_OK(DDC_CreateChannelPropertyV(d, "Bits", DDCValue(uint8_t(200))));

    // The ends of the double range, the smallest subnormal, negative zero, NaN, both infinities,
    // and 0.30000000000000004, which needs all 17 digits.
    const double hard[] = { std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), 5e-324, -0.0,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), 0.30000000000000004, 123456.789012345 };
    // Two appends to one channel with another channel's values between them.
    DDC_OK(DDC_AppendDataValues(d, hard, 4));
    const double more[] = { 1.5 };
    DDC_OK(DDC_AppendDataValues(other, more, 1));
    // Carries on where the first append stopped: 4 + 5 = 9 values, which have to come back as one
    // unbroken row although 8 bytes of another channel were appended between them.
    DDC_OK(DDC_AppendDataValues(d, hard + 4, 5));
    const float floats[] = { 0.1f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max() };
    DDC_OK(DDC_AppendDataValues(fl, floats, 3));
    const int32_t ints[] = { std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max() };
    DDC_OK(DDC_AppendDataValues(i32, ints, 3));
    // Appended twice in a row: one block that grows.
    DDC_OK(DDC_AppendDataValues(i32, ints, 1));
    const int16_t shorts[] = { -32768, 32767 };
    DDC_OK(DDC_AppendDataValues(i16, shorts, 2));
    const uint8_t bytes[] = { 0, 255 };
    DDC_OK(DDC_AppendDataValues(u8, bytes, 2));
    // Cases an XML reader could trim or normalise: markup characters, an empty text, blanks at
    // both ends, a line break. The size expected of the data file below, 72 + 8 + 12 + 16 + 4 + 2
    // = 114 bytes, has no share for them; they are kept in the header.
    const char* texts[] = { "a", "Größe <5> & \"mehr\"", "", "  Leerzeichen  ", "Zeile\nzwei" };
    DDC_OK(DDC_AppendDataValues(s, texts, 5));
    // Saving is what puts the pair on disk; closing alone writes nothing, as the Refusals test
    // shows.
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));

    // The header, its data file, and nothing else (no temporary files left).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({ "messung.tdm", "messung.tdx" }));
    EXPECT_TRUE(qztest::readFile(header).startsWith("<?xml"));
    // 9 doubles + 1 double + 3 floats + 4 ints + 2 shorts + 2 bytes.
    EXPECT_EQ(QFileInfo(path("messung.tdx")).size(), 9 * 8 + 8 + 3 * 4 + 4 * 4 + 2 * 2 + 2);

    const QJsonObject ours = ourRead(header);
    const QJsonObject theirs = independentRead(header);
    // Both descriptions are printed on failure, since a bare mismatch of two large objects would
    // not show where they differ.
    EXPECT_EQ(ours, theirs) << QJsonDocument(ours).toJson().toStdString() << "\n"
                            << QJsonDocument(theirs).toJson().toStdString();

    // What was written, value for value.
    const QJsonObject root = ours[QStringLiteral("root")].toObject();
    EXPECT_EQ(root[QStringLiteral("author")].toString(), QStringLiteral("Prüfer"));
    EXPECT_EQ(root[QStringLiteral("description")].toString(), QStringLiteral("Grenzwerte & <Sonderzeichen>"));
    EXPECT_EQ(root[QStringLiteral("datetime")].toString(), QStringLiteral("2024-02-29T23:59:59.999999999"));
    const QJsonArray channels
        = ours[QStringLiteral("groups")].toArray()[0].toObject()[QStringLiteral("channels")].toArray();
    // Stops the test here if a channel is missing, because the indices below follow the order of
    // the AddChannel calls: 0 is "Druck", 2 "Zähler", 5 "Text" and 6 "Leer".
    ASSERT_EQ(channels.size(), 7);
    const QJsonObject druck = channels[0].toObject();
    EXPECT_EQ(druck[QStringLiteral("unit")].toString(), QStringLiteral("Ω"));
    const QJsonArray dv = druck[QStringLiteral("values")].toArray();
    ASSERT_EQ(dv.size(), 9);
    // Compared as hex, since the NaN at index 4 would fail an ordinary comparison even when it is
    // right.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dv[i].toString(), bitsHex(hard[i])) << i;
    const QJsonObject attrs = druck[QStringLiteral("attributes")].toObject();
    // Element 0 of the pair is the type name, element 1 the text.
    EXPECT_EQ(attrs[QStringLiteral("wf_start_time")].toArray()[1].toString(),
        QStringLiteral("2023-04-15T10:20:30.123456789"));
    EXPECT_EQ(attrs[QStringLiteral("wf_start_offset")].toArray()[1].toString(), QStringLiteral("-0"));
    EXPECT_EQ(attrs[QStringLiteral("Faktor")].toArray(), QJsonArray({ "float", "0.1" }));
    const QJsonArray tv = channels[5].toObject()[QStringLiteral("values")].toArray();
    ASSERT_EQ(tv.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tv[i].toString(), QString::fromUtf8(texts[i])) << i;
    EXPECT_EQ(channels[2].toObject()[QStringLiteral("values")].toArray(),
        QJsonArray({ std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(),
            std::numeric_limits<int32_t>::min() }));
    EXPECT_TRUE(channels[6].toObject()[QStringLiteral("values")].toArray().isEmpty());

    // The start time comes back to the nanosecond.
    DDCFileHandle r = 0;
    DDC_OK(DDC_OpenFileEx(utf8(header).c_str(), "TDM", 1, &r));
    std::vector<DDCChannelGroupHandle> gs;
    DDC_OK(DDC_GetChannelGroups(r, gs));
    std::vector<DDCChannelHandle> cs;
    DDC_OK(DDC_GetChannels(gs[0], cs));
    DDCTimestamp t;
    // The same property as checked above, this time through the call that fills a DDCTimestamp
    // directly instead of a DDCValue.
    DDC_OK(DDC_GetChannelPropertyTimestampComponents(cs[0], "wf_start_time", &t));
    EXPECT_EQ(std::llround(t.milliSecond * 1e6), 123456789);
    EXPECT_EQ(t.second, 30u);
    DDC_OK(DDC_CloseFile(r));
}

// Reads a pair that our writer did not make. Agreement of the two readers is not taken as enough:
// the values are also compared with literals written out here.
TEST_F(Tdm, HandMadePairReadsAsMade)
{
    const QString header = fixture("handmade.tdm");
    const QJsonObject ours = ourRead(header);
    EXPECT_EQ(ours, independentRead(header)) << QJsonDocument(ours).toJson().toStdString();

    const QJsonObject root = ours[QStringLiteral("root")].toObject();
    EXPECT_EQ(root[QStringLiteral("name")].toString(), QStringLiteral("Beispiel"));
    EXPECT_EQ(root[QStringLiteral("author")].toString(), QStringLiteral("Prüfstand"));
    EXPECT_EQ(root[QStringLiteral("datetime")].toString(), QStringLiteral("2023-04-15T10:20:30.123456789"));
    // Compares the whole object, so a property too many fails as well as one missing or of the
    // wrong type.
    EXPECT_EQ(root[QStringLiteral("attributes")].toObject(),
        QJsonObject({ { "Ort", QJsonArray { "string", "Halle 3" } }, { "Lauf", QJsonArray { "long", "7" } } }));
    const QJsonArray groups = ours[QStringLiteral("groups")].toArray();
    ASSERT_EQ(groups.size(), 1);
    const QJsonArray ch = groups[0].toObject()[QStringLiteral("channels")].toArray();
    ASSERT_EQ(ch.size(), 6);
    // Expected doubles in the form values() gives them. The list is typed double, so whole numbers
    // such as 0 and 1 become 8-byte values too.
    const auto hexes = [](std::initializer_list<double> v) {
        QJsonArray a;
        for (double x : v)
            a.append(bitsHex(x));
        return a;
    };
    EXPECT_EQ(ch[0].toObject()[QStringLiteral("values")].toArray(), hexes({ 0, 0.5, 1, 1.5 })); // generated
    EXPECT_EQ(ch[1].toObject()[QStringLiteral("values")].toArray(),
        hexes({ 1.5, -2.25, 1e-300, std::numeric_limits<double>::max() }));
    EXPECT_EQ(ch[2].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Zähler"));
    EXPECT_EQ(ch[2].toObject()[QStringLiteral("values")].toArray(),
        QJsonArray({ 1, -2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() }));
    // The f suffixes are needed: bitsHex takes its width from the type, and a double would give 16
    // digits where the float channel gives 8. 1e-40f is subnormal and is lost if subnormals are
    // flushed to zero.
    EXPECT_EQ(ch[3].toObject()[QStringLiteral("values")].toArray(),
        QJsonArray({ bitsHex(0.5f), bitsHex(-1.25f), bitsHex(3.0f), bitsHex(1e-40f) }));
    EXPECT_EQ(
        ch[4].toObject()[QStringLiteral("values")].toArray(), QJsonArray({ "Anfang", "Größe <5> & mehr", "", "Ende" }));
    EXPECT_EQ(ch[5].toObject()[QStringLiteral("unit")].toString(), QStringLiteral("V"));
    EXPECT_TRUE(ch[5].toObject()[QStringLiteral("values")].toArray().isEmpty());

    // The elements minimum and maximum become properties; the start time is exact.
    DDCFileHandle f = 0;
    // The type name in lower case is accepted like the "TDM" used elsewhere.
    DDC_OK(DDC_OpenFileEx(utf8(header).c_str(), "tdm", 1, &f));
    std::vector<DDCChannelGroupHandle> gs;
    DDC_OK(DDC_GetChannelGroups(f, gs));
    std::vector<DDCChannelHandle> cs;
    DDC_OK(DDC_GetChannels(gs[0], cs));
    DDCValue v;
    // Asked for directly because describe() leaves minimum and maximum out.
    DDC_OK(DDC_GetChannelProperty(cs[1], "maximum", &v));
    EXPECT_EQ(std::get<double>(v), std::numeric_limits<double>::max());
    DDCTimestamp t;
    DDC_OK(DDC_GetChannelPropertyTimestampComponents(cs[1], "wf_start_time", &t));
    EXPECT_EQ(std::llround(t.milliSecond * 1e6), 123456789);
    double part[2];
    // A read that starts inside the channel: from index 2, two values, so part[1] is index 3, the
    // last of the four.
    DDC_OK(DDC_GetDataValues(cs[1], 2, 2, part));
    EXPECT_EQ(part[1], std::numeric_limits<double>::max());
    DDC_OK(DDC_CloseFile(f));
}

// Damaged pairs in memory first, then headers on disk that name a bad data file, then the refusals
// of the writing side. Each expects its particular error code, not just some failure.
TEST_F(Tdm, Refusals)
{
    const QByteArray good = qztest::readFile(fixture("handmade.tdm"));
    const QByteArray data = qztest::readFile(fixture("handmade.tdx"));
    // Opens a header and its data from memory, without files. The buffer is moved into the call; a
    // handle that comes back is closed at once, as only the result code matters.
    const auto open = [&](const QByteArray& header, const QByteArray& bytes) {
        auto dev = std::make_unique<QBuffer>();
        dev->setData(bytes);
        DDCFileHandle f = 0;
        const int rc = qztdm::openTdmDevice(header, std::move(dev), &f);
        if (f)
            DDC_CloseFile(f);
        return rc;
    };
    // The unchanged pair has to open; otherwise the refusals below would prove nothing about the
    // changes made.
    EXPECT_EQ(open(good, data), DDC_NoError);
    struct Row {
        const char* name;
        QByteArray header;
        QByteArray data;
        int result;
    };
    // Each row spoils one thing. replace() works in place, hence the copies of good. Should a
    // searched text vanish from the fixture, the header would stay intact, the open would succeed
    // and the row would fail, so no row can pass by accident.
    const Row rows[] = {
        { "data file too short for its blocks", good, data.left(60), DDC_InvalidFileContent },
        { "block of an unknown value type", QByteArray(good).replace("eInt32Usi", "eComplexUsi"), data,
            DDC_DataTypeNotSupported },
        { "values of a block that is not there", QByteArray(good).replace("external=\"inc1\"", "external=\"inc9\""),
            data, DDC_InvalidFileContent },
        { "not a header", "<html/>", data, DDC_InvalidFileContent },
        { "cut header", good.left(good.size() / 2), data, DDC_InvalidFileContent },
    };
    for (const Row& r : rows)
        EXPECT_EQ(open(r.header, r.data), r.result) << r.name;

    // The data file lies beside the header: a name with a folder in it is refused.
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    // The data file really lies where "../handmade.tdx" points, so the refusal is about the folder
    // in the name and not about a missing file.
    QFile::copy(fixture("handmade.tdx"), path("handmade.tdx"));
    qztest::writeFile(path("sub/h.tdm"), QByteArray(good).replace("url=\"handmade.tdx\"", "url=\"../handmade.tdx\""));
    DDCFileHandle f = 0;
    EXPECT_EQ(DDC_OpenFileEx(utf8(path("sub/h.tdm")).c_str(), "TDM", 1, &f), DDC_InvalidFileContent);
    // A plain name is allowed, but no such file is there, and that has an error code of its own.
    qztest::writeFile(path("alone.tdm"), QByteArray(good).replace("url=\"handmade.tdx\"", "url=\"fehlt.tdx\""));
    EXPECT_EQ(DDC_OpenFileEx(utf8(path("alone.tdm")).c_str(), "TDM", 1, &f), DDC_FileDoesNotExist);

    // Writing: no time-stamp channels; an unsaved file leaves neither file behind; an existing
    // data file counts as an existing target.
    const std::string p = utf8(path("w.tdm"));
    DDCChannelGroupHandle g;
    DDCChannelHandle c;
    DDC_OK(DDC_CreateFile(p.c_str(), "TDM", "", "", "", "", &f));
    DDC_OK(DDC_AddChannelGroup(f, "G", "", &g));
    // Adding the channel succeeds; it is the append that is refused.
    DDC_OK(DDC_AddChannel(g, DDC_Timestamp, "T", "", "", &c));
    const DDCTimestamp ts[] = { DDCTimestamp {} };
    EXPECT_EQ(DDC_AppendDataValues(c, ts, 1), DDC_DataTypeNotSupported);
    DDC_OK(DDC_CloseFile(f));
    EXPECT_FALSE(QFile::exists(path("w.tdm")));
    EXPECT_FALSE(QFile::exists(path("w.tdx")));
    // Only the data file exists at this point, without a header beside it, and that is enough to
    // refuse the create.
    qztest::writeFile(path("w.tdx"), "alt");
    EXPECT_EQ(DDC_CreateFile(p.c_str(), "TDM", "", "", "", "", &f), DDC_FileAlreadyExists);
    DDC_OK(DDC_CreateFileReplacing(p.c_str(), "TDM", "", "", "", "", &f));
    DDC_OK(DDC_SaveFile(f));
    DDC_OK(DDC_CloseFile(f));
    // The new file has no channels, so its data file is empty: the three bytes of "alt" are gone.
    EXPECT_EQ(qztest::readFile(path("w.tdx")), QByteArray());
}

} // namespace
