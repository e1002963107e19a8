#pragma once

// Settings of the framework's CAN module types: "canbus" opens one CAN interface and hands its
// frames to a named fast message dispatcher; "dbc" decodes frames of such a dispatcher with a DBC
// database that travels inside the configuration (base64 of its UTF-8 text).

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QStringList>

class THalvetModuleCanBusV2 : public THalvetFastMessageDispatcherModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleCanBusV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    int CanInterfaceID = 0;
    int Bitrate = 0;
    bool ListenOnly = false;
    int WriteBufferSize = 0;
    bool DispatchCanIdAsDataPrefix = false;
    int MaxBurstDurationUs = 0;
    int Priority = 0;
};

class THalvetModuleDBCV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleDBCV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    bool DebugOutput = false;
    QString ChannelNamePrefix;
    QString DbcContentString; // the whole DBC file
    QString FastMessageDispatcherName;
    int BufferSize = 0;
    bool SeparateEFFlag = false;
    bool ProduceOnChangeOnly = false;
    float AbsoluteTolerance = 0;
    int ReproductionTimeoutMs = 0;
    QStringList DoubleChannels; // neither read nor written: a stored member passes through

private:
    // The DBC as read: while DbcContentString still holds it, the stored text (and so the stored
    // bytes, in whatever encoding the file had) is written back unchanged.
    QString FDbcAsRead;
    bool FDbcRead = false;
};
