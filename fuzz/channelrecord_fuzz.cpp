// Fuzz target of the channel records in streams: any bytes read as a record of every channel kind
// either load or are refused with our error; a loaded record is written and read back to the same
// bytes.

#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzChannels.h"

#include "base/qzBinaryStream.h"
#include "base/qzException.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QByteArray recordOf(const TqzChannelBase& c)
{
    QByteArray bytes;
    qz::BinaryWriter w(bytes);
    c.SaveToStream(w);
    return bytes;
}

template <typename T> void tryKind(const QByteArray& bytes)
{
    auto c = qz::createVariable<T>();
    try {
        qz::BinaryReader r(bytes);
        c->LoadFromStream(r);
    } catch (const qz::Exception&) {
        return;
    }
    const QByteArray written = recordOf(*c);
    auto again = qz::createVariable<T>();
    try {
        qz::BinaryReader r(written);
        again->LoadFromStream(r);
    } catch (const qz::Exception&) {
        std::abort(); // our own record must read back
    }
    if (recordOf(*again) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    tryKind<TqzChannelBase>(bytes);
    tryKind<TqzChannelSimple>(bytes);
    tryKind<TqzChannelXY>(bytes);
    tryKind<TqzChannelXYStatus>(bytes);
    tryKind<TqzChannelStrings>(bytes);
    tryKind<TqzChannelSimpleFIFO>(bytes);
    tryKind<TqzChannelXYFIFO>(bytes);
    return 0;
}
