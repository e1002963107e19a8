#pragma once

// The SENT monitor app "vavorevadiv": analog inputs and digital outputs of the device over SCPI,
// and one app channel per SENT value of the SENT configuration it loaded. Its analog stream is the
// block with a 16-byte header and sixteen floats a record.

#include "qz/qzApps/core/qzNuvoSentConfigFile.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <memory>

class TNuvoSentChannel : public TNuvoChannel {
    Q_OBJECT
    Q_PROPERTY(int ChannelID READ ChannelID WRITE SetChannelID)
    Q_PROPERTY(bool SecureChannel READ SecureChannel WRITE SetSecureChannel)
    Q_PROPERTY(int Status READ Status WRITE SetStatus)
    Q_PROPERTY(int SentChannelType READ SentChannelType WRITE SetSentChannelType)
public:
    explicit TNuvoSentChannel(QObject* parent = nullptr)
        : TNuvoChannel(parent)
    {
    }
    ~TNuvoSentChannel() override;

    int ChannelID() const { return m_channelId; }
    void SetChannelID(int v) { m_channelId = v; }
    bool SecureChannel() const { return m_secure; }
    void SetSecureChannel(bool v) { m_secure = v; }
    int Status() const { return m_status; }
    void SetStatus(int v) { m_status = quint16(v); }
    int SentChannelType() const { return m_type; }
    void SetSentChannelType(int v) { m_type = ESentChannelType(v); }
    // The configuration channel this one shows (not owned); it refers back to this channel until
    // either goes.
    TqzSentChannel* SentConfigChannelRef() const { return m_ref; }
    void SetSentConfigChannelRef(TqzSentChannel* v) { m_ref = v; }

private:
    int m_channelId = 0;
    bool m_secure = false;
    quint16 m_status = 0;
    ESentChannelType m_type = ctUNKNOWN;
    TqzSentChannel* m_ref = nullptr;
};

class TNuvoSentApp;
class TNuvoSentDataHandler;

// The namespace of the digital-output variables is "devices." followed by this.
extern QString SentDigitalOutNamespaceSuffix;

// A digital output of the device as a variable ("DOUT<k>"): reading gives its last known state,
// writing switches the output with "DOUT<k>:SET" or "DOUT<k>:CLEAR" (nothing when it has that state
// already); the state changes, and the variable announces it, only when the device took the command.
class TNuvoSentDigitalOutVar : public TqzVariableBase {
    Q_OBJECT
public:
    explicit TNuvoSentDigitalOutVar(QObject* parent = nullptr);

    TNuvoSentApp* App() const { return m_app; }
    void SetApp(TNuvoSentApp* v) { m_app = v; }
    bool OutValue() const { return m_value; }
    void SetOutValue(bool v) { m_value = v; }

    QVariant GetValue() const override { return m_value; }
    // Empty and null read as false; false also when the switch was refused.
    void SetValue(const QVariant& value) override;
    // Whether the device took the last switch (or nothing had to be sent).
    bool LastWriteOk() const { return m_lastWriteOk; }

private:
    TNuvoSentApp* m_app = nullptr; // not owned: the app of the device
    bool m_value = false;
    bool m_lastWriteOk = true;
};

class TNuvoSentApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(int SentMode READ SentMode WRITE SetSentMode)
    Q_PROPERTY(TNuvoChannels* SentChannels READ SentChannels)
    Q_PROPERTY(int DigitalOutCount READ DigitalOutCount WRITE SetDigitalOutCount)
    Q_PROPERTY(bool ReplaceZeroValues READ ReplaceZeroValues WRITE SetReplaceZeroValues)

public:
    explicit TNuvoSentApp(QObject* parent = nullptr);
    ~TNuvoSentApp() override;

    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    int SentMode() const { return m_sentMode; }
    void SetSentMode(int v) { m_sentMode = v; }
    TNuvoChannels* SentChannels() const { return m_sentChannels; }
    TqzSentConfig* SentConfig() const { return m_config.get(); }
    const QString& SentConfigFile() const { return m_configFile; }
    int DigitalOutCount() const { return m_outs.Count(); }
    // Makes that many output variables afresh, all off.
    void SetDigitalOutCount(int v);
    // Output k (from 1); null beyond the count.
    TNuvoSentDigitalOutVar* DigitalOutVar(int k) const;
    bool ReplaceZeroValues() const { return m_replaceZero; }
    void SetReplaceZeroValues(bool v) { m_replaceZero = v; }

    // Output k (from 1): its last known state.
    bool DigitalOut(int k) const;
    // Switches output k with "DOUTk:SET" or "DOUTk:CLEAR"; nothing is sent when it has that
    // state already. The state changes only when the device took the command.
    bool SetDigitalOut(int k, bool on);

    bool CheckRunning() override { return true; }
    bool Prepare() override;
    // The base start (analog stream); only when it succeeded the SENT stream opens as well.
    bool Start() override;
    // The base stop; the SENT stream ends with it in any case, also when the device is gone.
    bool Stop() override;
    void StopDeviceMeasurement() override;
    // The handler of the frame stream and, during a measurement, its reader.
    TNuvoSentDataHandler* SentDataHandler() const { return m_sentHandler.get(); }
    TNuvoDataReaderBase* SentDataReader() const { return m_sentReader.get(); }
    // Brings the frame handler's channels in line with the SENT channels (no reader is started).
    void RefreshSentDataHandler();
    // The analog inputs and the digital outputs; then the SENT channels are built afresh from the
    // configuration loaded. True when every query got a whole reply.
    bool ReadSettings() override;
    // The analog inputs; stops at the first refused command.
    bool WriteSettings() override;

    // Loads a SENT configuration file and builds the SENT channels from it. False (with the
    // reason in the log) when the file is missing or cannot be read; the channels then follow the
    // configuration as far as it was read.
    bool LoadSentConfigFile(const QString& filePath);
    // One app channel per SENT value: per sensor its slow channels (each with its CRC flag), the
    // bit fields of its fast channels, then its nine status channels.
    static void BuildSentChannels(TNuvoSentApp& app, TqzSentConfig& config);

private:
    int m_storageInterval = 60;
    int m_sentMode = 0;
    TNuvoChannels* m_sentChannels; // owned (child)
    std::unique_ptr<TqzSentConfig> m_config;
    QString m_configFile;
    bool m_replaceZero = false;
    void startSentReader();
    void stopSentReader();

    TqzVarList m_outs; // owns the output variables
    std::unique_ptr<TNuvoSentDataHandler> m_sentHandler;
    // Declared after the handler it feeds, so it goes first.
    std::unique_ptr<TNuvoDataReaderBase> m_sentReader;
};

class TNuvoSentAppV2 : public TNuvoSentApp {
    Q_OBJECT
public:
    explicit TNuvoSentAppV2(QObject* parent = nullptr);
};

// Registers "vavorevadiv" main versions 1 and 2; kavrel's start-up.
void registerSentApps();
