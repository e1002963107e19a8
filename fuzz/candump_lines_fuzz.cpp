// Fuzz target of the CAN capture's line reader: the input (as UTF-8) is fed in chunks whose sizes
// come from its first byte; the entries and the "Network is down" count must not depend on where
// the chunks split the text, and the partial line stays bounded.

#include "qz/qzHalvet/gui/qzCanDumpLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = qsizetype(data[0] % 31) + 1;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TCanDumpLineReader whole;
    QStringList a;
    const int downA = whole.Feed(text, a);

    TCanDumpLineReader pieces;
    QStringList b;
    int downB = 0;
    for (qsizetype i = 0; i < text.size(); i += step) {
        downB += pieces.Feed(QStringView(text).mid(i, step), b);
        if (pieces.Partial().size() > TCanDumpLineReader::MaxPartialLine)
            std::abort();
    }
    // An endless line may be dropped at another place when split, so compare only short inputs.
    if (text.size() <= TCanDumpLineReader::MaxPartialLine && (a != b || downA != downB))
        std::abort();
    for (const QString& f : a)
        if (!f.startsWith(QLatin1Char('(')) || f.contains(QLatin1Char('\n')))
            std::abort();
    return 0;
}
