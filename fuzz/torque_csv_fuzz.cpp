// Fuzz target of the valve monitoring's daily event file ("torque.csv"): any bytes. Parsing never
// fails, an empty line never becomes a row, and a header comes before every row.

#include "qz/qzApps/core/qzWendalTorqueFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TWendalTorqueFile file
        = ParseWendalTorqueFile(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!file.rows.isEmpty() && file.header.isEmpty())
        std::abort();
    for (const QStringList& row : file.rows)
        if (row.isEmpty() || (row.size() == 1 && row.front().isEmpty()))
            std::abort();
    return 0;
}
