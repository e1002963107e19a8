/*
 * Serialises outgoing MQTT packets part by part. A message takes the bytes of its variable header,
 * which are rebuilt from the header's fields on each call, adds the payload's size to get the
 * remaining length, and joins the parts behind the fixed-header byte. Numbers and texts go through
 * shared encoders that check ranges and throw before they return any bytes.
 */
#include "programs/pellquin/mqtt/MQTTHeaders.h"

#include "base/qzTranslate.h"

namespace mqtt {

// For bitField(1, 2) = 0x0102 and flags 0x32, the shift by 1 gives 0x19 and the mask 3 leaves 1.
int getBits(std::uint8_t flags, BitField field)
{
    const int width = field & 0xFF;
    const int position = field >> 8;
    return (flags >> position) & ((1 << width) - 1);
}

void setBits(std::uint8_t& flags, BitField field, int value)
{
    const int width = field & 0xFF;
    const int position = field >> 8;
    const int mask = (1 << width) - 1;
    // Checked before shifting: a 4 in the two-bit QoS field would spill into the neighbouring bit.
    // A 3 fits the field and passes.
    if (value < 0 || value > mask)
        throw mqtt::EAssertionFailed(qz::_("Assertion fehlgeschlagen"));
    flags = std::uint8_t((flags & ~(mask << position)) | (value << position));
}

} // namespace mqtt

TMQTTVariableHeader::~TMQTTVariableHeader() = default;

QByteArray TMQTTVariableHeader::ToBytes()
{
    return m_bytes;
}

TMQTTConnectVarHeader::TMQTTConnectVarHeader()
{
    // Will QoS 1 also without a will: brokers accept it, and the flags byte stays what peers see.
    Flags.SetCleanStart(true);
    Flags.SetWillQoS(1);
    Flags.SetWillRetain(false);
    // Clean start 0x02, will flag 0x04 and QoS 1 as 0x08 make the byte start as 0x0E.
    Flags.SetWillFlag(true);
    Flags.SetUserName(false);
    Flags.SetPassword(false);
}

QByteArray TMQTTConnectVarHeader::ToBytes()
{
    // Emptied first, or a second call would append the header again. The result is 12 bytes: 2 + 6
    // for the name, 1 level, 1 flags, 2 keep-alive.
    ClearField();
    AddField(TMQTTUtilities::UTF8EncodeToBytes(QString::fromLatin1(mqtt::kProtocolName)));
    AddByte(mqtt::kProtocolLevel);
    AddByte(Flags.Flags);
    AddField(TMQTTUtilities::IntToMSBLSB(KeepAlive));
    return TMQTTVariableHeader::ToBytes();
}

TMQTTPublishVarHeader::TMQTTPublishVarHeader(int QoSLevel)
    : QoSLevel(QoSLevel)
{
}

QByteArray TMQTTPublishVarHeader::ToBytes()
{
    ClearField();
    AddField(TMQTTUtilities::UTF8EncodeToBytes(Topic));
    // At QoS 0 the receiver expects no id and would read these two bytes as payload.
    if (QoSLevel > 0)
        AddField(TMQTTUtilities::IntToMSBLSB(MessageID));
    return TMQTTVariableHeader::ToBytes();
}

TMQTTSubscribeVarHeader::TMQTTSubscribeVarHeader(int MessageID)
    : MessageID(MessageID)
{
}

QByteArray TMQTTSubscribeVarHeader::ToBytes()
{
    ClearField();
    AddField(TMQTTUtilities::IntToMSBLSB(MessageID));
    return TMQTTVariableHeader::ToBytes();
}

void TMQTTPayload::Add(const QString& s, bool withLength)
{
    m_contents.append(withLength ? TMQTTUtilities::UTF8EncodeToBytes(s) : TMQTTUtilities::UTF8EncodeToBytesNoLength(s));
}

TMQTTMessage::TMQTTMessage() = default;
TMQTTMessage::~TMQTTMessage() = default;

QByteArray TMQTTMessage::ToBytes()
{
    const QByteArray variable = VariableHeader ? VariableHeader->ToBytes() : QByteArray();
    const qsizetype payloadLength = Payload ? Payload->Length() : 0;
    const qsizetype remaining = variable.size() + payloadLength;
    // Tested as qsizetype, before the narrowing to int below.
    if (remaining > mqtt::kMaxRemainingLength)
        throw qz::EArgumentException(qz::_("Die MQTT-Nachricht ist zu lang (%1 Bytes).").arg(remaining));
    QByteArray out;
    out.reserve(5 + remaining);
    out.append(char(FixedHeader.Flags));
    out.append(TMQTTUtilities::RLIntToBytes(int(remaining)));
    out.append(variable);
    if (Payload)
        out.append(Payload->Contents());
    return out;
}

QByteArray TMQTTUtilities::RLIntToBytes(int value)
{
    if (value < 0 || value > mqtt::kMaxRemainingLength)
        throw mqtt::EAssertionFailed(qz::_("Assertion fehlgeschlagen"));
    QByteArray out;
    // 321 gives 321 % 128 = 65 with bit 7 set, 0xC1, then 2: the bytes C1 02.
    do {
        std::uint8_t digit = value % 128;
        value /= 128;
        if (value > 0)
            digit |= 0x80;
        out.append(char(digit));
    } while (value > 0);
    return out;
}

QByteArray TMQTTUtilities::IntToMSBLSB(int value)
{
    if (value < 0 || value > 0xFFFF)
        throw mqtt::EAssertionFailed(qz::_("Assertion fehlgeschlagen"));
    QByteArray out(2, '\0');
    out[0] = char(value >> 8);
    out[1] = char(value & 0xFF);
    return out;
}

QByteArray TMQTTUtilities::UTF8EncodeToBytes(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    // Counts bytes, not characters: "ü" takes two. Testing here gives a long text an argument
    // error instead of the assertion in IntToMSBLSB.
    if (utf8.size() > 0xFFFF)
        throw qz::EArgumentException(
            qz::_("Der Text ist für MQTT zu lang (%1 Bytes, höchstens 65535).").arg(utf8.size()));
    return IntToMSBLSB(int(utf8.size())) + utf8;
}

QByteArray TMQTTUtilities::UTF8EncodeToBytesNoLength(const QString& s)
{
    return s.toUtf8();
}
