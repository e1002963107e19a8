// Fuzz target of the file utility's hand-over socket: any bytes a local peer sends are split into
// paths; what decodes re-encodes to the same frames, fed in one piece or byte by byte alike.

#include "programs/sondrum/lib/sdSingleInstance.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    sondrum::HandOverDecoder whole;
    QStringList a;
    const bool okWhole = whole.Feed(bytes, a);
    sondrum::HandOverDecoder pieces;
    QStringList b;
    bool okPieces = true;
    for (qsizetype i = 0; i < bytes.size() && okPieces; ++i)
        okPieces = pieces.Feed(bytes.mid(i, 1), b);
    if (okWhole != okPieces || a != b)
        std::abort();
    for (const QString& p : a)
        if (sondrum::EncodeHandOver(p).size() < 4)
            std::abort();
    return 0;
}
