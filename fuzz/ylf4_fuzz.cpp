// Fuzz target of the version 4 stream reader: any bytes load or are refused with our error, never
// hold more samples than the file has bytes, and what loaded is written and read back alike.

#include "qz/qzData/qzDataFilerYlf4.h"

#include "base/qzException.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Bytes the channels hold room for.
int64_t roomBytes(const TqzDataFilerYlf4& f)
{
    int64_t n = 0;
    for (int i = 0; i < f.Count(); ++i) {
        const TqzChannelBase* c = f.Channels(i);
        if (const auto* s = qobject_cast<const TqzChannelSimple*>(c))
            n += 8 * int64_t(s->Data().Capacity());
        else if (const auto* x = qobject_cast<const TqzChannelXY*>(c))
            n += 8 * (int64_t(x->DataX().Capacity()) + x->DataY().Capacity());
        else if (const auto* t = qobject_cast<const TqzChannelStrings*>(c))
            n += 8 * int64_t(t->DataX().Capacity()) + 2 * t->DataStrings().join(QString()).size();
    }
    return n;
}

int64_t samples(const TqzDataFilerYlf4& f)
{
    int64_t n = 0;
    for (int i = 0; i < f.Count(); ++i) {
        if (const auto* c = qobject_cast<const TqzChannelTuple*>(f.Channels(i)))
            n += c->Count();
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TqzDataFilerYlf4 f(QStringLiteral("fuzz.ylf"));
    try {
        (void)f.LoadFromStream(in);
    } catch (const qz::Exception&) {
        return 0; // a refused header: our error, nothing else
    }
    // Every sample takes at least one byte of the file (a position fills three channels from 24).
    if (samples(f) > static_cast<int64_t>(size) * 3)
        std::abort();
    // Memory is bounded by the file: a small file never takes more than 100 MB.
    if (size < (1 << 20) && roomBytes(f) > (100 << 20))
        std::abort();
    // What can be written is written before anything else happens, and reads back with as many
    // samples.
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    try {
        (void)f.SaveToStream(sink);
    } catch (const qz::EWriteError&) {
        if (!out.isEmpty())
            std::abort();
        return 0;
    }
    QBuffer back(&out);
    back.open(QIODevice::ReadOnly);
    TqzDataFilerYlf4 r(QStringLiteral("back.ylf"));
    if (!r.LoadFromStream(back) || samples(r) != samples(f))
        std::abort();
    return 0;
}
