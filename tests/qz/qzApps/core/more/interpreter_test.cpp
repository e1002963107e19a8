// The CAN interpreter app against the device simulator: the bit rate read (with its default), the
// write that restarts the app, the refused write that does not, and a rate kept to the bit.

#include "more_fixture.h"
#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"

namespace {

using moretest::MoreAppTest;

// Checks how the interpreter app's write is tied to its restart. A write that succeeds must send
// the rate, restart the app once, call OnAppRestartEnd once and leave the same rate readable. A
// refused write must stop before the restart. The rate command is looked up on the app's port
// through received(), the restart command among the lines of device K1 itself.
const char* const kRestartable = R"({"appRestartMs":100})";

int restarts(const QStringList& lines)
{
    return int(lines.filter(QStringLiteral("APPS:RESTart"), Qt::CaseInsensitive).size());
}

TEST_F(MoreAppTest, InterpreterWritesTheBitRateItReadAndRestarts)
{
    const struct {
        const char* name;
        const char* overlay;
        int read;
    } cases[] = {
        { "500 kbit/s", "{}", 500000 },
        { "a rate off the list stays to the bit", R"({"values":{"QOV:BITRATE":"83333"}})", 83333 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.stop();
        list.ClearDevices();
        auto* app = start<TqzKelvCanInterpreterApp>("qov_interpreter", 1, c.overlay, kRestartable);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->Name(), QStringLiteral("QovCanInterpreter"));
        ASSERT_TRUE(app->ReadSettings());
        EXPECT_EQ(app->Bitrate(), c.read);
        int restartEnds = 0;
        app->OnAppRestartEnd = [&](QObject*) { ++restartEnds; };
        // Drops the lines of the connect and the read, so value(0) below is the first line of the
        // write.
        received();
        EXPECT_TRUE(app->WriteSettings());
        EXPECT_EQ(received().value(0), QStringLiteral("QOV:BITRATE %1").arg(c.read));
        EXPECT_EQ(restarts(sim.received(QStringLiteral("K1"))), 1);
        EXPECT_EQ(restartEnds, 1);
        EXPECT_EQ(app->Bitrate(), c.read); // read again after the restart
    }
}

TEST_F(MoreAppTest, InterpreterWithoutTheCommandFallsBackTo250000)
{
    // The overlay is a JSON merge patch, in which null removes a key. The scenario then has no
    // value for QOV:BITRATE, the query fails, and the read logs that but still returns true.
    auto* app = start<TqzKelvCanInterpreterApp>("qov_interpreter", 0, R"({"values":{"QOV:BITRATE":null}})");
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->ReadSettings());
    EXPECT_EQ(app->Bitrate(), 250000);
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("QovCanInterpreter: Failed to read bitrate.")));
}

TEST_F(MoreAppTest, InterpreterRefusedWriteDoesNotRestart)
{
    auto* app
        = start<TqzKelvCanInterpreterApp>("qov_interpreter", 1, R"({"replies":{"QOV:BITRATE":"ERR"}})", kRestartable);
    ASSERT_TRUE(app);
    // The rate is set directly without a read, so the refused command is the write's own.
    app->SetBitrate(125000);
    EXPECT_FALSE(app->WriteSettings());
    EXPECT_EQ(restarts(sim.received(QStringLiteral("K1"))), 0);
    EXPECT_TRUE(log.at(lml_error).contains(QStringLiteral("QovCanInterpreter: Failed to set bitrate.")));
}

} // namespace
