/*
 * Turns the bytes of a compiled message catalogue into a hash from message id to translated text.
 * load fetches the file's bytes for loadData, which runs read and turns a failed allocation into
 * an ordinary error. read checks the header, the table bounds and the string sizes before it
 * copies a string, and decodes texts only once the charset is settled. A failed load also drops
 * whatever an earlier load had filled in.
 */
#include "base/localize/qzMoCatalog.h"

#include "base/qzTranslate.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstdint>
#include <new>
#include <optional>

namespace qz {

namespace {

constexpr quint32 kMagic = 0x950412de;
// The same number with its bytes reversed. read assembles the first four bytes in little-endian
// order on any host, so de 12 04 95 gives kMagic and 95 04 12 de gives this one.
constexpr quint32 kMagicSwapped = 0xde120495;
constexpr quint32 kHeaderSize = 28; // magic, revision, count, two table offsets, hash size and offset

class Reader {
public:
    // Keeps a reference, not a copy: the byte array must outlive the reader.
    Reader(const QByteArray& data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian)
    {
    }

    std::optional<quint32> u32(quint64 offset) const
    {
        // The 64-bit offset keeps the sum from wrapping. In a 28-byte file offset 24 is the last
        // one that can be read.
        if (offset + 4 > quint64(m_data.size()))
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData() + offset);
        if (m_bigEndian)
            return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        return quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
    }

    // The string of table entry `index` of the table at `table`: its bytes without the final zero.
    std::optional<QByteArray> string(quint32 table, quint32 index) const
    {
        // A table entry is eight bytes, the length and then the offset: with the table at 28,
        // entry 2 has its length at 44 and its offset at 48.
        const quint64 entry = quint64(table) + quint64(index) * 8;
        const auto length = u32(entry);
        const auto offset = u32(entry + 4);
        if (!length || !offset)
            return std::nullopt;
        // msgfmt writes a zero after each string; the length does not count it.
        if (quint64(*offset) + quint64(*length) >= quint64(m_data.size()))
            return std::nullopt;
        return m_data.mid(qsizetype(*offset), qsizetype(*length));
    }

private:
    const QByteArray& m_data;
    bool m_bigEndian;
};

QString charsetOf(const QByteArray& header)
{
    // The charset is not known yet, so the header is read as Latin-1, which accepts any byte and
    // leaves the ASCII charset name intact.
    static const QRegularExpression re(QStringLiteral("charset=([A-Za-z0-9_.:-]+)"));
    const auto m = re.match(QString::fromLatin1(header));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

bool MoCatalog::load(const QString& fileName, QString* error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        m_entries.clear();
        m_header.clear();
        if (error)
            *error = qz::_("Der Katalog \"%1\" kann nicht gelesen werden.").arg(fileName);
        return false;
    }
    QString why;
    if (loadData(f.readAll(), &why))
        return true;
    if (error)
        *error = qz::_("Der Katalog \"%1\" wird nicht gelesen: %2").arg(fileName, why);
    return false;
}

bool MoCatalog::loadData(const QByteArray& data, QString* error)
{
    try {
        return read(data, error);
    } catch (const std::bad_alloc&) {
        m_entries.clear();
        m_header.clear();
        if (error)
            *error = qz::_("Der Katalog passt nicht in den Arbeitsspeicher.");
        return false;
    }
}

bool MoCatalog::read(const QByteArray& data, QString* error)
{
    m_entries.clear();
    m_header.clear();
    auto fail = [&](const char* text) {
        m_entries.clear();
        m_header.clear();
        if (error)
            *error = qz::_(text);
        return false;
    };

    if (quint64(data.size()) < kHeaderSize)
        return fail(N_("Der Katalog ist zu kurz."));
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const quint32 magicLE = quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | quint32(p[0]);
    bool bigEndian;
    if (magicLE == kMagic)
        bigEndian = false;
    else if (magicLE == kMagicSwapped)
        bigEndian = true;
    else
        return fail(N_("Die Datei ist kein Nachrichtenkatalog."));

    const Reader r(data, bigEndian);
    // The results are dereferenced untested because the size check above guarantees 28 bytes and
    // the last read here ends at byte 20.
    const quint32 revision = *r.u32(4);
    // The upper 16 bits are the major revision: 0x00010001 passes, 0x00020000 is refused.
    if ((revision >> 16) > 1)
        return fail(N_("Die Version des Katalogs wird nicht unterstützt."));
    const quint32 count = *r.u32(8);
    const quint32 origTable = *r.u32(12);
    const quint32 transTable = *r.u32(16);
    // Both tables must lie inside the file before any entry is read.
    const quint64 tableBytes = quint64(count) * 8;
    // In 32 bits a count of 0x20000000 would make the table size wrap to 0 and pass. This bound
    // also limits the later reserve(count).
    if (quint64(origTable) + tableBytes > quint64(data.size())
        || quint64(transTable) + tableBytes > quint64(data.size()))
        return fail(N_("Der Katalog ist beschädigt."));

    // msgfmt writes every string once, so all of them together fit in the file. Entries that
    // share one string could make a small file unfold into copies of it without end.
    quint64 stringBytes = 0;
    for (quint32 i = 0; i < count; ++i) {
        for (const quint32 table : { origTable, transTable }) {
            const auto length = r.u32(quint64(table) + quint64(i) * 8);
            if (!length)
                return fail(N_("Der Katalog ist beschädigt."));
            stringBytes += *length;
        }
        // Tested after each pair, so the loop stops early and the sum cannot overflow.
        if (stringBytes > quint64(data.size()))
            return fail(N_("Der Katalog ist beschädigt: seine Texte sind zusammen länger als die Datei."));
    }

    // The charset comes from the header entry, which has the empty id and sorts first.
    std::optional<QStringDecoder> decoder;
    // Pairs stay undecoded until all are read, so the header entry is found wherever it stands.
    std::vector<std::pair<QByteArray, QByteArray>> raw;
    raw.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        auto id = r.string(origTable, i);
        auto text = r.string(transTable, i);
        if (!id || !text)
            return fail(N_("Der Katalog ist beschädigt."));
        if (id->isEmpty() && !decoder) {
            const QString cs = charsetOf(*text);
            // "CHARSET" is the unfilled placeholder of a template header. It leaves the decoder
            // unset, and UTF-8 is used below, as for an unknown charset name.
            if (!cs.isEmpty() && cs.compare(QLatin1String("CHARSET"), Qt::CaseInsensitive) != 0)
                decoder.emplace(cs.toLatin1().constData());
        }
        raw.emplace_back(std::move(*id), std::move(*text));
    }
    if (!decoder || !decoder->isValid())
        decoder.emplace(QStringDecoder::Utf8);

    for (auto& [id, text] : raw) {
        // Plural entries: "singular\0plural" -> "form0\0form1...": keep the singular and form 0.
        const qsizetype idZero = id.indexOf('\0');
        // For example "file\0files" with "Datei\0Dateien" is stored as "file" -> "Datei".
        if (idZero >= 0)
            id.truncate(idZero);
        const qsizetype textZero = text.indexOf('\0');
        if (textZero >= 0)
            text.truncate(textZero);
        const QString translated = decoder->decode(text);
        if (id.isEmpty()) {
            m_header = translated;
            continue;
        }
        // An empty translation is left out, so lookup treats it like a missing id. If an id occurs
        // twice, the later non-empty text wins.
        if (!translated.isEmpty())
            m_entries.insert(id, translated);
    }
    return true;
}

QString MoCatalog::lookup(const QByteArray& msgid) const
{
    const auto it = m_entries.constFind(msgid);
    return it == m_entries.constEnd() ? QString() : *it;
}

} // namespace qz
