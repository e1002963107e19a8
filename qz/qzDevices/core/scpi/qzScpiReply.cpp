#include "qz/qzDevices/core/scpi/qzScpiReply.h"

namespace qz::scpi {

QString trimControls(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QStringList splitDelimitedText(const QString& text, QChar delimiter)
{
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= 32)
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != delimiter && text[i].unicode() > 32)
                item += text[i++];
        }
        out << item;
        skipBlanks();
        if (i < n && text[i] == delimiter) {
            ++i;
            if (i >= n)
                out << QString(); // a delimiter at the very end adds an empty item
            skipBlanks();
        }
    }
    return out;
}

namespace {

// The number of bytes at the end that start a character whose remaining bytes are missing. The
// text is cut only before such a lead byte, where every decoder starts afresh, so decoding the
// pieces gives the same text as decoding all bytes at once (also for invalid bytes; a stateful
// decoder fed piece by piece may lose the byte after an incomplete sequence).
qsizetype incompleteTail(QByteArrayView d)
{
    for (qsizetype back = 1; back <= 3 && back <= d.size(); ++back) {
        const auto c = static_cast<unsigned char>(d[d.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        if (c < 0xC0 || c >= 0xF8)
            return 0;
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        return need > back ? back : 0;
    }
    return 0;
}

} // namespace

ReplyAssembler::ReplyAssembler() = default;

void ReplyAssembler::reset()
{
    m_text.clear();
    m_pending.clear();
    m_complete = false;
}

void ReplyAssembler::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_pending.append(bytes);
    const qsizetype keep = incompleteTail(m_pending);
    m_text += QString::fromUtf8(QByteArrayView(m_pending).first(m_pending.size() - keep));
    m_pending.remove(0, m_pending.size() - keep);
    m_complete = m_pending.isEmpty() && m_text.endsWith(QLatin1String("\r\n"));
}

QString ReplyAssembler::text() const
{
    return m_pending.isEmpty() ? m_text : m_text + QString::fromUtf8(m_pending);
}

QString ReplyAssembler::reply() const
{
    return trimControls(text());
}

} // namespace qz::scpi
