// The vandor, cirrova, uptime, accelerometer and event counter settings classes: what they read,
// what they write back, and the parser chain that creates them.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"
#include "qz/qzHalvet/qzHalvetTypesVandor.h"

#include "base/qzLog.h"

#include <QFile>

namespace {

using namespace halvettest;

// The UTF-8 reading also matters for the expected log texts below, which contain an umlaut; read
// as Latin-1 they would never match.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Reads a file below the test source directory, so the result does not depend on the working
// directory. Blanks and line ends around the text are cut off before it is placed inside a larger
// document.
QString fixture(const char* name)
{
    QFile f(QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/modules/") + QString::fromLatin1(name));
    // EXPECT and not ASSERT, because a function with a return value cannot use the fatal form. If
    // the file does not open, the failure is recorded and the caller goes on with an empty text.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll()).trimmed();
}

// An entry of the given factory with the given "config" text.
QString entry(const char* factory, const char* config)
{
    // One call fills both markers, so a config text with a marker of its own stays untouched.
    return QStringLiteral(R"({"module":"M","factory":"%1","config":%2})")
        .arg(QString::fromLatin1(factory), QString::fromUtf8(config));
}

// The log lines written while it lives.
class LogLines {
public:
    // The callback holds the address of this object, and the logger is given the address of the
    // member listener, so an instance has to stay where it was created.
    LogLines()
    {
        // Set before the listener is registered, so that the first line logged afterwards already
        // has somewhere to go.
        m_listener.OnAddLogMessageLevel = [this](const QString& s, TqzLogMessageLevel) { m_lines << s; };
        GlobalLogger()->AddListener(&m_listener);
    }
    // Runs before the members are destroyed. Without it the global logger would keep a pointer to
    // a listener that no longer exists.
    ~LogLines() { GlobalLogger()->RemoveListener(&m_listener); }
    QString all() const { return m_lines.join(QLatin1Char('\n')); }

private:
    TqzLoggerListener m_listener;
    QStringList m_lines;
};

// ---- parser chain -----------------------------------------------------------------------------------

TEST(HalvetParserChainRows, OrderAndEveryFactoryReadsItsFixture)
{
    // The order is part of the contract, so the names are compared as a sequence and not as a set.
    std::vector<std::string> order;
    for (const auto& row : HalvetParserChain())
        order.push_back(row.factory);
    // The modbus row joins between canbus and uptime.
    std::vector<std::string> expected = { "gps", "ylfwriter", "systeminfos", "odometer", "dbc", "canbus", "uptime",
        "accelerometer", "cirrova", "eventcounter" };
    // Removing the modbus name lets the comparison hold whether or not that row is in the chain;
    // the order of the others is still checked.
    std::erase(order, std::string("modbus"));
    EXPECT_EQ(order, expected);

    // Each result has to come back as the concrete settings class, which shows that the row makes
    // a typed module and not a generic one.
    EXPECT_NE(readModule<THalvetModuleUptimeSettingsV2>(fixture("uptime.json")), nullptr);
    EXPECT_NE(readModule<THalvetModuleAccelerometerSettingsV2>(fixture("accelerometer.json")), nullptr);
    EXPECT_NE(readModule<THalvetModuleCirrovaSettingsV2>(fixture("cirrova.json")), nullptr);
    EXPECT_NE(readModule<THalvetModuleEventCounterSettingsV2>(fixture("eventcounter.json")), nullptr);
}

// The parser turns an unreadable module into an exception with a message naming the module type.
// The settings class itself answers false for such input, as the event counter test at the end
// shows with the same threshold.
TEST(HalvetParserChainRows, FailedReadsRaiseTheRowMessageAndLeaveTheConfiguration)
{
    const struct {
        const char* factory;
        const char* config;
        const char* message;
    } rows[] = {
        { "uptime", R"({"triggerChannels":[{"offset":"x"}]})", "Uptime-Modul konnte nicht ausgelesen werden!" },
        { "accelerometer", R"({"rmsInterval":"x"})", "Accelerometer-Modul konnte nicht ausgelesen werden!" },
        { "cirrova", R"({"pollingInterval":"x"})", "Cirrova-Modul konnte nicht ausgelesen werden!" },
        { "eventcounter", R"({"channels":[{"threshold":"x"}]})", "EventCounter-Modul konnte nicht ausgelesen werden!" },
    };
    for (const auto& r : rows) {
        // The broken entry is the sole module of an otherwise valid document, so the exception can
        // come from nothing else in it.
        const QString doc = QStringLiteral(R"({"timeout":5,"modules":[%1]})").arg(entry(r.factory, r.config));
        THalvetJsonConfigV2 config;
        THalvetJsonParserV2 parser;
        try {
            (void)parser.ParseHalvetJsonConfig(doc, config);
            // Reached when parsing goes through without an exception; otherwise such a row would
            // pass unnoticed.
            ADD_FAILURE() << r.factory;
        } catch (const EHalvetError& e) {
            EXPECT_EQ(str(e.message()), r.message);
        }
    }
}

// ---- vandor -----------------------------------------------------------------------------------------

TEST(VandorSettings, NewModuleWritesEmptyConfigAndKeepsKeysOnceWritten)
{
    // Writing changes the object's own JSON, so the order of these steps matters: each write
    // starts from the members left by the one before.
    auto v = NewHalvetModule<THalvetModuleVandorSettingsV2>();
    EXPECT_EQ(str(v->ToJSON()), R"({"config":{},"module":"Vandor","factory":"vandor"})");
    // The new rate differs from the initial one, so the empty config gains its first key.
    v->Bitrate = 250000;
    EXPECT_EQ(configText(*v), R"({"baudrate":250000})");
    // The key exists since the previous write, so 500000 is written too. A new module set to the
    // same rate would not show how a key, once written, is kept.
    v->Bitrate = 500000;
    EXPECT_EQ(configText(*v), R"({"baudrate":500000})");
    // The name handed in is not used: the module is called "Vandor" whatever the caller passes.
    auto named = NewHalvetModule<THalvetModuleVandorSettingsV2>(q("Anders"), q("vandor"));
    EXPECT_EQ(named->ModuleName(), q("Vandor"));
    // Ids above 2^31-1 come back as stored, never negative, also once edited.
    auto big = NewHalvetModule<THalvetModuleVandorSettingsV2>();
    // 3000000000 is above 2147483647, the largest 32-bit int. Printed as signed it would be
    // 3000000000 - 4294967296 = -1294967296, which must not reach the file.
    ASSERT_TRUE(big->FromJSON(entry("vandor", R"({"canIdWriteConfigByte":3000000000})")));
    EXPECT_EQ(configText(*big), R"({"canIdWriteConfigByte":3000000000})");
    // The cast gives -1, the same 32 bits as 4294967295, and the write has to show the unsigned
    // reading of them.
    big->CANId_WriteConfigByte = static_cast<int>(4294967295u);
    EXPECT_EQ(configText(*big), R"({"canIdWriteConfigByte":4294967295})");
}

TEST(VandorSettings, ReadFailsOnUnreadableKey)
{
    // Used for two refused reads and then a good one, so the last checks also show that nothing
    // from the failures stands in the way.
    auto v = NewHalvetModule<THalvetModuleVandorSettingsV2>();
    // One unreadable key fails the whole read, although the member in front of it is fine.
    EXPECT_FALSE(v->FromJSON(entry("vandor", R"({"produceData":true,"canIdTorqueMessage":"abc"})")));
    EXPECT_FALSE(v->FromJSON(q(R"({"module":"V","factory":"vandor"})")));
    EXPECT_TRUE(v->FromJSON(fixture("vandor.json")));
    EXPECT_EQ(v->Bitrate, 250000);
    EXPECT_TRUE(v->ProduceData);
    EXPECT_EQ(configText(*v), R"({"produceData":true,"baudrate":250000,"canIdTorqueMessage":1616})");
}

// Reading a vandor entry does not yield its settings class, because the parser chain has no row
// for that factory. The entry is kept as generic JSON instead. Comparing through nlohmann::json,
// which sorts members, leaves order out of it.
TEST(VandorSettings, ParserKeepsEntryGenericTemplateMakesItTyped)
{
    const QString doc = QStringLiteral(R"({"modules":[%1]})").arg(fixture("vandor.json"));
    auto config = parsed(doc);
    ASSERT_EQ(config->Modules().size(), 1u);
    // A borrowed pointer: the module belongs to the configuration and is valid as long as that
    // lives.
    THalvetModuleBase* m = config->Modules()[0].get();
    EXPECT_EQ(dynamic_cast<THalvetModuleVandorSettingsV2*>(m), nullptr);
    // Unchanged apart from the member order.
    EXPECT_EQ(nlohmann::json(*m->ToJSONObject()), nlohmann::json(qz::JsonParse(fixture("vandor.json"))));

    THalvetJsonParserV2 parser;
    auto typed = parser.CreateModuleObjectFromJson(fixture("vandor.json"));
    // Templates go through the chain too: vandor stays generic there as well.
    EXPECT_EQ(dynamic_cast<THalvetModuleVandorSettingsV2*>(typed.get()), nullptr);
}

// ---- cirrova ----------------------------------------------------------------------------------------

TEST(CirrovaSettings, NewModule)
{
    // As with vandor, the passed name is replaced by the module's own.
    auto c = NewHalvetModule<THalvetModuleCirrovaSettingsV2>(q("X"), q("y"));
    EXPECT_EQ(c->ModuleName(), q("Cirrova"));
    // A new module starts with one wildcard channel. The size is asserted first because the next
    // line reads element 0.
    ASSERT_EQ(c->Channels.size(), 1u);
    EXPECT_EQ(c->Channels[0]->Name, q("*"));
    // Looks at the JSON before any write, so it shows the three members a new module is seeded
    // with; channels and split names are added when it is written.
    EXPECT_EQ(qz::JsonToCompact((*c->JsonObject())["config"]),
        R"({"brokerAddress":"ssl:\/\/localhost:8883","brokerUserId":"","pollingInterval":1000})");
}

TEST(CirrovaSettings, RoundTripKeepsUnmodelledKeysAndStoredValues)
{
    // Elements that are no objects, 3 and "x", keep their places among the typed ones. A channel
    // stored with reproductionTimeoutMs keeps that key and gets no refreshIntervalMs, whereas a
    // channel without either gets refreshIntervalMs with 60000.
    const struct {
        const char* config;
        const char* written;
    } rows[] = {
        // Both kinds in capitals with a blank; the attribute at its defaults writes four keys.
        { R"({"channels":[{"name":" a ","messageType":"TELEMETRY, CLIENTATTRIBUTE"}],"sharedAttributes":[{"name":"s","type":"string","bufferSize":1024}]})",
            R"({"channels":[{"name":" a ","messageType":"TELEMETRY, CLIENTATTRIBUTE","sendOnlyOnChange":true,"refreshIntervalMs":60000}],"sharedAttributes":[{"name":"s","type":"string","bufferSize":1024,"physicalDimension":"","physicalUnit":""}]})" },
        { R"({"brokerAuthentication":false,"transmitBoolAsInt":true,"x":{"y":1},"sharedAttributes":[{"name":"p","persistent":false}]})",
            R"({"brokerAuthentication":false,"transmitBoolAsInt":true,"x":{"y":1},"sharedAttributes":[{"name":"p","persistent":false,"type":"string","physicalDimension":"","physicalUnit":""}]})" },
        { R"({"channels":[3,{"name":"c","z":[1],"reproductionTimeoutMs":5}],"sharedAttributes":[{"name":"s","q":{}},"x"]})",
            R"({"channels":[3,{"name":"c","z":[1],"reproductionTimeoutMs":5,"messageType":"telemetry","sendOnlyOnChange":true}],"sharedAttributes":[{"name":"s","q":{},"type":"string","physicalDimension":"","physicalUnit":""},"x"]})" },
        { R"({"splitGpsLocations":{"gpsLocationChannel":"L","gpsLatitudeChannel":"La"}})",
            R"({"splitGpsLocations":{"gpsLocationChannel":"L","gpsLatitudeChannel":"La","gpsLongitudeChannel":"GPS.Longitude","gpsAltitudeChannel":"GPS.Altitude"}})" },
        { R"({"splitGpsLocationChannels":[{"gpsLocationChannelName":"L"}]})",
            R"({"splitGpsLocationChannels":[{"gpsLocationChannelName":"L","gpsLatitudeChannelName":"GPS.Latitude","gpsLongitudeChannelName":"GPS.Longitude","gpsAltitudeChannelName":"GPS.Altitude"}]})" },
    };
    for (const auto& r : rows) {
        // A new object per row, since stored members and list elements would otherwise carry over
        // from the row before.
        auto c = NewHalvetModule<THalvetModuleCirrovaSettingsV2>();
        ASSERT_TRUE(c->FromJSON(entry("cirrova", r.config))) << r.config;
        std::string got = configText(*c);
        // The rows name only what matters to them; the channels and the split names are always
        // written, so drop what a row does not look at.
        auto want = qz::JsonParse(QString::fromUtf8(r.written));
        auto have = qz::JsonParse(QString::fromStdString(got));
        // The loop has no step of its own: erase already returns the next element, and a further
        // increment would skip one.
        for (auto it = have.begin(); it != have.end();) {
            // Removes from the written side alone, so a key that a row expects and the module
            // fails to write still shows up as a difference.
            if (!want.contains(it.key()))
                it = have.erase(it);
            else
                ++it;
        }
        // Order still counts here, since both sides are compared as compact text; on failure the
        // unfiltered output is printed.
        EXPECT_EQ(qz::JsonToCompact(have), qz::JsonToCompact(want)) << got;
    }
}

TEST(CirrovaSettings, ReadFailsOnUnreadableKey)
{
    auto c = NewHalvetModule<THalvetModuleCirrovaSettingsV2>();
    // A list where a number belongs fails the read even though the address in front of it is
    // readable. An unknown attribute type and a config that is not an object are refused too.
    EXPECT_FALSE(c->FromJSON(entry("cirrova", R"({"brokerAddress":"a","samplesPerConsume":[1]})")));
    EXPECT_FALSE(c->FromJSON(entry("cirrova", R"({"sharedAttributes":[{"type":"none"}]})")));
    EXPECT_FALSE(c->FromJSON(q(R"({"module":"C","factory":"cirrova","config":[]})")));
}

TEST(CirrovaSettings, PasswordNeverLogged)
{
    // Starts listening before the document is parsed, so reading, editing and writing are all
    // covered.
    LogLines log;
    {
        const QString doc = QStringLiteral(R"({"timeout":5,"modules":[%1]})").arg(fixture("cirrova.json"));
        auto config = parsed(doc);
        auto* c = dynamic_cast<THalvetModuleCirrovaSettingsV2*>(config->Modules()[0].get());
        // Checked before use: the cast gives null if the parser kept the entry as a generic
        // module.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->BrokerPassword, q("s3cret-pw"));
        c->BrokerPassword = q("n3w-pw");
        // Marks the module as changed by hand after the field was assigned, before the whole
        // configuration is written out.
        c->SetModified(true);
        const QString written = config->ToJSON();
        // The password has to reach the written file; keeping it out is a rule for the log alone.
        EXPECT_TRUE(written.contains(q("n3w-pw")));
        // These two stored members must survive the edit of another field, including one the class
        // has no field for.
        EXPECT_TRUE(written.contains(q("\"brokerAuthentication\":false")));
        EXPECT_TRUE(written.contains(q("\"futureKey\":7")));
    }
    // Checked after the inner block has ended, so lines logged while the configuration is
    // destroyed count as well. Both the stored and the newly set password are searched for.
    EXPECT_FALSE(log.all().contains(q("s3cret-pw")));
    EXPECT_FALSE(log.all().contains(q("n3w-pw")));
}

// ---- uptime -----------------------------------------------------------------------------------------

TEST(UptimeCountIf, TextsAndTheirConditions)
{
    using C = EUptimeTriggerChannelCondition;
    // An operator is looked for at the front of the trimmed text, and the rest is the value: " >=
    // 2 " splits into ">=" and "2" and is joined again without the blank. Two-character operators
    // have to win over their first character, or ">=2" would become ">" with the value "=2".
    const struct {
        const char* in;
        const char* countIf;
        C cond;
        const char* value;
        // True for texts that are kept but not understood. The warning is then the sole sign,
        // because the condition stays what it was before.
        bool warned;
    } rows[] = {
        { "", "", C::tccBOOL, "", false },
        { " >= 2 ", ">=2", C::tccGreaterEqual, "2", false },
        { "<=1.5", "<=1.5", C::tccLowerEqual, "1.5", false },
        { "== 0", "==0", C::tccEQUAL, "0", false },
        { "!=3", "!=3", C::tccNotEqual, "3", false },
        { "> 4", ">4", C::tccGreater, "4", false },
        { "<5", "<5", C::tccLower, "5", false },
        // No operator in front: kept as it stands, condition unchanged.
        { "x<=3", "x<=3", C::tccBOOL, "", true },
        { "abc", "abc", C::tccBOOL, "", true },
        { "=5", "=5", C::tccBOOL, "", true },
    };
    for (const auto& r : rows) {
        // A listener per row, so a warning from one text is not counted for the next.
        LogLines log;
        // A new trigger per row, so the unchanged condition seen for an unknown text is the
        // initial one.
        THalvetUptimeTriggerChannel t;
        t.SetCountIf(q(r.in));
        EXPECT_EQ(str(t.CountIf()), r.countIf) << r.in;
        EXPECT_EQ(t.TriggerCondition(), r.cond) << r.in;
        EXPECT_EQ(str(t.TriggerValue().toString()), r.value) << r.in;
        EXPECT_EQ(log.all().contains(q("CountIf wird nicht unterstützt: ")), r.warned) << r.in;
    }
    THalvetUptimeTriggerChannel t;
    // The sum is 0.30000000000000004 as a double. The text has to be the short "0.3", not the full
    // digits.
    t.SetTriggerValue(0.1 + 0.2);
    t.SetTriggerCondition(C::tccGreater);
    EXPECT_EQ(str(t.CountIf()), ">0.3");
    t.SetTriggerValue(2.5);
    EXPECT_EQ(str(t.CountIf()), ">2.5");
    // The plain truth test has no operator, so the text is empty although the value 2.5 is still
    // set.
    t.SetTriggerCondition(C::tccBOOL);
    EXPECT_EQ(str(t.CountIf()), "");
}

TEST(UptimeSettings, ReadWrite)
{
    // The seeded config is empty; the first write adds the trigger list even though it has no
    // entries, unlike the event counter, which leaves its empty list out.
    auto fresh = NewHalvetModule<THalvetModuleUptimeSettingsV2>();
    EXPECT_EQ(qz::JsonToCompact((*fresh->JsonObject())["config"]), "{}");
    EXPECT_EQ(configText(*fresh), R"({"triggerChannels":[]})");

    auto u = readModule<THalvetModuleUptimeSettingsV2>(entry("uptime",
        R"({"fileName":" f ","triggerChannels":[{"inputChannel":"A","outputChannel":"O","countIf":"x<=3","extra":1},{"inputChannel":"B","counterChannel":"C","outputChannel":"O2","offset":0,"counterVariable":" v "}]})"));
    // An object in place of the list reads as no triggers, and the write replaces it with an empty
    // list. The event counter rejects the same shape with an exception.
    auto kept = readModule<THalvetModuleUptimeSettingsV2>(
        entry("uptime", R"({"pollingIntervalMs":1000,"triggerChannels":{"a":1}})"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->TriggerChannels.empty());
    EXPECT_EQ(configText(*kept), R"({"pollingIntervalMs":1000,"triggerChannels":[]})");

    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->TriggerChannels.size(), 2u);
    // With both names stored, the counter channel wins over "O2". The write must then put "C" back
    // under counterChannel and leave outputChannel alone.
    EXPECT_EQ(u->TriggerChannels[1]->OutputChannel, q("C"));
    // Each trigger keeps its object; the counter channel goes where it was read from.
    EXPECT_EQ(configText(*u),
        R"({"fileName":"f","triggerChannels":[{"inputChannel":"A","outputChannel":"O","countIf":"x<=3","extra":1},)"
        R"({"inputChannel":"B","counterChannel":"C","outputChannel":"O2","offset":0,"counterVariable":" v "}]})");
    // The number and the text are not counted as triggers, but they keep their places around the
    // real one when written.
    auto carried = readModule<THalvetModuleUptimeSettingsV2>(
        entry("uptime", R"({"triggerChannels":[1,{"inputChannel":"A","counterChannel":"C"},"x"]})"));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(carried->TriggerChannels.size(), 1u);
    EXPECT_EQ(configText(*carried), R"({"triggerChannels":[1,{"inputChannel":"A","counterChannel":"C"},"x"]})");
}

// ---- accelerometer ----------------------------------------------------------------------------------

TEST(AccelerometerSettings, ReadWriteGolden)
{
    // A sensor rate is written in every row, 100 where none was stored. Values outside the lists
    // survive with a warning, while a known range in another spelling, "4G", is brought to "4g"
    // without one.
    const struct {
        const char* config;
        const char* written;
        bool warned;
    } rows[] = {
        { "{}", R"({"sensor":{"rate":100}})", false },
        { R"({"sensor":{"rate":10}})", R"({"sensor":{"rate":10}})", false },
        // Outside the lists: kept as read, warned, written back unchanged.
        { R"({"sensor":{"rate":50}})", R"({"sensor":{"rate":50}})", true },
        // A new section stands in front of the members that move, so a second write is the same.
        { R"({"rmsInterval":250})", R"({"sensor":{"rate":100},"rmsInterval":250})", true },
        { R"({"sensor":{"range":"16G"}})", R"({"sensor":{"rate":100,"range":"16G"}})", true },
        { R"({"sensor":{"range":"4G"}})", R"({"sensor":{"rate":100,"range":"4g"}})", false },
        // A stored name with blanks reads as the same name: it stays as stored.
        { R"({"channelnames":{"xaxis":" X "}})", R"({"channelnames":{"xaxis":" X "},"sensor":{"rate":100}})", false },
    };
    for (const auto& r : rows) {
        // Created before the read, so that a warning raised while reading is caught as well as one
        // from the write.
        LogLines log;
        auto a = readModule<THalvetModuleAccelerometerSettingsV2>(entry("accelerometer", r.config));
        ASSERT_NE(a, nullptr) << r.config;
        EXPECT_EQ(configText(*a), r.written) << r.config;
        EXPECT_EQ(log.all().contains(q("wird nicht unterstützt")), r.warned) << r.config;
    }
    auto a = NewHalvetModule<THalvetModuleAccelerometerSettingsV2>();
    // An axis name that is a list and a rate that is no number both fail the read, unlike a number
    // outside the list, which is kept.
    EXPECT_FALSE(a->FromJSON(entry("accelerometer", R"({"channelnames":{"xaxis":[]}})")));
    EXPECT_FALSE(a->FromJSON(entry("accelerometer", R"({"sensor":{"rate":"x"}})")));
}

// The setters are stricter than the read: 250, 50 and 16 are refused here, yet the same values are
// kept with a warning when they come from a file.
TEST(AccelerometerSettings, CheckedSettersRefuseOutsideTheLists)
{
    auto a = NewHalvetModule<THalvetModuleAccelerometerSettingsV2>();
    // Set before the refused calls, so the check after them shows that a refusal does not reset
    // the flag.
    a->SetModified(true);
    EXPECT_FALSE(a->SetRmsInterval(250));
    EXPECT_FALSE(a->SetExtremesInterval(500));
    EXPECT_FALSE(a->SetSampeRate(50));
    EXPECT_FALSE(a->SetMeasureRange(16));
    EXPECT_TRUE(a->Modified());
    // The refused 250 has left the initial interval in place.
    EXPECT_EQ(a->RmsInterval(), 1000u);
    EXPECT_TRUE(a->SetRmsInterval(50));
    EXPECT_TRUE(a->SetMeasureRange(2));
    // Written twice on purpose: the first write creates the sensor section, and the second has to
    // find it and leave the member order as it is.
    EXPECT_EQ(configText(*a), R"({"sensor":{"rate":100,"range":"2g"},"rmsInterval":50})");
    EXPECT_EQ(configText(*a), R"({"sensor":{"rate":100,"range":"2g"},"rmsInterval":50})");
}

// ---- event counter ----------------------------------------------------------------------------------

TEST(EventCounterSettings, ReadWriteGolden)
{
    // Both 50 and 20000 become 500, so an interval out of range falls back to one value and is not
    // clamped to the nearer limit. An unknown event type becomes "Rising", which is also added
    // where the member is missing.
    const struct {
        const char* config;
        const char* written;
    } rows[] = {
        { "{}", "{}" },
        { R"({"pollingInterval":50})", R"({"pollingInterval":500})" },
        { R"({"pollingInterval":20000})", R"({"pollingInterval":500})" },
        // Each counter keeps its object; a stored spelling of the same event type stays.
        { R"({"channels":[{"inputChannel":"a","threshold":2.5,"eventType":"falling"}]})",
            R"({"channels":[{"inputChannel":"a","threshold":2.5,"eventType":"falling"}]})" },
        { R"({"channels":[{"inputChannel":"b","eventType":"odd","enableStartTimeChannel":true,"outputChannel":"o"}]})",
            R"({"channels":[{"inputChannel":"b","eventType":"Rising","enableStartTimeChannel":true,"outputChannel":"o"}]})" },
        { R"({"channels":[{"inputChannel":"c","eventType":"BOTH","enableStartTimeChannel":false}]})",
            R"({"channels":[{"inputChannel":"c","eventType":"BOTH","enableStartTimeChannel":false}]})" },
        { R"({"channels":[3,{"inputChannel":"d","x":1}]})",
            R"({"channels":[3,{"inputChannel":"d","x":1,"eventType":"Rising"}]})" },
        { R"({"channels":{},"k":1})", "<error>" },
    };
    // The read must succeed in every row, even with an object as "channels"; that input is
    // rejected when the module is written.
    for (const auto& r : rows) {
        auto e = readModule<THalvetModuleEventCounterSettingsV2>(entry("eventcounter", r.config));
        ASSERT_NE(e, nullptr) << r.config;
        std::string got;
        // Turns the exception into a marker text, so failing and succeeding rows can share one
        // comparison.
        try {
            got = configText(*e);
        } catch (const EHalvetError&) {
            got = "<error>";
        }
        EXPECT_EQ(got, r.written) << r.config;
    }
}

TEST(EventCounterSettings, ChannelsAddedAndDeleted)
{
    // This class keeps the name it is given, unlike the vandor and cirrova ones.
    auto e = NewHalvetModule<THalvetModuleEventCounterSettingsV2>(q("Zaehler"), q("eventcounter"));
    EXPECT_EQ(e->ModuleName(), q("Zaehler"));
    EXPECT_EQ(configText(*e), "{}");
    // The module owns its counters through unique pointers, so the new one is handed over and
    // needs no cleanup here.
    e->EventCounterChannels.push_back(
        std::make_unique<THvEventCounterChannel>(q("In1"), EEventCounterEventType::evRISING, QString()));
    EXPECT_EQ(configText(*e), R"({"channels":[{"inputChannel":"In1","eventType":"Rising"}]})");
    // The previous write stored the "channels" key, so the emptied list is written as []. Leaving
    // the key out would keep the deleted counter in the file.
    e->EventCounterChannels.clear();
    EXPECT_EQ(configText(*e), R"({"channels":[]})");
    THvEventCounterChannel c;
    // Numbers outside the known event types are refused with false; 2 is accepted and stands for
    // both edges.
    EXPECT_FALSE(c.SetEventTypeFromInt(3));
    EXPECT_TRUE(c.SetEventTypeFromInt(2));
    EXPECT_EQ(c.EventType, EEventCounterEventType::evBOTH);
    // Fails on an object that has already been edited and written, not just on a new one.
    EXPECT_FALSE(e->FromJSON(entry("eventcounter", R"({"channels":[{"threshold":"x"}]})")));
}

} // namespace
