/*
 * Converts numbers, GUIDs and UTF-16 text to and from bytes that are little-endian whatever the
 * host uses. The reader works on a device or on memory, the writer on a device or on a growing
 * array, and which pointer is set decides the mode. Typed reads take a short path in memory when
 * enough bytes are left and otherwise go through readRaw(), which detects a short read. Reads with
 * a count from outside call checkCount() before they allocate.
 */
#include "base/qzBinaryStream.h"

namespace qz {

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// 8-4-4-4-12 hexadecimal digits, optionally in braces.
bool isGuidText(QStringView s)
{
    // Only a text of exactly 38 characters has its braces removed. With a single brace it has 37,
    // keeps it and fails the length test below.
    if (s.size() == GuidTextLength) {
        if (s.front() != QLatin1Char('{') || s.back() != QLatin1Char('}'))
            return false;
        s = s.mid(1, s.size() - 2);
    }
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The groups 8-4-4-4-12 put the dashes at 8, 8 + 1 + 4 = 13, 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != QLatin1Char('-') : !isHex(s[i]))
            return false;
    }
    return true;
}

QString deviceError(const QIODevice* d)
{
    const QString e = d->errorString();
    return e.isEmpty() ? QStringLiteral("unbekannter Fehler") : e;
}

} // namespace

bool TryGuidFromText(const QString& text, QUuid& guid)
{
    // White space around the text is accepted. When the result is false, guid keeps its former
    // value.
    const QString t = text.trimmed();
    if (!isGuidText(t))
        return false;
    guid = QUuid::fromString(t);
    return true;
}

QUuid GuidFromText(const QString& text)
{
    QUuid g;
    if (!TryGuidFromText(text, g))
        throw EConvertError(QStringLiteral("'%1' ist keine gültige GUID").arg(text));
    return g;
}

QString GuidToText(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

std::array<unsigned char, 16> GuidToBytes(const QUuid& guid)
{
    std::array<unsigned char, 16> b {};
    // A data1 of 0x00112233 is stored as 33 22 11 00, while the bytes of data4 keep their order.
    qToLittleEndian<quint32>(guid.data1, b.data());
    qToLittleEndian<quint16>(guid.data2, b.data() + 4);
    qToLittleEndian<quint16>(guid.data3, b.data() + 6);
    std::memcpy(b.data() + 8, guid.data4, 8);
    return b;
}

QUuid GuidFromBytes(const unsigned char* b)
{
    return QUuid(qFromLittleEndian<quint32>(b), qFromLittleEndian<quint16>(b + 4), qFromLittleEndian<quint16>(b + 6),
        b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// ---------------------------------------------------------------------------------------------
// BinaryReader

BinaryReader::BinaryReader(QIODevice& device)
    : m_device(&device)
{
}

BinaryReader::BinaryReader(const void* data, qint64 size)
    : m_data(static_cast<const char*>(data))
    , m_size(data ? qMax<qint64>(size, 0) : 0)
{
    // A non-null m_data is what readValue() takes as memory mode, so it is set even when there are
    // no bytes.
    if (!m_data)
        m_data = "";
}

BinaryReader::BinaryReader(std::span<const char> data)
    : BinaryReader(data.data(), static_cast<qint64>(data.size()))
{
}

// m_keep is declared before m_data and m_size and so is initialised first; the pointer must come
// from this copy, which lives as long as the reader.
BinaryReader::BinaryReader(const QByteArray& data)
    : m_keep(data)
    , m_data(m_keep.constData())
    , m_size(m_keep.size())
{
}

qint64 BinaryReader::pos() const
{
    return m_device ? m_device->pos() : m_pos;
}

void BinaryReader::seek(qint64 pos)
{
    if (m_device) {
        if (pos < 0 || !m_device->seek(pos))
            throw EReadError(QStringLiteral("Stream-Lesefehler: Position %1 kann nicht angesprungen werden").arg(pos));
        return;
    }
    // The end itself (pos equal to m_size) is a valid position, from which nothing more can be
    // read.
    if (pos < 0 || pos > m_size)
        throw EReadError(
            QStringLiteral("Stream-Lesefehler: Position %1 liegt außerhalb der Daten (%2 Bytes)").arg(pos).arg(m_size));
    m_pos = pos;
}

qint64 BinaryReader::bytesLeft() const
{
    if (!m_device)
        return m_size - m_pos;
    if (m_device->isSequential())
        return m_device->bytesAvailable();
    return qMax<qint64>(m_device->size() - m_device->pos(), 0);
}

qint64 BinaryReader::checkCount(qint64 count, qint64 elementSize) const
{
    const qint64 left = bytesLeft();
    // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 10 bytes
    // left and elements of 4 bytes, 10 / 4 = 2, so a count of 3 is refused.
    const bool bad = count < 0 || (elementSize > 0 && count > left / elementSize);
    if (bad)
        throw EReadError(QStringLiteral("Beschädigter Datenstrom: die Anzahl %1 an Position %2 ist ungültig "
                                        "(Elemente zu %3 Bytes, noch %4 Bytes vorhanden)")
                             .arg(count)
                             .arg(pos())
                             .arg(elementSize)
                             .arg(left));
    return count;
}

void BinaryReader::raiseShort(qint64 wanted, qint64 available) const
{
    throw EReadError(QStringLiteral("Stream-Lesefehler: %1 Bytes an Position %2 verlangt, nur %3 vorhanden")
                         .arg(wanted)
                         .arg(pos())
                         .arg(qMax<qint64>(available, 0)));
}

void BinaryReader::readRaw(void* dst, qint64 n)
{
    if (n < 0)
        throw EReadError(QStringLiteral("Stream-Lesefehler: ungültige Länge %1").arg(n));
    if (n == 0)
        return;
    if (!m_device) {
        if (m_size - m_pos < n)
            raiseShort(n, m_size - m_pos);
        std::memcpy(dst, m_data + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return;
    }
    const qint64 start = m_device->pos();
    const qint64 got = m_device->read(static_cast<char*>(dst), n);
    if (got == n)
        return;
    if (!m_device->isSequential())
        m_device->seek(start); // leave the stream where it was
    if (got < 0)
        throw EReadError(QStringLiteral("Stream-Lesefehler: %1").arg(deviceError(m_device)));
    // raiseShort() puts pos() into its message, so the seek back above has to come first for a
    // seekable device to report where the read began.
    raiseShort(n, got);
}

QByteArray BinaryReader::readBytes(qint64 n)
{
    // Must precede the allocation: a corrupt length then raises EReadError instead of asking for a
    // huge array.
    checkCount(n, 1);
    QByteArray b(static_cast<qsizetype>(n), Qt::Uninitialized);
    readRaw(b.data(), n);
    return b;
}

void BinaryReader::skip(qint64 n)
{
    if (n < 0)
        throw EReadError(QStringLiteral("Stream-Lesefehler: ungültige Länge %1").arg(n));
    // A sequential device cannot seek, so the bytes are read and dropped in pieces: 10000 bytes go
    // as 4096, 4096 and 1808.
    if (m_device && m_device->isSequential()) {
        char buf[4096];
        while (n > 0) {
            const qint64 chunk = qMin<qint64>(n, sizeof(buf));
            readRaw(buf, chunk);
            n -= chunk;
        }
        return;
    }
    // Tested before the seek, so a skip that is too long leaves the position unchanged.
    const qint64 left = bytesLeft();
    if (left < n)
        raiseShort(n, left);
    seek(pos() + n);
}

QUuid BinaryReader::readGuid()
{
    unsigned char b[16];
    readRaw(b, 16);
    return GuidFromBytes(b);
}

QString BinaryReader::readUtf16(qint64 chars)
{
    // chars counts code units of 2 bytes, not visible characters: the 38 units of a GUID text need
    // 76 bytes.
    checkCount(chars, 2);
    QString s(static_cast<qsizetype>(chars), Qt::Uninitialized);
    readRaw(s.data(), chars * 2);
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        for (QChar& c : s)
            c = QChar(qFromLittleEndian(c.unicode()));
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// BinaryWriter

BinaryWriter::BinaryWriter(QIODevice& device)
    : m_device(&device)
{
}

BinaryWriter::BinaryWriter(QByteArray& buffer)
    : m_buffer(&buffer)
{
}

qint64 BinaryWriter::pos() const
{
    // Writes to an array only append, so its size is the position, including bytes it held before
    // the writer was made.
    return m_buffer ? m_buffer->size() : m_device->pos();
}

void BinaryWriter::writeRaw(const void* src, qint64 n)
{
    if (n < 0)
        throw EWriteError(QStringLiteral("Stream-Schreibfehler: ungültige Länge %1").arg(n));
    if (n == 0)
        return;
    if (m_buffer) {
        m_buffer->append(static_cast<const char*>(src), static_cast<qsizetype>(n));
        return;
    }
    const qint64 put = m_device->write(static_cast<const char*>(src), n);
    // Catches both the -1 of an error and a partial write.
    if (put != n)
        throw EWriteError(QStringLiteral("Stream-Schreibfehler: %1").arg(deviceError(m_device)));
}

void BinaryWriter::writeGuid(const QUuid& guid)
{
    const auto b = GuidToBytes(guid);
    writeRaw(b.data(), 16);
}

void BinaryWriter::writeUtf16(const QString& text)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        writeRaw(text.constData(), text.size() * 2);
    } else {
        for (QChar c : text)
            writeU16(c.unicode());
    }
}

} // namespace qz
