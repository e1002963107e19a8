// The seismic logger apps when the device refuses or answers badly: refused commands at the
// places that decide the write's result, a device manager of major version 10, a connection lost
// mid-write, counts and entries that do not fit the model, text arguments with quotes and line
// breaks, texts that merely contain the letters "err", script texts outside Windows-1252, and the
// cloud service items written once.

#include "seismic_fixture.h"

#include <functional>

namespace {

using namespace seismictest;

// Drives the logger apps against a simulated device that refuses commands, drops the connection or
// holds awkward data, and checks three things: the result of the read or write, the error log, and
// the lines that reached the device. Faults are rules added to the scenario's app entry, so they
// must be there before the app connects. Two tests walk through tables of write and read faults;
// the others follow single cases for error replies, text quoting, line breaks and cloud targets.
// The tests that connect more than once clear the list and stop the simulator in between.
nlohmann::json withFault(int version, const char* match, const nlohmann::json& rule)
{
    nlohmann::json s
        = nlohmann::json::parse(qztest::readFile(dataPath(QStringLiteral("v%1.json").arg(version))).toStdString());
    nlohmann::json f = rule;
    f["match"] = match;
    s["devices"][0]["apps"][0]["faults"].push_back(f);
    return s;
}

// The device answers "ERR" and stays connected, so the commands that follow a refusal can still be
// observed.
const nlohmann::json kErr = { { "reply", "ERR" } };
// The simulator closes the connection at the matching command, so nothing after it in the write
// can arrive.
const nlohmann::json kClose = { { "close", true } };

struct WriteFailure {
    const char* name;
    int version;
    // A pattern for the command that meets the fault. A blank at its end matches the command with
    // its argument but not a query with "?" after the name, so the read before the write still
    // succeeds.
    const char* match;
    nlohmann::json rule;
    // Gets the lines of the write in the order of arrival, without the error queue queries.
    std::function<void(const QStringList& sent)> check;
};

TEST_F(SeismicTest, WritesReportEveryRefusedCommand)
{
    const WriteFailure cases[] = {
        { "error at the first name", 1, "^AINput1:NAME ", kErr,
            [](const QStringList& sent) {
                // No further input command, no trigger block, and the store command still goes.
                EXPECT_EQ(sent.filter("AINput").size(), 1);
                EXPECT_TRUE(sent.filter("TRIGger").isEmpty());
                EXPECT_EQ(sent.last(), "*SAV 0");
            } },
        { "an earlier failure is not hidden by the ratio mode", 4, "^AINput2:NAME ", kErr,
            [](const QStringList& sent) {
                // The two ratio mode commands come after the refused name and succeed. If their
                // success replaced the stored result, trigger commands would follow here.
                EXPECT_TRUE(sent.filter("TRIGger").isEmpty());
                EXPECT_EQ(sent.filter("RATIomode").size(), 2);
            } },
        { "error at MATH:MODE", 6, "^MATH:MODE ", kErr,
            [](const QStringList& sent) {
                // The refused mode holds back the math entries and, further on, the file lists.
                // "4#" is how the scenario's own math entry starts.
                EXPECT_TRUE(sent.filter("MATH:CONFIG 4#").isEmpty());
                EXPECT_TRUE(sent.filter("FILE:CONFIG").isEmpty());
                EXPECT_FALSE(sent.filter("TRIGger:DELete ALL").isEmpty()); // the rest still goes
            } },
        { "error at a digital output of version 6", 6, "^DOUT2:INPUT ", kErr,
            [](const QStringList& sent) { EXPECT_FALSE(sent.filter("FILE:CONFIG").isEmpty()); } },
        { "error at a digital output of version 9", 9, "^DOUT2:INPUT ", kErr,
            [](const QStringList& sent) {
                // Every output command goes; the last one's success lets the write go on.
                EXPECT_TRUE(sent.contains("DOUT4:TIME 400"));
                EXPECT_EQ(sent.last(), "*SAV 0");
            } },
        { "error at the file lists of version 6", 6, "^FILE:CONFIG ", kErr,
            [](const QStringList& sent) { EXPECT_EQ(sent.last(), "*SAV 0"); } },
        { "error at a trigger of version 1", 1, "^TRIGger1:LEVel ", kErr,
            [](const QStringList& sent) { EXPECT_TRUE(sent.contains("TRIGger2:SOURce 1")); } },
        { "error at version 7's description", 7, "^META:SET CONFDESC", kErr,
            [](const QStringList& sent) {
                // Version 7 sends its description after the store command, so the settings have
                // already been stored when the refusal comes, yet the write still reports failure.
                EXPECT_EQ(sent.at(sent.size() - 2), "*SAV 0");
                EXPECT_TRUE(sent.last().startsWith("META:SET CONFDESC,"));
            } },
        { "connection dropped in the triggers of version 1", 1, "^TRIGger:DELete", kClose,
            [](const QStringList& sent) {
                // The command that causes the close is itself received and recorded; the later
                // grid time command shows that the write did not get further.
                EXPECT_TRUE(sent.contains("TRIGger:DELete ALL"));
                EXPECT_FALSE(sent.contains(":TRACe:YLF:GRIDtime 5"));
            } },
        { "connection dropped in the math of version 9", 9, "^FASTMATH:FREQ ", kClose,
            [](const QStringList& sent) { EXPECT_FALSE(sent.contains("*SAV 0")); } },
    };
    for (const WriteFailure& c : cases) {
        SCOPED_TRACE(c.name);
        TNuvoApp* app = connect(withFault(c.version, c.match, c.rule), c.version);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        const int before = receivedCount();
        EXPECT_FALSE(app->WriteSettings());
        // The error queue the client reads after a refusal is not part of the write.
        QStringList sent = received(before);
        // The checks above look at the last line, the last but one and exact counts, which an
        // error query in the list would shift.
        sent.removeAll(QStringLiteral("SYSTem:ERRor?"));
        c.check(sent);
        list.ClearDevices();
        sim.stop();
    }
}

} // namespace

namespace {

struct ReadFault {
    const char* name;
    int version;
    // Changes the app entry of the scenario before the simulator starts.
    std::function<void(nlohmann::json& app)> edit;
    // The expected result of the read. It can be true although an error is logged, as for the bad
    // math entry of version 9.
    bool ok;
    const char* logged; // the start of an error logged by the read (empty: none expected)
};

TEST_F(SeismicTest, ReadsCheckCountsAndEntriesFromTheDevice)
{
    // "value" changes what the device stores under a key, while "reply" fixes the answer to one
    // query text. Both keep the bare pointers, which is fine for the string literals passed here.
    const auto value
        = [](const char* key, const char* v) { return [key, v](nlohmann::json& app) { app["values"][key] = v; }; };
    const auto reply
        = [](const char* key, const char* v) { return [key, v](nlohmann::json& app) { app["replies"][key] = v; }; };
    // The six targets are added to those the scenario already has: 2 in version 5 and 1 in version
    // 10, hence 8 and 7 in the messages.
    const auto sixTargets = [](nlohmann::json& app) {
        for (int i = 0; i < 6; ++i)
            app["cloud"].push_back({ { "url", "https://127.0.0.1/x" }, { "interval", 5 }, { "status", "OK" } });
    };
    // 24 inputs are accepted and 25 are refused, so the two rows pin the limit from both sides.
    const ReadFault cases[] = {
        { "25 inputs, version 1", 1, reply("AINput:Count?", "25"), false, "Das Gerät meldet 25 analoge Eingänge" },
        { "25 inputs, version 9", 9, reply("AINput:Count?", "25"), false, "Das Gerät meldet 25 analoge Eingänge" },
        { "24 inputs fit", 9, reply("AINput:Count?", "24"), true, "" },
        { "6 cloud targets, version 5", 5, sixTargets, false, "Das Gerät meldet 8 Cloud-Ziele" },
        { "6 cloud targets, version 10", 10, sixTargets, false, "Das Gerät meldet 7 Cloud-Ziele" },
        { "short math entry", 6, value("MATH:CONFIG", "\"4#Vel\""), false, "Der Eintrag \"4#Vel\"" },
        { "non-numeric math entry", 6, value("MATH:CONFIG", "\"x#Vel#mm/s#INT#0\""), false, "Der Eintrag" },
        { "short file entry, version 6", 6, value("FILE:CONFIG", "\"0#2\""), false, "Der Eintrag \"0#2\"" },
        { "non-numeric file entry, version 9", 9, value("FILE:CONFIG", "\"x#3#FAST\""), false, "Der Eintrag" },
        { "short file entry, version 9", 9, value("FILE:CONFIG", "\"1#3\""), false, "Der Eintrag \"1#3\"" },
        { "a bad math entry of version 9 is left out", 9, value("FASTMATH:CONFIG", "\"3#v#mm/ss#INT#1@x#y\""), true,
            "Beim Setzen der Konfiguration" },
        { "file number 3 is skipped", 9, value("FILE:CONFIG", "\"3#3#FAST@1#4#SLOW\""), true, "" },
    };
    for (const ReadFault& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json s = scenario(c.version);
        c.edit(appEntry(s));
        // The log gathers lines across rows, so without this an error of an earlier row would
        // count for this one.
        log.lines.clear();
        TNuvoApp* app = connect(s, c.version);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->ReadSettings(), c.ok);
        const QStringList errors = log.at(lml_error);
        if (*c.logged)
            EXPECT_FALSE(errors.filter(QString::fromUtf8(c.logged)).isEmpty()) << errors.join(" | ").toStdString();
        else
            EXPECT_TRUE(errors.isEmpty()) << errors.join(" | ").toStdString();
        // The cast gives null for apps not derived from version 9, and a failed read leaves
        // nothing worth counting. In the row with "3#v#mm/ss#INT#1@x#y" entry 3 stays and "x#y" is
        // dropped, so the fast matrix holds one.
        if (auto* v9 = qobject_cast<TNuvoDezOdiApp9*>(app); v9 && c.ok) {
            EXPECT_EQ(v9->MathMatrixFast()->Count(), 1);
            // "3#3#FAST@1#4#SLOW" names file 3, which does not exist, so that entry is passed over
            // and one remains. The other rows keep the scenario's two.
            const int files = v9->MeasurementFile1()->Count() + v9->MeasurementFile2()->Count();
            EXPECT_EQ(files, QByteArray(c.name).startsWith("file number 3") ? 1 : 2);
        }
        list.ClearDevices();
        sim.stop();
    }
}

TEST_F(SeismicTest, OnlyErrorRepliesEmptyTheDescriptionAndTheSeedlinkConfiguration)
{
    nlohmann::json s = scenario(14);
    // An error reply here leaves the date empty; it neither fails the read nor writes to the log.
    appEntry(s)["replies"]["*SAV0?"] = "ERR";
    // Base64 of "st=dDk\n" holds the letters "ERr".
    appEntry(s)["replies"]["SEEDLINK:CONFIG?"] = "c3Q9ZERrCg==";
    appEntry(s)["replies"]["SEEDLINK:FREQUENCY?"] = "ERR";
    auto* app = connect<TNuvoDezOdiApp14>(s, 14);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->ConfigChangedDate(), "");
    EXPECT_EQ(app->ConfigDescription(), "Sperrwerk Nord");
    // A check that searched the reply for "err" without regard to case would have thrown this
    // configuration away.
    EXPECT_EQ(app->SeedlinkSettings()->ConfigIniStr(), "st=dDk\n");
    EXPECT_EQ(app->SeedlinkSettings()->Frequency(), qzApps::slSLOW);
    // The whole list is compared, so the frequency query is shown to be the one source of an
    // error. Its setting ends up as slow.
    EXPECT_EQ(log.at(lml_error), QStringList({ "Fehler beim Auslesen von \"SEEDLINK:FREQUENCY?\"!" }));
}

TEST_F(SeismicTest, TextArgumentsTravelQuotedAsOneCommand)
{
    // Sent raw, the line break would end the command and "*RST" would arrive as a command of its
    // own.
    const QString tricky = QStringLiteral("Nord \"A\", 1\r\n*RST");
    auto* v7 = connect<TNuvoDezOdiApp7>(7);
    ASSERT_TRUE(v7);
    ASSERT_TRUE(v7->ReadSettings());
    v7->SetConfigDescription(tricky);
    v7->Trigger()->SetMessageText(tricky);
    v7->Channels()->Items(0)->SetName(tricky);
    v7->Channels()->Items(0)->SetyUnit(tricky);
    const int before = receivedCount();
    EXPECT_TRUE(v7->WriteSettings());
    const QStringList sent = received(before);
    EXPECT_FALSE(sent.contains("*RST"));
    // On the wire a quotation mark becomes backslash and quote, and the line break becomes the
    // four characters \r\n, so the text stays on one line.
    const QString quoted = QStringLiteral("\"Nord \\\"A\\\", 1\\r\\n*RST\"");
    EXPECT_TRUE(sent.contains("META:SET CONFDESC," + quoted));
    EXPECT_TRUE(sent.contains("TRIGger:MSGtext " + quoted));
    EXPECT_TRUE(sent.contains("AINput1:NAME " + quoted));
    // Reading again shows that the escaping is undone and the text comes back unchanged.
    ASSERT_TRUE(v7->ReadSettings());
    EXPECT_EQ(v7->ConfigDescription(), tricky);
    EXPECT_EQ(v7->Trigger()->MessageText(), tricky);
    EXPECT_EQ(v7->Channels()->Items(0)->Name(), tricky);
}

TEST_F(SeismicTest, ALineBreakInAMathEntryIsRefused)
{
    auto* v6 = connect<TNuvoDezOdiApp6>(6);
    ASSERT_TRUE(v6);
    ASSERT_TRUE(v6->ReadSettings());
    // Unlike the quoted texts, a math entry with a line break is not escaped: the write fails and
    // no entry is sent.
    v6->MathMatrix()->Items(0)->SetOutputName("Vel\r\n*RST");
    const int before = receivedCount();
    EXPECT_FALSE(v6->WriteSettings());
    const QStringList sent = received(before);
    EXPECT_FALSE(sent.contains("*RST"));
    EXPECT_TRUE(sent.filter("MATH:CONFIG 4#").isEmpty());
    EXPECT_FALSE(log.at(lml_error).filter("Steuerzeichen").isEmpty());
}

TEST_F(SeismicTest, CloudItemsFollowTheDeviceListAndAreCleanAfterAWrite)
{
    auto* app = connect<TNuvoDezOdiApp5>(5);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    TNuvoCloudServices& c = *app->CloudServices();
    // Switching off a target the device has means deletion, and switching on a deleted one brings
    // it back. Item 3 is a free slot, so filling it adds a target.
    c.Items(0)->SetActivated(false); // delete the first target
    c.Items(1)->SetActivated(true); // revive the deleted one
    c.Items(3)->SetServerAddr("https://127.0.0.1/c");
    c.Items(3)->SetActivated(true);
    int before = receivedCount();
    EXPECT_TRUE(app->WriteSettings());
    QStringList cloud = received(before).filter("CLOUD");
    // The first five lines pin the order: item 1 is revived and updated, then item 0 is deleted,
    // and the new target is added last.
    EXPECT_EQ(cloud.mid(0, 5),
        QStringList({ "CLOUD1:DELETE FALSE", "CLOUD1:INTerval 30", "CLOUD1:URL https://127.0.0.1/b",
            "CLOUD0:DELETE TRUE", "CLOUD:ADD \"https://127.0.0.1/c\", 1" }));
    // The list was read again: the device renumbered it.
    EXPECT_EQ(cloud.mid(5, 1), QStringList({ "CLOUD:COUNt?" }));
    // With the first target gone the old item 1 moves to place 0 and the added one to place 1,
    // which leaves place 2 free.
    EXPECT_EQ(c.Items(0)->ServerAddr(), "https://127.0.0.1/b");
    EXPECT_EQ(c.Items(1)->ServerAddr(), "https://127.0.0.1/c");
    EXPECT_TRUE(c.Items(2)->IsNew());
    // A flag still set here would make the next write send the item again.
    for (int i = 0; i < c.Count(); ++i)
        EXPECT_FALSE(c.Items(i)->Modified()) << i;

    // A second write without a read sends no cloud command.
    before = receivedCount();
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_TRUE(received(before).filter("CLOUD").isEmpty());

    // An address that cannot travel as it stands is refused.
    c.Items(4)->SetServerAddr("https://127.0.0.1/\"x");
    c.Items(4)->SetActivated(true);
    before = receivedCount();
    EXPECT_FALSE(app->WriteSettings());
    EXPECT_TRUE(received(before).filter("CLOUD:ADD").isEmpty());
    EXPECT_FALSE(log.at(lml_error).filter("Die Server-Adresse").isEmpty());

    // "CLOUD%d:URL" takes the address bare, as in every family: a blank cannot travel there.
    c.Items(4)->SetActivated(false);
    // Takes item 4 with its bad address out of the next write; otherwise the failure expected
    // below could come from it and not from item 0.
    c.Items(4)->SetModified(false);
    c.Items(0)->SetServerAddr("https://127.0.0.1/a b");
    c.Items(0)->SetActivated(true);
    c.Items(0)->SetModified(true);
    before = receivedCount();
    EXPECT_FALSE(app->WriteSettings());
    EXPECT_TRUE(received(before).filter(QRegularExpression("^CLOUD0:")).isEmpty())
        << received(before).join(u'|').toStdString();
}

TEST_F(SeismicTest, DeviceManagerTenAndVersionElevenSendNoCloudCommand)
{
    // The last argument makes the device manager report major version 10, while the app itself
    // stays at version 5.
    auto* v5 = connect<TNuvoDezOdiApp5>(scenario(5), 5, 10);
    ASSERT_TRUE(v5);
    ASSERT_TRUE(v5->ReadSettings());
    v5->CloudServices()->Items(2)->SetServerAddr("https://127.0.0.1/c");
    v5->CloudServices()->Items(2)->SetActivated(true);
    EXPECT_TRUE(v5->WriteSettings());
    // Counted from the first line received, so the read is covered too: not even a count query is
    // sent, and the edited target does not fail the write.
    EXPECT_TRUE(received().filter("CLOUD").isEmpty());
    list.ClearDevices();
    sim.stop();

    nlohmann::json s = scenario(11);
    appEntry(s)["cloud"] = nlohmann::json::array({ { { "url", "https://127.0.0.1/a" } } });
    // The device manager is at its default major version 9 here, so it is the app's version 11
    // that keeps the cloud commands back.
    auto* v11 = connect<TNuvoDezOdiApp11>(s, 11);
    ASSERT_TRUE(v11);
    ASSERT_TRUE(v11->ReadSettings());
    v11->CloudServices()->Items(2)->SetServerAddr("https://127.0.0.1/c");
    v11->CloudServices()->Items(2)->SetActivated(true);
    EXPECT_TRUE(v11->WriteSettings());
    EXPECT_TRUE(received().filter("CLOUD").isEmpty());
}

} // namespace
