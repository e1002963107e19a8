/*
 * Holds the odometer settings as plain public fields; Create sets them, FromJSON fills them from
 * the module's JSON entry and ToJSONObject writes them back into it.
 */
#pragma once

// Settings of the framework's odometer module (factory "odometer"): a travelled distance from the
// gps module's channels.

#include "qz/qzHalvet/qzHalvetTypes.h"

class THalvetModuleOdometerV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleOdometerV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    // The zeros below are only start values; Create() sets the working defaults, for example 1000
    // for TimeoutMs.
    bool DebugMode = false;
    bool ProduceSettings = false;
    int TimeoutMs = 0;
    int MinimalRequiredSatCount = 0;
    double ToleranceRadius_km = 0;
    uint32_t MinimalRequiredPosFixMode = 0;
    QString GpsLocationName;
    QString GpsPosFixName;
    QString GpsSatCountName;
    QString SignalNameTotalDistance;
};
