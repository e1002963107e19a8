// A cloud server's device list of 10,000 devices read into the device list (XML parse, every
// element converted, 10,000 device objects), beside the bare XML parse of the same text as the
// reference of what the parser alone costs. The goal: a whole list in well under 100 ms.
//
// The reload: a list of 20,000 devices read again into the same list object, where every device
// finds its earlier object by its serial number. Its goal is at most 1.5 x the first read of the
// same list; the counter "reload_ratio" gives the ratio of the two, measured side by side.

#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "base/qzLog.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <chrono>
#include <string>

namespace {

constexpr int kDevices = 10000;
constexpr int kReloadDevices = 20000;

QString makeDeviceListXml(int count)
{
    std::string s = "<?xml version=\"1.0\"?><DeviceList>";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        s += "<Device><ID>SN" + n
            + "</ID><Manufacturer>M</Manufacturer><Family>F</Family><Type>T1</Type>"
              "<ProtocolVersion>v1.2</ProtocolVersion><MAC>00:11:22:33:44:55</MAC><IPList>10.0.0.1</IPList>"
              "<DeviceManagerPort>8000</DeviceManagerPort><FirmwareVersion>1.0.3</FirmwareVersion>"
              "<ProductionDate>1600000000</ProductionDate><TimeAdded>1700000000</TimeAdded><Status>1</Status>"
              "<Name>Gerät "
            + n + "</Name><Location>50.25,8.64</Location><LastStatusTime>1700000600</LastStatusTime></Device>";
    }
    s += "</DeviceList>";
    return QString::fromStdString(s);
}

const QString& deviceListXml()
{
    static const QString xml = makeDeviceListXml(kDevices);
    return xml;
}

void BM_CloudDeviceListRead(benchmark::State& state)
{
    GlobalLogger()->SetLogMessageLevel(lml_info);
    const QString& xml = deviceListXml();
    for (auto _ : state) {
        TCloudDevicesV1 list;
        if (!list.ReadDeviceList(xml) || list.Count() != kDevices) {
            state.SkipWithError("device list not read");
            return;
        }
        benchmark::DoNotOptimize(list.Items(kDevices - 1));
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
    state.SetBytesProcessed(state.iterations() * xml.toUtf8().size());
}
BENCHMARK(BM_CloudDeviceListRead)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_XmlParseReference(benchmark::State& state)
{
    const QString& xml = deviceListXml();
    for (auto _ : state) {
        const QByteArray utf8 = xml.toUtf8();
        pugi::xml_document doc;
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()))) {
            state.SkipWithError("parse failed");
            return;
        }
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetItemsProcessed(state.iterations() * kDevices);
    state.SetBytesProcessed(state.iterations() * xml.toUtf8().size());
}
BENCHMARK(BM_XmlParseReference)->UseRealTime()->Unit(benchmark::kMillisecond);

// First read and reload of 20,000 devices, timed in turns so that both see the same machine state.
void BM_CloudDeviceListReload(benchmark::State& state)
{
    GlobalLogger()->SetLogMessageLevel(lml_info);
    static const QString xml = makeDeviceListXml(kReloadDevices);
    double firstSeconds = 0;
    double reloadSeconds = 0;
    for (auto _ : state) {
        TCloudDevicesV1 list;
        auto t0 = std::chrono::steady_clock::now();
        const bool first = list.ReadDeviceList(xml);
        auto t1 = std::chrono::steady_clock::now();
        const TCloudDevice* kept = list.Count() > 0 ? list.Items(kReloadDevices - 1) : nullptr;
        const bool again = list.ReadDeviceList(xml);
        auto t2 = std::chrono::steady_clock::now();
        if (!first || !again || list.Count() != kReloadDevices || list.Items(kReloadDevices - 1) != kept) {
            state.SkipWithError("device list not reloaded onto its devices");
            return;
        }
        firstSeconds += std::chrono::duration<double>(t1 - t0).count();
        reloadSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["first_read_ms"] = firstSeconds * 1000.0 / double(state.iterations());
    state.counters["reload_ms"] = reloadSeconds * 1000.0 / double(state.iterations());
    state.counters["reload_ratio"] = firstSeconds > 0 ? reloadSeconds / firstSeconds : 0.0;
    state.SetItemsProcessed(state.iterations() * kReloadDevices * 2);
}
BENCHMARK(BM_CloudDeviceListReload)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
