// The avalanche box and centre apps against the device simulator: thresholds with their defaults,
// the unchanged write-back, thresholds sent after a refused input, and the light switched to red
// or green with a refusal reported as failure.

#include "more_fixture.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"

namespace {

using moretest::MoreAppTest;

// Starts each app from its scenario file, optionally with refused or changed replies laid over it,
// and compares what the app reports with the lines its port received. The box tests read first and
// then call received() to drop that traffic, so the next received() holds only what the write
// sent. The centre test runs a table of cases, each with a newly started simulator and app. A
// refused command has to show up in the return value, while the lines sent afterwards show how far
// the write went on.
TEST_F(MoreAppTest, AvalancheBoxReadsAndWritesBackItsThresholds)
{
    auto* app = start<TNuvoVaveradirIriApp>("vaveradiriri", 1);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->LevelWarning(), 0.0); // fresh: nothing read yet
    EXPECT_EQ(app->LevelAlert(), 0.0);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_DOUBLE_EQ(app->LevelWarning(), 40.0);
    EXPECT_DOUBLE_EQ(app->LevelAlert(), 60.0);
    ASSERT_EQ(app->GetChannelCount(), 2);
    EXPECT_EQ(app->Channel(0)->Name(), QStringLiteral("Schneedruck"));
    received();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList writes = received();
    // Only the last two lines are compared, because the write may send channel lines before the
    // thresholds.
    EXPECT_EQ(writes.mid(writes.size() - 2), QStringList({ "TRIGger1:WARNing 40.000000", "TRIGger1:ALERt 60.000000" }));
    EXPECT_TRUE(writes.filter(QStringLiteral("SAV")).isEmpty());
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_DOUBLE_EQ(app->LevelAlert(), 60.0);
}

TEST_F(MoreAppTest, AvalancheBoxSmallThresholdsTravelExactly)
{
    // Six fixed decimals would turn 0.0000004 into 0.000000, so values this small must be sent
    // with more digits than the 40.000000 of the test above.
    auto* app = start<TNuvoVaveradirIriApp>(
        "vaveradiriri", 1, R"({"values":{"TRIGger1:WARNing":"0.0000015","TRIGger1:ALERt":"0.0000004"}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    received();
    EXPECT_TRUE(app->WriteSettings());
    const QStringList writes = received();
    EXPECT_EQ(writes.mid(writes.size() - 2), QStringList({ "TRIGger1:WARNing 0.0000015", "TRIGger1:ALERt 0.0000004" }));
}

TEST_F(MoreAppTest, AvalancheBoxThresholdDefaultsAndRefusals)
{
    // An ERR and an empty reply must both lead to the defaults 33 and 55 instead of the scenario's
    // 40 and 60, and the read still succeeds.
    auto* app = start<TNuvoVaveradirIriApp>(
        "vaveradiriri", 1, R"({"replies":{"TRIGger1:WARNing?":"ERR","TRIGger1:ALERt?":"","AINput1:NAME":"ERR"}})");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->ReadSettings());
    EXPECT_DOUBLE_EQ(app->LevelWarning(), 33.0);
    EXPECT_DOUBLE_EQ(app->LevelAlert(), 55.0);
    received();
    EXPECT_FALSE(app->WriteSettings());
    const QStringList writes = received();
    // A single AINput line means that no further channel command follows the refused one, yet both
    // thresholds are still sent.
    EXPECT_EQ(writes.filter(QStringLiteral("AINput")).size(), 1);
    EXPECT_EQ(writes.mid(writes.size() - 2), QStringList({ "TRIGger1:WARNing 33.000000", "TRIGger1:ALERt 55.000000" }));
}

TEST_F(MoreAppTest, AvalancheCentreSwitchesTheLightAndReportsRefusals)
{
    const struct {
        const char* name;
        const char* overlay;
        bool reset;
        const char* command;
        bool ok;
        const char* error;
    } cases[] = {
        { "red", "{}", false, "CENT:ALERt", true, nullptr },
        { "green", "{}", true, "CENT:RES", true, nullptr },
        { "green refused", R"({"replies":{"CENT:RES":"ERR"}})", true, "CENT:RES", false, "Failed to reset." },
        { "red refused", R"({"replies":{"CENT:ALERt":"ERR"}})", false, "CENT:ALERt", false, "Failed to alert." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old simulator and device go before the next start, and the log is emptied so that an
        // error of an earlier case cannot satisfy this one.
        sim.stop();
        list.ClearDevices();
        log.clear();
        auto* app = start<TNuvoZadavidevIderorApp>("zadavidevideror", 1, c.overlay);
        ASSERT_TRUE(app);
        received();
        app->SetReset(c.reset);
        EXPECT_EQ(app->WriteSettings(), c.ok);
        // value(0) gives an empty string when nothing was received, so the check fails without
        // reading past the list.
        EXPECT_EQ(received().value(0), QString::fromLatin1(c.command)); // then the error query when refused
        if (c.error) {
            EXPECT_TRUE(log.at(lml_error).contains(QString::fromLatin1(c.error)));
        }
    }
}

} // namespace
