// Module-type registry, enumerations and their text forms.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

namespace {

using namespace halvettest;

// Decoding as UTF-8 matters for the escaped bytes in the display-name rows: "\xC3\xA4" becomes one
// letter, where Latin-1 would give two.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// The registry is a process-wide list in which the first row of a factory name wins, so a row left
// over from one test would block registrations in the next. Hence the list is emptied both before
// and after a test.
class HalvetRegistry : public ::testing::Test {
protected:
    void SetUp() override { FreeModuleClassList(); }
    void TearDown() override { FreeModuleClassList(); }
};

TEST_F(HalvetRegistry, StaticRowsInOrderFirstRegistrationWins)
{
    RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    std::vector<std::string> names;
    for (const auto& info : ModuleClassList())
        names.push_back(str(info->ModuleName()) + "/" + str(info->FactoryName()));
    EXPECT_EQ(names,
        (std::vector<std::string> { "Modbus/modbus", "Uptime/uptime", "Accelerometer/accelerometer", "Cirrova/cirrova",
            "Canbus/canbus", "Dbc/dbc", "GPS/gps", "Odometer/odometer", "Ylfwriter/ylfwriter",
            "Systeminfos/systeminfos", "Vandor/vandor" }));
    // The settings page registers what the device reports: the static records keep their classes.
    RegisterModuleClass(q("canbus"), q("CANBUS"), q("reported"), HalvetModuleClassOf<THalvetModuleBase>());
    // Repeats are recognised by the factory name, ignoring case.
    RegisterModuleClass(q("modbus"), q("modbus"), q("d"), HalvetModuleClassOf<THalvetModuleBase>());
    // The display name "x" is new, but the factory "Modbus" collides with "modbus", so this row is
    // dropped too.
    RegisterModuleClass(q("x"), q("Modbus"), q(""), HalvetModuleClassOf<THalvetModuleGpsV2>());
    RegisterModuleClass(q("mqtt"), q("mqtt"), q("d"), HalvetModuleClassOf<THalvetModuleBase>());
    // Eleven static rows plus "mqtt", the one factory name among the four calls that was still
    // free.
    ASSERT_EQ(ModuleClassList().size(), 12u);
    const THalvetModulClassInfo* can = FindModuleClassInfo(q("CANBUS"));
    ASSERT_NE(can, nullptr);
    // An empty description marks the static row; the later registration would have brought
    // "reported".
    EXPECT_EQ(can->Description(), QString());
    // Classtype() returns a factory function that takes the module's name and factory name and
    // hands back an owning pointer. The cast tells the typed class from the plain base that the
    // later registration offered.
    auto made = can->Classtype()(q("n"), q("canbus"));
    EXPECT_NE(dynamic_cast<THalvetModuleCanBusV2*>(made.get()), nullptr);
    const THalvetModulClassInfo* modbus = FindModuleClassInfo(q("MODBUS"));
    ASSERT_NE(modbus, nullptr);
    EXPECT_EQ(modbus->ModuleName(), q("Modbus"));
    EXPECT_EQ(modbus->Description(), QString());
    EXPECT_EQ(FindModuleClassInfo(q("mqtt"))->Description(), q("d"));
    EXPECT_EQ(FindModuleClassInfo(q("none")), nullptr);
}

TEST_F(HalvetRegistry, SondrumListsCoreRowsFirstAndNoVandor)
{
    RegisterStaticModuleTypes(THalvetProgram::Sondrum);
    std::vector<std::string> factories;
    for (const auto& info : ModuleClassList())
        factories.push_back(str(info->FactoryName()));
    EXPECT_EQ(factories,
        (std::vector<std::string> { "canbus", "dbc", "gps", "odometer", "ylfwriter", "systeminfos", "modbus", "uptime",
            "accelerometer", "cirrova" }));
    // Event counters have no static row here, and a lookup without a match answers null instead of
    // throwing.
    EXPECT_EQ(FindModuleClassInfo(q("eventcounter")), nullptr);
}

TEST_F(HalvetRegistry, DisplayNameFirstLetterRaisedForAToZOnly)
{
    // The second row starts with a lowercase umlaut, which must stay as it is, and the empty name
    // must pass without a first letter to raise.
    const char* rows[][2]
        = { { "abc", "Abc" }, { "\xC3\xA4rger", "\xC3\xA4rger" }, { "", "" }, { "1x", "1x" }, { "Zed", "Zed" } };
    int i = 0;
    for (const auto& r : rows) {
        // Each row needs its own factory name, f0 to f4; with a shared one only the first row
        // would be registered.
        const QString factory = QStringLiteral("f%1").arg(i++);
        RegisterModuleClass(q(r[0]), factory, QString(), nullptr);
        EXPECT_EQ(str(FindModuleClassInfo(factory)->ModuleName()), r[1]);
        // These rows were registered with a null class, so there is no module to write and the
        // text is empty.
        EXPECT_EQ(FindModuleClassInfo(factory)->GetJSON(), QString());
    }
}

TEST_F(HalvetRegistry, GetJsonOfCanbus)
{
    RegisterStaticModuleTypes(THalvetProgram::Sondrum);
    // The text is that of a canbus module with its default settings, named after the row. It is
    // compared as a string, so the order of the keys counts as well as their values.
    EXPECT_EQ(str(FindModuleClassInfo(q("canbus"))->GetJSON()),
        R"({"config":{"fmd":"Canbus","interface":0,"bitrate":500000,"listenOnly":false,"writeBufferSize":8192},)"
        R"("module":"Canbus","factory":"canbus"})");
}

TEST(HalvetEnums, TextForms)
{
    EXPECT_EQ(THalvetTypeHelpers::StrToDataType(q("Boolean")), EHalvetDataType::hxBOOL);
    EXPECT_EQ(THalvetTypeHelpers::StrToDataType(q("GPSLOCATION")), EHalvetDataType::hxGPSLoc);
    EXPECT_EQ(THalvetTypeHelpers::StrToDataType(q("bytearray")), EHalvetDataType::hxBYTE_ARRAY);
    // The ordinals 0 to 13 must survive the way to text and back; the neighbours 14 and -1 give
    // empty text rather than an exception.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(static_cast<int>(THalvetTypeHelpers::StrToDataType(THalvetTypeHelpers::DataTypeToStr(i))), i);
    EXPECT_EQ(THalvetTypeHelpers::DataTypeToStr(14), QString());
    EXPECT_EQ(THalvetTypeHelpers::DataTypeToStr(-1), QString());
    // A plain try block instead of EXPECT_THROW, because the message has to be compared too. It
    // quotes the rejected text.
    try {
        (void)THalvetTypeHelpers::StrToDataType(q("int9"));
        ADD_FAILURE();
    } catch (const EHalvetError& e) {
        EXPECT_EQ(str(e.message()), "Datentyp unbekannt: int9");
    }
    EXPECT_EQ(THalvetTypeHelpers::StringToState(q("RUNNING")), EHalvetState::RUNNING);
    // State text is read leniently: empty input becomes UNKNOWN, whereas unknown data types and
    // channel types throw.
    EXPECT_EQ(THalvetTypeHelpers::StringToState(q("")), EHalvetState::UNKNOWN);
    EXPECT_EQ(THalvetTypeHelpers::StringToState(q("removechannels")), EHalvetState::REMOVING_CHANNELS);
    EXPECT_EQ(THalvetTypeHelpers::StringToState(q("Final")), EHalvetState::HV_FINAL);
    EXPECT_EQ(THalvetTypeHelpers::StateToString(5), q("Final"));
    EXPECT_EQ(THalvetTypeHelpers::StateToString(12), QString());
    EXPECT_EQ(THalvetTypeHelpers::ChannelTypeToStr(7), q("singlevalue"));
    EXPECT_EQ(THalvetTypeHelpers::ChannelTypeToStr(0), q("timestamped"));
    EXPECT_EQ(THalvetTypeHelpers::StrToChannelType(q("TIMESTAMPED")), EHalvetChannelType::TIMESTAMPED);
    EXPECT_THROW((void)THalvetTypeHelpers::StrToChannelType(q("x")), EHalvetError);
    EXPECT_EQ(THalvetTypeHelpers::YlfWriterNewFileToStr(5), q("time"));
    EXPECT_EQ(THalvetTypeHelpers::YlfWriterNewFileToStr(1), q("volume"));
    EXPECT_EQ(THalvetTypeHelpers::StrToYlfWriterNewFile(q("TIME")), EHalvetYlfWriterNewFile::TIME);
    // This conversion falls back to VOLUME for a word it doesn't know. TryFromStr below reports
    // such a word with false instead.
    EXPECT_EQ(THalvetTypeHelpers::StrToYlfWriterNewFile(q("other")), EHalvetYlfWriterNewFile::VOLUME);
    EXPECT_EQ(ConfigTypeToStr(EHalvetConfigType::NONE), q("ALL"));
    EXPECT_EQ(ConfigTypeToStr(EHalvetConfigType::DYN), q("DYN"));

    // The variable starts with a recognisable value to show that a failed read leaves it alone.
    // Blank text returns false, but a non-blank unknown word throws.
    EHalvetDataType dt = EHalvetDataType::hxINT8;
    EXPECT_FALSE(TryFromStr(q("  "), dt));
    EXPECT_EQ(dt, EHalvetDataType::hxINT8);
    EXPECT_THROW((void)TryFromStr(q("nope"), dt), EHalvetError);
    EHalvetYlfWriterNewFile nf = EHalvetYlfWriterNewFile::TIME;
    EXPECT_FALSE(TryFromStr(q("size"), nf));
    EXPECT_TRUE(TryFromStr(q("Volume"), nf));
    EXPECT_EQ(nf, EHalvetYlfWriterNewFile::VOLUME);
    EHalvetLoggingType lt = EHalvetLoggingType::ltFILE;
    EXPECT_FALSE(TryFromStr(q(""), lt));
    EXPECT_EQ(lt, EHalvetLoggingType::ltFILE);
    // "syslog" counts as read, yet the value becomes ltNONE, so the enumeration alone can't
    // reproduce the stored word.
    EXPECT_TRUE(TryFromStr(q("syslog"), lt));
    EXPECT_EQ(lt, EHalvetLoggingType::ltNONE);
    EXPECT_TRUE(TryFromStr(q("BOTH"), lt));
    EXPECT_EQ(ToStr(lt), q("Both"));
}

} // namespace
