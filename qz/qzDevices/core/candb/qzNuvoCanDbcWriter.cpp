// DBC text writer: the fixed header, one block per message that is not empty, then the global
// comments, the message and signal comments and the signal value types. Lines end in CR LF.
// Writing fills blank transmitters and receivers with "Vector__XXX" in the document and rebuilds
// its element-comment list.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzSaveFile.h"

namespace {

const QLatin1String kEol("\r\n");

bool isBlankText(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > ' ')
            return false;
    return true;
}

} // namespace

QString TDbcFile::ToString()
{
    m_elementComments.clear();
    const QString defaultNode = qzCanDbc::defaultNodeName();

    QString out;
    out.reserve(4096 + GetSignalCount() * 96);
    out += QLatin1String("VERSION \"\"\r\n\r\nNS_:\r\n\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n");

    for (int i = 0; i < m_node->Count(); ++i) {
        TCanMessage* msg = m_node->Messages(i);
        if (!msg || msg->IsEmpty())
            continue;
        const QString id = QString::number(msg->ID());
        if (!isBlankText(msg->Comment())) {
            auto cm = std::make_unique<TCanComment>(msg->Comment());
            cm->SetTypeElement(QStringLiteral("BO_"));
            cm->SetMsgIDOrNodeName(id);
            m_elementComments.push_back(std::move(cm));
        }
        if (isBlankText(msg->Transmitter()))
            msg->SetTransmitter(defaultNode);
        out += msg->ToString();
        out += kEol;
        for (int j = 0; j < msg->Count(); ++j) {
            TCanSignal* sig = msg->Signals(j);
            if (isBlankText(sig->Reciever()))
                sig->SetReciever(defaultNode);
            out += QLatin1Char(' ');
            out += sig->ToString();
            out += kEol;
            if (!isBlankText(sig->Comment())) {
                auto cm = std::make_unique<TCanComment>(sig->Comment());
                cm->SetTypeElement(QStringLiteral("SG_"));
                cm->SetMsgIDOrNodeName(id);
                cm->SetSignalName(sig->Name());
                m_elementComments.push_back(std::move(cm));
            }
        }
        out += kEol;
    }
    for (const auto& cm : m_globalComments) {
        out += cm->AsString();
        out += kEol;
    }
    for (const auto& cm : m_elementComments) {
        out += cm->AsString();
        out += kEol;
    }
    for (const auto& vt : m_valueTypes) {
        out += vt->AsString();
        out += kEol;
    }
    return out;
}

bool TDbcFile::SaveToFile(const QString& AFilename)
{
    QString text = ToString();
    text += kEol;
    qz::writeFileAtomic(AFilename, text.toUtf8());
    return true;
}
