// Fuzz target of the way any recorded file is opened: the reader factory that picks the version
// from the first line, the header-only read (LoadInfo, as the archive index uses it) and the full
// load through the data utilities (LoadYflHeader, LoadYflFile), for every version. An input that
// begins like gzip is stored as a packed ".ylfz" file, which the utilities unpack first.
//
// Oracles: no error but ours; the header names no more channels than it has bytes; no more
// samples than the file has bytes (for an unpacked file); memory bounded by the file.

#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/qzDataUtils.h"

#include "base/qzException.h"
#include "fuzz/qzFuzzHome.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QString g_home;

struct Sizes {
    int64_t samples = 0;
    int64_t room = 0; // bytes the channels hold room for
};

Sizes sizesOf(const TqzDataFilerZerinStreaming& f)
{
    Sizes s;
    for (int i = 0; i < f.Count(); ++i) {
        const TqzChannelBase* c = f.Channels(i);
        if (const auto* t = qobject_cast<const TqzChannelTuple*>(c))
            s.samples += t->Count();
        if (const auto* simple = qobject_cast<const TqzChannelSimple*>(c))
            s.room += 8 * int64_t(simple->Data().Capacity());
        else if (const auto* xy = qobject_cast<const TqzChannelXY*>(c))
            s.room += 8 * (int64_t(xy->DataX().Capacity()) + xy->DataY().Capacity());
        else if (const auto* text = qobject_cast<const TqzChannelStrings*>(c))
            s.room += 8 * int64_t(text->DataX().Capacity()) + 2 * text->DataStrings().join(QString()).size();
    }
    return s;
}

void checkHeader(const TqzDataFilerZerinStreaming& f, size_t size)
{
    const TqzZerinFileInfo& info = f.Info();
    if (info.ChannelNames.size() > qsizetype(size))
        std::abort();
}

void checkLoaded(const TqzDataFilerZerinStreaming& f, size_t size, bool packed)
{
    const Sizes s = sizesOf(f);
    // A packed file unpacks to at most about a thousand times its size.
    const int64_t bytes = packed ? int64_t(size) * 1100 : int64_t(size);
    // A position fills three channels from 24 bytes; every other sample takes at least one byte.
    if (s.samples > bytes * 3)
        std::abort();
    if (bytes < (1 << 20) && s.room > (100 << 20))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_home = qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool packed = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const QString path = g_home + (packed ? QStringLiteral("/input.ylfz") : QStringLiteral("/input.ylf"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }

    if (!packed) {
        // The factory and the header alone, both ways the header is read.
        try {
            std::unique_ptr<TqzDataFilerZerinStreaming> reader = TqzDataFilerZerinFactory::CreateFiler(path);
            if (!reader)
                std::abort(); // the file exists
            for (bool names : { false, true }) {
                try {
                    if (reader->LoadInfo(names))
                        checkHeader(*reader, size);
                } catch (const qz::Exception&) {
                }
            }
        } catch (const qz::Exception&) {
        }
    }
    try {
        if (std::unique_ptr<TqzDataFilerZerinStreaming> header = TqzDataUtils::LoadYflHeader(path)) {
            if (!packed)
                checkHeader(*header, size);
        }
    } catch (const qz::Exception&) {
    }
    try {
        if (std::unique_ptr<TqzDataFilerZerinStreaming> loaded = TqzDataUtils::LoadYflFile(path))
            checkLoaded(*loaded, size, packed);
    } catch (const qz::Exception&) {
    }
    QFile::remove(path);
    return 0;
}
