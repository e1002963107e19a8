#pragma once

// Shared by the fuzz targets of the stream format versions 1 to 3, whose readers read files: the
// input goes to a file of a folder of this process, the reader of `T` loads it (with the buffer
// size the input's length picks, so that records straddle small buffers too), and the oracles
// hold: no error but ours, no more samples than the file has bytes, memory bounded by the file.

#include "qz/qzData/qzDataFilerZerin.h"

#include "base/qzException.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qzfuzz {

inline QString inputFile(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("input.ylf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
    return path;
}

template <typename T> void loadLegacy(const uint8_t* data, size_t size)
{
    const QString path = inputFile(data, size);
    T f(path);
    f.SetBufferSize(size % 3 == 0 ? 100000 : static_cast<int>(17 + size % 61));
    f.SetIgnoreReadErrors(size % 5 != 0);
    try {
        (void)f.LoadInfo(true);
    } catch (const qz::Exception&) {
    }
    try {
        (void)f.Load();
    } catch (const qz::Exception&) {
    }
    int64_t samples = 0;
    int64_t room = 0;
    for (int i = 0; i < f.Count(); ++i) {
        const TqzChannelBase* c = f.Channels(i);
        if (const auto* s = qobject_cast<const TqzChannelSimple*>(c)) {
            samples += s->Count();
            room += 8 * int64_t(s->Data().Capacity());
        } else if (const auto* x = qobject_cast<const TqzChannelXY*>(c)) {
            samples += x->Count();
            room += 8 * (int64_t(x->DataX().Capacity()) + x->DataY().Capacity());
        }
    }
    if (samples > static_cast<int64_t>(size))
        std::abort();
    if (size < (1 << 20) && room > (100 << 20))
        std::abort();
}

} // namespace qzfuzz
