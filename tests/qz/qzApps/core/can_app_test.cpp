// The CAN logger app of main versions 1 to 3 against the device simulator: what reading sends and
// how the replies map, what writing sends (committed transcripts), the DBC text on one line and
// back, the channels of "CAN:AIN:INFO?" and the heartbeat data, and the restart.

#include "can_fixture.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "support/testutil.h"

#include <QTemporaryDir>

namespace {

using cantest::CanAppTest;

// Plain TEST without a device: the three conversions are static and need no connection.
TEST(CanAppTexts, ScpiTextAndEscapesOfTheDevice)
{
    // The text is wrapped in single quotes and an inner one is doubled, while backslash, double
    // quote and control characters get a backslash escape. BEL has a letter of its own (\a), 0x1f
    // has none and goes as hex.
    EXPECT_EQ(TNuvoRidEdeApp::ScpiText(QStringLiteral("a'b\\c\"\r\n\x1f\x07")),
        QStringLiteral("'a''b\\\\c\\\"\\r\\n\\x1f\\a'"));
    struct Case {
        const char* escaped;
        QString text;
    };
    // Octal escapes count as well: \101 is 64 + 1 = 65, the letter A. A single backslash at the
    // very end has nothing to escape and stays.
    const Case cases[] = {
        { R"(\xe4\x80)", QStringLiteral("\u00e4\u20ac") }, // Windows-1252
        { R"(\101\t\?)", QStringLiteral("A\t?") },
        { R"(\q\x)", QStringLiteral("\\q\\x") }, // unknown escapes keep their backslash
        { R"(trailing\)", QStringLiteral("trailing\\") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TNuvoRidEdeApp::CUnescape(QString::fromLatin1(c.escaped)), c.text) << c.escaped;
    // The error reply is recognised in lower case too and gives an empty text, not the word
    // itself. A proper reply loses its outer quotes and has its escapes resolved.
    EXPECT_EQ(TNuvoRidEdeApp::DbcConfigFromReply("err"), "");
    EXPECT_EQ(TNuvoRidEdeApp::DbcConfigFromReply(R"("VERSION \"\"\n")"), "VERSION \"\"\n");
}

// A piece of JSON for the simulated app. The two buses differ in every setting, so a value
// assigned to the wrong bus shows up, and the "x" tests the default file size.
const char* const kTwoBuses = R"("replies":{"CAN:COUNT?":"2"},
    "values":{"CAN1:FORMAT":"asc","CAN2:FORMAT":"DBC","CAN1:BAUD":"500000","CAN2:BAUD":"250000",
    "CAN1:FILESIZ":"5","CAN2:FILESIZ":"x","CAN1:ONEASCFIL":"-1","CAN2:ONEASCFIL":"0"})";

TEST_F(CanAppTest, Version1ReadsTwoBusesAndWritesThemBack)
{
    auto* app = start(QString::fromLatin1(kTwoBuses), 1);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->BusCount(), 2);
    // The buses exist only after ReadSettings. WriteSettings below makes the app read again, so
    // this pointer is not used after it.
    const TNuvoCANBus* can1 = app->Bus(0);
    EXPECT_EQ(can1->Name(), "CAN1");
    EXPECT_EQ(can1->LogFormat(), qzCanApps::LF_ASC); // "asc" in any case
    EXPECT_EQ(can1->BitRate(), 500000u);
    EXPECT_EQ(can1->FileSize(), 5.0f);
    EXPECT_TRUE(can1->SaveDataOneAsciiFile());
    EXPECT_EQ(app->Bus(1)->LogFormat(), qzCanApps::LF_DBC);
    EXPECT_EQ(app->Bus(1)->FileSize(), 10.0f); // no number
    EXPECT_FALSE(app->Bus(1)->SaveDataOneAsciiFile());

    EXPECT_TRUE(app->WriteSettings());
    // Taken after the write, so the list holds the queries of the reads as well as the sets.
    const QStringList lines = received();
    // "%8.1f" pads to eight characters. The padding must be gone, leaving "5.0" after a single
    // blank.
    EXPECT_TRUE(lines.contains("CAN1:FILESIZ 5.0"));
    EXPECT_TRUE(lines.contains("CAN1:FORMAT BIN")); // ASCII is written as BIN
    // The write restarted the active app (main version 1), which read its settings again.
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
    EXPECT_EQ(app->BusCount(), 2);
    expectTranscript("v1-two-buses", lines);
}

// The file size is a 32-bit float sent with "%8.1f" where that is exact, else its shortest exact
// text, with "." whatever the user's format settings (a German desktop sent "2,5").
TEST_F(CanAppTest, FileSizeTravelsExactlyWithAPointInEveryVersion)
{
    // In force until the end of the test, so both parsing the replies and formatting the sets run
    // under a decimal comma.
    qz::ScopedFormatSettings german(qz::FormatSettings::german());
    // One decimal is exact for 5 and 2.5. It would turn 2.55 and 0.125 into other numbers, so
    // these go with all their digits. As a float, 2.55 is really 2.5499999..., and "2.55" is the
    // shortest text that reads back as the same float.
    const char* const sent[] = { "CAN1:FILESIZ 5.0", "CAN2:FILESIZ 2.5", "CAN3:FILESIZ 2.55", "CAN4:FILESIZ 0.125" };
    for (int version = 1; version <= 3; ++version) {
        SCOPED_TRACE(version);
        auto* app = start(QStringLiteral(R"("replies":{"CAN:COUNT?":"4"},
            "values":{"CAN#:FORMAT":"BIN","CAN#:BAUD":"500000","CAN1:FILESIZ":"5","CAN2:FILESIZ":"2.5",
            "CAN3:FILESIZ":"2.55","CAN4:FILESIZ":"0.125"},"acceptSets":true)"),
            version);
        ASSERT_TRUE(app);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_TRUE(app->WriteSettings());
        for (const char* line : sent)
            EXPECT_TRUE(received().contains(QLatin1String(line)))
                << line << " in " << received().join(u'|').toStdString();
        // Each pass starts the simulator anew, so the previous one has to end first.
        sim.stop();
    }
}

// A count that cannot be read is not a failed read: the result is true with no buses, and only the
// warning tells.
TEST_F(CanAppTest, Version1WithoutBusCountHasNoBuses)
{
    auto* app = start(R"("replies":{"CAN:COUNT?":"ERR"})", 1);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->BusCount(), 0);
    EXPECT_TRUE(log.at(lml_warning).contains("Number of CAN Bus interfaces can not determined!"));
}

// The reply for CAN2's OBD2 text wins over the empty stored value. With the JSON escapes gone, the
// device sends "<a x=\"1\">\\n</a>" in quotes. The first unescaping gives plain quotes and \n as
// two characters, then the outer quotes go, and the second one makes the line feed. The %1 takes
// the path of the DBC file.
const char* const kV2Buses = R"("replies":{"CAN:COUNT?":"2","CAN2:OBD2:CONFIG?":"\"<a x=\\\"1\\\">\\\\n</a>\""},
    "values":{"CAN1:FORMAT":"DBC","CAN2:FORMAT":"OBD2","CAN#:BAUD":"500000","CAN#:FILESIZ":"2.5",
    "CAN#:ONEASCFIL":"0","CAN#:FILESPLITMode":"1","CAN#:FILESPLITT":"15","CAN#:LISTENOnly":"true",
    "CAN#:BURSTDuration":"20","CAN#:OBD2:EXTADDRessing":"1","CAN#:OBD2:POLLFREQ":"250","CAN#:DBC:Name":"vehicle",
    "CAN#:SAVEGPS":"-1","CAN#:SAVEDIs":"0","CAN#:OBD2:CONFIG":""},
    "can":{"dbc":{"file":"%1","buses":2}},"acceptSets":true)";

TEST_F(CanAppTest, Version2ReadsADbcBusAndAnObd2Bus)
{
    auto* app = start<TNuvoRidEdeAppV2>(QString::fromLatin1(kV2Buses).arg(cantest::fixture("vehicle.dbc")), 2);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->BusCount(), 2);
    const TNuvoCANBus* dbc = app->Bus(0);
    const TNuvoCANBus* obd = app->Bus(1);
    EXPECT_EQ(dbc->SplitMode(), qzCanApps::SM_TIME);
    EXPECT_EQ(dbc->SplitTime(), 15u);
    EXPECT_TRUE(dbc->ListenOnly());
    EXPECT_EQ(dbc->Burstduration(), 20);
    EXPECT_EQ(dbc->DBC_Name(), "vehicle");
    EXPECT_TRUE(dbc->SaveGPSData());
    EXPECT_FALSE(dbc->OBDExtendedAdressing()); // asked only on OBD2 buses
    EXPECT_EQ(obd->LogFormat(), qzCanApps::LF_OBD2);
    EXPECT_TRUE(obd->OBDExtendedAdressing());
    EXPECT_EQ(obd->OBDPollFreq(), 250);
    // Escapes resolved before and after the quotes go, as the device's reply needs.
    EXPECT_EQ(obd->OBD_Config(), "<a x=\"1\">\n</a>");
    // The device would answer -1 for CAN2 as well. The flag is false because the query is not sent
    // for an OBD2 bus.
    EXPECT_FALSE(obd->SaveGPSData());
    EXPECT_FALSE(app->SameLogFormat());

    // Copied before the write, so these checks see the read alone.
    const QStringList read = received();
    EXPECT_FALSE(read.contains("CAN2:DBC:Name?"));
    EXPECT_FALSE(read.contains("CAN2:SAVEGPS?"));

    app->SetUploadOBDConfig(true);
    // Single quotes and a line feed are the characters that need treatment: the quotes are doubled
    // and the line feed becomes \n, which keeps the command on one line.
    app->Bus(1)->SetOBD_Config("<x a='1'>\n</x>");
    EXPECT_TRUE(app->WriteSettings());
    const QStringList lines = received();
    // Per-mode settings only for the buses in that mode: the OBD2 bus keeps the device's GPS flag,
    // the DBC bus its OBD2 settings.
    EXPECT_FALSE(lines.contains(QRegularExpression("^CAN2:SAVEGPS ")));
    // The blank at the end of the pattern makes it match sets only, since a query has "?" in that
    // place.
    EXPECT_FALSE(lines.contains(QRegularExpression("^CAN1:OBD2:POLLFREQ ")));
    EXPECT_TRUE(lines.contains("CAN1:SAVEGPS -1"));
    EXPECT_TRUE(lines.contains("CAN2:OBD2:CONFIG '<x a=''1''>\\n</x>'"));
    EXPECT_FALSE(lines.contains(QRegularExpression("^CAN1:OBD2:CONFIG ")));
    expectTranscript("v2-dbc-and-obd2", lines);
}

// A DBC text with a quote, a backslash, CR LF and a unit separator goes to the device as one line
// and comes back the same; what the device received is a DBC file for canmatrix and our parser.
TEST_F(CanAppTest, DbcTextTravelsOnOneLineAndBack)
{
    // The simulator writes the DBC text it receives into this directory as CAN1.dbc, which the
    // checks at the end parse.
    QTemporaryDir dump;
    QString dbc = QString::fromUtf8(qztest::readFile(cantest::fixture("vehicle.dbc")));
    // The fixture has to have bare line feeds here, as an existing CR LF would become CR CR LF.
    dbc.replace("\n", "\r\n");
    dbc += QStringLiteral("CM_ SG_ 100 Speed \"driver's speed, C:\\temp\x1f\";\r\n");
    auto* app = start<TNuvoRidEdeAppV3>(
        QStringLiteral(R"("replies":{"CAN:COUNT?":"1","CAN:AIN:COUNT?":"0","CAN:DEVICETYpe?":"1"},
            "values":{"CAN#:FORMAT":"DBC","CAN#:BAUD":"500000","CAN#:FILESIZ":"5"},"acceptSets":true,
            "can":{"dbc":{"file":"%1","buses":1,"dump":"%2"}})")
            .arg(cantest::fixture("vehicle.dbc"), dump.path()),
        3);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->DeviceType(), qzCanApps::DevTypeRovik);
    // The bus name is given in lower case and still has to reach the device as CAN1. The call also
    // restarts the app and waits for the new read, so the results can be checked at once.
    EXPECT_TRUE(app->UploadDbcConfig("can1", dbc));
    const QStringList lines = received();
    // If no such line was sent, value(0) gives an empty string and the next check fails without
    // reading past the list.
    const QString sent = lines.filter(QRegularExpression("^CAN1:DBC:CONFIG '")).value(0);
    // The apostrophe is doubled, C:\temp gets a second backslash, the unit separator turns into
    // \x1f and the closing quote into \", and CR LF travels as four visible characters.
    EXPECT_TRUE(sent.contains("driver''s speed, C:\\\\temp\\x1f\\\";\\r\\n")) << sent.toStdString();
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
    // The restart read the settings again, the text among them.
    ASSERT_EQ(app->BusCount(), 1);
    EXPECT_EQ(app->Bus(0)->DBC_Config(), dbc);

    const QString file = dump.filePath("CAN1.dbc");
    // Compares the text after the device has unescaped it, so an error made in both of our
    // directions cannot cancel itself out.
    EXPECT_EQ(QString::fromUtf8(qztest::readFile(file)), dbc);
    QByteArray out;
    QByteArray err;
    // Prints the number of frames and of signals. The added comment line must not change them or
    // stop the parser.
    const QString script = QStringLiteral(
        "import sys, canmatrix.formats\n"
        "db = canmatrix.formats.loadp_flat(sys.argv[1], dbcImportEncoding='utf8', dbcImportCommentEncoding='utf8')\n"
        "print(len(db.frames), sum(len(f.signals) for f in db.frames))\n");
    ASSERT_EQ(qztest::runPython(script, { file }, &out, {}, &err), 0) << err.toStdString();
    EXPECT_EQ(out.trimmed(), "2 3");
    // Our parser has to find the same two messages and three signals in the same file.
    TDbcFile ours;
    ours.LoadFromFile(file);
    EXPECT_EQ(ours.GetMessageCount(), 2);
    EXPECT_EQ(ours.GetSignalCount(), 3);
}

// A DBC text of 1 MB travels as one line and comes back whole.
TEST_F(CanAppTest, DbcTextOfOneMegabyteTravels)
{
    QString dbc = QStringLiteral("VERSION \"\"\n\nBU_: ECU\n\n");
    // The text is pure ASCII, so its size in characters is its size in bytes. A single arg() fills
    // every %1 of the block, which keeps the numbers in the message and signal names equal and
    // unique.
    for (int m = 0; dbc.size() < 1024 * 1024; ++m)
        dbc += QStringLiteral("BO_ %1 Message_%1: 8 ECU\n SG_ Signal_%1 : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" "
                              "Vector__XXX\n\n")
                   .arg(m + 1);
    auto* app = start<TNuvoRidEdeAppV3>(
        QStringLiteral(R"("replies":{"CAN:COUNT?":"1","CAN:AIN:COUNT?":"0","CAN:DEVICETYpe?":"0"},
            "values":{"CAN#:FORMAT":"DBC","CAN#:BAUD":"500000","CAN#:FILESIZ":"5"},"acceptSets":true,
            "can":{"dbc":{"file":"%1","buses":1}})")
            .arg(cantest::fixture("vehicle.dbc")),
        3);
    ASSERT_TRUE(app);
    // No ReadSettings comes first: the bus checked below comes from the read after the restart.
    EXPECT_TRUE(app->UploadDbcConfig("CAN1", dbc));
    ASSERT_EQ(app->BusCount(), 1);
    EXPECT_EQ(app->Bus(0)->DBC_Config().size(), dbc.size());
    // Compared inside EXPECT_TRUE so that a difference does not print both texts of 1 MB.
    EXPECT_TRUE(app->Bus(0)->DBC_Config() == dbc);
}

TEST_F(CanAppTest, UploadOfARefusedDbcTextFails)
{
    // The key without "?" answers the set command, so the device refuses the upload itself.
    auto* app = start<TNuvoRidEdeAppV2>(R"("replies":{"CAN:COUNT?":"0","CAN1:DBC:CONFIG":"ERR"})", 2);
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->UploadDbcConfig("CAN1", "BO_ 1 A: 8 X"));
    EXPECT_TRUE(log.at(lml_error).contains("Schreiben der DBC-Konfiguration fehlgeschlagen!"));
    // After a refusal the running app must be left alone.
    EXPECT_FALSE(deviceReceived().contains("SYST:APPS:RESTart"));
}

// The %1 takes the reply with the signal list. The heartbeat number holds the bytes 1 to 8 with
// the lowest first, so the tests can tell each byte by its value.
const char* const kV3 = R"("replies":{"CAN:COUNT?":"1","CAN:DEVICETYpe?":"","CAN:AIN:COUNT?":"2",
    "CAN:AIN:INFO?":"%1"},
    "values":{"CAN#:FORMAT":"BIN","CAN#:BAUD":"1000000","CAN#:FILESIZ":"5","CAN#:FILESPLITMode":"0",
    "CAN#:FILESPLITT":"5","CAN#:LISTENOnly":"0","CAN#:BURSTDuration":"0","CAN#:SENDHEARTbeat":"1",
    "CAN#:HEARTBEATLENth":"2","CAN#:HEARTBEATMSGID":"1793","CAN#:HEARTBEATDAta":"578437695752307201"},
    "acceptSets":true)";

TEST_F(CanAppTest, Version3TakesSignalChannelsAndHeartbeat)
{
    struct Case {
        const char* name;
        const char* info;
        int channels;
    };
    // A signal takes four fields: id, name, unit and one the test does not look at. Eight fields
    // make two signals; seven are no multiple of four, so the whole list is ignored, not just its
    // incomplete end.
    const Case cases[] = {
        { "eight fields give two channels", R"(7,Speed,km/h,x,9,\"Oil temp\",degC,y)", 2 },
        { "seven fields leave the channels", "7,Speed,km/h,x,9,Oil,degC", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* app = start<TNuvoRidEdeAppV3>(QString::fromLatin1(kV3).arg(QLatin1String(c.info)), 3);
        ASSERT_TRUE(app);
        // Starts from one channel, so that 2 proves the list was taken and 1 that the count was
        // left alone.
        app->SetChannelCount(1);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->DeviceType(), qzCanApps::DevTypeTaskel); // empty reply counts as 0
        ASSERT_EQ(app->GetChannelCount(), c.channels);
        if (c.channels == 2) {
            auto* ch = qobject_cast<TNuvoRidEdeChannel*>(app->Channels()->Items(1));
            ASSERT_TRUE(ch);
            EXPECT_EQ(ch->Name(), "Oil temp");
            EXPECT_EQ(ch->yUnit(), "degC");
            EXPECT_EQ(ch->SignalIdx(), 9);
            EXPECT_EQ(ch->ChannelType(), qzDevices::sctCANInput);
        }
        // Checked in both cases, because a bad signal list must not keep the bus settings from
        // being read.
        const TNuvoCANBus* bus = app->Bus(0);
        EXPECT_TRUE(bus->SendHeartBeatMessage());
        EXPECT_EQ(bus->HeartBeatCanMessageID(), 1793u);
        EXPECT_EQ(bus->HeartBeatByteCount(), 2);
        EXPECT_EQ(bus->HeartBeatData()[0], 1);
        EXPECT_EQ(bus->HeartBeatData()[7], 8);
        sim.stop();
    }
}

TEST_F(CanAppTest, Version3WritesTheHeartbeatOfItsLengthAndRestarts)
{
    auto* app = start<TNuvoRidEdeAppV3>(QString::fromLatin1(kV3).arg("7,Speed,km/h,x"), 3);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_TRUE(app->WriteSettings());
    const QStringList lines = received();
    // With byte 0 lowest, the value is 1 + 2 * 256 = 513.
    EXPECT_TRUE(lines.contains("CAN1:HEARTBEATDAta 513")); // bytes 1 and 2 kept, the rest zero
    // The pattern has no anchor, so it rules out the query as well as the set.
    EXPECT_FALSE(lines.contains(QRegularExpression(":ONEASCFIL")));
    EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
    expectTranscript("v3", lines);
}

TEST_F(CanAppTest, EmptySignalInfoIsAskedForAWhileThenTheReadGoesOn)
{
    auto* app = start<TNuvoRidEdeAppV3>(QString::fromLatin1(kV3).arg(""), 3);
    ASSERT_TRUE(app);
    // Shortens the time spent repeating the query, so the limit of 3 s below proves that the
    // repeating ends.
    app->SetInfoRetryMs(400);
    app->SetChannelCount(1);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_LT(t.elapsed(), 3000);
    // More than two means that the query was really repeated within the 400 ms.
    EXPECT_GT(received().count("CAN:AIN:INFO?"), 2);
    EXPECT_EQ(app->GetChannelCount(), 1);
    EXPECT_TRUE(received().contains("CAN1:HEARTBEATDAta?")); // the read went on
    EXPECT_FALSE(log.at(lml_error).filter("CAN:AIN:INFO?").isEmpty());
}

TEST_F(CanAppTest, RestartReconnectsOrFails)
{
    struct Case {
        const char* name;
        const char* device;
        bool ok;
    };
    // The three ways a restart can go: the port returns in time, the command is refused, or the
    // port stays away for 6 s, longer than the app waits.
    const Case cases[] = {
        { "app port back after 100 ms", R"("appRestartMs":100)", true },
        { "restart refused", R"("replies":{"SYST:APPS:RESTart":"ERR"})", false },
        { "no reconnect within 4 s", R"("appRestartMs":6000)", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* app = start<TNuvoRidEdeAppV3>(
            QString::fromLatin1(kV3).arg("7,Speed,km/h,x"), 3, "RidEde", QString::fromLatin1(c.device));
        ASSERT_TRUE(app);
        app->SetRestartWaitMs(TNuvoRidEdeAppV3::kRestartReconnectMs);
        int ends = 0;
        // Counts the end signal, which must come exactly once after a successful restart and not
        // at all after a failed one.
        app->OnAppRestartEnd = [&](QObject*) { ++ends; };
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(app->Restart(), c.ok);
        EXPECT_EQ(ends, c.ok ? 1 : 0);
        EXPECT_TRUE(deviceReceived().contains("SYST:APPS:RESTart"));
        // The test does not call ReadSettings itself; the query shows that Restart reads the
        // settings once the connection is back.
        if (c.ok)
            EXPECT_TRUE(received().contains("CAN:COUNT?"));
        // Lies between the 4 s wait and the 6 s of the last case, so that case has to fail by its
        // own time limit and not because the port came back.
        EXPECT_LT(t.elapsed(), 5500);
        sim.stop();
    }
}

} // namespace
