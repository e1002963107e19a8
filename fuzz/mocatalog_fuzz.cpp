// Fuzz target of the message catalogue reader: any bytes are read whole or refused whole, with a
// message, and a catalogue never holds more text than its file.

#include "base/localize/qzMoCatalog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    qz::MoCatalog cat;
    QString error;
    if (!cat.loadData(bytes, &error)) {
        if (error.isEmpty() || cat.count() != 0)
            std::abort();
        return 0;
    }
    // Each translation was decoded from bytes of the file.
    if (qsizetype(cat.count()) > bytes.size())
        std::abort();
    (void)cat.lookup("Datei");
    (void)cat.header();
    return 0;
}
