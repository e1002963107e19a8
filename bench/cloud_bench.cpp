// A cloud server's device list of 10,000 devices read into the device list (XML parse, every
// element converted, 10,000 device objects), beside the bare XML parse of the same text as the
// reference of what the parser alone costs. The goal: a whole list in well under 100 ms.

#include "qz/qzCloud/core/qzCloudRESTBase.h"

#include "base/qzLog.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <string>

namespace {

constexpr int kDevices = 10000;

const QString& deviceListXml()
{
    static const QString xml = [] {
        std::string s = "<?xml version=\"1.0\"?><DeviceList>";
        for (int i = 0; i < kDevices; ++i) {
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
    }();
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

} // namespace
