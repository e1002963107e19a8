// The segment reader: walks the lead-ins, parses the metadata of each segment with every length
// checked against the bytes that are there, and records per channel where its values lie. Values
// are read from the device only when asked for.
//
// Read: segments of version 4712 and 4713, little- and big-endian, incremental metadata (object
// lists carried over, indexes repeated by 0), chunks repeated within a segment, and a last segment
// that its writer did not finish (its whole chunks are read). Not read: interleaved raw data and
// raw data in a device's own format (DDC_NotImplemented), value types without a DDC counterpart
// (DDC_DataTypeNotSupported).

#include "platform/tdm/qzTdmsObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace qztdm {

namespace {

// A bounded cursor over bytes in memory. Every read checks the bytes left; a failed read sets
// `bad` and gives zeros, and the parser stops at its next check.
class Cursor {
public:
    // The cursor does not own the bytes, so the buffer must outlive it. The byte order holds for
    // every number read through it.
    Cursor(const unsigned char* data, size_t size, bool bigEndian)
        : m_p(data)
        , m_end(data + size)
        , m_big(bigEndian)
    {
    }
    // Once set, the flag stays set, so one check after several reads covers them all.
    bool bad() const { return m_bad; }
    size_t left() const { return static_cast<size_t>(m_end - m_p); }

    template <typename T> T get()
    {
        if (left() < sizeof(T)) {
            m_bad = true;
            // Moving to the end makes every later read fail too, so nothing is parsed from the
            // middle of a value.
            m_p = m_end;
            return T {};
        }
        const T v = getValue<T>(m_p, m_big);
        m_p += sizeof(T);
        return v;
    }
    std::string string()
    {
        const uint32_t n = get<uint32_t>();
        // The length is compared with the bytes left before the string is allocated, so a damaged
        // length field cannot ask for up to 4 GB.
        if (m_bad || n > left()) {
            m_bad = true;
            m_p = m_end;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        return s;
    }

private:
    const unsigned char* m_p;
    const unsigned char* m_end;
    bool m_big;
    bool m_bad = false;
};

// A property value of the file as the DDC type it is read as; false for a type without one.
bool readProperty(Cursor& c, uint32_t code, DDCValue* v)
{
    // Uses the same widening as ddcTypeOf, so properties and channel values of one file type
    // arrive as the same DDC type. True tells only that the type is known: the value may be a zero
    // from a failed read, and the caller has to check bad() as well.
    switch (static_cast<TdsType>(code)) {
    case TdsType::I8:
        *v = int16_t(c.get<int8_t>());
        return true;
    case TdsType::I16:
        *v = c.get<int16_t>();
        return true;
    case TdsType::I32:
        *v = c.get<int32_t>();
        return true;
    case TdsType::I64:
        *v = double(c.get<int64_t>());
        return true;
    case TdsType::U8:
        *v = c.get<uint8_t>();
        return true;
    // Any nonzero byte becomes 1.
    case TdsType::Boolean:
        *v = uint8_t(c.get<uint8_t>() != 0);
        return true;
    case TdsType::U16:
        *v = int32_t(c.get<uint16_t>());
        return true;
    case TdsType::U32:
        *v = double(c.get<uint32_t>());
        return true;
    case TdsType::U64:
        *v = double(c.get<uint64_t>());
        return true;
    case TdsType::SingleFloat:
        *v = c.get<float>();
        return true;
    case TdsType::DoubleFloat:
        *v = c.get<double>();
        return true;
    case TdsType::String:
        *v = c.string();
        return true;
    case TdsType::TimeStamp: {
        TdmsTime t;
        t.fractions = c.get<uint64_t>();
        t.seconds = c.get<int64_t>();
        DDCTimestamp ts;
        // A time outside the calendar stays as the impossible date 0-0-0, which the time
        // stamp getters refuse, rather than as a made-up one.
        if (timeToComponents(t, &ts) != DDC_NoError)
            ts = DDCTimestamp { 0, 0, 0, 0, 0, 0, 0, 0 };
        *v = ts;
        return true;
    }
    // Nothing is consumed here. The length of such a value is not known, so the caller cannot step
    // over it and has to stop.
    default:
        return false;
    }
}

// The objects of the segment before, with their raw data indexes in this segment.
struct ListEntry {
    Channel* channel = nullptr; // null for the file and group objects
    bool withData = false;
};

// Builds the groups and channels of one file in a single pass over its segments. m_list carries
// the object order and the use of data from one segment to the next, which incremental metadata
// depends on, so segments must be handled in file order. The maps hold plain pointers into objects
// owned by the file through unique_ptr; these stay valid while the vectors grow. The file's input
// device must be set before construction.
class StructureReader {
public:
    explicit StructureReader(File& f)
        : m_file(f)
        , m_dev(*f.in)
    {
    }

    int run()
    {
        const qint64 size = m_dev.size();
        if (size <= 0)
            return DDC_InvalidFileContent; // not even a lead-in
        qint64 pos = 0;
        // Each pass moves pos forward by at least the 28 bytes of the lead-in, so the loop ends
        // even for segments without content.
        while (pos < size) {
            if (size - pos < LeadInSize)
                return DDC_InvalidFileContent;
            unsigned char lead[LeadInSize];
            if (!readAt(pos, lead, LeadInSize))
                return DDC_UnexpectedError;
            if (std::memcmp(lead, SegmentTag, 4) != 0)
                return DDC_InvalidFileContent;
            // The lead-in is read as little-endian even when its flags announce big-endian data;
            // that flag applies to the metadata and the raw values.
            const uint32_t toc = getValue<uint32_t>(lead + 4, false);
            const uint32_t version = getValue<uint32_t>(lead + 8, false);
            const uint64_t next = getValue<uint64_t>(lead + 12, false);
            const uint64_t rawOffset = getValue<uint64_t>(lead + 20, false);
            if (version != FormatVersion && version != FormatVersion1)
                return DDC_InvalidFileContent;
            if (toc & (TocInterleavedData | TocDeviceFormatRawData))
                return DDC_NotImplemented;
            const bool big = (toc & TocBigEndian) != 0;
            const uint64_t body = static_cast<uint64_t>(pos) + LeadInSize;
            // Comparing next with the bytes available, rather than adding it to body first, keeps
            // a huge offset from wrapping around. With pos 0 and next 100 in a larger file, body
            // is 28 and the segment ends at 128.
            const uint64_t avail = static_cast<uint64_t>(size) - body;
            // A segment its writer did not finish ends with the file.
            const uint64_t segEnd = (next == IncompleteSegment || next > avail) ? uint64_t(size) : body + next;
            // Keeps the metadata within the segment, which also limits the buffer readMetadata
            // allocates to the size of the file.
            if (rawOffset > segEnd - body)
                return DDC_InvalidFileContent;
            const uint64_t rawStart = body + rawOffset;
            // Metadata has to come first, because placeRawData works from the list it updates. A
            // segment without metadata keeps the list and indexes of the one before and so has the
            // same chunk layout.
            if (toc & TocMetaData) {
                if (int rc = readMetadata(body, rawOffset, big, (toc & TocNewObjList) != 0); rc != DDC_NoError)
                    return rc;
            }
            if (toc & TocRawData) {
                if (int rc = placeRawData(rawStart, segEnd - rawStart, big); rc != DDC_NoError)
                    return rc;
            }
            pos = static_cast<qint64>(segEnd);
        }
        return DDC_NoError;
    }

private:
    // A short read counts as a failure, so callers never see a partly filled buffer as valid.
    bool readAt(uint64_t pos, void* dst, size_t n)
    {
        return m_dev.seek(static_cast<qint64>(pos))
            && m_dev.read(static_cast<char*>(dst), static_cast<qint64>(n)) == static_cast<qint64>(n);
    }

    // Finds or creates a group, so groups stand in the order of their first mention. A channel may
    // name its group before the group's own object appears; the properties of that object then go
    // to the same Group.
    Group& groupOf(const std::string& name)
    {
        auto it = m_groups.find(name);
        if (it != m_groups.end())
            return *it->second;
        auto g = std::make_unique<Group>();
        g->file = &m_file;
        g->name = name;
        Group& ref = *g;
        m_file.groups.push_back(std::move(g));
        m_groups.emplace(name, &ref);
        return ref;
    }

    // The key is the whole path, so channels of the same name in different groups stay apart.
    Channel& channelOf(const std::string& path, const std::string& group, const std::string& name)
    {
        auto it = m_channels.find(path);
        if (it != m_channels.end())
            return *it->second;
        Group& g = groupOf(group);
        auto c = std::make_unique<Channel>();
        c->group = &g;
        c->name = name;
        Channel& ref = *c;
        g.channels.push_back(std::move(c));
        m_channels.emplace(path, &ref);
        return ref;
    }

    int readMetadata(uint64_t at, uint64_t bytes, bool big, bool newList)
    {
        std::vector<unsigned char> meta;
        meta.resize(static_cast<size_t>(bytes));
        if (bytes > 0 && !readAt(at, meta.data(), meta.size()))
            return DDC_UnexpectedError;
        Cursor c(meta.data(), meta.size(), big);
        // Only the list is dropped. The channels keep their last index, so an object of the new
        // list may still repeat it with 0.
        if (newList)
            m_list.clear();
        // The count is tested against the smallest possible object, three 4-byte fields, before
        // the loop starts: with 100 bytes left, more than 8 objects are refused.
        const uint32_t objects = c.get<uint32_t>();
        // Each object takes at least its path length, index and property count.
        if (c.bad() || objects > c.left() / 12)
            return DDC_InvalidFileContent;
        std::vector<std::string> names;
        for (uint32_t i = 0; i < objects; ++i) {
            const std::string path = c.string();
            if (c.bad() || !splitPath(path, &names) || names.size() > 2)
                return DDC_InvalidFileContent;
            // The path "/" gives no names, so its properties go to the file itself.
            PropertyList* props = &m_file.props;
            Channel* channel = nullptr;
            if (names.size() == 1) {
                props = &groupOf(names[0]).props;
            } else if (names.size() == 2) {
                channel = &channelOf(path, names[0], names[1]);
                props = &channel->props;
            }
            // A failed read gives 0, which equals SameRawIndex. It can at most enlist a channel
            // again, as the check after the property count then ends the parse.
            const uint32_t index = c.get<uint32_t>();
            bool withData = false;
            if (index == NoRawData) {
            } else if (index == SameRawIndex) {
                // The values and bytes of the repeated index are those readIndex last stored in
                // the channel. A NoRawData entry in between does not erase them.
                if (!channel || !channel->hasIndex)
                    return DDC_InvalidFileContent;
                withData = true;
            } else {
                if (!channel)
                    return DDC_InvalidFileContent;
                if (int rc = readIndex(c, index, *channel); rc != DDC_NoError)
                    return rc;
                withData = true;
            }
            // Only channels enter the list, so placeRawData can follow the pointer of each entry.
            // A channel without data is entered as well, which turns off an entry carried over
            // from the segment before.
            if (channel)
                enlist(channel, withData);
            const uint32_t count = c.get<uint32_t>();
            // A property takes at least its name length and type.
            if (c.bad() || count > c.left() / 8)
                return DDC_InvalidFileContent;
            for (uint32_t k = 0; k < count; ++k) {
                std::string name = c.string();
                const uint32_t type = c.get<uint32_t>();
                DDCValue value;
                // When the type field itself was cut off, the cursor is bad and the type reads as
                // 0. Testing bad() here reports this as damaged content and not as an unsupported
                // type.
                if (!readProperty(c, type, &value))
                    return c.bad() ? DDC_InvalidFileContent : DDC_DataTypeNotSupported;
                if (c.bad())
                    return DDC_InvalidFileContent;
                // The name of a group or channel is its path.
                if (!names.empty() && name == "name")
                    continue;
                // A "name" property of the file object does get here, since its path holds no
                // name.
                props->put(name, std::move(value));
            }
        }
        return c.bad() ? DDC_InvalidFileContent : DDC_NoError;
    }

    // Reads what follows the length field: type, dimension and value count, and for strings the
    // total bytes. With the 4 bytes of the length itself this makes 4 + 4 + 4 + 8 = 20, or 28 for
    // strings. The channel is changed only after all checks have passed. 100 doubles give
    // indexValues 100 and indexBytes 800.
    int readIndex(Cursor& c, uint32_t length, Channel& ch)
    {
        const uint32_t type = c.get<uint32_t>();
        const uint32_t dimension = c.get<uint32_t>();
        const uint64_t values = c.get<uint64_t>();
        if (c.bad() || dimension != 1)
            return DDC_InvalidFileContent;
        uint64_t bytes = 0;
        if (type == uint32_t(TdsType::String)) {
            if (length != RawIndexLengthString)
                return DDC_InvalidFileContent;
            // For strings the size cannot be derived from the count, so it is stored. The check
            // below also guarantees that readStrings can subtract the offset table from the
            // chunk's bytes without wrapping.
            bytes = c.get<uint64_t>();
            // Every string has its 4-byte end offset.
            if (c.bad() || values > bytes / 4)
                return DDC_InvalidFileContent;
        } else {
            const size_t size = tdsTypeSize(type);
            DDCDataType dummy;
            if (size == 0 || !ddcTypeOf(type, &dummy))
                return DDC_DataTypeNotSupported;
            if (length != RawIndexLength)
                return DDC_InvalidFileContent;
            // Checked by division, since the product itself could overflow.
            if (values > std::numeric_limits<uint64_t>::max() / size)
                return DDC_InvalidFileContent;
            bytes = values * size;
        }
        // One stored type decodes all runs of a channel, so a later segment may not change it. 0
        // can serve as "not set", because the size check above rejects type code 0.
        if (ch.storedType != 0 && ch.storedType != type)
            return DDC_InvalidFileContent;
        if (ch.storedType == 0) {
            ch.storedType = type;
            ddcTypeOf(type, &ch.type);
        }
        ch.hasIndex = true;
        ch.indexValues = values;
        ch.indexBytes = bytes;
        return DDC_NoError;
    }

    // An existing entry is updated in place and keeps its position. The order of the list is the
    // order of the channels' data within a chunk, so moving an entry would shift the offsets of
    // the others.
    void enlist(Channel* ch, bool withData)
    {
        for (ListEntry& e : m_list) {
            if (e.channel == ch) {
                e.withData = withData;
                return;
            }
        }
        m_list.push_back({ ch, withData });
    }

    // Adds up one chunk from the listed channels, then gives each channel a run. With 100 doubles
    // (800 bytes) and 100 I16 (200 bytes) a chunk is 1000 bytes; 2500 bytes of raw data then hold
    // 2 chunks and the last 500 are ignored. The first run begins at start, the second at start +
    // 800, both with stride 1000.
    int placeRawData(uint64_t start, uint64_t size, bool big)
    {
        uint64_t chunk = 0;
        for (const ListEntry& e : m_list) {
            if (!e.withData)
                continue;
            if (e.channel->indexBytes > std::numeric_limits<uint64_t>::max() - chunk)
                return DDC_InvalidFileContent;
            chunk += e.channel->indexBytes;
        }
        // Listed channels may all be empty or without data; this also avoids a division by zero
        // below.
        if (chunk == 0)
            return DDC_NoError;
        // Whole chunks only: the rest of an unfinished segment is lost.
        const uint64_t chunks = size / chunk;
        if (chunks == 0)
            return DDC_NoError;
        uint64_t offset = start;
        for (const ListEntry& e : m_list) {
            if (!e.withData)
                continue;
            Channel& ch = *e.channel;
            // Runs without values are never recorded, because walkRange divides by the number of
            // values. The offset still moves past the channel's bytes below.
            if (ch.indexValues > 0) {
                const uint64_t total = ch.indexValues * chunks; // bounded by the file's size
                ch.runs.push_back({ offset, ch.indexValues, ch.indexBytes, chunk, chunks, big });
                ch.count += total;
            }
            offset += ch.indexBytes;
        }
        return DDC_NoError;
    }

    File& m_file;
    QIODevice& m_dev;
    std::unordered_map<std::string, Group*> m_groups;
    std::unordered_map<std::string, Channel*> m_channels;
    std::vector<ListEntry> m_list;
};

// A stored number as T, without undefined conversions: NaN gives 0, values beyond T's range
// its nearest end.
template <typename T, typename S> T convertNumber(S v)
{
    // Conversions to a floating type are plain casts and may lose precision.
    if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, S>) {
        return static_cast<T>(v);
    } else if constexpr (std::is_floating_point_v<S>) {
        if (std::isnan(v))
            return 0;
        // The limits are included because the largest T may not be exact in S: for int32_t the
        // float limit is 2147483648, one too many, and casting that value would be undefined.
        // Values between the limits are cut toward zero, so -1.7 gives -1.
        if (v <= static_cast<S>(std::numeric_limits<T>::lowest()))
            return std::numeric_limits<T>::lowest();
        if (v >= static_cast<S>(std::numeric_limits<T>::max()))
            return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    } else {
        using W = std::conditional_t<std::is_signed_v<S>, int64_t, uint64_t>;
        // Both sides are compared in 64 bits. The lower limit is tested as signed and the upper
        // one as unsigned only for positive values, so a negative number is not mistaken for a
        // huge one: int8_t -5 as uint8_t gives 0, and uint64_t 5000000000 as int32_t gives
        // 2147483647.
        const W w = static_cast<W>(v);
        if constexpr (std::is_signed_v<S>) {
            if (w < static_cast<int64_t>(std::numeric_limits<T>::lowest()))
                return std::numeric_limits<T>::lowest();
            if (w > 0 && static_cast<uint64_t>(w) > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
        } else {
            if (w > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                return std::numeric_limits<T>::max();
        }
        return static_cast<T>(w);
    }
}

// getValue copies the bytes, so src needs no alignment. dst must have room for n values.
template <typename T, typename S> void convertRun(const unsigned char* src, size_t n, bool big, T* dst)
{
    for (size_t i = 0; i < n; ++i)
        dst[i] = convertNumber<T>(getValue<S>(src + i * sizeof(S), big));
}

// Chooses the stored type once per block, so the loop over the values runs without a switch.
template <typename T> void convertFrom(uint32_t stored, const unsigned char* src, size_t n, bool big, T* dst)
{
    switch (static_cast<TdsType>(stored)) {
    case TdsType::I8:
        return convertRun<T, int8_t>(src, n, big, dst);
    case TdsType::I16:
        return convertRun<T, int16_t>(src, n, big, dst);
    case TdsType::I32:
        return convertRun<T, int32_t>(src, n, big, dst);
    case TdsType::I64:
        return convertRun<T, int64_t>(src, n, big, dst);
    case TdsType::U8:
        return convertRun<T, uint8_t>(src, n, big, dst);
    case TdsType::Boolean:
        for (size_t i = 0; i < n; ++i)
            dst[i] = static_cast<T>(src[i] != 0);
        return;
    case TdsType::U16:
        return convertRun<T, uint16_t>(src, n, big, dst);
    case TdsType::U32:
        return convertRun<T, uint32_t>(src, n, big, dst);
    case TdsType::U64:
        return convertRun<T, uint64_t>(src, n, big, dst);
    case TdsType::SingleFloat:
        return convertRun<T, float>(src, n, big, dst);
    case TdsType::DoubleFloat:
        return convertRun<T, double>(src, n, big, dst);
    // Leaves dst unwritten. readNumbersAs refuses strings and time stamps before it gets here.
    default:
        return;
    }
}

// Limits the buffer of one read however long the range is: 8192 doubles or 4096 time stamps at a
// time.
constexpr size_t ReadBufferBytes = 64 * 1024;

bool readAt(QIODevice& d, uint64_t pos, void* dst, size_t n)
{
    return d.seek(static_cast<qint64>(pos)) && d.read(static_cast<char*>(dst), static_cast<qint64>(n)) == qint64(n);
}

// Calls fn(position in the file, index of the first value in the chunk, values) for the stretches
// of the range [first, first + count) in file order.
template <typename Fn> int walkRange(const Channel& ch, uint64_t first, uint64_t count, Fn fn)
{
    // Written without first + count, which could wrap around. An empty range just behind the last
    // value is accepted.
    if (first > ch.count || count > ch.count - first)
        return DDC_InvalidArgument;
    for (const Run& r : ch.runs) {
        if (count == 0)
            break;
        const uint64_t inRun = r.values * r.chunks;
        // Skips whole runs and makes first relative to the next one.
        if (first >= inRun) {
            first -= inRun;
            continue;
        }
        // With 100 values per chunk and 3 chunks, first 250 and count 100 start at chunk 2, value
        // 50. That gives a stretch of 50 values, and the other 50 come from the start of the next
        // run.
        uint64_t k = first / r.values;
        uint64_t i = first % r.values;
        while (count > 0 && k < r.chunks) {
            const uint64_t n = std::min(r.values - i, count);
            if (int rc = fn(r, r.offset + k * r.stride, i, n); rc != DDC_NoError)
                return rc;
            count -= n;
            i = 0;
            ++k;
        }
        // Once a run has been used, the range goes on at the first value of the following one.
        first = 0;
    }
    return DDC_NoError;
}

template <typename T> int readNumbersAs(File& f, const Channel& ch, uint64_t first, size_t count, T* out)
{
    const size_t size = tdsTypeSize(ch.storedType);
    if (ch.type == DDC_String || ch.type == DDC_Timestamp)
        return DDC_ChannelDataTypeMismatch;
    // Settles the empty range before any run is looked at. A channel that never had an index has
    // size 0 but also count 0, so walkRange refuses a nonempty range before the division by size.
    if (count == 0)
        return first <= ch.count ? DDC_NoError : DDC_InvalidArgument;
    std::vector<unsigned char> buf;
    // out is captured by reference and moves on with each block, so stretches from different
    // chunks and segments land next to each other. After a failure the values read before it
    // remain in the caller's buffer.
    return walkRange(ch, first, count, [&](const Run& r, uint64_t chunkPos, uint64_t i, uint64_t n) {
        const size_t perRead = ReadBufferBytes / size;
        while (n > 0) {
            const size_t m = static_cast<size_t>(std::min<uint64_t>(n, perRead));
            buf.resize(m * size);
            if (!readAt(*f.in, chunkPos + i * size, buf.data(), buf.size()))
                return int(DDC_UnexpectedError);
            convertFrom(ch.storedType, buf.data(), m, r.bigEndian, out);
            out += m;
            i += m;
            n -= m;
        }
        return int(DDC_NoError);
    });
}

} // namespace

// file.in must be open. When this fails, the groups, channels and runs found up to that point stay
// in the file.
int readStructure(File& file)
{
    StructureReader r(file);
    return r.run();
}

// as names the element type of out, which must have room for count of them. It need not match the
// channel's type, since stored numbers are converted and limited to the range of the target.
int readNumeric(File& file, const Channel& channel, uint64_t first, size_t count, DDCDataType as, void* out)
{
    if (channel.inMemory) {
        if (channel.type == DDC_String || channel.type == DDC_Timestamp)
            return DDC_ChannelDataTypeMismatch;
        return readTdmMemoryNumbers(channel, first, count, as, out);
    }
    switch (as) {
    case DDC_UInt8:
        return readNumbersAs(file, channel, first, count, static_cast<uint8_t*>(out));
    case DDC_Int16:
        return readNumbersAs(file, channel, first, count, static_cast<int16_t*>(out));
    case DDC_Int32:
        return readNumbersAs(file, channel, first, count, static_cast<int32_t*>(out));
    case DDC_Float:
        return readNumbersAs(file, channel, first, count, static_cast<float*>(out));
    case DDC_Double:
        return readNumbersAs(file, channel, first, count, static_cast<double*>(out));
    default:
        return DDC_InvalidDataType;
    }
}

int readStrings(File& file, const Channel& channel, uint64_t first, size_t count, std::vector<std::string>& out)
{
    // Cleared before any check, so after an early error the caller does not find old strings; an
    // error later on leaves those read so far.
    out.clear();
    if (channel.type != DDC_String)
        return DDC_ChannelDataTypeMismatch;
    if (channel.inMemory) {
        if (first > channel.count || count > channel.count - first)
            return DDC_InvalidArgument;
        out.assign(
            channel.memoryStrings.begin() + qsizetype(first), channel.memoryStrings.begin() + qsizetype(first + count));
        return DDC_NoError;
    }
    // A chunk holds a table of end offsets and then the bytes of all strings. For "ab", "" and
    // "cde" the ends are 2, 2 and 5, and the text abcde follows 12 bytes after the chunk's start.
    return walkRange(channel, first, count, [&](const Run& r, uint64_t chunkPos, uint64_t i, uint64_t n) {
        // The end offsets of the strings before i .. i + n - 1, then their bytes.
        const uint64_t dataPos = chunkPos + 4 * r.values;
        const uint64_t dataBytes = r.bytes - 4 * r.values;
        uint32_t start = 0;
        // A string starts where the one before it ends, so reading from the middle needs one more
        // entry of the table. The first string of a chunk starts at 0.
        if (i > 0) {
            unsigned char b[4];
            if (!readAt(*file.in, chunkPos + 4 * (i - 1), b, 4))
                return int(DDC_UnexpectedError);
            start = getValue<uint32_t>(b, r.bigEndian);
        }
        std::vector<unsigned char> ends(static_cast<size_t>(4 * n));
        if (!readAt(*file.in, chunkPos + 4 * i, ends.data(), ends.size()))
            return int(DDC_UnexpectedError);
        for (uint64_t k = 0; k < n; ++k) {
            const uint32_t end = getValue<uint32_t>(ends.data() + 4 * k, r.bigEndian);
            // Ends must not decrease, or the unsigned difference below would wrap to a huge
            // length. The upper limit keeps the text within this channel's part of the chunk.
            if (end < start || end > dataBytes)
                return int(DDC_InvalidFileContent);
            std::string s(end - start, '\0');
            // Every nonempty string takes a seek and a read of its own.
            if (!s.empty() && !readAt(*file.in, dataPos + start, s.data(), s.size()))
                return int(DDC_UnexpectedError);
            out.push_back(std::move(s));
            start = end;
        }
        return int(DDC_NoError);
    });
}

int readTimestamps(File& file, const Channel& channel, uint64_t first, size_t count, DDCTimestamp* out)
{
    if (channel.type != DDC_Timestamp)
        return DDC_ChannelDataTypeMismatch;
    std::vector<unsigned char> buf;
    return walkRange(channel, first, count, [&](const Run& r, uint64_t chunkPos, uint64_t i, uint64_t n) {
        // A stored time stamp takes 16 bytes, 8 for the fractions and 8 for the seconds.
        const size_t perRead = ReadBufferBytes / 16;
        while (n > 0) {
            const size_t m = static_cast<size_t>(std::min<uint64_t>(n, perRead));
            buf.resize(m * 16);
            if (!readAt(*file.in, chunkPos + i * 16, buf.data(), buf.size()))
                return int(DDC_UnexpectedError);
            for (size_t k = 0; k < m; ++k) {
                TdmsTime t;
                t.fractions = getValue<uint64_t>(buf.data() + 16 * k, r.bigEndian);
                t.seconds = getValue<int64_t>(buf.data() + 16 * k + 8, r.bigEndian);
                // A time outside the years 1 .. 9999 ends the whole read with an error, whereas
                // readProperty replaces such a time with zeros and carries on.
                if (int rc = timeToComponents(t, out++); rc != DDC_NoError)
                    return rc;
            }
            i += m;
            n -= m;
        }
        return int(DDC_NoError);
    });
}

} // namespace qztdm
