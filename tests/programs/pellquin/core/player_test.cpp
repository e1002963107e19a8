// The player without its window: payloads, timer intervals, and against a real mosquitto in the
// test's own network (the port follows from the profile): connect, refusal, play clock and loop,
// attributes only on change, reconnect after a broker restart.

#include "programs/pellquin/core/qzPellquinPlayer.h"

#include "base/qzLog.h"
#include "programs/pellquin/mqtt/MQTT.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFiler.h"
#include "support/qzMosquitto.h"
#include "support/testutil.h"
#include "tools/ylfgen/ylfGen.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using qztest::MosquittoBroker;
using qztest::MosquittoConfig;
using qztest::MqttSubscriber;
using qztest::waitUntil;

class FakePlayer : public IPellquinPlayer {
public:
    bool PlayerRunning() const override { return true; }
    bool FileValueAt(const QString& name, double& value) const override
    {
        const auto it = values.find(name.toLower());
        value = it == values.end() ? 0 : it->second;
        return it != values.end();
    }
    TMQTTInternalChannels* InternalChannels() const override { return nullptr; }
    std::map<QString, double> values;
};

TEST(PellquinPayload, ObjectsAreValidJsonWhateverNamesAndValuesHold)
{
    FakePlayer player;
    player.values = { { "speed", 12.5 }, { "latitude", 0.05 }, { "gps_longitude", 0.1 } };
    TMQTTChannels list(&player);
    list.AddChannel(mcdtChannel, QStringLiteral("speed"));
    list.AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    list.AddChannel(mcdtChannel, QStringLiteral("Latitude")); // 0.05: a position without fix
    list.AddChannel(mcdtChannel, QStringLiteral("GPS_Longitude")); // 0.1 is sent
    list.AddChannel(mcdtManual, QStringLiteral("Latitude_Site"), QStringLiteral("47.1"));
    list.AddChannel(mcdtManual, QStringLiteral("we\"ird\\"), QStringLiteral("a\"b\\c\n"));
    list.AddChannel(mcdtManual, QStringLiteral("dashes"), QStringLiteral("--"));
    list.AddChannel(mcdtManual, QStringLiteral("plus"), QStringLiteral("+5"));
    list.AddChannel(mcdtManual, QStringLiteral("zeros"), QStringLiteral("007"));
    list.AddChannel(mcdtManual, QStringLiteral("big"), QStringLiteral("1.50000E+12"));
    list.AddChannel(mcdtManual, QStringLiteral("empty"), QString());
    list.AddChannel(mcdtManual, QStringLiteral("off"), QStringLiteral("x"))->SetActive(false);

    const QString payload = TPellquinPlayer::BuildPayload(list, false, &player, nullptr);
    EXPECT_EQ(payload,
        QStringLiteral("{\"speed\":12.50000000, \"site\":\"A1\", \"GPS_Longitude\":0.10000000, "
                       "\"Latitude_Site\":47.1, \"we\\\"ird\\\\\":\"a\\\"b\\\\c\\n\", \"dashes\":\"--\", "
                       "\"plus\":\"+5\", \"zeros\":\"007\", \"big\":1.50000E+12, \"empty\":\"\"}"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.object().value(QStringLiteral("we\"ird\\")).toString(), QStringLiteral("a\"b\\c\n"));
    EXPECT_EQ(doc.object().value(QStringLiteral("big")).toDouble(), 1.5e12);

    // Only inactive or filtered entries: no message at all.
    TMQTTChannels none(&player);
    none.AddChannel(mcdtChannel, QStringLiteral("latitude"));
    none.AddChannel(mcdtManual, QStringLiteral("x"))->SetActive(false);
    EXPECT_TRUE(TPellquinPlayer::BuildPayload(none, false, &player, nullptr).isEmpty());
}

TEST(PellquinPayload, AttributesOnlyWhenTheirTextChanged)
{
    FakePlayer player;
    TMQTTChannels list(&player);
    TMQTTChannel* site = list.AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    list.AddChannel(mcdtManual, QStringLiteral("fw"), QStringLiteral("2.1"));
    const auto sendAll = [&] {
        std::vector<TPellquinPlayer::SentValue> sent;
        const QString p = TPellquinPlayer::BuildPayload(list, true, &player, &sent);
        for (const auto& s : sent)
            s.entry->SetLastValue(s.text);
        return p;
    };
    EXPECT_EQ(sendAll(), QStringLiteral("{\"site\":\"A1\", \"fw\":2.1}"));
    EXPECT_EQ(sendAll(), QString());
    site->SetValue(QStringLiteral("B2"));
    EXPECT_EQ(sendAll(), QStringLiteral("{\"site\":\"B2\"}"));
    // Built but not marked as sent (the message did not go out): offered again.
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QString());
    site->SetValue(QStringLiteral("C3"));
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QStringLiteral("{\"site\":\"C3\"}"));
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QStringLiteral("{\"site\":\"C3\"}"));
}

TEST(PellquinPlayer, TimerIntervals)
{
    TPellquinPlayer player;
    TPellquinSetting* s = player.Settings()->AddSetting();
    player.SetCurrentSetting(s);
    const struct {
        double interval;
        int tick;
        int signal;
    } cases[] = { { 0, 0, 600 }, { 0.5, 500, 600 }, { 1.5, 1500, 750 }, { 2, 2000, 1000 }, { 3, 3000, 1000 } };
    for (const auto& c : cases) {
        s->SetInterval(c.interval);
        EXPECT_EQ(player.TickIntervalMs(), c.tick) << c.interval;
        EXPECT_EQ(player.SignalIntervalMs(), c.signal) << c.interval;
    }
    EXPECT_EQ(player.ReconnectIntervalMs(), 43200000);
    s->SetReconnectIntervalHours(0);
    EXPECT_EQ(player.ReconnectIntervalMs(), 0) << "no reconnect timer rather than one that fires at once";
}

TEST(PellquinPlayer, CommandLineParameters)
{
    EXPECT_EQ(
        pellquin::PlainParameters({ "Profil A", "--lang=en", "f.ylf", "-M" }), QStringList({ "Profil A", "f.ylf" }));
    TPellquinPlayer player;
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    EXPECT_FALSE(player.AutoStart({ "a", "b", "c" })) << "a third parameter disables the automatic start";
    EXPECT_FALSE(player.AutoStart({ "a" }));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(player.AutoStart({ "unbekannt", "f.ylf" }));
    EXPECT_EQ(errors, QStringList { "Die Einstellung \"unbekannt\" gibt es nicht." });
}

// A recording cut short in its last record plays what it holds, with a word to the user; a file
// that cannot be read at all is refused.
TEST(PellquinPlayer, RecordingCutShortIsKeptWithANotice)
{
    using namespace qz::ylfgen;
    QTemporaryDir dir;
    const QByteArray head = legacyHeaderBytes(1, { { QStringLiteral("tsv_double"), QStringLiteral("speed"), 0 } });
    const QByteArray one = Bytes().u16(0).i64(DefaultStartMs).i32(0).f64(7.5).bytes();
    const QString cut = dir.filePath(QStringLiteral("cut.ylf"));
    qztest::writeFile(cut, head + one + one.left(11));
    const QString empty = dir.filePath(QStringLiteral("empty.ylf"));
    qztest::writeFile(empty, QByteArray("ZERIN_STREAM_FORMAT1\n"));

    TPellquinPlayer player;
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    ASSERT_TRUE(player.LoadDataFile(cut, pellquin::DataFileType::Stream));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("nur teilweise"))) << errors[0].toStdString();
    const auto* speed
        = qobject_cast<const TqzChannelTuple*>(player.DataFile()->ChannelsByName(QStringLiteral("speed")));
    ASSERT_NE(speed, nullptr);
    ASSERT_EQ(speed->Count(), 1);
    EXPECT_EQ(speed->GetValueY(0), 7.5);

    errors.clear();
    EXPECT_FALSE(player.LoadDataFile(empty, pellquin::DataFileType::Stream));
    EXPECT_FALSE(errors.isEmpty());
}

// A player with one profile on the broker of this network, a data file and recorded events.
struct Rig {
    TPellquinPlayer player;
    TPellquinSetting* setting;
    QStringList errors;
    QTemporaryDir dir;

    Rig()
    {
        setting = player.Settings()->AddSetting();
        setting->SetName(QStringLiteral("Test"));
        setting->SetServer(QStringLiteral("127.0.0.1"));
        setting->SetDeviceID(QStringLiteral("qzplayer"));
        setting->SetInterval(1);
        player.SetCurrentSetting(setting);
        player.OnError = [this](const QString& m) { errors << m; };
    }
    // A simple CSV whose "Speed" equals its time: 0 .. 2.5 s in steps of 0.1 s.
    void loadRamp()
    {
        QByteArray csv = "Zeit;Speed\n";
        for (int i = 0; i <= 25; ++i)
            csv += QByteArray::number(i / 10.0) + ';' + QByteArray::number(i / 10.0) + '\n';
        const QString path = dir.filePath(QStringLiteral("ramp.csv"));
        qztest::writeFile(path, csv);
        ASSERT_TRUE(player.LoadDataFile(path, pellquin::DataFileType::SimpleCsv));
    }
};

double speedOf(const QByteArray& line)
{
    const QByteArray json = line.mid(line.indexOf(' ') + 1);
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("speed")).toDouble(-1);
}

TEST(PellquinPlayer, PlaysInALoopAtTheIntervalAndSendsAttributesOnChange)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    MqttSubscriber telemetry(broker, QStringLiteral("v1/devices/me/telemetry"));
    ASSERT_TRUE(telemetry.start());
    MqttSubscriber attributes(broker, QStringLiteral("v1/devices/me/attributes"));
    ASSERT_TRUE(attributes.start());

    Rig rig;
    rig.setting->TelemetryChannels()->AddChannel(mcdtChannel, QStringLiteral("speed"));
    rig.setting->TelemetryChannels()->AddChannel(mcdtInternal, QStringLiteral("UsedMemory"));
    rig.setting->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    rig.loadRamp();
    ASSERT_TRUE(rig.player.Connect());
    EXPECT_TRUE(rig.player.ReconnectTimerActive());
    rig.player.Start();
    EXPECT_TRUE(rig.player.Running());
    EXPECT_TRUE(rig.player.TickTimerActive());

    // Ticks at 1 and 2 s; at 3 s the play time is past the last sample (2.5 s): the values of the
    // first sample go out and the clock starts again.
    const QList<QByteArray> lines = telemetry.waitForLines(6, 15000);
    ASSERT_EQ(lines.size(), 6) << rig.errors.join('\n').toStdString();
    const double expected[] = { 1.0, 2.0, 0.0, 1.0, 2.0, 0.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(speedOf(lines[i]), expected[i], 0.3) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].contains("\"UsedMemory\":")) << lines[0].toStdString();
    const QByteArray memory = QJsonDocument::fromJson(lines[0].mid(lines[0].indexOf(' ') + 1))
                                  .object()
                                  .value(QStringLiteral("UsedMemory"))
                                  .toVariant()
                                  .toByteArray();
    EXPECT_GT(memory.toLongLong(), 1 << 20) << "the resident memory, not the address space";
    EXPECT_LT(memory.toLongLong(), qint64(64) << 30);

    EXPECT_EQ(attributes.waitForLines(1, 2000), QList<QByteArray> { "v1/devices/me/attributes {\"site\":\"A1\"}" });
    EXPECT_EQ(attributes.lines().size(), 1) << "unchanged attributes are not sent again";

    rig.player.Stop();
    EXPECT_FALSE(rig.player.TickTimerActive());
    rig.player.Disconnect();
    EXPECT_FALSE(rig.player.Connected());
    EXPECT_EQ(rig.player.Client(), nullptr);
    EXPECT_TRUE(rig.errors.isEmpty()) << rig.errors.join('\n').toStdString();
}

TEST(PellquinPlayer, ReconnectsAfterTheBrokerRestartedWithoutResendingAttributes)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    Rig rig;
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    rig.setting->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    ASSERT_TRUE(rig.player.Connect());
    rig.player.Start();
    ASSERT_TRUE(broker.waitForLog("Received PUBLISH from qzplayer", 5000, 2));

    ASSERT_TRUE(broker.restart());
    MqttSubscriber telemetry(broker, QStringLiteral("v1/devices/me/#"));
    ASSERT_TRUE(telemetry.start());
    const QList<QByteArray> lines = telemetry.waitForLines(3, 10000);
    ASSERT_GE(lines.size(), 3);
    for (const QByteArray& l : lines)
        EXPECT_EQ(l, "v1/devices/me/telemetry {\"n\":1}");
    EXPECT_TRUE(rig.player.Connected());
    EXPECT_TRUE(rig.player.Running());
    EXPECT_TRUE(rig.errors.isEmpty()) << "automatic reconnects show no boxes: " << rig.errors.join('\n').toStdString();
}

TEST(PellquinPlayer, ConnectFailuresAreReportedWithTheirReason)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    {
        Rig rig;
        rig.setting->SetDeviceID(QString());
        EXPECT_FALSE(rig.player.Connect());
        EXPECT_EQ(rig.errors, QStringList { "DeviceID darf nicht leer sein!" });
        EXPECT_EQ(rig.player.Client(), nullptr);
    }
    {
        Rig rig; // nothing listens on 1883
        EXPECT_FALSE(rig.player.Connect());
        ASSERT_EQ(rig.errors.size(), 2);
        // The first box names where it tried and why it failed.
        EXPECT_TRUE(rig.errors[0].startsWith(QStringLiteral("Verbindung zu 127.0.0.1:1883 fehlgeschlagen: ")))
            << rig.errors[0].toStdString();
        EXPECT_GT(rig.errors[0].size(), QStringLiteral("Verbindung zu 127.0.0.1:1883 fehlgeschlagen: ").size());
        EXPECT_EQ(rig.errors[1], QStringLiteral("Verbindung zum Server konnte nicht aufgebaut werden!"));
        EXPECT_EQ(rig.player.Client(), nullptr);
    }
    MosquittoBroker broker(
        MosquittoConfig { .user = QStringLiteral("token"), .password = QStringLiteral("x"), .port = 1883 });
    ASSERT_TRUE(broker.start());
    {
        // The access token is the user name; the password is never sent, so the broker refuses.
        Rig rig;
        rig.setting->SetUserName(QStringLiteral("token"));
        EXPECT_FALSE(rig.player.Connect());
        EXPECT_EQ(rig.errors,
            QStringList({ "Der Server hat die Verbindung abgelehnt: abgelehnt: nicht autorisiert (Rückgabewert 5)",
                "Verbindung zum Server konnte nicht aufgebaut werden!" }));
        EXPECT_FALSE(rig.player.Connected());
        EXPECT_EQ(rig.player.Client(), nullptr);
    }
}

TEST(PellquinPlayer, TlsTrustsTheAuthorityOfTheEnvironment)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .tls = true, .port = 1883, .tlsPort = 8883 });
    ASSERT_TRUE(broker.start());
    Rig rig;
    rig.setting->SetServer(QStringLiteral("localhost"));
    rig.setting->SetSSL(true);
    EXPECT_FALSE(rig.player.Connect()) << "the test authority is not trusted yet";
    ASSERT_EQ(rig.errors.size(), 2);
    EXPECT_TRUE(rig.errors[0].startsWith(
        QStringLiteral("Verbindung zu localhost:8883 fehlgeschlagen: Das Zertifikat des Servers wurde abgelehnt")))
        << rig.errors[0].toStdString();

    qztest::ScopedEnv env;
    env.set("SSL_CERT_FILE", broker.caFile());
    EXPECT_EQ(pellquin::TrustCertificatesFromEnvironment(), 1);
    rig.errors.clear();
    EXPECT_TRUE(rig.player.Connect()) << rig.errors.join('\n').toStdString();
    EXPECT_TRUE(broker.waitForLog("New client connected", 5000));
}

// Interval 0 (a new profile's default) publishes nothing until one is entered: the log says so
// once, and no tick timer runs (at 0 ms it would fire on every turn of the event loop).
TEST(PellquinPlayer, IntervalZeroIsLoggedOnceAndRunsNoTimer)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    QStringList logged;
    TqzLoggerListener listener;
    listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel) {
        if (s.contains(QStringLiteral("Sendeintervall 0")))
            logged << s;
    };
    Rig rig;
    rig.setting->SetInterval(0);
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    int ticks = 0;
    rig.player.OnTick = [&] { ++ticks; };
    ASSERT_TRUE(rig.player.Connect()) << rig.errors.join('\n').toStdString();
    rig.player.Start();
    EXPECT_TRUE(rig.player.Running());
    EXPECT_FALSE(rig.player.TickTimerActive());
    qztest::waitUntil([] { return false; }, 300); // events flow: nothing may tick
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    EXPECT_FALSE(broker.waitForLog("Received PUBLISH", 200));
    rig.player.Stop();
    rig.player.Disconnect();
}

// A ","-separated file read as the simple CSV has no signal column: its load fails with the
// reason, and the player stays without a file.
TEST(PellquinPlayer, CsvWithoutSignalColumnsSaysWhy)
{
    Rig rig;
    const QString path = rig.dir.filePath(QStringLiteral("komma.csv"));
    qztest::writeFile(path, "Zeit,Speed,RPM\n0,1,100\n1,2,200\n");
    EXPECT_FALSE(rig.player.LoadDataFile(path, pellquin::DataFileType::SimpleCsv));
    EXPECT_EQ(rig.player.DataFile(), nullptr);
    ASSERT_EQ(rig.errors.size(), 1);
    EXPECT_TRUE(rig.errors[0].contains(QStringLiteral("keine Signalspalte"))) << rig.errors[0].toStdString();
    EXPECT_TRUE(rig.errors[0].contains(path));
}

} // namespace
