// Every model's settings against the module simulator over a pty pair: read, edit, write, and read
// back with a fresh object; the models' own edge cases; the common settings of the base.

#include "pindle_fixture.h"

#include "base/qzException.h"
#include "base/qzFormat.h"

#include <QElapsedTimer>

#include <functional>

namespace {

using pindletest::ModuleOnLine;

// Reads a module of a model, applies an edit, writes it, and reads it back with a fresh object of
// the same class on the same line; `check` compares the edited and the re-read object.
struct RoundTrip {
    // The code the simulator is started with. The same text is expected back from Model() after a
    // read, and it labels failures through SCOPED_TRACE.
    const char* model;
    // Called twice per round trip, so the object that reads back shares no state with the one that
    // wrote.
    std::function<std::unique_ptr<TPindleDevice>()> make;
    std::function<void(TPindleDevice&)> edit;
    // Runs after the first object has disconnected, so it compares the values that object still
    // holds in memory with what the second one got from the module.
    std::function<void(const TPindleDevice& edited, const TPindleDevice& reread)> check;
};

// The cast is to a reference, so a row whose maker and lambdas name unrelated classes ends in
// std::bad_cast instead of a null pointer.
template <typename T> T& as(TPindleDevice& d)
{
    return dynamic_cast<T&>(d);
}
template <typename T> const T& as(const TPindleDevice& d)
{
    return dynamic_cast<const T&>(d);
}

// Sets settings every row has in common, to values other than those the simulator starts with (500
// kbit/s, 100 ms, "Halle 3", delay 10, status interval 1000). A command that was not sent or not
// taken therefore shows up as a difference in checkCommon. The comment text holds an umlaut,
// quotes and a comma to try both encoding and quoting.
void editCommon(TPindleDevice& d)
{
    d.SetDeviceComment(QStringLiteral("Prüfstand \"B\", Halle 4"));
    d.CAN()->SetBaudrate(250);
    d.CAN()->SetInterval_MS(20);
    d.CAN()->SetMsgID_1234(0x80000123u); // extended ids keep bit 31
    // Bit 31 plus all 29 bits of an extended CAN id: 0x80000000 + 0x1FFFFFFF. As an unsigned
    // decimal it needs ten digits, which a signed 32-bit conversion could not hold.
    d.CAN()->SetMsgID_5678(0x9FFFFFFFu);
    d.SetID_ModulInfo(0x80001111u);
    d.SetDelayModulInfo(77);
    d.SetIntervalStatusMsg(2500);
}

// Takes the edited object first and the re-read one second. The status id is compared although
// editCommon leaves it alone: it has to survive the write with the value that was read. The
// availability flags are checked on the re-read object only, since they show that its own queries
// were answered.
void checkCommon(const TPindleDevice& a, const TPindleDevice& b)
{
    EXPECT_EQ(b.DeviceComment(), a.DeviceComment());
    EXPECT_EQ(b.CAN()->Baudrate(), a.CAN()->Baudrate());
    EXPECT_EQ(b.CAN()->Interval_MS(), a.CAN()->Interval_MS());
    EXPECT_EQ(b.CAN()->MsgID_1234(), a.CAN()->MsgID_1234());
    EXPECT_EQ(b.CAN()->MsgID_5678(), a.CAN()->MsgID_5678());
    EXPECT_EQ(b.ID_ModulInfo(), a.ID_ModulInfo());
    EXPECT_EQ(b.ID_ModulStatus(), a.ID_ModulStatus());
    EXPECT_EQ(b.DelayModulInfo(), a.DelayModulInfo());
    EXPECT_EQ(b.IntervalStatusMsg(), a.IntervalStatusMsg());
    EXPECT_TRUE(b.ID_ModulInfo_Available());
    EXPECT_TRUE(b.ID_ModulStatus_Available());
    EXPECT_TRUE(b.ModulInfoDelay_Available());
}

// Gives each input its own pair, so values stored under the wrong index are noticed: input 3 gets
// scale 4.5 and offset -0.75. Halves and quarters are exact in binary and short in decimal, so the
// trip through text loses nothing. For input 0 the offset is a negative zero, which compares equal
// to 0.
void editCalibration(TPindleDevice& d)
{
    for (int i = 0; i < d.SensorCount(); ++i) {
        d.Sensor(i)->SetScaleFactor(1.5 + i);
        d.Sensor(i)->SetOffset(-0.25 * i);
    }
}

void checkCalibration(const TPindleDevice& a, const TPindleDevice& b)
{
    for (int i = 0; i < a.SensorCount(); ++i) {
        EXPECT_DOUBLE_EQ(b.Sensor(i)->ScaleFactor(), a.Sensor(i)->ScaleFactor()) << i;
        EXPECT_DOUBLE_EQ(b.Sensor(i)->Offset(), a.Sensor(i)->Offset()) << i;
    }
}

// The explicit conversion makes the lambda return a base class pointer, so makers of different
// classes fit the one std::function type of the table.
template <typename T> std::function<std::unique_ptr<TPindleDevice>()> maker()
{
    return [] { return std::unique_ptr<TPindleDevice>(std::make_unique<T>()); };
}

// Both the round trip and the script test run over this table, so a new row must satisfy both: the
// settings have to survive a write, and the script has to begin with the common lines. A row only
// edits what its model has beyond editCommon.
const RoundTrip kRoundTrips[] = {
    { "Vamo1", maker<TPindleDevice8Analog>(),
        [](TPindleDevice& d) {
            editCalibration(d);
            // The simulated Vamo1 starts with 100, so 25 can only come back if the write reached
            // the module.
            as<TPindleDevice8Analog>(d).SetDecimationFactor(25);
        },
        [](const TPindleDevice& a, const TPindleDevice& b) {
            checkCalibration(a, b);
            EXPECT_EQ(as<TPindleDevice8Analog>(b).DecimationFactor(), 25u);
        } },
    { "Vamo2-QBN", maker<TPindleDeviceVamo2QBN>(), [](TPindleDevice& d) { editCalibration(d); }, checkCalibration },
    { "Vamo4", maker<TPindleDeviceVamo4>(),
        [](TPindleDevice& d) {
            editCalibration(d);
            // Negative on purpose: the sign has to survive writing and parsing. The module starts
            // with -200.
            as<TPindleDeviceVamo4>(d).SetDefaultValue(-999);
        },
        [](const TPindleDevice& a, const TPindleDevice& b) {
            checkCalibration(a, b);
            EXPECT_EQ(as<TPindleDeviceVamo4>(b).DefaultValue(), -999);
        } },
    { "KRELL", maker<TPindleDeviceKrell>(),
        [](TPindleDevice& d) {
            // This row leaves out the calibration and covers the relay, digital input and
            // decimation settings instead.
            auto& k = as<TPindleDeviceKrell>(d);
            k.SetID_RelaisOut(0x80000300u);
            k.SetID_DigitalIN(301);
            k.SetIntervalDigitalIN(50);
            k.SetDecimationFactor(40);
            k.SetRelaisWatchdog(9);
            // Each threshold gets a different value, zero or negative, for example -20 for number
            // 2. Comparing the whole collection in the check then also catches a mixed-up order.
            for (int i = 0; i < TPindleDeviceKrell::kThresholdCount; ++i)
                k.SetRelaisThreshold(i, -10 * i);
        },
        [](const TPindleDevice& a, const TPindleDevice& b) {
            const auto& x = as<TPindleDeviceKrell>(a);
            const auto& y = as<TPindleDeviceKrell>(b);
            EXPECT_EQ(y.ID_RelaisOut(), x.ID_RelaisOut());
            EXPECT_EQ(y.ID_DigitalIN(), x.ID_DigitalIN());
            EXPECT_EQ(y.IntervalDigitalIN(), x.IntervalDigitalIN());
            EXPECT_EQ(y.DecimationFactor(), x.DecimationFactor());
            EXPECT_EQ(y.RelaisWatchdog(), x.RelaisWatchdog());
            EXPECT_EQ(y.RelaisThresholds(), x.RelaisThresholds());
            // The rate follows from the decimation factor and is not a setting of its own: 1000 /
            // 40 gives 25, as 1000 / 20 gives the 50 expected in the Krell test further down.
            EXPECT_DOUBLE_EQ(y.GetSampleRate(), 25.0);
        } },
    { "Vamo5", maker<TPindleDeviceVamo5>(),
        [](TPindleDevice& d) {
            editCalibration(d);
            // The simulator starts with a PT100 on input 0 and a PT1000 on input 1. Swapping the
            // two makes both type commands necessary.
            d.Sensor(0)->SetSensorType(rtdPT1000);
            d.Sensor(1)->SetSensorType(rtdPT100);
        },
        [](const TPindleDevice& a, const TPindleDevice& b) {
            checkCalibration(a, b);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(b.Sensor(i)->SensorType(), a.Sensor(i)->SensorType()) << i;
        } },
    { "POWLET", maker<TPindleDevicePowlet>(),
        [](TPindleDevice& d) {
            auto& p = as<TPindleDevicePowlet>(d);
            // Mostly small steps away from the module's start values, such as 31 for 30 seconds of
            // boot time, so that neighbouring settings stay distinct and a swap between two
            // commands is seen.
            p.SetBootTime_sec(31);
            p.SetWakeuptTime_sec(11);
            p.SetShutdownTime_sec(21);
            p.SetVoltThreshold_ON(12500);
            p.SetVoltThreshold_OFF(11500);
            p.SetMeasureTime_sec(41);
            p.SetID_PowletStatus(0x80000101u);
            p.SetInterval_PowletStatus(750);
            p.SetID_PowletShutdown(259);
            p.SetVddTime(6);
        },
        [](const TPindleDevice& a, const TPindleDevice& b) {
            const auto& x = as<TPindleDevicePowlet>(a);
            const auto& y = as<TPindleDevicePowlet>(b);
            EXPECT_EQ(y.BootTime_sec(), x.BootTime_sec());
            EXPECT_EQ(y.WakeuptTime_sec(), x.WakeuptTime_sec());
            EXPECT_EQ(y.ShutdownTime_sec(), x.ShutdownTime_sec());
            EXPECT_EQ(y.VoltThreshold_ON(), x.VoltThreshold_ON());
            EXPECT_EQ(y.VoltThreshold_OFF(), x.VoltThreshold_OFF());
            EXPECT_EQ(y.MeasureTime_sec(), x.MeasureTime_sec());
            EXPECT_EQ(y.ID_PowletStatus(), x.ID_PowletStatus());
            EXPECT_EQ(y.Interval_PowletStatus(), x.Interval_PowletStatus());
            EXPECT_EQ(y.ID_PowletShutdown(), x.ID_PowletShutdown());
            EXPECT_EQ(y.VddTime(), x.VddTime());
            // The firmware version and the clock are not edited by this row, so they are compared
            // with the simulator's fixed values. The clock counts milliseconds since 1970:
            // 1681516800000 is midnight UTC on 15 April 2023.
            EXPECT_EQ(y.Pic_SWVersion(), "01.0A");
            EXPECT_EQ(y.RTC(), 1681516800000u);
        } },
};

// For each model, object a reads, is edited and writes, then object b reads the same simulated
// module. The simulator is created inside the loop, so no model sees settings left by the one
// before. A failing ASSERT ends the whole test, including the models that would follow.
TEST(PindleModels, SettingsRoundTripThroughTheModule)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.model);
        qztest::SimulatedModule sim;
        ASSERT_TRUE(sim.start(QString::fromLatin1(c.model))) << sim.module.error().toStdString();
        std::unique_ptr<TPindleDevice> a = c.make();
        a->SetComm(pindletest::transportOn(sim.port()));
        ASSERT_TRUE(a->Connect());
        a->ReadSettings();
        // These start values are checked before the edit. Without them, a read that fetched
        // nothing could go unnoticed, because the later comparison only looks at values written by
        // this test.
        EXPECT_EQ(a->Model(), c.model);
        EXPECT_EQ(a->Serialnumber(), "1234");
        EXPECT_EQ(a->DeviceComment(), "Halle 3");
        EXPECT_EQ(a->ID_ModulInfo(), 2147499686u); // bit 31 read back, not 0
        EXPECT_EQ(a->ID_ModulStatus(), 2147499886u);
        editCommon(*a);
        c.edit(*a);
        // WriteSettings sends nothing for an object that is not dirty. Setting the flag here keeps
        // the test independent of which setters raise it. A finished write clears it again.
        a->SetDirty(true);
        a->WriteSettings();
        EXPECT_FALSE(a->Dirty());
        // Frees the port before b opens it, so that only one object reads the replies. The values
        // in a stay available for the comparison.
        a->Disconnect();

        std::unique_ptr<TPindleDevice> b = c.make();
        b->SetComm(pindletest::transportOn(sim.port()));
        ASSERT_TRUE(b->Connect());
        b->ReadSettings();
        checkCommon(*a, *b);
        c.check(*a, *b);
    }
}

TEST(PindleModels, ScriptsStartWithTheCommonLinesAndWriteNothing)
{
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(c.model);
        // Only the simulator of this fixture is used. Its start() is not called and its device
        // stays null, because the class to create comes from the table at run time.
        ModuleOnLine<TPindleDevice> m;
        qztest::SimulatedModule& sim = m.sim;
        ASSERT_TRUE(sim.start(QString::fromLatin1(c.model)));
        std::unique_ptr<TPindleDevice> d = c.make();
        d->SetComm(pindletest::transportOn(sim.port()));
        ASSERT_TRUE(d->Connect());
        // Without a read, the module is asked which id commands it takes: a query, no write.
        const QString script = d->GetScpiConfigScript();
        // This model has no configuration script and returns an empty string, so the checks for
        // the common lines do not apply to it.
        if (QLatin1String(c.model) == QLatin1String("POWLET")) {
            EXPECT_EQ(script, QString());
            continue;
        }
        // The one query decides between can:id_1234 and the older can:id_01_04 form of the id
        // commands. Baud rate 0, interval 0 and the empty comment are the values of an object that
        // has not read yet.
        EXPECT_EQ(sim.module.received(), QStringList({ "can:id_1234?" }));
        EXPECT_TRUE(script.startsWith(QStringLiteral("can:baud 0\r\ncan:interval 0\r\nsystem:comment \"\"\r\n")));
        EXPECT_TRUE(script.endsWith(QStringLiteral("\r\n")));
        d->ReadSettings();
        // Has to come after the read, whose own queries would otherwise be counted. Once the
        // settings are read, the script is built from the object alone and the module hears
        // nothing.
        sim.module.clearReceived();
        const QString read = d->GetScpiConfigScript();
        EXPECT_TRUE(sim.module.received().isEmpty());
        // The match stops before the number of the id and only fixes that the combined command is
        // used.
        EXPECT_TRUE(read.startsWith(QStringLiteral("can:baud 500\r\ncan:interval 100\r\nsystem:comment \"Halle 3\"\r\n"
                                                   "can:id_1234 ")));
        EXPECT_TRUE(read.contains(QStringLiteral("\r\ncan:delay_info 10\r\ncan:id_info 2147499686\r\n"
                                                 "can:id_status 2147499886\r\ncan:interval_status 1000\r\n")));
    }
}

// Pins the exact text and order of the lines that follow the common block. The position of a
// model's own settings differs: tc:default stands before the calibration lines, adc:decimation of
// the analog modules after them.
TEST(PindleModels, ScriptTextsOfTheModels)
{
    ModuleOnLine<TPindleDeviceKrell> krell;
    krell.start(QStringLiteral("KRELL"));
    krell.device->ReadSettings();
    EXPECT_TRUE(krell.device->GetScpiConfigScript().endsWith(
        QStringLiteral("can:interval_status 1000\r\ncan:id_relais_out 83\r\ncan:id_dig_in 84\r\n"
                       "can:interval_dig_in 100\r\nadc:decimation 20\r\ndigital:watchdog 5\r\n"
                       "digital:threshold0 100\r\ndigital:threshold1 200\r\ndigital:threshold2 300\r\n"
                       "digital:threshold3 400\r\ndigital:threshold4 500\r\n")));

    ModuleOnLine<TPindleDeviceVamo4> tc;
    tc.start(QStringLiteral("Vamo4"));
    tc.device->ReadSettings();
    // Changed in the object only, with no write. The script has to show the object's present
    // state, not what was last read from the module.
    tc.device->Sensor(7)->SetScaleFactor(0.5);
    EXPECT_TRUE(tc.device->GetScpiConfigScript().contains(
        QStringLiteral("can:interval_status 1000\r\ntc:default -200\r\ncalib:scale0 1.000000\r\n"
                       "calib:offset0 0.000000\r\ncalib:scale1 1.000000\r\n")));
    EXPECT_TRUE(tc.device->GetScpiConfigScript().endsWith(
        QStringLiteral("calib:scale7 0.500000\r\ncalib:offset7 0.000000\r\n")));
    // Six decimals would change a small calibration: the shortest exact text instead.
    tc.device->Sensor(7)->SetScaleFactor(1.5e-6);
    // With six decimals this offset would come out as -0.000000 and be lost. The expected text
    // also avoids an exponent: -4e-7 is written as -0.0000004.
    tc.device->Sensor(7)->SetOffset(-4e-7);
    EXPECT_TRUE(tc.device->GetScpiConfigScript().endsWith(
        QStringLiteral("calib:scale7 0.0000015\r\ncalib:offset7 -0.0000004\r\n")));

    ModuleOnLine<TPindleDevice8Analog> analog;
    analog.start(QStringLiteral("Vamo1"));
    analog.device->ReadSettings();
    EXPECT_TRUE(analog.device->GetScpiConfigScript().endsWith(
        QStringLiteral("calib:offset7 0.000000\r\nadc:decimation 100\r\n")));
}

// Follows the fallback through reading, script and writing. When can:id_1234 is rejected, the read
// asks can:id_01_04 and can:id_05_08 instead, and the object remembers which form the module
// takes.
TEST(PindleModels, CommonSettingsOfAnOlderModule)
{
    // Rejects the combined id commands and has no status message.
    ModuleOnLine<TPindleDeviceVamo5> m;
    // "remove" makes the simulator reject these commands; "set" gives it values for the older
    // ones. 2147483728 is 80 with bit 31 set, 81 is a plain id, so both kinds pass through the
    // fallback.
    m.start(QStringLiteral("Vamo5"),
        R"({"remove":["can:id_1234","can:id_5678","can:id_status","can:interval_status"],
            "set":{"can:id_01_04":"2147483728","can:id_05_08":"81"}})");
    m.device->ReadSettings();
    EXPECT_EQ(m.device->CAN()->MsgID_1234(), 2147483728u);
    EXPECT_EQ(m.device->CAN()->MsgID_5678(), 81u);
    EXPECT_FALSE(m.device->ID_ModulStatus_Available());
    EXPECT_TRUE(m.device->ID_ModulInfo_Available());
    EXPECT_TRUE(m.received().contains("can:id_01_04?"));
    EXPECT_TRUE(m.received().contains("can:id_05_08?"));

    const QString script = m.device->GetScpiConfigScript();
    // The script holds only the form the module accepts, since whoever sends it line by line
    // cannot fall back on a rejection.
    EXPECT_TRUE(script.contains(QStringLiteral("\r\ncan:id_01_04 2147483728\r\ncan:id_05_08 81\r\n")));
    EXPECT_FALSE(script.contains(QStringLiteral("status")));

    // Nothing goes out while the object is unchanged.
    m.clearReceived();
    m.device->WriteSettings();
    EXPECT_TRUE(m.received().isEmpty());

    m.device->SetDirty(true);
    m.device->WriteSettings();
    const QStringList sent = m.received();
    // The write, unlike the script, tries the combined command first. Only after its rejection do
    // the two older commands follow, and can:id_5678 is not tried at all. The list also fixes that
    // comment, baud rate and interval go out before the ids.
    EXPECT_EQ(sent.mid(0, 6),
        QStringList({ "system:comment \"Halle 3\"", "can:baud 500", "can:interval 100", "can:id_1234 2147483728",
            "can:id_01_04 2147483728", "can:id_05_08 81" }));
    EXPECT_TRUE(sent.contains("can:delay_info 10"));
    EXPECT_TRUE(sent.contains("can:id_info 2147499686"));
    // Searching the joined text covers the status id as well as the status interval: neither is
    // sent to a module that has no status message.
    EXPECT_FALSE(sent.join(' ').contains("status"));
}

// Covers two ways in which a query can fail without an error reply: no answer at all, and an
// answer without its line end. Both leave the object's value as it was, and the settings asked for
// afterwards are still read.
TEST(PindleModels, UnansweredQueryIsNoValue)
{
    ModuleOnLine<TPindleDeviceVamo5> m;
    m.start(QStringLiteral("Vamo5"), R"({"silent":["can:id_info?"],"noCrLf":["system:debug?"]})");
    // Each unanswered query waits for the whole time-out, so it is shortened to 200 ms. The cast
    // holds because start() installs exactly this transport class.
    static_cast<TPindleCommunicationSerialEx*>(m.device->Comm())->SetCOMTimeOut(200);
    // A value set beforehand shows that the incomplete reply neither replaces it nor resets it to
    // a default.
    m.device->SetDebugLevel(3);
    m.device->ReadSettings();
    EXPECT_FALSE(m.device->ID_ModulInfo_Available());
    // This is the object's own start value. It equals the one the simulated module holds, so the
    // number alone cannot show whether it was read; the availability flag has to tell.
    EXPECT_EQ(m.device->ID_ModulInfo(), 2147499686u);
    EXPECT_EQ(m.device->DebugLevel(), 3);
    EXPECT_TRUE(m.device->ID_ModulStatus_Available());
    m.clearReceived();
    m.device->SetDirty(true);
    m.device->WriteSettings();
    // An id that was not read is not written either, although the object holds a number for it.
    EXPECT_FALSE(m.received().join('\n').contains(QStringLiteral("can:id_info")));
}

TEST(PindleModels, UnansweredCommonQueriesKeepTheirValuesAndAreNotWritten)
{
    // A module at 250 kbit/s that does not answer the baud, interval, comment and id queries: the
    // write after the read sends nothing it did not read (no default 500 over its 250).
    ModuleOnLine<TPindleDeviceVamo5> m;
    m.start(QStringLiteral("Vamo5"),
        R"({"set":{"can:baud":"250"},
            "silent":["can:baud?","can:interval?","system:comment?","can:id_1234?","can:id_5678?"]})");
    static_cast<TPindleCommunicationSerialEx*>(m.device->Comm())->SetCOMTimeOut(200);
    // Differs from the 250 in the module and from the usual 500, so the check after the read can
    // tell a kept value from a read one and from a default.
    m.device->CAN()->SetBaudrate(125);
    m.device->SetDeviceComment("alt");
    m.device->ReadSettings();
    EXPECT_EQ(m.device->CAN()->Baudrate(), 125u); // kept, not a default
    EXPECT_EQ(m.device->CAN()->Interval_MS(), 0u);
    EXPECT_EQ(m.device->DeviceComment(), "alt");
    m.clearReceived();
    m.device->SetDirty(true);
    m.device->WriteSettings();
    // One string for all commands, so that a command is found by its beginning whatever its
    // argument. "can:interval " ends in a blank because can:interval_status was read and may be
    // sent.
    const QString sent = m.received().join('\n');
    for (const char* command :
        { "can:baud", "can:interval ", "system:comment", "can:id_1234", "can:id_5678", "can:id_01_04", "can:id_05_08" })
        EXPECT_FALSE(sent.contains(QLatin1String(command))) << command << "\n" << sent.toStdString();
    EXPECT_TRUE(sent.contains("can:id_info 2147499686")); // what was read still goes

    // A value changed after the read goes all the same.
    m.device->CAN()->SetBaudrate(250);
    m.clearReceived();
    m.device->SetDirty(true);
    m.device->WriteSettings();
    EXPECT_TRUE(m.received().contains("can:baud 250"));
}

TEST(PindleModels, CommentWithQuotesStaysOneArgument)
{
    ModuleOnLine<TPindleDeviceVamo5> m;
    m.start(QStringLiteral("Vamo5"));
    m.device->ReadSettings();
    // The text holds quotes and a line break followed by something that looks like a command. Sent
    // as it is, the break would end the comment, and the module would take system:reset as the
    // next command. Escaped, everything stays inside one quoted argument.
    const QString comment = QStringLiteral("Ofen \"links\"\r\nsystem:reset");
    m.device->SetDeviceComment(comment);
    EXPECT_TRUE(m.device->GetScpiConfigScript().contains(
        QStringLiteral("system:comment \"Ofen \\\"links\\\"\\r\\nsystem:reset\"\r\n")));
    m.clearReceived();
    m.device->SetDirty(true);
    m.device->WriteSettings();
    EXPECT_EQ(m.received().first(), "system:comment \"Ofen \\\"links\\\"\\r\\nsystem:reset\"");
    EXPECT_FALSE(m.received().contains("system:reset"));
    // Empties the object's copy first, so the comparison proves that the text came from the module
    // and that reading undoes the escaping.
    m.device->SetDeviceComment({});
    m.device->ReadSettings();
    EXPECT_EQ(m.device->DeviceComment(), comment);
}

// The class serves several models, and reading the settings decides from the model name which
// inputs measure voltage and which current. The type, the units of the channels and the model must
// agree.
TEST(PindleModels, AnalogTypeFollowsTheModel)
{
    struct Case {
        const char* model;
        std::function<std::unique_ptr<TPindleDevice8Analog>()> make;
        EAnalog8ModulType type;
        const char* units; // one letter per input: V for mV, A for mA
    };
    // The name alone is not a prefix match: "Vamo2-XY" is not taken for a Vamo2 and gets eight
    // voltage inputs. Vamo1-TRESK has a class of its own and, in spite of its name, the mixed type
    // of the Vamo2.
    const Case cases[] = {
        { "Vamo3", [] { return std::make_unique<TPindleDevice8Analog>(); }, mtVamo3, "AAAAAAAA" },
        { "Vamo2", [] { return std::make_unique<TPindleDevice8Analog>(); }, mtVamo2, "VVVVAAAA" },
        { "Vamo2-XY", [] { return std::make_unique<TPindleDevice8Analog>(); }, mtVamo1, "VVVVVVVV" },
        { "Vamo1-TRESK", [] { return std::make_unique<TPindleDeviceVamo1Tresk>(); }, mtVamo2, "VVVVAAAA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        qztest::SimulatedModule sim;
        ASSERT_TRUE(sim.start(QString::fromLatin1(c.model)));
        std::unique_ptr<TPindleDevice8Analog> d = c.make();
        d->SetComm(pindletest::transportOn(sim.port()));
        ASSERT_TRUE(d->Connect());
        d->ReadSettings();
        EXPECT_EQ(d->AnalogType(), c.type);
        // In "VVVVAAAA", inputs 0 to 3 give mV and inputs 4 to 7 give mA.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(d->Sensor(i)->Channel()->YUnit(), c.units[i] == 'A' ? "mA" : "mV") << i;
        EXPECT_TRUE(d->NamespaceExits_ain());
        EXPECT_EQ(d->DecimationFactor(), 100u);
        EXPECT_EQ(double(d->ProductionDate()), 0.0); // read settings do not touch it
    }
}

// Each model asks for its values with its own commands, and the index of an input has to reach the
// right one. The modules are set up first and stay alive to the end, because the table below only
// holds plain pointers into them.
TEST(PindleModels, CurrentValuesUseEachModelsQueries)
{
    ModuleOnLine<TPindleDevice8Analog> ain;
    ain.start(QStringLiteral("Vamo1"));
    // The analog modules need this read before a value is asked for: it finds out whether the
    // module knows the ain commands. A module answering ERR is asked with adc:v_value? instead, as
    // the second one here is.
    ain.device->ReadSettings();
    ModuleOnLine<TPindleDevice8Analog> adc;
    adc.start(QStringLiteral("Vamo1"), R"({"replies":{"ain:__?":"ERR"}})");
    adc.device->ReadSettings();
    EXPECT_FALSE(adc.device->NamespaceExits_ain());
    ModuleOnLine<TPindleDeviceVamo4> tc;
    tc.start(QStringLiteral("Vamo4"));
    ModuleOnLine<TPindleDeviceKrell> krell;
    krell.start(QStringLiteral("KRELL"));
    ModuleOnLine<TPindleDeviceVamo5> rtd;
    rtd.start(QStringLiteral("Vamo5"));
    ModuleOnLine<TPindleDevicePowlet> powlet;
    powlet.start(QStringLiteral("POWLET"));

    struct Case {
        TPindleDevice* device;
        qztest::PindleSimulator* sim;
        int index;
        const char* query;
        double value;
    };
    // On the KRELL the index runs over different quantities: 0 to 4 are the voltage inputs, 5 is
    // the temperature and 6 the resistance. The POWLET has voltage, current, temperature and
    // resistance at 0 to 3.
    const Case cases[] = {
        { ain.device.get(), &ain.sim.module, 3, "ain3?", 4.25 },
        { adc.device.get(), &adc.sim.module, 3, "adc:v_value? 3", 4.25 },
        { tc.device.get(), &tc.sim.module, 7, "tc:ch7?", 27.5 },
        { krell.device.get(), &krell.sim.module, 2, "adc:v_value2?", 102.5 },
        { krell.device.get(), &krell.sim.module, 5, "rtd:t_value0?", 21.5 },
        { krell.device.get(), &krell.sim.module, 6, "rtd:r_value0?", 108.4 },
        { rtd.device.get(), &rtd.sim.module, 3, "rtd:t_value3?", 24.5 },
        { powlet.device.get(), &powlet.sim.module, 0, "powlet:v_value?", 12.6 },
        { powlet.device.get(), &powlet.sim.module, 1, "powlet:i_value?", 1.2 },
        { powlet.device.get(), &powlet.sim.module, 2, "rtd:t_value0?", 35.5 },
        { powlet.device.get(), &powlet.sim.module, 3, "rtd:r_value0?", 113.8 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        c.sim->clearReceived();
        double v = 0;
        TDateTime at = 0;
        ASSERT_TRUE(c.device->GetCurrentValue(c.index, v, at));
        EXPECT_DOUBLE_EQ(v, c.value);
        // The stamp starts at 0, so this shows that the call filled it in. Counted in days from 30
        // December 1899, 45000 is a day in March 2023.
        EXPECT_GT(double(at), 45000.0);
        EXPECT_DOUBLE_EQ(c.device->GetCurrentValue(c.index), c.value);
        // One query per call: both overloads ask the module anew, and neither adds a query or
        // answers from a stored value.
        EXPECT_EQ(c.sim->received(), QStringList({ c.query, c.query }));
    }
    rtd.sim.module.clearReceived();
    EXPECT_DOUBLE_EQ(rtd.device->GetCurrentResistanceValue(1), 109.4);
    EXPECT_EQ(rtd.sim.module.received(), QStringList({ "rtd:r_value1?" }));
}

// The two overloads report failures differently. The one with output arguments returns false, the
// one returning the value throws with a text. They also differ for a reply that is not a number:
// the first returns true with -1, the second raises the conversion error.
TEST(PindleModels, CurrentValueFailures)
{
    ModuleOnLine<TPindleDeviceVamo4> tc;
    tc.start(QStringLiteral("Vamo4"), R"({"replies":{"tc:ch3?":"ERR","tc:ch4?":"n/a"}})");
    ModuleOnLine<TPindleDevicePowlet> powlet;
    powlet.start(QStringLiteral("POWLET"), R"({"replies":{"powlet:i_value?":"ERR"}})");

    // Starts at 5 so that the -1 found after the "n/a" reply must have been set by the call.
    double v = 5;
    TDateTime at = 0;
    // The module has inputs 0 to 7, so 8 and -1 are the nearest indexes on either side that must
    // be refused.
    EXPECT_FALSE(tc.device->GetCurrentValue(8, v, at));
    EXPECT_FALSE(tc.device->GetCurrentValue(-1, v, at));
    EXPECT_FALSE(tc.device->GetCurrentValue(3, v, at));
    EXPECT_TRUE(tc.device->GetCurrentValue(4, v, at));
    EXPECT_EQ(v, -1.0);
    EXPECT_FALSE(powlet.device->GetCurrentValue(4, v, at));

    // Returns the text of the exception, or "no exception" if the call went through, so that one
    // comparison checks both that it was thrown and what it says.
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const qz::Exception& e) {
            return e.message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(message([&] { tc.device->GetCurrentValue(8); }), "Sensor-Index \"8\" ausserhalb des gültigen Bereiches!");
    EXPECT_EQ(message([&] { tc.device->GetCurrentValue(3); }), "Sensor-Wert \"3\" konnte nicht ausgelesen werden!");
    EXPECT_EQ(message([&] { tc.device->GetCurrentValue(4); }), "'n/a' ist kein gültiger Gleitkommawert");
    EXPECT_EQ(
        message([&] { powlet.device->GetCurrentValue(1); }), "Powlet: Strom-Signal konnte nicht ausgelesen werden!");
    EXPECT_EQ(
        message([&] { powlet.device->GetCurrentValue(4); }), "Sensor-Index \"4\" ausserhalb des gültigen Bereiches!");
    // A channel without a parent device has nothing to ask and raises an exception of its own
    // instead of following the null pointer.
    TPindleAPLSensorChannel orphan(nullptr);
    EXPECT_EQ(message([&] { orphan.GetCurrentValue(); }), "ParentDevice nicht gesetzt!");
}

// ReadData adds one sample to the channel of each active input, in input order. Input 3 answers
// ERR from the start but does no harm while it is inactive.
TEST(PindleModels, ReadDataAppendsActiveInputsToTheirChannels)
{
    ModuleOnLine<TPindleDeviceVamo5> m;
    m.start(QStringLiteral("Vamo5"), R"({"replies":{"rtd:t_value3?":"ERR"}})");
    m.device->Sensor(1)->SetActive(true);
    m.device->ReadData();
    m.device->ReadData();
    EXPECT_EQ(m.device->Sensor(0)->Channel()->length(), 0);
    ASSERT_EQ(m.device->Sensor(1)->Channel()->length(), 2);
    EXPECT_DOUBLE_EQ(m.device->Sensor(1)->Channel()->YAtIndex(1), 22.5);
    EXPECT_EQ(m.device->Sensor(1)->Channel()->Name(), "RTD_Temperatur_1");
    EXPECT_EQ(m.device->Sensor(1)->Channel()->YUnit(), "°C");
    // The first input that cannot be read stops the round; the ones before it have their value.
    m.device->Sensor(3)->SetActive(true);
    EXPECT_THROW(m.device->ReadData(), qz::Exception);
    // The third round stored the value of input 1 before input 3 threw, so the channels can differ
    // in length after a failed round.
    EXPECT_EQ(m.device->Sensor(1)->Channel()->length(), 3);
    m.device->ClearData();
    EXPECT_EQ(m.device->Sensor(1)->Channel()->length(), 0);
}

// Works on objects alone, without a module or a transport: what is checked here is what the
// constructors set up.
TEST(PindleModels, InputsOfTheModels)
{
    TPindleDeviceKrell krell;
    ASSERT_EQ(krell.SensorCount(), 7);
    EXPECT_EQ(krell.Sensor(4)->Name(), "ADC_4");
    EXPECT_EQ(krell.Sensor(4)->Channel()->YUnit(), "mV");
    EXPECT_EQ(krell.Sensor(6)->YUnit(), "Ohm");
    EXPECT_EQ(krell.Sensor(6)->Channel()->Name(), "RTD_Resistance");
    EXPECT_EQ(krell.GetSampleRate(), 0.0); // nothing read yet: no rate, no division by zero
    TPindleDevicePowlet powlet;
    EXPECT_EQ(powlet.Sensor(3)->Name(), "RTD_Widerstand");
    EXPECT_EQ(powlet.Sensor(2)->Channel()->YUnit(), "°C");
    TPindleDeviceVamo2QBN qbn;
    EXPECT_EQ(qbn.CAN()->MsgID_1234(), 140u);
    EXPECT_EQ(qbn.AnalogType(), mtVamo2);
    EXPECT_EQ(qbn.ID_ModulInfo(), 2147499686u);
    EXPECT_EQ(qbn.InterfaceName(), QString());

    TPindleDevice8Analog d;
    // Rebuilds the list of inputs. Names count from 1 while indexes count from 0, so Sensor(0) is
    // called "Sensor 1". New inputs are inactive, have scale 1 and no known sensor type.
    d.SetSensorCount(3);
    ASSERT_EQ(d.SensorCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.Sensor(i)->Name(), QStringLiteral("Sensor %1").arg(i + 1));
        EXPECT_EQ(d.Sensor(i)->SensorIndex(), i);
        EXPECT_EQ(d.Sensor(i)->ScaleFactor(), 1.0);
        EXPECT_FALSE(d.Sensor(i)->Active());
        EXPECT_EQ(d.Sensor(i)->SensorType(), rtdUnknwon);
    }
    d.SetSensorCount(0);
    EXPECT_EQ(d.SensorCount(), 0);
}

// A rejected query keeps the value the object had, here -5. A reply that is no number gives -200
// instead, so the two failures must not be treated alike.
TEST(PindleModels, ThermocoupleDefaultValue)
{
    ModuleOnLine<TPindleDeviceVamo4> rejected;
    rejected.start(QStringLiteral("Vamo4"), R"({"remove":["tc:default"]})");
    rejected.device->SetDefaultValue(-5);
    rejected.device->ReadSettings();
    EXPECT_EQ(rejected.device->DefaultValue(), -5);
    ModuleOnLine<TPindleDeviceVamo4> noNumber;
    noNumber.start(QStringLiteral("Vamo4"), R"({"set":{"tc:default":"none"}})");
    noNumber.device->ReadSettings();
    EXPECT_EQ(noNumber.device->DefaultValue(), -200);
    // Reading is no edit; an unchanged value keeps an edit made elsewhere.
    EXPECT_FALSE(noNumber.device->Dirty());
    noNumber.device->SetDirty(true);
    noNumber.device->SetDefaultValue(-200);
    EXPECT_TRUE(noNumber.device->Dirty());
}

TEST(PindleModels, KrellDecimationRelaysAndReadFailures)
{
    ModuleOnLine<TPindleDeviceKrell> m;
    m.start(QStringLiteral("KRELL"), R"({"remove":["digital:watchdog"]})");
    devtest::LogLines log;
    m.device->ReadSettings();
    EXPECT_EQ(m.device->DecimationFactor(), 20u);
    EXPECT_DOUBLE_EQ(m.device->GetSampleRate(), 50.0);
    EXPECT_EQ(m.device->DelayModulInfo(), 10);
    // One rejected query is logged with its command and does not end the read: it is the only
    // error line, and the decimation factor and delay still have their values.
    EXPECT_EQ(log.at(lml_error), QStringList({ "Fehler beim Auslesen von Wert: digital:watchdog?" }));
    m.clearReceived();
    EXPECT_TRUE(m.device->SetDOUT(2, true));
    EXPECT_TRUE(m.device->SetDOUT(0, false));
    EXPECT_EQ(m.received(), QStringList({ "digital:relais2 1", "digital:relais0 0" }));
    EXPECT_FALSE(m.device->SetDOUT(7, true));
}

// The module reports a type the program does not know. Writing something else in its place would
// change the module's setup, so the type command of that input is left out of the script and of
// the write, while the rest of the input and the inputs after it are handled as usual.
TEST(PindleModels, Vamo5InputOfUnknownTypeIsNotWritten)
{
    ModuleOnLine<TPindleDeviceVamo5> m;
    m.start(QStringLiteral("Vamo5"), R"({"set":{"rtd:sensortype2":"ni1000"}})");
    m.device->ReadSettings();
    EXPECT_EQ(m.device->Sensor(0)->SensorType(), rtdPT100);
    EXPECT_EQ(m.device->Sensor(1)->SensorType(), rtdPT1000);
    EXPECT_EQ(m.device->Sensor(2)->SensorType(), rtdUnknwon);
    const QString script = m.device->GetScpiConfigScript();
    // The type line of input 1 is followed directly by the scale of input 2: only the type is
    // dropped, the calibration stays.
    EXPECT_TRUE(script.contains(QStringLiteral("rtd:sensortype1 pt1000\r\nrtd:scale2 ")));
    EXPECT_FALSE(script.contains(QStringLiteral("rtd:sensortype2")));
    devtest::LogLines log;
    m.clearReceived();
    m.device->SetDirty(true);
    m.device->WriteSettings();
    EXPECT_FALSE(m.received().join('\n').contains(QStringLiteral("rtd:sensortype2")));
    EXPECT_TRUE(m.received().contains(QStringLiteral("rtd:sensortype3 pt1000")));
    EXPECT_EQ(log.at(lml_error),
        QStringList({ "Sensortype von RTD_Temperatur_2 ist unbekannt und wurde nicht in das IO-Modul geschrieben!" }));
}

TEST(PindleModels, BatteryMonitor)
{
    ModuleOnLine<TPindleDevicePowlet> m;
    m.start(QStringLiteral("POWLET"));
    m.device->ReadSettings();
    EXPECT_EQ(m.device->ID_PowletStatus(), 2147483905u);
    // The RTD input is a PT100 whatever the module says; its calibration is read.
    EXPECT_EQ(m.device->Sensor(2)->SensorType(), rtdPT100);
    EXPECT_DOUBLE_EQ(m.device->Sensor(2)->ScaleFactor(), 1.5);
    EXPECT_DOUBLE_EQ(m.device->Sensor(2)->Offset(), -0.25);

    m.clearReceived();
    // The date becomes milliseconds since 1970 without a time zone shift: 19462 days of 86400000
    // ms give 1681516800000. UpdateRTC then fetches the clock back from the module.
    EXPECT_TRUE(m.device->SetRTCValue(qz::EncodeDate(2023, 4, 15)));
    EXPECT_EQ(m.received(), QStringList({ "powlet:rtc 1681516800000" }));
    EXPECT_TRUE(m.device->UpdateRTC());
    EXPECT_EQ(m.device->RTC(), 1681516800000u);

    m.clearReceived();
    m.device->SetDirty(true);
    QElapsedTimer t;
    t.start();
    m.device->WriteSettings();
    const QStringList sent = m.received();
    // Ten commands of this model with 100 ms each make 1000 ms; the 20 taken off allow for timers
    // that fire slightly early.
    EXPECT_GE(t.elapsed(), 10 * 100 - 20); // the module needs a pause after each command
    EXPECT_FALSE(m.device->Dirty());
    // Only the last ten commands are compared, as the common settings are sent before the model's
    // own. The order is part of the check.
    EXPECT_EQ(sent.mid(sent.size() - 10),
        QStringList(
            { "powlet:boot_time 30", "powlet:wakeup_time 10", "powlet:shutdown_time 20", "powlet:v_thres_on 12000",
                "powlet:v_thres_off 11000", "powlet:measure_time 40", "can:id_powlet_status 2147483905",
                "can:interval_powlet_status 500", "can:id_powlet_shutdown 258", "powlet:vdd_time 5" }));
}

// Separates two states: an object with no transport at all, and one whose transport names a port
// that was never opened. Both raise an exception as soon as the module would have to be asked.
TEST(PindleModels, AClosedModuleRaisesTheConnectionText)
{
    TPindleDeviceVamo5 noTransport;
    EXPECT_FALSE(noTransport.Connect());
    EXPECT_FALSE(noTransport.Connected());
    // Written out instead of using EXPECT_THROW because the text is checked too. FAIL() reports
    // the case in which nothing was thrown.
    try {
        noTransport.ReadSettings();
        FAIL() << "no exception";
    } catch (const qz::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Keine Verbindung zu Pindle vorhanden! Bitte Gerätesuche ausführen."));
    }
    TPindleDeviceVamo5 closed;
    closed.SetComm(pindletest::transportOn(QStringLiteral("/nonexistent/port")));
    EXPECT_THROW(closed.GetScpiConfigScript(), qz::Exception);
    // The port name comes from the transport and needs no open line.
    EXPECT_EQ(closed.InterfaceName(), "/nonexistent/port");
}

} // namespace
