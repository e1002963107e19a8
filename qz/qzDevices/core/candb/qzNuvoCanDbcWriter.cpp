// DBC text writer: the fixed header, one block per message that is not empty, then the global
// comments, the message and signal comments and the signal value types. Lines end in CR LF.
// Writing fills blank transmitters and receivers with "Vector__XXX" in the document and rebuilds
// its element-comment list. Names that no DBC line can carry are refused (EWriteError naming the
// element) instead of being written so that they read back differently.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "qz/qzDevices/core/candb/qzCanDbcText.h"

#include "base/qzSaveFile.h"

#include <string_view>
#include <typeinfo>

namespace {

constexpr std::string_view kEol("\r\n");

bool isBlankText(QStringView s)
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

    qzCanDbc::TextBuilder out(4096 + qsizetype(GetSignalCount()) * 96);
    out.ascii("VERSION \"\"\r\n\r\nNS_:\r\n\r\n\r\nBS_:\r\n\r\nBU_:\r\n\r\n");

    for (int i = 0; i < m_node->Count(); ++i) {
        TCanMessage* msg = m_node->Messages(i);
        if (!msg || msg->IsEmpty())
            continue;
        QString id; // made for the first comment that needs it
        auto idText = [&]() -> const QString& {
            if (id.isNull())
                id = QString::number(msg->ID());
            return id;
        };
        if (!isBlankText(msg->Comment())) {
            auto cm = std::make_unique<TCanComment>(msg->Comment());
            cm->SetTypeElement(QStringLiteral("BO_"));
            cm->SetMsgIDOrNodeName(idText());
            m_elementComments.push_back(std::move(cm));
        }
        if (isBlankText(msg->ShareTransmitter().str()))
            msg->SetTransmitter(defaultNode);
        qzCanDbc::appendMessageLine(out, *msg);
        out.ascii(kEol);
        for (int j = 0; j < msg->Count(); ++j) {
            TCanSignal* sig = msg->Signals(j);
            if (isBlankText(sig->ShareReciever().str()))
                sig->SetReciever(defaultNode);
            out.ch(' ');
            qzCanDbc::appendSignalLine(out, *sig);
            out.ascii(kEol);
            if (!isBlankText(sig->ShareComment().str())) {
                auto cm = std::make_unique<TCanComment>(sig->Comment());
                cm->SetTypeElement(QStringLiteral("SG_"));
                cm->SetMsgIDOrNodeName(idText());
                cm->SetSignalName(sig->Name());
                m_elementComments.push_back(std::move(cm));
            }
        }
        out.ascii(kEol);
    }
    // Lists may hold classes derived from the model's own; those write their own lines.
    auto appendComment = [&out](const TCanComment& cm) {
        if (typeid(cm) == typeid(TCanComment))
            qzCanDbc::appendCommentLine(out, cm);
        else
            out.text(cm.AsString());
        out.ascii(kEol);
    };
    for (const auto& cm : m_globalComments)
        appendComment(*cm);
    for (const auto& cm : m_elementComments)
        appendComment(*cm);
    for (const auto& vt : m_valueTypes) {
        if (typeid(*vt) == typeid(TCanSignalValueType))
            qzCanDbc::appendValueTypeLine(out, *vt);
        else
            out.text(vt->AsString());
        out.ascii(kEol);
    }
    return out.take();
}

bool TDbcFile::SaveToFile(const QString& AFilename)
{
    QString text = ToString();
    text += QLatin1String("\r\n");
    qz::writeFileAtomic(AFilename, text.toUtf8());
    return true;
}
