// Fuzz target of the Modbus register list import: any workbook bytes either replace the device's
// registers or fail with our error and leave the device exactly as it was.

#include "qz/qzHalvet/qzHalvetModbusImportExport.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    THalvetModbusDevice device;
    device.Name = QStringLiteral("fuzz");
    device.Channels.push_back(std::make_unique<THalvetModbusChannel>());
    device.Channels.back()->Name = QStringLiteral("before");
    try {
        (void)THalvetConfigModbusImportExport::ImportSignalListFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), device);
    } catch (const EHalvetError&) {
        if (device.Channels.size() != 1 || device.Channels[0]->Name != QStringLiteral("before")
            || !device.ChannelGroups.empty())
            std::abort();
    }
    if (device.Name != QStringLiteral("fuzz"))
        std::abort();
    return 0;
}
