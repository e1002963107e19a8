#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "qz/qzDevices/core/candb/qzCanDbcText.h"

#include "base/qzException.h"
#include "base/qzFormat.h"

#include <cmath>

namespace qzCanDbc {

QString formatGeneral15(double v, int minExponentDigits)
{
    // Whole numbers of up to 15 digits are by far the most common values (factor 1, offset 0,
    // ranges); they skip the general formatter.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        if (v == 0)
            return QStringLiteral("0");
        return QString::number(static_cast<long long>(v));
    }
    return qz::FloatToStrF(v, qz::FloatFormat::General, 15, minExponentDigits, qz::FormatSettings::invariant());
}

} // namespace qzCanDbc

// --- TCanSignal

TCanSignal::TCanSignal() = default;

TCanSignal::TCanSignal(TCanMessage* message)
    : m_canMessage(message)
{
}

TCanSignal::~TCanSignal() = default;

QString TCanSignal::MultiplexText() const
{
    return QStringLiteral(" : ");
}

QString TCanSignal::ToString() const
{
    using qzCanDbc::formatDbcFloat;
    QString s;
    s.reserve(96 + m_name.size() + m_yUnit.size() + m_reciever.size());
    s += QLatin1String("SG_ ");
    s += m_name;
    s += MultiplexText();
    s += QString::number(m_startBit);
    s += QLatin1Char('|');
    s += QString::number(m_length);
    s += QLatin1Char('@');
    s += QString::number(static_cast<int>(m_byteOrder));
    s += m_valueType == TValueType::SIGNED ? QLatin1Char('-') : QLatin1Char('+');
    s += QLatin1String(" (");
    s += formatDbcFloat(m_factor);
    s += QLatin1Char(',');
    s += formatDbcFloat(m_offset);
    s += QLatin1String(") [");
    s += formatDbcFloat(m_minimum);
    s += QLatin1Char('|');
    s += formatDbcFloat(m_maximum);
    s += QLatin1String("] \"");
    s += m_yUnit;
    s += QLatin1String("\"  ");
    s += m_reciever;
    return s;
}

// --- TCanSignalMultiplexed

TCanSignalMultiplexed::TCanSignalMultiplexed()
{
    SetIsMultiplexed(true);
}

TCanSignalMultiplexed::TCanSignalMultiplexed(TCanMessage* message)
    : TCanSignal(message)
{
    SetIsMultiplexed(true);
}

QString TCanSignalMultiplexed::MultiplexText() const
{
    if (m_isSwitch)
        return QStringLiteral(" M : ");
    if (m_isSwitchValue)
        return QStringLiteral(" m%1 : ").arg(m_switchValue);
    return TCanSignal::MultiplexText();
}

// --- TCanMessage

TCanMessage::TCanMessage() = default;

TCanMessage::TCanMessage(TCanNode* node)
    : m_canNode(node)
{
}

TCanMessage::~TCanMessage()
{
    m_switch = nullptr;
}

void TCanMessage::SetID(uint32_t v)
{
    m_id = v;
    m_idHex = QString::number(v, 16).toUpper();
}

void TCanMessage::SetID_Hex(const QString& v)
{
    m_idHex = v;
    bool ok = !v.isEmpty() && v.size() <= 8;
    uint32_t value = 0;
    for (const QChar c : v) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0) {
            ok = false;
            break;
        }
        value = value * 16 + uint32_t(digit);
    }
    if (!ok)
        throw qz::EConvertError(QStringLiteral("'%1' ist kein gültiger Hexadezimalwert").arg(v));
    m_id = value;
}

QString TCanMessage::ToString() const
{
    return QStringLiteral("BO_ %1 %2: %3 %4")
        .arg(QString::number(m_id), m_name, QString::number(m_length), m_transmitter);
}

int TCanMessage::Add(const QString& key, std::unique_ptr<TCanSignal> signal)
{
    m_signals.push_back(Entry { key, std::move(signal) });
    return int(m_signals.size()) - 1;
}

void TCanMessage::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw qz::ERangeError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    if (m_signals[size_t(index)].object.get() == m_switch)
        m_switch = nullptr;
    m_signals.erase(m_signals.begin() + index);
}

void TCanMessage::Clear()
{
    m_switch = nullptr;
    m_signals.clear();
}

// --- TCanNode

TCanNode::TCanNode() = default;
TCanNode::~TCanNode() = default;

int TCanNode::Add(const QString& key, std::unique_ptr<TCanMessage> message)
{
    m_messages.push_back(Entry { key, std::move(message) });
    return int(m_messages.size()) - 1;
}

void TCanNode::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw qz::ERangeError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    m_messages.erase(m_messages.begin() + index);
}

void TCanNode::Clear()
{
    m_messages.clear();
}

int TCanNode::GetMessageIdOccurrence(int64_t MsgID) const
{
    int n = 0;
    for (const Entry& e : m_messages)
        if (e.object && int64_t(e.object->ID()) == MsgID)
            ++n;
    return n;
}

// --- Section items

TCanBaseClass::TCanBaseClass() = default;
TCanBaseClass::~TCanBaseClass() = default;

TCanComment::TCanComment()
{
    ID = QStringLiteral("CM_");
}

TCanComment::TCanComment(const QString& comment)
    : TCanComment()
{
    m_comment = comment;
}

QString TCanComment::AsString() const
{
    // A quote inside the text would end the DBC string early; DBC readers take \" for it.
    QString text = m_comment;
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    if (m_typeElement.isEmpty())
        return ID + QLatin1String(" \"") + text + QLatin1String("\";");
    if (m_typeElement.compare(QLatin1String("BU_"), Qt::CaseInsensitive) == 0
        || m_typeElement.compare(QLatin1String("BO_"), Qt::CaseInsensitive) == 0
        || m_typeElement.compare(QLatin1String("EV_"), Qt::CaseInsensitive) == 0)
        return ID + QLatin1Char(' ') + m_typeElement + QLatin1Char(' ') + m_msgIdOrNodeName + QLatin1String(" \"")
            + text + QLatin1String("\";");
    if (m_typeElement.compare(QLatin1String("SG_"), Qt::CaseInsensitive) == 0)
        return ID + QLatin1Char(' ') + m_typeElement + QLatin1Char(' ') + m_msgIdOrNodeName + QLatin1Char(' ')
            + m_signalName + QLatin1String(" \"") + text + QLatin1String("\";");
    return QString();
}

TCanSignalValueType::TCanSignalValueType()
{
    ID = QStringLiteral("SIG_VALTYPE_");
}

QString TCanSignalValueType::AsString() const
{
    // The identifier is written unsigned like in the message lines, so that an extended
    // identifier (bit 31) reads back as the same value.
    return QStringLiteral("%1 %2 %3 : %4;")
        .arg(ID, QString::number(m_msgId), m_signalName, QString::number(static_cast<int>(m_dataType)));
}

// --- TDbcFile

TDbcFile::TDbcFile()
    : m_node(std::make_unique<TCanNode>())
{
}

TDbcFile::~TDbcFile() = default;

void TDbcFile::ClearContent()
{
    m_node->Clear();
    m_globalComments.clear();
    m_valueTypes.clear();
    m_elementComments.clear();
    m_droppedLineCount = 0;
    m_droppedItems.clear();
}

void TDbcFile::NoteDropped(const QString& item)
{
    ++m_droppedLineCount;
    if (!item.isEmpty() && !m_droppedItems.contains(item))
        m_droppedItems.append(item);
}

bool TDbcFile::AddMessage(const QString& AName)
{
    auto msg = std::make_unique<TCanMessage>(m_node.get());
    msg->SetName(AName);
    m_node->Add(AName, std::move(msg));
    return true;
}

bool TDbcFile::AddSignal(const QString& AName, TCanMessage* AParent)
{
    if (!AParent)
        return false;
    auto sig = std::make_unique<TCanSignal>(AParent);
    sig->SetName(AName);
    AParent->Add(AName, std::move(sig));
    return true;
}

bool TDbcFile::AddSignalMultiplexSwitcher(const QString& AName, TCanMessage* AParent)
{
    if (!AParent)
        return false;
    auto sig = std::make_unique<TCanSignalMultiplexed>(AParent);
    sig->SetName(AName);
    sig->SetIsMultiplexerSwitch(true);
    TCanSignalMultiplexed* raw = sig.get();
    AParent->Add(AName, std::move(sig));
    AParent->SetContainsMultiplexSignals(true);
    AParent->SetMultiplexSwitcherSignal(raw);
    return true;
}

bool TDbcFile::AddSignalMultiplexSwitcherValue(const QString& AName, TCanMessage* AParent, uint32_t AValue)
{
    if (!AParent)
        return false;
    auto sig = std::make_unique<TCanSignalMultiplexed>(AParent);
    sig->SetName(AName);
    sig->SetIsMultiplexerSwitchValue(true);
    sig->SetMultiplexerSwitchValue(static_cast<int>(AValue));
    AParent->Add(AName, std::move(sig));
    return true;
}

bool TDbcFile::DeleteItem(TCanMessage* Msg)
{
    for (int i = m_node->Count() - 1; i >= 0; --i) {
        if (m_node->Messages(i) == Msg) {
            m_node->Delete(i);
            return true;
        }
    }
    return false;
}

bool TDbcFile::DeleteItem(TCanSignal* Sig)
{
    for (int i = m_node->Count() - 1; i >= 0; --i) {
        TCanMessage* msg = m_node->Messages(i);
        for (int j = msg->Count() - 1; j >= 0; --j) {
            if (msg->Signals(j) == Sig) {
                msg->Delete(j);
                return true;
            }
        }
    }
    return false;
}

int TDbcFile::GetMessageCount() const
{
    return m_node->Count();
}

int TDbcFile::GetSignalCount() const
{
    int n = 0;
    for (int i = 0; i < m_node->Count(); ++i)
        n += m_node->Messages(i)->Count();
    return n;
}
