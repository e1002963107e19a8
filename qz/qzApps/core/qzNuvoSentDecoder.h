#pragma once

// The SENT frame stream of a SENT monitor app: the 16-byte frame record, the bits of its status
// word, and the decoder that turns a block of records into values of the configuration's
// channels. The decoder knows nothing of data channels: it hands each value to a sink, which the
// app's data handler points at the data channel behind the configuration channel.

#include "base/qzTypes.h"
#include "qz/qzApps/core/qzNuvoSentConfigFile.h"

#include <QByteArrayView>
#include <QHash>

#include <cstdint>
#include <functional>

struct TqzSentTelegram {
    static constexpr int kSize = 16;
    std::int64_t Timestamp_Ns = 0; // since 1970-01-01 UTC
    std::uint16_t Status = 0;
    std::uint16_t Value1 = 0;
    std::uint16_t Value2 = 0;
    std::uint16_t Value3 = 0;

    // Reads one little-endian record; `bytes` holds at least kSize bytes.
    static TqzSentTelegram FromBytes(const char* bytes);
};

class TqzSentUtils {
public:
    static int GetSensorID(std::uint16_t status) { return status & 0x1F; }
    // ctFAST, ctSLOW, ctEXTERNAL or ctUNKNOWN.
    static ESentChannelType GetChannelType(std::uint16_t status);
    static bool CheckCRCError(std::uint16_t status) { return (status >> 7) & 1; }
    static bool CheckCounterError(std::uint16_t status) { return (status >> 8) & 1; }
    static bool CheckNibbleError(std::uint16_t status) { return (status >> 9) & 1; }
    static int GetStatusBit_0(std::uint16_t status) { return (status >> 10) & 1; }
    static int GetStatusBit_1(std::uint16_t status) { return (status >> 11) & 1; }
    static bool WordNegativ(std::uint16_t status) { return (status >> 12) & 1; }
    // The low `bits` bits of `v` as a two's complement number.
    static int SignExtend(unsigned v, int bits);
};

// The measurement start in nanoseconds since 1970 (UTC) from a local date-time value: the local
// UTC offset valid at that moment is taken off.
std::int64_t SentStartNs(TDateTime localStart);

class TqzSentTelegramDecoder {
public:
    // One decoded value for a configuration channel, stamped with its frame's time.
    using Sink = std::function<void(TqzSentChannel* channel, std::int64_t timestampNs, double value)>;

    TqzSentTelegramDecoder(const TqzSentConfig* config, Sink sink)
        : m_config(config)
        , m_sink(std::move(sink))
    {
    }

    // Frames stamped before this are dropped.
    void SetStartNs(std::int64_t v) { m_startNs = v; }
    std::int64_t StartNs() const { return m_startNs; }
    // A fast value of exactly 0 is replaced by the channel's previous value (-1 before any).
    void SetReplaceZeroValues(bool v) { m_replaceZero = v; }
    // Starts the zero rule afresh (a new measurement).
    void Reset() { m_lastValue.clear(); }

    // Decodes the whole records of the block; returns the size of an incomplete trailing record
    // (logged and dropped), 0 when none.
    int Decode(QByteArrayView block);
    void DecodeTelegram(const TqzSentTelegram& t);

private:
    void put(TqzSentChannel* channel, std::int64_t t, double v);
    void putFlag(TqzSentChannel* channel, std::int64_t t, bool flag) { put(channel, t, flag ? 1.0 : 0.0); }
    void decodeFast(TqzSentSensor& sensor, const TqzSentTelegram& t);

    const TqzSentConfig* m_config; // not owned
    Sink m_sink;
    std::int64_t m_startNs = 0;
    bool m_replaceZero = false;
    QHash<const TqzSentChannel*, double> m_lastValue;
};
