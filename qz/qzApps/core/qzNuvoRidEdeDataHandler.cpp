/*
 * Turns the raw bytes of a CAN logger reply into points of XY variables, one per app channel.
 * AppendBufferToChannel locks the buffer, walks it block by block, finds the variable for each
 * signal id and writes straight into its x and y arrays. The point counts noted before decoding
 * are compared with those after it, which tells listeners what range is new. Update mode is opened
 * on each channel before decoding and closed after it, so the code between the two has to reach
 * the closing loop.
 */
#include "qz/qzApps/core/qzNuvoRidEdeDataHandler.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDoubleData.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Times beyond this many ms (about 285 years) are no device time; refusing them keeps the trigger time in ns and the
// differences between two times inside 64 bits.
constexpr double kMaxTimeMs = 9.0e12;

QHash<int, TqzChannelXY*> channelsBySignal(const TNuvoApp& app)
{
    QHash<int, TqzChannelXY*> out;
    const TNuvoChannels* channels = app.Channels();
    for (int i = 0; i < channels->Count(); ++i) {
        const auto* ch = qobject_cast<const TNuvoRidEdeChannel*>(channels->Items(i));
        // The first channel with an id wins, as in FindChannelBySignalID; without the contains
        // check, insert would let the last one replace it.
        if (!ch || ch->SignalIdx() < 0 || out.contains(ch->SignalIdx()))
            continue;
        // The value is null when the channel's data is no XY variable; the decoder then treats the
        // id like an unknown one.
        out.insert(ch->SignalIdx(), qobject_cast<TqzChannelXY*>(ch->Data()));
    }
    return out;
}

} // namespace

TNuvoRidEdeDataHandler::TNuvoRidEdeDataHandler(TNuvoApp* owner)
    : TNuvoDevicesDataHandler(owner)
{
}

std::unique_ptr<TqzVariableBase> TNuvoRidEdeDataHandler::CreateChannel(TNuvoChannel& appChannel)
{
    auto v = qz::createVariable<TqzChannelXY>();
    v->Reserve(InitialRoom);
    v->SetName(appChannel.Name());
    v->SetYUnit(appChannel.yUnit());
    v->SetxUnit(QStringLiteral("s"));
    v->SetxDelta(1);
    return v;
}

void TNuvoRidEdeDataHandler::UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data)
{
    if (!data)
        return;
    RenameChannel(data, appChannel.Name());
    data->SetComment(appChannel.Comment());
    data->SetYUnit(appChannel.yUnit());
}

TqzVariableBase* TNuvoRidEdeDataHandler::FindChannelBySignalID(uint16_t id) const
{
    const TNuvoChannels* channels = Owner()->Channels();
    for (int i = 0; i < channels->Count(); ++i) {
        const auto* ch = qobject_cast<const TNuvoRidEdeChannel*>(channels->Items(i));
        // The id is widened without a sign: 0xFFFF compares as 65535 and cannot match a SignalIdx
        // of -1.
        if (ch && ch->SignalIdx() >= 0 && ch->SignalIdx() == int(id))
            return ch->Data();
    }
    return nullptr;
}

void TNuvoRidEdeDataHandler::UnknownSignal(uint16_t id, int32_t samples)
{
    // A block of 3 values gives three log lines, an empty block none. The caller has already moved
    // its offset past the samples.
    for (int32_t k = 0; k < samples; ++k)
        GlobalLogger()->Warning(qz::_("Kein Signal mit ID %d in Kanalliste gefunden!"), qz::Args(int(id)));
}

void TNuvoRidEdeDataHandler::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    if (buffer.BufferCount() <= 0)
        return;
    // The lock lives to the end of the method because data and samples point into the locked
    // bytes.
    TNuvoDevicesBufferLock lock(buffer, 1);
    const int total = lock.Count();
    GlobalLogger()->Write(QStringLiteral("AppendBuffer: %d Byte im Puffer"), qz::Args(total), lml_debug);
    if (total > 0 && total < HeaderSize) {
        // The reader hands over one whole reply: kept, these bytes would be read as the start of
        // the next reply's first header and spoil its samples.
        GlobalLogger()->Error(qz::Format(
            qz::_("CAN-Livedaten: eine Antwort von %d Byte ist kürzer als der Kopf eines Datenblocks (6 Byte) und "
                  "wird verworfen."),
            total));
        return;
    }
    if (total <= 0 || Count() == 0 || !lock.Data())
        return;
    const auto* data = reinterpret_cast<const uchar*>(lock.Data());
    const qint64 length = total;

    const QHash<int, TqzChannelXY*> bySignal = channelsBySignal(*Owner());
    // Indexed like GetChannels, so the channel list must keep its order and length until the last
    // loop below.
    std::vector<int64_t> before(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TqzVariableBase* ch = GetChannels(i);
        ch->BeginUpdate();
        auto* xy = qobject_cast<TqzChannelXY*>(ch);
        before[std::size_t(i)] = xy ? xy->GetCount() : 0;
    }

    qint64 offset = 0;
    bool badTime = false;
    // Each pass either breaks or moves on by at least the 6 header bytes, so even a run of empty
    // blocks comes to an end.
    while (offset < length) {
        if (length - offset < HeaderSize) {
            GlobalLogger()->Error(qz::Format(
                qz::_("CAN-Livedaten: der Kopf eines Datenblocks bei Byte %d reicht über das Ende der Antwort (%d "
                      "Byte); der Rest der Antwort wird verworfen."),
                offset, length));
            break;
        }
        const uint16_t id = qFromLittleEndian<quint16>(data + offset);
        const int32_t n = qFromLittleEndian<qint32>(data + offset + 2);
        offset += HeaderSize;
        // The product is taken in 64 bits, since a large n times 16 would overflow an int. With 40
        // bytes left, n = 3 needs 48 and ends the decoding.
        if (n < 0 || qint64(n) * SampleSize > length - offset) {
            GlobalLogger()->Error(
                qz::Format(qz::_("CAN-Livedaten: der Datenblock des Signals %d gibt %d Werte an, die Antwort hat aber "
                                 "nur %d Byte dafür; der Rest der Antwort wird verworfen."),
                    int(id), n, length - offset));
            break;
        }
        const uchar* samples = data + offset;
        // Moved on before the channel is looked up, so that an unknown id or an exception resumes
        // at the next block header.
        offset += qint64(n) * SampleSize;
        TqzChannelXY* channel = bySignal.value(int(id), nullptr);
        if (!channel) {
            UnknownSignal(id, n);
            continue;
        }
        try {
            // Samples go straight into the channel's arrays: one growth a block, no call a sample.
            TqzDoubleData& xs = channel->DataX();
            TqzDoubleData& ys = channel->DataY();
            const int at = xs.Count();
            // The sum is checked in 64 bits before at + n is formed as an int. The exception is
            // caught below and costs this block only.
            if (qint64(at) + n > std::numeric_limits<int>::max())
                throw qz::ERangeError(qz::_("CAN-Livedaten: der Kanal ist voll."));
            xs.SetCount(at + n);
            ys.SetCount(at + n);
            // Taken after both arrays have grown, so that the pointers address the enlarged arrays
            // at their first new slot.
            double* x = xs.pData() + at;
            double* y = ys.pData() + at;
            int written = 0;
            int64_t origin = channel->tTag();
            const double xOffset = channel->xOffset();
            for (int32_t k = 0; k < n; ++k) {
                const uchar* s = samples + qint64(k) * SampleSize;
                const double xValue = qFromLittleEndian<double>(s);
                // Written as a negated comparison so that NaN is refused too: every comparison
                // with NaN is false.
                if (!(std::fabs(xValue) < kMaxTimeMs)) {
                    badTime = true;
                    continue;
                }
                const int64_t t = int64_t(std::nearbyint(xValue));
                // Tests the points kept, not k: if the first samples are refused, the first valid
                // one becomes the origin. The step from ms to ns fits, as 9.0e12 * 1000000 is
                // 9.0e18, below the 64-bit limit of about 9.22e18.
                if (at + written == 0) {
                    channel->SetTriggerTimeNs(t * 1000000);
                    channel->SettTag(t);
                    origin = t;
                }
                // With origin 1000, t 3500 and xOffset 0.5 this stores 2.0. The index is written,
                // not k, so refused samples leave no gap.
                x[written] = double(t - origin) / 1000.0 - xOffset;
                y[written] = qFromLittleEndian<double>(s + 8);
                ++written;
            }
            // Cuts off the slots of refused samples: with n = 10 and two refused, 8 new points
            // remain.
            xs.SetCount(at + written);
            ys.SetCount(at + written);
        } catch (const std::exception& e) {
            GlobalLogger()->Error(qz::exceptionMessage(e));
        }
    }
    // One line for the whole reply, however many samples were refused.
    if (badTime)
        GlobalLogger()->Error(qz::_("CAN-Livedaten: Werte mit ungültiger Zeit wurden übergangen."));

    std::vector<int> added(static_cast<std::size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        TqzVariableBase* ch = GetChannels(i);
        auto* xy = qobject_cast<TqzChannelXY*>(ch);
        added[std::size_t(i)] = xy ? int(xy->GetCount() - before[std::size_t(i)]) : 0;
        ch->EndUpdate();
        ChannelAppended(ch, before[std::size_t(i)], added[std::size_t(i)]);
    }
    GetGlobalVarList()->DoNotify(nullptr, qzlRefreshData);
    // A loop of its own, so that every channel has left update mode before the first of these
    // calls.
    for (int i = 0; i < Count(); ++i)
        FireAppendData(GetChannels(i), before[std::size_t(i)], added[std::size_t(i)]);
}
