/*
 * Reads the first line and the XML header of a recorded stream file, and holds the facts taken
 * from them. readHeader drives the reading: the first line gives the header's length, and exactly
 * that many bytes are loaded, repaired, decoded and handed to pugixml. A bad first line or header
 * raises EReadError. TqzZerinFileInfo stores one start time, UnixStartTimeUTC in ms, and derives
 * the local and zone times from it, so TimezoneOffset or LocalTimezone must be set before a start
 * is assigned in local form.
 */
#include "qz/qzData/qzZerinFormat.h"

#include "base/ISO8601.h"
#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QDateTime>
#include <QLocale>
#include <QtNumeric>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <limits>

bool UseFileNamespace = false;

namespace qz::ylf {

namespace {

[[noreturn]] void raise(const char* msg)
{
    throw EReadError(qz::tr(msg));
}

inline bool isCont(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence of two to four bytes at i, or 0.
int validSequence(const unsigned char* p, qsizetype i, qsizetype n)
{
    const unsigned char b = p[i];
    // Past the end this gives -1, so a sequence cut off by the end counts as invalid instead of
    // being read beyond the buffer.
    auto at = [&](qsizetype k) -> int { return i + k < n ? p[i + k] : -1; };
    if (b >= 0xC2 && b <= 0xDF)
        return (at(1) >= 0 && isCont(static_cast<unsigned char>(at(1)))) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        const int b1 = at(1), b2 = at(2);
        if (b1 < 0 || b2 < 0 || !isCont(static_cast<unsigned char>(b2)))
            return 0;
        // The second byte has a narrower range after two lead bytes: 0xE0 needs at least 0xA0, or
        // the form is overlong, and 0xED allows at most 0x9F, which keeps out the surrogates
        // U+D800 to U+DFFF.
        const int lo = b == 0xE0 ? 0xA0 : 0x80;
        const int hi = b == 0xED ? 0x9F : 0xBF;
        return (b1 >= lo && b1 <= hi) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const int b1 = at(1), b2 = at(2), b3 = at(3);
        if (b1 < 0 || b2 < 0 || b3 < 0 || !isCont(static_cast<unsigned char>(b2))
            || !isCont(static_cast<unsigned char>(b3)))
            return 0;
        // In the same way 0xF0 needs 0x90 against overlong forms, and 0xF4 stops at 0x8F because
        // Unicode ends at U+10FFFF.
        const int lo = b == 0xF0 ? 0x90 : 0x80;
        const int hi = b == 0xF4 ? 0x8F : 0xBF;
        return (b1 >= lo && b1 <= hi) ? 4 : 0;
    }
    return 0;
}

// Takes n as the bytes consumed from the source, not the length of the text. For
// "ZERIN_STREAM_FORMAT4 1234" and an LF, n is 26, so bytes is 26 and headerLength 1234; a file of
// 1260 bytes just holds that header, one of 1259 raises.
FirstLine lineFromBytes(const char* buf, qsizetype n, qint64 fileSize)
{
    // The text up to the first zero byte, trimmed of blanks and control characters.
    qsizetype len = 0;
    while (len < n && buf[len] != 0)
        ++len;
    const QString line = QString::fromLatin1(buf, len).trimmed();
    qsizetype b = 0, e = line.size();
    while (b < e && line.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && line.at(e - 1).unicode() <= 0x20)
        --e;
    const QString text = line.mid(b, e - b);
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        raise(MsgNotZerin);
    FirstLine r;
    r.id = text.left(blank);
    r.bytes = n;
    const QString lengthText = text.mid(blank + 1).trimmed();
    if (lengthText.isEmpty())
        raise(MsgNoHeaderLength);
    bool ok = false;
    const qint64 length = lengthText.toLongLong(&ok);
    // Text that is no number, or overflows 64 bits, becomes 0 and so fails the minimum check just
    // below.
    r.headerLength = ok ? length : 0;
    if (r.headerLength < MinHeaderLength)
        raise(MsgBadHeaderLength);
    // A length beyond the file would make us allocate and read what is not there.
    if (fileSize >= 0 && r.headerLength > fileSize - r.bytes)
        raise(MsgBadHeaderLength);
    return r;
}

} // namespace

FirstLine parseFirstLine(QByteArrayView bytes, qint64 fileSize)
{
    qsizetype n = 0;
    const qsizetype limit = std::min<qsizetype>(bytes.size(), MaxFirstLineBytes);
    while (n < limit) {
        if (bytes[n++] == '\n')
            break;
    }
    return lineFromBytes(bytes.data(), n, fileSize);
}

FirstLine readFirstLine(QIODevice& device, qint64 fileSize)
{
    // A sequential device cannot seek, so it must still stand at its first byte.
    if (!device.isSequential())
        device.seek(0);
    char buf[MaxFirstLineBytes] = {};
    qsizetype n = 0;
    while (n < MaxFirstLineBytes) {
        char c = 0;
        // Reading byte by byte keeps a sequential device from losing header bytes that follow the
        // LF.
        if (!device.getChar(&c))
            break;
        buf[n++] = c;
        if (c == '\n')
            break;
    }
    return lineFromBytes(buf, n, fileSize);
}

// Reads from the current position and does not go back, so up to 50 bytes are consumed. A failed
// read or a line without blank gives an empty string, not an exception.
QString readFormatId(QIODevice& device)
{
    char buf[MaxFirstLineBytes] = {};
    const qint64 got = device.read(buf, MaxFirstLineBytes);
    if (got <= 0)
        return {};
    qsizetype n = 0;
    while (n < got && buf[n] != '\n' && buf[n] != '\r' && buf[n] != 0)
        ++n;
    const QString text = QString::fromLatin1(buf, n).trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : text.left(blank);
}

// The repair has to come before decodeLaxUtf8: 0xB0 has bit 0x20 set, so a lone one would be taken
// there as the start of three bytes and swallow the two after it. Behind other text, 0xB0 0x43
// becomes 0xC2 0xB0 0x43, which reads as "°C".
QByteArray fixDegreeSigns(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    // Nothing to do in the usual header: no 0xB0 outside valid sequences.
    QByteArray out;
    out.reserve(n + 16);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(static_cast<char>(b));
            ++i;
            continue;
        }
        // Valid sequences are copied whole, so a 0xB0 inside one, as in 0xD0 0xB0, gets no extra
        // lead byte.
        const int len = validSequence(p, i, n);
        if (len > 0) {
            out.append(reinterpret_cast<const char*>(p + i), len);
            i += len;
            continue;
        }
        if (b == 0xB0 && i > 0)
            out.append(static_cast<char>(0xC2));
        out.append(static_cast<char>(b));
        ++i;
    }
    return out;
}

QString decodeLaxUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        const int len = validSequence(p, i, n);
        if (len == 2) {
            out.append(QChar(static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F))));
        } else if (len == 3) {
            out.append(QChar(static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F))));
        } else if (len == 4) {
            const char32_t cp = (static_cast<char32_t>(b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12)
                | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            out.append(QString::fromUcs4(&cp, 1));
        }
        if (len > 0) {
            i += len;
            continue;
        }
        // Not UTF-8: the lax rule of old writers.
        if (b & 0x20) {
            // An example with a single-byte 0xFC before "be": 0x62 is no continuation byte and
            // counts as 0, 0x65 gives 0x25, and the result is U+C025 with both letters consumed.
            if (i + 2 >= n)
                break;
            const unsigned char b1 = p[i + 1];
            const unsigned mid = isCont(b1) ? (b1 & 0x3F) : 0;
            out.append(QChar(static_cast<char16_t>(((b & 0x0F) << 12) | (mid << 6) | (p[i + 2] & 0x3F))));
            i += 3;
        } else {
            if (i + 1 >= n)
                break;
            out.append(QChar(static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F))));
            i += 2;
        }
    }
    return out;
}

QString decodeHeaderText(QByteArrayView bytes)
{
    return decodeLaxUtf8(fixDegreeSigns(bytes));
}

FirstLine readHeader(QIODevice& device, pugi::xml_document& doc)
{
    // -1 switches off the check against the file size, since a sequential device has no known one.
    const qint64 size = device.isSequential() ? -1 : device.size();
    FirstLine line = readFirstLine(device, size);
    if (!device.isSequential())
        device.seek(line.bytes);
    QByteArray raw(static_cast<qsizetype>(line.headerLength), Qt::Uninitialized);
    const qint64 got = device.read(raw.data(), line.headerLength);
    if (got != line.headerLength)
        throw EReadError(qz::tr("Lesefehler: der XML-Header ist kürzer als angegeben (%1 von %2 Bytes).")
                             .arg(std::max<qint64>(got, 0))
                             .arg(line.headerLength));
    // The decoded text is encoded anew, so the parser gets UTF-8 whatever the file held. The
    // offset in a parse error therefore counts bytes of this buffer, not of the file.
    const QByteArray utf8 = decodeHeaderText(raw).toUtf8();
    doc.reset();
    const pugi::xml_parse_result res
        = doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!res)
        throw EReadError(qz::tr("Fehler im XML-Header an Position %1: %2")
                             .arg(static_cast<qint64>(res.offset))
                             .arg(QString::fromUtf8(res.description())));
    return line;
}

double parseDecimal(const QString& text, double def)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return def;
    // Both separators end up as a point, so "9,5" gives 9.5, while "1.234,5" turns into "1.234.5",
    // which is no number, and gives def. The C locale keeps the result independent of the user's
    // settings.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : def;
}

QString attrText(const pugi::xml_node& node, const char* name, const char* def)
{
    const pugi::xml_attribute a = node.attribute(name);
    return QString::fromUtf8(a ? a.value() : def);
}

int64_t attrInt(const pugi::xml_node& node, const char* name, int64_t def)
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return def;
    bool ok = false;
    const int64_t v = QString::fromUtf8(a.value()).trimmed().toLongLong(&ok);
    // Overflow and texts such as "12.0" count as no integer, so the caller cannot tell them from a
    // missing attribute.
    return ok ? v : def;
}

} // namespace qz::ylf

TZerinTypeKind ZerinTypeKindFromText(const QString& text)
{
    static const struct {
        const char* name;
        TZerinTypeKind kind;
    } table[] = {
        { "uint64", otkUint64 },
        { "uint32", otkUint32 },
        { "uint16", otkUint16 },
        { "int64", otkInt64 },
        { "int32", otkInt32 },
        { "int16", otkInt16 },
        { "float", otkFloat },
        { "double", otkDouble },
        { "bool", otkBool },
        { "string", otkString },
        { "void", otkVoid },
    };
    for (const auto& e : table) {
        if (text.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.kind;
    }
    return otkUnknown;
}

int ZerinTypeKindSize(TZerinTypeKind kind)
{
    switch (kind) {
    case otkUint64:
    case otkInt64:
    case otkDouble:
        return 8;
    case otkUint32:
    case otkInt32:
    case otkFloat:
        return 4;
    case otkUint16:
    case otkInt16:
        return 2;
    case otkBool:
        return 1;
    default:
        return 0;
    }
}

TqzZerinFileInfo::TqzZerinFileInfo()
    : NameLatitude(QLatin1String(qz::ylf::GpsLatitude))
    , NameNewHeight(QLatin1String(qz::ylf::GpsHeight))
    , NameLongitude(QLatin1String(qz::ylf::GpsLongitude))
    , NameNewLatitude(QLatin1String(qz::ylf::GpsLatitude))
    , NameHeight(QLatin1String(qz::ylf::GpsHeight))
    , NameNewLongitude(QLatin1String(qz::ylf::GpsLongitude))
{
}

namespace {

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    // Only two values of the same sign can overflow, so the sign of b alone tells which end was
    // passed.
    if (qAddOverflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t msToNs(int64_t ms)
{
    int64_t r;
    if (qMulOverflow(ms, int64_t(1000000), &r))
        return ms > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

} // namespace

int64_t TqzZerinFileInfo::UnixStartTimeLocal() const
{
    return saturatingAdd(UnixStartTimeUTC, TimezoneOffset);
}

void TqzZerinFileInfo::SetUnixStartTimeLocal(int64_t value)
{
    // The smallest int64_t has no positive counterpart and negating it would overflow, so with
    // that offset the value is stored unchanged.
    UnixStartTimeUTC
        = TimezoneOffset == std::numeric_limits<int64_t>::min() ? value : saturatingAdd(value, -TimezoneOffset);
}

int64_t TqzZerinFileInfo::StartTimeNs() const
{
    switch (StartTimeKind) {
    case otikCreated:
        return msToNs(UnixStartTimeLocal());
    case otikTimezone: {
        const TDateTime t = StartTimeTimezone();
        const double days = t - qz::UnixEpochDateTime;
        // 106751 whole days are about 9.2233e18 ns and just fit 64 bits; one more day would not.
        // The negated comparison also catches NaN, which then gives the minimum.
        if (!(std::fabs(days) < 106751.0))
            return days > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
        return qz::DateTimeToUnixNs(t);
    }
    case otikUTC:
    default:
        return msToNs(UnixStartTimeUTC);
    }
}

TDateTime TqzZerinFileInfo::StartTimeUTC() const
{
    return qz::UnixMsToDateTime(UnixStartTimeUTC);
}

void TqzZerinFileInfo::SetStartTimeUTC(TDateTime value)
{
    UnixStartTimeUTC = qz::DateTimeToUnixMs(value);
}

TDateTime TqzZerinFileInfo::StartTimeLocal() const
{
    return qz::UnixMsToDateTime(UnixStartTimeLocal());
}

void TqzZerinFileInfo::SetStartTimeLocal(TDateTime value)
{
    SetUnixStartTimeLocal(qz::DateTimeToUnixMs(value));
}

TDateTime TqzZerinFileInfo::StartTimeTimezone() const
{
    const QTimeZone zone = LocalTimezone.isValid() ? LocalTimezone : QTimeZone::utc();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(UnixStartTimeUTC, QTimeZone::utc());
    // The offset is the one in force at this very moment, daylight saving included. With a count
    // of 0 and a zone one hour ahead, 3600 s become 3600000 ms, which is 01:00.
    const QDateTime local = utc.toTimeZone(zone);
    // The wall-clock time in the zone, as milliseconds of a UTC-like count.
    const int64_t wallMs = saturatingAdd(UnixStartTimeUTC, static_cast<int64_t>(local.offsetFromUtc()) * 1000);
    return qz::UnixMsToDateTime(wallMs);
}

void TqzZerinFileInfo::SetStartTimeTimezone(TDateTime value)
{
    const QTimeZone zone = LocalTimezone.isValid() ? LocalTimezone : QTimeZone::utc();
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(qz::DateTimeToUnixMs(value), QTimeZone::utc());
    // The date and time are read off as if they were UTC, then placed in the zone: 01:00 on
    // 1970-01-01 in a zone one hour ahead stores 0.
    const QDateTime inZone(wall.date(), wall.time(), zone);
    UnixStartTimeUTC = inZone.toMSecsSinceEpoch();
}

TDateTime TqzZerinFileInfo::StartTime() const
{
    // The same choice as in StartTimeNs; both must change together, or the trigger of the channels
    // would no longer match this start time.
    switch (StartTimeKind) {
    case otikCreated:
        return StartTimeLocal();
    case otikTimezone:
        return StartTimeTimezone();
    case otikUTC:
    default:
        return StartTimeUTC();
    }
}

QVariant TqzZerinFileInfo::Info(const QString& name) const
{
    for (const auto& [key, value] : InfoBlock) {
        if (key == name)
            return value;
    }
    return {};
}

QString TqzZerinFileInfo::ShortName(const QString& Channelname)
{
    const qsizetype slash = Channelname.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? Channelname : Channelname.mid(slash + 1);
}

// Fields are copied one by one, so a new field has to be added here too, or the target silently
// keeps its old value.
void TqzZerinFileInfo::Assign(const TqzZerinFileInfo& source)
{
    CreatedAtLongitude = source.CreatedAtLongitude;
    CreatedAtAltitude = source.CreatedAtAltitude;
    CreatedAtLatitude = source.CreatedAtLatitude;
    ChannelNames = source.ChannelNames;
    Creator = source.Creator;
    TimezoneOffset = source.TimezoneOffset;
    UnixStartTimeUTC = source.UnixStartTimeUTC;
    StartTimeKind = source.StartTimeKind;
    LocalTimezone = source.LocalTimezone;
    Filename = source.Filename;
    FileSize = source.FileSize;
    ChannelCount = source.ChannelCount;
}

QString ZerinChannelNamespace(const QString& filename)
{
    if (!UseFileNamespace)
        return {};
    const QString root = qz::tr(qz::ylf::NamespaceRoot) + QLatin1Char('.');
    if (filename.isEmpty()) {
        // Without a file the current time makes up the name, so the result depends on the moment
        // of the call.
        const TDateTime now = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
        return root + qz::tr(qz::ylf::UnnamedFile) + IsoDateTimeWithOffset(now);
    }
    // Both separators: names of files recorded elsewhere may carry either.
    const qsizetype sep = std::max(filename.lastIndexOf(QLatin1Char('/')), filename.lastIndexOf(QLatin1Char('\\')));
    QString base = filename.mid(sep + 1);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        base.truncate(dot);
    // The dot already separates the root from the file part, so dots left in the name are
    // replaced: "run.1.ylf" loses its extension, and "run.1" gives "Dateien.run_1" when
    // untranslated.
    base.replace(QLatin1Char('.'), QLatin1Char('_'));
    return root + base;
}
