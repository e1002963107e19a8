/*
 * Keeps the data channels of a SENT app in step with its app channels and fills them from the
 * received frames. UpdateChannels builds, refreshes or removes data channels and links each new
 * one to its app channel through SetData. A received buffer is locked and passed to DecodeBlock,
 * whose decoder calls push for each value; push follows the link back and records the touched
 * channels in m_touched. After decoding, DecodeBlock reports those channels to listeners. A
 * second, small handler aligns the analog stream to the same start time.
 */
#include "qz/qzApps/core/qzNuvoSentDataHandler.h"

#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzData/qzChannelFIFO.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QDateTime>

TNuvoSentDataHandler::TNuvoSentDataHandler(TNuvoSentApp* owner)
    : TNuvoDevicesDataHandler(owner)
{
}

// The static cast is valid because the constructor accepts no owner but a TNuvoSentApp.
TNuvoSentApp& TNuvoSentDataHandler::app() const
{
    return static_cast<TNuvoSentApp&>(*Owner());
}

std::unique_ptr<TqzVariableBase> TNuvoSentDataHandler::CreateChannel(TNuvoChannel& appChannel)
{
    if (!appChannel.Active())
        return nullptr;
    auto v = qz::createVariable<TqzChannelXYFIFO>(kCapacity);
    v->SetName(appChannel.Name());
    v->SetYUnit(appChannel.yUnit());
    v->SetComment(appChannel.Comment());
    v->SetxUnit(QStringLiteral("s"));
    v->SetxDelta(1);
    // Milliseconds to nanoseconds. This is provisional: push replaces it with the measurement
    // start when the first value arrives.
    v->SetTriggerTimeNs(QDateTime::currentMSecsSinceEpoch() * 1000000);
    return v;
}

void TNuvoSentDataHandler::UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data)
{
    if (!data)
        return;
    RenameChannel(data, appChannel.Name());
    data->SetComment(appChannel.Comment());
    data->SetYUnit(appChannel.yUnit());
}

// Clearing first forces UpdateChannels to build new data channels instead of keeping the held
// ones, so collected values are lost.
void TNuvoSentDataHandler::CreateChannels()
{
    ClearChannels();
    UpdateChannels();
}

void TNuvoSentDataHandler::UpdateChannels()
{
    TNuvoApp& a = app();
    // A device that exists but is not connected empties the handler; with no device at all the
    // channels are still built.
    if (a.Device() && !a.Device()->Connected()) {
        ClearChannels();
        return;
    }
    TNuvoChannels* sent = app().SentChannels();
    std::vector<TNuvoChannel*> all;
    for (int i = 0; i < sent->Count(); ++i)
        all.push_back(sent->Items(i));
    std::vector<TqzVariableBase*> wanted;
    for (TNuvoChannel* ch : all)
        if (ch->Active() && ch->Streaming() && ch->Data())
            wanted.push_back(ch->Data());
    // Runs backwards so that deleting index i does not shift the entries still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (std::find(wanted.begin(), wanted.end(), GetChannels(i)) == wanted.end())
            DeleteChannel(i);
    // Tells by address whether this handler holds the channel; an app channel's data pointer alone
    // does not prove it.
    const auto held = [this](TqzVariableBase* v) {
        for (int i = 0; i < Count(); ++i)
            if (GetChannels(i) == v)
                return true;
        return false;
    };
    for (TNuvoChannel* ch : all) {
        if (!ch->Active() || !ch->Streaming())
            continue;
        if (ch->Data() && held(ch->Data())) {
            UpdateChannel(*ch, ch->Data());
            if (OnUpdateChannel)
                OnUpdateChannel(this, ch->Data());
            continue;
        }
        std::unique_ptr<TqzVariableBase> v = CreateChannel(*ch);
        // The raw pointer is stored before ownership moves to the handler; the object keeps its
        // address. A null result clears the link.
        ch->SetData(v.get());
        if (v)
            AddChannel(std::move(v));
    }
}

void TNuvoSentDataHandler::push(TqzSentChannel* channel, std::int64_t timestampNs, double value)
{
    // The decoder names configuration channels; one without an app channel, or whose app channel
    // has no data channel here, gets nothing.
    TNuvoChannel* appChannel = channel ? channel->NuvoChannelRef : nullptr;
    auto* data = appChannel ? qobject_cast<TqzChannelXYFIFO*>(appChannel->Data()) : nullptr;
    if (!data)
        return;
    // Values go only to channels in this handler's own list, because DecodeBlock opens and closes
    // updates for just those.
    bool held = false;
    for (int i = 0; i < Count() && !held; ++i)
        held = GetChannels(i) == data;
    if (!held)
        return;
    if (data->GetCount() == 0) {
        // DecodeBlock has an update open here; it is closed around the trigger time change and
        // reopened, so its later EndUpdate still finds its partner.
        data->EndUpdate();
        data->SetTriggerTimeNs(m_startNs);
        data->BeginUpdate();
        data->SettTag(m_startNs);
    }
    // Notes the count before the first value of this block, once per channel, so DecodeBlock can
    // work out how many were added.
    if (std::find_if(m_touched.begin(), m_touched.end(), [data](const auto& p) { return p.first == data; })
        == m_touched.end())
        m_touched.emplace_back(data, data->GetCount());
    // x is seconds since the channel's time tag: a stamp 250000000 ns after it gives 0.25.
    data->PushXY(double(timestampNs - data->tTag()) / 1e9, value);
}

void TNuvoSentDataHandler::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    // The lock must last through DecodeBlock, since the view passed on refers to the buffer's
    // bytes without copying them.
    TNuvoDevicesBufferLock lock(buffer, 1);
    if (lock.Count() < TqzSentTelegram::kSize)
        return;
    DecodeBlock(QByteArrayView(lock.Data(), lock.Count()));
}

void TNuvoSentDataHandler::DecodeBlock(QByteArrayView block)
{
    GlobalLogger()->Write(
        QStringLiteral("AppendBufferToChannel: %d Byte im Puffer"), qz::Args(int(block.size())), lml_debug);
    TqzSentConfig* config = app().SentConfig();
    if (!config)
        return;
    // Created at the first block and kept, so the configuration pointer and the zero-value setting
    // stay as they were then until ResetDecoder is called. The start time is passed anew with each
    // block.
    if (!m_decoder) {
        m_decoder = std::make_unique<TqzSentTelegramDecoder>(
            config, [this](TqzSentChannel* c, std::int64_t t, double v) { push(c, t, v); });
        m_decoder->SetReplaceZeroValues(app().ReplaceZeroValues());
    }
    m_decoder->SetStartNs(m_startNs);
    for (int i = 0; i < Count(); ++i)
        GetChannels(i)->BeginUpdate();
    m_touched.clear();
    m_decoder->Decode(block);
    for (int i = 0; i < Count(); ++i)
        GetChannels(i)->EndUpdate();
    // Listeners are told after all updates are closed, in three passes: every touched channel
    // first, then one global refresh, then the append events. A count going from 40 to 45 is
    // reported as start 40, length 5.
    for (const auto& [data, before] : m_touched)
        ChannelAppended(data, before, int(data->GetCount() - before));
    if (!m_touched.empty())
        GetGlobalVarList()->DoNotify(nullptr, qzlRefreshData);
    for (const auto& [data, before] : m_touched)
        FireAppendData(data, before, int(data->GetCount() - before));
    m_touched.clear();
}

TNuvoSentAnalogDataHandler::TNuvoSentAnalogDataHandler(TNuvoApp* owner, int bufferElementCount)
    : TNuvoDezOdiDataHandler(owner, bufferElementCount)
{
}

// The base class parses the header; the reference time is replaced only when that succeeded, and a
// failure is passed on.
bool TNuvoSentAnalogDataHandler::ReadHeader(qz::BinaryReader& reader, int count, Header& header)
{
    if (!TNuvoDezOdiDataHandler::ReadHeader(reader, count, header))
        return false;
    // The same T0 as the frame handler's: the app's local start time taken to UTC.
    header.referenceNs = SentStartNs(Owner()->StartTime());
    return true;
}
