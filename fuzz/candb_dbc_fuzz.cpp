// Fuzz target of the DBC reader of the CAN database (bytes of a file and decoded text) and of the
// writer behind it: any bytes read or fail with one of our errors; what was read writes text that
// reads back without a passed-over line, with the same messages and signals, and writes again
// byte for byte.

#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include "base/qzException.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void roundTrip(TDbcFile& doc)
{
    QString written;
    try {
        written = doc.ToString();
    } catch (const qz::Exception&) {
        std::abort(); // the reader keeps only names our writer can write
    }
    TDbcFile back;
    try {
        back.LoadFromString(written);
    } catch (const qz::Exception&) {
        std::abort(); // our own text must read
    }
    int messages = 0;
    int signalCount = 0;
    for (int m = 0; m < doc.CanNode()->Count(); ++m) {
        if (!doc.CanNode()->Messages(m)->IsEmpty()) {
            ++messages;
            signalCount += doc.CanNode()->Messages(m)->Count();
        }
    }
    if (!back.ReadIssues().isEmpty() || back.GetMessageCount() != messages || back.GetSignalCount() != signalCount)
        std::abort();
    if (back.ToString() != written)
        std::abort();
    QStringList lines;
    bool changed = false;
    TDbcFile::CheckDbcFile(&back, lines, changed);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TDbcFile doc;
    try {
        doc.LoadFromData(bytes);
        roundTrip(doc);
    } catch (const qz::Exception&) {
    }
    TDbcFile text;
    try {
        text.LoadFromString(QString::fromUtf8(bytes));
        roundTrip(text);
    } catch (const qz::Exception&) {
    }
    return 0;
}
