/*
 * Cuts a block of SENT data into 16-byte records and turns them into values for the
 * configuration's channels. Decode walks the block, FromBytes reads one record, and DecodeTelegram
 * finds the sensor and branches on the channel type in the status word, with fast frames going on
 * to decodeFast. Values leave through put, which calls the sink in record order. The table behind
 * the zero rule lives on between blocks, so Reset belongs before the first block of a new
 * measurement.
 */
#include "qz/qzApps/core/qzNuvoSentDecoder.h"

#include "base/qzDateTime.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtEndian>

TqzSentTelegram TqzSentTelegram::FromBytes(const char* bytes)
{
    TqzSentTelegram t;
    // The fields lie without gaps: eight bytes of time, then four 16-bit words from offset 8. The
    // reads need no alignment of the pointer.
    t.Timestamp_Ns = qFromLittleEndian<qint64>(bytes);
    t.Status = qFromLittleEndian<quint16>(bytes + 8);
    t.Value1 = qFromLittleEndian<quint16>(bytes + 10);
    t.Value2 = qFromLittleEndian<quint16>(bytes + 12);
    t.Value3 = qFromLittleEndian<quint16>(bytes + 14);
    return t;
}

ESentChannelType TqzSentUtils::GetChannelType(std::uint16_t status)
{
    // Bits 5 and 6 carry the type, just above the five bits of the sensor ID. A status of 0x43
    // gives (0x43 >> 5) & 3 = 2, an external frame of sensor 3.
    switch ((status >> 5) & 3) {
    case 0:
        return ctFAST;
    case 1:
        return ctSLOW;
    case 2:
        return ctEXTERNAL;
    default:
        return ctUNKNOWN;
    }
}

int TqzSentUtils::SignExtend(unsigned v, int bits)
{
    // Both early returns keep the shifts below defined, as shifting a 32-bit number by a negative
    // count or by 32 is not.
    if (bits <= 0)
        return 0;
    if (bits >= 32)
        return int(v);
    const unsigned mask = (1u << bits) - 1u;
    v &= mask;
    const unsigned sign = 1u << (bits - 1);
    // With 12 bits, 0xFFF becomes 4095 - 4095 - 1 = -1 and 0x800 becomes -2048. Subtracting in two
    // steps avoids forming 2 to the power of 31, which an int can't hold, when bits is 31.
    return v & sign ? int(v) - int(mask) - 1 : int(v);
}

std::int64_t SentStartNs(TDateTime localStart)
{
    // The value holds the local wall-clock time; read as if it were UTC, then take off the offset
    // the local zone had at that wall-clock time.
    const std::int64_t wallNs = qz::DateTimeToUnixNs(localStart);
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(wallNs / 1000000, Qt::UTC);
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    // For 12:00 local time at an offset of two hours, 7200 s are taken off and 10:00 UTC remains.
    // The division to milliseconds serves just the offset lookup, so wallNs keeps its finer
    // digits.
    return wallNs - std::int64_t(local.offsetFromUtc()) * 1000000000;
}

int TqzSentTelegramDecoder::Decode(QByteArrayView block)
{
    // A block of 40 bytes gives two records and a rest of 8. The rest is not carried into the next
    // call, so every block has to begin at a record boundary.
    const qsizetype whole = block.size() / TqzSentTelegram::kSize;
    const int rest = int(block.size() % TqzSentTelegram::kSize);
    if (rest != 0)
        GlobalLogger()->Error(
            qz::_("INTERNAL ERROR: %1.AppendDataToBuffer: Modulo des Puffers ergab einen Rest von: %2")
                .arg(QStringLiteral("TNuvoSentDataHandler"))
                .arg(rest));
    for (qsizetype i = 0; i < whole; ++i)
        DecodeTelegram(TqzSentTelegram::FromBytes(block.data() + i * TqzSentTelegram::kSize));
    return rest;
}

void TqzSentTelegramDecoder::put(TqzSentChannel* channel, std::int64_t t, double v)
{
    // A configuration without the status channel of that kind simply gets no value.
    if (channel && m_sink)
        m_sink(channel, t, v);
}

void TqzSentTelegramDecoder::DecodeTelegram(const TqzSentTelegram& t)
{
    if (!m_config)
        return;
    const int id = TqzSentUtils::GetSensorID(t.Status);
    TqzSentSensor* sensor = m_config->FindSensorByID(id);
    if (!sensor || t.Timestamp_Ns < m_startNs)
        return;
    const std::int64_t ts = t.Timestamp_Ns;
    switch (TqzSentUtils::GetChannelType(t.Status)) {
    case ctFAST:
        decodeFast(*sensor, t);
        break;
    case ctSLOW: {
        TqzSentSlowChannel* slow = nullptr;
        // In a slow frame Value1 names the channel and Value2 holds the raw number. An ID absent
        // from the configuration drops the frame, its CRC flag included.
        if (!m_config->GetSlowChannelByID(id, t.Value1, slow))
            return;
        double v = -1;
        switch (slow->PrefixSign) {
        case UNSIGNED:
            v = t.Value2 * slow->ScaleFactor + slow->Offset;
            break;
        case SIGNED:
            v = TqzSentUtils::SignExtend(t.Value2, 12) * slow->ScaleFactor + slow->Offset;
            break;
        case ASCII:
            GlobalLogger()->Error(qz::_("SensorID=%1, ASCII slow channel %2 not supported! Value set to -1.")
                                      .arg(id)
                                      .arg(slow->ChannelID));
            break;
        default:
            GlobalLogger()->Error(qz::_("SensorID=%1, unknown channel type of slow channel %2! Value set to -1.")
                                      .arg(id)
                                      .arg(slow->ChannelID));
            break;
        }
        // Unlike a fast value, a slow one goes out even when the CRC bit is set; the flag channel
        // beside it tells so.
        put(slow, ts, v);
        putFlag(slow->CRCChannel.get(), ts, TqzSentUtils::CheckCRCError(t.Status));
        break;
    }
    case ctEXTERNAL: {
        const auto scaled = [](TqzSentChannel* c, std::uint16_t raw) { return raw * c->ScaleFactor + c->Offset; };
        if (TqzSentChannel* c = sensor->HighLevelChannel())
            put(c, ts, scaled(c, t.Value1));
        if (TqzSentChannel* c = sensor->LowLevelChannel())
            put(c, ts, scaled(c, t.Value2));
        if (TqzSentChannel* c = sensor->SensorSupplyChannel())
            put(c, ts, scaled(c, t.Value3));
        break;
    }
    default:
        GlobalLogger()->Error(qz::_("SensorID %1: Unknown channel type!").arg(id));
        break;
    }
}

void TqzSentTelegramDecoder::decodeFast(TqzSentSensor& sensor, const TqzSentTelegram& t)
{
    const std::int64_t ts = t.Timestamp_Ns;
    const auto& fast = sensor.FastChannels();
    std::size_t n = fast.size();
    if (sensor.Secure()) {
        // A secure frame carries one fast channel; a sensor configured without any gets only its
        // status values.
        n = std::min<std::size_t>(n, 1);
        // The checks run in the order nibble, counter, CRC. Each flag is put out before the frame
        // is given up, so the failing check shows as 1 while the later flags and the data channels
        // get nothing for this time.
        const bool nibble = TqzSentUtils::CheckNibbleError(t.Status);
        putFlag(sensor.MSNChannel(), ts, nibble);
        if (nibble)
            return;
        const bool counter = TqzSentUtils::CheckCounterError(t.Status);
        putFlag(sensor.CountChannel(), ts, counter);
        if (counter)
            return;
    }
    const bool crc = TqzSentUtils::CheckCRCError(t.Status);
    putFlag(sensor.CRCChannel(), ts, crc);
    if (crc)
        return;
    put(sensor.StatusChannelZERO(), ts, TqzSentUtils::GetStatusBit_0(t.Status));
    put(sensor.StatusChannelONE(), ts, TqzSentUtils::GetStatusBit_1(t.Status));
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned word = i == 0 ? t.Value1 : t.Value2;
        for (const auto& sub : fast[i]->SubChannels) {
            // Fields beyond the 16-bit word read as zero bits rather than shifting out of range.
            const int start = std::clamp(sub->StartBit, 0, 16);
            const int count = std::clamp(sub->BitCount, 0, 16);
            // StartBit 4 and BitCount 8 cut 0xBC out of 0xABCD: 188 unsigned, or -68 when
            // sign-extended over 8 bits. A BitCount of 0 gives a field of 0, so the value is the
            // offset alone.
            const unsigned field = (word >> start) & ((1u << count) - 1u) & 0xFFFFu;
            double v = 0;
            switch (sub->PrefixSign) {
            case UNSIGNED:
                v = field * sub->ScaleFactor + sub->Offset;
                break;
            case SIGNED:
                v = TqzSentUtils::SignExtend(field, count) * sub->ScaleFactor + sub->Offset;
                break;
            case ASCII:
                GlobalLogger()->Warning(qz::_("ASCII channels not supported yet! Value set to -1."));
                continue;
            default:
                GlobalLogger()->Warning(qz::_("Unknown sub channel type! Value set to -1."));
                continue;
            }
            if (m_replaceZero) {
                // The test is on the scaled value, so a raw field that scaling brings to 0 counts
                // too. A replacement is not stored, which leaves the last real value in the table:
                // 5, 0, 0 comes out as 5, 5, 5.
                if (v != 0) {
                    m_lastValue[sub.get()] = v;
                } else {
                    v = m_lastValue.value(sub.get(), -1.0);
                    GlobalLogger()->Warning(
                        qz::_("Messwert von Kanal %1 mit dem Wert 0 empfangen! Wert mit vorherigem ersetzt.")
                            .arg(sub->Name));
                }
            }
            put(sub.get(), ts, v);
        }
    }
    if (TqzSentChannel* tick = sensor.TickTimeChannel())
        put(tick, ts, t.Value3 * tick->ScaleFactor + tick->Offset);
}
