// Fuzz target of the TDMS reader: opening any bytes, then every group, channel and property and
// the values of every channel (the first 4096 of each), through the DDC calls.

#include "platform/tdm/qzDdc.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void walkProperties(const std::vector<std::string>& names, int (*get)(uint32_t, const char*, DDCValue*), uint32_t h)
{
    for (const std::string& n : names) {
        DDCValue v;
        // Every listed property can be read, unless a zero byte in its name hides it from a C text.
        if (get(h, n.c_str(), &v) != DDC_NoError && n.find('\0') == std::string::npos)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto dev = std::make_unique<QBuffer>();
    dev->setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    DDCFileHandle file = 0;
    if (qztdm::openDevice(std::move(dev), &file) != DDC_NoError)
        return 0;
    std::vector<std::string> names;
    DDC_GetFilePropertyNames(file, names);
    walkProperties(names, DDC_GetFileProperty, file);
    std::vector<DDCChannelGroupHandle> groups;
    DDC_GetChannelGroups(file, groups);
    for (DDCChannelGroupHandle g : groups) {
        DDC_GetChannelGroupPropertyNames(g, names);
        walkProperties(names, DDC_GetChannelGroupProperty, g);
        std::vector<DDCChannelHandle> channels;
        DDC_GetChannels(g, channels);
        for (DDCChannelHandle c : channels) {
            DDC_GetChannelPropertyNames(c, names);
            walkProperties(names, DDC_GetChannelProperty, c);
            DDCTimestamp t;
            DDC_GetChannelPropertyTimestampComponents(c, "wf_start_time", &t);
            uint64_t count = 0;
            DDCDataType type = DDC_Double;
            DDC_GetNumDataValues(c, &count);
            DDC_GetDataType(c, &type);
            // Every value takes at least one byte of the file.
            if (count > size)
                std::abort();
            const size_t n = static_cast<size_t>(count < 4096 ? count : 4096);
            if (type == DDC_String) {
                std::vector<std::string> s;
                DDC_GetDataValuesString(c, count - n, n, s);
            } else if (type == DDC_Timestamp) {
                std::vector<DDCTimestamp> ts(n);
                DDC_GetDataValuesTimestampComponents(c, 0, n, ts.data());
            } else {
                std::vector<double> d(n);
                if (DDC_GetDataValues(c, count - n, n, d.data()) != DDC_NoError)
                    std::abort(); // numbers in range are always readable from memory
                std::vector<int16_t> i(n);
                DDC_GetDataValues(c, 0, n, i.data());
            }
        }
    }
    DDC_CloseFile(file);
    return 0;
}
