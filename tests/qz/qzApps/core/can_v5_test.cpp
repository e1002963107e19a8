// The CAN logger app of main versions 4 to 6 and the locomotive variant against the device
// simulator: analog inputs, the optional groups (uplink, humidity sensors, cloud targets, I/O
// board), the write order, the uplink's signal selection and access token, and the cloud targets.

#include "can_fixture.h"
#include "qz/qzApps/core/qzNuvoSarvikLocoMonApp.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QRegularExpression>

namespace {

using cantest::CanAppTest;

// One bus in BIN mode, no signal channels, heartbeat replies; `extra` adds members of the app.
QString appMembers(const QString& replies, const QString& values, const QString& can)
{
    // The result is a run of JSON members without braces; start() puts them into the app's object,
    // and a test may append further members such as "faults". `replies` and `values` follow
    // existing members and so must begin with a comma, while `can` fills an object of its own and
    // must not.
    return QStringLiteral(R"("replies":{"CAN:COUNT?":"1","CAN:DEVICETYpe?":"0","CAN:AIN:COUNT?":"0"%1},
        "values":{"CAN#:FORMAT":"BIN","CAN#:BAUD":"500000","CAN#:FILESIZ":"5","CAN#:SENDHEARTbeat":"0",
        "CAN#:HEARTBEATLENth":"0","CAN#:HEARTBEATMSGID":"0","CAN#:HEARTBEATDAta":"0"%2},
        "types":{"THINGSBOARD:SERVERurl":"raw","THINGSBOARD:CLIENTID":"raw","THINGSBOARD:USERNAME":"raw",
                 "DASHBOARD:SERVERurl":"raw","DASHBOARD:CLIENTID":"raw","DASHBOARD:USERNAME":"raw"},
        "acceptSets":true,"can":{%3})")
        .arg(replies, values, can);
}

// Starts with a comma so that it can follow other values, and two groups can be chained.
// `signalsText` lands inside a JSON string, so the quotes that belong to the device's reply must
// be passed as \" there; an empty selection is therefore \"\" and not an empty text.
QString uplinkValues(const QString& group, const QString& signalsText)
{
    // The device takes the uplink texts bare, as the app sends them.
    return QStringLiteral(R"(,"%1:SERVERurl":"dash.example.test","%1:CLIENTID":"car7",
        "%1:USERNAME":"A1b2C3tok","%1:ACTIVE":"1","%1:ALLACTive":"0","%1:PUBLISHINTERval":"5",
        "%1:SIGNALS":"%2")")
        .arg(group, signalsText);
}

// The file supplies the signals Speed, Rpm and Temp on CAN1, in that order; the uplink tests rely
// on their names, units and positions.
QString dbc()
{
    return QStringLiteral(R"("dbc":{"file":"%1","buses":1})").arg(cantest::fixture("vehicle.dbc"));
}

// A member without a comma at either end, so callers join it themselves. The capital B lets the
// deletion test tell the device's own spelling from the one the app holds.
const char* const kCloud = R"("cloud":[{"url":"https://a.test","interval":60},{"url":"https://B.test","interval":30},
    {"url":"https://c.test","interval":60}])";

TEST_F(CanAppTest, Version4ReadsAndWritesItsAnalogInputs)
{
    struct Case {
        const char* name;
        int inputs;
    };
    for (const Case c : { Case { "v4-no-inputs", 0 }, Case { "v4-two-inputs", 2 } }) {
        SCOPED_TRACE(c.name);
        // Both inputs are described in either case and only the count differs, so with a count of
        // 0 the app must go by the count and not by which queries get an answer. The first input
        // has an empty name, which the app replaces by one made from its index.
        const QString inputs = QStringLiteral(R"(,"AINput:Count?":"%1","AINput1:NAME?":"\"\"",
            "AINput1:SENSor:SCALe?":"2.5","AINput1:SENSor:OFFSet?":"0.5","AINput1:SENSor:UNIT?":"\"bar\"",
            "AINput1:ACTIve?":"1","AINput1:TARA?":"0.25","AINput2:NAME?":"\"Druck\"","AINput2:SENSor:SCALe?":"1",
            "AINput2:SENSor:OFFSet?":"0","AINput2:SENSor:UNIT?":"\"V\"","AINput2:ACTIve?":"0","AINput2:TARA?":"0")")
                                   .arg(c.inputs);
        auto* app = start<TNuvoRidEdeAppV4>(appMembers(inputs, {}, {}), 4);
        ASSERT_TRUE(app);
        app->SetSaveSettleMs(50);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->HasAnalogChannles(), c.inputs > 0);
        ASSERT_EQ(app->AnalogChannels()->Count(), c.inputs);
        if (c.inputs == 2) {
            EXPECT_EQ(app->AnalogChannels()->Items(0)->Name(), "Kanal0"); // commands count from 1
            EXPECT_EQ(app->AnalogChannels()->Items(0)->ScalingFactor(), 2.5);
            EXPECT_FALSE(app->AnalogChannels()->Items(1)->Active());
        }
        EXPECT_TRUE(app->WriteSettings());
        const QStringList lines = received();
        // The settings are stored before the restart.
        const qsizetype save = lines.lastIndexOf("*SAV 0");
        // The list holds everything the app port received, reading included. lastIndexOf picks the
        // final save, which must come after the last heartbeat setting of the bus. A pattern given
        // to indexOf has to match the whole line, hence the trailing .* in it.
        EXPECT_GT(save, lines.indexOf(QRegularExpression("CAN1:HEARTBEATDAta .*")));
        // The restart goes to the device port, whose lines are kept in another list, so its
        // position against the save cannot be compared here, just its number.
        EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
        expectTranscript(QString::fromLatin1(c.name), lines);
        // The next turn of the loop starts the same simulator member with another scenario, so
        // this one has to end first.
        sim.stop();
    }
}

TEST_F(CanAppTest, Version5ReadsTheGroupsTheDeviceHas)
{
    struct Case {
        const char* name;
        bool groups;
    };
    for (const Case c : { Case { "v5-all-groups", true }, Case { "v5-no-groups", false } }) {
        SCOPED_TRACE(c.name);
        const QString replies = c.groups ? QStringLiteral(R"(,"IOBOARD:AVAILable?":"1","IOBOARD:DOACTIVE?":"1",
            "IOBoard:AICOUNt?":"4","IOBoard:AOCOUNt?":"2")")
                                         : QString();
        // The counter values are there in both cases. When the counter is missing with all groups
        // present, the cause is thus the humidity sensors and not a device that gives no answer.
        const QString values = QStringLiteral(R"(,"CAN#:SENDCOUNTer":"1","CAN#:COUNTERID":"291")")
            + (c.groups ? uplinkValues("THINGSBOARD", R"(\"Speed;km/h;CAN1;Temp;degC;CAN1\")") : QString());
        // The sensor part brings the commas on both of its sides, as neither dbc() nor kCloud has
        // one.
        const QString can = c.groups
            ? dbc() + QStringLiteral(R"(,"fdsensors":{"interfaceVersion":"2","sensors":[{"addr":5,"prefix":"N1"}]},)")
                + QLatin1String(kCloud)
            : dbc();
        auto* app = start<TNuvoRidEdeAppV5>(appMembers(replies, values, can), 5);
        ASSERT_TRUE(app);
        app->SetCommandPauseMs(10);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->ThingsboardExists(), c.groups);
        EXPECT_EQ(app->FoedischSensorExists(), c.groups);
        EXPECT_EQ(app->IOBoardExists(), c.groups);
        // The device has a DBC file, but the bus logs in BIN format, and the format decides.
        EXPECT_FALSE(app->DbcModeActive());
        if (c.groups) {
            EXPECT_EQ(app->ThingsboardServer(), "dash.example.test");
            EXPECT_EQ(app->ThingsboardUsername(), "A1b2C3tok");
            EXPECT_EQ(app->ThingsboardPublishInterval(), 5);
            EXPECT_FALSE(app->ThingsboardAllSignalsActive());
            // The list holds the signals of the DBC file, not just the selected ones. The reply
            // names two triples of name, unit and bus, which switch on the entries for Speed and
            // Temp and leave Rpm off.
            ASSERT_EQ(app->ThingsboardSignals()->Count(), 3);
            EXPECT_TRUE(app->ThingsboardSignals()->Items(0)->Active()); // Speed
            EXPECT_FALSE(app->ThingsboardSignals()->Items(1)->Active()); // Rpm
            EXPECT_TRUE(app->ThingsboardSignals()->Items(2)->Active()); // Temp
            ASSERT_EQ(app->FDSensorList()->Count(), 1);
            EXPECT_EQ(app->FDSensorList()->Items(0)->Prefix(), "N1");
            ASSERT_EQ(app->CloudItems()->Count(), 3);
            EXPECT_EQ(app->IOBoard()->AnalogInputCount(), 4);
            EXPECT_TRUE(app->IOBoard()->DOActive());
            EXPECT_FALSE(app->Bus(0)->CounterExists()); // no counter with humidity sensors
        } else {
            EXPECT_TRUE(app->Bus(0)->CounterExists());
            EXPECT_TRUE(app->Bus(0)->SendCounterMsg());
            EXPECT_EQ(app->Bus(0)->CounterMessageID(), 291u);
        }
        ASSERT_TRUE(app->WriteSettings());
        const QStringList lines = received();
        if (c.groups) {
            // uplink, then cloud targets, then sensors, then the restart
            const qsizetype uplink = lines.indexOf(QRegularExpression("THINGSBOARD:SERVERURL .*"));
            // The search starts at the uplink line because the received lines also include those
            // of the earlier read, which fetched the cloud targets too. From there on the match
            // belongs to the write.
            const qsizetype cloud = lines.indexOf(QRegularExpression("CLOUD:COUNT.*"), uplink);
            EXPECT_GT(uplink, lines.indexOf(QRegularExpression("CAN1:HEARTBEATDAta .*")));
            EXPECT_GT(cloud, uplink);
            // The text is put together again from the active signals, in list order, and comes out
            // as the device sent it.
            EXPECT_TRUE(lines.contains("THINGSBOARD:SIGNALS \"Speed;km/h;CAN1;Temp;degC;CAN1\""));
        } else {
            EXPECT_TRUE(lines.contains("CAN1:SENDCOUNTer 1"));
            EXPECT_TRUE(lines.contains("CAN1:COUNTERID 291"));
            EXPECT_FALSE(lines.contains(QRegularExpression("^THINGSBOARD:SERVERURL")));
        }
        EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
        // The transcript also pins what the single checks leave open, such as where the sensor
        // commands stand among the others.
        expectTranscript(QString::fromLatin1(c.name), lines);
        sim.stop();
    }
}

// Offers one group at a time, so that a group found by mistake through the presence of another
// would show. Each row gives the members for the device and then the four flags expected.
TEST_F(CanAppTest, Version5ReadsEachGroupAlone)
{
    struct Case {
        const char* name;
        QString replies, values, can;
        bool uplink, sensors, cloud, io;
    };
    // The sensor row leaves out the interface version, so a sensor is listed although prefixes are
    // unavailable. The I/O board row needs nothing but the reply that the board is there.
    const Case cases[] = {
        { "uplink", {}, uplinkValues("THINGSBOARD", R"(\"\")"), dbc(), true, false, false, false },
        { "humidity sensors", {}, {}, QStringLiteral(R"("fdsensors":{"sensors":[{"addr":3}]})"), false, true, false,
            false },
        { "cloud targets", {}, {}, QString::fromLatin1(kCloud), false, false, true, false },
        { "I/O board", QStringLiteral(R"(,"IOBOARD:AVAILable?":"1")"), {}, {}, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* app = start<TNuvoRidEdeAppV5>(appMembers(c.replies, c.values, c.can), 5);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->ThingsboardExists(), c.uplink);
        EXPECT_EQ(app->FoedischSensorExists(), c.sensors);
        EXPECT_EQ(app->FoedischPrefixExists(), false); // "ERR" for the interface version
        EXPECT_EQ(app->FDSensorList()->Count(), c.sensors ? 1 : 0);
        EXPECT_EQ(app->CloudItems()->Count(), c.cloud ? 3 : 0);
        EXPECT_EQ(app->IOBoardExists(), c.io);
        // The counter message is asked only without humidity sensors.
        EXPECT_EQ(received().contains("CAN1:SENDCOUNTer?"), !c.sensors);
        sim.stop();
    }
}

// The selection is read in steps of three items, name, unit and bus, and what is left over at the
// end is ignored.
TEST_F(CanAppTest, UplinkSelectsWholeTriplesOnly)
{
    struct Case {
        const char* name;
        const char* reply;
        int active;
    };
    // Two items make no triple. Six make two, and KM/H and can1 still find km/h and CAN1, so
    // letter case does not matter. Five make one triple, Rpm, and the remaining Temp;degC has no
    // bus and selects nothing.
    const Case cases[] = {
        { "two items select nothing", R"(\"Speed;km/h\")", 0 },
        { "six items select two", R"(\"Speed;KM/H;can1;Temp;degC;CAN1\")", 2 },
        { "a trailing incomplete triple is dropped", R"(\"Rpm;rpm;CAN1;Temp;degC\")", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* app = start<TNuvoRidEdeAppV5>(
            appMembers({}, uplinkValues("THINGSBOARD", QString::fromLatin1(c.reply)), dbc()), 5);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        int active = 0;
        for (int i = 0; i < app->ThingsboardSignals()->Count(); ++i)
            active += app->ThingsboardSignals()->Items(i)->Active() ? 1 : 0;
        EXPECT_EQ(active, c.active);
        sim.stop();
    }
}

TEST_F(CanAppTest, UplinkWriteGoesOnAfterAFailedAllActive)
{
    // The pattern has no blank after the command name, so it fits the query as well as the set
    // command. ReadSettings has to succeed all the same; the failure is to show in the write.
    auto* app = start<TNuvoRidEdeAppV5>(appMembers({}, uplinkValues("THINGSBOARD", R"(\"\")"), dbc())
            + QStringLiteral(R"(,"faults":[{"match":"^THINGSBOARD:ALLACT","reply":"ERR"}])"),
        5);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    app->SetThingsboardAllSignalsActive(true);
    // The result is false because one command was refused, yet the publish interval is still sent.
    // The return value therefore does not mean that the device was left unchanged.
    EXPECT_FALSE(app->WriteThingsboardSettings("THINGSBOARD"));
    EXPECT_TRUE(received().contains("THINGSBOARD:PUBLISHINTERVAL 5"));
    EXPECT_FALSE(received().contains(QRegularExpression("^THINGSBOARD:SIGNALS ")));
}

TEST_F(CanAppTest, UplinkTextsThatWouldEndTheirArgumentAreRefused)
{
    auto* app = start<TNuvoRidEdeAppV5>(appMembers({}, uplinkValues("THINGSBOARD", R"(\"\")"), dbc()), 5);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    // The uplink texts travel without quotes, so a blank, comma, semicolon, quote or line break
    // inside one would end the argument early; the third text would even arrive as a second
    // command. A single such text makes the whole write return false.
    for (const char* bad : { "a b", "a,b", "a;*RST", "a\"b", "a\nb" }) {
        SCOPED_TRACE(bad);
        app->SetThingsboardClientID(QString::fromLatin1(bad));
        EXPECT_FALSE(app->WriteThingsboardSettings("THINGSBOARD"));
    }
    EXPECT_FALSE(received().contains(QRegularExpression("^THINGSBOARD:SERVERURL ")));
    // A hyphen and an underscore do not end an argument. The same app object writes normally once
    // the text is replaced, so an earlier refusal leaves nothing behind.
    app->SetThingsboardClientID("car-7_b");
    EXPECT_TRUE(app->WriteThingsboardSettings("THINGSBOARD"));
    EXPECT_TRUE(received().contains("THINGSBOARD:CLIENTID car-7_b"));
}

// The access token, sent or read back, stands in no log line and no recorded command file.
TEST_F(CanAppTest, UplinkTokenStaysOutOfLogsAndRecordedFiles)
{
    struct Case {
        const char* group;
        int mainVersion;
    };
    // The group name goes with the main version: THINGSBOARD in 5, DASHBOARD in 6. The app keeps
    // the Thingsboard names of its methods for both.
    for (const Case c : { Case { "THINGSBOARD", 5 }, Case { "DASHBOARD", 6 } }) {
        SCOPED_TRACE(c.group);
        // The log is shared by both turns, and the token is the same in each, so it is emptied to
        // judge each group by its own lines.
        log.clear();
        auto* app = start<TNuvoRidEdeAppV5>(
            appMembers(QStringLiteral(R"(,"CAN:GPSFREq?":"1")"), uplinkValues(c.group, R"(\"\")"), dbc()),
            c.mainVersion);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        // The token must reach the app unaltered; keeping it out of the log may not cost the value
        // itself.
        EXPECT_EQ(app->ThingsboardUsername(), "A1b2C3tok");
        app->SetThingsboardUsername("NewTok42");
        EXPECT_TRUE(app->WriteThingsboardSettings(c.group));
        EXPECT_TRUE(received().contains(QStringLiteral("%1:USERNAME NewTok42").arg(c.group)));
        TqzNuvoTCPClient* client = app->SCPIClient();
        // Recording is switched on for the second write alone. The first one went to the device,
        // where the new token had to arrive in full.
        client->SetSendToStream(true);
        app->WriteThingsboardSettings(c.group);
        client->SetSendToStream(false);
        const QString recorded = QString::fromUtf8(client->StreamedDataFileBytes());
        // Shows that the recording really holds the uplink commands; without this, an empty file
        // would pass the token checks below.
        EXPECT_TRUE(recorded.contains(QStringLiteral("%1:CLIENTID car7").arg(c.group)));
        // The first token was read back from the device, the second was set here and sent, so both
        // directions are covered.
        for (const char* token : { "A1b2C3tok", "NewTok42" }) {
            EXPECT_FALSE(log.contains(QString::fromLatin1(token))) << token;
            EXPECT_FALSE(recorded.contains(QString::fromLatin1(token))) << token;
        }
        // Stored protected in app files.
        EXPECT_FALSE(app->StoredThingsboardUsername().contains("NewTok42"));
        // A fresh object without a device takes the stored form and must give back the plain
        // token, as happens when an app file is loaded.
        TNuvoRidEdeAppV5 copy;
        copy.SetStoredThingsboardUsername(app->StoredThingsboardUsername());
        EXPECT_EQ(copy.ThingsboardUsername(), "NewTok42");
        sim.stop();
    }
}

// The app's list is the wanted state. WriteCloudItems compares it with what the device holds,
// deletes targets the list lacks and adds those the device lacks. Deleting from the top keeps the
// numbers of the targets still to go: were 0 deleted first, the one at 2 could move to 1.
TEST_F(CanAppTest, CloudTargetsAreDeletedFromTheHighestIndexDown)
{
    auto* app = start<TNuvoRidEdeAppV5>(appMembers({}, {}, QString::fromLatin1(kCloud)), 5);
    ASSERT_TRUE(app);
    app->SetCommandPauseMs(10);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->CloudItems()->Count(), 3);
    // Keep the middle one, its address in other letters: neither deleted nor added again.
    app->CloudItems()->Delete(2);
    // Index 2 was removed before this, so taking out index 0 leaves the former middle target at
    // index 0, where the next line changes its address.
    app->CloudItems()->Delete(0);
    app->CloudItems()->Items(0)->SetServerURL("HTTPS://b.TEST");
    ASSERT_TRUE(app->WriteCloudItems());
    const QStringList lines = received();
    EXPECT_LT(lines.indexOf("CLOUD2:DELETE TRUE"), lines.indexOf("CLOUD0:DELETE TRUE"));
    EXPECT_FALSE(lines.contains(QRegularExpression("^CLOUD:ADD")));
    TNuvoCloudItems left;
    ASSERT_TRUE(app->ReadCloudItems(left));
    ASSERT_EQ(left.Count(), 1);
    // The device still has its own spelling with the capital B, so the address that differs in
    // letter case was taken as the same target and left alone.
    EXPECT_EQ(left.Items(0)->ServerURL(), "https://B.test");

    // A new target goes quoted, as the device takes addresses.
    auto added = std::make_unique<TNuvoCloudItem>();
    // The comma in the address is deliberate: it would separate arguments if the address were sent
    // bare, and 15 would no longer be the second one.
    added->SetServerURL("https://d.test/x,y");
    added->SetInterval(15);
    app->CloudItems()->Add(std::move(added));
    ASSERT_TRUE(app->WriteCloudItems());
    EXPECT_TRUE(received().contains("CLOUD:ADD \"https://d.test/x,y\",15"));
    // The same list object is filled a second time. Two entries are expected, not the one from
    // before plus two, so ReadCloudItems replaces the contents.
    ASSERT_TRUE(app->ReadCloudItems(left));
    ASSERT_EQ(left.Count(), 2);
    EXPECT_EQ(left.Items(1)->ServerURL(), "https://d.test/x,y");
}

TEST_F(CanAppTest, HumiditySensorsAreAddedAndDeletedByTheirMarks)
{
    auto* app = start<TNuvoRidEdeAppV5>(
        appMembers({}, {}, R"("fdsensors":{"interfaceVersion":"2","sensors":[{"addr":5,"prefix":"N1"}]})"), 5);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_TRUE(app->FoedischPrefixExists());
    // The sensor is marked and stays in the list, so that the write still knows which address to
    // delete. Removing the entry would lose that address.
    app->FDSensorList()->Items(0)->SetStatus(qzCanApps::fdDELETED);
    // One prefix that can be sent and one whose comma would split the argument. The second sensor
    // must be left out without keeping the first from being added.
    for (const auto& [address, prefix] : { std::pair { 7, "S-7" }, std::pair { 8, "x,*RST" } }) {
        auto s = std::make_unique<TNuvoFoedischSensor>();
        s->SetSensorAddress(address);
        s->SetPrefix(QString::fromLatin1(prefix));
        s->SetStatus(qzCanApps::fdNEW);
        app->FDSensorList()->Add(std::move(s));
    }
    // The sensor whose prefix cannot travel was not written: the write says so.
    EXPECT_FALSE(app->WriteSettings());
    const QStringList lines = received();
    EXPECT_TRUE(lines.contains("FDSENSORS:DELETEADDR 5"));
    EXPECT_TRUE(lines.contains("FDSENSORS:ADDPREFix 7,S-7"));
    EXPECT_FALSE(lines.contains(QRegularExpression("ADDPREFix 8")));
    EXPECT_FALSE(log.at(lml_error).filter("Sensors mit Adresse 8").isEmpty());
    // The restart read the device's list afresh.
    ASSERT_EQ(app->FDSensorList()->Count(), 1);
    EXPECT_EQ(app->FDSensorList()->Items(0)->SensorAddress(), 7);
}

// Works on the board object straight after connecting, without ReadSettings, since its calls talk
// to the device themselves.
TEST_F(CanAppTest, IOBoardLimitsItsAnalogOutput)
{
    auto* app = start<TNuvoRidEdeAppV5>(appMembers(QStringLiteral(R"(,"IOBOARD:AVAILable?":"1","IOBoard:AI2?":"3.25",
        "IOBoard:SUPPLYVoltage?":"x","IOB:AO1":"OK","IOBOARD:DOACTIVE":"OK")"),
                                            {}, {}),
        5);
    ASSERT_TRUE(app);
    TNuvoIOBoard* io = app->IOBoard();
    // The accepted range is 0 to 10 with 10.0 itself included; values just outside on either side
    // return false.
    EXPECT_TRUE(io->SetAnalogOut(1, 10.0));
    EXPECT_FALSE(io->SetAnalogOut(1, 10.01));
    EXPECT_FALSE(io->SetAnalogOut(1, -0.01));
    // Joining the filtered lines proves that exactly one command went out: the two refused values
    // were stopped before sending. The value is written with two decimals.
    EXPECT_EQ(received().filter("IOB:AO").join('|'), "IOB:AO1 10.00");
    EXPECT_EQ(io->GetAnalogeInputValue(2), 3.25);
    // A reply that is no number gives the lowest double as a marker. A caller has to test for it
    // before using the value, as 0 would be a possible voltage.
    EXPECT_EQ(io->GetPowerSupplyValue(), std::numeric_limits<double>::lowest());
    EXPECT_TRUE(io->SetDOState(true));
    EXPECT_TRUE(io->DOActive());
    EXPECT_TRUE(received().contains("IOBOARD:DOACTIVE 1"));
}

TEST_F(CanAppTest, Version6ReadsGpsRateAndUplinkUnderDashboard)
{
    struct Case {
        const char* reply;
        bool tenHz;
    };
    // The reply is an interval, so 0.1 stands for ten fixes a second and 1 for one. On writing,
    // the value gets two decimals whatever form the device used: 0.1 goes back as 0.10.
    for (const Case c : { Case { "0.1", true }, Case { "1", false } }) {
        SCOPED_TRACE(c.reply);
        // The device offers both uplink groups here, so the app cannot pick DASHBOARD merely
        // because the other one is missing; the main version has to decide.
        auto* app = start<TNuvoRidEdeAppV6>(
            appMembers(QStringLiteral(R"(,"CAN:GPSFREq?":"%1")").arg(QLatin1String(c.reply)),
                uplinkValues("DASHBOARD", R"(\"Speed;km/h;CAN1\")") + uplinkValues("THINGSBOARD", R"(\"\")"),
                dbc() + QLatin1Char(',') + QLatin1String(kCloud)),
            6);
        ASSERT_TRUE(app);
        app->SetCommandPauseMs(10);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->Use_10Hz_GPS(), c.tenHz);
        EXPECT_TRUE(app->ThingsboardExists());
        EXPECT_FALSE(received().contains("THINGSBOARD:SERVERurl?")); // no THINGSBOARD group from 6 on
        EXPECT_TRUE(app->WriteSettings());
        const QStringList lines = received();
        EXPECT_TRUE(lines.contains(c.tenHz ? "CAN:GPSFREq 0.10" : "CAN:GPSFREq 1.00"));
        EXPECT_FALSE(lines.contains(QRegularExpression("^THINGSBOARD:SERVERURL")));
        EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
        // The transcript was taken with the 10 Hz reply. The other case differs in its GPS line,
        // so comparing it would fail.
        if (c.tenHz)
            expectTranscript("v6", lines);
        sim.stop();
    }
}

TEST_F(CanAppTest, LocomotiveVariantKeepsItsName)
{
    // The transcript holds on a German desktop too ("CAN1:FILESIZ 5.0", not "5,0").
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    // The id selects the class here, as main version 1 is also that of the first CAN logger.
    // Despite the low version, this app reads the uplink under THINGSBOARD.
    auto* app = start<TNuvoSarvikLocoMonApp>(
        appMembers({}, uplinkValues("THINGSBOARD", R"(\"\")"), dbc()), 1, QStringLiteral("locomon"));
    ASSERT_TRUE(app);
    app->SetCommandPauseMs(10);
    EXPECT_EQ(app->ID(), "locomon");
    // A foreign name is set first, so the check after reading shows that ReadSettings puts the
    // fixed name back and does not just leave an initial value in place.
    app->SetName("x");
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->Name(), "Classes 66,67,77");
    EXPECT_TRUE(app->ThingsboardExists());
    EXPECT_TRUE(app->WriteSettings());
    // One restart, after everything is written (the app reports main version 1 like the first
    // CAN logger, whose write restarts it half-way).
    EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
    const QStringList lines = received();
    EXPECT_EQ(lines.count("CAN:COUNT?"), 2);
    expectTranscript("locomon", lines);
}

} // namespace
