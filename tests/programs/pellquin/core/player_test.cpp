// The player without its window: payloads, timer intervals, and against a real mosquitto in the
// test's own network (the port follows from the profile): connect, refusal, play clock and loop,
// attributes only on change, reconnect after a broker restart.

#include "programs/pellquin/core/qzPellquinPlayer.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "programs/pellquin/core/qzPellquinSettings.h"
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

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

namespace {

using qztest::MosquittoBroker;
using qztest::MosquittoConfig;
using qztest::MqttSubscriber;
using qztest::waitUntil;

// Answers channel lookups from two maps, so BuildPayload can run with no data file and no
// connection. The map keys must be lower case: both lookups lower the requested name before they
// search, so an entry stored as "Speed" would not be found.
class FakePlayer : public IPellquinPlayer {
public:
    bool PlayerRunning() const override { return true; }
    // An unknown name gives false and also sets the value to 0, so a caller can't pick up what was
    // left in its variable.
    bool FileValueAt(const QString& name, double& value) const override
    {
        const auto it = values.find(name.toLower());
        value = it == values.end() ? 0 : it->second;
        return it != values.end();
    }
    bool FileTextAt(const QString& name, QString& text) const override
    {
        const auto it = texts.find(name.toLower());
        text = it == texts.end() ? QString() : it->second;
        return it != texts.end();
    }
    // There are no internal channels here, so tests with this fake keep to mcdtChannel and
    // mcdtManual entries.
    TMQTTInternalChannels* InternalChannels() const override { return nullptr; }
    std::map<QString, double> values;
    std::map<QString, QString> texts;
};

// A text channel's text is a JSON string even when it looks like a number; numbers are the
// shortest texts that read back exactly.
TEST(PellquinPayload, TextChannelsAreStringsAndNumbersExact)
{
    FakePlayer player;
    // 2654435761 lies above 2147483647, the largest signed 32-bit value, and needs all ten digits,
    // so a detour through int or a short number format would show. 5e-324 is the smallest positive
    // double.
    player.values = { { "count", 2654435761.0 }, { "tiny", 5e-324 } };
    player.texts = { { "note", QStringLiteral("12") } };
    TMQTTChannels list(&player);
    list.AddChannel(mcdtChannel, QStringLiteral("count"));
    list.AddChannel(mcdtChannel, QStringLiteral("tiny"));
    list.AddChannel(mcdtChannel, QStringLiteral("note"));
    const QString payload = TPellquinPlayer::BuildPayload(list, false, &player, nullptr);
    // The two checks leave out the text chosen for "tiny", since several texts read back as that
    // double. Its value is compared after parsing instead.
    EXPECT_TRUE(payload.startsWith(QStringLiteral("{\"count\":2654435761, \"tiny\":"))) << payload.toStdString();
    EXPECT_TRUE(payload.endsWith(QStringLiteral(", \"note\":\"12\"}"))) << payload.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(payload.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("tiny")).toDouble(), 5e-324);
    EXPECT_EQ(o.value(QStringLiteral("note")).toString(), QStringLiteral("12"));
}

// Compares the whole payload, which pins the order of the entries, the spelling of the names as
// entered, the separators and the choice between number and string.
TEST(PellquinPayload, ObjectsAreValidJsonWhateverNamesAndValuesHold)
{
    FakePlayer player;
    player.values = { { "speed", 12.5 }, { "latitude", 0.05 }, { "gps_longitude", 0.1 } };
    TMQTTChannels list(&player);
    list.AddChannel(mcdtChannel, QStringLiteral("speed"));
    list.AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    list.AddChannel(mcdtChannel, QStringLiteral("Latitude")); // 0.05: a position without fix
    list.AddChannel(mcdtChannel, QStringLiteral("GPS_Longitude")); // 0.1 is sent
    // Stays in the payload although its name contains "Latitude": the filter that drops the
    // position above must not catch every name with that word.
    list.AddChannel(mcdtManual, QStringLiteral("Latitude_Site"), QStringLiteral("47.1"));
    // Quote, backslash and line feed must be escaped in the name as well as in the text. One raw
    // character of these would make the whole object unreadable, not just this entry.
    list.AddChannel(mcdtManual, QStringLiteral("we\"ird\\"), QStringLiteral("a\"b\\c\n"));
    list.AddChannel(mcdtManual, QStringLiteral("dashes"), QStringLiteral("--"));
    // JSON allows neither a leading plus nor leading zeros, so "+5" and "007" go out in quotes.
    // Unquoted they would break the object, and turned into 5 and 7 they would lose what the user
    // typed.
    list.AddChannel(mcdtManual, QStringLiteral("plus"), QStringLiteral("+5"));
    list.AddChannel(mcdtManual, QStringLiteral("zeros"), QStringLiteral("007"));
    // A valid JSON number, so it goes out unquoted and letter for letter as entered. It is not
    // reformatted to 1.5e12, and the parsed value is checked separately below.
    list.AddChannel(mcdtManual, QStringLiteral("big"), QStringLiteral("1.50000E+12"));
    list.AddChannel(mcdtManual, QStringLiteral("empty"), QString());
    // AddChannel returns the new entry, so it can be switched off at once. The expected payload
    // has no "off" key.
    list.AddChannel(mcdtManual, QStringLiteral("off"), QStringLiteral("x"))->SetActive(false);

    const QString payload = TPellquinPlayer::BuildPayload(list, false, &player, nullptr);
    EXPECT_EQ(payload,
        QStringLiteral("{\"speed\":12.5, \"site\":\"A1\", \"GPS_Longitude\":0.1, "
                       "\"Latitude_Site\":47.1, \"we\\\"ird\\\\\":\"a\\\"b\\\\c\\n\", \"dashes\":\"--\", "
                       "\"plus\":\"+5\", \"zeros\":\"007\", \"big\":1.50000E+12, \"empty\":\"\"}"));
    QJsonParseError error;
    // The comparison above would also pass if the expected text itself were malformed, so a JSON
    // parser reads the payload too.
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(doc.object().value(QStringLiteral("we\"ird\\")).toString(), QStringLiteral("a\"b\\c\n"));
    EXPECT_EQ(doc.object().value(QStringLiteral("big")).toDouble(), 1.5e12);

    // Only inactive or filtered entries: no message at all.
    TMQTTChannels none(&player);
    // The fake still holds 0.05 for this name, so the entry is active and has a value, yet the
    // position filter drops it.
    none.AddChannel(mcdtChannel, QStringLiteral("latitude"));
    none.AddChannel(mcdtManual, QStringLiteral("x"))->SetActive(false);
    EXPECT_TRUE(TPellquinPlayer::BuildPayload(none, false, &player, nullptr).isEmpty());
}

// With the second argument true, BuildPayload leaves out entries whose text equals their last
// value. It does not update that last value itself: it lists what it used in the vector, and the
// caller stores the texts once the message is out.
TEST(PellquinPayload, AttributesOnlyWhenTheirTextChanged)
{
    FakePlayer player;
    TMQTTChannels list(&player);
    TMQTTChannel* site = list.AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    list.AddChannel(mcdtManual, QStringLiteral("fw"), QStringLiteral("2.1"));
    // Plays the part of a successful publish: build, then store each sent text as the entry's last
    // value. Without the loop the second call would return the same payload again instead of an
    // empty one.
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
    // "fw" still has the text 2.1 that was stored by the first call, so the changed "site" goes
    // out alone.
    EXPECT_EQ(sendAll(), QStringLiteral("{\"site\":\"B2\"}"));
    // Built but not marked as sent (the message did not go out): offered again.
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QString());
    // B2 was stored by sendAll, so the call above found nothing to send. C3 is built twice without
    // being stored and therefore appears both times.
    site->SetValue(QStringLiteral("C3"));
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QStringLiteral("{\"site\":\"C3\"}"));
    EXPECT_EQ(TPellquinPlayer::BuildPayload(list, true, &player, nullptr), QStringLiteral("{\"site\":\"C3\"}"));
}

// What the process-wide logger receives while it lives.
class LogLines {
public:
    LogLines()
    {
        // The callback is set in the constructor body, when m_lines already exists. It holds this
        // object's address, so a LogLines must stay where it was created.
        m_listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel level) {
            m_lines.push_back({ s, level });
        };
    }
    bool contains(const QString& text, TqzLogMessageLevel level) const { return count(text, level) > 0; }
    // Counts lines of exactly this level whose text contains the given part, upper and lower case
    // kept apart. A warning does not count when errors are asked for, which lets tests tell the
    // two ways of reporting apart.
    int count(const QString& text, TqzLogMessageLevel level) const
    {
        return int(std::count_if(
            m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.level == level && l.text.contains(text); }));
    }
    int count(TqzLogMessageLevel level) const
    {
        return int(std::count_if(m_lines.begin(), m_lines.end(), [&](const auto& l) { return l.level == level; }));
    }
    // The collected lines as one text for failure messages, each led by its level as a number.
    QString all() const
    {
        QStringList out;
        for (const auto& l : m_lines)
            out << QStringLiteral("%1 %2").arg(int(l.level)).arg(l.text);
        return out.join(QLatin1Char('\n'));
    }

private:
    struct Line {
        QString text;
        TqzLogMessageLevel level;
    };
    TqzLoggerListener m_listener;
    std::vector<Line> m_lines;
};

// The tick is the interval in milliseconds. The signal values fit half the tick held between 600
// and 1000 ms: 0.5 s gives 250, raised to 600; 1.5 s gives 750; 3 s gives 1500, lowered to 1000.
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
    // Nothing has set the reconnect period yet, so this is the default of a new profile: 12 h *
    // 3600000 ms = 43200000.
    EXPECT_EQ(player.ReconnectIntervalMs(), 43200000);
    s->SetReconnectIntervalHours(0);
    EXPECT_EQ(player.ReconnectIntervalMs(), 0) << "no reconnect timer rather than one that fires at once";
}

// Values beyond what a timer takes reach no undefined conversion, and a profile holding one (or a
// wildcard topic) is refused: on load, on import and on connect. 0 and short periods stay.
TEST(PellquinPlayer, ProfilesOutOfRangeAndWildcardTopicsAreRefused)
{
    TPellquinPlayer player;
    TPellquinSetting* s = player.Settings()->AddSetting();
    player.SetCurrentSetting(s);
    // 1e16 s are 1e19 ms, more than even a 64-bit integer holds. Converting such a double to int
    // is undefined in C++, so the value must be limited before the conversion. The 1e300 hours
    // below are the same case.
    s->SetInterval(1e16);
    EXPECT_EQ(player.TickIntervalMs(), INT_MAX);
    s->SetReconnectIntervalHours(1e300);
    EXPECT_EQ(player.ReconnectIntervalMs(), INT_MAX);

    // The limits follow from INT_MAX = 2147483647 ms. 2147483 s are 2147483000 ms and fit; 596 h
    // are 2145600000 ms and fit, while 597 h are 2149200000 ms and do not. NaN compares false with
    // any bound, so a check that asks just for "too small" or "too large" would let that row
    // through.
    const struct {
        const char* name;
        double interval;
        double reconnectHours;
        double timeout;
        const char* topic;
        bool refused;
    } rows[] = {
        { "new profile", 0, 12, 5, "v1/devices/me/telemetry", false },
        { "short reconnect period", 1, 1.0 / 3600, 5, "a/b", false },
        { "longest interval", 2147483, 596, 2147483, "a/b", false },
        { "interval beyond the timer", 1e16, 12, 5, "a/b", true },
        { "negative interval", -1, 12, 5, "a/b", true },
        { "reconnect beyond the timer", 1, 597, 5, "a/b", true },
        { "time-out not a number", 1, 12, std::nan(""), "a/b", true },
        { "plus in the topic", 1, 12, 5, "v1/+/telemetry", true },
        { "hash in the topic", 1, 12, 5, "v1/#", true },
    };
    QTemporaryDir dir;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Wildcard rows are told apart because loading treats them differently from numbers out of
        // range. Plus and hash are legal in an MQTT subscription but not in a topic that is
        // published to.
        const bool wildcard = QString::fromLatin1(r.topic).contains(QRegularExpression(QStringLiteral("[+#]")));
        TPellquinSettings saved;
        TPellquinSetting* p = saved.AddSetting();
        p->SetName(QStringLiteral("P"));
        p->SetInterval(r.interval);
        p->SetReconnectIntervalHours(r.reconnectHours);
        p->SetConnectionTimeoutSeconds(r.timeout);
        p->SetTelemetryURL(QString::fromLatin1(r.topic));
        // Problem() is empty for an accepted profile and otherwise holds the reason, so it must
        // agree with the refused column in every row.
        EXPECT_EQ(!p->Problem().isEmpty(), r.refused) << p->Problem().toStdString();
        const QString file = dir.filePath(QStringLiteral("settings.xml"));
        // Saving succeeds for refused profiles too. That is how the test gets a file with bad
        // values to load.
        ASSERT_TRUE(saved.SaveToFile(file));
        TPellquinSettings loaded;
        // A profile that is there before the load. After a refused file it must still be the one
        // entry, so a failed load can't cost the user the current settings.
        loaded.AddSetting()->SetName(QStringLiteral("vorher"));
        LogLines log;
        // A wildcard topic loads (the connect refuses it); numbers out of range refuse the file.
        EXPECT_EQ(loaded.LoadFromFile(file), !r.refused || wildcard);
        if (r.refused && !wildcard) {
            ASSERT_EQ(loaded.Count(), 1);
            EXPECT_EQ(loaded.Items(0)->Name(), QStringLiteral("vorher"));
            EXPECT_TRUE(log.contains(QStringLiteral("außerhalb des erlaubten Bereichs"), lml_error))
                << log.all().toStdString();
        }
        const QString exported = dir.filePath(QStringLiteral("export.xml"));
        TPellquinSettings::ExportSetting(*p, exported);
        TPellquinSettings target;
        if (r.refused) {
            // Import is stricter than load: it refuses wildcard topics as well, and by an
            // exception instead of a return value. The target must stay empty, with no half-read
            // profile in it.
            EXPECT_THROW(target.ImportSetting(exported), qz::EConvertError);
            EXPECT_EQ(target.Count(), 0);
        } else {
            EXPECT_NO_THROW(target.ImportSetting(exported));
        }
    }

    // The connect refuses a wildcard topic before it goes to the broker.
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    // The first part of the test left 1e16 and 1e300 in this profile. Both go back into range here
    // so that the topic is the one thing left to refuse.
    s->SetInterval(1);
    s->SetReconnectIntervalHours(12);
    s->SetTelemetryURL(QStringLiteral("v1/devices/#"));
    EXPECT_FALSE(player.Connect());
    // One message that quotes the topic, and no client created: the attempt ended before any
    // connection was set up.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("„v1/devices/#“"))) << errors[0].toStdString();
    EXPECT_EQ(player.Client(), nullptr);
}

// Settings files keep every double exactly: save, load and save again give the same bytes.
TEST(PellquinPlayer, SettingsKeepEveryDoubleExactly)
{
    QTemporaryDir dir;
    TPellquinSettings settings;
    TPellquinSetting* p = settings.AddSetting();
    // With 15 significant digits this would be written as 0.3, which reads back as a different
    // double.
    p->SetInterval(0.1 + 0.2); // 0.30000000000000004: 17 digits
    p->SetReconnectIntervalHours(1.0 / 3);
    p->SetConnectionTimeoutSeconds(2.5);
    const QString first = dir.filePath(QStringLiteral("a.xml"));
    const QString second = dir.filePath(QStringLiteral("b.xml"));
    ASSERT_TRUE(settings.SaveToFile(first));
    TPellquinSettings back;
    ASSERT_TRUE(back.LoadFromFile(first));
    EXPECT_EQ(back.Items(0)->Interval(), 0.1 + 0.2);
    EXPECT_EQ(back.Items(0)->ReconnectIntervalHours(), 1.0 / 3);
    ASSERT_TRUE(back.SaveToFile(second));
    // Equal values are not enough here: a second save that differs by a byte would show that some
    // field changes on its way through the file.
    EXPECT_EQ(qztest::readFile(first), qztest::readFile(second));
    EXPECT_TRUE(qztest::readFile(first).contains("2.5")) << "short values keep their short text";
}

TEST(PellquinPlayer, CommandLineParameters)
{
    // Switches with one or two dashes are removed and the order of the rest is kept, so a language
    // option doesn't count towards the two parameters of the automatic start.
    EXPECT_EQ(
        pellquin::PlainParameters({ "Profil A", "--lang=en", "f.ylf", "-M" }), QStringList({ "Profil A", "f.ylf" }));
    TPellquinPlayer player;
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    EXPECT_FALSE(player.AutoStart({ "a", "b", "c" })) << "a third parameter disables the automatic start";
    // One or three parameters mean no automatic start was asked for, so the result is false
    // without any message. Two are taken as profile name and data file.
    EXPECT_FALSE(player.AutoStart({ "a" }));
    EXPECT_TRUE(errors.isEmpty());
    // Nobody may be at the screen: the automatic start reports in the log only.
    LogLines log;
    // Two parameters are a real attempt, so the unknown profile is reported, but as an error in
    // the log while OnError stays silent.
    EXPECT_FALSE(player.AutoStart({ "unbekannt", "f.ylf" }));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Die Einstellung \"unbekannt\" gibt es nicht."), lml_error));
}

// A recording cut short in its last record plays what it holds, with a word to the user; a file
// that cannot be read at all is refused.
TEST(PellquinPlayer, RecordingCutShortIsKeptWithANotice)
{
    using namespace qz::ylfgen;
    QTemporaryDir dir;
    const QByteArray head = legacyHeaderBytes(1, { { QStringLiteral("tsv_double"), QStringLiteral("speed"), 0 } });
    // One record is 2 + 8 + 4 + 8 = 22 bytes. The 11 bytes appended below end inside the i32,
    // before the value has begun, so nothing of the second record can be used.
    const QByteArray one = Bytes().u16(0).i64(DefaultStartMs).i32(0).f64(7.5).bytes();
    const QString cut = dir.filePath(QStringLiteral("cut.ylf"));
    qztest::writeFile(cut, head + one + one.left(11));
    const QString empty = dir.filePath(QStringLiteral("empty.ylf"));
    // Nothing follows this first line, so unlike in the cut file there is no record worth keeping.
    qztest::writeFile(empty, QByteArray("ZERIN_STREAM_FORMAT1\n"));

    TPellquinPlayer player;
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    // The load succeeds and still calls OnError once. A message there does not mean failure; the
    // return value decides.
    ASSERT_TRUE(player.LoadDataFile(cut, pellquin::DataFileType::Stream));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("nur teilweise"))) << errors[0].toStdString();
    const auto* speed
        = qobject_cast<const TqzChannelTuple*>(player.DataFile()->ChannelsByName(QStringLiteral("speed")));
    ASSERT_NE(speed, nullptr);
    // The half record must vanish whole: a second sample with a made-up value would be played like
    // a real one.
    ASSERT_EQ(speed->Count(), 1);
    EXPECT_EQ(speed->GetValueY(0), 7.5);

    errors.clear();
    EXPECT_FALSE(player.LoadDataFile(empty, pellquin::DataFileType::Stream));
    EXPECT_FALSE(errors.isEmpty());
}

// Started from the command line on a cut recording, the player plays what it holds: the notice
// goes to the log, no box waits for anyone.
TEST(PellquinPlayer, CommandLineStartOnACutRecordingPlays)
{
    // Comes before the broker starts, because broker, subscriber and player meet on the fixed port
    // 1883, which another program on the machine might hold.
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    using namespace qz::ylfgen;
    QTemporaryDir dir;
    const QByteArray head = legacyHeaderBytes(1, { { QStringLiteral("tsv_double"), QStringLiteral("speed"), 0 } });
    // Twenty samples 100 ms apart cover 0 to 1.9 s. At an interval of 0.5 s several ticks fall
    // into that range, so two telemetry lines arrive well within the 5 s allowed below.
    QByteArray records;
    for (int i = 0; i < 20; ++i)
        records += Bytes().u16(0).i64(DefaultStartMs + i * 100).i32(0).f64(i).bytes();
    const QString cut = dir.filePath(QStringLiteral("cut.ylf"));
    qztest::writeFile(cut, head + records + records.left(11));

    TPellquinPlayer player;
    QStringList errors;
    player.OnError = [&](const QString& m) { errors << m; };
    TPellquinSetting* s = player.Settings()->AddSetting();
    s->SetName(QStringLiteral("Anlage"));
    s->SetServer(QStringLiteral("127.0.0.1"));
    s->SetDeviceID(QStringLiteral("qzplayer"));
    s->SetInterval(0.5);
    s->TelemetryChannels()->AddChannel(mcdtChannel, QStringLiteral("speed"));
    // Subscribed before the player starts, since a broker doesn't deliver earlier messages to a
    // later subscriber unless they were retained. The profile sets no topic, so this one is the
    // default.
    MqttSubscriber telemetry(broker, QStringLiteral("v1/devices/me/telemetry"));
    ASSERT_TRUE(telemetry.start());
    LogLines log;
    // The profile is called "Anlage" and is found as "anlage", so the case of the name doesn't
    // matter. This one call selects the profile, loads the file, connects and starts playing.
    ASSERT_TRUE(player.AutoStart({ QStringLiteral("anlage"), cut }));
    EXPECT_TRUE(player.Running());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Compare RecordingCutShortIsKeptWithANotice, where the same notice reaches OnError. Here both
    // lines must be warnings in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("nur teilweise"), lml_warning)) << log.all().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("abgeschnitten"), lml_warning)) << log.all().toStdString();
    ASSERT_EQ(telemetry.waitForLines(2, 5000).size(), 2);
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
        // Sent to the broker as the client's name, and the broker's log lines contain it. The
        // tests that wait for "Received PUBLISH from qzplayer" depend on this text.
        setting->SetDeviceID(QStringLiteral("qzplayer"));
        setting->SetInterval(1);
        player.SetCurrentSetting(setting);
        // The callback holds the Rig's address, so a Rig must not be copied or moved after
        // construction.
        player.OnError = [this](const QString& m) { errors << m; };
    }
    // A simple CSV whose "Speed" equals its time: 0 .. 2.5 s in steps of 0.1 s.
    void loadRamp()
    {
        // The semicolon matters: the simple CSV is split at it, and CsvWithoutSignalColumnsSaysWhy
        // shows what a comma leads to.
        QByteArray csv = "Zeit;Speed\n";
        for (int i = 0; i <= 25; ++i)
            csv += QByteArray::number(i / 10.0) + ';' + QByteArray::number(i / 10.0) + '\n';
        const QString path = dir.filePath(QStringLiteral("ramp.csv"));
        qztest::writeFile(path, csv);
        // ASSERT_TRUE needs a function returning void and leaves just this function. After a
        // failed load the calling test goes on without data.
        ASSERT_TRUE(player.LoadDataFile(path, pellquin::DataFileType::SimpleCsv));
    }
};

// Reads the speed from a subscriber line of the form "topic payload". It cuts at the first space,
// because the JSON itself contains more of them. A missing or unreadable speed gives -1, which
// can't be mistaken for the valid first sample 0.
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
    // Both subscribers must be up before the player starts, or the first messages could be missed
    // and the expected sequence would be shifted.
    MqttSubscriber telemetry(broker, QStringLiteral("v1/devices/me/telemetry"));
    ASSERT_TRUE(telemetry.start());
    MqttSubscriber attributes(broker, QStringLiteral("v1/devices/me/attributes"));
    ASSERT_TRUE(attributes.start());

    Rig rig;
    // The column is called "Speed" and is found without regard to case. The payload uses the name
    // as entered here, which is the key speedOf looks for.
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
    // Six lines are two full rounds, so the restart of the clock is seen twice. The tolerance of
    // 0.3 covers a late tick, three sample steps of 0.1, but not a skipped one, which would be off
    // by 1.
    const double expected[] = { 1.0, 2.0, 0.0, 1.0, 2.0, 0.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(speedOf(lines[i]), expected[i], 0.3) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].contains("\"UsedMemory\":")) << lines[0].toStdString();
    // Taken through QVariant so that the digits are read whether the payload holds a number or a
    // string.
    const QByteArray memory = QJsonDocument::fromJson(lines[0].mid(lines[0].indexOf(' ') + 1))
                                  .object()
                                  .value(QStringLiteral("UsedMemory"))
                                  .toVariant()
                                  .toByteArray();
    EXPECT_GT(memory.toLongLong(), 1 << 20) << "the resident memory, not the address space";
    // The cast is needed: 64 << 30 does not fit into an int. The value must lie between 2^20 and
    // 2^36.
    EXPECT_LT(memory.toLongLong(), qint64(64) << 30);

    EXPECT_EQ(attributes.waitForLines(1, 2000), QList<QByteArray> { "v1/devices/me/attributes {\"site\":\"A1\"}" });
    // By now six telemetry messages have gone out, so an attribute repeated with each tick would
    // have shown up here.
    EXPECT_EQ(attributes.lines().size(), 1) << "unchanged attributes are not sent again";

    // Stop ends the ticks, while Disconnect is what drops the connection and the client. Both run
    // without a message to the user.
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
    // A manual channel needs no data file, so this test and the ones below with "n" play without
    // loading one.
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    rig.setting->AttributeChannels()->AddChannel(mcdtManual, QStringLiteral("site"), QStringLiteral("A1"));
    ASSERT_TRUE(rig.player.Connect());
    rig.player.Start();
    // The attribute has to go out before the restart. Otherwise its first sending could reach the
    // subscriber below and look like a repeat.
    ASSERT_TRUE(broker.waitForLog("Received PUBLISH from qzplayer", 5000, 2));

    ASSERT_TRUE(broker.restart());
    // Subscribed after the restart, so it sees just what the player sends once it is back. The
    // wildcard takes in the attributes topic too, and an attribute sent again would fail the
    // comparison of the lines below.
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

// The broker is away when the scheduled reconnect comes: the player keeps trying every second and
// is back within one try after the broker returns, with one log line for the loss and one for
// the return, and no error lines for the tries.
TEST(PellquinPlayer, ScheduledReconnectKeepsTryingUntilTheBrokerIsBack)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    Rig rig;
    // 1.5 / 3600 h are 1500 ms, so the scheduled reconnect falls due soon after the broker has
    // gone.
    rig.setting->SetReconnectIntervalHours(1.5 / 3600); // every 1.5 s
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    ASSERT_TRUE(rig.player.Connect());
    rig.player.Start();
    ASSERT_TRUE(rig.player.ReconnectTimerActive());

    // Set up before the broker stops, so that it holds the whole story from loss to return. The
    // inner "tries" sees just the stretch while the retries are running.
    LogLines log;
    broker.stop();
    // The scheduled reconnect (or a tick) finds no broker: the retry loop takes over.
    ASSERT_TRUE(qztest::waitUntil([&] { return rig.player.Retrying(); }, 5000)) << log.all().toStdString();
    EXPECT_TRUE(rig.player.RetryTimerActive());
    {
        LogLines tries;
        // The condition is never true, so this simply waits 3.5 s while events are handled. At one
        // try a second that takes in about three of them.
        qztest::waitUntil([] { return false; }, 3500); // several tries
        EXPECT_TRUE(rig.player.Retrying());
        EXPECT_FALSE(rig.player.Connected());
        EXPECT_EQ(tries.count(lml_error), 0) << "the tries log no errors: " << tries.all().toStdString();
        EXPECT_EQ(tries.count(lml_warning), 0) << tries.all().toStdString();
    }
    // Counted after several tries: a warning written for each of them would give more than one.
    EXPECT_EQ(log.count(QStringLiteral("versucht es weiter"), lml_warning), 1) << log.all().toStdString();

    ASSERT_TRUE(broker.start());
    QElapsedTimer back;
    back.start();
    // Nobody calls Connect or Start again. Playing has to resume by itself together with the
    // connection.
    ASSERT_TRUE(qztest::waitUntil([&] { return rig.player.Connected() && rig.player.Running(); }, 5000));
    // The extra 1.5 s leave room for the connect itself on a slow machine.
    EXPECT_LE(back.elapsed(), pellquin::kRetryIntervalMs + 1500) << "within one retry period";
    EXPECT_FALSE(rig.player.Retrying());
    EXPECT_FALSE(rig.player.RetryTimerActive());
    EXPECT_TRUE(rig.player.ReconnectTimerActive()) << "the schedule goes on";
    EXPECT_EQ(log.count(QStringLiteral("besteht wieder"), lml_info), 1) << log.all().toStdString();
    EXPECT_TRUE(rig.errors.isEmpty()) << rig.errors.join('\n').toStdString();
    ASSERT_TRUE(broker.waitForLog("Received PUBLISH from qzplayer", 5000));
}

TEST(PellquinPlayer, ConnectFailuresAreReportedWithTheirReason)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    {
        Rig rig;
        // No broker is running yet, and still there is a single message. The empty device ID is
        // found before any attempt to connect, which would have added the two messages of the next
        // block.
        rig.setting->SetDeviceID(QString());
        EXPECT_FALSE(rig.player.Connect());
        EXPECT_EQ(rig.errors, QStringList { "DeviceID darf nicht leer sein!" });
        EXPECT_EQ(rig.player.Client(), nullptr);
    }
    {
        Rig rig; // nothing listens on 1883
        EXPECT_FALSE(rig.player.Connect());
        // Two messages in this order: first the cause, then the general outcome. A refusal by the
        // broker below ends with the same second line.
        ASSERT_EQ(rig.errors.size(), 2);
        // The first box names where it tried and why it failed.
        EXPECT_TRUE(rig.errors[0].startsWith(QStringLiteral("Verbindung zu 127.0.0.1:1883 fehlgeschlagen: ")))
            << rig.errors[0].toStdString();
        EXPECT_GT(rig.errors[0].size(), QStringLiteral("Verbindung zu 127.0.0.1:1883 fehlgeschlagen: ").size());
        EXPECT_EQ(rig.errors[1], QStringLiteral("Verbindung zum Server konnte nicht aufgebaut werden!"));
        EXPECT_EQ(rig.player.Client(), nullptr);
    }
    // Started this late because the block above needs a port on which nothing listens.
    MosquittoBroker broker(
        MosquittoConfig { .user = QStringLiteral("token"), .password = QStringLiteral("x"), .port = 1883 });
    ASSERT_TRUE(broker.start());
    {
        // The access token is the user name; the password is never sent, so the broker refuses.
        Rig rig;
        rig.setting->SetUserName(QStringLiteral("token"));
        EXPECT_FALSE(rig.player.Connect());
        // 5 is the MQTT return code for a client that is not authorised. The server was reached
        // here, so the text speaks of a refusal and not of a failed connection.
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
    // Opens a plain and a TLS port. With SSL on, the profile goes to 8883, as the error text below
    // confirms, without a port being set in the test.
    MosquittoBroker broker(MosquittoConfig { .tls = true, .port = 1883, .tlsPort = 8883 });
    ASSERT_TRUE(broker.start());
    Rig rig;
    rig.setting->SetServer(QStringLiteral("localhost"));
    rig.setting->SetSSL(true);
    // This failure is part of the proof: without it, the success further down could come from a
    // client that accepts any certificate.
    EXPECT_FALSE(rig.player.Connect()) << "the test authority is not trusted yet";
    ASSERT_EQ(rig.errors.size(), 2);
    EXPECT_TRUE(rig.errors[0].startsWith(
        QStringLiteral("Verbindung zu localhost:8883 fehlgeschlagen: Das Zertifikat des Servers wurde abgelehnt")))
        << rig.errors[0].toStdString();

    qztest::ScopedEnv env;
    env.set("SSL_CERT_FILE", broker.caFile());
    // Returns how many certificates were added, here the one of the test authority. The variable
    // must be set before the call. The player is not passed in, and the same one connects below
    // with no change to its profile.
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
    // Keeps just the lines about the interval, so other messages during connect and start don't
    // disturb the count.
    listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel) {
        if (s.contains(QStringLiteral("Sendeintervall 0")))
            logged << s;
    };
    Rig rig;
    // Replaces the 1 s set by Rig. The channel added below makes sure there would be something to
    // send, so silence can come from the interval alone.
    rig.setting->SetInterval(0);
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    int ticks = 0;
    rig.player.OnTick = [&] { ++ticks; };
    ASSERT_TRUE(rig.player.Connect()) << rig.errors.join('\n').toStdString();
    rig.player.Start();
    // Running and ticking are separate states: the player counts as started although no timer is
    // active.
    EXPECT_TRUE(rig.player.Running());
    EXPECT_FALSE(rig.player.TickTimerActive());
    qztest::waitUntil([] { return false; }, 300); // events flow: nothing may tick
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    // No publish of any kind may arrive, from whatever client, so the text is searched without the
    // player's name.
    EXPECT_FALSE(broker.waitForLog("Received PUBLISH", 200));
    rig.player.Stop();
    rig.player.Disconnect();
}

// Playing with nothing assigned to the telemetry publishes no telemetry: the log says so.
TEST(PellquinPlayer, PlayingWithoutTelemetryChannelsIsLogged)
{
    QZ_TEST_IN_OWN_NETWORK_NAMESPACE();
    MosquittoBroker broker(MosquittoConfig { .port = 1883 });
    ASSERT_TRUE(broker.start());
    QStringList logged;
    TqzLoggerListener listener;
    listener.OnAddLogMessageLevel = [&](const QString& s, TqzLogMessageLevel) {
        if (s.contains(QStringLiteral("kein Kanal zugeordnet")))
            logged << s;
    };
    Rig rig;
    ASSERT_TRUE(rig.player.Connect()) << rig.errors.join('\n').toStdString();
    rig.player.Start();
    EXPECT_TRUE(rig.player.Running());
    // Checked right after Start without waiting, so the warning must be written during that call
    // and not at the first tick.
    EXPECT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
    rig.player.Stop();
    // With a channel the warning stays away.
    rig.setting->TelemetryChannels()->AddChannel(mcdtManual, QStringLiteral("n"), QStringLiteral("1"));
    // Stop kept the connection, so Start works again without Connect. The count staying at 1 shows
    // that this second start added no warning.
    rig.player.Start();
    EXPECT_EQ(logged.size(), 1);
    rig.player.Stop();
    rig.player.Disconnect();
}

// A ","-separated file read as the simple CSV has no signal column: its load fails with the
// reason, and the player stays without a file.
TEST(PellquinPlayer, CsvWithoutSignalColumnsSaysWhy)
{
    Rig rig;
    const QString path = rig.dir.filePath(QStringLiteral("komma.csv"));
    // Split at semicolons, "Zeit,Speed,RPM" is a single column. That one is the time, and no
    // signal is left over.
    qztest::writeFile(path, "Zeit,Speed,RPM\n0,1,100\n1,2,200\n");
    EXPECT_FALSE(rig.player.LoadDataFile(path, pellquin::DataFileType::SimpleCsv));
    EXPECT_EQ(rig.player.DataFile(), nullptr);
    // One message has to carry both the reason and the path, so the user knows which file was
    // meant.
    ASSERT_EQ(rig.errors.size(), 1);
    EXPECT_TRUE(rig.errors[0].contains(QStringLiteral("keine Signalspalte"))) << rig.errors[0].toStdString();
    EXPECT_TRUE(rig.errors[0].contains(path));
}

} // namespace
