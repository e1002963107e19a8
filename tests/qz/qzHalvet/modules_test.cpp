// The settings classes of the core module types: new modules, read-edit-write and their rules.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

namespace {

using namespace halvettest;

// Literals are read as UTF-8, so the bytes C3 A4 become one character here; a Latin-1 conversion
// would make two of them and upset the encoding tests further down.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Builds a complete module entry around a config fragment. The module name is fixed, so rows can
// differ in factory and config alone, and the fragment goes in as raw JSON, which lets a test pass
// a wrong kind such as an array.
QString entry(const char* factory, const char* config)
{
    // The two-argument form of arg() fills both markers in one pass. Chained calls would search
    // the inserted text again and replace a marker that happened to stand in the config.
    return QStringLiteral(R"({"module":"M","factory":"%1","config":%2})").arg(q(factory), q(config));
}

// ---- gps ----------------------------------------------------------------------------------------------

TEST(HalvetGps, NewModule)
{
    // The comparison is on text, so member order counts as well as values. Port and host are
    // missing from the expected output: a new module does not write them until they differ from
    // their defaults.
    auto m = NewHalvetModule<THalvetModuleGpsV2>();
    EXPECT_TRUE(m->OnlySingleInstanceAllowed());
    EXPECT_EQ(str(m->ToJSON()),
        R"({"config":{"process2dFixes":false,"updateIntervalMs":1000,"gpsLocationChannelName":"GPS.Location",)"
        R"("gpsSpeedOverGroundChannelName":"GPS.Speed","gpsSatelliteCountChannelName":"GPS.SatelliteCount",)"
        R"("productionIntervalMs":1000,"gpsPositionFixModeChannelName":"GPS.PositionFixMode",)"
        R"("gpsPDOPChannelName":"GPS.Pdop","gpsHDOPChannelName":"GPS.Hdop","gpsVDOPChannelName":"GPS.Vdop"},)"
        R"("module":"GPS","factory":"gps"})");
}

// Each row goes through read, edit and write. A value equal to its default is still written where
// the input had the key, otherwise the old stored value would survive the edit. The position fix
// mode name is added in every row, even without an edit.
TEST(HalvetGps, EditsBackToTheDefaultAreWritten)
{
    struct Row {
        const char* name;
        const char* config;
        // Runs on the typed object between reading and writing, so a row tests how a changed field
        // reaches the JSON and not a direct change of the JSON. An empty body tests what a plain
        // read and write does.
        std::function<void(THalvetModuleGpsV2&)> edit;
        const char* out;
    };
    const Row rows[] = {
        { "port 3000 back to 2947", R"({"port":3000})", [](auto& m) { m.Port = 2947; },
            R"({"port":2947,"gpsPositionFixModeChannelName":"GPS.PositionFixMode"})" },
        { "stored default stays in place", R"({"port":2947,"a":1})", [](auto&) {},
            R"({"port":2947,"a":1,"gpsPositionFixModeChannelName":"GPS.PositionFixMode"})" },
        { "interval, 2d fixes, host and time sync switched back",
            R"({"updateIntervalMs":500,"process2dFixes":true,"host":"gpsd","gpstimesync":true,"gpstimesyncMaxdiffSecs":5})",
            [](auto& m) {
                // These four values replace stored ones and must not just be dropped: 500 becomes
                // 1000, true becomes false, "gpsd" becomes an empty text. The rewritten members
                // move behind gpstimesyncMaxdiffSecs, which stays as read because time sync is now
                // off.
                m.UpdateInterval_Ms = 1000;
                m.Process2dFixes = false;
                m.Host.clear();
                m.GpsTimeSync = false;
            },
            R"({"gpstimesyncMaxdiffSecs":5,"process2dFixes":false,"updateIntervalMs":1000,"host":"",)"
            R"("gpsPositionFixModeChannelName":"GPS.PositionFixMode","gpstimesync":false})" },
        { "new values written", R"({})",
            [](auto& m) {
                // Neither key was stored, but 3000 and " h " differ from the defaults, so both are
                // added. The host keeps its blanks, unlike some names in the other module types
                // that are trimmed.
                m.Port = 3000;
                m.Host = q(" h ");
                // Switching time sync on brings a second member with it: gpstimesyncMaxdiffSecs
                // appears with 2 although the row never sets it.
                m.GpsTimeSync = true;
                m.GpsLocationChannelName = q("gps.location"); // same name in other case: not written
            },
            R"({"host":" h ","port":3000,"gpsPositionFixModeChannelName":"GPS.PositionFixMode","gpstimesync":true,)"
            R"("gpstimesyncMaxdiffSecs":2})" },
        { "if-present keys", R"({"rtPriority":1,"baudRate":9600,"device":"/dev/ttyS0","name":"n"})",
            [](auto& m) {
                // The stored key rtPriority lets 90 replace 1. InBufferSize has no member in this
                // input, so setting it to 5 leaves no trace in the output.
                m.PriorityRt = 90;
                m.InBufferSize = 5;
            },
            R"({"name":"n","rtPriority":90,"gpsPositionFixModeChannelName":"GPS.PositionFixMode",)"
            R"("device":"\/dev\/ttyS0","baudRate":9600})" },
        // Each interface keeps the object it was read from (unknown members, member order); an
        // element that is not an object stays where it stood.
        { "nmea interfaces kept", R"({"nmeaInterfaces":[{"name":"a","gpsHdopChannel":"H","unknown":1},7]})",
            [](auto&) {},
            R"({"nmeaInterfaces":[{"name":"a","gpsHdopChannel":"H","unknown":1,"device":"","deviceType":"",)"
            R"("baudRate":115200,"updateIntervalMs":1000,"gpsLocationChannel":"","gpsSpeedovergroundChannel":"",)"
            R"("gpsSatcountChannel":"","gpsPosfixmodeChannel":"","gpsPdopChannel":"","gpsVdopChannel":""},7],)"
            R"("gpsPositionFixModeChannelName":"GPS.PositionFixMode"})" },
        { "production interval edited where the key is absent", R"({})", [](auto& m) { m.ProductionInterval_Ms = 250; },
            R"({"productionIntervalMs":250,"gpsPositionFixModeChannelName":"GPS.PositionFixMode"})" },
    };
    for (const Row& r : rows) {
        // A fresh object per row keeps stored members of one row out of the next, since a module
        // remembers the JSON it was read from.
        auto m = readModule<THalvetModuleGpsV2>(entry("gps", r.config));
        // Stops the whole test on a null pointer, because the edit below dereferences it; the rows
        // after it are then not run.
        ASSERT_TRUE(m) << r.name;
        r.edit(*m);
        EXPECT_EQ(configText(*m), r.out) << r.name;
    }
}

// One object takes all the reads in turn. Text that is no number fails the read, and so does an
// entry without "config", while the numeric text "3000" is converted to 3000. Failure is reported
// by the return value here, not by an exception.
TEST(HalvetGps, UnreadableValuesFailTheRead)
{
    auto m = NewHalvetModule<THalvetModuleGpsV2>();
    EXPECT_FALSE(m->FromJSON(entry("gps", R"({"port":"abc"})")));
    EXPECT_FALSE(m->FromJSON(q(R"({"module":"g","factory":"gps"})")));
    // Succeeds on the same object right after two refused reads, so a failed read must not leave
    // it unusable.
    EXPECT_TRUE(m->FromJSON(entry("gps", R"({"port":"3000"})")));
    EXPECT_EQ(m->Port, 3000);
}

// ---- odometer -----------------------------------------------------------------------------------------

TEST(HalvetOdometer, NewModuleAndRules)
{
    // Kept until the last line of the test, where the same object has to refuse a timeout that is
    // not a number.
    auto m = NewHalvetModule<THalvetModuleOdometerV2>();
    EXPECT_FALSE(m->OnlySingleInstanceAllowed());
    // A new module writes fix mode 2 and the name "TotalDistance" itself. An entry that was read
    // without these keys does not get them, as the rows below show.
    EXPECT_EQ(configText(*m),
        R"({"minimalAvailableSatCount":8,"toleranceRadius_km":0.05,"minimalAvailableFixMode":2,"gpsLocationName":"",)"
        R"("gpsPosFixName":"","gpsSatCountName":"","distanceChannelName":"TotalDistance"})");

    // The tolerance radius is written in every row. The other members need either a stored key or
    // a value worth adding: fix mode 1 is left out of an empty config, 3 is added.
    struct Row {
        const char* name;
        const char* config;
        std::function<void(THalvetModuleOdometerV2&)> edit;
        const char* out;
    };
    const Row rows[] = {
        { "tolerance always, an edited distance name added", R"({"x":1})",
            [](auto& m) { m.SignalNameTotalDistance = q("D"); },
            R"({"x":1,"toleranceRadius_km":0.05,"distanceChannelName":"D"})" },
        { "default distance name not added", R"({"x":1})", [](auto&) {}, R"({"x":1,"toleranceRadius_km":0.05})" },
        { "fix mode 1 not added", R"({})", [](auto& m) { m.MinimalRequiredPosFixMode = 1; },
            R"({"toleranceRadius_km":0.05})" },
        { "fix mode 3 added", R"({})", [](auto& m) { m.MinimalRequiredPosFixMode = 3; },
            R"({"toleranceRadius_km":0.05,"minimalAvailableFixMode":3})" },
        { "unless default", R"({"timeoutMs":2000,"distanceChannelName":"a"})",
            [](auto& m) {
                // The key exists, so 1000 replaces 2000. The debug flag and the location name have
                // no key in the input and are added because of their new values.
                m.TimeoutMs = 1000;
                m.DebugMode = true;
                m.GpsLocationName = q("GPS.Location");
            },
            R"({"debugMode":true,"timeoutMs":1000,"toleranceRadius_km":0.05,"gpsLocationName":"GPS.Location",)"
            R"("distanceChannelName":"a"})" },
    };
    for (const Row& r : rows) {
        auto o = readModule<THalvetModuleOdometerV2>(entry("odometer", r.config));
        ASSERT_TRUE(o) << r.name;
        r.edit(*o);
        EXPECT_EQ(configText(*o), r.out) << r.name;
    }
    EXPECT_FALSE(m->FromJSON(entry("odometer", R"({"timeoutMs":"soon"})")));
}

// ---- ylfwriter ----------------------------------------------------------------------------------------

TEST(HalvetYlfWriter, NewModuleAndRules)
{
    // This object also serves the unit conversions and the failing read at the end, so its volume
    // is no longer the initial one after the setter call.
    auto m = NewHalvetModule<THalvetModuleYlfWriterSettingsV2>();
    EXPECT_TRUE(m->OnlySingleInstanceAllowed());
    EXPECT_EQ(configText(*m),
        R"({"channels":["*"],"filename":"\/sde\/<tag>\/<date>\/<date>_<time>.ylf","tag":"preview","pollInterval":1000,)"
        R"("volume":10000000,"time":900000})");
    // Time is held in milliseconds: 900000 / 1000 = 900.
    EXPECT_EQ(m->TimeToSecs(), 900);
    // A megabyte is 1048576 bytes here: 10000000 / 1048576 is about 9.537, and the result is
    // brought to one decimal, 9.5.
    EXPECT_FLOAT_EQ(m->VolumeToMB(), 9.5f);
    // The way back uses the same factor, 10 * 1048576 = 10485760, and not the decimal million.
    m->SetVolumeFromMBs(10);
    EXPECT_EQ(m->Volume, 10485760);

    struct Row {
        const char* name;
        const char* config;
        std::function<void(THalvetModuleYlfWriterSettingsV2&)> edit;
        const char* out;
    };
    const Row rows[] = {
        { "volume mode and compression kept", R"({"newfile":"volume","compressed":true})", [](auto&) {},
            R"({"filename":"\/sde\/<tag>\/<date>\/<date>_<time>.ylf","tag":"preview","pollInterval":1000,)"
            R"("newfile":"volume","compressed":true,"channels":["*"]})" },
        { "volume mode added, compression not", R"({"channels":[" a ","b"],"x":0})",
            [](auto& m) {
                // The new mode is added without a stored key, but the compression flag is not: it
                // needs the key to be there already, as in the first row.
                m.NewFile = EHalvetYlfWriterNewFile::VOLUME;
                m.Compressed = true;
                m.SetVolumeFromMBs(10);
                // Seconds are turned into milliseconds, so 60 is written as 60000.
                m.SetTimeFromSecs(60);
                // A filename of blanks leads to no "filename" member at all. In the other two rows
                // the default path is written although the input has none.
                m.Filename = q("  ");
            },
            // A stored channel entry that reads as the same name stays as stored.
            R"({"channels":[" a ","b"],"x":0,"tag":"preview","pollInterval":1000,"newfile":"volume","volume":10485760,)"
            R"("time":60000})" },
        { "time mode where the key exists", R"({"newfile":"volume","samplesPerConsume":1024})",
            [](auto& m) { m.NewFile = EHalvetYlfWriterNewFile::TIME; },
            R"({"filename":"\/sde\/<tag>\/<date>\/<date>_<time>.ylf","tag":"preview","samplesPerConsume":1024,)"
            R"("pollInterval":1000,"newfile":"time","channels":["*"]})" },
    };
    for (const Row& r : rows) {
        auto y = readModule<THalvetModuleYlfWriterSettingsV2>(entry("ylfwriter", r.config));
        ASSERT_TRUE(y) << r.name;
        r.edit(*y);
        EXPECT_EQ(configText(*y), r.out) << r.name;
    }
    // An object where a list belongs passes the read and is rejected on writing, so a successful
    // read does not mean that the module can be written.
    auto bad = readModule<THalvetModuleYlfWriterSettingsV2>(entry("ylfwriter", R"({"channels":{}})"));
    ASSERT_TRUE(bad);
    EXPECT_THROW((void)bad->ToJSONObject(), EHalvetError);
    // A list as a time throws straight from the read. Callers of FromJSON thus have to handle both
    // a false result and an exception.
    EXPECT_THROW((void)m->FromJSON(entry("ylfwriter", R"({"time":[]})")), EHalvetError);
}

// ---- systeminfos --------------------------------------------------------------------------------------

TEST(HalvetSystemInfos, NewModule)
{
    // The whole entry is compared, since "factory" comes before "module" here and after it in the
    // gps entry. There is no network section until it is enabled.
    auto m = NewHalvetModule<THalvetModuleSystemInfosV2>();
    EXPECT_TRUE(m->OnlySingleInstanceAllowed());
    EXPECT_EQ(str(m->ToJSON()),
        R"({"config":{"timeoutMs":5000,"baseModuleNamespace":"System","hardware":{},"modem":{},)"
        R"("cpuinfo":{"enabled":true},"device":{},"config":{"onChange":false},"filesystem":{},"metainfo":{}},)"
        R"("factory":"systeminfos","module":"Systeminfos"})");
}

// The presence of a section carries its state: an enabled one with nothing else to say is written
// as {}. The cpuinfo section also gets an explicit "enabled":true, but when it is disabled a
// stored {"x":1} stays as it is, without a false member.
TEST(HalvetSystemInfos, SectionsEditedInPlace)
{
    struct Row {
        const char* name;
        const char* config;
        std::function<void(THalvetModuleSystemInfosV2&)> edit;
        const char* out;
    };
    // Sections that are written as {} in every row below are left out of the input where possible.
    const char* rest
        = R"("hardware":{},"modem":{},"device":{},"config":{"onChange":false},"filesystem":{},"metainfo":{})";
    (void)rest;
    const Row rows[] = {
        { "cpuinfo read without modem", R"({"cpuinfo":{"reproductionTimeout":9,"u":1}})",
            [](auto& m) { EXPECT_EQ(m.CpuInfos.ReproductionTimeout_Sec, 9); },
            R"({"cpuinfo":{"reproductionTimeout":9,"u":1,"enabled":true},"timeoutMs":5000,)"
            R"("baseModuleNamespace":"System","hardware":{},"modem":{},"device":{},"config":{"onChange":false},)"
            R"("filesystem":{},"metainfo":{}})" },
        { "cpuinfo disabled without enabled member", R"({"cpuinfo":{"x":1}})",
            [](auto& m) { m.CpuInfos.Enabled = false; },
            R"({"cpuinfo":{"x":1},"timeoutMs":5000,"baseModuleNamespace":"System","hardware":{},"modem":{},)"
            R"("device":{},"config":{"onChange":false},"filesystem":{},"metainfo":{}})" },
        { "network enabled, upload 1.25", R"({"timeoutMs":1})",
            [](auto& m) {
                // Enabling creates the section. The upload size 1.25 goes along because it differs
                // from the default 0.5, which the next row shows to be left out.
                m.Network.Enabled = true;
                m.Network.SetUploadMinFileSize(1.25f);
                // No hardware section is stored, so disabling it drops the {} that the other rows
                // get.
                m.Hardware.Enabled = false;
            },
            R"({"timeoutMs":1,"baseModuleNamespace":"System","modem":{},"cpuinfo":{"enabled":true},"device":{},)"
            R"("config":{"onChange":false},"filesystem":{},"metainfo":{},"network":{"enabled":true,"uploadMinFileSize":1.25}})" },
        { "network enabled, upload 0.5 not written", R"({})", [](auto& m) { m.Network.Enabled = true; },
            R"({"timeoutMs":5000,"baseModuleNamespace":"System","hardware":{},"modem":{},"cpuinfo":{"enabled":true},)"
            R"("device":{},"config":{"onChange":false},"filesystem":{},"metainfo":{},"network":{"enabled":true}})" },
        { "config onChange true kept, version trimmed, partitions and keys",
            R"({"config":{"onChange":true},"filesystem":{"partitions":[{"name":"sd","partition":"/dev/mmc","z":1}]},)"
            R"("metainfo":{"keys":[{"name":"k","value":"v"}]}})",
            [](auto& m) {
                // Surrounding blanks are removed before writing, so " 1.2 " ends up as "1.2"
                // beside the stored onChange.
                m.Config.VersionStr = q(" 1.2 ");
                m.MetaInfo.KeyValues.emplace_back(q("k2"), q("\xC3\xA4"));
            },
            R"({"config":{"onChange":true,"versionStr":"1.2"},)"
            R"("filesystem":{"partitions":[{"name":"sd","partition":"\/dev\/mmc","z":1}]},)"
            R"("metainfo":{"keys":[{"name":"k","value":"v"},{"name":"k2","value":"\u00E4"}]},"timeoutMs":5000,)"
            R"("baseModuleNamespace":"System","hardware":{},"modem":{},"cpuinfo":{"enabled":true},"device":{}})" },
    };
    for (const Row& r : rows) {
        auto m = readModule<THalvetModuleSystemInfosV2>(entry("systeminfos", r.config));
        ASSERT_TRUE(m) << r.name;
        r.edit(*m);
        EXPECT_EQ(configText(*m), r.out) << r.name;
    }
}

TEST(HalvetSystemInfos, Errors)
{
    // Two partitions with the same name "a" are refused on reading, even though their partition
    // values differ.
    auto m = NewHalvetModule<THalvetModuleSystemInfosV2>();
    EXPECT_THROW((void)m->FromJSON(entry("systeminfos",
                     R"({"filesystem":{"partitions":[{"name":"a","partition":"1"},{"name":"a","partition":"2"}]}})")),
        EHalvetError);
    // A text in place of the hardware section is passed over by the read; the write throws, since
    // it has no object to put members into.
    auto text = readModule<THalvetModuleSystemInfosV2>(entry("systeminfos", R"({"hardware":"on"})"));
    ASSERT_TRUE(text);
    EXPECT_THROW((void)text->ToJSONObject(), EHalvetError);
    // Tolerant section reads: a member of another kind leaves the default.
    auto tolerant = readModule<THalvetModuleSystemInfosV2>(
        entry("systeminfos", R"({"modem":{"enabled":"maybe","reproductionTimeout":"x"},"baseModuleNamespace":null})"));
    ASSERT_TRUE(tolerant);
    // "maybe" is no truth value, but the section exists, so it counts as enabled; the unreadable
    // timeout likewise leaves 120.
    EXPECT_TRUE(tolerant->Modem.Enabled);
    EXPECT_EQ(tolerant->Modem.ReproductionTimeout_Sec, 120);
    // A null leaves the lower-case "system", while a module made as new writes "System".
    EXPECT_EQ(tolerant->BaseModuleNamespace, q("system"));
}

// ---- canbus and dbc -----------------------------------------------------------------------------------

TEST(HalvetCan, NewModules)
{
    // The same object is changed step by step, and each write shows the effect of one setter.
    auto can = NewHalvetModule<THalvetModuleCanBusV2>();
    EXPECT_EQ(configText(*can),
        R"({"fmd":"Canbus","interface":0,"bitrate":500000,"listenOnly":false,"writeBufferSize":8192})");
    // Renaming the module must not touch "fmd", which has its own setter although both belong to
    // one bus entry.
    can->SetModuleName(q("Can7"));
    EXPECT_EQ(configText(*can),
        R"({"fmd":"Canbus","interface":0,"bitrate":500000,"listenOnly":false,"writeBufferSize":8192})");
    // The dispatcher name is trimmed: " fmd7 " is written as "fmd7".
    can->SetFastMessageDispatcherName(q(" fmd7 "));
    EXPECT_EQ(
        configText(*can), R"({"fmd":"fmd7","interface":0,"bitrate":500000,"listenOnly":false,"writeBufferSize":8192})");

    auto dbc = NewHalvetModule<THalvetModuleDBCV2>();
    EXPECT_FALSE(dbc->OnlySingleInstanceAllowed());
    EXPECT_EQ(configText(*dbc),
        R"({"dbcParserDebugOutput":false,"channelPrefix":"","dbcFileContents":"","fmd":"Canbus","separateEFFlag":false})");
}

TEST(HalvetCan, DbcRules)
{
    struct Row {
        const char* name;
        const char* config;
        std::function<void(THalvetModuleDBCV2&)> edit;
        const char* out;
    };
    // The last row rests on single precision: 0.100000001490116 and 0.1 read as the same float, so
    // the stored spelling is left alone and the value is not rewritten as 0.1.
    const Row rows[] = {
        { "debug output switched on is written", R"({"doubleChannels":["a","b"]})",
            [](auto& m) { m.DebugOutput = true; },
            R"({"doubleChannels":["a","b"],"dbcParserDebugOutput":true,"dbcFileContents":"","fmd":"Canbus"})" },
        { "unless default and when true", R"({"bufferSize":1024,"produceOnChangeOnly":true})",
            [](auto& m) {
                // The flag has no key and is added because it is true. The prefix is trimmed to
                // "p", and the timeout of 60000 adds no member.
                m.SeparateEFFlag = true;
                // The float 0.1f is slightly more than 0.1 when widened to double, yet it has to
                // be written as the short 0.1 and not with the extra digits.
                m.AbsoluteTolerance = 0.1f;
                m.ChannelNamePrefix = q(" p ");
                m.ReproductionTimeoutMs = 60000;
            },
            R"({"dbcParserDebugOutput":false,"channelPrefix":"p","dbcFileContents":"","fmd":"Canbus","bufferSize":1024,)"
            R"("separateEFFlag":true,"produceOnChangeOnly":true,"absoluteTolerance":0.1})" },
        { "stored single-precision text kept", R"({"absoluteTolerance":0.100000001490116})", [](auto&) {},
            R"({"dbcParserDebugOutput":false,"dbcFileContents":"","fmd":"Canbus",)"
            R"("absoluteTolerance":0.100000001490116})" },
    };
    for (const Row& r : rows) {
        auto m = readModule<THalvetModuleDBCV2>(entry("dbc", r.config));
        ASSERT_TRUE(m) << r.name;
        r.edit(*m);
        EXPECT_EQ(configText(*m), r.out) << r.name;
    }
}

TEST(HalvetCan, NonAsciiDbcTravelsAsBase64OfUtf8)
{
    auto dbc = NewHalvetModule<THalvetModuleDBCV2>();
    // Mixes quotes, CR LF, two-byte characters and one that needs a surrogate pair in a QString.
    // The literal is split before the C because a hex escape takes all hex digits that follow:
    // \xB0C would be one escape.
    const QString text = q("VERSION \"\"\r\nCM_ \"\xC3\x96ltemperatur in \xC2\xB0"
                           "C \xF0\x9F\x98\x80\";\r\n");
    dbc->DbcContentString = text;
    const QString written = dbc->ToJSON();
    const THalvetJson doc = qz::JsonParse(written);
    // Checked against Qt's own encoder, so the test pins the stored form and not just that
    // encoding and decoding undo each other.
    EXPECT_EQ(doc["config"]["dbcFileContents"].get<std::string>(), text.toUtf8().toBase64().toStdString());
    auto back = readModule<THalvetModuleDBCV2>(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DbcContentString, text);
    // A second write must give the same text, or saving an unedited configuration would change it.
    EXPECT_EQ(back->ToJSON(), written);
    // Bytes that are no UTF-8 are read as Windows-1252.
    EXPECT_EQ(
        DecodeBase64ToString(QString::fromLatin1(QByteArray("\xD6l \x80").toBase64())), q("\xC3\x96l \xE2\x82\xAC"));
    // Traced by hand: C3 A4 is 11000011 10100100, cut into 110000, 111010 and 0100 filled up with
    // 00. That gives 48, 58 and 16, or w, 6 and Q, with one = as fill.
    EXPECT_EQ(EncodeToBase64(q("\xC3\xA4")), q("w6Q="));
    struct Row {
        const char* in;
        const char* out;
    };
    // The decoder has to accept damaged or wrapped text, while intact text of one, two and three
    // bytes covers the three possible endings.
    const Row rows[] = {
        { "w6\r\nQ=", "\xC3\xA4" }, // line breaks passed over
        { "w6Q", "\xC3\xA4" }, // no fill
        { "w6?Q=", "\xC3\xA4" }, // a stray character passed over
        { "", "" },
        { "YWJj", "abc" },
        { "YWI=", "ab" },
        { "YQ==", "a" },
    };
    for (const Row& r : rows)
        EXPECT_EQ(str(DecodeBase64ToString(q(r.in))), r.out) << r.in;
    // Lengths 0 to 4 cover no output, both kinds of fill, a full group and the start of a second
    // group; the last text encodes nine bytes of multi-byte characters.
    for (const char* text : { "", "a", "ab", "abc", "abcd", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80" })
        EXPECT_EQ(str(EncodeToBase64(q(text))), str(QString::fromLatin1(q(text).toUtf8().toBase64()))) << text;
}

} // namespace
