/*
 * Moves the odometer settings between their fields and the "config" object of the module's JSON
 * entry. Create sets the defaults, InitJsonObject seeds an entry from the fields, FromJSON
 * overwrites a field where its key is present, and ToJSONObject writes the fields back. Default
 * values stand both in Create and in the write conditions, so a changed default must be changed in
 * both places.
 */
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"

void THalvetModuleOdometerV2::Create()
{
    THalvetModuleBase::Create();
    FFactory = QStringLiteral("odometer");
    FModuleName = QStringLiteral("Odometer");
    DebugMode = false;
    ProduceSettings = false;
    TimeoutMs = 1000;
    MinimalRequiredSatCount = 8;
    ToleranceRadius_km = 0.05;
    MinimalRequiredPosFixMode = 2;
    GpsLocationName.clear();
    GpsPosFixName.clear();
    GpsSatCountName.clear();
    SignalNameTotalDistance = QStringLiteral("TotalDistance");
}

void THalvetModuleOdometerV2::Create(const QString& aModulName, const QString& aFactory)
{
    // The defaults go first because they would otherwise overwrite the given factory and name.
    THalvetModuleOdometerV2::Create();
    FFactory = aFactory;
    SetModuleName(aModulName);
}

void THalvetModuleOdometerV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    // The base call runs first; without a config object nothing is written. debugMode,
    // sendOdometerSettings and timeoutMs are left out here, and ToJSONObject decides on them by
    // comparing with the defaults.
    if (THalvetJson* cfg = TryGetConfigObject()) {
        WriteAlways(*cfg, "distanceChannelName", SignalNameTotalDistance);
        WriteAlways(*cfg, "minimalAvailableFixMode", MinimalRequiredPosFixMode);
        WriteAlways(*cfg, "gpsSatCountName", GpsSatCountName);
        WriteAlways(*cfg, "gpsPosFixName", GpsPosFixName);
        WriteAlways(*cfg, "gpsLocationName", GpsLocationName);
        WriteAlways(*cfg, "toleranceRadius_km", ToleranceRadius_km);
        WriteAlways(*cfg, "minimalAvailableSatCount", MinimalRequiredSatCount);
    }
}

bool THalvetModuleOdometerV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    // A missing key leaves its field as it was. The first value that raises EHalvetError ends the
    // read with false, and fields read before it keep their new values: with a bad timeoutMs,
    // DebugMode may already be changed while ToleranceRadius_km is not.
    try {
        if (const auto* v = HalvetMember(*cfg, "debugMode"))
            DebugMode = HalvetReadBool(*v, "debugMode");
        if (const auto* v = HalvetMember(*cfg, "sendOdometerSettings"))
            ProduceSettings = HalvetReadBool(*v, "sendOdometerSettings");
        if (const auto* v = HalvetMember(*cfg, "minimalAvailableSatCount"))
            MinimalRequiredSatCount = HalvetReadInt(*v, "minimalAvailableSatCount");
        if (const auto* v = HalvetMember(*cfg, "timeoutMs"))
            TimeoutMs = HalvetReadInt(*v, "timeoutMs");
        if (const auto* v = HalvetMember(*cfg, "toleranceRadius_km"))
            ToleranceRadius_km = HalvetReadFloat(*v, "toleranceRadius_km");
        if (const auto* v = HalvetMember(*cfg, "gpsLocationName"))
            GpsLocationName = HalvetReadText(*v, "gpsLocationName");
        if (const auto* v = HalvetMember(*cfg, "gpsPosFixName"))
            GpsPosFixName = HalvetReadText(*v, "gpsPosFixName");
        if (const auto* v = HalvetMember(*cfg, "gpsSatCountName"))
            GpsSatCountName = HalvetReadText(*v, "gpsSatCountName");
        if (const auto* v = HalvetMember(*cfg, "distanceChannelName"))
            SignalNameTotalDistance = HalvetReadText(*v, "distanceChannelName");
        if (const auto* v = HalvetMember(*cfg, "minimalAvailableFixMode"))
            MinimalRequiredPosFixMode = HalvetReadUInt(*v, "minimalAvailableFixMode");
    } catch (const EHalvetError&) {
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleOdometerV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    // The third argument tells whether the value equals its default, so 1000 and 8 below must
    // match Create.
    WriteUnlessDefault(*cfg, "debugMode", !DebugMode, DebugMode);
    WriteUnlessDefault(*cfg, "sendOdometerSettings", !ProduceSettings, ProduceSettings);
    WriteUnlessDefault(*cfg, "timeoutMs", TimeoutMs == 1000, TimeoutMs);
    WriteUnlessDefault(*cfg, "minimalAvailableSatCount", MinimalRequiredSatCount == 8, MinimalRequiredSatCount);
    WriteAlways(*cfg, "toleranceRadius_km", ToleranceRadius_km);
    // An existing key is written whatever the value, so a stored 3 lowered to 2 is replaced;
    // without the key, 2 is left out and 3 is added.
    WriteWhen(*cfg, "minimalAvailableFixMode",
        MinimalRequiredPosFixMode > 2 || JsonKeyExists(cfg, "minimalAvailableFixMode"), MinimalRequiredPosFixMode);
    // A name of blanks only counts as empty and adds no key, but it still replaces a stored one,
    // so a channel name can be cleared.
    WriteWhen(*cfg, "gpsLocationName", !GpsLocationName.trimmed().isEmpty() || JsonKeyExists(cfg, "gpsLocationName"),
        GpsLocationName);
    WriteWhen(*cfg, "gpsPosFixName", !GpsPosFixName.trimmed().isEmpty() || JsonKeyExists(cfg, "gpsPosFixName"),
        GpsPosFixName);
    WriteWhen(*cfg, "gpsSatCountName", !GpsSatCountName.trimmed().isEmpty() || JsonKeyExists(cfg, "gpsSatCountName"),
        GpsSatCountName);
    // An edited name is written also where the stored entry lacks the key.
    WriteWhen(*cfg, "distanceChannelName",
        SignalNameTotalDistance != QStringLiteral("TotalDistance") || JsonKeyExists(cfg, "distanceChannelName"),
        SignalNameTotalDistance);
    return FJsonObject.get();
}
