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

ReplyAssembler::ReplyAssembler()
    : m_decoder(QStringDecoder::Utf8)
{
}

void ReplyAssembler::reset()
{
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    m_text.clear();
    m_complete = false;
}

void ReplyAssembler::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_text += m_decoder.decode(bytes);
    m_complete = m_text.endsWith(QLatin1String("\r\n"));
}

QString ReplyAssembler::reply() const
{
    return trimControls(m_text);
}

} // namespace qz::scpi
