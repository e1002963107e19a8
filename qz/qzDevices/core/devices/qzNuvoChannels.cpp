/*
 * Channel setters store their value and emit changed() even when the value stays the same. The
 * collection passes that on as channelChanged with the channel's index. SetData binds a channel to
 * a measurement variable by registering variableChanged as its handler. Update then pushes unit,
 * name and comment to the variable, while variableChanged brings the variable's renames and
 * deletion back to the channel.
 */
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"

#include "base/qzArgs.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzVariable.h"

TNuvoChannel::TNuvoChannel(QObject* parent)
    : TCollectionItem(parent)
{
}

TNuvoChannel::~TNuvoChannel()
{
    // The variable is not owned and can outlive the channel, so the handler has to be taken off
    // before the channel's memory goes.
    SetData(nullptr);
}

void TNuvoChannel::touch()
{
    emit changed();
}

void TNuvoChannel::SetChannelType(TNuvoChannelType v)
{
    m_type = v;
    touch();
}

void TNuvoChannel::SetName(const QString& v)
{
    m_name = v;
    touch();
}

void TNuvoChannel::SetComment(const QString& v)
{
    m_comment = v;
    touch();
}

void TNuvoChannel::SetyUnit(const QString& v)
{
    m_yUnit = v;
    touch();
}

void TNuvoChannel::SetScalingFactor(double v)
{
    m_scalingFactor = v;
    touch();
}

void TNuvoChannel::SetOffset(double v)
{
    m_offset = v;
    touch();
}

void TNuvoChannel::SetActive(bool v)
{
    m_active = v;
    touch();
}

void TNuvoChannel::SetStreaming(bool v)
{
    m_streaming = v;
    touch();
}

void TNuvoChannel::SetData(TqzVariableBase* v)
{
    if (v == m_data)
        return;
    // Built anew on each call, so the removal below relies on handlers bound to the same method
    // and object comparing equal.
    const auto handler = TqzVariableNotifyEvent::bind<&TNuvoChannel::variableChanged>(this);
    if (m_data)
        m_data->RemoveOnChangeProc(handler);
    m_data = v;
    if (m_data)
        m_data->AddOnChangeProc(handler);
}

void TNuvoChannel::variableChanged(TqzVariableBase* sender, TqzVariableChangeAction action)
{
    if (sender != m_data)
        return;
    // The variable's name wins: if the channel is "U1" and the variable ends up as "U1_1", the
    // channel becomes "U1_1" and emits changed(). Equal names need no action, which keeps a plain
    // rename through Update free of the warning.
    if (action == qzvRenamed && sender->Name() != m_name) {
        GlobalLogger()->Warning(
            qz::_("Kanalname \"%s\" wird schon benutzt oder ist ungültig. Kanal automatisch in \"%s\" umbenannt"),
            qz::Args(m_name, sender->Name()));
        SetName(sender->Name());
    } else if (action == qzvDelete) {
        m_data = nullptr; // the variable goes; it calls nobody back
    }
}

void TNuvoChannel::Update()
{
    if (!m_data)
        return;
    m_data->BeginUpdate();
    try {
        m_data->SetYUnit(m_yUnit);
        m_data->SetName(m_name);
        m_data->SetComment(m_comment);
    } catch (...) {
        // Closes the update on the error path too, otherwise the variable would stay in its update
        // state after an exception.
        m_data->EndUpdate();
        throw;
    }
    m_data->EndUpdate();
    m_data->Notify(qzvPropertyChanged);
}

void TNuvoChannel::AssignTo(TPersistent* dest) const
{
    if (auto* ch = qobject_cast<TNuvoChannel*>(dest)) {
        qz::AssignPublishedProperties(*this, *ch);
        // Streaming is not declared as a Q_PROPERTY, so it is copied by hand. The bound variable
        // is not copied here.
        ch->SetStreaming(m_streaming);
        return;
    }
    TCollectionItem::AssignTo(dest);
}

TNuvoChannels::TNuvoChannels(QObject* parent)
    : TNuvoChannels(TCollection::factoryOf<TNuvoChannel>(), parent)
{
}

TNuvoChannels::TNuvoChannels(ItemFactory factory, QObject* parent)
    : TCollection(std::move(factory), parent)
{
}

TNuvoChannel* TNuvoChannels::Items(int index) const
{
    return static_cast<TNuvoChannel*>(TCollection::Items(index));
}

void TNuvoChannels::watch(TNuvoChannel* ch)
{
    // The index is asked for when the signal fires, not when the channel is added, because
    // deleting an earlier channel moves the later ones down.
    connect(ch, &TNuvoChannel::changed, this, [this, ch] { emit channelChanged(ch->Index()); });
}

TNuvoChannel* TNuvoChannels::Add()
{
    auto* ch = static_cast<TNuvoChannel*>(TCollection::Add());
    watch(ch);
    emit channelAdded(ch->Index());
    return ch;
}

void TNuvoChannels::Delete(int index)
{
    TCollection::Delete(index);
    // Sent after the removal, so the index names the former place; a channel found there now is
    // the one that followed.
    emit channelRemoved(index);
}

void TNuvoChannels::Clear()
{
    // Goes from the end so that the indexes still to be deleted do not shift: three channels are
    // removed as 2, 1, 0.
    for (int i = Count() - 1; i >= 0; --i)
        Delete(i);
}

void TNuvoChannels::SetItem(int index, const TNuvoChannel* item)
{
    Items(index)->Assign(item);
}

TNuvoChannel* TNuvoChannels::IndexOf(const QString& name) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
            return Items(i);
    return nullptr;
}
