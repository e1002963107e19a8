// Fuzz target of the gzip unpacking of packed recordings: any bytes are unpacked into a sink that
// only counts; an error is the German exception and nothing else.

#include "qz/qzData/qzGunzip.h"

#include "base/qzException.h"

#include <QBuffer>
#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Takes every byte and keeps none.
class CountingSink : public QIODevice {
public:
    CountingSink() { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        written += len;
        return len;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    CountingSink out;
    try {
        const qz::GunzipInfo info = qz::gunzip(in, out, QStringLiteral("fuzz.ylfz"));
        if (info.BytesOut != out.written)
            std::abort();
    } catch (const qz::EStreamError&) {
    }
    return 0;
}
