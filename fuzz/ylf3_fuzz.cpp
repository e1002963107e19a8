// Fuzz target of the stream format reader of version 3 (records, status words and the trailer).

#include "ylfLegacyFuzz.h"

#include "qz/qzData/qzDataFilerZerinStreaming3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qzfuzz::loadLegacy<TqzDataFilerZerinStreaming3>(data, size);
    return 0;
}
