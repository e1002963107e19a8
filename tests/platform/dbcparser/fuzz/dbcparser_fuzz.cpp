// libFuzzer entry for the DBC parser (clang only). Build and run, for example:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build/fuzz --target fuzz_dbcparser
//   build/fuzz/tests/platform/dbcparser/fuzz_dbcparser -max_total_time=60 tests/platform/dbcparser/fixtures
// The fixtures are a good seed corpus; give libFuzzer a copy if it should keep new inputs.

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
