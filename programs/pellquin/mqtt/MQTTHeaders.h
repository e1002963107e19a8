#pragma once

// Building the packets of MQTT 3.1 ("MQIsdp", protocol level 3): fixed header, connect flags,
// the variable headers of CONNECT, PUBLISH, SUBSCRIBE and UNSUBSCRIBE, the payload and the whole
// message. Every packet is the fixed-header byte, the remaining length, the variable header and
// the payload. These writers take only values the client produced itself: a value that does not
// fit its field is a programming error (EAssertionFailed).

#include "base/qzException.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace mqtt {
using qz::Exception;
QZ_DECLARE_EXCEPTION(EAssertionFailed, Exception);
} // namespace mqtt

// Packet types (bits 7-4 of the fixed header).
enum class TMQTTMessageType : std::uint8_t {
    Reserved0 = 0,
    CONNECT = 1,
    CONNACK = 2,
    PUBLISH = 3,
    PUBACK = 4,
    PUBREC = 5,
    PUBREL = 6,
    PUBCOMP = 7,
    SUBSCRIBE = 8,
    SUBACK = 9,
    UNSUBSCRIBE = 10,
    UNSUBACK = 11,
    PINGREQ = 12,
    PINGRESP = 13,
    DISCONNECT = 14,
    Reserved15 = 15
};

namespace mqtt {

inline constexpr char kProtocolName[] = "MQIsdp";
inline constexpr std::uint8_t kProtocolLevel = 3;
inline constexpr int kMaxRemainingLength = 268435455; // four length bytes of 7 bits
inline constexpr int kMaxQoS = 2; // 3 is reserved: a broker drops a client that sends it

// A bit field of one byte: low byte = width in bits, high byte = position of the lowest bit.
using BitField = std::uint16_t;
constexpr BitField bitField(int position, int width)
{
    return BitField((position << 8) | width);
}
int getBits(std::uint8_t flags, BitField field);
// A value wider than the field raises EAssertionFailed ("Assertion fehlgeschlagen").
void setBits(std::uint8_t& flags, BitField field, int value);

} // namespace mqtt

struct TMQTTFixedHeader {
    std::uint8_t Flags = 0;

    static constexpr mqtt::BitField kRetain = mqtt::bitField(0, 1);
    static constexpr mqtt::BitField kQoSLevel = mqtt::bitField(1, 2);
    static constexpr mqtt::BitField kDuplicate = mqtt::bitField(3, 1);
    static constexpr mqtt::BitField kMessageType = mqtt::bitField(4, 4);

    bool Retain() const { return mqtt::getBits(Flags, kRetain) != 0; }
    void SetRetain(bool v) { mqtt::setBits(Flags, kRetain, v ? 1 : 0); }
    int QoSLevel() const { return mqtt::getBits(Flags, kQoSLevel); }
    void SetQoSLevel(int v) { mqtt::setBits(Flags, kQoSLevel, v); }
    bool Duplicate() const { return mqtt::getBits(Flags, kDuplicate) != 0; }
    void SetDuplicate(bool v) { mqtt::setBits(Flags, kDuplicate, v ? 1 : 0); }
    TMQTTMessageType MessageType() const { return TMQTTMessageType(mqtt::getBits(Flags, kMessageType)); }
    void SetMessageType(TMQTTMessageType v) { mqtt::setBits(Flags, kMessageType, int(v)); }
};

struct TMQTTConnectFlags {
    std::uint8_t Flags = 0;

    static constexpr mqtt::BitField kCleanStart = mqtt::bitField(1, 1);
    static constexpr mqtt::BitField kWillFlag = mqtt::bitField(2, 1);
    static constexpr mqtt::BitField kWillQoS = mqtt::bitField(3, 2);
    static constexpr mqtt::BitField kWillRetain = mqtt::bitField(5, 1);
    static constexpr mqtt::BitField kPassword = mqtt::bitField(6, 1);
    static constexpr mqtt::BitField kUserName = mqtt::bitField(7, 1);

    bool CleanStart() const { return mqtt::getBits(Flags, kCleanStart) != 0; }
    void SetCleanStart(bool v) { mqtt::setBits(Flags, kCleanStart, v ? 1 : 0); }
    bool WillFlag() const { return mqtt::getBits(Flags, kWillFlag) != 0; }
    void SetWillFlag(bool v) { mqtt::setBits(Flags, kWillFlag, v ? 1 : 0); }
    int WillQoS() const { return mqtt::getBits(Flags, kWillQoS); }
    void SetWillQoS(int v) { mqtt::setBits(Flags, kWillQoS, v); }
    bool WillRetain() const { return mqtt::getBits(Flags, kWillRetain) != 0; }
    void SetWillRetain(bool v) { mqtt::setBits(Flags, kWillRetain, v ? 1 : 0); }
    bool Password() const { return mqtt::getBits(Flags, kPassword) != 0; }
    void SetPassword(bool v) { mqtt::setBits(Flags, kPassword, v ? 1 : 0); }
    bool UserName() const { return mqtt::getBits(Flags, kUserName) != 0; }
    void SetUserName(bool v) { mqtt::setBits(Flags, kUserName, v ? 1 : 0); }
};

// Variable header: a growing byte array that ToBytes rebuilds from the fields of the subclass.
class TMQTTVariableHeader {
public:
    virtual ~TMQTTVariableHeader();
    virtual QByteArray ToBytes();

protected:
    void AddField(const QByteArray& bytes) { m_bytes.append(bytes); }
    void AddByte(std::uint8_t b) { m_bytes.append(char(b)); }
    void ClearField() { m_bytes.clear(); }

private:
    QByteArray m_bytes;
};

class TMQTTConnectVarHeader : public TMQTTVariableHeader {
public:
    TMQTTConnectVarHeader();
    QByteArray ToBytes() override;

    TMQTTConnectFlags Flags;
    int KeepAlive = 10; // seconds
};

class TMQTTPublishVarHeader : public TMQTTVariableHeader {
public:
    explicit TMQTTPublishVarHeader(int QoSLevel = 0);
    QByteArray ToBytes() override;

    QString Topic;
    int QoSLevel = 0;
    int MessageID = 0; // written only for a QoS above 0
};

class TMQTTSubscribeVarHeader : public TMQTTVariableHeader {
public:
    explicit TMQTTSubscribeVarHeader(int MessageID = 0);
    QByteArray ToBytes() override;

    int MessageID = 0;
};

class TMQTTUnsubscribeVarHeader : public TMQTTSubscribeVarHeader {
public:
    using TMQTTSubscribeVarHeader::TMQTTSubscribeVarHeader;
};

class TMQTTPayload {
public:
    void Add(const QByteArray& bytes) { m_contents.append(bytes); }
    // A string in UTF-8, with its 2-byte length in front unless withLength is false.
    void Add(const QString& s, bool withLength = true);
    void Add(std::uint8_t b) { m_contents.append(char(b)); }
    int Length() const { return int(m_contents.size()); }
    void Clear() { m_contents.clear(); }
    const QByteArray& Contents() const { return m_contents; }

private:
    QByteArray m_contents;
};

class TMQTTMessage {
public:
    TMQTTMessage();
    ~TMQTTMessage();

    TMQTTFixedHeader FixedHeader;
    std::unique_ptr<TMQTTVariableHeader> VariableHeader; // may be absent
    std::unique_ptr<TMQTTPayload> Payload; // may be absent

    // Fixed header, remaining length, variable header, payload.
    QByteArray ToBytes();
};

class TMQTTUtilities {
public:
    // Remaining length: 7 bits a byte, least significant group first, bit 7 set on every byte but
    // the last; 0 is one byte 0. A length outside 0 .. 268435455 raises EAssertionFailed.
    static QByteArray RLIntToBytes(int value);
    // Two bytes, most significant first; the value must lie in 0 .. 65535.
    static QByteArray IntToMSBLSB(int value);
    // UTF-8 with its byte count as 2 bytes in front; a text of more than 65535 bytes raises
    // EArgumentException.
    static QByteArray UTF8EncodeToBytes(const QString& s);
    static QByteArray UTF8EncodeToBytesNoLength(const QString& s);
};
