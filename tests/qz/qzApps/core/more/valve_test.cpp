// The valve monitoring app against the device simulator: the read of inputs, limits and valve
// settings, the unchanged write-back, a refused input name that stops the inputs but not the
// valve settings, failures anywhere reported, and the sample-rate rounding.

#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"

namespace {

using moretest::MoreAppTest;

// Picks the set commands of the valve out of the received lines: the pattern wants a blank after
// the name, so queries such as "WENDAL:TQSTime?" drop out. The tests read the settings, empty the
// received list, write, and then compare the lines sent through this filter or by single commands.
// Overlays given to start() replace stored values or make single commands fail. The rounding of
// sample rates is tested without a device.
QStringList valveSets(const QStringList& lines)
{
    return lines.filter(QRegularExpression(QStringLiteral("^WENDAL:[A-Za-z]+ ")));
}

TEST_F(MoreAppTest, ValveReadsAndWritesBackUnchanged)
{
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->Name(), QStringLiteral("WendalValve"));
    EXPECT_EQ(app->SampleRate(), 500);
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_EQ(app->GetChannelCount(), 2);
    // Run after the first read and again after the write and second read, so a value changed on
    // its way to the device and back shows up in the second run.
    const auto check = [&] {
        EXPECT_EQ(app->Channel(1)->Name(), QStringLiteral("Antrieb"));
        EXPECT_EQ(app->Channel(1)->yUnit(), QStringLiteral("Nm"));
        EXPECT_DOUBLE_EQ(app->Channel(1)->ScalingFactor(), 2.0);
        EXPECT_DOUBLE_EQ(app->Channel(0)->WarnLimit(), 70.0);
        EXPECT_DOUBLE_EQ(app->Channel(0)->AlarmLimit(), 90.0);
        EXPECT_EQ(app->Channel(0)->ErrorCode(), 3);
        EXPECT_DOUBLE_EQ(app->VALPretrigger(), 1.5);
        EXPECT_DOUBLE_EQ(app->ALMPOsttrigger(), 4.0);
        EXPECT_DOUBLE_EQ(app->SNPTime(), 0.4);
        EXPECT_DOUBLE_EQ(app->TQCLimit(), 85.5);
        EXPECT_DOUBLE_EQ(app->TQOLimit(), 80.0);
    };
    check();
    received();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList writes = received();
    EXPECT_EQ(valveSets(writes),
        QStringList(
            { "WENDAL:VALPretrigger 1.500000", "WENDAL:VALPOsttrigger 2.500000", "WENDAL:ALMPRetrigger 3.000000",
                "WENDAL:ALMPOsttrigger 4.000000", "WENDAL:TQSTime 0.200000", "WENDAL:TQETime 0.300000",
                "WENDAL:SNPTime 0.400000", "WENDAL:TQCLimit 85.500000", "WENDAL:TQOLimit 80.000000" }));
    // check() looks at the error code of Channel(0); this covers the code sent for the second
    // input.
    EXPECT_TRUE(writes.contains(QStringLiteral("AINput2:RANGe:CODE 3")));
    ASSERT_TRUE(app->ReadSettings());
    check();
}

// Six decimals would change small settings on the device: they go back as their exact text.
TEST_F(MoreAppTest, ValveSmallSettingsTravelExactly)
{
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1,
        R"({"values":{"WENDAL:TQSTime":"0.0000015","WENDAL:SNPTime":"123456.789012345","AINput#:RANGe:WARNing":"0.0000025"}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    received();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList writes = received();
    // With six decimals 123456.789012345 would go out as 123456.789012, and 0.0000015 would lose
    // its last digit. TQETime is not in the overlay and still goes out as 0.300000, so the longer
    // text is used only where six decimals do not hold the value.
    for (const char* line : { "WENDAL:TQSTime 0.0000015", "WENDAL:SNPTime 123456.789012345",
             "AINput1:RANGe:WARNing 0.0000025", "WENDAL:TQETime 0.300000" })
        EXPECT_TRUE(writes.contains(QLatin1String(line))) << line;
}

TEST_F(MoreAppTest, ValveRefusedNameStopsTheInputsButNotTheValveSettings)
{
    const struct {
        const char* name;
        const char* overlay;
        bool inputsAfterName;
    } cases[] = {
        { "first name refused", R"({"replies":{"AINput1:NAME":"ERR"}})", false },
        { "a middle valve setting refused", R"({"replies":{"WENDAL:TQSTime":"ERR"}})", true },
        { "an alarm limit refused", R"({"replies":{"AINput2:RANGe:ALARming":"ERR"}})", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous case's simulator and device, so each overlay is tried on a new
        // connection and no earlier refusal carries over.
        sim.stop();
        list.ClearDevices();
        auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1, c.overlay);
        ASSERT_TRUE(app);
        received();
        EXPECT_FALSE(app->WriteSettings());
        const QStringList writes = received();
        const QStringList inputs = writes.filter(QRegularExpression(QStringLiteral("^AINput")));
        if (!c.inputsAfterName) {
            // The refused name is the only input command sent: neither the rest of the first input
            // nor the second input follows.
            EXPECT_EQ(inputs, QStringList({ "AINput1:NAME \"Kanal1\"" }));
        } else {
            EXPECT_GT(inputs.size(), 1);
        }
        // Nine is the full set of valve settings. It is expected even where TQSTime itself is
        // refused, so a failure is remembered for the return value but does not cut the series
        // short.
        EXPECT_EQ(valveSets(writes).size(), 9);
    }
}

TEST_F(MoreAppTest, ValveSettingThatIsNoNumberReadsAsZero)
{
    auto* app = start<TNuvoWendalVmsApp>("wendalvalve", 1, R"({"replies":{"WENDAL:TQCLimit?":"abc"}})");
    ASSERT_TRUE(app);
    // Puts in a value other than zero first, so the zero below can only come from the read of
    // "abc". The read as a whole still succeeds.
    app->SetTQCLimit(12);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_DOUBLE_EQ(app->TQCLimit(), 0.0);
    EXPECT_DOUBLE_EQ(app->TQOLimit(), 80.0);
}

TEST(ValveSampleRate, RoundsToTheDeviceRates)
{
    // The borders belong to neither neighbour: 1899 gives 1000 and 1901 gives 5000, but 1900
    // itself gives 0, as does 800. A small negative input such as -5 still gives 500, while 1e30
    // and -1e30 both give 0.
    const struct {
        double in, out;
    } cases[] = { { 1900, 0 }, { 1899, 1000 }, { 100, 500 }, { 1901, 5000 }, { 800, 0 }, { -5, 500 }, { 1e30, 0 },
        { -1e30, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(TNuvoWendalVmsApp::RoundSampleRate(c.in), c.out) << c.in;
}

} // namespace
