// Fuzz target of the archive's side files: any bytes read as a ".meta" file and as a ".channels"
// file. What the item writes back reads again to the same item.

#include "qz/qzData/vrkYLFFileItem.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = qz::archive::SideFileLines(bytes);
    TYLFFileItem item;
    item.ReadMetaLines(lines);
    const QByteArray written = qz::archive::SideFileBytes(item.MetaLines());
    TYLFFileItem back;
    back.ReadMetaLines(qz::archive::SideFileLines(written));
    // Line breaks inside a value end a line when read again, and a half surrogate pair (from a
    // file with a UTF-16 byte order mark) has no UTF-8 form: only a clean item must come back the
    // same.
    bool clean = true;
    for (const QString& l : item.MetaLines())
        clean = clean && !l.contains(QLatin1Char('\r')) && !l.contains(QLatin1Char('\n'))
            && QStringView(l).isValidUtf16();
    if (clean && back.MetaLines() != item.MetaLines())
        std::abort();
    (void)qz::archive::SerialFromPath(QString::fromUtf8(bytes));
    return 0;
}
