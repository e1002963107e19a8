// The CAN logger against a strict simulated device (every setting a stored value, any other
// command refused): an unedited save keeps free texts that hold the letters "err", leaves the
// settings of buses in another mode alone, skips an uplink group the device does not have and the
// cloud targets it marks deleted, and reports the set commands the device refused.

#include "can_fixture.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QRegularExpression>

namespace {

using cantest::CanAppTest;

// Three buses (CAN1 DBC, CAN2 OBD2, CAN3 binary) whose settings are all stored values; `values`
// and `replies` add members (each starting with a comma), `can` the app's CAN behaviour.
QString strictMembers(const QString& values, const QString& replies = {}, const QString& can = {})
{
    return QStringLiteral(R"("replies":{"CAN:COUNT?":"3","CAN:DEVICETYpe?":"0","CAN:AIN:COUNT?":"0"%2},
        "values":{"CAN1:FORMAT":"DBC","CAN2:FORMAT":"OBD2","CAN3:FORMAT":"BIN","CAN#:BAUD":"500000",
        "CAN#:FILESIZ":"5.0","CAN#:FILESPLITMode":"1","CAN#:FILESPLITT":"15","CAN#:LISTENOnly":"0",
        "CAN#:BURSTDuration":"20","CAN#:SAVEGPS":"-1","CAN#:SAVEDIs":"-1","CAN#:OBD2:POLLFREQ":"250",
        "CAN#:OBD2:EXTADDRessing":"-1","CAN#:OBD2:CONFIG":"\"<signal alias=Overrun/>\"",
        "CAN#:DBC:Name":"Kerrville.dbc","CAN#:DBC:CONFIG":"\"\"","CAN#:SENDHEARTbeat":"0",
        "CAN#:HEARTBEATLENth":"2","CAN#:HEARTBEATMSGID":"291","CAN#:HEARTBEATDAta":"513",
        "CAN#:SENDCOUNTer":"1","CAN#:COUNTERID":"292"%1},"can":{%3})")
        .arg(values, replies, can);
}

QString uplink(const QString& group)
{
    return QStringLiteral(R"(,"%1:SERVERurl":"sperr.example.test","%1:CLIENTID":"Terrain7",
        "%1:USERNAME":"xYerr9tok","%1:ACTIVE":"1","%1:ALLACTive":"-1","%1:PUBLISHINTERval":"5",
        "%1:SIGNALS":"\"\"")")
        .arg(group);
}

// What the device holds now for a query.
QString held(TNuvoApp* app, const char* query)
{
    return app->SCPIClient()->Send(QString::fromLatin1(query)).trimmed();
}

TEST_F(CanAppTest, StrictDeviceKeepsFreeTextsHoldingErr)
{
    auto* app = start<TNuvoRidEdeAppV5>(strictMembers(uplink(QStringLiteral("THINGSBOARD"))), 5);
    ASSERT_TRUE(app);
    app->SetCommandPauseMs(10);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_TRUE(app->ThingsboardExists());
    EXPECT_EQ(app->ThingsboardServer(), "sperr.example.test");
    EXPECT_EQ(app->ThingsboardClientID(), "Terrain7");
    EXPECT_EQ(app->ThingsboardUsername(), "xYerr9tok");
    ASSERT_EQ(app->BusCount(), 3);
    EXPECT_EQ(app->Bus(0)->DBC_Name(), "Kerrville.dbc");
    EXPECT_EQ(app->Bus(1)->OBD_Config(), "<signal alias=Overrun/>");

    EXPECT_TRUE(app->WriteSettings());
    EXPECT_EQ(held(app, "THINGSBOARD:CLIENTID?"), "Terrain7");
    EXPECT_EQ(held(app, "THINGSBOARD:USERNAME?"), "xYerr9tok");
    EXPECT_EQ(held(app, "THINGSBOARD:SERVERURL?"), "sperr.example.test");
    EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
}

TEST_F(CanAppTest, StrictDeviceKeepsTheSettingsOfBusesInAnotherMode)
{
    auto* app = start<TNuvoRidEdeAppV3>(strictMembers({}), 3);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->BusCount(), 3);
    EXPECT_TRUE(app->WriteSettings());
    const QStringList lines = received();
    // OBD2 settings only for the OBD2 bus, the GPS and input flags only for the DBC bus.
    for (const char* line : { "CAN1:OBD2:POLLFREQ ", "CAN1:OBD2:EXTADDRessing ", "CAN3:OBD2:POLLFREQ ",
             "CAN3:OBD2:EXTADDRessing ", "CAN2:SAVEGPS ", "CAN2:SAVEDIs ", "CAN3:SAVEGPS ", "CAN3:SAVEDIs " })
        EXPECT_FALSE(lines.contains(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line)))) << line;
    EXPECT_TRUE(lines.contains("CAN2:OBD2:POLLFREQ 250"));
    EXPECT_TRUE(lines.contains("CAN2:OBD2:EXTADDRessing -1"));
    EXPECT_TRUE(lines.contains("CAN1:SAVEGPS -1"));
    for (const char* query : { "CAN1:OBD2:POLLFREQ?", "CAN3:OBD2:POLLFREQ?" })
        EXPECT_EQ(held(app, query), "250") << query;
    for (const char* query : { "CAN2:SAVEGPS?", "CAN3:SAVEDIs?", "CAN1:OBD2:EXTADDRessing?" })
        EXPECT_EQ(held(app, query), "-1") << query;

    // A bus switched to OBD2 writes the OBD2 settings of its new mode.
    ASSERT_TRUE(app->ReadSettings());
    app->Bus(2)->SetLogFormat(qzCanApps::LF_OBD2);
    app->Bus(2)->SetOBDPollFreq(40);
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_EQ(held(app, "CAN3:OBD2:POLLFREQ?"), "40");
    EXPECT_EQ(held(app, "CAN3:FORMAT?"), "OBD2");
    EXPECT_EQ(held(app, "CAN1:OBD2:POLLFREQ?"), "250");
}

TEST_F(CanAppTest, AWriteGoesOnAfterARefusedCommandAndReportsIt)
{
    auto* app = start<TNuvoRidEdeAppV3>(
        strictMembers({}) + QStringLiteral(R"(,"faults":[{"match":"^CAN2:LISTENOnly ","times":1,"reply":"ERR"}])"), 3);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_FALSE(app->WriteSettings());
    const QStringList lines = received();
    // The list goes on: the rest of the bus and the next bus are still written.
    EXPECT_TRUE(lines.contains("CAN2:BURSTDuration 20"));
    EXPECT_TRUE(lines.contains("CAN3:HEARTBEATDAta 513"));
    EXPECT_TRUE(log.at(lml_error).contains("Writing LISTENOnly property to device failed!"));
    // Nothing refused: success.
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_TRUE(app->WriteSettings());
}

TEST_F(CanAppTest, AnUplinkGroupTheDeviceLacksIsNotWritten)
{
    struct Case {
        const char* name;
        int version;
    };
    for (const Case c : { Case { "version 5 without THINGSBOARD", 5 }, Case { "version 6 without DASHBOARD", 6 } }) {
        SCOPED_TRACE(c.name);
        auto* app = start<TNuvoRidEdeAppV5>(strictMembers(QStringLiteral(R"(,"CAN:GPSFREq":"1.00")")), c.version);
        ASSERT_TRUE(app);
        app->SetCommandPauseMs(10);
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_FALSE(app->ThingsboardExists());
        EXPECT_TRUE(app->WriteSettings());
        const QStringList lines = received();
        EXPECT_FALSE(lines.contains(QRegularExpression("^(THINGSBOARD|DASHBOARD):\\w+ ")));
        // What follows the uplink is still written, and the app restarts.
        EXPECT_TRUE(lines.contains("CAN1:SENDCOUNTer 1"));
        EXPECT_TRUE(lines.contains("CAN3:COUNTERID 292"));
        EXPECT_EQ(deviceReceived().count("SYST:APPS:RESTart"), 1);
        sim.stop();
    }
}

TEST_F(CanAppTest, ACloudTargetTheDeviceMarksDeletedStaysDeleted)
{
    const QString cloud = QStringLiteral(R"("cloud":[{"url":"https://a.test","interval":60},
        {"url":"https://b.test","interval":30,"status":"DELETED"},{"url":"https://c.test","interval":60}])");
    auto* app = start<TNuvoRidEdeAppV5>(strictMembers({}, {}, cloud), 5);
    ASSERT_TRUE(app);
    app->SetCommandPauseMs(10);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->CloudItems()->Count(), 3);
    EXPECT_EQ(app->CloudItems()->Items(1)->Status(), qzDevices::DELETED);
    EXPECT_TRUE(app->WriteSettings());
    const QStringList lines = received();
    EXPECT_FALSE(lines.contains(QRegularExpression("^CLOUD:ADD ")));
    EXPECT_FALSE(lines.contains(QRegularExpression("^CLOUD\\d+:DELETE ")));
    EXPECT_EQ(held(app, "CLOUD:COUNT?"), "3");
    EXPECT_EQ(held(app, "CLOUD1:STATUS?"), "\"DELETED\"");
}

} // namespace
