// Fixture configurations read, edited and written: Python's json module finds every part the model
// only carries unchanged, and the written text pure ASCII.

#include "halvet_testhelp.h"

#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"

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

// One edit per module of the realistic configuration: Python finds exactly the edited values
// changed, every other member of the input as it was.
TEST(HalvetUneditedWriteDetails, OneEditPerModuleChangesExactlyItsValue)
{
    auto config = parsed(QString::fromUtf8(qztest::readFile(fixture("realistic-config.json"))));
    const auto find = [&](const char* name) -> THalvetModuleBase* {
        for (const auto& m : config->Modules())
            if (m->ModuleName() == QString::fromLatin1(name))
                return m.get();
        ADD_FAILURE() << name;
        return nullptr;
    };
    dynamic_cast<THalvetModuleCanBusV2&>(*find("Can0")).Bitrate = 250000;
    dynamic_cast<THalvetModuleDBCV2&>(*find("Dbc0")).ChannelNamePrefix = QStringLiteral("CAN1.");
    dynamic_cast<THalvetModuleGpsV2&>(*find("Gps")).Port = 3000;
    dynamic_cast<THalvetModuleOdometerV2&>(*find("Odo")).MinimalRequiredSatCount = 7;
    dynamic_cast<THalvetModuleYlfWriterSettingsV2&>(*find("Writer")).Filename = QStringLiteral("rec2");
    dynamic_cast<THalvetModuleSystemInfosV2&>(*find("Sys")).Network.SetUploadMinFileSize(2.5f);
    (*dynamic_cast<THalvetModuleModbusSettingsV2&>(*find("Modbus1")).Devices[0]->ChannelGroups[0])[0]->ScaleFactor
        = 2.0;
    dynamic_cast<THalvetModuleUptimeSettingsV2&>(*find("Uptime")).TriggerChannels[0]->InputChannel
        = QStringLiteral("Pumpe");
    dynamic_cast<THalvetModuleCirrovaSettingsV2&>(*find("Cloud")).Channels[0]->Name = QStringLiteral("GPS.Speed");
    static_cast<THvEventCounterChannelThreshold&>(
        *dynamic_cast<THalvetModuleEventCounterSettingsV2&>(*find("Zaehler")).EventCounterChannels[0])
        .ThresholdValue
        = 2.5;
    ASSERT_TRUE(dynamic_cast<THalvetModuleAccelerometerSettingsV2&>(*find("Accel")).SetRmsInterval(500));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.json"));
    qztest::writeFile(out, config->ToJSON().toLatin1());
    QByteArray report;
    const QString script
        = QString::fromUtf8(qztest::readFile(QStringLiteral(QZ_TEST_SOURCE_DIR "/roundtrip_check.py")));
    EXPECT_EQ(qztest::runPython(script, { fixture("realistic-config.json"), out }, &report), 1);
    const QStringList lines = QString::fromUtf8(report).trimmed().split(QLatin1Char('\n'));
    const QStringList expected = {
        "$.modules[2].config.bitrate: 500000 != 250000",
        "$.modules[3].config.channelPrefix: 'CAN0.' != 'CAN1.'",
        "$.modules[4].config.port: 2947 != 3000",
        "$.modules[5].config.minimalAvailableSatCount: 99 != 7",
        "$.modules[6].config.filename: 'rec' != 'rec2'",
        "$.modules[7].config.network.uploadMinFileSize: 1.1 != 2.5",
        "$.modules[8].config.devices[0].readChannelGroups[0][0].scale: 1.7976931348623157e+308 != 2.0",
        "$.modules[9].config.triggerChannels[0].inputChannel: 'Motor' != 'Pumpe'",
        "$.modules[10].config.channels[0].name: 'GPS.Location' != 'GPS.Speed'",
        "$.modules[11].config.channels[0].threshold: 3.141592653589793 != 2.5",
        "$.modules[12].config.rmsInterval: 1000 != 500",
    };
    EXPECT_EQ(lines, expected) << report.toStdString();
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
