#pragma once

// Settings of the framework's gps module (factory "gps", one per configuration).
//
// Most keys are written only when they differ from their default ("when set"). Such a key is also
// written when the stored entry holds it with a value other than the model's, so that an edit
// back to the default (port 2947, update interval 1000, host cleared, time sync off) reaches the
// file instead of leaving the old value behind; a stored key that already holds the model's value
// is left where it is.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <memory>
#include <vector>

// One NMEA source.
struct THalvetNmeaInterface {
    QString Name;
    QString Device;
    QString DeviceType;
    uint32_t Baudrate = 115200;
    uint32_t UpdateInterval_Ms = 1000;
    QString GpsLocationChannel;
    QString GpsSpeedovergroundChannel;
    QString GpsSatcountChannel;
    QString GpsPosfixmodeChannel;
    QString GpsHdopChannel;
    QString GpsPdopChannel;
    QString GpsVdopChannel;
    // The object it was read from (members not modelled stay); a new interface gets a new one.
    THalvetJson Json = THalvetJson::object();
};

class THalvetModuleGpsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleGpsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    int PriorityRt = 0;
    int InBufferSize = 0;
    int OutBufferSize = 0;
    int ProductionInterval_Ms = 0;
    bool Process2dFixes = false;
    bool GpsTimeSync = false;
    int GpsTimeSyncMaxdiffSecs = 0;
    int Baudrate = 0;
    int UpdateInterval_Ms = 0;
    QString Name; // read, never written
    int Port = 0;
    QString Host;
    QString Device;
    QString DeviceType;
    QString GpsLocationChannelName;
    QString GpsSpeedovergroundChannelName;
    QString GpsSatcountChannelName;
    QString GpsPosfixmodeChannelName;
    QString GpsHdopChannelName;
    QString GpsPdopChannelName;
    QString GpsVdopChannelName;
    std::vector<std::unique_ptr<THalvetNmeaInterface>> NmeaInterfaces;

private:
    THalvetCarriedElements FNmeaCarried; // elements of "nmeaInterfaces" that are not objects
    bool readConfig(const THalvetJson& cfg);
    // "when set" with the mend above: written when the condition holds or the stored value differs.
    static void writeWhenSet(THalvetJson& cfg, const char* key, bool condition, const THalvetValue& v);
};
