// The default DBC texts of every model: byte for byte as committed, read by canmatrix and by our
// own DBC reader with the expected messages and signals.

#include "pindle_fixture.h"

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"
#include "tests/support/testutil.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// One device model and what its DBC text must contain. The two vectors run in parallel:
// signalNames[i] belongs to messages[i], so a message added to one needs an entry at the same
// place in the other.
struct Model {
    // File name of the committed text under fixtures; it also names the temporary copy and labels
    // failures.
    const char* fixture;
    // Builds a new device on each call, so the tests share no device state through the table.
    std::function<std::unique_ptr<TPindleDevice>()> make;
    // The messages in order: id and name, and the signal names of each.
    std::vector<std::pair<uint32_t, const char*>> messages;
    std::vector<std::vector<const char*>> signalNames;
};

// Gives each device class a plain function that returns the base pointer, which the make member of
// Model can hold directly.
template <typename T> std::unique_ptr<TPindleDevice> make()
{
    return std::make_unique<T>();
}

// Same class as the analog-voltage entry. Only the analog type differs, and that alone must turn
// the signal names from Voltage_n into Current_n.
std::unique_ptr<TPindleDevice> allCurrent()
{
    auto d = std::make_unique<TPindleDevice8Analog>();
    d->SetAnalogType(mtVamo3);
    return d;
}

const std::vector<Model>& models()
{
    // Messages and signals stand in the order of the text, which is not always numeric: krell
    // begins with Voltage_4. Ids from 2147483648 up have bit 31 set, the DBC mark of an extended
    // frame: 2147499686 is 0x80003EA6, so the frame id proper is 0x3EA6. The battery monitor has
    // three messages with id 0, so a message can be found by its position but not by its id.
    static const std::vector<Model> list = {
        { "analog-voltage.dbc", make<TPindleDevice8Analog>, { { 80, "ADC_1_2_3_4" }, { 81, "ADC_5_6_7_8" } },
            { { "Voltage_1", "Voltage_2", "Voltage_3", "Voltage_4" },
                { "Voltage_5", "Voltage_6", "Voltage_7", "Voltage_8" } } },
        { "analog-mixed.dbc", make<TPindleDeviceVamo1Tresk>, { { 80, "ADC_1_2_3_4" }, { 81, "ADC_5_6_7_8" } },
            { { "Voltage_1", "Voltage_2", "Voltage_3", "Voltage_4" },
                { "Current_5", "Current_6", "Current_7", "Current_8" } } },
        { "analog-current.dbc", allCurrent, { { 80, "ADC_1_2_3_4" }, { 81, "ADC_5_6_7_8" } },
            { { "Current_1", "Current_2", "Current_3", "Current_4" },
                { "Current_5", "Current_6", "Current_7", "Current_8" } } },
        { "analog-qbn.dbc", make<TPindleDeviceVamo2QBN>, { { 140, "ADC_1_2_3_4" }, { 141, "ADC_5_6_7_8" } },
            { { "Voltage_1", "Voltage_2", "Voltage_3", "Voltage_4" },
                { "Current_5", "Current_6", "Current_7", "Current_8" } } },
        { "thermocouple.dbc", make<TPindleDeviceVamo4>,
            { { 90, "PindleVamo4_TC_01_02_03_04" }, { 91, "PindleVamo4_TC_05_06_07_08" } },
            { { "Temperature_1", "Temperature_2", "Temperature_3", "Temperature_4" },
                { "Temperature_5", "Temperature_6", "Temperature_7", "Temperature_8" } } },
        { "krell.dbc", make<TPindleDeviceKrell>,
            { { 80, "ADC_1_2_3_4_Get" }, { 81, "ADC_5_6_7_8_Get" }, { 2147499686u, "Modul_Info_Get" },
                { 84, "Digital_IO_Get" }, { 2147499886u, "Modul_Status_Get" }, { 83, "Digital_Out_Set" } },
            { { "Voltage_4", "Voltage_3", "Voltage_2", "Voltage_1" }, { "Voltage_5", "Temperatur", "Resistance" },
                { "TypSerial", "Baujahr", "FIRMWARE_MINOR", "FIRMWARE_MIDDLE", "FIRMWARE_MAJOR" },
                { "Digital_OUT", "Digital_IN" },
                { "RTD_RollingCounter", "Modul_Status", "Digital_Out_Watchdog", "ADC_RollingCounter" },
                { "DOut_3", "DOut_2", "DOut_1" } } },
        { "rtd.dbc", make<TPindleDeviceVamo5>,
            { { 80, "Temperatur_1_2_3_4" }, { 81, "Resistance_5_6_7_8" }, { 2147499686u, "Modul_Info_Get" },
                { 2147499886u, "Modul_Status" } },
            { { "Temperature_4", "Temperature_3", "Temperature_2", "Temperature_1" },
                { "Resistance_4", "Resistance_3", "Resistance_2", "Resistance_1" },
                { "TypSerial", "Baujahr", "FIRMWARE_MINOR", "FIRMWARE_MIDDLE", "FIRMWARE_MAJOR" },
                { "RTD_Modul_Status", "RTD_Rollercounter" } } },
        { "battery-monitor.dbc", make<TPindleDevicePowlet>,
            { { 0, "Values_1_2_3_4" }, { 0, "Values_5_6_7_8" }, { 2147499686u, "Modul_Info_Get" },
                { 2147499886u, "Modul_Status" }, { 0, "Powlet_Status" } },
            { { "CRC", "Power_Supply_Voltage", "Power_Supply_Current", "Temperatur_Mosfet" },
                { "Resistance", "CRC", "Temperature" },
                { "FIRMWARE_MAJOR", "FIRMWARE_MIDDLE", "FIRMWARE_MINOR", "Baujahr", "TypSerial" },
                { "RTD_Rollercounter", "Modulsttaus", "PIC_Software_Version" },
                { "Shutdown_Counter", "CRC", "Klemme15_Status", "BatterieStatus", "Wakeup_Event", "Shutdown_Event",
                    "Boot_Counter" } } },
    };
    return list;
}

QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QString::fromLatin1(name);
}

// Passes the script's source text to Python with the DBC path as its argument and parses what it
// prints as JSON. The exit code check does not stop the function: after a failed run the error
// output is reported first, and Json::parse then throws if the printed text is not valid JSON.
Json canmatrixView(const QString& path)
{
    QByteArray out;
    QByteArray err;
    const QString script = QString::fromUtf8(
        qztest::readFile(QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzDevices/core/candb/canmatrix_dump.py")));
    EXPECT_EQ(qztest::runPython(script, { path }, &out, {}, &err), 0) << err.toStdString();
    return Json::parse(out.toStdString());
}

// Throws if the JSON value is not a string, which ends the running test with a failure.
QString str(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

TEST(PindleDbc, DefaultTextsAreAsCommitted)
{
    for (const Model& m : models()) {
        SCOPED_TRACE(m.fixture);
        // True asks for the header lines as well, false for the messages alone.
        const QString text = m.make()->GetDBC(true);
        // Compared as UTF-8 bytes, so a changed line ending or a differently encoded unit sign
        // fails as well.
        EXPECT_EQ(text.toUtf8(), qztest::readFile(fixture(m.fixture)));
        // Nine header lines before the first message; without them the text begins with it.
        EXPECT_EQ(text.left(text.indexOf(QLatin1String("BO_"))).count(QLatin1String("\r\n")), 9);
        const QString body = m.make()->GetDBC(false);
        EXPECT_TRUE(body.startsWith(QLatin1String("BO_ ")));
        // The header is purely a prefix: asking for it must not change anything in the messages
        // that follow.
        EXPECT_TRUE(text.endsWith(body));
        // Matches a line feed that follows anything but a carriage return, so a single line ended
        // in the Unix way fails the test.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
    }
}

TEST(PindleDbc, CanmatrixAndOurReaderSeeTheExpectedMessages)
{
    // Declared outside the loop so that one directory serves all models; it is deleted with its
    // files when the test ends.
    QTemporaryDir dir;
    for (const Model& m : models()) {
        SCOPED_TRACE(m.fixture);
        const QString text = m.make()->GetDBC(true);
        const QString path = dir.filePath(QString::fromLatin1(m.fixture));
        // canmatrix reads the text from this file, while our reader gets the same text as a string
        // below.
        qztest::writeFile(path, text.toUtf8());
        const Json view = canmatrixView(path);
        EXPECT_EQ(view["free_signals"].get<int>(), 0);
        const Json& frames = view["frames"];
        TDbcFile ours;
        ours.LoadFromString(text);
        // Both counts have to match before the loop, because it uses one index for the table, the
        // canmatrix frames and our messages.
        ASSERT_EQ(frames.size(), m.messages.size());
        ASSERT_EQ(ours.CanNode()->Count(), int(m.messages.size()));
        for (size_t i = 0; i < m.messages.size(); ++i) {
            const Json& f = frames[i];
            const TCanMessage* msg = ours.CanNode()->Messages(int(i));
            SCOPED_TRACE(m.messages[i].second);
            // Both readers must report the id with bit 31 still set, as the table writes it; a
            // reader that stripped the mark would give 0x3EA6 for 0x80003EA6.
            EXPECT_EQ(f["id"].get<uint32_t>(), m.messages[i].first);
            EXPECT_EQ(msg->ID(), m.messages[i].first);
            EXPECT_EQ(str(f["name"]), QString::fromLatin1(m.messages[i].second));
            EXPECT_EQ(msg->Name(), QString::fromLatin1(m.messages[i].second));
            // The table holds no lengths. From here on, whatever it does not list is checked by
            // the two readers agreeing, and the bytes themselves are pinned by the fixture
            // comparison in DefaultTextsAreAsCommitted.
            EXPECT_EQ(msg->Length(), f["dlc"].get<int>());
            const auto& names = m.signalNames[i];
            // A fatal check, since the inner loop indexes both signal lists by the position in
            // names.
            ASSERT_EQ(f["signals"].size(), names.size());
            ASSERT_EQ(msg->Count(), int(names.size()));
            for (size_t j = 0; j < names.size(); ++j) {
                const Json& g = f["signals"][j];
                const TCanSignal* s = msg->Signals(int(j));
                SCOPED_TRACE(names[j]);
                EXPECT_EQ(str(g["name"]), QString::fromLatin1(names[j]));
                EXPECT_EQ(s->Name(), str(g["name"]));
                // Start bits can be counted differently for big-endian signals, so the script's
                // output has to use the same counting as our reader for this to hold.
                EXPECT_EQ(s->StartBit(), g["start"].get<int>());
                EXPECT_EQ(s->Length(), g["length"].get<int>());
                // Intel byte order is little-endian, so both sides reduce to the same yes or no.
                EXPECT_EQ(s->ByteOrder() == TByteOrder::Intel, g["little"].get<bool>());
                EXPECT_EQ(s->ValueType() == TValueType::SIGNED, g["signed"].get<bool>());
                // Allows a difference of a few units in the last place, as the two readers convert
                // the decimal text to a double on their own.
                EXPECT_DOUBLE_EQ(s->Factor(), g["factor"].get<double>());
                EXPECT_DOUBLE_EQ(s->Offset(), g["offset"].get<double>());
                EXPECT_DOUBLE_EQ(s->Minimum(), g["min"].get<double>());
                EXPECT_DOUBLE_EQ(s->Maximum(), g["max"].get<double>());
                EXPECT_EQ(s->YUnit(), str(g["unit"]));
            }
        }
    }
}

// A single bit must be unsigned here: read as a signed number, a set bit would be -1 and not 1.
TEST(PindleDbc, RelayOutputsReadAsZeroOrOne)
{
    const QString text = TPindleDeviceKrell().GetDBC(false);
    TDbcFile ours;
    ours.LoadFromString(text);
    // Position 5 is the sixth and last message of the krell entry in models(). The name check
    // below stops the test if the order changes, before other signals are tested by mistake.
    const TCanMessage* relays = ours.CanNode()->Messages(5);
    ASSERT_EQ(relays->Name(), "Digital_Out_Set");
    for (int j = 0; j < relays->Count(); ++j) {
        EXPECT_EQ(relays->Signals(j)->Length(), 1);
        EXPECT_EQ(relays->Signals(j)->ValueType(), TValueType::UNSIGNED);
        EXPECT_EQ(relays->Signals(j)->Maximum(), 1.0);
    }
}

// The text is built from the ids the device holds at the time of the call, so a changed id shows
// in the next GetDBC.
TEST(PindleDbc, TextsCarryTheCurrentIds)
{
    TPindleDevicePowlet powlet;
    EXPECT_TRUE(powlet.GetDBC(false).contains(QStringLiteral("\r\nBO_ 0 Powlet_Status: 8 Vector__XXX\r\n")));
    // 0x80000101 is 2147483648 + 257, so the text must read 2147483905: an unsigned decimal with
    // the extended mark included.
    powlet.SetID_PowletStatus(0x80000101u);
    EXPECT_TRUE(powlet.GetDBC(false).contains(QStringLiteral("\r\nBO_ 2147483905 Powlet_Status: 8 Vector__XXX\r\n")));
    TPindleDeviceKrell krell;
    // All 32 bits set is the extreme case: printed as a signed number it would come out as -1.
    krell.CAN()->SetMsgID_1234(0xFFFFFFFFu);
    krell.SetID_ModulStatus(7);
    const QString text = krell.GetDBC(false);
    // Without the header the first message has no line break before it, so it is matched at the
    // start of the text; the later ones are matched with the break in front.
    EXPECT_TRUE(text.startsWith(QStringLiteral("BO_ 4294967295 ADC_1_2_3_4_Get: 8 Vector__XXX\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBO_ 7 Modul_Status_Get: 8 Vector__XXX\r\n")));
    // This id was not set above and must keep its default.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nBO_ 2147499686 Modul_Info_Get: 8 Vector__XXX\r\n")));
}

} // namespace
