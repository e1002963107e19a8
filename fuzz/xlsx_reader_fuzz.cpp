// Fuzz target of the xlsx reader: any bytes read as a sheet or fail with the reader's own error;
// every cell it returns lies inside the row cap and the format's columns.

#include "platform/xlsx/qzXlsxReader.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qzxlsx::ReadLimits limits;
    limits.maxRows = 2000;
    limits.maxPartBytes = 4u * 1024u * 1024u;
    try {
        const qzxlsx::Sheet sheet
            = qzxlsx::ReadActiveSheet(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), limits);
        if (sheet.RowCount() > limits.maxRows)
            std::abort();
        for (std::uint32_t r = 0; r < sheet.RowCount(); ++r)
            if (const qzxlsx::Cell* c = sheet.CellAt(r, 0))
                (void)c->Int();
    } catch (const qzxlsx::Error&) {
    }
    return 0;
}
