/*
 * Reads and writes curve files: a magic text followed by records, each a type, for sample data a
 * channel index, a length and a body. When writing, each channel gives a header and then its
 * samples, split at NaN runs into gap records and data blocks, packed wherever that restores the
 * values exactly. When reading, the records are walked in file order, samples are gathered per
 * channel within limits on count and expansion, and the channels are built at the end. ApdFile
 * ties this to a path: what is written stays in memory until Close puts it on disk.
 */
#include "platform/curvekit/qzcApdFile.h"

#include "platform/curvekit/qzcByteIO.h"
#include "platform/curvekit/qzcError.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>

namespace qzc {

void throwCorrupt(const QString& what)
{
    throw qzc::ReadError(QStringLiteral("Beschädigte Kurvendatei: %1").arg(what));
}

namespace apd {

bool isDataBlock(uint8_t t)
{
    switch (t) {
    case XByteScaled:
    case YByteScaled:
    case XInt16Scaled:
    case YInt16Scaled:
    case XInt32Scaled:
    case YInt32Scaled:
    case XFloat:
    case YFloat:
    case XDouble:
    case YDouble:
    case XDeltaPacked:
    case YDeltaPacked:
    case XPacked:
    case YPacked:
        return true;
    default:
        return false;
    }
}

bool hasChannelIndex(uint8_t t)
{
    return isDataBlock(t) || t == Gap;
}

// X blocks have odd type numbers and y blocks even ones; a new block type must keep to this, or
// its samples land on the wrong axis.
bool isXBlock(uint8_t t)
{
    return isDataBlock(t) && (t % 2 == 1);
}

} // namespace apd

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^31 - 2, so a packed value needs at most 31 bits, within the 32 the reader accepts.
constexpr double kQMax = 2147483646.0;
constexpr size_t kPartSamples = size_t(1) << 20; // runs longer than this are split into parts
// Beyond 16 parts of 2^20 samples the parts grow longer instead of more numerous.
constexpr int kMaxParts = 16;

// Lengths up to 65534 take two bytes. 65535 is the marker that a four-byte length follows, so a
// length of exactly 65535 already uses the long form, as ApdReader::next expects.
void writeLength(ByteSink& s, uint64_t len)
{
    if (len <= 65534) {
        s.u16(uint32_t(len));
        return;
    }
    if (len > 0xFFFFFFFFu)
        throw qzc::WriteError(QStringLiteral("Datensatz zu groß für das Kurvenformat"));
    s.u16(65535);
    s.u32(uint32_t(len));
}

// Same idea as writeLength with one byte: 254 is written as itself, 255 as the marker 255 followed
// by two bytes.
void writeShortIndex(ByteSink& s, int index)
{
    if (index < 0 || index > 65535)
        throw qzc::WriteError(QStringLiteral("Kanalindex %1 außerhalb des gültigen Bereichs").arg(index));
    if (index <= 254) {
        s.u8(uint32_t(index));
    } else {
        s.u8(255);
        s.u16(uint32_t(index));
    }
}

// Bits needed for the largest step count: 5 needs 3, since 4 is not above 5 but 8 is. Never 0,
// because 0 bits marks a block of equal values.
int bitsFor(uint64_t maxq)
{
    int b = 0;
    while (b < 32 && (uint64_t(1) << b) <= maxq)
        ++b;
    return std::max(b, 1);
}

// A bit-packed block: values are offset + q * scale.
struct Packed {
    double scale = 0, offset = 0;
    // 0 means that every value equals offset and no bits are stored.
    int bits = 0;
    std::vector<uint32_t> q; // empty for 0 bits
};

// Finds a scale and offset that give back every value exactly.
bool tryQuantise(const double* v, size_t n, Packed& p)
{
    if (n == 0)
        return false;
    double lo = v[0], hi = v[0];
    for (size_t i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    // Catches infinities and a NaN in first place; a later NaN slips through min and max and fails
    // the comparison in the last loop.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return false;
    p.offset = lo;
    // Equal values need no bits at all, only the offset.
    if (lo == hi) {
        p.scale = 0;
        p.bits = 0;
        p.q.clear();
        return true;
    }
    // The smallest non-zero difference between neighbours serves as the scale. For 1, 1.5, 3 it is
    // 0.5, giving q = 0, 1, 4 in 3 bits.
    double step = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < n; ++i) {
        const double d = std::fabs(v[i] - v[i - 1]);
        if (d > 0 && d < step)
            step = d;
    }
    if (!(step > 0) || !std::isfinite(step) || (hi - lo) / step > kQMax)
        return false;
    p.scale = step;
    p.q.resize(n);
    uint32_t maxq = 0;
    for (size_t i = 0; i < n; ++i) {
        const double q = std::round((v[i] - lo) / step);
        // One value off the grid rejects the whole attempt: 0, 2, 5 has step 2, and 5 would come
        // back as 6. Without this check packing would silently change samples.
        if (q < 0 || q > kQMax || lo + q * step != v[i])
            return false;
        p.q[i] = uint32_t(q);
        maxq = std::max(maxq, p.q[i]);
    }
    p.bits = bitsFor(maxq);
    return true;
}

// Differences of consecutive values, checked by summing them up as a reader does.
bool tryDelta(const double* v, size_t n, Packed& p)
{
    // Pays off where the slope varies little: 0, 1, 3, 6 has the differences 1, 2, 3, stored as q
    // = 0, 1, 2 in 2 bits.
    if (n < 2)
        return false;
    std::vector<double> d(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        d[i] = v[i + 1] - v[i];
    if (!tryQuantise(d.data(), d.size(), p))
        return false;
    // Exact differences are not enough, since rounding can add up along the sum. This must stay
    // the same arithmetic, in the same order, as in unpackBits.
    double w = v[0];
    for (size_t i = 0; i < d.size(); ++i) {
        const double diff = p.bits == 0 ? p.offset : p.offset + double(p.q[i]) * p.scale;
        w = w + diff;
        if (w != v[i + 1])
            return false;
    }
    return true;
}

// Rounds up to whole bytes: 5 values of 3 bits are 15 bits, so 2 bytes.
size_t packedBytes(size_t count, int bits)
{
    return size_t((uint64_t(count) * uint64_t(bits) + 7) / 8);
}

// Reverses packBits, highest bit first. With delta it puts out start and then count running sums,
// so count + 1 values. It does not check the end of src: the caller must have made sure that
// packedBytes(count, bits) bytes are there.
void unpackBits(const uint8_t* src, uint64_t count, int bits, double scale, double offset, std::vector<double>& out,
    bool delta, double start)
{
    uint64_t acc = 0;
    int have = 0;
    const uint64_t mask = bits >= 64 ? ~uint64_t(0) : ((uint64_t(1) << bits) - 1);
    double w = start;
    if (delta)
        out.push_back(start);
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t q = 0;
        if (bits > 0) {
            // With at most 32 bits per value no more than 39 unread bits are held, so the 64-bit
            // store is wide enough; used bits above them are masked off.
            while (have < bits) {
                acc = (acc << 8) | *src++;
                have += 8;
            }
            q = (acc >> (have - bits)) & mask;
            have -= bits;
        }
        const double value = offset + double(q) * scale;
        if (delta) {
            w = w + value;
            out.push_back(w);
        } else {
            out.push_back(value);
        }
    }
}

void checkRoom(uint64_t count, int64_t room)
{
    // The sign is tested first, because a negative room cast to unsigned would look huge.
    if (room < 0 || count > uint64_t(room))
        throwCorrupt(QStringLiteral("zu viele Messwerte in einem Kanal"));
}

// Gaps and constant blocks take a few bytes however many samples they claim, so the file size does
// not limit them by itself; this separate budget does.
void checkExpandRoom(uint64_t count, int64_t room)
{
    if (room < 0 || count > uint64_t(room))
        throwCorrupt(QStringLiteral("mehr Lücken und konstante Werte, als eine Datei dieser Größe enthalten kann"));
}

} // namespace

// Packs highest bit first, without padding between values: 5 and 3 in 3 bits each give 101011,
// filled up on the right to the byte 0xAC.
QByteArray packBits(const uint32_t* q, size_t count, int bits)
{
    QByteArray out(qsizetype(packedBytes(count, bits)), '\0');
    if (bits == 0)
        return out;
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    uint64_t acc = 0;
    int have = 0;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    for (size_t i = 0; i < count; ++i) {
        acc = (acc << bits) | (uint64_t(q[i]) & mask);
        have += bits;
        // Leaves at most 7 bits behind, so the store cannot overflow with the next value.
        while (have >= 8) {
            *dst++ = uint8_t(acc >> (have - 8));
            have -= 8;
        }
    }
    if (have > 0)
        *dst = uint8_t(acc << (8 - have));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Reading

ApdReader::ApdReader(QByteArray data)
    : m_data(std::move(data))
{
    // The size comes first so that the comparison stays inside the data.
    if (m_data.size() < apd::kMagicSize || std::memcmp(m_data.constData(), apd::kMagic, apd::kMagicSize) != 0)
        throw qzc::ReadError(QStringLiteral("Die Datei ist keine Kurvendatei (Kennung \"DAZEDE-APD\" fehlt)"));
}

// Reads only the head of a record and notes where its body lies, then moves on past the body.
// Callers can therefore ignore a type they do not know. Returns false at the end of the data.
bool ApdReader::next(ApdRecord& rec)
{
    if (m_pos >= m_data.size())
        return false;
    ByteCursor c(QByteArrayView(m_data.constData() + m_pos, m_data.size() - m_pos));
    rec = {};
    rec.type = c.u8();
    if (apd::hasChannelIndex(rec.type)) {
        const uint8_t b = c.u8();
        rec.channel = b == 255 ? int(c.u16()) : int(b);
    }
    uint64_t len = c.u16();
    if (len == 65535)
        len = c.u32();
    // Checked before the position moves, so a record handed out lies wholly inside the data.
    if (len > c.left())
        throwCorrupt(QStringLiteral("Datensatz vom Typ %1 länger als die Datei").arg(rec.type));
    rec.offset = m_pos + qsizetype(c.pos());
    rec.length = qsizetype(len);
    m_pos = rec.offset + rec.length;
    return true;
}

// Counterpart of encodeChannelHeader; the fields must be read in exactly the order they are
// written there. Returns the channel index that data records refer to.
int decodeChannelHeader(QByteArrayView body, Channel& ch)
{
    ByteCursor c(body);
    const int index = c.i16();
    c.i16(); // the index again
    // The declarators run from left to right, which keeps the reads in file order; as arguments of
    // one call their order would not be fixed.
    const QString name = c.str8(), group = c.str8(), comment = c.str8(), xUnit = c.str8(), yUnit = c.str8();
    const uint32_t color = c.u32();
    const int type = c.u8();
    const int storage = c.u8();
    const double start = c.f64();
    if (type != VERURI_CHANNEL_X_T && type != VERURI_CHANNEL_X_Y)
        throwCorrupt(QStringLiteral("unbekannter Kanaltyp %1").arg(type));
    ch = Channel();
    ch.SetType(type);
    ch.SetName(name);
    ch.SetGroup(group);
    ch.SetComment(comment);
    ch.SetXUnit(xUnit);
    ch.SetYUnit(yUnit);
    ch.SetColor(color);
    ch.SetSaveDataType(storage);
    // Times that are no number or lie outside the calendar are damage: nothing can place samples there.
    if (!isCalendarDateTime(start))
        throwCorrupt(QStringLiteral("Startzeit des Kanals %1 ist kein gültiges Datum").arg(index));
    ch.SetStartDateTime(start);
    // Only equidistant channels carry spacing and offset here; the others have their x values in
    // data blocks.
    if (type == VERURI_CHANNEL_X_T) {
        const double delta = c.f64(), offset = c.f64();
        if (!std::isfinite(delta) || !std::isfinite(offset))
            throwCorrupt(QStringLiteral("Abstand oder Versatz der x-Werte des Kanals %1 ist keine Zahl").arg(index));
        ch.SetXDelta(delta);
        ch.SetXOffset(offset);
    }
    return index;
}

// Appends the samples of one block to out, after checking their number against room. Returns how
// many of them must be charged to expandRoom: all samples of a 0-bit block, otherwise 0, as the
// others take up space in the file.
int64_t decodeDataBlock(uint8_t type, QByteArrayView body, std::vector<double>& out, int64_t room, int64_t expandRoom)
{
    ByteCursor c(body);
    switch (type) {
    case apd::XByteScaled:
    case apd::YByteScaled:
    case apd::XInt16Scaled:
    case apd::YInt16Scaled:
    case apd::XInt32Scaled:
    case apd::YInt32Scaled: {
        const double scale = c.f64(), offset = c.f64();
        // Relies on the type numbers rising from byte over 16-bit to 32-bit blocks.
        const size_t w = type <= apd::YByteScaled ? 1 : type <= apd::YInt16Scaled ? 2 : 4;
        if (c.left() % w != 0)
            throwCorrupt(QStringLiteral("Datenblock mit unvollständigem Wert"));
        const size_t n = c.left() / w;
        checkRoom(n, room);
        out.reserve(out.size() + n);
        for (size_t i = 0; i < n; ++i) {
            // Bytes are unsigned, while 32-bit values are cast to signed. With scale 0.5 and
            // offset 10 a stored byte 4 gives 12.
            const double q = w == 1 ? double(c.u8()) : w == 2 ? double(c.i16()) : double(int32_t(c.u32()));
            out.push_back(offset + q * scale);
        }
        return 0;
    }
    case apd::XFloat:
    case apd::YFloat: {
        if (c.left() % 4 != 0)
            throwCorrupt(QStringLiteral("Datenblock mit unvollständigem Wert"));
        const size_t n = c.left() / 4;
        checkRoom(n, room);
        out.reserve(out.size() + n);
        for (size_t i = 0; i < n; ++i)
            out.push_back(double(c.f32()));
        return 0;
    }
    case apd::XDouble:
    case apd::YDouble: {
        if (c.left() % 8 != 0)
            throwCorrupt(QStringLiteral("Datenblock mit unvollständigem Wert"));
        const size_t n = c.left() / 8;
        checkRoom(n, room);
        const size_t at = out.size();
        out.resize(at + n);
        for (size_t i = 0; i < n; ++i)
            out[at + i] = c.f64();
        return 0;
    }
    case apd::XDeltaPacked:
    case apd::YDeltaPacked:
    case apd::XPacked:
    case apd::YPacked: {
        // The two delta types are numbered below the two plain packed ones.
        const bool delta = type <= apd::YDeltaPacked;
        const uint64_t count = c.u32();
        const double scale = c.f64(), offset = c.f64();
        const double start = delta ? c.f64() : 0.0;
        const int bits = c.u8();
        if (bits > 32)
            throwCorrupt(QStringLiteral("%1 Bit je Wert").arg(bits));
        const uint64_t need = (count * uint64_t(bits) + 7) / 8; // 64 bits: count * bits may pass 2^32
        // This is the bounds check unpackBits depends on.
        if (need > c.left())
            throwCorrupt(QStringLiteral("gepackter Datenblock länger als der Datensatz"));
        // A delta block stores its first sample apart from the counted differences.
        const uint64_t values = count + (delta ? 1 : 0);
        checkRoom(values, room);
        // Such a block has a body of 21 or 29 bytes, yet its count could claim billions of
        // samples.
        if (bits == 0)
            checkExpandRoom(values, expandRoom);
        // Reserved only after the checks, so a false count cannot cause a huge allocation.
        out.reserve(out.size() + size_t(values));
        unpackBits(c.here(), count, bits, scale, offset, out, delta, start);
        return bits == 0 ? int64_t(values) : 0;
    }
    default:
        throwCorrupt(QStringLiteral("unbekannter Datenblock vom Typ %1").arg(type));
    }
}

namespace {

// Collects the samples of all channels in one pass, because blocks of different channels may
// alternate. A channel's header must come before its data. The map is sorted, so the channels come
// out by index whatever the order of their headers.
ChannelArray readChannels(ApdReader& reader, const ApdLimits& limits)
{
    struct Pending {
        Channel ch;
        std::vector<double> xs, ys;
    };
    std::map<int, Pending> pending;
    int64_t total = 0; // samples of all channels so far
    const int64_t fileBytes = int64_t(reader.data().size());
    // One budget for the whole file, shared by all channels and growing with the file size above a
    // fixed floor.
    int64_t expandRoom = std::max(limits.expandFloor, fileBytes * limits.expandPerByte);
    // The tighter of two limits: what this list may still take and what the whole file may. x and
    // y values both count towards the total.
    const auto room = [&](const std::vector<double>& v) {
        return std::min(limits.maxSamplesPerChannel - int64_t(v.size()), limits.maxSamplesTotal - total);
    };
    const auto decode = [&](std::vector<double>& v, const ApdRecord& r) {
        const size_t before = v.size();
        expandRoom -= decodeDataBlock(r.type, reader.body(r), v, room(v), expandRoom);
        total += int64_t(v.size() - before);
    };
    ApdRecord rec;
    reader.rewind();
    while (reader.next(rec)) {
        if (rec.type == apd::ChannelHeader) {
            Channel ch;
            const int index = decodeChannelHeader(reader.body(rec), ch);
            if (pending.count(index))
                throwCorrupt(QStringLiteral("Kanal %1 doppelt").arg(index));
            pending[index].ch = std::move(ch);
            continue;
        }
        if (!apd::hasChannelIndex(rec.type))
            continue; // settings and records of other kinds
        auto it = pending.find(rec.channel);
        if (it == pending.end())
            throwCorrupt(QStringLiteral("Daten für unbekannten Kanal %1").arg(rec.channel));
        Pending& p = it->second;
        // Missing samples become NaN in y only; the x values of a channel with its own x list come
        // from its x blocks, also for the gap.
        if (rec.type == apd::Gap) {
            ByteCursor c(reader.body(rec));
            const uint64_t missing = c.u32();
            checkRoom(missing, room(p.ys));
            checkExpandRoom(missing, expandRoom);
            p.ys.resize(p.ys.size() + size_t(missing), kNaN);
            total += int64_t(missing);
            expandRoom -= int64_t(missing);
            continue;
        }
        if (apd::isXBlock(rec.type)) {
            if (p.ch.Type() != VERURI_CHANNEL_X_Y)
                throwCorrupt(QStringLiteral("x-Werte für den äquidistanten Kanal %1").arg(rec.channel));
            decode(p.xs, rec);
        } else {
            decode(p.ys, rec);
        }
    }
    ChannelArray arr;
    for (auto& [index, p] : pending) {
        auto ch = std::make_shared<Channel>(std::move(p.ch));
        ch->setSamples(std::move(p.xs), std::move(p.ys));
        arr.AppendChannel(std::move(ch));
    }
    return arr;
}

} // namespace

// The array is assigned only once everything has been read, so a damaged file leaves it as it was.
void readChannelArray(ApdReader& reader, ChannelArray& arr, const ApdLimits& limits)
{
    try {
        arr = readChannels(reader, limits);
    } catch (const std::bad_alloc&) {
        throw qzc::ReadError(QStringLiteral("Die Kanäle der Kurvendatei passen nicht in den Arbeitsspeicher"));
    }
}

// Looks at record heads only; damage inside a body goes unnoticed here.
int countObjects(ApdReader& reader)
{
    int n = 0;
    ApdRecord rec;
    reader.rewind();
    while (reader.next(rec))
        n += rec.type == 1 || rec.type == apd::ChannelHeader || rec.type == 67;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Writing

ApdWriter::ApdWriter()
{
    m_out.append(apd::kMagic, apd::kMagicSize);
}

// Only for types without a channel index. The reader decides by hasChannelIndex whether an index
// follows, so a data block written this way would have its length taken for one.
void ApdWriter::writeRecord(uint8_t type, QByteArrayView body)
{
    ByteSink s;
    s.u8(type);
    writeLength(s, uint64_t(body.size()));
    m_out.append(s.out);
    m_out.append(body.data(), body.size());
}

void ApdWriter::writeChannelRecord(uint8_t type, int channel, QByteArrayView body)
{
    ByteSink s;
    s.u8(type);
    writeShortIndex(s, channel);
    writeLength(s, uint64_t(body.size()));
    m_out.append(s.out);
    m_out.append(body.data(), body.size());
}

QByteArray encodeChannelHeader(int index, const Channel& ch)
{
    // Tighter than writeShortIndex, because the header stores the index as a signed 16-bit number.
    if (index < 0 || index > 32767)
        throw qzc::WriteError(QStringLiteral("Kanalindex %1 außerhalb des gültigen Bereichs").arg(index));
    ByteSink s;
    s.i16(index);
    s.i16(index);
    s.str8(ch.Name());
    s.str8(ch.Group());
    s.str8(ch.Comment());
    s.str8(ch.XUnit());
    s.str8(ch.YUnit());
    s.u32(ch.Color());
    s.u8(uint32_t(ch.Type()));
    s.u8(uint32_t(ch.SaveDataType()));
    s.f64(ch.StartDateTime());
    if (ch.Type() == VERURI_CHANNEL_X_T) {
        s.f64(ch.XDelta());
        s.f64(ch.XOffset());
    }
    return s.out;
}

void ApdWriter::writeChannelHeader(int index, const Channel& ch)
{
    writeRecord(apd::ChannelHeader, encodeChannelHeader(index, ch));
}

// Writes one run in parts, each with its own scale and offset, so each part may end up in a
// different block type.
void ApdWriter::writeRun(int index, bool xValues, const double* v, size_t n, int saveType)
{
    // 3,000,000 samples give 3 parts of 1,000,000 each; the division rounds up so that no rest is
    // left over.
    const size_t parts = n > kPartSamples ? std::min<size_t>(kMaxParts, (n + kPartSamples - 1) / kPartSamples) : 1;
    const size_t per = (n + parts - 1) / parts;
    for (size_t at = 0; at < n; at += per) {
        const size_t m = std::min(per, n - at);
        const double* p = v + at;
        Packed quant, delta;
        const bool haveQ = tryQuantise(p, m, quant);
        const bool haveD = tryDelta(p, m, delta);
        // 21 bytes are the count (4), scale and offset (16) and bit width (1); delta adds 8 for
        // the first value. For 0, 1, ... 999 plain packing takes 21 + 1250 bytes, delta only 29,
        // as all differences are equal. A failed attempt gets the largest size and so loses.
        const size_t qBytes = haveQ ? 21 + packedBytes(m, quant.bits) : SIZE_MAX;
        const size_t dBytes = haveD ? 29 + packedBytes(m - 1, delta.bits) : SIZE_MAX;
        ByteSink s;
        if (haveQ || haveD) {
            const bool useDelta = dBytes < qBytes;
            const Packed& k = useDelta ? delta : quant;
            const size_t count = useDelta ? m - 1 : m;
            s.u32(uint32_t(count));
            s.f64(k.scale);
            s.f64(k.offset);
            if (useDelta)
                s.f64(p[0]);
            s.u8(uint32_t(k.bits));
            if (k.bits > 0)
                s.out.append(packBits(k.q.data(), count, k.bits));
            const uint8_t type = useDelta ? (xValues ? apd::XDeltaPacked : apd::YDeltaPacked)
                                          : (xValues ? apd::XPacked : apd::YPacked);
            writeChannelRecord(type, index, s.out);
        } else if (!xValues && saveType == VERURI_DATA_FLOAT) {
            // Reached only when exact packing failed; here values are rounded to single precision,
            // as the channel's storage type asks.
            for (size_t i = 0; i < m; ++i)
                s.f32(float(p[i]));
            writeChannelRecord(apd::YFloat, index, s.out);
        } else {
            for (size_t i = 0; i < m; ++i)
                s.f64(p[i]);
            writeChannelRecord(xValues ? apd::XDouble : apd::YDouble, index, s.out);
        }
    }
}

// Writes all x values first, then y cut into alternating runs: 1, 2, NaN, NaN, 3 becomes a block
// of 2, a gap of 2 and a block of 1. The reader appends them in this order, which restores each
// sample's position.
void ApdWriter::writeChannelData(int index, const Channel& ch)
{
    const size_t n = size_t(ch.length());
    if (n == 0)
        return;
    if (ch.Type() == VERURI_CHANNEL_X_Y)
        writeRun(index, true, ch.xData(), n, VERURI_DATA_DOUBLE);
    const double* y = ch.yData();
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && std::isnan(y[j]))
            ++j;
        if (j > i) {
            for (size_t g = i; g < j;) { // a gap record counts at most 2^32 - 1 samples
                const uint64_t missing = std::min<uint64_t>(j - g, 0xFFFFFFFFu);
                ByteSink s;
                s.u32(uint32_t(missing));
                writeChannelRecord(apd::Gap, index, s.out);
                g += size_t(missing);
            }
            i = j;
            continue;
        }
        // y[i] is a number at this point, so the run holds at least one sample and the loop moves
        // on.
        while (j < n && !std::isnan(y[j]))
            ++j;
        writeRun(index, false, y + i, j - i, ch.SaveDataType());
        i = j;
    }
}

// The position in the array becomes the channel index, and each header goes before its data, as
// readChannels requires.
void ApdWriter::writeChannelArray(const ChannelArray& arr)
{
    for (int i = 0; i < arr.Count(); ++i) {
        writeChannelHeader(i, *arr.Item(i));
        writeChannelData(i, *arr.Item(i));
    }
}

// ---------------------------------------------------------------------------------------------
// The file object

ApdFile::ApdFile() = default;
// Does not save: records given to the writer reach the disk only through Close.
ApdFile::~ApdFile() = default;

// Nothing is written to the path yet, so a path that cannot be written shows up only in Close. A
// file still open is finished first.
void ApdFile::OpenForWrite(const QString& path)
{
    Close();
    m_path = path;
    m_writer = std::make_unique<ApdWriter>();
}

void ApdFile::OpenForRead(const QString& path, const ApdLimits& limits)
{
    Close();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw qzc::FileError(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden: %2").arg(path, f.errorString()));
    // Set before reading, since readNamingFile puts the path into its messages.
    m_path = path;
    readNamingFile([&] { m_reader = std::make_unique<ApdReader>(f.readAll()); });
    m_limits = limits;
}

// Runs a read step and turns its errors, including a lack of memory, into a ReadError that names
// the file.
void ApdFile::readNamingFile(const std::function<void()>& read)
{
    try {
        read();
    } catch (const qzc::Error& e) {
        throw qzc::ReadError(QStringLiteral("Kurvendatei \"%1\": %2").arg(m_path, e.message()));
    } catch (const std::bad_alloc&) {
        throw qzc::ReadError(
            QStringLiteral("Kurvendatei \"%1\": ihr Inhalt passt nicht in den Arbeitsspeicher").arg(m_path));
    }
}

void ApdFile::Close()
{
    if (m_writer) {
        // Taken out of the member first, so after a failed save the next Close does not try again;
        // the records are then gone.
        std::unique_ptr<ApdWriter> w = std::move(m_writer);
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // intact.
        QSaveFile f(m_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(w->bytes()) != w->bytes().size() || !f.commit())
            throw qzc::FileError(
                QStringLiteral("Datei \"%1\" kann nicht geschrieben werden: %2").arg(m_path, f.errorString()));
    }
    m_reader.reset();
}

ApdWriter& ApdFile::writer()
{
    if (!m_writer)
        throw qzc::InvalidOperation(QStringLiteral("Keine Kurvendatei zum Schreiben geöffnet"));
    return *m_writer;
}

ApdReader& ApdFile::reader()
{
    if (!m_reader)
        throw qzc::InvalidOperation(QStringLiteral("Keine Kurvendatei zum Lesen geöffnet"));
    return *m_reader;
}

void ApdFile::SaveChannelArray(const ChannelArray& arr)
{
    writer().writeChannelArray(arr);
}

void ApdFile::LoadChannelArray(ChannelArray& arr)
{
    // Fetched outside readNamingFile, so that calling this without an open file is reported as
    // misuse and not as a damaged file.
    ApdReader& r = reader();
    readNamingFile([&] { readChannelArray(r, arr, m_limits); });
}

// Starts from the first record itself, so it may be called before or after LoadChannelArray.
int ApdFile::ObjectCount()
{
    return countObjects(reader());
}

} // namespace qzc
