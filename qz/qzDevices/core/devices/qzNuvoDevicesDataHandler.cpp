/*
 * Keeps the variables for an app's channels in a list it owns and reports changes to that list
 * through events. CreateChannels builds the set from the state of app and device; UpdateChannels
 * later adjusts it and keeps the variables that are still wanted. Both link an app channel to its
 * variable with SetData, and UpdateChannels relies on that link to recognise what it already
 * holds. The rest serves decoders in subclasses, which mark and announce appended values, and
 * holds two process-wide factories for stream readers.
 */
#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include <QDir>

#include <vector>

TNuvoDevicesDataHandler::TNuvoDevicesDataHandler(TNuvoApp* owner)
    : m_owner(owner)
{
    // While this constructor runs, metaObject() resolves to this class, so the message names the
    // base even when a subclass is being built.
    if (!owner)
        throw qz::EInvalidOperation(qz::Format(QStringLiteral("%s.Create: Intern - Owner ist nicht TNuvoApp!"),
            QString::fromLatin1(metaObject()->className())));
}

// The loop still fires OnDeleteChannel for each variable, so whatever that callback uses must be
// alive when the handler is destroyed.
TNuvoDevicesDataHandler::~TNuvoDevicesDataHandler()
{
    // Only the base's bookkeeping: overrides are gone by now.
    while (m_channels.Count() > 0)
        DeleteChannel(0);
}

bool TNuvoDevicesDataHandler::SaveData(const QString& fileName)
{
    GlobalLogger()->Error(
        qz::_("Die Messdaten der App \"%2\" können nicht in \"%1\" gespeichert werden: ihr "
              "Datenhandler (%3) bietet kein Speichern an.")
            .arg(QDir::toNativeSeparators(fileName), m_owner->Name(), QString::fromLatin1(metaObject()->className())));
    return false;
}

void TNuvoDevicesDataHandler::ClearChannels()
{
    while (m_channels.Count() > 0)
        DeleteChannel(0);
}

namespace {

// The app's channels, then its virtual channels.
std::vector<TNuvoChannel*> appChannels(TNuvoApp& app)
{
    std::vector<TNuvoChannel*> out;
    for (int i = 0; i < app.Channels()->Count(); ++i)
        out.push_back(app.Channels()->Items(i));
    for (int i = 0; i < app.VirtualChannels()->Count(); ++i)
        out.push_back(app.VirtualChannels()->Items(i));
    return out;
}

// An app without a device does not count as inactive, so its channels can still be created.
bool deviceInactive(TNuvoApp& app)
{
    return app.Device() && !app.Device()->Active();
}

} // namespace

void TNuvoDevicesDataHandler::CreateChannels()
{
    ClearChannels();
    // Tested after the clearing, so an inactive device or app leaves the handler empty.
    if (deviceInactive(*m_owner) || !m_owner->Active())
        return;
    for (TNuvoChannel* ch : appChannels(*m_owner)) {
        std::unique_ptr<TqzVariableBase> v = CreateChannel(*ch);
        // Called for null too, so a channel that gets no variable loses its old link. The pointer
        // has to be read before the move below, and the link stands by the time OnCreateChannel
        // fires.
        ch->SetData(v.get());
        if (v)
            AddChannel(std::move(v));
    }
}

std::unique_ptr<TqzVariableBase> TNuvoDevicesDataHandler::CreateChannel(TNuvoChannel& appChannel)
{
    if (!appChannel.Active())
        return nullptr;
    auto v = qz::createVariable<TqzVariable>();
    v->SetName(appChannel.Name());
    v->SetComment(appChannel.Comment());
    v->SetYUnit(appChannel.yUnit());
    return v;
}

void TNuvoDevicesDataHandler::RecreateChannels()
{
    // Clearing here does not depend on an overridden CreateChannels doing it.
    ClearChannels();
    CreateChannels();
}

// Works in three passes: delete, add, update. With variables for A and B while A and C are
// streaming, B is deleted, A keeps its variable and values, C gets a new one, and then A and C are
// updated.
void TNuvoDevicesDataHandler::UpdateChannels()
{
    if (deviceInactive(*m_owner)) {
        ClearChannels();
        return;
    }
    const std::vector<TNuvoChannel*> all = appChannels(*m_owner);
    std::vector<TqzVariableBase*> wanted;
    for (TNuvoChannel* ch : all)
        if (ch->Active() && ch->Streaming() && ch->Data())
            wanted.push_back(ch->Data());
    // Runs backwards because a deletion shifts the later indexes.
    for (int i = m_channels.Count() - 1; i >= 0; --i)
        if (std::find(wanted.begin(), wanted.end(), m_channels.Items(i)) == wanted.end())
            DeleteChannel(i);
    for (TNuvoChannel* ch : all) {
        if (!ch->Active() || !ch->Streaming() || (ch->Data() && m_channels.Contains(ch->Data())))
            continue;
        std::unique_ptr<TqzVariableBase> v = CreateChannel(*ch);
        ch->SetData(v.get());
        if (v)
            AddChannel(std::move(v));
    }
    // A pass of its own, so OnUpdateChannel listeners see the complete new set.
    for (TNuvoChannel* ch : all) {
        if (!ch->Active() || !ch->Streaming() || !ch->Data() || !m_channels.Contains(ch->Data()))
            continue;
        UpdateChannel(*ch, ch->Data());
        if (OnUpdateChannel)
            OnUpdateChannel(this, ch->Data());
    }
}

void TNuvoDevicesDataHandler::UpdateChannel(TNuvoChannel&, TqzVariableBase*) { }

void TNuvoDevicesDataHandler::ClearData()
{
    for (int i = 0; i < m_channels.Count(); ++i) {
        // Variables of other types keep their values and raise no OnClearChannel.
        auto* tuple = qobject_cast<TqzChannelTuple*>(m_channels.Items(i));
        if (!tuple)
            continue;
        tuple->Clear();
        if (OnClearChannel)
            OnClearChannel(this, tuple);
    }
}

void TNuvoDevicesDataHandler::AddChannel(std::unique_ptr<TqzVariableBase> variable)
{
    TqzVariableBase* v = m_channels.AddOwned(std::move(variable));
    if (v && OnCreateChannel)
        OnCreateChannel(this, v);
}

void TNuvoDevicesDataHandler::DeleteChannel(int index)
{
    if (index < 0 || index >= m_channels.Count())
        return;
    TqzVariableBase* v = m_channels.Items(index);
    // Fired before the deletion so the listener still gets a live variable; it must not keep the
    // pointer afterwards.
    if (OnDeleteChannel)
        OnDeleteChannel(this, v);
    m_channels.Delete(index);
}

void TNuvoDevicesDataHandler::RenameChannel(TqzVariableBase* channel, const QString& newName)
{
    if (!channel || channel->Name() == newName)
        return;
    // Copied before SetName, because the event needs both names.
    const QString old = channel->Name();
    channel->SetName(newName);
    if (OnRenameChannel)
        OnRenameChannel(this, channel, old, newName);
}

void TNuvoDevicesDataHandler::AppendBufferToChannel(TNuvoDevicesBuffer& buffer)
{
    TNuvoDevicesBufferLock lock(buffer, 1);
    if (lock.Count() <= 0)
        return;
    GlobalLogger()->Write(QStringLiteral("AppendBuffer: %d Byte im Puffer"), qz::Args(lock.Count()), lml_debug);
}

void TNuvoDevicesDataHandler::ChannelAppended(TqzVariableBase* channel, int64_t firstNew, int count)
{
    if (!channel || count <= 0)
        return;
    // The second notification index is a count, not an end index: 50 values appended at index 100
    // give tag 100 and indexes 100 and 50.
    channel->SetiTag(firstNew);
    channel->SetNotifyIndex1(int(firstNew));
    channel->SetNotifyIndex2(count);
    channel->Notify(qzvDataAppended);
}

void TNuvoDevicesDataHandler::CalculateVirtualChannels()
{
    TNuvoChannels* virtuals = m_owner->VirtualChannels();
    // List order matters: a virtual channel that reads another one's output has to come after it
    // to see the current block.
    for (int i = 0; i < virtuals->Count(); ++i)
        if (auto* vc = qobject_cast<TNuvoVirtualChannel*>(virtuals->Items(i)))
            vc->Calculate();
}

void TNuvoDevicesDataHandler::FireAppendData(TqzVariableBase* channel, int64_t firstNew, int count)
{
    // ToIndex is inclusive: 50 values from index 100 on are reported as 100 to 149.
    if (channel && count > 0 && OnAppendData)
        OnAppendData(this, channel, int(firstNew), int(firstNew + count - 1));
}

TNuvoDataReaderBase::~TNuvoDataReaderBase() = default;

namespace {

TNuvoDataReaderFactory& readerFactory()
{
    // A local static is built on first use, so a factory can be installed even during the static
    // initialisation of another source file.
    static TNuvoDataReaderFactory f;
    return f;
}

TNuvoStreamReaderFactory& streamReaderFactory()
{
    static TNuvoStreamReaderFactory f;
    return f;
}

} // namespace

void SetNuvoStreamReaderFactory(TNuvoStreamReaderFactory factory)
{
    streamReaderFactory() = std::move(factory);
}

std::unique_ptr<TNuvoDataReaderBase> MakeNuvoStreamReader(TNuvoApp& app, TNuvoDevicesDataHandler& handler)
{
    const TNuvoStreamReaderFactory& make = streamReaderFactory();
    return make ? make(app, handler) : nullptr;
}

void SetNuvoDataReaderFactory(TNuvoDataReaderFactory factory)
{
    readerFactory() = std::move(factory);
}

const TNuvoDataReaderFactory& NuvoDataReaderFactory()
{
    // Refers to the live slot, so a later SetNuvoDataReaderFactory changes what the caller holds.
    // Test it before calling: an empty std::function throws.
    return readerFactory();
}
