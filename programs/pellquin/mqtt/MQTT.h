#pragma once

// The player's MQTT 3.1 client: connects (optionally over TLS) with client id, user name and
// password, publishes, subscribes, keeps the connection alive with a ping and disconnects.
// Packets from the broker are read on the reader thread (MQTTReadThread.h) and reported through
// the events below, on the thread that created the client (the GUI thread). All calls come from
// that thread.
//
// Connect returns once the CONNECT packet is sent; the broker's answer arrives later through
// OnConnAck. A refusal (any return code but 0) is logged with its reason; the broker then closes
// the connection, which is logged and raised through OnReadError and clears isConnected.

#include "base/qzPersistent.h"
#include "programs/pellquin/mqtt/MQTTHeaders.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;
class TMQTTReadThread;

class TMQTT;
using TConnAckEvent = std::function<void(TMQTT* Sender, int ReturnCode)>;
using TPublishEvent = std::function<void(TMQTT* Sender, const QString& Topic, const QString& Payload)>;
using TPingRespEvent = std::function<void(TMQTT* Sender)>;
using TSubAckEvent = std::function<void(TMQTT* Sender, int MessageID, const QList<int>& GrantedQoS)>;
using TUnSubAckEvent = std::function<void(TMQTT* Sender, int MessageID)>;
using TReadErrorEvent = std::function<void(TMQTT* Sender, const QString& Message)>;

class TMQTT : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString WillTopic READ WillTopic WRITE SetWillTopic)
    Q_PROPERTY(QString WillMsg READ WillMsg WRITE SetWillMsg)
    // Credentials are never stored nor shown by the object store or an inspector.
    Q_PROPERTY(QString Username READ Username WRITE SetUsername STORED false DESIGNABLE false)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword STORED false DESIGNABLE false)
    Q_PROPERTY(QString ClientID READ ClientID WRITE SetClientID)
    Q_PROPERTY(QString HostName READ HostName WRITE SetHostName)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(bool SSL READ SSL WRITE SetSSL)
    Q_PROPERTY(bool isConnected READ isConnected)

public:
    static constexpr int kPlainPort = 1883;
    static constexpr int kSslPort = 8883;

    explicit TMQTT(QObject* parent = nullptr);
    ~TMQTT() override; // disconnects

    // Opens the connection to HostName:Port (TLS when SSL) and sends CONNECT. A connection that
    // cannot be made raises qz::Exception with the reason; the result is whether CONNECT was sent.
    // Waits in a local event loop (at most ConnectTimeoutMs), so the GUI stays alive; the caller
    // must not free the client meanwhile.
    bool Connect();
    // Sends DISCONNECT and closes the connection (bounded: never hangs on a silent broker). The
    // result is whether DISCONNECT was sent; false at once when not connected.
    bool Disconnect();
    bool PingReq();
    bool Publish(const QString& Topic, const QString& Payload); // QoS 0
    // A QoS outside 0 .. 2 raises EInvalidOperation; false when not connected.
    bool Publish(const QString& Topic, const QString& Payload, int QoS);
    // The message id, or -1 when not connected or the write failed.
    int Subscribe(const QString& Topic, int RequestQoS);
    int Subscribe(const QMap<QString, int>& Topics);
    int Unsubscribe(const QString& Topic);
    int Unsubscribe(const QStringList& Topics);

    QString WillTopic() const { return m_willTopic; }
    void SetWillTopic(const QString& v) { m_willTopic = v; }
    QString WillMsg() const { return m_willMsg; }
    void SetWillMsg(const QString& v) { m_willMsg = v; }
    QString Username() const { return m_username; }
    void SetUsername(const QString& v) { m_username = v; }
    QString Password() const { return m_password; }
    void SetPassword(const QString& v) { m_password = v; }
    QString ClientID() const { return m_clientID; }
    void SetClientID(const QString& v) { m_clientID = v; }
    QString HostName() const { return m_hostName; }
    void SetHostName(const QString& v) { m_hostName = v; }
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }
    bool SSL() const { return m_ssl; }
    void SetSSL(bool v); // also sets Port: 8883 with TLS, 1883 without
    bool isConnected() const { return m_isConnected; }

    // Not published: the keep-alive sent in CONNECT (seconds; the ping runs every 80 % of it, none
    // for 0), the time a connection may take, and the TLS settings (by default the system's
    // trusted roots; the broker's certificate and host name are always checked).
    int KeepAlive() const { return m_keepAlive; }
    void SetKeepAlive(int seconds) { m_keepAlive = seconds; }
    int ConnectTimeoutMs() const { return m_connectTimeoutMs; }
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    QSslConfiguration SslConfiguration() const;
    void SetSslConfiguration(const QSslConfiguration& config);
    int KeepAliveIntervalMs() const; // the ping timer's interval

    // The packets as the client sends them.
    QByteArray ConnectPacket() const;
    static QByteArray PublishPacket(const QString& Topic, const QString& Payload, int QoS, int MessageID);
    static QByteArray SubscribePacket(const QMap<QString, int>& Topics, int MessageID);
    static QByteArray UnsubscribePacket(const QStringList& Topics, int MessageID);
    static QByteArray PingReqPacket();
    static QByteArray DisconnectPacket();

    // Message ids run 1 .. 65534 and start again at 1.
    int NextMessageID();

    // The reason of a connect return code ("nicht autorisiert" for 5, ...).
    static QString ConnAckReturnCodeText(int ReturnCode);

    TConnAckEvent OnConnAck;
    TPublishEvent OnPublish;
    TPingRespEvent OnPingResp;
    TSubAckEvent OnSubAck;
    TUnSubAckEvent OnUnSubAck;
    TReadErrorEvent OnReadError;

private:
    bool WriteData(const QByteArray& bytes);
    void handleConnAck(int returnCode);
    void handleReadError(const QString& message);

    QString m_willTopic;
    QString m_willMsg;
    QString m_username;
    QString m_password;
    QString m_clientID;
    QString m_hostName;
    int m_port = 0;
    bool m_ssl = false;
    bool m_isConnected = false;
    bool m_connecting = false;
    bool m_abortConnect = false;
    int m_keepAlive = 10;
    int m_connectTimeoutMs = 10000;
    int m_nextMessageID = 1;
    std::unique_ptr<QSslConfiguration> m_sslConfig; // null: the default configuration
    std::unique_ptr<TMQTTReadThread> m_reader; // the connection, while there is one
    std::mutex m_lock; // guards writes
    QTimer* m_keepAliveTimer; // child
};
