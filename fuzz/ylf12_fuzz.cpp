// Fuzz target of the stream format readers of versions 1 and 2 (the first line picks the one).

#include "ylfLegacyFuzz.h"

#include "qz/qzData/qzDataFilerZerinStreaming1.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool v2 = size > 20 && std::memcmp(data, "ZERIN_STREAM_FORMAT2", 20) == 0;
    if (v2)
        qzfuzz::loadLegacy<TqzDataFilerZerinStreaming2>(data, size);
    else
        qzfuzz::loadLegacy<TqzDataFilerZerinStreaming1>(data, size);
    return 0;
}
