#pragma once

// Where an app's live data meets the measurement data model: one variable per app channel, and the
// events that tell the views when channels appear, disappear, are renamed, updated, cleared or
// receive values. This is the channel bookkeeping the app relies on; decoding the live-data
// blocks (AppendBufferToChannel) and the reader that delivers them belong to the live-data part
// of the tree, which builds on this class and installs its reader factory.

#include "base/qzPersistent.h"
#include "qz/qzData/qzVarList.h"

#include <functional>
#include <memory>

class TNuvoApp;
class TNuvoChannel;

using TAppendDataEvent = std::function<void(QObject* Sender, TqzVariableBase* Channel, int FromIndex, int ToIndex)>;
using TChannelEvent = std::function<void(QObject* Sender, TqzVariableBase* Channel)>;
using TRenameChannelEvent
    = std::function<void(QObject* Sender, TqzVariableBase* Channel, const QString& Oldname, const QString& Newname)>;

class TNuvoDevicesDataHandler : public TPersistent {
    Q_OBJECT
public:
    // EInvalidOperation when there is no owning app. The channels are made by Init, which the app
    // calls when it takes the handler (a constructor cannot reach the overrides).
    explicit TNuvoDevicesDataHandler(TNuvoApp* owner);
    ~TNuvoDevicesDataHandler() override;

    TNuvoApp* Owner() const { return m_owner; }
    int Count() const { return m_channels.Count(); }
    TqzVariableBase* GetChannels(int index) const { return m_channels.Items(index); }

    void Init() { CreateChannels(); }
    virtual void ClearChannels();
    virtual void CreateChannels();
    // A plain single-value variable for an active app channel; null for an inactive one.
    virtual std::unique_ptr<TqzVariableBase> CreateChannel(TNuvoChannel& appChannel);
    virtual void RecreateChannels();
    // Reconciles the channels with the app's active, streaming channels.
    virtual void UpdateChannels();
    virtual void UpdateChannel(TNuvoChannel& appChannel, TqzVariableBase* data);
    // Clears the values of every sample channel.
    virtual void ClearData();
    virtual bool SaveData(const QString& fileName) { return (void)fileName, false; }

    void AddChannel(std::unique_ptr<TqzVariableBase> variable);
    void DeleteChannel(int index);
    void RenameChannel(TqzVariableBase* channel, const QString& newName);

    TAppendDataEvent OnAppendData;
    TChannelEvent OnCreateChannel;
    TChannelEvent OnDeleteChannel;
    TChannelEvent OnClearChannel;
    TRenameChannelEvent OnRenameChannel;
    TChannelEvent OnUpdateChannel;

private:
    TNuvoApp* m_owner; // not owned
    TqzVarList m_channels; // owns its variables
};

// The live-data reader of one app stream, as the app sees it.
class TNuvoDataReaderBase {
public:
    virtual ~TNuvoDataReaderBase();
    // Opens the stream and starts reading; Stop sends the close command and ends reading.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Whether the reader's own connection to the app's port stands.
    virtual bool Connected() const = 0;
    // Samples announced by the reply in flight; the app waits for it to reach 0 when stopping.
    virtual int LastSampleCount() const = 0;
    // Samples handed over in total.
    virtual qint64 SampleCount() const = 0;
};

// Makes the reader of an app (the live-data part installs it at program start). Without one an
// app does not stream: StartDataReader logs that the acquisition could not be started.
using TNuvoDataReaderFactory = std::function<std::unique_ptr<TNuvoDataReaderBase>(TNuvoApp& app)>;
void SetNuvoDataReaderFactory(TNuvoDataReaderFactory factory);
const TNuvoDataReaderFactory& NuvoDataReaderFactory();
