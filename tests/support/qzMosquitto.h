#pragma once

// Real MQTT peers for the tests, all on loopback: a throw-away certificate authority (openssl), a
// mosquitto broker started by the test (plain, and TLS with a server certificate of that
// authority), and a second client (mosquitto_sub speaking MQTT 3.1). Missing programs fail the
// test: they are Debian packages of scripts/deps.txt.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace qztest {

// Fixed ports (a program whose port follows from its settings, such as MQTT's 1883 and 8883) need
// a network of their own, so that parallel tests never meet. A test calls
// QZ_TEST_IN_OWN_NETWORK_NAMESPACE() first: the test binary runs this one test again in a child
// inside a new network namespace with only loopback up, and the parent takes over its result.
enum class OwnNetwork { Inside, Done, Unavailable };
OwnNetwork enterOwnNetworkNamespace();

#define QZ_TEST_IN_OWN_NETWORK_NAMESPACE()                                                                             \
    do {                                                                                                               \
        const ::qztest::OwnNetwork qzOwnNet = ::qztest::enterOwnNetworkNamespace();                                    \
        if (qzOwnNet == ::qztest::OwnNetwork::Done)                                                                    \
            return;                                                                                                    \
        if (qzOwnNet == ::qztest::OwnNetwork::Unavailable)                                                             \
            GTEST_SKIP() << "no private network namespace can be made here";                                           \
    } while (0)

// Finds a program of the system (also in /usr/sbin); fails the test when it is missing.
QString systemProgram(const QString& name);

// A free TCP port on 127.0.0.1 (free when asked; a caller retries when another test took it).
quint16 freeLoopbackPort();

// A certificate authority made for one test, with EC P-256 keys.
class TestCa {
public:
    TestCa(const QString& dir, const QString& name);
    bool ok() const { return m_ok; }
    QString certFile() const { return m_crt; }
    // A server certificate signed by this authority, with the given subjectAltName entries
    // ("DNS:localhost", "IP:127.0.0.1"); returns the certificate and key files ({} on failure).
    std::pair<QString, QString> issueServer(const QString& name, const QStringList& altNames) const;

private:
    QString m_dir;
    QString m_key;
    QString m_crt;
    bool m_ok = false;
};

struct MosquittoConfig {
    bool tls = false; // a second listener with TLS
    QStringList altNames { QStringLiteral("DNS:localhost"), QStringLiteral("IP:127.0.0.1") };
    QString user; // when set, only this user with this password may connect
    QString password;
    quint16 port = 0; // 0: a free port
    quint16 tlsPort = 0;
    bool logMessages = true; // log every packet; else connections and subscriptions only
};

class MosquittoBroker {
public:
    explicit MosquittoBroker(MosquittoConfig config = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Starts the broker and waits until its listeners accept; fails the test (with the broker's
    // log) when it cannot.
    bool start();
    void stop();
    bool restart(); // same ports, same certificates
    void pause(); // SIGSTOP: the broker stays connected but reads nothing
    void resume();

    quint16 port() const { return m_config.port; }
    quint16 tlsPort() const { return m_config.tlsPort; }
    QString caFile() const; // the authority of the server certificate
    QString dir() const { return m_dir.path(); }
    QByteArray log() const;
    // Waits until the broker's log holds `needle` at least `count` times.
    bool waitForLog(const QByteArray& needle, int timeoutMs, int count = 1) const;

private:
    bool writeConfig();
    bool launch();

    MosquittoConfig m_config;
    QTemporaryDir m_dir;
    std::unique_ptr<TestCa> m_ca;
    QProcess m_process;
    bool m_configured = false;
};

// mosquitto_sub -V mqttv31 -v on one topic filter: each received message is a line
// "<topic> <payload>".
class MqttSubscriber {
public:
    MqttSubscriber(const MosquittoBroker& broker, const QString& topic, bool tls = false);
    ~MqttSubscriber();
    // Starts the client and waits until the broker has its subscription.
    bool start();
    QList<QByteArray> waitForLines(int count, int timeoutMs);
    QList<QByteArray> lines() const { return m_lines; }
    // When each line arrived, in ms since the client started.
    QList<qint64> arrivals() const { return m_arrivals; }

private:
    void collect();

    const MosquittoBroker& m_broker; // not owned
    QString m_topic;
    QString m_clientId;
    bool m_tls;
    QProcess m_process;
    QByteArray m_buffer;
    QList<QByteArray> m_lines;
    QList<qint64> m_arrivals;
    QElapsedTimer m_clock;
};

} // namespace qztest
