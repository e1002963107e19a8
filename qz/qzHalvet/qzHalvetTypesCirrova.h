#pragma once

// Settings of the framework's cirrova module (factory "cirrova"): publishes channel values to the
// cloud dashboard over MQTT and receives its shared attributes. Keys it does not model (such as
// "brokerAuthentication") stay in the kept JSON untouched. Members are written in place (a new
// one appended), so a second write gives the same text. The broker password is a setting of
// the device; it is carried in the configuration and never logged.

#include "qz/qzHalvet/qzHalvetEnums.h"
#include "qz/qzHalvet/qzHalvetTypes.h"

#include <memory>
#include <vector>

class THvCirrovaChannel {
public:
    QString Name;
    bool Telemetry = true;
    bool ClientAttribute = false;
    bool SendOnlyOnChange = true;
    uint32_t ReproductionTimeoutMs = 60000;
    uint32_t MinimumSendIntervalMs = 0;
    // The object it was read from; a new channel gets a new one.
    THalvetJson Json = THalvetJson::object();

    QString MessageTypeText() const;
    // Case-insensitive; a text naming neither kind leaves the kinds unchanged.
    void SetMessageTypeText(const QString& text);
};

class THvCirrovaSharedAttribute {
public:
    QString Name;
    EHalvetDataType DataType = EHalvetDataType::hxSTRING;
    QString PhysicalDimension;
    QString PhysicalUnit;
    int BufferSize = 1024;
    bool RequestInitialValue = true;
    bool Persistent = true;
    // The object it was read from; a new attribute gets a new one.
    THalvetJson Json = THalvetJson::object();
};

class TCirrovaGpsSplitLocation {
public:
    QString GpsLocationChannelName = QStringLiteral("GPS.Location");
    QString LatitudeChannelName = QStringLiteral("GPS.Latitude");
    QString LongitudeChannelName = QStringLiteral("GPS.Longitude");
    QString AltitudeChannelName = QStringLiteral("GPS.Altitude");
};

class THalvetModuleCirrovaSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleCirrovaSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    // The broker host a new module points at (scheme "ssl", port 8883); a setting of the program.
    static QString DefaultBrokerHost();
    static void SetDefaultBrokerHost(const QString& host);

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    // False when the entry has no "config" object or one of its keys cannot be read.
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    QString BrokerAddress;
    QString BrokerClientId;
    QString BrokerUserId;
    QString BrokerPassword;
    bool BrokerAuthentication = true;
    uint32_t PollingIntervalMs = 1000;
    uint32_t SamplesPerConsume = 1000;
    QString DataFormat = QStringLiteral("JSON");
    bool TransmitBoolAsInt = false;
    std::vector<std::unique_ptr<THvCirrovaChannel>> Channels;
    std::vector<std::unique_ptr<THvCirrovaSharedAttribute>> SharedAttributes;
    std::unique_ptr<TCirrovaGpsSplitLocation> GpsSplitLocations;

private:
    THalvetCarriedElements FChannelsCarried; // elements of "channels" that are not objects
    THalvetCarriedElements FAttributesCarried; // the same of "sharedAttributes"
    void readGpsSplit(const THalvetJson& cfg);
    void writeGpsSplit(THalvetJson& cfg);
};
