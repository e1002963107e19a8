/*
 * Implements the client side of MQTT: building packets, opening and closing the connection, and
 * passing the broker's answers on. The static and const packet methods only assemble bytes through
 * messageBytes; sending always goes through WriteData. Connect creates a reader, which holds the
 * network connection and reports incoming packets through callbacks that are forwarded to the
 * owner's handlers. m_isConnected and m_reader together carry the state: a failed write clears the
 * flag, but the reader stays until the next Connect or Disconnect. A timer sends pings while the
 * connection lasts.
 */
#include "programs/pellquin/mqtt/MQTT.h"

#include "base/qzArgs.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "programs/pellquin/mqtt/MQTTReadThread.h"

#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

// Takes over both parts; either may be null, as for PINGREQ and DISCONNECT, which consist of the
// fixed header alone.
QByteArray messageBytes(TMQTTMessageType type, int qos, std::unique_ptr<TMQTTVariableHeader> variable,
    std::unique_ptr<TMQTTPayload> payload)
{
    TMQTTMessage msg;
    msg.FixedHeader.SetMessageType(type);
    msg.FixedHeader.SetQoSLevel(qos);
    msg.VariableHeader = std::move(variable);
    msg.Payload = std::move(payload);
    return msg.ToBytes();
}

} // namespace

// The random number runs from 1 to 1000, as the upper bound is exclusive. It makes equal IDs of
// two clients less likely; a broker drops the older connection when an ID is used again.
TMQTT::TMQTT(QObject* parent)
    : TPersistent(parent)
    , m_clientID(QStringLiteral("TMQTT") + QString::number(QRandomGenerator::global()->bounded(1, 1001)))
    , m_keepAliveTimer(new QTimer(this))
{
    QObject::connect(m_keepAliveTimer, &QTimer::timeout, this, [this] {
        qz::guarded(QStringLiteral("MQTT"), [this] {
            // After a failed write the timer may still be running, so the flag decides whether a
            // ping is due.
            if (m_isConnected)
                PingReq();
        });
    });
}

TMQTT::~TMQTT()
{
    Disconnect();
}

// Also resets the port to the default of the chosen mode, so a port of one's own has to be set
// after this call.
void TMQTT::SetSSL(bool v)
{
    m_ssl = v;
    m_port = v ? kSslPort : kPlainPort;
}

QSslConfiguration TMQTT::SslConfiguration() const
{
    return m_sslConfig ? *m_sslConfig : QSslConfiguration::defaultConfiguration();
}

void TMQTT::SetSslConfiguration(const QSslConfiguration& config)
{
    m_sslConfig = std::make_unique<QSslConfiguration>(config);
}

// Pings go out after 80 percent of the keep-alive time, to arrive before the broker's limit. The
// rounding is to whole seconds: 60 gives 48000 ms, and 1 gives 0.8, rounded to 1000 ms.
int TMQTT::KeepAliveIntervalMs() const
{
    return int(std::lround(m_keepAlive * 0.8)) * 1000;
}

QByteArray TMQTT::ConnectPacket() const
{
    auto variable = std::make_unique<TMQTTConnectVarHeader>();
    variable->KeepAlive = m_keepAlive;
    auto payload = std::make_unique<TMQTTPayload>();
    // MQTT fixes the payload order: client ID, will topic, will message, user name, password. The
    // broker tells which optional fields are present from the flags alone, so each flag must match
    // what is added.
    payload->Add(m_clientID);
    // One non-empty part is enough for a will; topic and message are then both added, even if one
    // is empty, because the flag announces the pair.
    const bool will = !m_willTopic.isEmpty() || !m_willMsg.isEmpty();
    variable->Flags.SetWillFlag(will);
    if (will) {
        payload->Add(m_willTopic);
        payload->Add(m_willMsg);
    }
    // Every non-empty credential is sent, also one of a single character. A password goes only
    // with a user name: a broker drops a connection that has one without the other, unanswered.
    const bool user = !m_username.isEmpty();
    variable->Flags.SetUserName(user);
    if (user)
        payload->Add(m_username);
    const bool password = user && !m_password.isEmpty();
    variable->Flags.SetPassword(password);
    if (password)
        payload->Add(m_password);
    return messageBytes(TMQTTMessageType::CONNECT, 0, std::move(variable), std::move(payload));
}

QByteArray TMQTT::PublishPacket(const QString& Topic, const QString& Payload, int QoS, int MessageID)
{
    auto variable = std::make_unique<TMQTTPublishVarHeader>(QoS);
    variable->Topic = Topic;
    variable->MessageID = MessageID;
    auto payload = std::make_unique<TMQTTPayload>();
    // The message body goes without a length prefix, unlike the other strings: in a PUBLISH packet
    // it simply runs to the end.
    payload->Add(Payload, false);
    return messageBytes(TMQTTMessageType::PUBLISH, QoS, std::move(variable), std::move(payload));
}

QByteArray TMQTT::SubscribePacket(const QMap<QString, int>& Topics, int MessageID)
{
    auto payload = std::make_unique<TMQTTPayload>();
    // The map iterates in key order, so topics are sent sorted by name. The broker's SUBACK lists
    // its granted levels in that same order.
    for (auto it = Topics.begin(); it != Topics.end(); ++it) {
        payload->Add(it.key());
        payload->Add(std::uint8_t(it.value()));
    }
    // MQTT prescribes the header bits 0010 for SUBSCRIBE and UNSUBSCRIBE, which is what QoS 1
    // produces; it is unrelated to the QoS requested per topic.
    return messageBytes(
        TMQTTMessageType::SUBSCRIBE, 1, std::make_unique<TMQTTSubscribeVarHeader>(MessageID), std::move(payload));
}

QByteArray TMQTT::UnsubscribePacket(const QStringList& Topics, int MessageID)
{
    auto payload = std::make_unique<TMQTTPayload>();
    for (const QString& topic : Topics)
        payload->Add(topic);
    return messageBytes(
        TMQTTMessageType::UNSUBSCRIBE, 1, std::make_unique<TMQTTUnsubscribeVarHeader>(MessageID), std::move(payload));
}

QByteArray TMQTT::PingReqPacket()
{
    return messageBytes(TMQTTMessageType::PINGREQ, 0, nullptr, nullptr);
}

QByteArray TMQTT::DisconnectPacket()
{
    return messageBytes(TMQTTMessageType::DISCONNECT, 0, nullptr, nullptr);
}

int TMQTT::NextMessageID()
{
    // IDs are 16-bit and 0 is not allowed, so counting restarts at 1. The check comes before the
    // ID is given out: 65534 is the highest one returned.
    if (m_nextMessageID >= 65535)
        m_nextMessageID = 1;
    return m_nextMessageID++;
}

QString TMQTT::ConnAckReturnCodeText(int ReturnCode)
{
    switch (ReturnCode) {
    case 0:
        return qz::_("Verbindung angenommen");
    case 1:
        return qz::_("abgelehnt: nicht unterstützte Protokollversion");
    case 2:
        return qz::_("abgelehnt: Client-ID nicht zulässig");
    case 3:
        return qz::_("abgelehnt: Server nicht verfügbar");
    case 4:
        return qz::_("abgelehnt: Benutzername oder Passwort falsch");
    case 5:
        return qz::_("abgelehnt: nicht autorisiert");
    default:
        return qz::_("abgelehnt: unbekannter Rückgabewert %1").arg(ReturnCode);
    }
}

// Opens the network connection and sends CONNECT. True means that the packet was written, not that
// the broker accepted; its verdict arrives later through OnConnAck. A network failure throws,
// while a failed write of the packet returns false.
bool TMQTT::Connect()
{
    if (m_connecting)
        throw qz::EInvalidOperation(qz::_("Die Verbindung wird bereits aufgebaut."));
    // An earlier connection is dropped first, without a DISCONNECT packet.
    if (m_reader) {
        m_keepAliveTimer->stop();
        m_reader.reset();
        m_isConnected = false;
    }
    auto reader = std::make_unique<TMQTTReadThread>();
    reader->OnConnAck = [this](int code) { handleConnAck(code); };
    // The owner's handler is looked up when a packet arrives, so it may be set or changed after
    // connecting.
    reader->OnPublish = [this](const QString& topic, const QString& payload) {
        if (OnPublish)
            OnPublish(this, topic, payload);
    };
    reader->OnPingResp = [this] {
        if (OnPingResp)
            OnPingResp(this);
    };
    reader->OnSubAck = [this](int id, const QList<int>& granted) {
        if (OnSubAck)
            OnSubAck(this, id, granted);
    };
    reader->OnUnSubAck = [this](int id) {
        if (OnUnSubAck)
            OnUnSubAck(this, id);
    };
    reader->OnReadError = [this](const QString& message) { handleReadError(message); };

    // Open waits, and other calls on this object can come in meanwhile. The flag refuses a second
    // Connect and turns Disconnect into a request to abort.
    m_connecting = true;
    m_abortConnect = false;
    QString error = reader->Open(m_hostName, quint16(m_port), m_ssl, SslConfiguration(), m_connectTimeoutMs);
    m_connecting = false;
    // An abort counts as a failure even if Open succeeded in the meantime. The reader is still
    // local at this point, so resetting it discards the new connection.
    if (error.isEmpty() && m_abortConnect)
        error = qz::_("Der Verbindungsaufbau wurde abgebrochen.");
    if (!error.isEmpty()) {
        m_isConnected = false;
        reader.reset();
        GlobalLogger()->Debug(qz::_("Netzwerkverbindung zu %s:%d gescheitert: \"%s\""),
            qz::Args(m_hostName, m_port, error), QStringLiteral("MQTT"));
        throw qz::Exception(error);
    }
    GlobalLogger()->Debug(
        qz::_("Netzwerkverbindung zu %s:%d erfolgreich"), qz::Args(m_hostName, m_port), QStringLiteral("MQTT"));
    m_reader = std::move(reader);
    // Must be set before the CONNECT packet is sent, because WriteData refuses to write without
    // the flag and the reader.
    m_isConnected = true;
    if (!WriteData(ConnectPacket()))
        return false;
    // A keep-alive of 0 switches the mechanism off in MQTT, so no pings are needed.
    if (m_keepAlive > 0) {
        m_keepAliveTimer->setInterval(KeepAliveIntervalMs());
        m_keepAliveTimer->start();
    }
    return true;
}

bool TMQTT::Disconnect()
{
    if (m_connecting) {
        m_abortConnect = true; // Connect is waiting further up the stack; it cleans up
        return false;
    }
    m_keepAliveTimer->stop();
    if (!m_reader) {
        m_isConnected = false;
        return false;
    }
    // The farewell has to be written before the reader closes. It is skipped when the connection
    // is already lost, and the result tells whether it went out.
    const bool sent = m_isConnected && WriteData(DisconnectPacket());
    m_reader->Close();
    m_reader.reset();
    m_isConnected = false;
    return sent;
}

bool TMQTT::PingReq()
{
    return m_isConnected && WriteData(PingReqPacket());
}

bool TMQTT::Publish(const QString& Topic, const QString& Payload)
{
    return Publish(Topic, Payload, 0);
}

bool TMQTT::Publish(const QString& Topic, const QString& Payload, int QoS)
{
    // Checked before the connection state, so a wrong level raises an exception even when offline,
    // whereas a missing connection merely returns false.
    if (QoS < 0 || QoS > mqtt::kMaxQoS)
        throw qz::EInvalidOperation(qz::_("QoS level can only be equal to or between 0 and 2."));
    if (!m_isConnected)
        return false;
    // Only QoS 1 and 2 carry a message ID; at QoS 0 none is used up.
    return WriteData(PublishPacket(Topic, Payload, QoS, QoS > 0 ? NextMessageID() : 0));
}

int TMQTT::Subscribe(const QString& Topic, int RequestQoS)
{
    return Subscribe(QMap<QString, int> { { Topic, RequestQoS } });
}

int TMQTT::Subscribe(const QMap<QString, int>& Topics)
{
    for (const int qos : Topics)
        if (qos < 0 || qos > mqtt::kMaxQoS)
            throw qz::EInvalidOperation(qz::_("QoS level can only be equal to or between 0 and 2."));
    if (!m_isConnected)
        return -1;
    // The returned ID is the one OnSubAck reports later, which lets the caller match answer and
    // request; -1 means nothing was sent.
    const int id = NextMessageID();
    return WriteData(SubscribePacket(Topics, id)) ? id : -1;
}

int TMQTT::Unsubscribe(const QString& Topic)
{
    return Unsubscribe(QStringList { Topic });
}

int TMQTT::Unsubscribe(const QStringList& Topics)
{
    if (!m_isConnected)
        return -1;
    const int id = NextMessageID();
    return WriteData(UnsubscribePacket(Topics, id)) ? id : -1;
}

bool TMQTT::WriteData(const QByteArray& bytes)
{
    if (!m_isConnected || !m_reader)
        return false;
    // Writers take turns, so the bytes of two packets cannot mix.
    std::lock_guard lock(m_lock);
    QString error;
    if (m_reader->Write(bytes, &error)) {
        m_isConnected = true;
        return true;
    }
    GlobalLogger()->Error(qz::_("WriteData misslungen: %s"), qz::Args(error), QStringLiteral("MQTT"));
    // From here on further writes return false at once, until Connect is called again.
    m_isConnected = false;
    return false;
}

// A refusal is logged with its reason, and the handler is called in either case, so the owner must
// look at the code itself.
void TMQTT::handleConnAck(int returnCode)
{
    if (returnCode != 0)
        GlobalLogger()->Error(qz::_("Der MQTT-Server %s hat die Verbindung abgelehnt (Rückgabewert %d: %s)"),
            qz::Args(m_hostName, returnCode, ConnAckReturnCodeText(returnCode)), QStringLiteral("MQTT"));
    if (OnConnAck)
        OnConnAck(this, returnCode);
}

void TMQTT::handleReadError(const QString& message)
{
    // The user of the client says what a lost connection means (the player logs it once).
    GlobalLogger()->Debug(
        qz::_("MQTT-Verbindung zu %s:%d: %s"), qz::Args(m_hostName, m_port, message), QStringLiteral("MQTT"));
    // Not every read error ends the connection; the flag is cleared only when the reader is no
    // longer open.
    if (m_reader && !m_reader->IsOpen())
        m_isConnected = false;
    if (OnReadError)
        OnReadError(this, message);
}
