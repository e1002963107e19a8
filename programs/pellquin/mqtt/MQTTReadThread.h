#pragma once

// Reading MQTT 3.1 packets: the assembler that cuts the incoming byte stream into packets, the
// decoder of the packets a client receives, and the reader thread that owns the connection.
//
// The reader thread runs its own event loop; the socket lives there (a socket is used only in its
// own thread). Complete packets go to the thread that created the reader (the GUI thread) by
// queued calls, in the order they arrived; the reader never waits for the GUI thread, so closing
// the connection from the GUI thread cannot deadlock. Writes from the GUI thread are queued to the
// reader's thread and sent there.

#include "programs/pellquin/mqtt/MQTTHeaders.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// One packet as it arrived: the fixed-header byte, the remaining-length bytes and the data.
struct TUnparsedMsg {
    std::uint8_t FixedHeader = 0;
    QByteArray RL;
    QByteArray Data;
};

enum class TMQTTRecvState { FixedHeaderByte, RemainingLength, RemainingLength1, Data };

class TMQTTRecvUtilities {
public:
    // Two bytes, most significant first. Any other length raises EAssertionFailed ("The MSB-LSB 2
    // bytes structure must be 2 Bytes in length"), an empty array "Must not pass nil to this method".
    static int MSBLSBToInt(const QByteArray& bytes);
    // Decodes 1 to 4 remaining-length bytes (multiplier 1, 128, 16384, ...); any other count gives 0.
    static int RLBytesToInt(const QByteArray& bytes);
};

// Cuts a byte stream into packets. Bytes may arrive in any split: a packet over several reads, or
// several packets in one read. A zero byte where a packet would start is skipped.
class TMQTTPacketAssembler {
public:
    using Sink = std::function<void(TUnparsedMsg&& msg)>;

    // Hands every packet completed by these bytes to sink, in order. A remaining length of more than
    // four bytes breaks the stream: the result is false with the reason in *error, and the
    // assembler starts over (the connection should be closed).
    bool Feed(const char* data, qsizetype size, const Sink& sink, QString* error = nullptr);
    void Reset();

    TMQTTRecvState State() const { return m_state; }

private:
    TMQTTRecvState m_state = TMQTTRecvState::FixedHeaderByte;
    TUnparsedMsg m_msg;
    int m_expected = 0;
};

// A received packet, decoded.
struct TMQTTIncoming {
    enum Kind { Ignored, ConnAck, Publish, PingResp, SubAck, UnSubAck };
    Kind kind = Ignored;
    TMQTTMessageType type = TMQTTMessageType::Reserved0;
    int ReturnCode = 0; // CONNACK
    QString Topic; // PUBLISH
    QString Payload; // PUBLISH, as UTF-8 text
    int MessageID = -1; // PUBLISH above QoS 0, PUBACK .. PUBCOMP, SUBACK, UNSUBACK
    QList<int> GrantedQoS; // SUBACK
};

// Decodes one packet from the broker. Malformed data (a field longer than the packet, a CONNACK
// without its two bytes, ...) gives false with the reason in *error; packets a client does not
// handle come back as Ignored.
bool DecodeMQTTPacket(const TUnparsedMsg& msg, TMQTTIncoming& out, QString* error = nullptr);

class TMQTTSocketWorker;

class TMQTTReadThread : public QThread {
    Q_OBJECT
public:
    explicit TMQTTReadThread(QObject* parent = nullptr);
    ~TMQTTReadThread() override; // closes the connection and ends the thread

    // Starts the thread and opens the connection (TLS when ssl: the broker's certificate chain and
    // host name are checked against config). Waits at most timeoutMs in a local event loop, so
    // the GUI stays alive. Returns an empty text on success, else the reason.
    QString Open(const QString& host, quint16 port, bool ssl, const QSslConfiguration& config, int timeoutMs);
    // Queues the bytes for sending. False, with the reason, when the connection is not open.
    // Waits while more than a few megabytes are still unsent (a slow broker), at most a second;
    // then false with the reason (a broker that stopped reading).
    bool Write(const QByteArray& bytes, QString* error = nullptr);
    // Sends what is queued, closes the connection (bounded: a second or two at most) and ends the
    // thread. Packets still on their way to the GUI thread are dropped.
    void Close();
    bool IsOpen() const;

    // Raised on the thread that created the reader, in the order the packets arrived.
    std::function<void(int ReturnCode)> OnConnAck;
    std::function<void(const QString& Topic, const QString& Payload)> OnPublish;
    std::function<void()> OnPingResp;
    std::function<void(int MessageID, const QList<int>& GrantedQoS)> OnSubAck;
    std::function<void(int MessageID)> OnUnSubAck;
    // The connection broke or the broker sent data that cannot be read.
    std::function<void(const QString& Message)> OnReadError;

protected:
    void run() override;

private:
    friend class TMQTTSocketWorker;
    void dispatch(const TUnparsedMsg& msg);
    void readError(const QString& message);

    std::unique_ptr<TMQTTSocketWorker> m_worker; // lives in this thread while it runs
};
