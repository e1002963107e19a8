// The CAN signal generator app against the device simulator: reading the buses with their
// defaults, writing them back unchanged, the state watch, and state replies that are no Boolean.

#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"

namespace {

using moretest::MoreAppTest;

// Each test starts the app against a simulated device, optionally with a JSON overlay of stored
// "values" and fixed "replies", and compares the bus values, the command lines the simulator
// received and the logged errors. received() hands out the lines gathered since its last call, so
// a test calls it once to drop what the start sent and again after the step under test. A whole
// bus is compared through this struct and expectCan(). ParseBool is tested alone, without a
// device.
struct CanValues {
    quint32 bitrate;
    bool state;
    quint32 cycle;
    quint16 id, type, amplitude, period, phase;
};

void expectCan(const TNuvoCan* can, const CanValues& v)
{
    // Ends only this helper when the bus is missing, which protects the dereferences below; the
    // calling test still goes on to its next line.
    ASSERT_TRUE(can);
    EXPECT_EQ(can->Bitrate(), v.bitrate);
    EXPECT_EQ(can->State(), v.state);
    EXPECT_EQ(can->Cycle(), v.cycle);
    EXPECT_EQ(can->Id(), v.id);
    EXPECT_EQ(can->SType(), v.type);
    EXPECT_EQ(can->SAmplitude(), v.amplitude);
    EXPECT_EQ(can->SPeriodlength(), v.period);
    EXPECT_EQ(can->SPhasedelay(), v.phase);
}

TEST_F(MoreAppTest, SignalGeneratorReadsEveryBusAndWritesItBackUnchanged)
{
    auto* app = start<TNuvoSignalGeneratorApp>("signal_generator", 1);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Name(), QStringLiteral("nuvoSignalGenerator"));
    // Drops the lines sent while connecting, so that the list taken after ReadSettings() begins
    // with the bus count query.
    received();
    ASSERT_TRUE(app->ReadSettings());
    const QStringList reads = received();
    ASSERT_GE(reads.size(), 2);
    EXPECT_EQ(reads.mid(0, 2), QStringList({ "SIGG:COUN?", "SIGG:CAN0:BITR?" }));
    ASSERT_EQ(app->CanCount(), 2);
    EXPECT_EQ(app->Can(1)->Name(), QStringLiteral("CAN1"));
    expectCan(app->Can(0), { 500000, true, 10000, 291, 3, 40, 5, 1 });

    QStringList events;
    // The hooks record their calls in order: the exact list below requires one stop followed by
    // one start for the whole write, not one pair per bus.
    app->OnStopTimer = [&](QObject*) { events << "stop"; };
    app->OnStartTimer = [&](QObject*) { events << "start"; };
    EXPECT_TRUE(app->WriteSettings());
    EXPECT_EQ(events, QStringList({ "stop", "start" }));
    const QStringList writes = received();
    // The first eight commands are the complete set for CAN0, in the order sent. A state of true
    // goes out as -1, not 1. The save command must come last, after the settings of both buses.
    EXPECT_EQ(writes.mid(0, 8),
        QStringList({ "SIGG:CAN0:BITR 500000", "SIGG:CAN0:STAT -1", "SIGG:CAN0:CYCL 10000", "SIGG:CAN0:ID 291",
            "SIGG:CAN0:SIGN:TYP 3", "SIGG:CAN0:SIGN:AMPL 40", "SIGG:CAN0:SIGN:PER 5", "SIGG:CAN0:SIGN:PHAS 1" }));
    EXPECT_EQ(writes.last(), QStringLiteral("SIGG:SAV"));

    ASSERT_TRUE(app->ReadSettings());
    expectCan(app->Can(0), { 500000, true, 10000, 291, 3, 40, 5, 1 });
    expectCan(app->Can(1), { 500000, true, 10000, 291, 3, 40, 5, 1 });
    EXPECT_TRUE(log.at(lml_error).isEmpty()) << log.at(lml_error).join(QLatin1Char('\n')).toStdString();
}

TEST_F(MoreAppTest, SignalGeneratorFallsBackToItsDefaultsOnErrors)
{
    // The # stands for either bus number, so both buses get the same refusals. The state is a
    // stored value here and not an error, so its false comes from the device.
    auto* app = start<TNuvoSignalGeneratorApp>("signal_generator", 1,
        R"({"values":{"SIGG:CAN#:STAT":"0"},"replies":{"SIGG:CAN#:BITR?":"ERR","SIGG:CAN#:CYCL?":"ERR",
            "SIGG:CAN#:ID?":"ERR","SIGG:CAN#:SIGN:TYP?":"ERR","SIGG:CAN#:SIGN:AMPL?":"ERR",
            "SIGG:CAN#:SIGN:PER?":"ERR","SIGG:CAN#:SIGN:PHAS?":"ERR"}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->CanCount(), 2);
    expectCan(app->Can(0), { 250000, false, 1000, 1, 1, 1, 2, 0 });
    // The default Id differs by bus: index plus one, so CAN0 gets 1 and CAN1 gets 2. The other
    // defaults are equal.
    expectCan(app->Can(1), { 250000, false, 1000, 2, 1, 1, 2, 0 });
    const QStringList errors = log.at(lml_error);
    EXPECT_TRUE(errors.contains(QStringLiteral("CAN1: Failed to read bitrate.")));
    EXPECT_TRUE(errors.contains(QStringLiteral("CAN0: Failed to read phase delay of signal.")));
}

TEST_F(MoreAppTest, SignalGeneratorWatchSeesABusSwitchedOff)
{
    // The listed state replies are used up in turn: "-1" answers ReadSettings() and "0" the first
    // CheckState().
    auto* app = start<TNuvoSignalGeneratorApp>(
        "signal_generator", 1, R"({"values":{"SIGG:COUNt":"1"},"replies":{"SIGG:CAN0:STAT?":["-1","0"]}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->CanCount(), 1);
    EXPECT_TRUE(app->Can(0)->State());
    // False reports that the device differs from the known state. The same call stores the new
    // state, which is why the next CheckState() finds nothing changed and returns true.
    EXPECT_FALSE(app->CheckState());
    EXPECT_FALSE(app->Can(0)->State());
    EXPECT_TRUE(app->CheckState());
}

TEST_F(MoreAppTest, SignalGeneratorStateThatIsNoBooleanNeverThrows)
{
    auto* app = start<TNuvoSignalGeneratorApp>(
        "signal_generator", 1, R"({"values":{"SIGG:COUNt":"1"},"replies":{"SIGG:CAN0:STAT?":["1","on","maybe"]}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_TRUE(app->CheckState()); // "on": logged, the known state stays
    EXPECT_TRUE(app->Can(0)->State());
    EXPECT_EQ(log.at(lml_error).filter(QStringLiteral("kein Wahrheitswert")).size(), 1);
    // A full read is stricter than the watch: CheckState() passes over an unusable state reply,
    // while ReadSettings() fails on it.
    EXPECT_FALSE(app->ReadSettings()); // "maybe" ends the read
}

TEST(SignalGeneratorBool, RepliesReadAsBooleans)
{
    // Whole numbers count as true unless zero, blanks around them are ignored, and the words match
    // in either case. "1.5" is no whole number and gives no value, just as an error text does, so
    // a caller can tell "false" from "no answer".
    const struct {
        const char* reply;
        std::optional<bool> value;
    } cases[] = { { "0", false }, { "1", true }, { "-1", true }, { " 2 ", true }, { "true", true }, { "FALSE", false },
        { "", std::nullopt }, { "ERR", std::nullopt }, { "1.5", std::nullopt } };
    for (const auto& c : cases)
        EXPECT_EQ(TNuvoSignalGeneratorApp::ParseBool(QString::fromLatin1(c.reply)), c.value) << c.reply;
}

} // namespace
