// Fuzz target of the live-data reply framing and its double buffer: bytes as a device sends them
// to a reader. A reply read in one piece and the same reply read in chunks give the same payload,
// sample count, text replies and errors; a stream of many replies with some given up half-way
// never overfills the buffer.
//
// Input: one control byte (format, chunk size, open reply first), then the bytes.

#include "qz/qzDevices/core/livedata/qzNuvoDevicesReplyParser.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    bool complete = false;
    QByteArray payload;
    int count = 0;
    QStringList texts;
    QStringList errors;
    bool operator==(const Outcome&) const = default;
};

constexpr int kBufferSize = 2048; // small, so that oversized blocks are common

Outcome readOne(TNuvoResponseFormat format, const char* data, int size, int chunk)
{
    TNuvoDevicesBuffer buffer(kBufferSize);
    TNuvoReplyParser parser(buffer);
    parser.SetFormat(format);
    Outcome o;
    parser.OnTextReply = [&](const QString& t) { o.texts << t; };
    parser.OnError = [&](const QString& m) { o.errors << m; };
    parser.BeginReply();
    for (int at = 0; at < size && !o.complete; at += chunk)
        o.complete = parser.Feed(data + at, std::min(chunk, size - at));
    o.count = parser.LastSampleCount();
    if (buffer.BufferCount() > kBufferSize - 2 || parser.BytesReceived() > parser.DataBlockLen())
        std::abort();
    TNuvoDevicesBufferLock lock(buffer, 1);
    o.payload = QByteArray(lock.Data(), lock.Count());
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = input[0];
    const auto format = (control & 1) ? srfRAW : srfSAMPLECOUNT;
    const int chunk = 1 + (control >> 3);
    const char* data = reinterpret_cast<const char*>(input + 1);
    const int n = int(std::min<size_t>(size - 1, 1 << 20));

    if (readOne(format, data, n, n > 0 ? n : 1) != readOne(format, data, n, chunk))
        std::abort();

    // The bytes as a stream of replies: each complete one is decoded in records of 8 bytes, and
    // now and then one is given up (its time-out) and the open reply comes first.
    TNuvoDevicesBuffer buffer(kBufferSize);
    TNuvoReplyParser parser(buffer);
    parser.SetFormat(format);
    if (control & 2)
        parser.BeginOpen();
    parser.BeginReply();
    int chunks = 0;
    for (int at = 0; at < n; at += chunk) {
        if (parser.Feed(data + at, std::min(chunk, n - at))) {
            TNuvoDevicesBufferLock lock(buffer, 8);
            if (lock.Count() % 8 != 0)
                std::abort();
            parser.BeginReply();
        } else if ((control & 4) && ++chunks % 5 == 0) {
            parser.Abandon();
            parser.BeginReply();
        }
        if (buffer.BufferCount() > kBufferSize - 2)
            std::abort();
    }
    return 0;
}
