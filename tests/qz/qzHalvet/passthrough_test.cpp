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
