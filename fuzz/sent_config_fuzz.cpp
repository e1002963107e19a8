// Fuzz target of the SENT configuration reader: any bytes as a configuration file. A load either
// raises one of the library's exceptions or fills the configuration; a filled one saves and loads
// back to the same number of sensors and channels.

#include "base/qzException.h"
#include "base/qzWireFormat.h"
#include "qz/qzApps/core/qzNuvoSentConfigFile.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TqzSentConfig config;
    try {
        if (!TqzSentConfig::LoadFromBytes(
                QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), QStringLiteral("fuzz.xml"), config))
            return 0;
    } catch (const qz::Exception&) {
        return 0;
    }
    for (const auto& s : config.SensorList)
        if (s->ChannelList.size() < 9 || !s->MSNChannel())
            std::abort();
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("round.xml"));
    try {
        if (!TqzSentConfig::SaveToFile(file, config))
            std::abort();
    } catch (const qz::EWireNumberError&) {
        return 0; // a number the device's file cannot carry in fixed point is refused, nothing written
    }
    TqzSentConfig back;
    if (!TqzSentConfig::LoadFromFile(file, back) || back.SensorList.size() != config.SensorList.size())
        std::abort();
    for (std::size_t i = 0; i < back.SensorList.size(); ++i)
        if (back.SensorList[i]->ChannelList.size() != config.SensorList[i]->ChannelList.size())
            std::abort();
    return 0;
}
