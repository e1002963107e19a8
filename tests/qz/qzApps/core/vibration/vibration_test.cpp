// The vibration monitor (DIN 4150, main versions 1 and 2) and the analog logger against the
// device simulator's app scenarios (tools/devsim/scenarios): the read table into the
// model, golden write transcripts that read back into the same model, the reply and write rules
// at their edges, the cloud services, the mail password in the app's settings file, the test mail
// and the registration.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "base/qzFormatSettings.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <ostream>

// Googletest finds PrintTo through the namespace of the argument's type. QString is global, so
// this function must stay outside the unnamed namespace below; otherwise a failed comparison would
// not print the text in readable form.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// One password in two forms, as the user types it and as the device reports it. Reading the second
// must give the first, so the two constants can only be changed together.
const QString kPassword = QStringLiteral("Geheim-42");
const QString kScrambled = QStringLiteral("DFC0BA87DFEFB28686AB8699");

QJsonObject scenarioApp(const QString& file)
{
    // Text that is not valid JSON gives an empty object here, without a failure of its own.
    return QJsonDocument::fromJson(
        qztest::readFile(qztest::sourceRoot() + QStringLiteral("/tools/devsim/scenarios/") + file))
        .object();
}

// `extra` members are merged into the app entry: objects member by member, anything else replaced.
QJsonObject merged(QJsonObject app, const QJsonObject& extra)
{
    // The merge goes one level deep. An extra "replies" object with one entry adds or replaces
    // that reply and keeps the scenario's others, while an array such as "faults" takes the place
    // of the whole array.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it->isObject() && app.value(it.key()).isObject()) {
            QJsonObject inner = app.value(it.key()).toObject();
            const QJsonObject add = it->toObject();
            for (auto a = add.begin(); a != add.end(); ++a)
                inner.insert(a.key(), a.value());
            // toObject() returned a copy, so the merged object has to be put back into the app
            // entry.
            app.insert(it.key(), inner);
        } else {
            app.insert(it.key(), it.value());
        }
    }
    return app;
}

QJsonObject json(const char* text)
{
    // A typing error in the literal gives an empty object, and the test would then run with the
    // unchanged scenario; look here first when an injected reply seems to have no effect.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

QStringList goldenLines(const QString& name)
{
    const QString text = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/golden/") + name));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The newline at the end of the file yields an empty last entry, which no written command
    // would match. Blank lines inside a golden file are dropped too, so they can separate groups.
    lines.removeAll(QString());
    return lines;
}

// What a write of the app sends, recorded instead of sent: two apps holding the same settings
// record the same lines.
QStringList recordedWrite(TNuvoApp& app)
{
    // The recording is emptied first, so the result holds this write alone. The return value of
    // the write is ignored because the caller compares lines, not success.
    TqzNuvoTCPClient* c = app.SCPIClient();
    c->StreamedData().clear();
    c->SetSendToStream(true);
    (void)app.WriteSettings();
    // Must be switched off again, or later commands of this app would be recorded instead of
    // reaching the device.
    c->SetSendToStream(false);
    return c->StreamedData();
}

class VibrationTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerVibrationApps();
    }

    // Starts the simulator with the app entry and connects an app of the registered class.
    template <typename T> T* start(const QJsonObject& app, int mainVersion)
    {
        // Kept in the fixture because the port lookup below and received() both address the
        // simulator by this id.
        m_id = app.value("id").toString();
        QJsonObject device { { "serial", "V1" }, { "apps", QJsonArray { app } } };
        const QJsonObject scenario { { "devices", QJsonArray { device } } };
        EXPECT_TRUE(sim.start(QJsonDocument(scenario).toJson(QJsonDocument::Compact))) << sim.error().toStdString();
        list.SetSCPIClientTimeout(2);
        TNuvoDevice* d = addSimulated(list, sim);
        EXPECT_TRUE(d->TryToConnect());
        TNuvoApp* a = d->Apps()->AddApp(m_id, mainVersion, sim.appPort(0, m_id));
        EXPECT_TRUE(a && a->Connect(false));
        // Gives null when the registered class is not a T. The checks above only record failures,
        // so the callers have to test the result before they use it.
        return qobject_cast<T*>(a);
    }
    TNuvoDIN4150App* startDin(int mainVersion, const QJsonObject& extra = {})
    {
        // Version 1 has its own scenario file; any other number takes the file of version 2.
        return start<TNuvoDIN4150App>(
            merged(scenarioApp(mainVersion == 1 ? "din4150_v1.json" : "din4150_v2.json"), extra), mainVersion);
    }
    TNuvoAnalogApp* startAnalog(const QJsonObject& extra = {})
    {
        return start<TNuvoAnalogApp>(merged(scenarioApp("nuvoanalog.json"), extra), 2);
    }
    // The commands the app port received, without the error-queue reads that follow an "ERR".
    QStringList received() const
    {
        QStringList out = sim.received("V1", m_id);
        out.removeAll(QStringLiteral("SYSTem:ERRor?"));
        return out;
    }
    // What the app port received after the first `skip` lines.
    QStringList receivedAfter(qsizetype skip) const { return received().mid(skip); }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    QString m_id;
};

// ---------------------------------------------------------------------------------------------
// Reading

TEST_F(VibrationTest, TheReadTableBecomesTheModel)
{
    TNuvoDIN4150App* app = startDin(1);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->ReadSettings());

    EXPECT_EQ(app->CorePreset(), qzVibration::cpRAILWAY);
    EXPECT_EQ(app->TimebaseSync(), qzVibration::tbGPS);
    ASSERT_EQ(app->GetChannelCount(), 8);
    const TNuvoDIN4150Channel* ch = app->Channel(0);
    EXPECT_EQ(ch->Name(), "Geophon");
    EXPECT_EQ(ch->ScalingFactor(), 0.25);
    EXPECT_EQ(ch->yUnit(), "mm/s");
    EXPECT_TRUE(ch->Active());
    EXPECT_EQ(ch->InputType(), qzVibration::citSPEED);
    EXPECT_TRUE(ch->InputFilter());
    EXPECT_FALSE(ch->KBFilter());
    EXPECT_TRUE(ch->TriggerEnable());
    EXPECT_EQ(ch->TriggerSlope(), qzVibration::sglsPOS);
    EXPECT_EQ(ch->TriggerLevel(), 2.5);
    EXPECT_EQ(ch->TriggerHysterese(), 0.1);
    EXPECT_EQ(ch->TriggerHold(), 1.0);
    EXPECT_EQ(ch->TaraValue(), 0.012);

    // "3,1,4": the first field is skipped; "2,2,3" names the history channels 2 and 3.
    QString event, history, day;
    // Position i of each text stands for channel i + 1, so channels 1 and 4 read as "10010000" and
    // one comparison shows all eight flags at once.
    for (int i = 0; i < 8; ++i) {
        event += app->Channel(i)->TraceEvent() ? '1' : '0';
        history += app->Channel(i)->TraceHistory() ? '1' : '0';
        day += app->Channel(i)->TraceDay() ? '1' : '0';
    }
    EXPECT_EQ(event, "10010000");
    EXPECT_EQ(history, "01100000");
    EXPECT_EQ(day, "00000000");

    EXPECT_TRUE(app->FileHistory()->Enable());
    EXPECT_EQ(app->FileHistory()->Quota_pc(), 40);
    EXPECT_EQ(app->FileHistory()->DirMask(), "/data/ylfile");
    EXPECT_FALSE(app->FileDay()->Enable());
    EXPECT_EQ(app->FileDay()->Quota_pc(), 5);
    EXPECT_EQ(app->FileEvent()->Quota_pc(), 60);
    EXPECT_EQ(app->FileEvent()->LastFile(), "/data/ylftrig/ylftrig_1.ylf");
    EXPECT_EQ(app->FileEvent()->NumActive(), 2);
    EXPECT_EQ(app->FileEvent()->NumStop(), 1);
    EXPECT_EQ(app->FileEvent()->TPreRec(), 2.0);
    EXPECT_EQ(app->FileEvent()->TPostRec(), 3.5);

    // The three services show three states: active on the device, deleted on the device, and a
    // slot that is still new. Reading does not count as an edit, so Modified stays false.
    EXPECT_EQ(app->CloudService(0)->ServerAddr(), "cloud1.example.test");
    EXPECT_EQ(app->CloudService(0)->LifeInterval(), 5);
    EXPECT_TRUE(app->CloudService(0)->Activated());
    EXPECT_FALSE(app->CloudService(0)->Modified());
    EXPECT_FALSE(app->CloudService(0)->IsNew());
    EXPECT_EQ(app->CloudService(1)->Status(), "DELETED");
    EXPECT_FALSE(app->CloudService(1)->Activated());
    EXPECT_TRUE(app->CloudService(2)->IsNew());

    const TNuvoDIN4150EmailConfig* mail = app->MailConfig();
    EXPECT_TRUE(mail->Enable());
    EXPECT_EQ(mail->Server(), "smtp.test");
    EXPECT_EQ(mail->Port(), 587);
    EXPECT_EQ(mail->Security(), qzVibration::mssTLS);
    EXPECT_EQ(mail->User(), "logger");
    // The reply is kept twice: unscrambled for the user, and in the device's own form so that a
    // write can send back the same text.
    EXPECT_EQ(mail->Password(), kPassword);
    EXPECT_EQ(mail->DevicePassword(), kScrambled);
    EXPECT_EQ(mail->MailSubject(), "Erschütterung");
    EXPECT_EQ(mail->Options(), QStringList({ "DEBUG", "SMTP" }));

    // The order of the table: preset, time base, count, then the fourteen queries of channel 1.
    EXPECT_EQ(received().mid(0, 17),
        QStringList(
            { "AINput:FILT?", "SYSTem:SYNChronize:MODE?", "AINput:Count?", "AINput1:NAME?", "AINput1:SENSor:SCALe?",
                "AINput1:SENSor:OFFSet?", "AINput1:SENSor:UNIT?", "AINput1:ACTIve?", "AIN1:FILT:TYPe?",
                "AINput1:FILT:INFilt?", "AINput1:FILT:KBFilt?", "TRIGger:FAST1:ENable?", "TRIGger:FAST1:SLOPE?",
                "TRIGger:FAST1:LEVel?", "TRIGger:FAST1:HYSTeresis?", "TRIGger:FAST1:HOLDtime?", "AINput1:TARA?" }));
    // The password never reaches the log.
    EXPECT_FALSE(log.contains(kScrambled));
    EXPECT_FALSE(log.contains(kPassword));
}

struct ReadCase {
    const char* name;
    const char* extra; // merged into the app entry
    // Runs after the read, with a log that holds the lines of this case alone.
    std::function<void(TNuvoDIN4150App&, const devtest::LogLines&)> check;
};

TEST_F(VibrationTest, RepliesAtTheEdges)
{
    const ReadCase cases[] = {
        { "non-numeric ACTIve is active, an unknown slope is NONE, an error type is ACCEL",
            R"({"replies":{"AINput2:ACTIve?":"x","TRIGger:FAST2:SLOPE?":"SIDEWAYS","AIN2:FILT:TYPe?":"ERR"}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines&) {
                // This is the opposite of the stream target's ENABLE in the analog logger, where a
                // text counts as inactive.
                EXPECT_TRUE(a.Channel(1)->Active());
                EXPECT_EQ(a.Channel(1)->TriggerSlope(), qzVibration::sglsNONE);
                EXPECT_EQ(a.Channel(1)->InputType(), qzVibration::citACCEL);
                // The injected replies are merged into the scenario's, so the rest of the channel
                // is still read normally.
                EXPECT_EQ(a.Channel(1)->Name(), "Geophon");
            } },
        { "an empty name is Kanal<n>", R"({"replies":{"AINput3:NAME?":"\"\""}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines&) { EXPECT_EQ(a.Channel(2)->Name(), "Kanal3"); } },
        { "channel numbers outside 1 ... count are logged and ignored",
            R"({"traceChannels":{"YLFTrig":"\"4,9,0,2,-3\"","YLFile":"\"1\"","YLFDay":"\"\""}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines& log) {
                // The first field, 4, is skipped like in any channel list. Of 9, 0, 2 and -3 only
                // 2 lies within 1 ... 8, which is index 1 here.
                for (int i = 0; i < 8; ++i)
                    EXPECT_EQ(a.Channel(i)->TraceEvent(), i == 1) << i;
                // All refused numbers share one warning; a warning for each of them would make
                // this three.
                EXPECT_EQ(log.at(lml_warning).filter("Kanalliste").size(), 1);
                EXPECT_TRUE(log.contains("übergangen: 9, 0, -3"));
            } },
        { "more than five cloud services are logged, the first five read",
            R"({"replies":{"CLOUD:COUNt?":"7","CLOUD#:INTerval?":"9","CLOUD#:URL?":"\"x.test\"","CLOUD#:STATUS?":"deleted"}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines& log) {
                // "#" in a reply key stands for the number of the service, so one entry answers
                // for all of them. The device claims 7, the model has room for 5.
                for (int k = 0; k < 5; ++k) {
                    EXPECT_EQ(a.CloudService(k)->LifeInterval(), 9);
                    // Only "DELETED" exactly means deleted.
                    EXPECT_TRUE(a.CloudService(k)->Activated());
                }
                EXPECT_TRUE(log.contains("7 Cloud-Dienste"));
            } },
        { "an error reply keeps password and options",
            R"({"replies":{"SYSTem:MAIL:LPASSWD?":"ERR","SYSTem:MAIL:OPT?":"ERR"}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines&) {
                // These are the values the loop below sets before the read; an "ERR" must leave
                // them in place.
                EXPECT_EQ(a.MailConfig()->Password(), "vorher");
                EXPECT_EQ(a.MailConfig()->Options(), QStringList({ "VHOST" }));
            } },
        { "one password field is the scrambled form, one option field gives no options",
            R"({"replies":{"SYSTem:MAIL:LPASSWD?":"DFC0BA87DFEFB28686AB8699","SYSTem:MAIL:OPT?":":="}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines&) {
                EXPECT_EQ(a.MailConfig()->Password(), "Geheim-42");
                // ":=" is the leading field and names no option. Such a valid reply clears the
                // earlier "VHOST", while an error reply would have kept it.
                EXPECT_TRUE(a.MailConfig()->Options().isEmpty());
            } },
        { "the letters err inside a password or an option are values, no error reply",
            R"({"replies":{"SYSTem:MAIL:LPASSWD?":"CRYP,\"Aerr42\"","SYSTem:MAIL:OPT?":":=,DEBUG,XERRLOG"}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines&) {
                // The error test must not search for the letters anywhere in the reply, or this
                // password would be taken for a failure and the earlier one would stay.
                EXPECT_EQ(a.MailConfig()->DevicePassword(), "Aerr42");
                EXPECT_EQ(a.MailConfig()->Options(), QStringList({ "DEBUG", "XERRLOG" }));
            } },
        { "a scrambled form that does not unscramble is kept for the device, never shown",
            R"({"replies":{"SYSTem:MAIL:LPASSWD?":"CRYP,\"12345\""}})",
            [](TNuvoDIN4150App& a, const devtest::LogLines& log) {
                // The earlier "vorher" must go as well: showing it would claim a password the
                // device does not have. The unreadable form is kept so that it can be sent back
                // unchanged.
                EXPECT_EQ(a.MailConfig()->Password(), "");
                EXPECT_EQ(a.MailConfig()->DevicePassword(), "12345");
                EXPECT_FALSE(log.at(lml_warning).filter("e-Mail-Passwort").isEmpty());
            } },
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One simulator serves all cases, so the previous run is stopped before start() brings it
        // up with the next scenario.
        sim.stop();
        // Some checks count log lines, and lines of an earlier case would spoil the count.
        log.clear();
        TNuvoDIN4150App* app = startDin(1, json(c.extra));
        ASSERT_TRUE(app);
        // Set before the read, so that a value that was kept can be told from one that was emptied
        // or overwritten.
        app->MailConfig()->SetPassword("vorher");
        app->MailConfig()->SetOptions({ "VHOST" });
        EXPECT_TRUE(app->ReadSettings());
        c.check(*app, log);
        // Drops the device of this case before the next one is added; `app` must not be used after
        // this line.
        list.ClearDevices();
    }
}

TEST_F(VibrationTest, ALostConnectionFailsTheRead)
{
    // The simulator closes the connection at the first quota query. Unlike an "ERR" reply, which
    // leaves a value as it was and lets the read succeed, this makes ReadSettings return false.
    TNuvoAnalogApp* app = startAnalog(json(R"({"faults":[{"match":"^TRACe:YLFile:QUOTA","close":true}]})"));
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->ReadSettings());
}

// ---------------------------------------------------------------------------------------------
// Writing

struct GoldenCase {
    const char* scenario;
    int mainVersion;
    const char* golden;
};

TEST_F(VibrationTest, GoldenWritesReadBackIntoTheSameModel)
{
    const GoldenCase cases[] = {
        { "din4150_v1.json", 1, "din4150_v1_write.scpi" },
        { "din4150_v2.json", 2, "din4150_v2_write.scpi" },
        { "nuvoanalog.json", 2, "nuvoanalog_write.scpi" },
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.golden);
        sim.stop();
        const QJsonObject entry = scenarioApp(c.scenario);
        // Started through the base class because the table mixes two app classes; what is special
        // to one of them is reached by a cast further down.
        TNuvoApp* app = start<TNuvoApp>(entry, c.mainVersion);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        // Version 2 passes this cast too, so its services are edited as well. The edits come after
        // the read, which would otherwise overwrite them.
        if (auto* din = qobject_cast<TNuvoDIN4150App*>(app)) {
            // Something for every cloud command: a changed, a new and a deleted service.
            din->CloudService(0)->SetLifeInterval(10);
            din->CloudService(2)->SetServerAddr("cloud3.example.test");
            din->CloudService(2)->SetActivated(true);
            din->CloudService(1)->SetActivated(true);
        }
        const qsizetype readLines = received().size();
        EXPECT_TRUE(app->WriteSettings());
        const QStringList written = receivedAfter(readLines);
        // Compares the whole list, so the order of the commands and their exact spelling are part
        // of the expectation, not just their presence.
        EXPECT_EQ(written, goldenLines(QString::fromLatin1(c.golden)));
        // Looks at everything received, the read included. For version 2 the services were edited
        // above and still no cloud command may be sent.
        if (c.mainVersion == 2 || !qobject_cast<TNuvoDIN4150App*>(app)) {
            EXPECT_TRUE(received().filter("CLOUD").isEmpty());
        }
        // The analog logger has no event or day traces, filters or mail, so its read and write
        // must not ask for or set them.
        if (qobject_cast<TNuvoAnalogApp*>(app)) {
            EXPECT_TRUE(received().filter(QRegularExpression("YLFTrig|YLFDay|FILT|MAIL")).isEmpty());
        }

        // The device now holds what the model held: a second app reads the same settings.
        TNuvoApp* again
            = static_cast<TNuvoDevice*>(list.GetDevices(0))->Apps()->AddApp(m_id, c.mainVersion, sim.appPort(0, m_id));
        ASSERT_TRUE(again && again->Connect(false));
        ASSERT_TRUE(again->ReadSettings());
        // Both writes are recorded and not sent, so the comparison itself changes nothing on the
        // device. Equal lines mean equal models as far as a write covers them.
        EXPECT_EQ(recordedWrite(*again), recordedWrite(*app));
        list.ClearDevices();
    }
}

TEST_F(VibrationTest, WriteRulesOfTracesOptionsAndTexts)
{
    TNuvoDIN4150App* app = startDin(2, json(R"({"acceptSets":true})"));
    ASSERT_TRUE(app);
    // No read takes place in this test: the model holds its defaults and these edits, and
    // received() below contains the commands of the write alone.
    app->FileHistory()->SetEnable(false);
    app->FileHistory()->SetQuota_pc(40);
    // Index 1 is the device's channel 2, which is the number expected in the channel list below.
    app->Channel(1)->SetTraceHistory(true);
    app->Channel(0)->SetName("Nord \"A\"\r\n*RST");
    app->MailConfig()->SetOptions({ "DEBUG", "", "SMTP" });
    app->MailConfig()->SetMailSubject("Alarm, \"laut\"");
    EXPECT_TRUE(app->WriteSettings());
    const QStringList w = received();
    // A disabled trace sends quota 0 and still its channel list; no channel flagged: an empty list.
    EXPECT_TRUE(w.contains("TRACe:YLFile:ENABle 0"));
    EXPECT_TRUE(w.contains("TRACe:YLFile:CHAN 2"));
    // The model holds a quota of 40, but the trace is disabled, and that decides what is sent.
    EXPECT_TRUE(w.contains("TRACe:YLFile:QUOTA 0"));
    EXPECT_EQ(w.filter(QRegularExpression("^TRACe:YLFDay:CHAN *$")).size(), 1);
    EXPECT_TRUE(w.contains("SYST:MAIL:OPT :=, DEBUG, SMTP"));
    // The empty entry in the middle is gone from the model as well as from the command, so model
    // and device agree after the write.
    EXPECT_EQ(app->MailConfig()->Options(), QStringList({ "DEBUG", "SMTP" }));
    // Texts travel escaped inside their quotes: one line each, nothing of them a command.
    EXPECT_TRUE(w.contains("AINput1:NAME \"Nord \\\"A\\\"\\r\\n*RST\""));
    EXPECT_TRUE(w.contains("SYST:MAIL:SUBJect \"Alarm, \\\"laut\\\"\""));
    // This compares whole lines: the characters still travel inside the name, but must not arrive
    // as a line of their own.
    EXPECT_FALSE(w.contains("*RST"));
}

// Six decimals would change small values on the device: they go back as their exact text, with
// "." on a German desktop too.
TEST_F(VibrationTest, SmallValuesTravelExactly)
{
    // Switches the number format to a decimal comma until the end of the test, so both the parsing
    // of the replies and the formatting of the commands have to ignore it.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    TNuvoDIN4150App* app = startDin(1, json(R"({"acceptSets":true,"values":{"AINput#:SENSor:SCALe":"0.0000015",
        "TRIGger:FAST#:LEVel":"0.0000025","TRACe:YLFTrig:TPRErec":"123456.789012345"}})"));
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    const qsizetype before = received().size();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList w = receivedAfter(before);
    // With six decimals 0.0000015 would turn into 0.000001 or 0.000002. The last value has 15
    // significant digits, which a double still returns exactly as text.
    for (const char* line :
        { "AINput1:SENSor:SCALe 0.0000015", "TRIG:FAST1:LEVel 0.0000025", "TRACe:YLFTrig:TPRErec 123456.789012345" })
        EXPECT_TRUE(w.contains(QLatin1String(line))) << line << " in " << w.join(u'|').toStdString();
}

// A read makes the trace flags equal to the device's list; another client changed the list
// between two reads. An error reply leaves the flags as they were.
TEST_F(VibrationTest, ReReadTraceListsReplaceTheFlags)
{
    struct Case {
        const char* name;
        bool analog;
        const char* extra; // app members
        const char* change; // sent by another client between the reads (empty: none)
        const char* written; // the unedited write's channel-list line
    };
    const Case cases[] = {
        { "event list 1,4 changed to 1,2", false, R"({"acceptSets":true})", "TRACe:YLFTrig:CHAN 1, 2",
            "TRACe:YLFTrig:CHAN 1, 2" },
        { "analog list 2,5 changed to 8", true, R"({"acceptSets":true})", "TRACe:YLFile:CHAN 8",
            "TRACe:YLFile:CHAN 8" },
        { "an emptied list", false, R"({"acceptSets":true})", "TRACe:YLFTrig:CHAN ", "TRACe:YLFTrig:CHAN " },
        { "an error reply keeps the flags", false,
            R"({"acceptSets":true,"faults":[{"match":"^TRACe:YLFTrig:CHAN\\?","reply":"ERR"}]})", "",
            "TRACe:YLFTrig:CHAN 3" },
    };
    for (const Case& c : cases) {
        // Each case starts its own app and then goes through read, change, read and write.
        SCOPED_TRACE(c.name);
        sim.stop();
        TNuvoApp* app = c.analog ? static_cast<TNuvoApp*>(startAnalog(json(c.extra)))
                                 : static_cast<TNuvoApp*>(startDin(1, json(c.extra)));
        ASSERT_TRUE(app);
        // Channel 3 is in none of the device's lists, so the first read has to clear this flag:
        // "1, 2, 3" in the first case would mean that flags are only added. In the error case no
        // list arrives, and the flag must survive until the write.
        if (!c.analog)
            qobject_cast<TNuvoDIN4150App*>(app)->Channel(2)->SetTraceEvent(true); // before any read
        ASSERT_TRUE(app->ReadSettings());
        // Sent past the model over the app's own connection, which stands in for the other client:
        // the app learns of the new list only by reading again.
        if (*c.change)
            ASSERT_TRUE(app->SCPIClient()->SendChecked(QString::fromLatin1(c.change)));
        ASSERT_TRUE(app->ReadSettings());
        const qsizetype before = received().size();
        EXPECT_TRUE(app->WriteSettings());
        const QStringList w = receivedAfter(before);
        // Takes the command up to its first blank, such as "TRACe:YLFTrig:CHAN", to find the list
        // line whatever channels it names. An emptied list keeps the blank after the command, so
        // it is found as well.
        const QString prefix = QString::fromLatin1(c.written).section(QLatin1Char(' '), 0, 0);
        // Expects exactly one such line; a second one with another list would fail here too.
        EXPECT_EQ(
            w.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix) + QLatin1Char(' '))),
            QStringList({ QString::fromLatin1(c.written) }));
        list.ClearDevices();
    }
}

TEST_F(VibrationTest, AFailedCommandEndsTheChainButVersion1StillSendsItsCloud)
{
    for (const int version : { 1, 2 }) {
        SCOPED_TRACE(version);
        sim.stop();
        TNuvoDIN4150App* app
            = startDin(version, json(R"({"faults":[{"match":"^AINput3:SENSor:UNIT","reply":"ERR"}]})"));
        ASSERT_TRUE(app);
        // The pending cloud change that shows whether the cloud part still runs after the failure.
        app->CloudService(0)->SetActivated(false);
        // The result stays false even in version 1, where the cloud command that follows is sent.
        EXPECT_FALSE(app->WriteSettings());
        const QStringList w = received();
        ASSERT_FALSE(w.isEmpty());
        // indexOf() with an expression has to match the whole line, hence the ".*" for the unit.
        const qsizetype failed = w.indexOf(QRegularExpression("AINput3:SENSor:UNIT .*"));
        ASSERT_GE(failed, 0) << w.join('\n').toStdString();
        // What follows the refused unit of channel 3 tells the versions apart: one deletion in
        // version 1, nothing in version 2. The remaining channels, traces and mail settings are
        // skipped in both.
        EXPECT_EQ(w.mid(failed + 1), version == 1 ? QStringList({ "CLOUD0:DELETE TRUE" }) : QStringList());
        list.ClearDevices();
    }
}

TEST_F(VibrationTest, CloudServicesAreCleanAfterTheDeviceTookThem)
{
    TNuvoDIN4150App* app = startDin(1);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    auto* added = app->CloudService(2);
    added->SetServerAddr("cloud3.example.test");
    added->SetActivated(true);
    // The second new service gets an address that must not go out, next to one that is fine, so
    // both outcomes occur in the same write.
    auto* refused = app->CloudService(3);
    refused->SetServerAddr("bad address, *RST");
    refused->SetActivated(true);
    // An address that would end its argument is not sent, fails the write and stays to be corrected.
    EXPECT_FALSE(app->WriteSettings());
    // Each service keeps its own state: the accepted one is no longer new or modified although the
    // write as a whole failed. Otherwise the next write would add it again.
    EXPECT_FALSE(added->Modified());
    EXPECT_FALSE(added->IsNew());
    EXPECT_TRUE(refused->Modified());
    EXPECT_TRUE(received().filter("bad address").isEmpty());
    // The message counts services from 1, so index 3 appears as 4.
    EXPECT_FALSE(log.at(lml_error).filter("Cloud-Dienstes 4").isEmpty());

    // A second write adds nothing twice.
    refused->SetServerAddr("cloud4.example.test");
    const qsizetype before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    // Only the corrected service is left to send; the one taken by the first write does not appear
    // again.
    EXPECT_EQ(receivedAfter(before).filter("CLOUD"),
        QStringList({ "CLOUD3:DELETE FALSE", "CLOUD:ADD \"cloud4.example.test\", 1" }));
    // Reading back shows that the device holds each new service once and in the slot where the
    // model has it.
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->CloudService(2)->ServerAddr(), "cloud3.example.test");
    EXPECT_EQ(app->CloudService(3)->ServerAddr(), "cloud4.example.test");
}

struct UdpCase {
    const char* name;
    const char* extra;
    bool active;
    int port;
    const char* host;
};

TEST_F(VibrationTest, AnalogLoggerStreamTarget)
{
    // ENABLE is read as a number with a sign: 2 is active, -1 is not, so "not zero" would be the
    // wrong test. Replies that cannot be used fall back to the defaults of a new app, the same
    // ones the registration test checks.
    const UdpCase cases[] = {
        { "ENABLE 2 is active", R"({})", true, 32100, "127.0.0.1" },
        { "ENABLE -1 is inactive", R"({"replies":{"MEAS:UDP:ENABLE?":"-1"}})", false, 32100, "127.0.0.1" },
        { "a text is inactive, a bad port 32017, an empty host the default",
            R"({"replies":{"MEAS:UDP:ENABLE?":"ja","MEAS:UDP:PORT?":"abc","MEAS:UDP:HOST?":"\"\""}})", false, 32017,
            "192.168.1.1" },
    };
    for (const UdpCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim.stop();
        TNuvoAnalogApp* app = startAnalog(json(c.extra));
        ASSERT_TRUE(app);
        EXPECT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->UDPConf()->Active(), c.active);
        EXPECT_EQ(app->UDPConf()->PortNr(), c.port);
        EXPECT_EQ(app->UDPConf()->IPAddress(), c.host);
        list.ClearDevices();
    }
}

TEST_F(VibrationTest, AnalogLoggerWriteStopsAtTheStreamPortAndRefusesAHostThatIsNoAddress)
{
    TNuvoAnalogApp* app = startAnalog(json(R"({"faults":[{"match":"^MEAS:UDP:PORT ","reply":"ERR"}]})"));
    ASSERT_TRUE(app);
    app->UDPConf()->SetIPAddress("127.0.0.2");
    EXPECT_FALSE(app->WriteSettings());
    // The port is the last thing sent: after its refusal the host, which is valid here, does not
    // go out any more. 32017 is the default, since nothing was read before.
    EXPECT_EQ(received().last(), "MEAS:UDP:PORT 32017");

    const qsizetype before = received().size();
    // An injected command, a host name, a number above 255 and an empty text: the host has to be
    // four numbers from 0 to 255, names are not looked up.
    for (const char* host : { "127.0.0.1; *RST", "localhost", "127.0.0.256", "" }) {
        app->UDPConf()->SetIPAddress(host);
        EXPECT_FALSE(app->WriteSettings()) << host;
    }
    // The address is checked before the first command, so a bad host leaves the device untouched
    // instead of half written.
    EXPECT_EQ(received().size(), before);
    // One error for each of the four hosts, and none from the first write, whose address was
    // valid.
    EXPECT_EQ(log.at(lml_error).filter("keine IPv4-Adresse").size(), 4);
}

// ---------------------------------------------------------------------------------------------
// The mail password in files and on the wire

TEST_F(VibrationTest, TheSettingsFileHoldsThePasswordProtected)
{
    TNuvoDIN4150App* app = startDin(1);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    const QString file = folder.filePath("din.xscpi");
    ASSERT_TRUE(app->SaveToFile(file));
    const QByteArray saved = qztest::readFile(file);
    // The file must hold neither the plain password nor the device's form, as that one can be
    // turned back into the password.
    EXPECT_FALSE(saved.contains(kPassword.toUtf8()));
    EXPECT_FALSE(saved.contains(kScrambled.toUtf8()));
    EXPECT_TRUE(saved.contains("enc:v1:"));
    // As a user would look for it.
    for (const QString& secret : { kPassword, kScrambled })
        EXPECT_EQ(QProcess::execute("/usr/bin/grep", { "-q", "-F", secret, file }), 1) << secret.toStdString();

    // A fresh app without a device: what it shows can only come from the file.
    TNuvoDIN4150App loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.MailConfig()->Password(), kPassword);
    EXPECT_EQ(loaded.MailConfig()->Options(), QStringList({ "DEBUG", "SMTP" }));
    EXPECT_EQ(loaded.Channel(3)->TraceEvent(), true);
    EXPECT_EQ(loaded.CloudService(0)->ServerAddr(), "cloud1.example.test");

    // An older file held the scrambled form: it is taken once and the device gets the same text.
    QByteArray old = saved;
    // Builds the older file from the new one by putting the scrambled form where the protected
    // text stood, so the two files differ in this value alone.
    old.replace(QRegularExpression("enc:v1:[A-Za-z0-9+/=]+").match(QString::fromUtf8(saved)).captured(0).toUtf8(),
        kScrambled.toUtf8());
    const QString oldFile = folder.filePath("old.xscpi");
    qztest::writeFile(oldFile, old);
    ASSERT_TRUE(app->LoadFromFile(oldFile));
    EXPECT_EQ(app->MailConfig()->Password(), kPassword);
    const qsizetype before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    EXPECT_TRUE(receivedAfter(before).contains("SYST:MAIL:LPASSWD CRYP, \"" + kScrambled + "\""));
    // Saving again turns the older file into the protected form.
    ASSERT_TRUE(app->SaveToFile(oldFile));
    EXPECT_FALSE(qztest::readFile(oldFile).contains(kScrambled.toUtf8()));

    // Neither form reaches the log or a recorded command file.
    EXPECT_FALSE(log.contains(kScrambled));
    // A consequence for recordedWrite(): two apps that differ in the password alone record the
    // same lines.
    EXPECT_FALSE(recordedWrite(*app).join('\n').contains(kScrambled));
}

TEST_F(VibrationTest, ADeviceFormThatDoesNotUnscrambleSurvivesTheSettingsFile)
{
    TNuvoDIN4150App app;
    // Text that cannot be unscrambled has no plain password to save, so the device's form itself
    // has to go into the file, protected like a password.
    app.MailConfig()->SetDevicePassword("12345");
    const QString file = folder.filePath("kept.xscpi");
    ASSERT_TRUE(app.SaveToFile(file));
    EXPECT_FALSE(qztest::readFile(file).contains("12345"));
    TNuvoDIN4150App loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.MailConfig()->Password(), "");
    EXPECT_EQ(loaded.MailConfig()->DevicePassword(), "12345");
}

TEST_F(VibrationTest, AnUndecryptablePasswordLeavesTheDevicePasswordAlone)
{
    TNuvoDIN4150App* app = startDin(2, json(R"({"acceptSets":true})"));
    ASSERT_TRUE(app);
    // Carries the mark of the protected form, but cannot be decrypted. PasswordKnown() tells this
    // case from a password that is really empty.
    app->MailConfig()->SetStoredPassword("enc:v1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    EXPECT_FALSE(app->MailConfig()->PasswordKnown());
    EXPECT_EQ(app->MailConfig()->Password(), "");
    EXPECT_TRUE(app->WriteSettings());
    // Sending the empty text would erase the password on the device, so the command is left out.
    // The sender line below shows that the other mail settings still go out and the write
    // succeeds.
    EXPECT_TRUE(received().filter("LPASSWD").isEmpty());
    EXPECT_TRUE(received().contains("SYST:MAIL:FROM \"\""));
}

TEST_F(VibrationTest, TheTestMailIsOneLine)
{
    const QString command = NuvoVibration::TestMailCommand();
    // A line break ends a command on the wire, so the breaks of the mail text must travel as the
    // written characters backslash, r and n.
    EXPECT_FALSE(command.contains('\r'));
    EXPECT_FALSE(command.contains('\n'));
    EXPECT_TRUE(command.startsWith("SYST:MAIL:TEST 'Grüße vom Travenor®Taskel!', 'Hallo!\\r\\n\\r\\nDiese e-Mail"));
    EXPECT_TRUE(command.endsWith("\\r\\n\\r\\nIhr\\r\\n\\r\\nTravenor®Taskel'"));
    // An apostrophe is doubled and each line break becomes two characters: the six characters of
    // the input turn into eleven, quotes included. Names and the mail subject follow another rule,
    // double quotes escaped with a backslash.
    EXPECT_EQ(NuvoVibration::QuotedMailText("it's\r\n"), "'it''s\\r\\n'");

    TNuvoDIN4150App* app = startDin(2, json(R"({"replies":{"SYSTem:MAIL:TEST":"OK"}})"));
    ASSERT_TRUE(app);
    (void)app->Send(command);
    // The whole command arrives as one line; a real line break in it would have split it in two.
    EXPECT_EQ(received(), QStringList({ command }));
}

// ---------------------------------------------------------------------------------------------
// Classes and registration

TEST_F(VibrationTest, RegisteredClassesAndTheirDefaults)
{
    TNuvoDevice device;
    TNuvoApps apps(&device);
    // The id is matched without regard to case, and the main version selects the class. Nothing
    // connects in this test, so the values checked below are those of new objects.
    TNuvoApp* v1 = apps.AddApp("din4150", 1, 5024);
    TNuvoApp* v2 = apps.AddApp("DIN4150", 2, 5024);
    TNuvoApp* analog = apps.AddApp("NuvoAnaLOG", 2, 5024);
    ASSERT_TRUE(v1 && v2 && analog);
    // Compares the exact class name, since a cast to TNuvoDIN4150App would accept the class of
    // version 2 as well.
    EXPECT_STREQ(v1->metaObject()->className(), "TNuvoDIN4150App");
    EXPECT_STREQ(v2->metaObject()->className(), "TNuvoDIN4150AppV2");
    EXPECT_STREQ(analog->metaObject()->className(), "TNuvoAnalogApp");
    // The analog logger is a sibling: a page of the vibration monitor never takes it.
    EXPECT_EQ(qobject_cast<TNuvoDIN4150App*>(analog), nullptr);

    auto* din = qobject_cast<TNuvoDIN4150App*>(v1);
    EXPECT_EQ(din->GetChannelCount(), 8);
    // The index counts from 0 and the default name from 1.
    EXPECT_EQ(din->Channel(7)->Name(), "Kanal8");
    EXPECT_EQ(din->Channel(0)->InputType(), qzVibration::citACCEL);
    EXPECT_EQ(din->CloudServices()->Count(), 5);
    EXPECT_EQ(din->CloudService(4)->Status(), "UNKNOWN");
    EXPECT_TRUE(din->CheckRunning());
    EXPECT_NE(qobject_cast<TNuvoDIN4150DataHandler*>(din->DataHandler()), nullptr);

    auto* an = qobject_cast<TNuvoAnalogApp*>(analog);
    EXPECT_EQ(an->UDPConf()->PortNr(), 32017);
    EXPECT_EQ(an->UDPConf()->IPAddress(), "192.168.1.1");
    // The analog channel publishes triggers and the event flag only.
    const QMetaObject* meta = an->Channel(0)->metaObject();
    EXPECT_GE(meta->indexOfProperty("TriggerSlope"), 0);
    EXPECT_LT(meta->indexOfProperty("InputType"), 0);
    EXPECT_LT(meta->indexOfProperty("TraceDay"), 0);
    EXPECT_LT(analog->metaObject()->indexOfProperty("MailConfig"), 0);

    // A rate is not always taken as given: 700 reads back as 500, so use the value the channel
    // returns and not the one passed in.
    din->Channel(0)->SetSampleRate(700);
    EXPECT_EQ(din->Channel(0)->SampleRate(), 500);
}

} // namespace
