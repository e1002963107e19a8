// The segment writer: one segment per append, the values written straight from the caller's array.
//
// Every segment carries a new object list (the objects of its own metadata): the objects that are
// new or whose properties changed since their last segment, with all properties of a new object
// and the changed ones of a known object, and the appended channel with its raw data index. So a
// segment never depends on the one before it, and a reader that stops after any whole segment has
// a consistent file.

#include "platform/tdm/qzTdmsObjects.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <type_traits>

namespace qztdm {

namespace {

std::atomic<size_t> g_peakBuffer { 0 };

// Conversion buffers of the raw data hold at most this many bytes.
constexpr size_t RawBufferBytes = 64 * 1024;

template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

void putValue(std::string& b, const DDCValue& value)
{
    std::visit(Overloaded {
                   [&](uint8_t v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::U8));
                       putLE(b, v);
                   },
                   [&](int16_t v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::I16));
                       putLE(b, v);
                   },
                   [&](int32_t v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::I32));
                       putLE(b, v);
                   },
                   [&](float v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::SingleFloat));
                       putLE(b, v);
                   },
                   [&](double v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::DoubleFloat));
                       putLE(b, v);
                   },
                   [&](const std::string& v) {
                       putLE<uint32_t>(b, uint32_t(TdsType::String));
                       putString(b, v);
                   },
                   [&](const DDCTimestamp& v) {
                       TdmsTime t; // the calls that store a time have checked it
                       timeFromComponents(v, &t);
                       putLE<uint32_t>(b, uint32_t(TdsType::TimeStamp));
                       putLE(b, t.fractions);
                       putLE(b, t.seconds);
                   },
               },
        value);
}

// The properties of an object: all of a new one, the changed ones of a known one.
void putProperties(std::string& b, const PropertyList& props, bool all)
{
    uint32_t n = 0;
    for (const Property& p : props.items())
        n += (all || p.dirty) ? 1 : 0;
    putLE(b, n);
    for (const Property& p : props.items()) {
        if (!all && !p.dirty)
            continue;
        putString(b, p.name);
        putValue(b, p.value);
    }
}

bool writeAll(QIODevice& d, const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const qint64 w = d.write(p, static_cast<qint64>(std::min<size_t>(n, size_t(1) << 30)));
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Fixed-size values: straight from the array on little-endian machines, else through a buffer.
template <typename T> bool writeNumbers(QIODevice& d, const T* values, size_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        return writeAll(d, values, count * sizeof(T));
    }
    std::string buf;
    buf.reserve(RawBufferBytes);
    for (size_t i = 0; i < count; ++i) {
        putLE(buf, values[i]);
        if (buf.size() + sizeof(T) > RawBufferBytes) {
            if (!writeAll(d, buf.data(), buf.size()))
                return false;
            buf.clear();
        }
    }
    return writeAll(d, buf.data(), buf.size());
}

// Strings: the end offset of every string, then the bytes of all of them.
bool writeStrings(QIODevice& d, const char* const* values, size_t count)
{
    std::string buf;
    buf.reserve(RawBufferBytes);
    auto flushIfFull = [&](size_t next) {
        if (buf.size() + next <= RawBufferBytes)
            return true;
        const bool ok = writeAll(d, buf.data(), buf.size());
        buf.clear();
        return ok;
    };
    uint32_t end = 0;
    for (size_t i = 0; i < count; ++i) {
        end += static_cast<uint32_t>(values[i] ? std::strlen(values[i]) : 0);
        if (!flushIfFull(4))
            return false;
        putLE(buf, end);
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t n = values[i] ? std::strlen(values[i]) : 0;
        if (n >= RawBufferBytes) {
            if (!flushIfFull(RawBufferBytes) || !writeAll(d, values[i], n))
                return false;
            continue;
        }
        if (!flushIfFull(n))
            return false;
        putBytes(buf, values[i], n);
    }
    return writeAll(d, buf.data(), buf.size());
}

bool writeTimestamps(QIODevice& d, const DDCTimestamp* values, size_t count)
{
    std::string buf;
    buf.reserve(RawBufferBytes);
    for (size_t i = 0; i < count; ++i) {
        TdmsTime t;
        timeFromComponents(values[i], &t); // checked by the caller
        putLE(buf, t.fractions);
        putLE(buf, t.seconds);
        if (buf.size() + 16 > RawBufferBytes) {
            if (!writeAll(d, buf.data(), buf.size()))
                return false;
            buf.clear();
        }
    }
    return writeAll(d, buf.data(), buf.size());
}

bool anyObjectPending(const File& f)
{
    if (!f.inFile || f.props.anyDirty())
        return true;
    for (const auto& g : f.groups) {
        if (!g->inFile || g->props.anyDirty())
            return true;
        for (const auto& c : g->channels) {
            if (!c->inFile || c->props.anyDirty())
                return true;
        }
    }
    return false;
}

void markAllWritten(File& f)
{
    f.inFile = true;
    f.props.clearDirty();
    for (auto& g : f.groups) {
        g->inFile = true;
        g->props.clearDirty();
        for (auto& c : g->channels) {
            c->inFile = true;
            c->props.clearDirty();
        }
    }
}

// Writes one segment. `dataChannel` (may be null) gets a raw data index of `valueCount` values
// and `rawBytes` bytes, which `writeRaw` then writes.
int writeSegment(File& f, const Channel* dataChannel, uint64_t valueCount, uint64_t rawBytes,
    const std::function<bool(QIODevice&)>& writeRaw)
{
    if (f.failed)
        return DDC_CouldNotSaveFile;
    std::string seg(LeadInSize, '\0');
    putLE<uint32_t>(seg, 0); // object count, filled in below
    uint32_t objects = 0;
    if (!f.inFile || f.props.anyDirty()) {
        putString(seg, "/");
        putLE(seg, NoRawData);
        putProperties(seg, f.props, !f.inFile);
        ++objects;
    }
    for (const auto& g : f.groups) {
        if (!g->inFile || g->props.anyDirty()) {
            putString(seg, groupPath(g->name));
            putLE(seg, NoRawData);
            putProperties(seg, g->props, !g->inFile);
            ++objects;
        }
        for (const auto& c : g->channels) {
            const bool withData = c.get() == dataChannel;
            if (!withData && c->inFile && !c->props.anyDirty())
                continue;
            putString(seg, channelPath(g->name, c->name));
            if (withData) {
                const bool isString = c->type == DDC_String;
                putLE(seg, isString ? RawIndexLengthString : RawIndexLength);
                putLE(seg, static_cast<uint32_t>(tdsTypeOf(c->type)));
                putLE<uint32_t>(seg, 1); // array dimension
                putLE(seg, valueCount);
                if (isString)
                    putLE(seg, rawBytes);
            } else {
                putLE(seg, NoRawData);
            }
            putProperties(seg, c->props, !c->inFile);
            ++objects;
        }
    }
    const uint64_t metaBytes = seg.size() - LeadInSize;
    std::string lead;
    putBytes(lead, SegmentTag, 4);
    putLE<uint32_t>(lead, TocMetaData | TocNewObjList | (dataChannel ? TocRawData : 0));
    putLE(lead, FormatVersion);
    putLE<uint64_t>(lead, metaBytes + rawBytes);
    putLE<uint64_t>(lead, metaBytes);
    std::memcpy(seg.data(), lead.data(), LeadInSize);
    std::string count;
    putLE(count, objects);
    std::memcpy(seg.data() + LeadInSize, count.data(), 4);
    // Fixed-size values go out straight from the caller's array on little-endian machines; the
    // others pass through one conversion buffer.
    const bool converted = dataChannel
        && (dataChannel->type == DDC_String || dataChannel->type == DDC_Timestamp
            || std::endian::native != std::endian::little);
    notePeakBuffer(seg.size() + (converted ? RawBufferBytes : 0));

    QIODevice& out = *f.out;
    errno = 0;
    if (!writeAll(out, seg.data(), seg.size()) || (dataChannel && !writeRaw(out))) {
        noteWriteFailure(f, errno);
        return DDC_CouldNotSaveFile;
    }
    markAllWritten(f);
    f.segmentWritten = true;
    return DDC_NoError;
}

} // namespace

void noteWriteFailure(File& f, int error)
{
    f.failed = true;
    if (!f.failureCause.empty())
        return;
    // The errno of the write tells the cause (a full disk, a size limit); the device's own text
    // is at times only "Unknown error".
    if (error != 0)
        f.failureCause = std::strerror(error);
    else if (f.out)
        f.failureCause = f.out->errorString().toStdString();
}

void notePeakBuffer(size_t bytes)
{
    size_t seen = g_peakBuffer.load(std::memory_order_relaxed);
    while (bytes > seen && !g_peakBuffer.compare_exchange_weak(seen, bytes, std::memory_order_relaxed)) { }
}

size_t peakSegmentBufferBytes()
{
    return g_peakBuffer.load(std::memory_order_relaxed);
}

void resetPeakSegmentBufferBytes()
{
    g_peakBuffer.store(0, std::memory_order_relaxed);
}

int writeValuesSegment(File& file, Channel& channel, const void* values, size_t count)
{
    if (count == 0)
        return DDC_NoError;
    uint64_t rawBytes = 0;
    std::function<bool(QIODevice&)> raw;
    switch (channel.type) {
    case DDC_String: {
        const auto* s = static_cast<const char* const*>(values);
        uint64_t text = 0;
        for (size_t i = 0; i < count; ++i)
            text += s[i] ? std::strlen(s[i]) : 0;
        // String offsets are 32-bit: one segment holds at most 4 GiB of text.
        if (text > UINT32_MAX)
            return DDC_InvalidArgument;
        rawBytes = 4 * uint64_t(count) + text;
        raw = [s, count](QIODevice& d) { return writeStrings(d, s, count); };
        break;
    }
    case DDC_Timestamp: {
        const auto* t = static_cast<const DDCTimestamp*>(values);
        for (size_t i = 0; i < count; ++i) {
            TdmsTime check;
            if (int rc = timeFromComponents(t[i], &check); rc != DDC_NoError)
                return rc;
        }
        rawBytes = 16 * uint64_t(count);
        raw = [t, count](QIODevice& d) { return writeTimestamps(d, t, count); };
        break;
    }
    case DDC_UInt8:
        rawBytes = count;
        raw = [values, count](QIODevice& d) { return writeNumbers(d, static_cast<const uint8_t*>(values), count); };
        break;
    case DDC_Int16:
        rawBytes = 2 * uint64_t(count);
        raw = [values, count](QIODevice& d) { return writeNumbers(d, static_cast<const int16_t*>(values), count); };
        break;
    case DDC_Int32:
        rawBytes = 4 * uint64_t(count);
        raw = [values, count](QIODevice& d) { return writeNumbers(d, static_cast<const int32_t*>(values), count); };
        break;
    case DDC_Float:
        rawBytes = 4 * uint64_t(count);
        raw = [values, count](QIODevice& d) { return writeNumbers(d, static_cast<const float*>(values), count); };
        break;
    case DDC_Double:
        rawBytes = 8 * uint64_t(count);
        raw = [values, count](QIODevice& d) { return writeNumbers(d, static_cast<const double*>(values), count); };
        break;
    }
    const int rc = writeSegment(file, &channel, count, rawBytes, raw);
    if (rc == DDC_NoError)
        channel.count += count;
    return rc;
}

int writeRemainingMetadata(File& file)
{
    if (file.segmentWritten && !anyObjectPending(file))
        return file.failed ? DDC_CouldNotSaveFile : DDC_NoError;
    return writeSegment(file, nullptr, 0, 0, {});
}

} // namespace qztdm
