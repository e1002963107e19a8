// The framework app against the device simulator's "halvet" target over TCP: the read and write
// sequences as the simulator's transcript shows them, their failures, the value query over a
// second connection, module function calls and a configuration of several megabytes.

#include "qz/qzDevices/core/devices/devices_fixture.h"

#include "base/qzDateTime.h"
#include "base/qzJson.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Both the scenario's dynamic configuration and the value that ReadSettings results are compared
// with. Comparing parsed JSON makes layout and key order irrelevant.
const json kDynConfig = json::parse(R"({"plugins":["gps"],"timeout":10000,"modules":[
    {"module":"Gps","factory":"gps","config":{}}]})");

// Builds the simulator's state for one "halvet" app. Every call returns a fresh object, so a test
// can change or erase keys before passing it to start(). A key erased from "configs", "schemas" or
// "modules" makes the simulator refuse the matching query. Configurations and schemas are stored
// as JSON text, not as nested objects.
json runningFramework()
{
    json h;
    h["state"] = "Running";
    h["configs"] = { { "DYN", kDynConfig.dump() }, { "STAT", R"({"modules":[]})" } };
    h["schemas"] = { { "DYN", R"({"type":"object"})" }, { "STAT", R"({"title":"stat"})" } };
    // The second entry has no "name". The read skips it, so two factories here give one available
    // module.
    h["factories"] = json::parse(R"([{"name":"gps","description":"GPS","fileName":"libgps.so","version":3},
        {"description":"ohne Namen"}])");
    h["modules"] = { { "DYN", { { "Gps", "gps" } } }, { "STAT", { { "Sys", "systeminfos" } } } };
    // The channels differ in their values: "speed" has two pairs of text value and time, "idle"
    // has a number with time 0, and "empty" has none, which makes a value query fail.
    h["channels"] = json::parse(R"([
        {"name":"speed","metaData":{"physicalunit":"km/h"},"dataType":"double","bufferSize":10,
         "channelType":"timestamped","values":[{"v":"12.5","t":1700000000000},{"v":"13","t":1700000001000}]},
        {"name":"idle","metaData":{"physicalunit":""},"dataType":"int32","bufferSize":1,
         "channelType":"singlevalue","values":[{"v":7,"t":0}]},
        {"name":"empty","metaData":{"physicalunit":""},"dataType":"int32","bufferSize":1,
         "channelType":"singlevalue","values":[]}])");
    // Answers to "can1.write" are used up in order: the first call succeeds, the second reports
    // result 1 with its error text.
    h["calls"] = json::parse(R"({"can1.write":[{"result":0},{"result":1,"error":"Bus aus"}]})");
    h["docs"] = { { "gps", "# GPS\nHilfe" } };
    return h;
}

class HalvetAppTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        RegisterHalvetAppClasses();
    }
    // Starts a simulator with the single device "H1", connects the device and then the app. Each
    // call replaces simulator and device list, so an app pointer from an earlier call must not be
    // used after it. Entries in faults pair a pattern for the sent line with what happens to it,
    // such as dropping the reply.
    THalvetAppV2* start(const json& halvet, const json& faults = json::array())
    {
        json app = { { "id", "halvet" }, { "halvet", halvet }, { "faults", faults } };
        json scenario = { { "devices", json::array({ { { "serial", "H1" }, { "apps", json::array({ app }) } } }) } };
        sim = std::make_unique<qztest::DeviceSimulator>();
        list = std::make_unique<TNuvoDevices>();
        EXPECT_TRUE(sim->start(QByteArray::fromStdString(scenario.dump()))) << sim->error().toStdString();
        TNuvoDevice* d = addSimulated(*list, *sim);
        d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        // The simulator chooses the port, so it has to be running before the app can be added.
        auto* a = qobject_cast<THalvetAppV2*>(d->Apps()->AddApp("halvet", 2, sim->appPort(0, "halvet")));
        EXPECT_NE(a, nullptr);
        EXPECT_TRUE(a->Connect(false));
        // Messages from connecting are dropped here, because the tests compare the log with exact
        // lists.
        log.clear();
        return a;
    }
    // What the app sent, without the error-queue reads the client adds after an "ERR" reply.
    QStringList received() const
    {
        // Without this filter a refused query would be followed by an error-queue read, and a test
        // looking at the last line sent would see that instead of the refused command.
        QStringList out;
        for (const QString& l : sim->received("H1", "halvet"))
            if (!l.startsWith("SYSTem:ERRor?"))
                out << l;
        return out;
    }

    // The device list goes before the simulator it talks to.
    std::unique_ptr<qztest::DeviceSimulator> sim;
    // Members are destroyed in reverse order of declaration, so this one has to stay below sim.
    std::unique_ptr<TNuvoDevices> list;
};

// The main version passed to AddApp selects the class: 2 gives THalvetAppV2, 0 gives THalvetAppV0,
// which is not a V2. Nothing is connected here; even so the V0 read reports success and its write
// failure.
TEST_F(HalvetAppTest, RegisteredClassesFollowTheMainVersion)
{
    TNuvoDevice device;
    EXPECT_NE(qobject_cast<THalvetAppV2*>(device.Apps()->AddApp("halvet", 2, -1)), nullptr);
    TNuvoApp* v0 = device.Apps()->AddApp("halvet", 0, -1);
    ASSERT_NE(qobject_cast<THalvetAppV0*>(v0), nullptr);
    EXPECT_EQ(qobject_cast<THalvetAppV2*>(v0), nullptr);
    EXPECT_TRUE(v0->ReadSettings());
    EXPECT_FALSE(v0->WriteSettings());
}

TEST_F(HalvetAppTest, ReadFillsConfigurationsListsAndChannels)
{
    THalvetAppV2* app = start(runningFramework());
    ASSERT_TRUE(app->ReadSettings());
    // The order is part of the expectation: the state comes first, since it decides whether the
    // rest is asked, and the channel count comes before the channel details, since a bad count
    // skips them.
    EXPECT_EQ(received(),
        QStringList(
            { "SYSTEM:STATE?", "CONFIG:GET? DYN", "CONFIG:GET? STAT", "CONFIG:SCHEMA? DYN", "CONFIG:SCHEMA? STAT",
                "MODULES:FACT:GET?", "MODULES:GET? DYN", "MODULES:GET? STAT", "DATA:COUNT?", "DATA:INFOS?" }));
    EXPECT_EQ(qz::JsonParse(app->JSONDynConfigStr()), kDynConfig);
    EXPECT_TRUE(app->JSONStatSchemaStr().contains("\"stat\""));
    // The simulator sends the configuration as one line, so a line break and two spaces before the
    // key show that the app reformats the text it keeps.
    EXPECT_TRUE(app->JSONDynConfigStr().contains("\n  \"plugins\""));
    ASSERT_EQ(app->ConfigDyn().Modules().size(), 1u);
    EXPECT_EQ(app->ConfigDyn().Modules()[0]->ModuleName(), "Gps");
    ASSERT_EQ(app->AvailableModulesCount(), 1);
    EXPECT_EQ(app->Modules(0)->FileName, "libgps.so");
    // An index past the end gives a null pointer, not an exception; HalvetChannel behaves the same
    // below.
    EXPECT_EQ(app->Modules(1), nullptr);
    ASSERT_EQ(app->ActiveStatModules().size(), 1u);
    EXPECT_EQ(app->ActiveStatModules()[0]->FactoryName, "systeminfos");
    ASSERT_EQ(app->HalvetChannelCount(), 3);
    EXPECT_EQ(app->HalvetChannel(0)->PhysicalUnit, "km/h");
    EXPECT_EQ(app->HalvetChannel(3), nullptr);
    EXPECT_TRUE(log.at(lml_error).isEmpty());
}

TEST_F(HalvetAppTest, ReadOnAFrameworkThatIsNotRunningAsksNoConfiguration)
{
    json h = runningFramework();
    h["state"] = "Ready";
    THalvetAppV2* app = start(h);
    EXPECT_FALSE(app->ReadSettings());
    // The state is asked twice and nothing follows, so a framework in another state is never asked
    // for its configuration.
    EXPECT_EQ(received(), QStringList({ "SYSTEM:STATE?", "SYSTEM:STATE?" }));
    EXPECT_EQ(log.at(lml_warning), QStringList({ "Halvet nicht im State \"RUNNING\"! Aktueller State ist: Ready" }));
}

// Failing steps of the read: which end it (and with which message), which only skip their part.
TEST_F(HalvetAppTest, ReadStepsFailAsTheyShould)
{
    // One broken step. change edits the scenario before the start, an empty error means that no
    // error line may be logged, and lastSent shows how far the read got.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool result;
        QString error;
        const char* lastSent;
    };
    // Missing configurations and a missing dynamic schema end the read. A missing static schema or
    // module list is passed over, and the read goes on to "DATA:INFOS?". A count of "viele" is not
    // a number, so the read still succeeds but stops after "DATA:COUNT?".
    const Case cases[] = {
        { "empty dynamic configuration", [](json& h) { h["configs"]["DYN"] = ""; }, false,
            "Dynamische Halvet Konfig konnte nicht ausgelsen werden!", "CONFIG:GET? DYN" },
        { "refused static configuration", [](json& h) { h["configs"].erase("STAT"); }, false,
            "Statische Halvet Konfig konnte nicht ausgelsen werden!", "CONFIG:GET? STAT" },
        { "refused dynamic schema", [](json& h) { h["schemas"].erase("DYN"); }, false, {}, "CONFIG:SCHEMA? DYN" },
        { "refused static schema", [](json& h) { h["schemas"].erase("STAT"); }, true, {}, "DATA:INFOS?" },
        { "channel count no number", [](json& h) { h["dataCount"] = "viele"; }, true, {}, "DATA:COUNT?" },
        { "refused running modules", [](json& h) { h["modules"].erase("DYN"); }, true, {}, "DATA:INFOS?" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json h = runningFramework();
        c.change(h);
        THalvetAppV2* app = start(h);
        EXPECT_EQ(app->ReadSettings(), c.result);
        const QStringList sent = received();
        // last() must not be called on an empty list, so this check has to stop the test first.
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last(), c.lastSent);
        EXPECT_EQ(log.at(lml_error), c.error.isEmpty() ? QStringList() : QStringList({ c.error }));
    }
}

TEST_F(HalvetAppTest, WriteFromRunningStopsWaitsWritesAndStarts)
{
    json h = runningFramework();
    // The simulator answers "Stopping" three times after a stop before it reports READY, which
    // forces the write to poll.
    h["stopPolls"] = 3;
    THalvetAppV2* app = start(h);
    ASSERT_TRUE(app->ReadSettings());
    // The change is made in the model, not in the text, so finding it in the sent data proves that
    // the write is built from the model. The "ä" also tests the escaping.
    app->ConfigDyn().Modules()[0]->SetModuleName(QStringLiteral("Gpsä"));
    // received() returns the whole transcript, so this count marks where the read ends and the
    // write begins.
    const int before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    const QStringList sent = received().mid(before);
    ASSERT_EQ(sent.size(), 9);
    EXPECT_EQ(sent.mid(0, 2), QStringList({ "SYSTEM:STATE?", "SYSTEM:STOP" }));
    // Three answers of "Stopping", then READY ends the polls; one more state test before the set.
    EXPECT_EQ(sent.mid(2, 5), QStringList(5, "SYSTEM:STATE?"));
    ASSERT_TRUE(sent[7].startsWith("CONFIG:SET BASE64,DYN,"));
    // 22 is the length of "CONFIG:SET BASE64,DYN,"; what follows is the encoded configuration.
    const QByteArray sentJson = QByteArray::fromBase64(sent[7].mid(22).toLatin1());
    // The decoded JSON must be pure ASCII. The cast matters where char is signed: a UTF-8 byte
    // such as 0xC3 would be negative there and pass the comparison.
    for (const char c : sentJson)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_TRUE(sentJson.contains("Gps\\u00E4"));
    EXPECT_EQ(sent[8], "SYSTEM:START ALL");
    EXPECT_TRUE(log.at(lml_error).isEmpty());
}

TEST_F(HalvetAppTest, WriteFromReadySendsNoStop)
{
    THalvetAppV2* app = start(runningFramework());
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_TRUE(app->StopHalvet());
    const int before = received().size();
    ASSERT_TRUE(app->WriteSettings());
    const QStringList sent = received().mid(before);
    // Compared with the nine lines of a write from Running, the stop and the three "Stopping"
    // polls are missing: 9 - 1 - 3 = 5.
    ASSERT_EQ(sent.size(), 5);
    // The state test, one poll that finds READY, the state test before the set.
    EXPECT_EQ(sent.mid(0, 3), QStringList(3, "SYSTEM:STATE?"));
    EXPECT_TRUE(sent[3].startsWith("CONFIG:SET BASE64,DYN,"));
    EXPECT_EQ(sent[4], "SYSTEM:START ALL");
}

TEST_F(HalvetAppTest, UnansweredSetFailsAndSendsNoStart)
{
    THalvetAppV2* app = start(runningFramework(), json::array({ { { "match", "^CONFIG:SET" }, { "drop", true } } }));
    ASSERT_TRUE(app->ReadSettings());
    ASSERT_TRUE(app->StopHalvet());
    // Shortened only after the read and the stop, so those keep the default timeout and the test
    // does not wait long for the dropped reply.
    app->SCPIClient()->SetTimeout(300);
    EXPECT_FALSE(app->WriteSettings());
    EXPECT_EQ(log.at(lml_error), QStringList({ "Dynamische Halvet Konfig konnte nicht geschrieben werden!" }));
    for (const QString& line : received())
        EXPECT_FALSE(line.startsWith("SYSTEM:START"));
}

// A configuration that does not read fails the read with the reason logged; no later write sends
// anything (an empty configuration would replace the device's), not even a stop.
TEST_F(HalvetAppTest, UnreadableConfigurationFailsTheReadAndNothingIsWritten)
{
    // Three kinds of unreadable text: 1e400 lies above the largest double (about 1.8e308), the
    // second ends in the middle of an object, and the third is valid JSON but has a text where the
    // model needs a number for "port".
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        { "number beyond the double range", R"({"plugins":["gps"],"timeout":1e400,"modules":[]})" },
        { "cut reply", R"({"plugins":["gps"],"modules":[{"module":"Gps",)" },
        { "content the model refuses", R"({"modules":[{"module":"g","factory":"gps","config":{"port":"abc"}}]})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json h = runningFramework();
        h["configs"]["DYN"] = c.text;
        THalvetAppV2* app = start(h);
        EXPECT_FALSE(app->ReadSettings());
        EXPECT_FALSE(app->ConfigDynRead());
        // One failure gives one log line. The prefix compared next ends in a space, because the
        // reason is appended to the general message.
        ASSERT_EQ(log.at(lml_error).size(), 1);
        EXPECT_TRUE(log.at(lml_error)[0].startsWith("Dynamische Halvet Konfig konnte nicht ausgelsen werden! "))
            << log.at(lml_error)[0].toStdString();
        const int before = received().size();
        EXPECT_FALSE(app->WriteSettings());
        EXPECT_EQ(received().size(), before); // nothing sent, no stop
        EXPECT_EQ(log.at(lml_error).last(),
            QStringLiteral("Dynamische Halvet Konfig wurde nicht gelesen und wird nicht geschrieben!"));
    }
}

// The configuration is built and encoded before the framework is stopped: a writer error raises
// with the framework still running and nothing sent.
TEST_F(HalvetAppTest, WriterErrorSendsNoStop)
{
    json h = runningFramework();
    h["configs"]["DYN"] = R"({"modules":[{"module":"S","factory":"systeminfos","config":{"hardware":5}}]})";
    THalvetAppV2* app = start(h);
    ASSERT_TRUE(app->ReadSettings());
    const int before = received().size();
    EXPECT_THROW(app->WriteSettings(), EHalvetError);
    EXPECT_EQ(received().size(), before);
    EXPECT_EQ(app->StateStr(), "Running");
}

TEST_F(HalvetAppTest, StartStopAndRestartSendTheirKinds)
{
    THalvetAppV2* app = start(runningFramework());
    EXPECT_TRUE(app->StopHalvet());
    // NONE is sent as "ALL", while DYN and STAT are sent by their own names.
    EXPECT_TRUE(app->StartHalvet(EHalvetConfigType::NONE));
    EXPECT_TRUE(app->StartHalvet(EHalvetConfigType::DYN));
    EXPECT_TRUE(app->RestartHalvet(EHalvetConfigType::STAT));
    // Checked before the help queries, so that those do not appear in the list.
    EXPECT_EQ(
        received(), QStringList({ "SYSTEM:STOP", "SYSTEM:START ALL", "SYSTEM:START DYN", "SYSTEM:RESTART STAT" }));
    QString text;
    EXPECT_TRUE(app->GetHelpText("gps", text));
    EXPECT_EQ(text, "# GPS\nHilfe");
    EXPECT_FALSE(app->GetHelpText("nix", text));
    EXPECT_EQ(app->GetLastError(), "0,\"No error\""); // the client read the queue after the "ERR"
}

TEST_F(HalvetAppTest, UnansweredStartIsAFailure)
{
    // The pattern matches only start commands; "SYSTEM:STATE?" differs from it after "SYSTEM:STA"
    // and is still answered.
    THalvetAppV2* app = start(runningFramework(), json::array({ { { "match", "^SYSTEM:START" }, { "drop", true } } }));
    app->SCPIClient()->SetTimeout(300);
    EXPECT_FALSE(app->StartHalvet(EHalvetConfigType::ALL));
}

TEST_F(HalvetAppTest, ValueQueryRunsOverASecondConnection)
{
    THalvetAppV2* app = start(runningFramework());
    TqzNuvoTCPClient second;
    second.SetIPAdress(sim->address());
    second.SetPort(sim->appPort(0, "halvet"));
    ASSERT_TRUE(second.Connect());
    QVariant value;
    // Starts with a value that neither query returns, so a time left unset would be noticed.
    TDateTime t = 1;
    ASSERT_TRUE(HalvetGetLastSignalValue(second, app->JsonParser(), "speed", value, t));
    EXPECT_EQ(value.toString(), "12.5"); // the first of two pairs
    EXPECT_NEAR(t, qz::UnixMsToDateTime(1700000000000), 1e-9);
    ASSERT_TRUE(app->GetLastSignalValue("idle", value, t));
    EXPECT_EQ(value.toString(), "7");
    // The "speed" query left a real time in t, so 0 shows that the time of "idle" was written.
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(app->GetLastSignalValue("empty", value, t));
    EXPECT_FALSE(app->GetLastSignalValue("unbekannt", value, t));
    // Names with a quote or a line break are refused before sending. The quote would end the
    // quoted name early, and the line break would make "DATA:INFOS?" a command of its own.
    const int sentBefore = received().size();
    EXPECT_FALSE(app->GetLastSignalValue("a\"b", value, t));
    EXPECT_FALSE(app->GetLastSignalValue("a\nDATA:INFOS?", value, t));
    EXPECT_EQ(received().size(), sentBefore);

    // The query of the second client came on a connection of its own.
    QSet<int> connections;
    // "rx" is seen from the simulator, so these are the queries it received. The set keeps one
    // entry per connection: one for second and one for the app, however many queries each sent.
    for (const auto& l : sim->transcript())
        if (l.target == "halvet" && l.dir == "rx" && l.text.startsWith("DATA:VALUES?"))
            connections.insert(l.conn);
    EXPECT_EQ(connections.size(), 2);
}

TEST_F(HalvetAppTest, ModuleFunctionCalls)
{
    THalvetAppV2* app = start(runningFramework());
    QString error;
    const QString params = R"({"canid":256,"message":"00FF"})";
    EXPECT_EQ(app->CallModuleFunction("can1", "write", params, error), EHalvetCallResult::Succeeded);
    EXPECT_EQ(app->CallModuleFunction("can1", "write", params, error), EHalvetCallResult::Failed);
    EXPECT_EQ(error, "Bus aus");
    // The scenario has no answers for "can2", so the framework refuses this call after it was
    // sent. The "[]" below is refused without sending because the parameters must be an object,
    // and "{" raises because it is no JSON at all. That leaves three sent lines.
    EXPECT_EQ(app->CallModuleFunction("can2", "write", params, error), EHalvetCallResult::Refused);
    EXPECT_EQ(app->CallModuleFunction("can1", "write", "[]", error), EHalvetCallResult::Refused);
    EXPECT_THROW(app->CallModuleFunction("can1", "write", "{", error), EHalvetError);
    const QStringList sent = received();
    ASSERT_EQ(sent.size(), 3);
    // Cuts off the command with its "dyn," argument, so that only the base64 part is decoded.
    EXPECT_EQ(DecodeBase64ToString(sent[0].mid(QString("modules:call:instance:json? dyn,").size())),
        R"({"instance":"can1","function":"write","params":{"canid":256,"message":"00FF"}})");
}

TEST_F(HalvetAppTest, ConfigurationOfSeveralMegabytes)
{
    json h = runningFramework();
    json dyn = kDynConfig;
    // 4 * 1024 * 1024 = 4194304 characters. The length is a multiple of four and "A" belongs to
    // the base64 alphabet, so the text is valid base64.
    std::string dbc(4 * 1024 * 1024, 'A');
    dyn["modules"].push_back({ { "module", "Candbc1" }, { "factory", "candbc" },
        { "config",
            { { "dbcFileContents", dbc }, { "interface", 0 }, { "bitrate", 500000 }, { "module", "can0" } } } });
    h["configs"]["DYN"] = dyn.dump();
    THalvetAppV2* app = start(h);
    const bool read = app->ReadSettings();
    // The log text is cut to 2000 characters so that a failure does not print megabytes; the write
    // below shows the end of the log instead, where its own messages are.
    ASSERT_TRUE(read) << log.all().join("\n").left(2000).toStdString();
    EXPECT_EQ(qz::JsonParse(app->JSONDynConfigStr()), dyn);
    // With megabytes of configuration the simulator answers late under the sanitizers on a loaded
    // machine (seen after the strict simulator came in): a slow but good exchange must not fail.
    app->SCPIClient()->SetTimeout(30000);
    ASSERT_TRUE(app->WriteSettings()) << log.all().join("\n").right(2000).toStdString();
}

} // namespace
