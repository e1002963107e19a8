// Fuzz target of the tuple and data-tuple records: every loader over any bytes. A record that
// loads must save and load again to the same bytes.

#include "qz/qzData/qzDataTuple.h"
#include "qz/qzData/qzTuple.h"

#include "base/qzBinaryStream.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

template <typename T> QByteArray save(const T& t)
{
    QByteArray b;
    qz::BinaryWriter w(b);
    t.SaveToStream(w);
    return b;
}

template <typename T> void roundTrip(const QByteArray& input)
{
    T t;
    try {
        qz::BinaryReader r(input);
        t.LoadFromStream(r);
    } catch (const qz::Exception&) {
        return; // refused: fine, as long as nothing went wrong on the way
    }
    const QByteArray once = save(t);
    T again;
    qz::BinaryReader r(once);
    again.LoadFromStream(r); // must not throw
    if (save(again) != once)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Refused versions leave the rest of the stream as a blob in the trace folder.
    static QTemporaryDir blobs;
    GetDebugLogger()->SetLogPath(blobs.path() + QDir::separator());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    roundTrip<TqzDataTuple>(input);
    roundTrip<TqzTuple>(input);
    roundTrip<TqzTupleHysteresis>(input);
    roundTrip<TqzTupleClassified>(input);
    return 0;
}
