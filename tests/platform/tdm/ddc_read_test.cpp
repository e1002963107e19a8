// Reading TDMS files that other writers make: incremental metadata, repeated chunks, big-endian
// segments, an unfinished last segment, the integer types without a DDC counterpart, and broken
// files, each built byte by byte.

#include "platform/tdm/qzDdc.h"
#include "tdm_testutil.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tdmtest;

namespace {

// Holds an open file and its channel handles for one test. The destructor closes the file, so an
// assertion that leaves the test early leaks nothing.
struct Opened {
    DDCFileHandle file = 0;
    std::vector<DDCChannelHandle> channels; // of every group, in file order
    ~Opened()
    {
        // A refused open leaves the handle at 0, and then there is nothing to close.
        if (file)
            DDC_CloseFile(file);
    }
};

// Opens a file held in memory and collects the channels of its groups into one flat list, so that
// tests can index them without going through the groups. On failure the code is returned as it
// came and the channel list stays empty.
int open(const QByteArray& bytes, Opened* o)
{
    auto dev = std::make_unique<QBuffer>();
    dev->setData(bytes);
    // The device is handed over with the call, because values are read from it long after this
    // function has returned.
    const int rc = qztdm::openDevice(std::move(dev), &o->file);
    if (rc != DDC_NoError)
        return rc;
    std::vector<DDCChannelGroupHandle> groups;
    DDC_GetChannelGroups(o->file, groups);
    for (DDCChannelGroupHandle g : groups) {
        std::vector<DDCChannelHandle> c;
        DDC_GetChannels(g, c);
        o->channels.insert(o->channels.end(), c.begin(), c.end());
    }
    return rc;
}

// Reads a whole channel as doubles, whatever numeric type it is stored in. The checks are EXPECT
// and not ASSERT because an ASSERT returns without a value, which a function returning a vector
// cannot do.
std::vector<double> doubles(DDCChannelHandle c)
{
    // Starting at 0 keeps the vector empty if the count cannot be read.
    uint64_t n = 0;
    EXPECT_EQ(DDC_GetNumDataValues(c, &n), DDC_NoError);
    std::vector<double> v(n);
    EXPECT_EQ(DDC_GetDataValues(c, 0, v.size(), v.data()), DDC_NoError);
    return v;
}

// Appends the raw data index of a fixed-size type. The length of 20 counts its own field: 4 for
// the length, 4 for the type, 4 for the dimension and 8 for the value count. The caller must go on
// with the property count, which follows the index of an object. Strings need a longer index and
// are written out by hand in their tests.
Bytes& index(Bytes& b, uint32_t type, uint64_t count)
{
    return b.u32(20).u32(type).u32(1).u64(count);
}

// Objects carried over from segment to segment, a repeated index (0), a segment of raw data
// only, chunks repeated within a segment, and a last segment its writer never finished.
TEST(DdcRead, IncrementalMetadataAndRepeatedChunks)
{
    QByteArray file;
    {
        Bytes m; // a: two int32 per chunk, b: one double per chunk
        // Four objects follow, each as path, raw data index and property count. 0xFFFFFFFF stands
        // for an object without raw data.
        m.u32(4).str("/").u32(0xFFFFFFFF).u32(0).str("/'g'").u32(0xFFFFFFFF).u32(0);
        // Two int32 (type 3) and one double (type 10) make a chunk of 8 + 8 = 16 bytes. The 32
        // bytes of raw data below therefore hold two chunks, a number that is stored nowhere and
        // has to come from this division.
        index(m.str("/'g'/'a'"), 3, 2).u32(0);
        index(m.str("/'g'/'b'"), 10, 1).u32(1).str("unit_string").u32(0x20).str("V");
        Bytes r; // two chunks
        r.put<int32_t>(1).put<int32_t>(2).f64(0.5).put<int32_t>(3).put<int32_t>(4).f64(1.5);
        // 0x0E combines metadata (0x02), a new object list (0x04) and raw data (0x08).
        file += segment(0x0E, m.b, r.b);
    }
    {
        Bytes r; // raw data only: one more chunk of the same layout
        r.put<int32_t>(5).put<int32_t>(6).f64(2.5);
        // Without the metadata bit the segment relies wholly on the layout before it: 16 bytes,
        // one chunk.
        file += segment(0x08, {}, r.b);
    }
    {
        Bytes m; // same list, a repeats its index, b has no data here
        // An index of 0 repeats the last one given for a, two int32. With b's data gone a chunk
        // shrinks from 16 to 8 bytes.
        m.u32(2).str("/'g'/'a'").u32(0).u32(0).str("/'g'/'b'").u32(0xFFFFFFFF).u32(0);
        Bytes r;
        r.put<int32_t>(7).put<int32_t>(8);
        // 0x0A lacks the bit for a new list, so these entries change the existing objects and do
        // not replace them.
        file += segment(0x0A, m.b, r.b);
    }
    {
        Bytes m; // a new list with a alone, one value per chunk; the writer stopped mid-chunk
        m.u32(1);
        index(m.str("/'g'/'a'"), 3, 1).u32(0);
        Bytes r;
        // Nine bytes at four per chunk give two whole chunks. The odd byte must not turn into an
        // eleventh value.
        r.put<int32_t>(9).put<int32_t>(10).u8(0xAB);
        // An offset with all bits set marks the segment as unfinished, so its end has to be taken
        // from the end of the file.
        file += segment(0x0E, m.b, r.b, ~uint64_t(0));
    }
    Opened o;
    ASSERT_EQ(open(file, &o), DDC_NoError);
    ASSERT_EQ(o.channels.size(), 2u);
    EXPECT_EQ(doubles(o.channels[0]), (std::vector<double> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ(doubles(o.channels[1]), (std::vector<double> { 0.5, 1.5, 2.5 }));
    int32_t mid[3];
    // Values 3 to 5 are the last of the first segment's second chunk and both of the raw-only
    // segment.
    ASSERT_EQ(DDC_GetDataValues(o.channels[0], 3, 3, mid), DDC_NoError); // across segment and chunk
    EXPECT_EQ(mid[0], 4);
    EXPECT_EQ(mid[2], 6);
    DDCValue unit;
    ASSERT_EQ(DDC_GetChannelProperty(o.channels[1], "unit_string", &unit), DDC_NoError);
    EXPECT_EQ(std::get<std::string>(unit), "V");
}

// Metadata and raw data both have their bytes swapped. The values are chosen to show a missed
// swap: -2 is FF FE and would come out as -257, and 300 is 01 2C and would come out as 11265.
TEST(DdcRead, BigEndianSegment)
{
    Bytes m;
    m.big = true;
    m.u32(3).str("/").u32(0xFFFFFFFF).u32(0).str("/'g'").u32(0xFFFFFFFF).u32(0);
    index(m.str("/'g'/'c'"), 2, 2).u32(1).str("wf_increment").u32(10).f64(0.25);
    Bytes r;
    r.big = true;
    r.put<int16_t>(-2).put<int16_t>(300);
    Opened o;
    // 0x4E is the usual 0x0E plus 0x40, the bit for big-endian content.
    ASSERT_EQ(open(segment(0x4E, m.b, r.b), &o), DDC_NoError);
    ASSERT_EQ(o.channels.size(), 1u);
    EXPECT_EQ(doubles(o.channels[0]), (std::vector<double> { -2, 300 }));
    DDCValue inc;
    ASSERT_EQ(DDC_GetChannelProperty(o.channels[0], "wf_increment", &inc), DDC_NoError);
    EXPECT_EQ(std::get<double>(inc), 0.25);
}

// Strings in repeated chunks, read from the middle.
TEST(DdcRead, StringChannel)
{
    Bytes m;
    m.u32(3).str("/").u32(0xFFFFFFFF).u32(0).str("/'g'").u32(0xFFFFFFFF).u32(0);
    // A string index is 28 bytes long, as the byte size of a chunk's data follows the count. Here
    // that is two offsets of 4 bytes and five letters, 13 in all.
    m.str("/'g'/'s'").u32(28).u32(0x20).u32(1).u64(2).u64(8 + 5).u32(0);
    Bytes r;
    // Each offset is the end of its string, counted from the chunk's first letter. The first
    // chunk, 2 and 5 over "abcde", gives "ab" and "cde"; the second starts again at 0 and gives ""
    // and "vwxyz".
    r.u32(2).u32(5).raw("abcde").u32(0).u32(5).raw("vwxyz");
    Opened o;
    ASSERT_EQ(open(segment(0x0E, m.b, r.b), &o), DDC_NoError);
    DDCDataType t;
    ASSERT_EQ(DDC_GetDataType(o.channels[0], &t), DDC_NoError);
    EXPECT_EQ(t, DDC_String);
    std::vector<std::string> s;
    ASSERT_EQ(DDC_GetDataValuesString(o.channels[0], 1, 3, s), DDC_NoError);
    EXPECT_EQ(s, (std::vector<std::string> { "cde", "", "vwxyz" }));
    double d;
    // Strings are not converted to numbers; the read is refused.
    EXPECT_EQ(DDC_GetDataValues(o.channels[0], 0, 1, &d), DDC_ChannelDataTypeMismatch);
}

// Integer types the DDC set lacks are read as the next type that holds every value.
TEST(DdcRead, IntegerTypesWithoutDdcCounterpart)
{
    // One type code with the bytes of one value, which serve both as the channel's raw data and as
    // a property's value.
    struct Row {
        uint32_t code;
        QByteArray value;
        DDCDataType type;
        double expected;
    };
    // 65535 does not fit int16 and 4000000000 does not fit int32, which is why those types move
    // up. Both 64-bit rows are powers of two in magnitude, so a double holds them exactly and the
    // comparison can be strict. The boolean's byte 2 must read as 1.
    const Row rows[] = {
        { 1, Bytes().put<int8_t>(-5).b, DDC_Int16, -5 },
        { 6, Bytes().put<uint16_t>(65535).b, DDC_Int32, 65535 },
        { 7, Bytes().put<uint32_t>(4000000000u).b, DDC_Double, 4e9 },
        { 4, Bytes().put<int64_t>(-(int64_t(1) << 40)).b, DDC_Double, -1099511627776.0 },
        { 8, Bytes().put<uint64_t>(uint64_t(1) << 63).b, DDC_Double, 9223372036854775808.0 },
        { 0x21, Bytes().u8(2).b, DDC_UInt8, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Bytes m;
        m.u32(3).str("/").u32(0xFFFFFFFF).u32(0).str("/'g'").u32(0xFFFFFFFF).u32(0);
        index(m.str("/'g'/'c'"), row.code, 1).u32(1).str("p").u32(row.code).raw(row.value);
        Opened o;
        ASSERT_EQ(open(segment(0x0E, m.b, row.value), &o), DDC_NoError);
        DDCDataType t;
        ASSERT_EQ(DDC_GetDataType(o.channels[0], &t), DDC_NoError);
        EXPECT_EQ(t, row.type);
        EXPECT_EQ(doubles(o.channels[0]), (std::vector<double> { row.expected }));
        DDCDataType pt;
        // Properties follow the same widening as channel data.
        ASSERT_EQ(DDC_GetChannelPropertyType(o.channels[0], "p", &pt), DDC_NoError);
        EXPECT_EQ(pt, row.type);
    }
}

// Broken files are refused with a code, never read past their end.
TEST(DdcRead, BrokenFilesAreRefused)
{
    // Sound metadata for one double, so that a row built on it is refused for the one thing it
    // breaks.
    Bytes channelOk;
    channelOk.u32(2).str("/").u32(0xFFFFFFFF).u32(0);
    index(channelOk.str("/'g'/'c'"), 10, 1).u32(0);

    struct Row {
        const char* name;
        QByteArray bytes;
        int rc;
    };
    QByteArray wrongTag = segment(0x0E, channelOk.b, Bytes().f64(1).b);
    // Byte 3 is the last letter of the tag, whose case counts.
    wrongTag[3] = 'M';
    QByteArray wrongVersion = segment(0x0E, channelOk.b, Bytes().f64(1).b);
    // Byte 8 is the low byte of the version, after four bytes of tag and four of flags.
    wrongVersion[8] = 0x10;
    // Some rows depend on sizes. The overflowing count is 2^62 - 1, which at 8 bytes each wraps
    // round in 64 bits. Four strings need 16 bytes for their offsets alone, but the index declares
    // 8. The property cut short has 4 of a double's 8 bytes. Damaged structure gives
    // DDC_InvalidFileContent, while well-formed content the reader does not handle gives one of
    // the other two codes.
    const Row rows[] = {
        { "empty file", QByteArray(), DDC_InvalidFileContent },
        { "wrong tag", wrongTag, DDC_InvalidFileContent },
        { "unknown version", wrongVersion, DDC_InvalidFileContent },
        { "stray bytes after the last segment", segment(0x0E, channelOk.b, Bytes().f64(1).b) + QByteArray("TDSm", 4),
            DDC_InvalidFileContent },
        { "raw data offset past the segment", segment(0x0E, channelOk.b, {}, 4), DDC_InvalidFileContent },
        { "object count beyond the metadata", segment(0x06, Bytes().u32(1000000).b, {}), DDC_InvalidFileContent },
        { "path that is no path", segment(0x06, Bytes().u32(1).str("'g'").u32(0xFFFFFFFF).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "path three names deep", segment(0x06, Bytes().u32(1).str("/'a'/'b'/'c'").u32(0xFFFFFFFF).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "raw data index on the file object", segment(0x06, index(Bytes().u32(1).str("/"), 10, 1).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "index repeated that was never given", segment(0x06, Bytes().u32(1).str("/'g'/'c'").u32(0).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "index of the wrong length",
            segment(0x06, Bytes().u32(1).str("/'g'/'c'").u32(24).u32(10).u32(1).u64(1).u32(0).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "array dimension 2", segment(0x06, Bytes().u32(1).str("/'g'/'c'").u32(20).u32(10).u32(2).u64(1).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "value count that overflows",
            segment(0x06, index(Bytes().u32(1).str("/'g'/'c'"), 10, ~uint64_t(0) / 4).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "strings with fewer bytes than offsets",
            segment(0x06, Bytes().u32(1).str("/'g'/'c'").u32(28).u32(0x20).u32(1).u64(4).u64(8).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "unknown value type", segment(0x06, index(Bytes().u32(1).str("/'g'/'c'"), 0x19, 1).u32(0).b, {}),
            DDC_DataTypeNotSupported },
        { "property of unknown type",
            segment(0x06, Bytes().u32(1).str("/").u32(0xFFFFFFFF).u32(1).str("p").u32(11).b, {}),
            DDC_DataTypeNotSupported },
        { "property cut short",
            segment(0x06, Bytes().u32(1).str("/").u32(0xFFFFFFFF).u32(1).str("p").u32(10).u32(0).b, {}),
            DDC_InvalidFileContent },
        { "string longer than the metadata", segment(0x06, Bytes().u32(1).u32(1000).b, {}), DDC_InvalidFileContent },
        { "interleaved data", segment(0x2E, channelOk.b, Bytes().f64(1).b), DDC_NotImplemented },
        { "raw data in a device's own format", segment(0x8E, channelOk.b, Bytes().f64(1).b), DDC_NotImplemented },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Opened o;
        EXPECT_EQ(open(r.bytes, &o), r.rc);
        // A refused file must not leave a handle behind.
        EXPECT_EQ(o.file, 0u);
    }
}

// String offsets that run backwards or past their data are refused when the values are read.
TEST(DdcRead, BrokenStringOffsetsAreRefusedOnRead)
{
    Bytes m;
    m.u32(2).str("/").u32(0xFFFFFFFF).u32(0);
    // The index is consistent in itself, two offsets and three letters, so only the offsets in the
    // raw data are wrong.
    m.str("/'g'/'s'").u32(28).u32(0x20).u32(1).u64(2).u64(8 + 3).u32(0);
    Opened o;
    // Opening succeeds because the offsets belong to the raw data and are judged only on reading.
    // Offsets 3 and 2 would give the second string a length of -1.
    ASSERT_EQ(open(segment(0x0E, m.b, Bytes().u32(3).u32(2).raw("abc").b), &o), DDC_NoError);
    std::vector<std::string> s;
    EXPECT_EQ(DDC_GetDataValuesString(o.channels[0], 0, 2, s), DDC_InvalidFileContent);
    Opened o2;
    // Here the second string would end at 9 with only three letters present.
    ASSERT_EQ(open(segment(0x0E, m.b, Bytes().u32(1).u32(9).raw("abc").b), &o2), DDC_NoError);
    EXPECT_EQ(DDC_GetDataValuesString(o2.channels[0], 0, 2, s), DDC_InvalidFileContent);
}

// A time stamp the file holds outside the calendar stays a property, but its components are
// refused rather than made up.
TEST(DdcRead, TimeOutsideTheCalendarIsRefused)
{
    Bytes m;
    // No object describes the group, yet the channel is found: its path is enough.
    m.u32(2).str("/").u32(0xFFFFFFFF).u32(0).str("/'g'/'c'").u32(0xFFFFFFFF).u32(1).str("wf_start_time").u32(0x44);
    // A time stamp stores its fractions first and then the signed seconds, here the largest
    // possible number.
    m.u64(0).put<int64_t>(INT64_MAX);
    Opened o;
    ASSERT_EQ(open(segment(0x06, m.b, {}), &o), DDC_NoError);
    int exists = 0;
    ASSERT_EQ(DDC_ChannelPropertyExists(o.channels[0], "wf_start_time", &exists), DDC_NoError);
    EXPECT_EQ(exists, 1);
    DDCTimestamp t;
    EXPECT_EQ(DDC_GetChannelPropertyTimestampComponents(o.channels[0], "wf_start_time", &t), DDC_InvalidTimeValue);
}

} // namespace
