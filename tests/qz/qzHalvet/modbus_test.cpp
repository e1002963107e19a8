// The modbus module settings: goldens of what is written, the read defaults and the errors.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleModbus.h"

namespace {

using namespace halvettest;
using MB = THalvetModuleModbusSettingsV2;

// Wraps the text of a "config" object into one module element with the factory "modbus", so a test
// spells out only the settings it is about. The text is pasted in unparsed and has to be a
// complete JSON object: entry("{}") gives {"module":"Mb","factory":"modbus","config":{}}.
QString entry(const std::string& config)
{
    return QString::fromStdString(R"({"module":"Mb","factory":"modbus","config":)" + config + "}");
}

// Compact text of the transport object as the module would write it now.
std::string transportText(MB& m)
{
    // ToJSONObject() comes first because it carries edits of the settings into the JSON. The
    // returned pointer is only read here and not released.
    const THalvetJson* obj = m.ToJSONObject();
    return qz::JsonToCompact((*obj)["config"]["transport"]);
}

// A module that was never read from a file already writes every setting with its default. The
// comparison is on text, so the order of the members counts as well.
TEST(ModbusSettings, NewModuleWrittenAtOnce)
{
    auto m = NewHalvetModule<MB>();
    EXPECT_EQ(m->ModuleName(), QStringLiteral("Modbus"));
    EXPECT_EQ(configText(*m),
        R"({"enable":true,"pollCycleInMilliseconds":1000,"type":"modbus","version":1,)"
        R"("transport":{"type":"tcp","ipAddress":"","ipPortNumber":502,"timeoutInMilliseconds":200},"devices":[]})");
}

// Follows one module from TCP to RTU, through its text into a second module, and from there back
// to TCP.
TEST(ModbusSettings, RtuSwitchWrittenAndReadBack)
{
    auto m = NewHalvetModule<MB>();
    auto* tcp = m->TcpSettings();
    // A port other than the default 502 makes the leftover key recognisable in the RTU text below.
    // It gets there only because the module is written once before the switch.
    tcp->PortNr = 1502;
    (void)m->ToJSONObject();
    // The pointer tcp is not used after this line: a switch sets up settings of its own for the
    // chosen type.
    m->SetConnectionType(EHalvetModbusConnectionType::mbtRTU);
    ASSERT_NE(m->RtuSettings(), nullptr);
    EXPECT_EQ(m->RtuSettings()->PortName, QStringLiteral("-1"));
    // The earlier TCP keys stay in the transport object: they are not written but not removed.
    const std::string t = transportText(*m);
    EXPECT_EQ(t,
        R"({"ipAddress":"","ipPortNumber":1502,"type":"rtu","baudRate":19200,)"
        R"("dataBits":8,"parity":"even","encoding":"rtu","stopBits":1,"terminationResistor":false,)"
        R"("timeoutInMilliseconds":200})");
    // The text read here still holds ipAddress and ipPortNumber next to "type":"rtu", so the type
    // alone has to decide which settings are created.
    auto back = readModule<MB>(m->ToJSON());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ConnectionType(), EHalvetModbusConnectionType::mbtRTU);
    EXPECT_EQ(back->RtuSettings()->Baudrate(), 19200u);
    EXPECT_EQ(back->RtuSettings()->Parity, EModbusRtuPartiy::pEVEN);
    // Switching back gives a new TCP object with its defaults.
    back->SetConnectionType(EHalvetModbusConnectionType::mbtTCP);
    // The transport that was read still contains ipPortNumber 1502, yet the new TCP object starts
    // at 502: leftover keys are not picked up by a switch.
    EXPECT_EQ(back->TcpSettings()->PortNr, 502u);
    EXPECT_TRUE(back->TcpSettings()->IpAddrress.isEmpty());
}

// A key missing from a stored file gets another value than a newly created object has. Merging the
// two sets of defaults would change the meaning of existing files.
TEST(ModbusSettings, ReadDefaultsDifferFromNewObjects)
{
    // "Rtu" shows that the type is read without regard to case. The transport gives no baud rate,
    // parity or port name, and the register is an empty object.
    auto m = readModule<MB>(entry(R"({"transport":{"type":"Rtu","stopBits":3},"devices":[{"readChannels":[{}]}]})"));
    ASSERT_TRUE(m);
    const auto* rtu = m->RtuSettings();
    ASSERT_NE(rtu, nullptr);
    // 38400 without parity is the reading default, while a switch to RTU in a new module gives
    // 19200 with even parity.
    EXPECT_EQ(rtu->Baudrate(), 38400u);
    EXPECT_EQ(rtu->Parity, EModbusRtuPartiy::pNONE);
    EXPECT_EQ(rtu->PortName, QStringLiteral("1"));
    // The stored 3 is not taken over; it reads as 1.
    EXPECT_EQ(rtu->StopBits(), 1);
    // "portName" is written only where the stored transport holds it.
    EXPECT_EQ(transportText(*m).find("portName"), std::string::npos);
    const THalvetModbusChannel& read = *m->Devices.at(0)->Channels.at(0);
    // -1 stands for a bit offset missing in the file; a register created in the program starts at
    // 0, as checked below.
    EXPECT_EQ(read.BitOffset, -1);
    EXPECT_EQ(read.ByteOrder, QString());
    EXPECT_EQ(read.Name, QString());
    EXPECT_EQ(m->Devices.at(0)->Name, QString());
    const THalvetModbusChannel fresh;
    EXPECT_EQ(fresh.BitOffset, 0);
    EXPECT_EQ(fresh.ByteOrder, QStringLiteral("AB"));

    auto kept = readModule<MB>(entry(R"({"transport":{"type":"rtu","portName":"COM1","parity":"ODD"}})"));
    ASSERT_TRUE(kept);
    // This transport was read with a portName, so the edit has to reach the written text, unlike
    // in the module above.
    kept->RtuSettings()->PortName = QStringLiteral("COM2");
    EXPECT_NE(transportText(*kept).find(R"("portName":"COM2")"), std::string::npos);
    EXPECT_EQ(kept->RtuSettings()->Parity, EModbusRtuPartiy::pODD);
}

// Each row runs through three stages: reading a spelling, writing it back untouched, and writing
// it after an edit.
TEST(ModbusSettings, RegisterFormatsAndTypes)
{
    const struct {
        const char* text;
        EHalvetModbusDataTypes value;
        const char* written;
    } rows[] = {
        { "float", EHalvetModbusDataTypes::dtREAL, "REAL" },
        { "Real", EHalvetModbusDataTypes::dtREAL, "REAL" },
        { "REAL", EHalvetModbusDataTypes::dtREAL, "REAL" },
        { "bool", EHalvetModbusDataTypes::dtBOOL, "BOOL" },
        { "uint32", EHalvetModbusDataTypes::dtUI32, "UI32" },
        { "i8", EHalvetModbusDataTypes::dtI8, "I8" },
    };
    for (const auto& r : rows) {
        auto m = readModule<MB>(entry(std::string(R"({"devices":[{"readChannels":[{"registerFormat":")") + r.text
            + R"(","registerType":"coil"}]}]})"));
        ASSERT_TRUE(m) << r.text;
        const auto& c = *m->Devices.at(0)->Channels.at(0);
        // Several spellings lead to one value, in any case: "float", "Real" and "REAL" all give
        // dtREAL.
        EXPECT_EQ(c.RegisterFormat, r.value) << r.text;
        EXPECT_EQ(c.RegisterType, EHalvetModbusRegisterType::rtCOIL);
        // Unedited, the stored spellings stay; edited, the canonical texts are written.
        std::string text = configText(*m);
        // The search text starts at the opening brace, so it also proves that both members kept
        // their place at the front of the register.
        EXPECT_NE(
            text.find(std::string(R"({"registerFormat":")") + r.text + R"(","registerType":"coil")"), std::string::npos)
            << text;
        auto& edited = *m->Devices.at(0)->Channels.at(0);
        edited.RegisterType = EHalvetModbusRegisterType::rtHOLDING_REGISTER;
        // The new format must differ from the one read, or the stored spelling could rightly stay.
        // The "i8" row therefore changes to BOOL and the others to I8.
        edited.RegisterFormat
            = r.value == EHalvetModbusDataTypes::dtI8 ? EHalvetModbusDataTypes::dtBOOL : EHalvetModbusDataTypes::dtI8;
        text = configText(*m);
        EXPECT_NE(text.find(std::string(R"("registerFormat":")")
                      + (r.value == EHalvetModbusDataTypes::dtI8 ? "BOOL" : "I8") + R"(","registerType":"HoldingReg")"),
            std::string::npos)
            << text;
    }
    // An unknown register type keeps the holding register; an unknown format fails the reading.
    auto m = readModule<MB>(entry(R"({"devices":[{"readChannels":[{"registerType":"weird"}]}]})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Devices[0]->Channels[0]->RegisterType, EHalvetModbusRegisterType::rtHOLDING_REGISTER);
    THalvetJsonParserV2 parser;
    try {
        (void)parser.CreateModuleObjectFromJson(entry(R"({"devices":[{"readChannels":[{"registerFormat":"dbl"}]}]})"));
        FAIL() << "no error";
    } catch (const EHalvetError& e) {
        // The message ends with the spelling from the file, so the user can find the entry.
        EXPECT_EQ(str(e.message()), "Unbekannter Modbus Datentype/RegisterFormat: dbl");
    }
}

TEST(ModbusSettings, DevicesWrittenInOrderWithoutReadChannelsWhenEmpty)
{
    // Devices and registers keep the objects they were read from (unknown members, member order,
    // stored values); an element of "devices" that is not an object stays where it stood.
    auto m = readModule<MB>(entry(R"({"devices":["x",{"deviceName":"P","deviceAddress":3,"x":1,)"
                                  R"("readChannelGroups":[[{"name":"a","address":7,"scale":0.5,"y":2}],[]]}]})"));
    ASSERT_TRUE(m);
    // Members missing in the file are appended behind the stored ones with the reading defaults,
    // such as "byteOrder":"" and "bitOffset":-1. The empty second group stays, and no
    // "readChannels" appears because the device has no single registers.
    EXPECT_EQ(qz::JsonToCompact((*m->ToJSONObject())["config"]["devices"]),
        R"(["x",{"deviceName":"P","deviceAddress":3,"x":1,"readChannelGroups":[[{"name":"a","address":7,"scale":0.5,)"
        R"("y":2,"registerType":"HoldingReg","registerFormat":"I16","byteOrder":"","bitOffset":-1,"unit":"",)"
        R"("offset":0.0}],[]],"enable":true}])");
    // A new device and a new register get new objects, written in full.
    m->Devices.push_back(std::make_unique<THalvetModbusDevice>());
    m->Devices.back()->Channels.push_back(std::make_unique<THalvetModbusChannel>());
    const THalvetJson devices = (*m->ToJSONObject())["config"]["devices"];
    // The array has one element more than m->Devices: "x" takes index 0 without being a device, so
    // the new device is at index 2.
    ASSERT_EQ(devices.size(), 3u);
    // Here the defaults of new objects apply, "AB" and 0. An empty "readChannelGroups" is written,
    // whereas "readChannels" appears because it holds a register.
    EXPECT_EQ(qz::JsonToCompact(devices[2]),
        R"({"enable":true,"deviceName":"Modbus_Sensor","deviceAddress":0,"readChannelGroups":[],"readChannels":[)"
        R"({"name":"MbSignal","address":0,"registerType":"HoldingReg","registerFormat":"I16","byteOrder":"AB",)"
        R"("bitOffset":0,"unit":"","scale":1.0,"offset":0.0}]})");
}

TEST(ModbusSettings, DevicesNotArrayAndNonObjectElements)
{
    // An object in place of the array counts as no devices and is not an error.
    auto none = readModule<MB>(entry(R"({"devices":{"a":1}})"));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->Devices.empty());
    auto m = readModule<MB>(entry(R"({"devices":[1,{"deviceName":"A","readChannelGroups":[[{}]]},"x",)"
                                  R"({"deviceName":"B","readChannelGroups":[[{},{}],[]]}]})"));
    ASSERT_TRUE(m);
    // Of the four elements, 1 and "x" are passed over when reading.
    ASSERT_EQ(m->Devices.size(), 2u);
    EXPECT_EQ(m->Devices[0]->ChannelGroups.size(), 1u);
    EXPECT_EQ(m->Devices[1]->ChannelGroups.size(), 2u);
    // The count covers the registers in the groups, 2 + 0; an empty group is still a group.
    EXPECT_EQ(m->Devices[1]->SignalCount(), 2);
}

TEST(ModbusSettings, UnknownKeysOfConfigAndTransportKept)
{
    auto m = readModule<MB>(entry(R"({"extra":{"a":1},"enable":false,"transport":{"type":"TCP","ipAddress":"10.0.0.9",)"
                                  R"("keep":"me"},"devices":[],"tail":2})"));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->Enabled);
    // Unknown members come first in their old order, then the known ones in fixed order: "tail"
    // stood last and now precedes "enable". The same holds for "keep" in the transport, and "TCP"
    // is written as "tcp".
    EXPECT_EQ(configText(*m),
        R"({"extra":{"a":1},"tail":2,"enable":false,"pollCycleInMilliseconds":1000,"type":"modbus","version":1,)"
        R"("transport":{"keep":"me","type":"tcp","ipAddress":"10.0.0.9","ipPortNumber":502,)"
        R"("timeoutInMilliseconds":200},"devices":[]})");
}

TEST(ModbusSettings, ReadingFailures)
{
    // A missing type and an unknown one give the same message. The last row marks a difference in
    // strictness: a number inside "readChannels" is refused, while one inside "devices" is
    // skipped.
    const struct {
        const char* config;
        const char* message;
    } rows[] = {
        { R"({"transport":{"ipAddress":"x"}})",
            "In den Modbus-Verbindungseinstellugnen wurde der Typ nicht angegeben!" },
        { R"({"transport":{"type":"udp"}})", "In den Modbus-Verbindungseinstellugnen wurde der Typ nicht angegeben!" },
        { R"({"devices":[{"readChannelGroups":{}}]})", "JSON-Wert ist kein Array: readChannelGroups" },
        { R"({"devices":[{"readChannels":[1]}]})", "JSON-Wert ist kein Objekt: readChannels" },
    };
    for (const auto& r : rows) {
        THalvetJsonParserV2 parser;
        try {
            (void)parser.CreateModuleObjectFromJson(entry(r.config));
            // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test.
            ADD_FAILURE() << r.config;
        } catch (const EHalvetError& e) {
            EXPECT_EQ(str(e.message()), r.message) << r.config;
        }
    }
    // The whole configuration is refused: a half-read module is never written back.
    auto config = std::make_unique<THalvetJsonConfigV2>();
    THalvetJsonParserV2 parser;
    const QString text = QStringLiteral(R"({"modules":[)") + entry(R"({"transport":{}})") + QStringLiteral("]}");
    // Starts as true so that the test passes only if the parser returns false or throws; both
    // count as a refusal.
    bool ok = true;
    try {
        ok = parser.ParseHalvetJsonConfig(text, *config);
    } catch (const EHalvetError&) {
        ok = false;
    }
    EXPECT_FALSE(ok);
}

TEST(ModbusSettings, NextFreeDeviceName)
{
    auto m = NewHalvetModule<MB>();
    for (int i = 0; i < 3; ++i) {
        m->Devices.push_back(std::make_unique<THalvetModbusDevice>());
        // The device is already in the list when its name is asked for. It still has its default
        // name, which takes up no number, so the three become ModbusSensor_1 to ModbusSensor_3.
        m->Devices.back()->Name = m->NextFreeDeviceName();
    }
    EXPECT_EQ(m->Devices[2]->Name, QStringLiteral("ModbusSensor_3"));
    m->Devices.erase(m->Devices.begin());
    // With _2 and _3 left, the gap at 1 is filled. A name derived from the number of devices would
    // give _3, which is taken.
    EXPECT_EQ(m->NextFreeDeviceName(), QStringLiteral("ModbusSensor_1"));
}

} // namespace
