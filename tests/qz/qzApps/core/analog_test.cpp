// The analog input rows against the device simulator: what reading sends and how the replies
// map (defaults for replies that do not parse), what writing sends (texts quoted and escaped, the
// tara never), a write that stops at the first refused command or lost connection, the row set
// without ACTIve and TARA, and the tara commands.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

namespace {

// Each test calls connect() once before anything else, then drives NuvoAnalogInput through the
// returned client and compares received() with the lines it expects.
class AnalogInputTest : public devtest::DevicesTest {
protected:
    // The argument is a piece of JSON spliced into the simulated app's object behind its id, so it
    // holds members without the outer braces. The checks here are EXPECT and not ASSERT because a
    // fatal gtest assertion needs a function that returns void.
    TqzNuvoTCPClient& connect(const QByteArray& app)
    {
        // The id "dezodi" and version 1 must be the same here, in the simulated app and in AddApp.
        RegisterNuvoAppClass<TNuvoApp>("dezodi", 1);
        EXPECT_TRUE(sim.start(R"({"devices":[{"serial":"A1","apps":[{"id":"dezodi",)" + app + "}]}]}"))
            << sim.error().toStdString();
        list.SetSCPIClientTimeout(2);
        TNuvoDevice* d = addSimulated(list, sim);
        EXPECT_TRUE(d->TryToConnect());
        TNuvoApp* a = d->Apps()->AddApp("dezodi", 1, sim.appPort(0, "dezodi"));
        EXPECT_TRUE(a->Connect(false));
        return *a->SCPIClient();
    }
    // Holds every line the app's port has got so far. The tests that compare the whole list rely
    // on Connect(false) sending nothing on that port.
    QStringList received() const { return sim.received("A1", "dezodi"); }

    // Declared before the list, so the list and its devices are destroyed while the simulator
    // still exists.
    qztest::DeviceSimulator sim;
    TNuvoDevices list;
};

TEST_F(AnalogInputTest, ReadSendsTheQueriesAndTakesDefaults)
{
    // Input 1 answers every query with something usable: "2.5,V" gives 2.5, the number before the
    // comma. Input 2 answers each query too, but with empty texts or words where a number is
    // needed, so its values must come from the defaults.
    TqzNuvoTCPClient& client = connect(R"("replies":{"AINput:Count?":"3",
        "AINput1:NAME?":"\"Nord \\\"A\\\"\"","AINput1:SENSor:SCALe?":"2.5,V","AINput1:SENSor:OFFSet?":"-0.25",
        "AINput1:SENSor:UNIT?":"\"mm/s\"","AINput1:ACTIve?":"0","AINput1:TARA?":"0.1",
        "AINput2:NAME?":"\"\"","AINput2:SENSor:SCALe?":"x","AINput2:SENSor:OFFSet?":"","AINput2:SENSor:UNIT?":"\"\"",
        "AINput2:ACTIve?":"x","AINput2:TARA?":"abc"})");
    EXPECT_EQ(NuvoAnalogInput::ReadCount(client), 3);
    TNuvoDezOdiChannel a;
    a.SetName("Kanal1");
    EXPECT_TRUE(NuvoAnalogInput::Read(client, a, 1));
    EXPECT_EQ(a.Name(), "Nord \"A\"");
    EXPECT_EQ(a.ScalingFactor(), 2.5);
    EXPECT_EQ(a.Offset(), -0.25);
    EXPECT_EQ(a.yUnit(), "mm/s");
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(a.TaraValue(), 0.1);

    // The channel starts with an offset of 3 and inactive, so that the defaults 0 and true can be
    // told from values left alone. The name is the exception: an empty reply keeps the one already
    // set.
    TNuvoDezOdiChannel b;
    b.SetName("Kanal2");
    b.SetActive(false);
    b.SetOffset(3);
    EXPECT_TRUE(NuvoAnalogInput::Read(client, b, 2));
    EXPECT_EQ(b.Name(), "Kanal2");
    EXPECT_EQ(b.ScalingFactor(), 1);
    EXPECT_EQ(b.Offset(), 0);
    EXPECT_EQ(b.yUnit(), "");
    EXPECT_TRUE(b.Active());
    EXPECT_EQ(b.TaraValue(), 0);

    // The order counts too: the number of inputs, then six queries per input, and a reply that
    // does not parse does not cut the round short.
    EXPECT_EQ(received(),
        QStringList({ "AINput:Count?", "AINput1:NAME?", "AINput1:SENSor:SCALe?", "AINput1:SENSor:OFFSet?",
            "AINput1:SENSor:UNIT?", "AINput1:ACTIve?", "AINput1:TARA?", "AINput2:NAME?", "AINput2:SENSor:SCALe?",
            "AINput2:SENSor:OFFSet?", "AINput2:SENSor:UNIT?", "AINput2:ACTIve?", "AINput2:TARA?" }));
}

TEST_F(AnalogInputTest, WriteQuotesTextsAndReadsThemBack)
{
    // The "#" stands for the input number, so one entry serves input 4 here. A set replaces the
    // stored value, which the later query returns.
    TqzNuvoTCPClient& client = connect(R"("values":{"AINput#:NAME":"\"\"","AINput#:SENSor:SCALe":"1",
        "AINput#:SENSor:OFFSet":"0","AINput#:SENSor:UNIT":"\"\"","AINput#:ACTIve":"1","AINput#:TARA":"0"})");
    TNuvoDezOdiChannel ch;
    // The line break is the critical part: sent raw, it would end the command and "*RST" would
    // arrive as a command of its own.
    ch.SetName("Nord \"A\", 1\r\n*RST");
    ch.SetScalingFactor(2.5);
    ch.SetOffset(-0.125);
    ch.SetyUnit("m/s²");
    ch.SetActive(false);
    // Set to something other than the stored 0, yet the list below has no TARA line.
    ch.SetTaraValue(7);
    EXPECT_TRUE(NuvoAnalogInput::Write(client, ch, 4));
    EXPECT_EQ(received(),
        QStringList({ "AINput4:NAME \"Nord \\\"A\\\", 1\\r\\n*RST\"", "AINput4:SENSor:SCALe 2.500000",
            "AINput4:SENSor:OFFSet -0.125000", "AINput4:SENSor:UNIT \"m/s²\"", "AINput4:ACTIve 0" }));

    TNuvoDezOdiChannel back;
    // The mask selects the rows to ask for. Without the tara bit, "AINput4:TARA?" must not be
    // sent.
    EXPECT_TRUE(NuvoAnalogInput::Read(client, back, 4, NuvoAnalogInput::BaseRows | NuvoAnalogInput::Active));
    EXPECT_EQ(back.Name(), ch.Name());
    EXPECT_EQ(back.yUnit(), ch.yUnit());
    EXPECT_EQ(back.ScalingFactor(), 2.5);
    EXPECT_FALSE(back.Active());
    EXPECT_FALSE(received().contains("AINput4:TARA?"));
}

TEST_F(AnalogInputTest, WriteStopsAtTheFirstFailure)
{
    // No stored unit: the device refuses the unit, and the active flag is never sent.
    TqzNuvoTCPClient& client = connect(R"("values":{"AINput#:NAME":"\"\"","AINput#:SENSor:SCALe":"1",
        "AINput#:SENSor:OFFSet":"0","AINput#:ACTIve":"1"},
        "faults":[{"match":"^AINput2:NAME","close":true}])");
    TNuvoDezOdiChannel ch;
    EXPECT_FALSE(NuvoAnalogInput::Write(client, ch, 1));
    // The four lines are name, scale, offset and the refused unit, so the failing command is
    // itself the last one sent.
    QStringList got = received().filter("AINput1");
    ASSERT_EQ(got.size(), 4) << got.join(" | ").toStdString();
    EXPECT_TRUE(got.last().startsWith("AINput1:SENSor:UNIT")) << got.join(" | ").toStdString();
    // A connection lost on the first command is a failure too, and nothing follows it.
    EXPECT_FALSE(NuvoAnalogInput::Write(client, ch, 2));
    // A new channel has the factor 1, sent with six decimals, so this is the exact line that would
    // have come after the name.
    got = received();
    EXPECT_FALSE(got.contains("AINput2:SENSor:SCALe 1.000000"));
}

TEST_F(AnalogInputTest, RowsWithoutActiveAndTaraAndTheTaraCommands)
{
    // With acceptSets the device takes sets for which it has no stored value, such as the unit
    // that the previous test sees refused.
    TqzNuvoTCPClient& client = connect(R"("acceptSets":true,"replies":{"AINput1:NAME?":"\"N\""})");
    TNuvoDezOdiChannel ch;
    EXPECT_TRUE(NuvoAnalogInput::Write(client, ch, 1, NuvoAnalogInput::BaseRows));
    EXPECT_TRUE(NuvoAnalogInput::TaraAuto(client, 3));
    EXPECT_TRUE(NuvoAnalogInput::TaraSet(client, 3, 1.5));
    EXPECT_TRUE(NuvoAnalogInput::TaraZero(client, 3));
    const QStringList got = received();
    EXPECT_TRUE(got.filter("ACTIve").isEmpty());
    // The tara commands spell the prefix AINPUT, the rows AINput. The 500 comes from TaraAuto
    // itself, as the call passes just the input number.
    EXPECT_EQ(got.mid(got.size() - 3),
        QStringList({ "AINPUT3:TARA:AUTO 500", "AINPUT3:TARA 1.500000", "AINPUT3:TARA:ZERO" }));
}

} // namespace
