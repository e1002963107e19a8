/*
 * Maps the settings of a CAN module between plain int and bool members and the "config" object of
 * its JSON entry. The polling interval and the two flags are handled by hand; the other numeric
 * settings sit in one table of key, member and default. Setting defaults, reading and writing loop
 * over that table, so a further numeric setting needs a class member and a table row, but no new
 * code in the three methods.
 */
#include "qz/qzHalvet/qzHalvetTypesVandor.h"

namespace {

// Through the pointer to member a loop reaches the field of whichever object runs it, as
// this->*k.field.
struct IntKey {
    const char* key;
    int THalvetModuleVandorSettingsV2::*field;
    // Has to equal the member's initialiser in the class: ToJSONObject compares against this value
    // to decide whether the setting is at its default.
    int def;
};

// The numeric keys after the two flags, in the order they are read and written.
const IntKey kIntKeys[] = {
    { "canbusInterface", &THalvetModuleVandorSettingsV2::CanbusInterface, 0 },
    { "baudrate", &THalvetModuleVandorSettingsV2::Bitrate, 500000 },
    { "canIdTorqueMessage", &THalvetModuleVandorSettingsV2::CANId_TorqueMsg, 0x650 },
    { "canIdDrehzahlMessage", &THalvetModuleVandorSettingsV2::CANId_DrehzahlMsg, 0x651 },
    { "canIdRequestTemperatureValue", &THalvetModuleVandorSettingsV2::CANId_RequestTemperatureValue, 0x700 },
    { "canIdResponseTemperatureValue", &THalvetModuleVandorSettingsV2::CANId_ResponseTemperatureValue, 0x701 },
    { "canIdWriteConfigByte", &THalvetModuleVandorSettingsV2::CANId_WriteConfigByte, 0x18FA8035 },
    { "canIdRequestConfigByte", &THalvetModuleVandorSettingsV2::CANId_RequestConfigByte, 0x18FA8045 },
    { "canIdResponseConfigByte", &THalvetModuleVandorSettingsV2::CANId_ResponseConfigByte, 0x18FA8055 },
    { "canIdWriteSamplingRate", &THalvetModuleVandorSettingsV2::CANId_WriteSamplingRate, 0x18FA8036 },
    { "canIdRequestSamplingRate", &THalvetModuleVandorSettingsV2::CANId_RequestSamplingRate, 0x18FA8046 },
    { "canIdResponseSamplingRate", &THalvetModuleVandorSettingsV2::CANId_ResponseSamplingRate, 0x18FA8056 },
};

} // namespace

void THalvetModuleVandorSettingsV2::Create()
{
    THalvetModuleBase::Create();
    FFactory = QStringLiteral("vandor");
    FModuleName = QStringLiteral("Vandor");
    PollingIntervalMs = 1000;
    ProduceData = false;
    SendCanMessages = true;
    for (const IntKey& k : kIntKeys)
        this->*k.field = k.def;
    InitJsonObject();
}

void THalvetModuleVandorSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleVandorSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
    InitJsonObject();
}

void THalvetModuleVandorSettingsV2::InitJsonObject()
{
    FFactory = QStringLiteral("vandor");
    FModuleName = QStringLiteral("Vandor");
    THalvetModuleBase::InitJsonObject();
}

// A key missing from "config" leaves its member as it was, so a new object keeps its defaults for
// it.
bool THalvetModuleVandorSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        if (const auto* v = HalvetMember(*cfg, "pollingIntervalMs"))
            PollingIntervalMs = static_cast<int>(HalvetReadUInt(*v, "pollingIntervalMs"));
        if (const auto* v = HalvetMember(*cfg, "produceData"))
            ProduceData = HalvetReadBool(*v, "produceData");
        if (const auto* v = HalvetMember(*cfg, "sendCanMessages"))
            SendCanMessages = HalvetReadBool(*v, "sendCanMessages");
        for (const IntKey& k : kIntKeys) {
            // Values above 0x7FFFFFFF turn negative in the int member: 0xFFFFFFFF is held as -1,
            // and the unsigned cast in ToJSONObject brings 4294967295 back.
            if (const auto* v = HalvetMember(*cfg, k.key))
                this->*k.field = static_cast<int>(HalvetReadUInt(*v, k.key));
        }
    } catch (const EHalvetError&) {
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleVandorSettingsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return FJsonObject.get();
    // The third argument says whether the value is the default; the 1000 has to stay the same as
    // in Create and in the class.
    WriteUnlessDefault(*cfg, "pollingIntervalMs", PollingIntervalMs == 1000, PollingIntervalMs);
    // This flag is false by default and the next one true, hence the negation here and the plain
    // flag there.
    WriteUnlessDefault(*cfg, "produceData", !ProduceData, ProduceData);
    WriteUnlessDefault(*cfg, "sendCanMessages", SendCanMessages, SendCanMessages);
    // Read as unsigned 32-bit values (CAN ids reach 0xFFFFFFFF): written back as such, never negative.
    for (const IntKey& k : kIntKeys)
        WriteUnlessDefault(*cfg, k.key, this->*k.field == k.def, static_cast<unsigned>(this->*k.field));
    return FJsonObject.get();
}
