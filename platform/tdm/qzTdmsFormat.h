#pragma once

// The TDMS binary layout, as publicly described: constants, object paths, the TDMS time and
// little-endian byte helpers. Used by the segment writer and reader of this library.
//
// A file is a row of segments. Each starts with a 28-byte lead-in ("TDSm", table of contents,
// version, the bytes after the lead-in up to the next segment, the bytes after the lead-in up to
// the raw data), then the metadata (object count; per object its path, raw data index and
// properties), then the raw data of the channels with an index, chunk after chunk.

#include "platform/tdm/qzDdc.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qztdm {

inline constexpr char SegmentTag[4] = { 'T', 'D', 'S', 'm' };
inline constexpr uint32_t TocMetaData = 1u << 1;
inline constexpr uint32_t TocNewObjList = 1u << 2;
inline constexpr uint32_t TocRawData = 1u << 3;
inline constexpr uint32_t TocInterleavedData = 1u << 5;
inline constexpr uint32_t TocBigEndian = 1u << 6;
inline constexpr uint32_t TocDeviceFormatRawData = 1u << 7;
inline constexpr uint32_t FormatVersion = 4713;
inline constexpr uint32_t FormatVersion1 = 4712;
inline constexpr int LeadInSize = 28;
// The next-segment offset of a segment whose writer stopped before filling it in.
inline constexpr uint64_t IncompleteSegment = ~uint64_t(0);
// Raw data index values that are not lengths.
inline constexpr uint32_t NoRawData = 0xFFFFFFFFu;
inline constexpr uint32_t SameRawIndex = 0;
// Lengths of a raw data index (the length field included): fixed-size values, and strings with
// their total size.
inline constexpr uint32_t RawIndexLength = 20;
inline constexpr uint32_t RawIndexLengthString = 28;

// Data type codes in the file.
enum class TdsType : uint32_t {
    Void = 0,
    I8 = 1,
    I16 = 2,
    I32 = 3,
    I64 = 4,
    U8 = 5,
    U16 = 6,
    U32 = 7,
    U64 = 8,
    SingleFloat = 9,
    DoubleFloat = 10,
    String = 0x20,
    Boolean = 0x21,
    TimeStamp = 0x44,
};

// Bytes of one value (0 for strings and for codes this library does not read).
size_t tdsTypeSize(uint32_t code);
// The file's code of a DDC data type, and the DDC data type a file code is read as (false for
// codes this library does not read).
TdsType tdsTypeOf(DDCDataType type);
bool ddcTypeOf(uint32_t code, DDCDataType* type);

// "/", "/'group'", "/'group'/'channel'" with every ' of a name doubled.
std::string groupPath(std::string_view group);
std::string channelPath(std::string_view group, std::string_view channel);
// The names of a path (none for "/"); false for a text that is not such a path.
bool splitPath(std::string_view path, std::vector<std::string>* names);

// The TDMS time: whole seconds since 1904-01-01 00:00 UTC and 2^-64 fractions of a second.
struct TdmsTime {
    int64_t seconds = 0;
    uint64_t fractions = 0;
};
// DDC_InvalidTimeValue for components outside the calendar (month 13, 31 April, 60 seconds,
// milliseconds outside 0 .. 1000) or a year outside 1 .. 9999.
int timeFromComponents(const DDCTimestamp& c, TdmsTime* t);
// DDC_InvalidTimeValue for a time whose year lies outside 1 .. 9999.
int timeToComponents(const TdmsTime& t, DDCTimestamp* c);

// Little-endian values appended to a byte buffer.
inline void putBytes(std::string& b, const void* p, size_t n)
{
    b.append(static_cast<const char*>(p), n);
}

template <typename T> void putLE(std::string& b, T v)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    putBytes(b, bytes, sizeof(T));
}

inline void putString(std::string& b, std::string_view s)
{
    putLE<uint32_t>(b, static_cast<uint32_t>(s.size()));
    putBytes(b, s.data(), s.size());
}

// A value from bytes in the given byte order.
template <typename T> T getValue(const unsigned char* p, bool bigEndian)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, p, sizeof(T));
    if (bigEndian != (std::endian::native == std::endian::big)) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i)
            std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    }
    T v;
    std::memcpy(&v, bytes, sizeof(T));
    return v;
}

} // namespace qztdm
