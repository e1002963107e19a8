// The configuration document, the parser and its text edits, the reply parsers and the errors.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

#include "base/qzDateTime.h"

namespace {

using namespace halvettest;

// Decodes the literal as UTF-8, so an escaped byte such as the 0x7F in the DEL row reaches the
// parser as the character it stands for.
QString q(const char* s)
{
    return QString::fromUtf8(s);
}

// Each row is checked three ways: the input gives the expected text, a second write of the same
// object gives that text again, and the expected text, read as input, comes back unchanged. The
// last check makes every out value double as a second test input, so an out value must itself be
// in the writer's form.
TEST(HalvetConfig, WriterGoldens)
{
    struct Row {
        const char* name;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        // Written into the document as read: members keep their places, nothing is dropped.
        { "plugins without a module kept", R"({"plugins":["canbus","dbc"],"timeout":5000,"modules":[]})",
            R"({"plugins":["canbus","dbc"],"timeout":5000,"modules":[]})" },
        { "log members kept, stored spelling kept",
            R"({"timeout":1,"log":{"loggingtype":"console","filepath":"/sdi/log/","other":1}})",
            R"({"timeout":1,"log":{"loggingtype":"console","filepath":"\/sdi\/log\/","other":1},"plugins":[],"modules":[]})" },
        { "unknown logging type kept", R"({"log":{"loggingtype":"syslog","facility":"local0"}})",
            R"({"log":{"loggingtype":"syslog","facility":"local0"},"plugins":[],"timeout":10000,"modules":[]})" },
        { "log without a logging type gets none", R"({"log":{"filepath":null}})",
            R"({"log":{"filepath":null},"plugins":[],"timeout":10000,"modules":[]})" },
        { "device_specific beside device_based kept",
            R"({"device_specific":{"a":1},"device_based":{"b":[2.5,"\u00e4"]}})",
            R"({"device_specific":{"a":1},"device_based":{"b":[2.5,"\u00E4"]},"plugins":[],"timeout":10000,"modules":[]})" },
        { "device_specific alone", R"({"device_specific":{"a":{}}})",
            R"({"device_specific":{"a":{}},"plugins":[],"timeout":10000,"modules":[]})" },
        { "timeout null gives the default", R"({"timeout":null})", R"({"timeout":10000,"plugins":[],"modules":[]})" },
        { "timeout as text kept", R"({"timeout":"500"})", R"({"timeout":"500","plugins":[],"modules":[]})" },
        { "other top-level members and non-object modules kept", R"({"x":1,"modules":[1,"two"]})",
            R"({"x":1,"modules":[1,"two"],"plugins":[],"timeout":10000})" },
        { "b, A, c in stored order; plugin spelling of the first module",
            R"({"modules":[{"module":"b","factory":"Vandor","config":{}},)"
            R"({"module":"A","factory":"vandor","config":{"k":"/"}},{"module":"c","factory":"x","config":{}}]})",
            R"({"modules":[{"config":{},"module":"b","factory":"Vandor"},{"config":{"k":"\/"},"module":"A",)"
            R"("factory":"vandor"},{"config":{},"module":"c","factory":"x"}],"plugins":["Vandor","x"],"timeout":10000})" },
        { "non-object module elements stay where they stood",
            R"({"plugins":["x"],"modules":[null,{"module":"m","factory":"x"},[1],{"module":"n","factory":"x"},7]})",
            R"({"plugins":["x"],"modules":[null,{"module":"m","factory":"x"},[1],{"module":"n","factory":"x"},7],)"
            R"("timeout":10000})" },
        { "generic entry without config passes through", R"({"modules":[{"factory":"candbc","module":"m","z":[]}]})",
            R"({"modules":[{"z":[],"module":"m","factory":"candbc"}],"plugins":["candbc"],"timeout":10000})" },
        { "numbers kept exactly",
            R"({"timeout":100,"x":[0.30000000000000004,3.141592653589793,1.0,-0.0,1.7976931348623157E308,5e-324]})",
            R"({"timeout":100,"x":[0.30000000000000004,3.141592653589793,1.0,-0.0,1.7976931348623157e308,5e-324],)"
            R"("plugins":[],"modules":[]})" },
        { "DEL unescaped", "{\"x\":\"a\x7F\"}", "{\"x\":\"a\x7F\",\"plugins\":[],\"timeout\":10000,\"modules\":[]}" },
    };
    for (const Row& r : rows) {
        // A fresh configuration for each row keeps members carried over from an earlier row out of
        // the result.
        auto config = parsed(q(r.in));
        const std::string first = str(config->ToJSON());
        EXPECT_EQ(first, r.out) << r.name;
        // Writing also completes the plugin list and the missing members. The second call shows
        // that this happens once and does not append them again.
        EXPECT_EQ(str(config->ToJSON()), first) << r.name << " (written twice)";
        // Text already in the writer's form comes back byte-equal.
        EXPECT_EQ(str(parsed(q(r.out))->ToJSON()), r.out) << r.name << " (read back)";
    }
}

// Traces one plugin list through deletions and additions. It starts as configautoload, canbus,
// gps, dbc. The entries configautoload and dbc have no module at first and still stay, since only
// a factory that lost its last module is taken out. That removes gps, and vandor joins at the end.
TEST(HalvetConfig, PluginListKeptMinusDeletedPlusNew)
{
    auto config = parsed(
        q(R"({"plugins":["configautoload","canbus","gps","dbc"],"modules":[)"
          R"({"module":"Can0","factory":"canbus","config":{}},{"module":"Can1","factory":"canbus","config":{}},)"
          R"({"module":"Gps","factory":"gps","config":{}}]})"));
    // The modules are erased straight from the vector, without a call that tells the configuration
    // which factory went. The written plugin list must therefore come from comparing what was
    // there with what is left.
    auto& modules = config->Modules();
    // The second canbus module goes: its factory stays for the first; the gps goes with its last
    // module; a new dbc module finds its factory listed; a new vandor module appends its factory.
    modules.erase(modules.begin() + 2);
    // Index 2 went first, so Can1 is still at index 1. In the other order Gps would have moved to
    // index 1 and the next erase would run past the intended element.
    modules.erase(modules.begin() + 1);
    std::unique_ptr<THalvetModuleBase> dbc = NewHalvetModule<THalvetModuleDBCV2>();
    // The pointer is declared as the base type because AddNewModul takes it by reference and
    // empties it on success; a temporary or a pointer to the derived type would not bind.
    ASSERT_TRUE(config->AddNewModul(dbc));
    std::unique_ptr<THalvetModuleBase> vandor = NewHalvetModule<THalvetModuleBase>(q("V"), q("vandor"));
    ASSERT_TRUE(config->AddNewModul(vandor));
    // Reading the text back lets the test look at the plugins and the module order alone, whatever
    // the other members look like.
    const THalvetJson doc = qz::JsonParse(config->ToJSON());
    EXPECT_EQ(qz::JsonToCompact(doc["plugins"]), R"(["configautoload","canbus","dbc","vandor"])");
    ASSERT_EQ(doc["modules"].size(), 3u);
    EXPECT_EQ(doc["modules"][0]["module"], "Can0");
    // No name was given for this module, so it carries the default name of its class.
    EXPECT_EQ(doc["modules"][1]["module"], "Dbc");
    EXPECT_EQ(doc["modules"][2]["module"], "V");
}

// Without a stored plugin list the writer builds one from the modules: canbus, CANBUS and dbc give
// two entries, in the order of first use and in the spelling of the first module.
TEST(HalvetConfig, TwoCanbusAndOneDbcGiveTwoPlugins)
{
    auto config
        = parsed(q(R"({"modules":[{"module":"c1","factory":"canbus","config":{}},)"
                   R"({"module":"c2","factory":"CANBUS","config":{}},{"module":"d","factory":"dbc","config":{}}]})"));
    ASSERT_EQ(config->Modules().size(), 3u);
    EXPECT_NE(dynamic_cast<THalvetModuleCanBusV2*>(config->Modules()[1].get()), nullptr); // "CANBUS" is canbus
    const THalvetJson doc = qz::JsonParse(config->ToJSON());
    EXPECT_EQ(qz::JsonToCompact(doc["plugins"]), R"(["canbus","dbc"])");
    // The list held by the object matches the written one once ToJSON has run.
    EXPECT_EQ(config->Plugins(), QStringList({ q("canbus"), q("dbc") }));
    // Both CAN modules are returned in stored order; the dbc module is not a dispatcher and is
    // left out.
    const auto fmds = config->GetFastMessageDispatchModules();
    ASSERT_EQ(fmds.size(), 2u);
    EXPECT_EQ(fmds[0]->ModuleName(), q("c1"));
    EXPECT_EQ(fmds[1]->ModuleName(), q("c2"));
    EXPECT_EQ(fmds[0]->ParentConfig(), config.get());
}

// Covers the two outcomes of adding a module: a name already taken is made unique with a two-digit
// suffix, while a second systeminfos, gps or ylf writer module is refused because a configuration
// holds at most one of each.
TEST(HalvetConfig, AddNewModulRenamesAndRefusesSecondSingleInstances)
{
    THalvetJsonConfigV2 config;
    std::unique_ptr<THalvetModuleBase> m = NewHalvetModule<THalvetModuleCanBusV2>();
    ASSERT_TRUE(config.AddNewModul(m));
    // Success moves ownership into the configuration, so the caller's pointer is empty and can be
    // filled again for the next module.
    EXPECT_EQ(m, nullptr);
    m = NewHalvetModule<THalvetModuleCanBusV2>();
    ASSERT_TRUE(config.AddNewModul(m));
    m = NewHalvetModule<THalvetModuleCanBusV2>();
    ASSERT_TRUE(config.AddNewModul(m));
    // All three modules start with the same default name. The first keeps it, the second gets 01
    // and the third 02.
    EXPECT_EQ(config.Modules()[1]->ModuleName(), q("canbus01"));
    EXPECT_EQ(config.Modules()[2]->ModuleName(), q("canbus02"));
    EXPECT_EQ(config.Modules()[2]->ParentConfig(), &config);

    // The first module of each of these types is accepted; the same types are then offered again
    // as new objects.
    std::unique_ptr<THalvetModuleBase> single[] = { NewHalvetModule<THalvetModuleSystemInfosV2>(),
        NewHalvetModule<THalvetModuleGpsV2>(), NewHalvetModule<THalvetModuleYlfWriterSettingsV2>() };
    for (auto& s : single)
        ASSERT_TRUE(config.AddNewModul(s));
    std::unique_ptr<THalvetModuleBase> again[] = { NewHalvetModule<THalvetModuleSystemInfosV2>(),
        NewHalvetModule<THalvetModuleGpsV2>(), NewHalvetModule<THalvetModuleYlfWriterSettingsV2>() };
    for (auto& s : again) {
        EXPECT_FALSE(config.AddNewModul(s)) << str(s->Factory());
        EXPECT_NE(s, nullptr); // the caller keeps it
    }
    // The overload that takes JSON text refuses an object without module and factory, and adds
    // nothing.
    EXPECT_FALSE(config.AddNewModul(q("{}")));
    // Three canbus modules and three single ones make six, so none of the four refused calls left
    // an entry behind.
    EXPECT_EQ(config.Modules().size(), 6u);
    EXPECT_TRUE(config.ContainsModuleType<THalvetModuleGpsV2>());
    // Module names are compared without case, so canbus01 is found as CANBUS01.
    EXPECT_TRUE(config.ModuleNameExists(q("CANBUS01")));
}

// Parsing writes into an existing configuration, so it has to be all or nothing: an error in the
// last module must not leave an earlier timeout, plugin list or module of the failed text behind.
TEST(HalvetConfig, ParseErrorsLeaveTheConfigurationAsItWas)
{
    // Every section holds a value other than its default, so a section that was reset or partly
    // replaced shows up in the comparison.
    const QString good = q(R"({"plugins":["p"],"timeout":7,"log":{"loggingtype":"both","filepath":"/x"},)"
                           R"("device_based":{"d":1},"modules":[{"module":"Can","factory":"canbus","config":{}}]})");
    struct Row {
        const char* name;
        const char* text;
        const char* message; // empty: any EHalvetError
    };
    // Several rows put valid content before the bad part, such as a timeout of 1, a plugin list
    // with q, or the good module Can2 ahead of the broken gps entry. A parser that stored values
    // as it went along would fail on these.
    const Row rows[] = {
        { "modules not an array", R"({"timeout":1,"modules":{}})", "" },
        { "entry without factory", R"({"plugins":["q"],"modules":[{"module":"a","config":{}}]})", "" },
        { "entry without module", R"({"modules":[{"factory":"a","config":{}}]})", "" },
        { "gps port as text",
            R"({"modules":[{"module":"Can2","factory":"canbus","config":{}},)"
            R"({"module":"g","factory":"gps","config":{"port":"abc"}}]})",
            "Gps-Modul konnte nicht ausgelesen werden!" },
        { "dbc without config", R"({"modules":[{"module":"d","factory":"dbc"}]})",
            "Config Value wurde nicht in JSON-Struktur gefunden!" },
        { "odometer timeout as text", R"({"modules":[{"module":"o","factory":"odometer","config":{"timeoutMs":"x"}}]})",
            "Odometer-Modul Einstellungen konnten nicht gelesen werden!" },
        { "plugins not an array", R"({"plugins":"canbus"})", "" },
        { "log not an object", R"({"log":[]})", "" },
        { "device section not an object", R"({"device_specific":5})", "" },
        { "canbus bitrate not a number", R"({"modules":[{"module":"c","factory":"canbus","config":{"bitrate":true}}]})",
            "" },
        { "not an object at all", R"([1,2])", "" },
        { "duplicate partition",
            R"({"modules":[{"module":"s","factory":"systeminfos","config":{"filesystem":)"
            R"({"partitions":[{"name":"a","partition":"1"},{"name":"a","partition":"2"}]}}}]})",
            "" },
    };
    for (const Row& r : rows) {
        auto config = parsed(good);
        // This write also adds canbus to the plugin list, because the module Can uses it. That is
        // why the list is expected as p, canbus further down although the text names only p.
        const std::string before = str(config->ToJSON());
        THalvetJsonParserV2 parser;
        // Caught by hand because the message is compared as well. Only EHalvetError is accepted;
        // an exception of another type leaves the loop and fails the test.
        try {
            (void)parser.ParseHalvetJsonConfig(q(r.text), *config);
            ADD_FAILURE() << r.name << ": no error";
        } catch (const EHalvetError& e) {
            // An empty message means that the wording is not fixed for this row, only the type of
            // the error.
            if (*r.message) {
                EXPECT_EQ(str(e.message()), r.message) << r.name;
            }
        }
        EXPECT_EQ(str(config->ToJSON()), before) << r.name;
        EXPECT_EQ(config->Plugins(), QStringList({ q("p"), q("canbus") })) << r.name;
        ASSERT_EQ(config->Modules().size(), 1u) << r.name;
        // The surviving module must still point at this configuration, not at a temporary one used
        // during the failed parse.
        EXPECT_EQ(config->Modules()[0]->ParentConfig(), config.get());
    }
    // Text that is no JSON: false, nothing changed.
    auto config = parsed(good);
    THalvetJsonParserV2 parser;
    // Broken JSON syntax is reported by the return value, while well-formed JSON with wrong
    // content throws. Callers have to handle both.
    EXPECT_FALSE(parser.ParseHalvetJsonConfig(q("{\"modules\":"), *config));
    EXPECT_EQ(config->Modules().size(), 1u);
}

// Feeds several texts into one configuration. A section that a text lacks keeps its earlier value,
// while a plugin list that is present replaces the old one.
TEST(HalvetConfig, GoodParseCarriesPluginsTimeoutLogAndDeviceSection)
{
    THalvetJsonConfigV2 config;
    config.Plugins() = QStringList({ q("old") });
    THalvetJsonParserV2 parser;
    ASSERT_TRUE(parser.ParseHalvetJsonConfig(
        q(R"({"timeout":5,"log":{"loggingtype":"file","filepath":"/l"},"device_specific":{"a":1}})"), config));
    // A text with a plugin list replaces the carried one (a second read of the same device must not
    // double it); a text without one carries it.
    ASSERT_TRUE(parser.ParseHalvetJsonConfig(q(R"({"plugins":["new"],"modules":[]})"), config));
    EXPECT_EQ(config.Plugins(), QStringList({ q("new") }));
    ASSERT_TRUE(parser.ParseHalvetJsonConfig(q(R"({"plugins":["new"],"modules":[]})"), config));
    EXPECT_EQ(config.Plugins(), QStringList({ q("new") }));
    // A module without config is accepted here because no special class belongs to the factory y;
    // for dbc the same gap is an error.
    ASSERT_TRUE(parser.ParseHalvetJsonConfig(q(R"({"modules":[{"module":"x","factory":"y"}]})"), config));
    // The factory y is not listed yet, since the parser only carries the list. It joins when
    // ToJSON runs, as the expected text below shows.
    EXPECT_EQ(config.Plugins(), QStringList({ q("new") }));
    // Set by the first text alone and carried through the three later parses, none of which has a
    // timeout.
    EXPECT_EQ(config.Timeout(), 5);
    ASSERT_TRUE(config.HasLogType());
    EXPECT_EQ(config.LogType()->Filepath(), q("/l"));
    ASSERT_TRUE(config.HasDeviceBasedSpecificSection());
    // The last text's own member, modules, comes first. The carried sections follow as plugins,
    // timeout, log and device_specific.
    EXPECT_EQ(str(config.ToJSON()),
        R"({"modules":[{"module":"x","factory":"y"}],"plugins":["new","y"],"timeout":5,)"
        R"("log":{"loggingtype":"file","filepath":"\/l"},"device_specific":{"a":1}})");
}

TEST(HalvetConfig, CreateParserKnowsVersionsZeroAndTwo)
{
    // Versions 0 and 2 both yield a parser; a version outside the known ones throws instead of
    // returning null.
    EXPECT_NE(THalvetJsonParserFactory::CreateParser(0), nullptr);
    EXPECT_NE(THalvetJsonParserFactory::CreateParser(2), nullptr);
    try {
        (void)THalvetJsonParserFactory::CreateParser(3);
        ADD_FAILURE() << "no error";
    } catch (const EHalvetError& e) {
        EXPECT_EQ(str(e.message()), "Unbekannte Halvet Version! Parser Objekt kann nicht erstellt werden.");
    }
}

// These methods edit a configuration held as text. On success the text is replaced by the writer's
// form, even if nothing was removed: { "a" : "/" } becomes {"a":"\/"}. On false it stays exactly
// as passed in.
TEST(HalvetConfig, TextEdits)
{
    THalvetJsonParserV2 parser;
    struct Row {
        const char* name;
        int op; // 0 remove plugin, 1 add plugin, 2 remove module
        const char* arg;
        const char* in;
        bool result;
        const char* out;
    };
    // Plugin names match without case. Removing takes out one entry, the last match, so dbc,
    // canbus, dbc leaves dbc, canbus. Without a plugins member, removing succeeds but adding
    // returns false.
    const Row rows[] = {
        { "remove the last dbc only", 0, "DBC", R"({"plugins":["dbc","canbus","dbc"]})", true,
            R"({"plugins":["dbc","canbus"]})" },
        { "remove without plugins rewrites", 0, "dbc", R"({ "a" : "/" })", true, R"({"a":"\/"})" },
        { "remove from no JSON", 0, "dbc", R"({)", false, R"({)" },
        { "add a new one in lower case", 1, "GPS", R"({"plugins":["canbus"]})", true,
            R"({"plugins":["canbus","gps"]})" },
        { "add a known one", 1, "CanBus", R"({"plugins":["canbus"],"x":1.0})", true,
            R"({"plugins":["canbus"],"x":1.0})" },
        { "add without plugins", 1, "gps", R"({"x":1.0})", false, R"({"x":1.0})" },
        { "remove every module of the name", 2, "CAN",
            R"({"modules":[{"module":"can","factory":"canbus"},{"module":"g","factory":"gps"},)"
            R"({"module":"Can","factory":"canbus"},7]})",
            true, R"({"modules":[{"module":"g","factory":"gps"},7]})" },
        { "remove without modules", 2, "x", R"({"a":1})", false, R"({"a":1})" },
    };
    for (const Row& r : rows) {
        QString text = q(r.in);
        bool result = false;
        if (r.op == 0) {
            result = parser.RemoveFromPluginList(q(r.arg), text);
        } else if (r.op == 1) {
            result = parser.AddToPluginList(q(r.arg), text);
        } else {
            // The method takes a module object, so the row's argument becomes the name of a
            // throwaway module. CAN removes both can and Can, while the gps entry and the bare
            // number 7 stay.
            auto m = NewHalvetModule<THalvetModuleBase>(q(r.arg), q("canbus"));
            result = parser.RemoveModulInJSONConfig(*m, text);
        }
        EXPECT_EQ(result, r.result) << r.name;
        EXPECT_EQ(str(text), r.out) << r.name;
    }
    QString text = q(R"({"modules":[{"module":"a"}]})");
    auto m = NewHalvetModule<THalvetModuleBase>(q("a"), q("x"));
    // An entry with a name but no factory is malformed, which is an error and not a plain "not
    // found".
    EXPECT_THROW((void)parser.RemoveModulInJSONConfig(*m, text), EHalvetError);
}

// The reply parsers share a pattern: a reply that is no JSON or has the wrong outer type gives
// false, while an entry that is recognised but lacks a required member throws.
TEST(HalvetConfig, ReplyParsers)
{
    THalvetJsonParserV2 parser;
    THalvetModuleFactoryInstancePairList pairs;
    EXPECT_TRUE(parser.ParseModulesGet(q(R"({"Can":"canbus","GPS":"gps"})"), pairs));
    EXPECT_TRUE(parser.ParseModulesGet(q(R"({"Dbc":"dbc"})"), pairs)); // appends
    // Two pairs from the first reply and one from the second, in the order of the JSON members.
    // The parser appends, so a caller who wants a fresh list has to clear it first.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0]->InstanceName, q("Can"));
    EXPECT_EQ(pairs[0]->FactoryName, q("canbus"));
    EXPECT_EQ(pairs[1]->InstanceName, q("GPS"));
    EXPECT_FALSE(parser.ParseModulesGet(q(R"(["a"])"), pairs));
    EXPECT_FALSE(parser.ParseModulesGet(q("nope"), pairs));

    THalvetModuleInfosList infos;
    EXPECT_TRUE(parser.ParseModuleJsonStr(
        q(R"([{"name":"gps","description":"d","fileName":"libgps.so","version":3},{"x":1},5])"), infos));
    // The object without a name and the bare number are skipped without an error, which leaves one
    // entry.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->FileName, q("libgps.so"));
    EXPECT_EQ(infos[0]->Version.toUInt(), 3u);
    // This entry has a name and so counts as a module, but its fileName is missing.
    EXPECT_THROW(
        (void)parser.ParseModuleJsonStr(q(R"([{"name":"a","description":"d","version":1}])"), infos), EHalvetError);
    EXPECT_FALSE(parser.ParseModuleJsonStr(q(R"({})"), infos));

    THalvetChannelList channels;
    EXPECT_TRUE(parser.ParseDataInfosJsonStr(q(R"([{"name":"GPS.Speed","metaData":{"physicalunit":"km/h"},)"
                                               R"("dataType":"Boolean","bufferSize":16,"channelType":"TIMESTAMPED"}])"),
        channels));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0]->PhysicalUnit, q("km/h"));
    // Type names are matched without case and Boolean is accepted for hxBOOL.
    EXPECT_EQ(channels[0]->DataType, EHalvetDataType::hxBOOL);
    EXPECT_EQ(channels[0]->ChannelType, EHalvetChannelType::TIMESTAMPED);
    try {
        (void)parser.ParseDataInfosJsonStr(q(R"([{"name":"a","metaData":{"physicalunit":""},)"
                                             R"("dataType":"quad","bufferSize":1,"channelType":"singlevalue"}])"),
            channels);
        ADD_FAILURE();
    } catch (const EHalvetError& e) {
        EXPECT_EQ(str(e.message()), "Datentyp unbekannt: quad");
    }
    // The data type int8 is valid here, so the parser gets as far as the channel type and reports
    // that one.
    try {
        (void)parser.ParseDataInfosJsonStr(q(R"([{"name":"a","metaData":{"physicalunit":""},)"
                                             R"("dataType":"int8","bufferSize":1,"channelType":"burst"}])"),
            channels);
        ADD_FAILURE();
    } catch (const EHalvetError& e) {
        EXPECT_EQ(str(e.message()), "Kanaltyp unbekannt: burst");
    }
    // Leaving out metaData is an error, although an empty physicalunit inside it is allowed.
    EXPECT_THROW((void)parser.ParseDataInfosJsonStr(q(R"([{"name":"a","dataType":"int8"}])"), channels), EHalvetError);

    THalvetValuePairList values;
    EXPECT_TRUE(parser.ParseDataValuesJsonStr(q(R"([{"t":0,"v":1.5},{"t":86400000,"v":"x"},{"q":1}])"), values));
    ASSERT_EQ(values.size(), 2u);
    // A time of 0 stays 0.0. Other times are milliseconds since the Unix epoch turned into days:
    // 86400000 ms are one day, hence the epoch value plus 1.0 below.
    EXPECT_EQ(values[0]->Timestamp, 0.0);
    EXPECT_EQ(values[0]->Value.toString(), q("1.5"));
    EXPECT_EQ(values[1]->Timestamp, qz::UnixEpochDateTime + 1.0);
    // An entry with a value but no time throws, whereas {"q":1}, which has neither, was skipped
    // above.
    EXPECT_THROW((void)parser.ParseDataValuesJsonStr(q(R"([{"v":1}])"), values), EHalvetError);
    EXPECT_FALSE(parser.ParseDataValuesJsonStr(q(R"({"v":1})"), values));
}

TEST(HalvetConfig, CreateModuleObjectFromJson)
{
    THalvetJsonParserV2 parser;
    // Null stands for text that is no JSON and for an object without a factory; an array throws.
    EXPECT_EQ(parser.CreateModuleObjectFromJson(q("nope")), nullptr);
    EXPECT_EQ(parser.CreateModuleObjectFromJson(q(R"({"module":"a"})")), nullptr);
    EXPECT_THROW((void)parser.CreateModuleObjectFromJson(q("[1]")), EHalvetError);
    auto vandor = parser.CreateModuleObjectFromJson(q(R"({"module":"V","factory":"vandor","config":{"a":1}})"));
    ASSERT_NE(vandor, nullptr);
    // The exact type is compared because a dynamic_cast to the base would also succeed for a
    // derived module class.
    EXPECT_EQ(typeid(*vandor), typeid(THalvetModuleBase));
    EXPECT_EQ(str(vandor->ToJSON()), R"({"config":{"a":1},"module":"V","factory":"vandor"})");
}

} // namespace
