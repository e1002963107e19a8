#pragma once

// Where an app's live data meets the measurement data model: one variable per app channel, and the
// events that tell the views when channels appear, disappear, are renamed, updated, cleared or
// receive values. The live-data reader hands each complete reply to AppendBufferToChannel on the
// GUI thread; the base only consumes the bytes, and each app with live data decodes them in a
// subclass (the decoder contract is at AppendBufferToChannel). The reader itself belongs to the
// live-data library, which a program installs through SetNuvoDataReaderFactory.

#include "base/qzPersistent.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesBuffers.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesTypes.h"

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
    // Saves the channels' values; the base has no file form for them: it logs that it cannot and
    // returns false.
    [[nodiscard]] virtual bool SaveData(const QString& fileName);

    // Decodes one complete live-data reply. A decoder (1) locks whole records of the buffer
    // (TNuvoDevicesBufferLock with its record size) and decodes them, (2) appends the values to
    // its channels, (3) marks each channel's new range (ChannelAppended: integer tag, notification
    // indexes, data-appended notification), (4) lets the virtual channels compute
    // (CalculateVirtualChannels) and (5) fires OnAppendData per channel (FireAppendData). The base
    // consumes every byte and logs how many there were.
    virtual void AppendBufferToChannel(TNuvoDevicesBuffer& buffer);

    void AddChannel(std::unique_ptr<TqzVariableBase> variable);
    void DeleteChannel(int index);
    void RenameChannel(TqzVariableBase* channel, const QString& newName);

    TAppendDataEvent OnAppendData;
    TChannelEvent OnCreateChannel;
    TChannelEvent OnDeleteChannel;
    TChannelEvent OnClearChannel;
    TRenameChannelEvent OnRenameChannel;
    TChannelEvent OnUpdateChannel;

protected:
    // Sets the channel's integer tag and notification indexes to the new range and sends the
    // data-appended notification (nothing for an empty range).
    static void ChannelAppended(TqzVariableBase* channel, int64_t firstNew, int count);
    // Calculate of every virtual channel of the app, in order.
    void CalculateVirtualChannels();
    // OnAppendData with the first and last new index (nothing for an empty range).
    void FireAppendData(TqzVariableBase* channel, int64_t firstNew, int count);

private:
    TNuvoApp* m_owner; // not owned
    TqzVarList m_channels; // owns its variables
};

// The live-data reader of one app stream, as the app sees it. Before the reader starts, the app
// may change its commands and reply format (InitDataReader).
class TNuvoDataReaderBase {
public:
    virtual ~TNuvoDataReaderBase();

    const QString& SCPICommandOpen() const { return m_commandOpen; }
    void SetSCPICommandOpen(const QString& v) { m_commandOpen = v; }
    const QString& SCPICommandClose() const { return m_commandClose; }
    void SetSCPICommandClose(const QString& v) { m_commandClose = v; }
    const QString& SCPICommandGetData() const { return m_commandGetData; }
    void SetSCPICommandGetData(const QString& v) { m_commandGetData = v; }
    TNuvoResponseFormat ScpiResponseFormat() const { return m_format; }
    void SetScpiResponseFormat(TNuvoResponseFormat v) { m_format = v; }
    // Kept for the app; the reader does not use it.
    int OpenResult() const { return m_openResult; }
    void SetOpenResult(int v) { m_openResult = v; }

    // Opens the stream and starts reading; Stop sends the close command and ends reading.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Whether the reader's own connection to the app's port stands.
    virtual bool Connected() const = 0;
    // Samples announced by the reply in flight; the app waits for it to reach 0 when stopping.
    virtual int LastSampleCount() const = 0;
    // Samples handed over in total.
    virtual qint64 SampleCount() const = 0;

private:
    QString m_commandOpen = QStringLiteral("MEAS:DATA:OPEN 1");
    QString m_commandClose = QStringLiteral("MEAS:DATA:CLOSE 1");
    QString m_commandGetData = QStringLiteral("MEAS:DATA? 1");
    TNuvoResponseFormat m_format = srfSAMPLECOUNT;
    int m_openResult = 0;
};

// Makes the reader of an app (the live-data part installs it at program start). Without one an
// app does not stream: StartDataReader logs that the acquisition could not be started.
using TNuvoDataReaderFactory = std::function<std::unique_ptr<TNuvoDataReaderBase>(TNuvoApp& app)>;
void SetNuvoDataReaderFactory(TNuvoDataReaderFactory factory);
const TNuvoDataReaderFactory& NuvoDataReaderFactory();

// Makes a reader of a further stream of an app, one that feeds a handler the app owns beside its
// data handler (an app with two streams); installed next to the factory above. Without one such
// a stream does not start: MakeNuvoStreamReader returns null.
using TNuvoStreamReaderFactory
    = std::function<std::unique_ptr<TNuvoDataReaderBase>(TNuvoApp& app, TNuvoDevicesDataHandler& handler)>;
void SetNuvoStreamReaderFactory(TNuvoStreamReaderFactory factory);
std::unique_ptr<TNuvoDataReaderBase> MakeNuvoStreamReader(TNuvoApp& app, TNuvoDevicesDataHandler& handler);
