// The MQTT client against a real mosquitto broker on loopback: plain and TLS, refused
// credentials and certificates, keep-alive, a broker that goes away, and a disconnect that never
// hangs. mosquitto_sub (MQTT 3.1) is the second client.

#include "base/qzLog.h"
#include "programs/pellquin/mqtt/MQTT.h"
#include "support/qzMosquitto.h"
#include "support/testutil.h"

#include <QElapsedTimer>
#include <QSslCertificate>

#include <gtest/gtest.h>

namespace {

using qztest::MosquittoBroker;
using qztest::MosquittoConfig;
using qztest::MqttSubscriber;
using qztest::waitUntil;

// Collects what the client logs.
class LogCapture {
public:
    // The listener's callback holds this object's address, so a LogCapture has to stay where it
    // was built. Each line starts with the level as a number, followed by the text.
    LogCapture()
    {
        m_listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
            m_lines << QStringLiteral("%1 %2").arg(int(level)).arg(s);
        };
    }
    bool contains(const QString& text) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const QString& l) { return l.contains(text); });
    }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    TqzLoggerListener m_listener;
    QStringList m_lines;
};

// A client with its events recorded.
struct Client {
    TMQTT mqtt;
    QList<int> connAcks;
    QStringList readErrors;
    int pingResps = 0;

    Client()
    {
        // The broker writes this id into its log, and the tests search for it there, as in
        // "Received DISCONNECT from qzclient".
        mqtt.SetClientID(QStringLiteral("qzclient"));
        // The handlers only record, so a test can wait for an event and afterwards check that
        // nothing else was reported.
        mqtt.OnConnAck = [this](TMQTT*, int code) { connAcks << code; };
        mqtt.OnReadError = [this](TMQTT*, const QString& m) { readErrors << m; };
        mqtt.OnPingResp = [this](TMQTT*) { ++pingResps; };
    }
    void plain(const MosquittoBroker& broker)
    {
        mqtt.SetHostName(QStringLiteral("127.0.0.1"));
        mqtt.SetSSL(false);
        mqtt.SetPort(broker.port());
    }
    void tls(const MosquittoBroker& broker, const QString& host, const QString& caFile)
    {
        mqtt.SetHostName(host);
        mqtt.SetSSL(true);
        mqtt.SetPort(broker.tlsPort());
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // A given file replaces the list of accepted authorities. An empty name keeps the default
        // configuration, which does not know the test broker's own authority.
        if (!caFile.isEmpty())
            config.setCaCertificates(QSslCertificate::fromPath(caFile));
        mqtt.SetSslConfiguration(config);
    }
    bool acked()
    {
        // True for any CONNACK, a refusal included, so callers compare the code themselves. The
        // list keeps old entries: a test that connects again must clear it first, or this returns
        // at once.
        return waitUntil([&] { return !connAcks.isEmpty(); }, 10000);
    }
};

// Publishes three messages and returns what the second client printed. The subscriber must already
// be running, as a broker passes ordinary messages only to those subscribed at that moment. The
// result is compared with kReceived, order included.
std::vector<std::string> publishAndReceive(Client& client, MqttSubscriber& sub)
{
    const QStringList payloads { QStringLiteral("{\"speed\":12.50000000}"), QStringLiteral("{\"site\":\"Zürich €\"}"),
        QStringLiteral("1") };
    for (const QString& p : payloads)
        EXPECT_TRUE(client.mqtt.Publish(QStringLiteral("qz/telemetry"), p));
    std::vector<std::string> lines;
    for (const QByteArray& line : sub.waitForLines(3, 10000))
        lines.push_back(line.toStdString());
    return lines;
}

// Topic, a blank and the payload, as the subscriber prints them. The escapes are the UTF-8 bytes
// of the two non-ASCII characters, so a payload sent in another encoding would not match.
const std::vector<std::string> kReceived { "qz/telemetry {\"speed\":12.50000000}",
    "qz/telemetry {\"site\":\"Z\xC3\xBCrich \xE2\x82\xAC\"}", "qz/telemetry 1" };

TEST(MqttBroker, PlainConnectPublishDisconnect)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, QStringLiteral("qz/#"));
    ASSERT_TRUE(sub.start());

    // Set up before Connect, because the line about the successful network connection is logged
    // during that call.
    LogCapture log;
    Client client;
    client.plain(broker);
    ASSERT_TRUE(client.mqtt.Connect());
    // Connected here means the network connection; the broker's answer to the login comes
    // separately and is awaited next.
    EXPECT_TRUE(client.mqtt.isConnected());
    ASSERT_TRUE(client.acked());
    EXPECT_EQ(client.connAcks, QList<int> { 0 });
    EXPECT_TRUE(log.contains(QStringLiteral("Netzwerkverbindung zu 127.0.0.1:%1 erfolgreich").arg(broker.port())));

    EXPECT_EQ(publishAndReceive(client, sub), kReceived);

    EXPECT_TRUE(client.mqtt.Disconnect());
    EXPECT_FALSE(client.mqtt.isConnected());
    // The broker is a process of its own and may log a little later, hence the wait. The line
    // proves that a DISCONNECT packet arrived and the socket was not merely closed.
    EXPECT_TRUE(broker.waitForLog("Received DISCONNECT from qzclient", 5000)) << broker.log().toStdString();
    // A disconnect the client asked for must not show up as a read error.
    EXPECT_TRUE(client.readErrors.isEmpty()) << client.readErrors.join('\n').toStdString();
    EXPECT_FALSE(client.mqtt.Publish(QStringLiteral("qz/x"), QStringLiteral("late")));

    // The client connects again after a disconnect.
    client.connAcks.clear();
    ASSERT_TRUE(client.mqtt.Connect());
    ASSERT_TRUE(client.acked());
    EXPECT_EQ(client.connAcks, QList<int> { 0 });
}

TEST(MqttBroker, TlsChecksCertificateAndHostName)
{
    MosquittoBroker broker(MosquittoConfig { .tls = true });
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, QStringLiteral("qz/#"), true);
    ASSERT_TRUE(sub.start());

    // The certificate has to be accepted under the name as well as under the address. Each pass
    // uses a new client, so connAcks holds just that pass's answer.
    for (const QString& host : { QStringLiteral("localhost"), QStringLiteral("127.0.0.1") }) {
        Client client;
        client.tls(broker, host, broker.caFile());
        ASSERT_TRUE(client.mqtt.Connect()) << host.toStdString();
        ASSERT_TRUE(client.acked());
        EXPECT_EQ(client.connAcks, QList<int> { 0 });
        if (host == QStringLiteral("localhost")) {
            EXPECT_EQ(publishAndReceive(client, sub), kReceived);
        }
        EXPECT_TRUE(client.mqtt.Disconnect());
    }
}

TEST(MqttBroker, TlsRefusesUntrustedAuthorityAndWrongHostName)
{
    // The server certificate names the host "localhost" only, not its address.
    MosquittoBroker broker(MosquittoConfig { .tls = true, .altNames = { QStringLiteral("DNS:localhost") } });
    ASSERT_TRUE(broker.start());
    // Each case breaks exactly one condition: the first has the right authority but a host the
    // certificate does not name, the second a matching host but no known authority. The reason
    // text therefore shows which check refused the connection.
    const struct {
        const char* name;
        QString host;
        QString caFile;
        const char* reason;
    } cases[] = {
        { "wrong host name", QStringLiteral("127.0.0.1"), broker.caFile(),
            "The host name did not match any of the valid hosts for this certificate" },
        { "untrusted authority (the system's roots only)", QStringLiteral("localhost"), QString(),
            "The root certificate of the certificate chain is self-signed, and untrusted" },
    };
    for (const auto& c : cases) {
        LogCapture log;
        Client client;
        client.tls(broker, c.host, c.caFile);
        try {
            // A refused certificate is raised as an exception, not returned as false; getting past
            // this call at all is the failure.
            client.mqtt.Connect();
            ADD_FAILURE() << c.name << ": connected";
        } catch (const qz::Exception& e) {
            EXPECT_EQ(
                e.message(), QStringLiteral("Das Zertifikat des Servers wurde abgelehnt: ") + QLatin1String(c.reason))
                << c.name;
        }
        EXPECT_FALSE(client.mqtt.isConnected());
        EXPECT_TRUE(log.contains(QStringLiteral("gescheitert"))) << log.all().toStdString();
    }
    // Read after both cases, as they share one broker: neither may have reached the MQTT login.
    EXPECT_FALSE(broker.log().contains("New client connected")) << "no MQTT session without a checked certificate";
}

TEST(MqttBroker, RefusedCredentialsReportReturnCodeFive)
{
    MosquittoBroker broker(MosquittoConfig { .user = QStringLiteral("t"), .password = QStringLiteral("s") });
    ASSERT_TRUE(broker.start());
    const struct {
        const char* name;
        const char* user;
        const char* password;
        int code;
    } cases[] = {
        { "one-character user and password are sent", "t", "s", 0 },
        { "wrong password", "t", "wrong", 5 },
        { "no credentials", "", "", 5 },
    };
    for (const auto& c : cases) {
        LogCapture log;
        Client client;
        client.plain(broker);
        client.mqtt.SetUsername(QString::fromUtf8(c.user));
        client.mqtt.SetPassword(QString::fromUtf8(c.password));
        // Connect succeeds even with wrong credentials, since only the network connection is up by
        // then. The refusal follows as CONNACK code 5, which MQTT 3.1.1 defines as not authorized.
        ASSERT_TRUE(client.mqtt.Connect()) << c.name;
        ASSERT_TRUE(client.acked()) << c.name;
        EXPECT_EQ(client.connAcks, QList<int> { c.code }) << c.name;
        // The accepted login ends here; what follows holds for refusals only.
        if (c.code == 0)
            continue;
        EXPECT_TRUE(log.contains(QStringLiteral("Rückgabewert 5: abgelehnt: nicht autorisiert")))
            << log.all().toStdString();
        // The broker closes the connection after a refusal: reported, and the client knows it.
        EXPECT_TRUE(waitUntil([&] { return !client.readErrors.isEmpty(); }, 5000)) << c.name;
        EXPECT_FALSE(client.mqtt.isConnected());
        EXPECT_FALSE(client.mqtt.Publish(QStringLiteral("qz/x"), QStringLiteral("y")));
    }
    EXPECT_EQ(TMQTT::ConnAckReturnCodeText(1), QStringLiteral("abgelehnt: nicht unterstützte Protokollversion"));
}

TEST(MqttBroker, KeepAlivePings)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start());
    Client client;
    client.plain(broker);
    // Set before Connect, which starts with this interval: 1 second gives the 1000 ms checked
    // below.
    client.mqtt.SetKeepAlive(1); // a ping every second
    ASSERT_TRUE(client.mqtt.Connect());
    EXPECT_EQ(client.mqtt.KeepAliveIntervalMs(), 1000);
    // Two answers, not one, show that the ping repeats; at one a second, six seconds leave room
    // for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return client.pingResps >= 2; }, 6000));
    EXPECT_TRUE(broker.log().contains("Received PINGREQ from qzclient"));
}

TEST(MqttBroker, BrokerGoneIsReportedAndWritesFail)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start());
    LogCapture log;
    Client client;
    client.plain(broker);
    ASSERT_TRUE(client.mqtt.Connect());
    ASSERT_TRUE(client.acked());
    broker.stop();
    // The client itself does nothing here: the loss has to be noticed by reading, without a write
    // that fails first.
    ASSERT_TRUE(waitUntil([&] { return !client.readErrors.isEmpty(); }, 5000));
    EXPECT_EQ(client.readErrors.first(), QStringLiteral("Der Server hat die Verbindung geschlossen."));
    EXPECT_FALSE(client.mqtt.isConnected());
    EXPECT_FALSE(client.mqtt.Publish(QStringLiteral("qz/x"), QStringLiteral("y")));
    EXPECT_TRUE(log.contains(QStringLiteral("Der Server hat die Verbindung geschlossen."))) << log.all().toStdString();
    // False because the connection is already gone and there is nothing left to end.
    EXPECT_FALSE(client.mqtt.Disconnect());

    // Nothing listens any more: Connect raises the reason.
    try {
        // An unreachable broker is raised as an exception, like a refused certificate, while
        // Publish and Disconnect on a lost connection just return false.
        client.mqtt.Connect();
        ADD_FAILURE() << "connected to a stopped broker";
    } catch (const qz::Exception& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_TRUE(log.contains(QStringLiteral("gescheitert")));
}

TEST(MqttBroker, DisconnectNeverHangs)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start());
    Client client;
    client.plain(broker);
    ASSERT_TRUE(client.mqtt.Connect());
    ASSERT_TRUE(client.acked());
    broker.pause(); // connected, but reads and answers nothing
    // About 100,000 bytes of payload are handed over while the broker reads nothing, so Disconnect
    // may find data still waiting. Whether each Publish succeeds does not matter here.
    for (int i = 0; i < 100; ++i)
        client.mqtt.Publish(QStringLiteral("qz/t"), QString(1000, QLatin1Char('x')));
    QElapsedTimer timer;
    timer.start();
    // The result is ignored, because a paused broker cannot take part in an orderly end. What
    // counts is that the call returns within four seconds and leaves the client disconnected.
    client.mqtt.Disconnect();
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_FALSE(client.mqtt.isConnected());
    broker.resume();
}

// A broker that stops reading: once a few megabytes wait unsent, a write fails after a short wait
// with its reason instead of holding the (GUI) thread without end.
TEST(MqttBroker, WritesToABrokerThatStoppedReadingFailAfterAShortWait)
{
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start());
    Client client;
    client.plain(broker);
    ASSERT_TRUE(client.mqtt.Connect());
    ASSERT_TRUE(client.acked());
    LogCapture log;
    broker.pause();
    const QString payload(256 * 1024, QLatin1Char('x'));
    bool failed = false;
    qint64 slowest = 0;
    // 400 payloads of 256 KiB make the 100 MiB. The loop ends with the first failed write.
    for (int i = 0; i < 400 && !failed; ++i) { // 100 MiB at most: far beyond every socket buffer
        QElapsedTimer call;
        call.start();
        failed = !client.mqtt.Publish(QStringLiteral("qz/t"), payload);
        // The failing call is measured too, and it is the one expected to wait longest, so the
        // limit below covers the timeout itself.
        slowest = std::max(slowest, call.elapsed());
    }
    EXPECT_TRUE(failed) << "a write must fail once the broker takes nothing";
    EXPECT_LT(slowest, 3000) << "no write waits without limit";
    EXPECT_TRUE(log.contains(QStringLiteral("nimmt keine Daten an"))) << log.all().toStdString();
    // A write that timed out also ends the connection; the client does not stay connected with a
    // packet possibly half sent.
    EXPECT_FALSE(client.mqtt.isConnected());
    broker.resume();
}

} // namespace
