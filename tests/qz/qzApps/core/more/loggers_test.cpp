// The Kolvane and drives logger apps against the device simulator: the lines they send on write,
// start and stop, failures reported as failures, a refused sample interval, and the registration.

#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"

namespace {

using moretest::MoreAppTest;

// Without the error-queue traffic of the client.
QStringList commands(const QStringList& lines)
{
    QStringList out;
    // Both spellings need their own check: "SYSTem:ERRor" does not begin with "SYST:ERR", even
    // when case is ignored.
    for (const QString& l : lines)
        if (!l.startsWith(QLatin1String("SYST:ERR"), Qt::CaseInsensitive)
            && !l.startsWith(QLatin1String("SYSTem:ERRor"), Qt::CaseInsensitive))
            out << l;
    return out;
}

// The gain lines expected for inputs 0 to 7. Only input 2 takes the argument: gains(3) holds
// "MEASure:AIN:GAIN (@ 2), 3" and gain 0 for the other seven.
QStringList gains(int from = 0)
{
    QStringList out;
    for (int i = 0; i < 8; ++i)
        out << QStringLiteral("MEASure:AIN:GAIN (@ %1), %2").arg(i).arg(i == 2 ? from : 0);
    return out;
}

TEST_F(MoreAppTest, KolvaneWritesItsSettingsInOrder)
{
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1);
    ASSERT_TRUE(app);
    // Drops the connect traffic, so that the whole list of the first write can be compared.
    received();
    app->Channel(2)->SetGain(3);
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_EQ(commands(received()),
        QStringList({ "MEAS:SAMP 4000", "TRIGger:RECOrdtime 10", "MEASure:DIN:GNDMode (@ 3),BUS-KEEPER",
            "TRIGger:READyfromhost 0" })
            + gains(3));

    // The interval is in seconds and is sent as a rate: 1/8000 becomes 8000. The duration 2.6 is
    // rounded to 3. The sensor supply changes the GNDMode argument, and smscDevice turns
    // READyfromhost from 0 to 1. The gains were compared above, so only the first four lines count
    // here.
    app->SetSampleRate(1.0 / 8000);
    app->SetMeasurementDuration(2.6);
    app->SetSensorSupply(true);
    app->SetStartCondition(qzKolvane::smscDevice);
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_EQ(commands(received()).mid(0, 4),
        QStringList({ "MEAS:SAMP 8000", "TRIGger:RECOrdtime 3", "MEASure:DIN:GNDMode (@ 3),STRONG-PULL-UP",
            "TRIGger:READyfromhost 1" }));
}

// One failing write: the interval to set, the lines expected ahead of the gains, and whether the
// gains are still sent.
struct KolvaneFailure {
    const char* name;
    const char* overlay;
    double interval;
    QStringList lines; // before the gains
    bool gains;
};

TEST_F(MoreAppTest, KolvaneReportsAnyFailedCommandAsFailure)
{
    // The failures differ in what they skip. A refused record time drops only the GNDMode line,
    // and the start condition and gains still follow. A refused start condition ends the write
    // before the gains. An interval of 0 or -1 gives no rate, so the sample rate, record time and
    // GNDMode lines are all left out, but the start condition and gains are sent. WriteSettings
    // returns false in each case.
    const KolvaneFailure cases[] = {
        { "record time refused", R"({"replies":{"TRIGger:RECOrdtime":"ERR"}})", 0.00025,
            { "MEAS:SAMP 4000", "TRIGger:RECOrdtime 10", "TRIGger:READyfromhost 0" }, true },
        { "start condition refused", R"({"replies":{"TRIGger:READyfromhost":"ERR"}})", 0.00025,
            { "MEAS:SAMP 4000", "TRIGger:RECOrdtime 10", "MEASure:DIN:GNDMode (@ 3),BUS-KEEPER",
                "TRIGger:READyfromhost 0" },
            false },
        { "interval 0 never divided", "{}", 0.0, { "TRIGger:READyfromhost 0" }, true },
        { "negative interval", "{}", -1.0, { "TRIGger:READyfromhost 0" }, true },
    };
    for (const KolvaneFailure& c : cases) {
        SCOPED_TRACE(c.name);
        sim.stop();
        list.ClearDevices();
        auto* app = start<TNuvoKolvaneApp>("kolvane", 1, c.overlay);
        ASSERT_TRUE(app);
        received();
        app->SetSampleRate(c.interval);
        EXPECT_FALSE(app->WriteSettings());
        EXPECT_EQ(commands(received()), c.lines + (c.gains ? gains() : QStringList()));
    }
    // The log is not cleared between the cases, so this looks through the errors of the whole
    // loop.
    EXPECT_FALSE(log.at(lml_error).filter(QStringLiteral("Abtastintervall")).isEmpty());
}

TEST_F(MoreAppTest, KolvaneStopsOnlyWhenTheDeviceRecordsOrWaits)
{
    // The stop is sent for the states 8 and 64 only. For 2, and for a reply that is no number, the
    // app just asks for the state, and StopOnDevice still returns true.
    const struct {
        const char* state;
        bool stop;
    } cases[] = { { "8", true }, { "64", true }, { "2", false }, { "abc", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        sim.stop();
        list.ClearDevices();
        // The reply is filed under the long form of the command while the app sends the short
        // STAT:OPER:COND?, so the case relies on the simulator matching both.
        const std::string overlay = std::string(R"({"replies":{"STATus:OPERation:CONDition?":")") + c.state + "\"}}";
        auto* app = start<TNuvoKolvaneApp>("kolvane", 1, overlay.c_str());
        ASSERT_TRUE(app);
        received();
        EXPECT_TRUE(app->StopOnDevice());
        QStringList expected { "STAT:OPER:COND?" };
        if (c.stop)
            expected << "TRIG:STOP";
        EXPECT_EQ(commands(received()), expected);
    }
}

TEST_F(MoreAppTest, KolvaneStartsFromTheWorkstationOrByKeyPress)
{
    // Main version 2 must create the derived class TNuvoKolvaneApp2, which the cast below
    // confirms.
    auto* app = start<TNuvoKolvaneApp>("kolvane", 2);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Version(), 5);
    EXPECT_EQ(app->GetMainVersion(), 2);
    EXPECT_TRUE(qobject_cast<TNuvoKolvaneApp2*>(app));
    received();
    EXPECT_TRUE(app->StartOnDevice());
    EXPECT_EQ(commands(received()), QStringList({ "TRIGger:READyfromhost 0", "TRIGger:STARt" }));
    // With smscDevice the app only sends READyfromhost 1 and no TRIGger:STARt, as the start is
    // then left to the device.
    app->SetStartCondition(qzKolvane::smscDevice);
    EXPECT_TRUE(app->StartOnDevice());
    EXPECT_EQ(commands(received()), QStringList({ "TRIGger:READyfromhost 1" }));
}

TEST_F(MoreAppTest, KolvaneReadsNothingFromTheDevice)
{
    auto* app = start<TNuvoKolvaneApp>("kolvane", 1);
    ASSERT_TRUE(app);
    received();
    // The read succeeds without sending a command, so the eight channels and their names come from
    // the app itself.
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_TRUE(commands(received()).isEmpty());
    EXPECT_EQ(app->GetChannelCount(), 8);
    EXPECT_EQ(app->Channels()->Items(7)->Name(), QStringLiteral("Kanal8"));
}

TEST_F(MoreAppTest, ZaveriDavStartsAndStopsAndKeepsItsSettingsAtHome)
{
    auto* app = start<TNuvoZaveriDavApp>("zaveridav", 1);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Name(), QStringLiteral("ZoruruZid"));
    EXPECT_EQ(app->GetChannelCount(), 2);
    received();
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_TRUE(app->WriteSettings());
    // Compared without commands(), so not even an error query may go out during the read and the
    // write.
    EXPECT_TRUE(received().isEmpty());

    EXPECT_TRUE(app->StartOnDevice());
    EXPECT_EQ(received(), QStringList({ "TRIGger:READyfromhost 0", "TRIGger:STARt" }));
    app->SetStartCondition(qzZaveriDav::smscDevice);
    EXPECT_TRUE(app->StartOnDevice());
    EXPECT_EQ(received(), QStringList({ "TRIGger:READyfromhost 1" }));
    // Unlike the Kolvane app, this one sends the stop without asking for the state first.
    EXPECT_TRUE(app->StopOnDevice());
    EXPECT_EQ(received(), QStringList({ "TRIG:STOP" }));
}

TEST_F(MoreAppTest, ZaveriDavReportsARefusedStartOrStop)
{
    auto* app = start<TNuvoZaveriDavApp>(
        "zaveridav", 1, R"({"replies":{"TRIGger:READyfromhost":"ERR","TRIGger:STOP":"ERR"}})");
    ASSERT_TRUE(app);
    EXPECT_FALSE(app->StartOnDevice());
    EXPECT_FALSE(app->StopOnDevice());
}

TEST(MoreAppsRegistry, IdsAndMainVersionsGiveTheirClasses)
{
    // The classes are registered here because this test does not use the fixture. The app list
    // gets a null device, so only the creation is tested.
    registerMoreApps();
    TNuvoApps apps(nullptr);
    EXPECT_TRUE(qobject_cast<TNuvoKolvaneApp*>(apps.AddApp(QStringLiteral("kolvane"), 1, 0)));
    // The id is written with a capital K here and must still find the class registered for main
    // version 2.
    EXPECT_TRUE(qobject_cast<TNuvoKolvaneApp2*>(apps.AddApp(QStringLiteral("Kolvane"), 2, 0)));
    EXPECT_TRUE(qobject_cast<TNuvoZaveriDavApp*>(apps.AddApp(QStringLiteral("zaveridav"), 1, 0)));
    // The registered classes are shared by the whole process, so they are removed again at the
    // end.
    ClearNuvoAppClasses();
}

TEST(KolvaneRate, IntervalsBecomeRatesOrAreRefused)
{
    // The result is 1 / interval rounded to a whole number, and 0 stands for a refused interval.
    // 0.0003 gives 3333.3 and so 3333, while 1e-300 gives a rate far beyond the range of int and
    // is refused.
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(0.00025), 4000);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(0.0003), 3333);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(0), 0);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(-0.001), 0);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(1e-300), 0);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(TNuvoKolvaneApp::RateFromInterval(10), 0); // 0.1 Hz rounds to no rate
}

} // namespace
