// pellquin started offscreen from its command line with a profile name and a recorded file: a
// subscriber receives the telemetry and attribute objects in order at the profile's interval,
// the play time loops at the file's end, and after a broker restart the player connects again.

#include "programs/pellquin/core/qzPellquinSettings.h"

#include "base/qzDateTime.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "support/qzMosquitto.h"
#include "support/testutil.h"
#include "tools/ylfgen/ylfGen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qztest::MosquittoBroker;
using qztest::MosquittoConfig;
using qztest::MqttSubscriber;

const QString kTelemetry = QStringLiteral("v1/devices/me/telemetry");
const QString kAttributes = QStringLiteral("v1/devices/me/attributes");

// A recording of 2.5 s: "Speed" equals the time, "Mode" turns from 0 to 1 at 1.5 s, "Latitude"
// stays at 0.05 (a receiver without fix), "Longitude" at 8.6.
void writeRecording(const QString& path)
{
    TqzDataFilerYlf4 writer(path);
    const TDateTime trigger = qz::UnixNsToDateTime(1706704496000000000LL);
    const auto channel = [&](const char* name, const std::function<double(double)>& value) {
        auto ch = qz::createVariable<TqzChannelXY>();
        ch->SetName(QString::fromLatin1(name));
        ch->SetTriggerTime(trigger);
        for (int i = 0; i <= 25; ++i)
            ch->AppendXY(i / 10.0, value(i / 10.0));
        writer.Add(std::move(ch));
    };
    channel("Speed", [](double t) { return t; });
    channel("Mode", [](double t) { return t < 1.5 ? 0 : 1; });
    channel("Latitude", [](double) { return 0.05; });
    channel("Longitude", [](double) { return 8.6; });
    ASSERT_TRUE(writer.Save());
}

void writeProfile(const QString& settingsFile, bool ssl)
{
    TPellquinSettings settings;
    TPellquinSetting* s = settings.AddSetting();
    s->SetName(QStringLiteral("Profil A"));
    s->SetServer(ssl ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
    s->SetDeviceID(QStringLiteral("pellquin-e2e"));
    s->SetSSL(ssl);
    s->SetInterval(1);
    for (const char* name : { "Speed", "Latitude", "Longitude" })
        s->TelemetryChannels()->AddChannel(mcdtChannel, QString::fromLatin1(name));
    s->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("Zürich \"Nord\""));
    s->AttributeChannels()->AddChannel(mcdtChannel, QStringLiteral("Mode"));
    ASSERT_TRUE(settings.SaveToFile(settingsFile));
}

struct Message {
    QString topic;
    QJsonObject json;
    qint64 at;
};

QList<Message> parse(const MqttSubscriber& sub)
{
    QList<Message> out;
    const QList<QByteArray> lines = sub.lines();
    const QList<qint64> times = sub.arrivals();
    for (int i = 0; i < lines.size(); ++i) {
        const qsizetype blank = lines[i].indexOf(' ');
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(lines[i].mid(blank + 1), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        out.append({ QString::fromUtf8(lines[i].left(blank)), doc.object(), times[i] });
    }
    return out;
}

// A generated recording of what JSON numbers lose first: a 32-bit counter, the smallest
// denormal, and texts (one of them looking like a number), over 3 s.
void writeExactRecording(const QString& path)
{
    using namespace qz::ylfgen;
    const int64_t t0 = DefaultStartNs;
    QByteArray bytes = headerBytes(
        { { QStringLiteral("counter"), {}, {}, QStringLiteral("uint32"), QStringLiteral("scalar"), 0, 1, 4 },
            { QStringLiteral("tiny"), {}, {}, QStringLiteral("double"), QStringLiteral("scalar"), 0, 2, 4 },
            { QStringLiteral("text"), {}, {}, QStringLiteral("string"), QStringLiteral("scalar"), 0, 3, 4 } });
    Bytes counter, tiny;
    counter.u8(0x88).u32(4);
    tiny.u8(0x88).u32(4);
    for (int64_t ms : { 0, 1000, 2000, 3000 }) {
        counter.i64(t0 + ms * 1000000).u32(2654435761u);
        tiny.i64(t0 + ms * 1000000).f64(5e-324);
    }
    bytes += block(1, counter) + block(2, tiny);
    const std::pair<int64_t, const char*> texts[] = { { 0, "Start \u03a9 \u00e4" }, { 1500, "12" } };
    for (const auto& [ms, text] : texts) {
        const QByteArray utf8(text);
        bytes += block(3, Bytes().u8(0x04).i64(t0 + ms * 1000000).u32(uint32_t(utf8.size())).raw(utf8));
    }
    qztest::writeFile(path, bytes);
}

void writeExactProfile(const QString& settingsFile, bool)
{
    TPellquinSettings settings;
    TPellquinSetting* s = settings.AddSetting();
    s->SetName(QStringLiteral("Profil A"));
    s->SetServer(QStringLiteral("127.0.0.1"));
    s->SetDeviceID(QStringLiteral("pellquin-e2e"));
    s->SetInterval(1);
    for (const char* name : { "counter", "tiny", "text" })
        s->TelemetryChannels()->AddChannel(mcdtChannel, QString::fromLatin1(name));
    ASSERT_TRUE(settings.SaveToFile(settingsFile));
}

class PellquinE2E : public ::testing::Test {
protected:
    void startPlayer(const QString& caFile, void (*recording)(const QString&) = writeRecording,
        void (*profile)(const QString&, bool) = writeProfile)
    {
        ASSERT_TRUE(m_dir.isValid());
        m_env.set("QZ_ROAMING_DATA", m_dir.filePath(QStringLiteral("roaming")));
        m_recording = m_dir.filePath(QStringLiteral("fahrt.ylf"));
        recording(m_recording);
        profile(pellquin::DefaultSettingsFile(), !caFile.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!caFile.isEmpty())
            env.insert(QStringLiteral("SSL_CERT_FILE"), caFile);
        m_player.setProcessEnvironment(env);
        m_player.setProcessChannelMode(QProcess::ForwardedChannels);
        // The profile's name in other letters still finds it.
        m_player.start(QStringLiteral(QZ_PELLQUIN_EXE), { QStringLiteral("profil a"), m_recording });
        ASSERT_TRUE(m_player.waitForStarted(10000));
    }
    void TearDown() override
    {
        if (m_player.state() != QProcess::NotRunning) {
            m_player.terminate();
            if (!m_player.waitForFinished(10000))
                m_player.kill();
            m_player.waitForFinished(5000);
        }
    }

    QTemporaryDir m_dir;
    qztest::ScopedEnv m_env;
    QString m_recording;
    QProcess m_player;
};

TEST_F(PellquinE2E, PlaysTheRecordingInALoopAndConnectsAgainAfterABrokerRestart)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(sub.start());
    startPlayer(QString());

    // Ticks at 1 and 2 s of play time; the third lies past the end (2.5 s) and starts again at 0.
    sub.waitForLines(9, 30000);
    const QList<Message> got = parse(sub);
    ASSERT_GE(got.size(), 9);
    const struct {
        const QString& topic;
        double speed; // telemetry: Speed; attributes: Mode (or -1: none)
        bool site;
    } expected[] = {
        { kTelemetry, 1, false },
        { kAttributes, 0, true },
        { kTelemetry, 2, false },
        { kAttributes, 1, false },
        { kTelemetry, 0, false },
        { kAttributes, 0, false },
        { kTelemetry, 1, false },
        { kTelemetry, 2, false },
        { kAttributes, 1, false },
    };
    QList<qint64> telemetryTimes;
    for (int i = 0; i < 9; ++i) {
        const Message& m = got[i];
        ASSERT_EQ(m.topic, expected[i].topic) << i;
        if (m.topic == kTelemetry) {
            EXPECT_NEAR(m.json.value(QStringLiteral("Speed")).toDouble(-9), expected[i].speed, 0.3) << i;
            EXPECT_FALSE(m.json.contains(QStringLiteral("Latitude"))) << "0.05 is a position without fix";
            EXPECT_EQ(m.json.value(QStringLiteral("Longitude")).toDouble(), 8.6);
            telemetryTimes << m.at;
        } else {
            EXPECT_EQ(m.json.value(QStringLiteral("Mode")).toDouble(-9), expected[i].speed) << i;
            EXPECT_EQ(m.json.contains(QStringLiteral("site")), expected[i].site) << i;
        }
    }
    EXPECT_EQ(got[1].json.value(QStringLiteral("site")).toString(), QStringLiteral("Zürich \"Nord\""));
    for (int i = 1; i < telemetryTimes.size(); ++i)
        EXPECT_NEAR(double(telemetryTimes[i] - telemetryTimes[i - 1]), 1000.0, 350.0) << "tick " << i;

    // The broker goes away and comes back: the next tick connects again and plays from the start;
    // the unchanged "site" is not sent again.
    ASSERT_TRUE(broker.restart());
    MqttSubscriber again(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(again.start());
    again.waitForLines(4, 20000);
    const QList<Message> after = parse(again);
    ASSERT_GE(after.size(), 4);
    int telemetry = 0;
    for (const Message& m : after) {
        EXPECT_FALSE(m.json.contains(QStringLiteral("site")));
        telemetry += m.topic == kTelemetry;
    }
    EXPECT_GE(telemetry, 2);
    EXPECT_EQ(m_player.state(), QProcess::Running);
}

// Python's json reads the numbers as the recording's very numbers and the texts as strings.
TEST_F(PellquinE2E, NumbersReadBackExactlyAndTextsAsStrings)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(sub.start());
    startPlayer(QString(), writeExactRecording, writeExactProfile);
    sub.waitForLines(2, 30000);
    const QList<QByteArray> lines = sub.lines();
    ASSERT_GE(lines.size(), 2);
    const QString script = QStringLiteral(R"(
import sys, json
for line in sys.stdin.buffer.read().decode('utf-8').splitlines():
    topic, _, payload = line.partition(' ')
    p = json.loads(payload)
    c, t, s = p['counter'], p['tiny'], p['text']
    print(type(c).__name__, c == 2654435761, type(t).__name__, t == 5e-324, type(s).__name__, s)
)");
    QByteArray out, err;
    ASSERT_EQ(qztest::runPython(script, {}, &out, lines.mid(0, 2).join('\n'), &err), 0) << err.toStdString();
    // Ticks at 1 s and 2 s of play time: the text in force is the first, then "12".
    EXPECT_EQ(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringList(
            { QStringLiteral("int True float True str Start Ω ä"), QStringLiteral("int True float True str 12") }));
}

TEST_F(PellquinE2E, PlaysOverTlsWithTheBrokerCertificateChecked)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .tls = true, .port = 1883, .tlsPort = 8883 });
    ASSERT_TRUE(broker.start());
    MqttSubscriber sub(broker, QStringLiteral("v1/devices/me/#"), true);
    ASSERT_TRUE(sub.start());
    startPlayer(broker.caFile());
    sub.waitForLines(3, 30000);
    const QList<Message> got = parse(sub);
    ASSERT_GE(got.size(), 3);
    EXPECT_EQ(got[0].topic, kTelemetry);
    EXPECT_NEAR(got[0].json.value(QStringLiteral("Speed")).toDouble(-9), 1, 0.3);
    EXPECT_EQ(got[1].topic, kAttributes);
    EXPECT_TRUE(broker.log().contains("New client connected from 127.0.0.1") && broker.log().contains("pellquin-e2e"));
}

} // namespace
