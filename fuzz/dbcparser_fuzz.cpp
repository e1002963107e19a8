// Fuzz target of the DBC parser library: the grammar and the checked mode over any bytes.

#include "platform/dbcparser/dbcParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dbc::Parser parser;
    parser.setLog(nullptr);
    const bool grammarOk = parser.parse(text, false) != nullptr;
    const bool checkedOk = parser.parse(text, true) != nullptr;
    // Checked mode only adds rules; a rejected text always names its first error.
    if (checkedOk && !grammarOk)
        std::abort();
    if (!checkedOk && parser.lastError().empty())
        std::abort();
    return 0;
}
