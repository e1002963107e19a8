// Fuzz target of the TDM header reader: any bytes as the XML header, with the fixture's data file
// beside it, then every group, channel and property and the values of every channel (the first
// 4096 of each), through the DDC calls.

#include "platform/tdm/qzDdc.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A data file of 64 bytes: enough for the blocks of the corpus; others must be refused.
    static const QByteArray values(64, '\x3f');
    auto dev = std::make_unique<QBuffer>();
    dev->setData(values);
    DDCFileHandle file = 0;
    const QByteArray header(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (qztdm::openTdmDevice(header, std::move(dev), &file) != DDC_NoError)
        return 0;
    std::vector<std::string> names;
    DDC_GetFilePropertyNames(file, names);
    for (const std::string& n : names) {
        DDCValue v;
        DDC_GetFileProperty(file, n.c_str(), &v);
    }
    std::vector<DDCChannelGroupHandle> groups;
    DDC_GetChannelGroups(file, groups);
    for (DDCChannelGroupHandle g : groups) {
        std::vector<DDCChannelHandle> channels;
        DDC_GetChannels(g, channels);
        for (DDCChannelHandle c : channels) {
            DDC_GetChannelPropertyNames(c, names);
            for (const std::string& n : names) {
                DDCValue v;
                if (DDC_GetChannelProperty(c, n.c_str(), &v) != DDC_NoError && n.find('\0') == std::string::npos)
                    std::abort(); // every listed property can be read
            }
            uint64_t count = 0;
            DDCDataType type = DDC_Double;
            DDC_GetNumDataValues(c, &count);
            DDC_GetDataType(c, &type);
            const size_t n = static_cast<size_t>(count < 4096 ? count : 4096);
            if (type == DDC_String) {
                std::vector<std::string> s;
                if (DDC_GetDataValuesString(c, count - n, n, s) != DDC_NoError)
                    std::abort();
            } else if (type != DDC_Timestamp) {
                std::vector<double> d(n);
                if (DDC_GetDataValues(c, count - n, n, d.data()) != DDC_NoError)
                    std::abort(); // values in range are always readable
            }
        }
    }
    DDC_CloseFile(file);
    return 0;
}
