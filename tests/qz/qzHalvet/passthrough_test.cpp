// Fixture configurations read, edited and written: Python's json module finds every part the model
// only carries unchanged, and the written text pure ASCII.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

#include "support/testutil.h"

#include <QTemporaryDir>

namespace {

using namespace halvettest;

QString fixture(const char* name)
{
    return QStringLiteral(QZ_TEST_SOURCE_DIR "/fixtures/") + QString::fromLatin1(name);
}

// Edits every typed module in place, so that the pass-through parts sit beside written keys.
void editAll(THalvetJsonConfigV2& config)
{
    for (auto& m : config.Modules()) {
        if (auto* can = dynamic_cast<THalvetModuleCanBusV2*>(m.get())) {
            can->Bitrate = 1000000;
            can->ListenOnly = true;
        } else if (auto* dbc = dynamic_cast<THalvetModuleDBCV2*>(m.get())) {
            dbc->DbcContentString += QStringLiteral("BO_ 2 N: 8 ECU\r\n");
            dbc->DebugOutput = true;
        } else if (auto* gps = dynamic_cast<THalvetModuleGpsV2*>(m.get())) {
            gps->Port = 3000;
            gps->PriorityRt = 75;
        } else if (auto* ylf = dynamic_cast<THalvetModuleYlfWriterSettingsV2*>(m.get())) {
            ylf->SetTimeFromSecs(1200);
            ylf->Compressed = true;
        } else if (auto* odo = dynamic_cast<THalvetModuleOdometerV2*>(m.get())) {
            odo->SignalNameTotalDistance = QStringLiteral("Weg");
        } else if (auto* sys = dynamic_cast<THalvetModuleSystemInfosV2*>(m.get())) {
            sys->Network.Enabled = true;
            sys->Hardware.ReproductionTimeout_Sec = 30;
        }
    }
}

class HalvetPassThrough : public ::testing::TestWithParam<const char*> { };

TEST_P(HalvetPassThrough, PythonFindsCarriedPartsEqual)
{
    const QByteArray text = qztest::readFile(fixture(GetParam()));
    auto config = parsed(QString::fromUtf8(text));
    editAll(*config);
    const QString written = config->ToJSON();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.json"));
    qztest::writeFile(out, written.toLatin1());
    QByteArray report;
    const QString script
        = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/passthrough_check.py")));
    EXPECT_EQ(qztest::runPython(script, { fixture(GetParam()), out }, &report), 0) << report.toStdString();

    // Read back, the text gives the same values. A section that a write appends lands behind the
    // keys written before it, which move behind it on the next write; from then on the bytes stay.
    auto back = parsed(written);
    const std::string again = str(back->ToJSON());
    EXPECT_EQ(nlohmann::json::parse(again), nlohmann::json::parse(str(written)));
    EXPECT_EQ(str(back->ToJSON()), again);
    const std::string second = str(config->ToJSON());
    EXPECT_EQ(second, again);
    EXPECT_EQ(str(config->ToJSON()), second);
}

// Read and written without an edit, every member of the input is in the output with an equal value
// (numbers bit-equal and of the same kind, array elements in their stored order): unknown members
// at every level, plugins without a module, non-object elements, 17-digit doubles, DBL_MAX, -0.0,
// single-precision values and a cp1252 DBC. A second write is byte-equal, and so is the written text
// read and written again.
class HalvetUneditedWrite : public ::testing::TestWithParam<const char*> { };

TEST_P(HalvetUneditedWrite, PythonFindsEveryMemberEqual)
{
    const QByteArray text = qztest::readFile(fixture(GetParam()));
    auto config = parsed(QString::fromUtf8(text));
    const QString written = config->ToJSON();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("out.json"));
    qztest::writeFile(out, written.toLatin1());
    QByteArray report;
    const QString script
        = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/roundtrip_check.py")));
    EXPECT_EQ(qztest::runPython(script, { fixture(GetParam()), out }, &report), 0) << report.toStdString();
    EXPECT_EQ(str(config->ToJSON()), str(written));
    EXPECT_EQ(str(parsed(written)->ToJSON()), str(written));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HalvetUneditedWrite,
    ::testing::Values("static-config.json", "dynamic-config.json", "realistic-config.json"), [](const auto& info) {
        return std::string(info.index == 0 ? "Static" : info.index == 1 ? "Dynamic" : "Realistic");
    });

TEST(HalvetUneditedWriteDetails, CarriedBytesAndValues)
{
    auto config = parsed(QString::fromUtf8(qztest::readFile(fixture("realistic-config.json"))));
    const THalvetJson in = qz::JsonParse(QString::fromUtf8(qztest::readFile(fixture("realistic-config.json"))));
    const THalvetJson out = qz::JsonParse(config->ToJSON());
    // The cp1252 DBC keeps its stored bytes; modules, plugins and elements keep their order.
    EXPECT_EQ(out["modules"][3]["config"]["dbcFileContents"], in["modules"][3]["config"]["dbcFileContents"]);
    EXPECT_EQ(out["plugins"], in["plugins"]);
    for (size_t i = 0; i < in["modules"].size(); ++i) {
        if (in["modules"][i].is_object())
            EXPECT_EQ(out["modules"][i]["module"], in["modules"][i]["module"]) << i;
        else
            EXPECT_EQ(out["modules"][i], in["modules"][i]) << i;
    }
    // The writer's text of the values that used to change.
    const std::string text = str(config->ToJSON());
    for (const char* kept : { R"("absoluteTolerance":0.1)", R"("uploadMinFileSize":1.1)",
             R"("toleranceRadius_km":0.30000000000000004)", R"("scale":1.7976931348623157e308)", R"("offset":-0.0)",
             R"("offset":"nan")", R"("baseModuleNamespace":null)", R"("loggingtype":"syslog")",
             R"("threshold":3.141592653589793)", R"("min":5e-324)" })
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HalvetPassThrough, ::testing::Values("static-config.json", "dynamic-config.json"),
    [](const auto& info) { return std::string(info.index == 0 ? "Static" : "Dynamic"); });

TEST(HalvetPassThroughGolden, StaticFixtureEditedModules)
{
    auto config = parsed(QString::fromUtf8(qztest::readFile(fixture("static-config.json"))));
    editAll(*config);
    const THalvetJson doc = qz::JsonParse(config->ToJSON());
    // The stored plugin list and module order stay.
    EXPECT_EQ(qz::JsonToCompact(doc["plugins"]), R"(["configautoload","candbc","canbus","dbc","gps","vandor"])");
    const auto named = [&](const char* name) -> const THalvetJson& {
        for (const auto& m : doc["modules"])
            if (m["module"] == name)
                return m;
        static const THalvetJson none;
        ADD_FAILURE() << name;
        return none;
    };
    EXPECT_EQ(doc["modules"][0]["module"], "configautoload");
    const THalvetJson& can = named("Can0");
    EXPECT_EQ(qz::JsonToCompact(can),
        R"({"x-top":{"keep":[1,2,3]},"config":{"x-can":"unbekannt","x-nested":{"a":{"b":{"c":"\/tief\/"}}},"fmd":"Canbus",)"
        R"("interface":0,"bitrate":1000000,"listenOnly":true,"priority":80},"module":"Can0","factory":"canbus"})");
    const THalvetJson& gps = named("GPS");
    EXPECT_EQ(qz::JsonToCompact(gps["config"]),
        R"({"x-gps":[{"a":null}],"rtPriority":75,"host":"127.0.0.1","port":3000,)"
        R"("gpsPositionFixModeChannelName":"GPS.PositionFixMode"})");
}

} // namespace
