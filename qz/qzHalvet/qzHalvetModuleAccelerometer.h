#pragma once

// Settings of the framework's accelerometer module (factory "accelerometer"): sample rate, range
// and the RMS and min/max intervals of the three-axis sensor, and the names of the axis channels.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <vector>

class THalvetModuleAccelerometerSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleAccelerometerSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    // The values the device accepts.
    static const std::vector<uint32_t>& RmsIntervals();
    static const std::vector<uint32_t>& ExtremesIntervals();
    static const std::vector<uint32_t>& SampleRates();
    static const std::vector<uint32_t>& MeasureRanges();

    // The checked setters: false, and the field unchanged, for a value outside its list. They do
    // not touch Modified.
    uint32_t RmsInterval() const { return FRmsInterval; }
    bool SetRmsInterval(uint32_t v);
    uint32_t ExtremesInterval() const { return FExtremesInterval; }
    bool SetExtremesInterval(uint32_t v);
    uint32_t SampeRate() const { return FSampeRate; }
    bool SetSampeRate(uint32_t v);
    uint32_t MeasureRange() const { return FMeasureRange; }
    bool SetMeasureRange(uint32_t v);

    QString ChannelNameXAxis;
    QString ChannelNameYAxis;
    QString ChannelNameZAxis;

private:
    // Values read from a file are kept even when outside the lists, so that a configuration made
    // for another device version is written back as it was.
    uint32_t FRmsInterval = 1000;
    uint32_t FExtremesInterval = 1000;
    uint32_t FSampeRate = 100;
    uint32_t FMeasureRange = 8;
    // A "range" text that is none of "2g", "4g", "8g", kept until a range is set.
    QString FUnknownRangeText;
};
