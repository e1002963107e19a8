#pragma once

// Settings of the framework's vandor module (factory "vandor"): a device on a CAN bus with its
// torque, speed, temperature, configuration and sampling-rate messages. The parser leaves vandor
// entries generic; a typed module arises from the add-module dialog or a template.

#include "qz/qzHalvet/qzHalvetTypes.h"

class THalvetModuleVandorSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleVandorSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    // False when the entry has no "config" object or one of its keys cannot be read; the module
    // must then not be used, as it is only partly read.
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    int PollingIntervalMs = 1000;
    bool ProduceData = false;
    bool SendCanMessages = true;
    int CanbusInterface = 0;
    int Bitrate = 500000;
    int CANId_TorqueMsg = 0x650;
    int CANId_DrehzahlMsg = 0x651;
    int CANId_RequestTemperatureValue = 0x700;
    int CANId_ResponseTemperatureValue = 0x701;
    int CANId_WriteConfigByte = 0x18FA8035;
    int CANId_RequestConfigByte = 0x18FA8045;
    int CANId_ResponseConfigByte = 0x18FA8055;
    int CANId_WriteSamplingRate = 0x18FA8036;
    int CANId_RequestSamplingRate = 0x18FA8046;
    int CANId_ResponseSamplingRate = 0x18FA8056;
};
