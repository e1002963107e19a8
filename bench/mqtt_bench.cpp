// QoS 0 messages per second from the player's MQTT client to a mosquitto broker on loopback, and
// from mosquitto_pub (MQTT 3.1, one message per line of its input) with the same payloads in the
// same run. Each run ends when a subscriber (mosquitto_sub) has received every message, so both
// count messages the broker took in and passed on.

#include "programs/pellquin/mqtt/MQTT.h"
#include "support/qzMosquitto.h"

#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kMessages = 50000;
const QString kTopic = QStringLiteral("v1/devices/me/telemetry");

qztest::MosquittoBroker& broker()
{
    static qztest::MosquittoBroker b(qztest::MosquittoConfig { .logMessages = false });
    static const bool started = b.start();
    (void)started;
    return b;
}

// Telemetry objects of the size the player sends, each a little different.
const QStringList& payloads()
{
    static const QStringList list = [] {
        QStringList l;
        for (int i = 0; i < kMessages; ++i)
            l << QStringLiteral("{\"speed\":%1.50000000, \"rpm\":%2.00000000, \"site\":\"A1\", \"UsedMemory\":%3}")
                     .arg(i % 200)
                     .arg(800 + i % 3000)
                     .arg(104857600 + i);
        return l;
    }();
    return list;
}

// Starts a subscriber that leaves after kMessages messages, runs `publish`, and waits for it.
bool publishAndReceive(const std::function<void()>& publish)
{
    const QString id = QStringLiteral("qzbenchsub%1").arg(QRandomGenerator::global()->bounded(1000000));
    QProcess sub;
    sub.setStandardOutputFile(QProcess::nullDevice());
    sub.start(qztest::systemProgram(QStringLiteral("mosquitto_sub")),
        { QStringLiteral("-V"), QStringLiteral("mqttv31"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-p"), QString::number(broker().port()), QStringLiteral("-i"), id, QStringLiteral("-t"),
            kTopic, QStringLiteral("-C"), QString::number(kMessages) });
    if (!broker().waitForLog((id + QStringLiteral(" 0 ") + kTopic).toUtf8(), 10000))
        return false;
    publish();
    QEventLoop loop;
    QObject::connect(&sub, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (sub.state() != QProcess::NotRunning)
        loop.exec();
    return sub.state() == QProcess::NotRunning && sub.exitCode() == 0;
}

void BM_MqttPublishQoS0(benchmark::State& state)
{
    TMQTT client;
    client.SetClientID(QStringLiteral("qzbench"));
    client.SetHostName(QStringLiteral("127.0.0.1"));
    client.SetPort(broker().port());
    client.Connect();
    for (auto _ : state) {
        const bool ok = publishAndReceive([&] {
            for (const QString& p : payloads())
                client.Publish(kTopic, p);
        });
        if (!ok)
            state.SkipWithError("the subscriber did not receive every message");
    }
    client.Disconnect();
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MqttPublishQoS0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_MosquittoPubQoS0(benchmark::State& state)
{
    QByteArray lines;
    for (const QString& p : payloads())
        lines += p.toUtf8() + '\n';
    const QString program = qztest::systemProgram(QStringLiteral("mosquitto_pub"));
    for (auto _ : state) {
        QProcess pub;
        const bool ok = publishAndReceive([&] {
            pub.start(program,
                { QStringLiteral("-V"), QStringLiteral("mqttv31"), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("-p"), QString::number(broker().port()), QStringLiteral("-t"), kTopic,
                    QStringLiteral("-l") });
            pub.waitForStarted();
            pub.write(lines);
            pub.closeWriteChannel();
        });
        pub.waitForFinished(120000);
        if (!ok || pub.exitCode() != 0)
            state.SkipWithError("mosquitto_pub failed or the subscriber did not receive every message");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MosquittoPubQoS0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace
