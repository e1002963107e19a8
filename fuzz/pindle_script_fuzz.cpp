// Fuzz target of the I/O-module settings scripts: a file as the import reads it (any bytes), split
// into command lines, and the written form of those lines read back unchanged.

#include "qz/qzDevices/core/pindle/qzPindleUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qz::pindle;
    const QStringList commands
        = ScriptFileCommands(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& c : commands)
        if (c.isEmpty() || c != c.trimmed())
            std::abort();
    // Lines we write come back as they were (a leading U+FEFF would be taken for a byte order mark).
    if (!(commands.isEmpty() || commands[0].startsWith(QChar(0xFEFF)))
        && ScriptFileCommands(ScriptFileBytes(commands.join(QStringLiteral("\r\n")))) != commands)
        std::abort();
    return 0;
}
