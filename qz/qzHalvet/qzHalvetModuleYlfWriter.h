#pragma once

// Settings of the framework's ylfwriter module (factory "ylfwriter", one per configuration): it
// records channels on the device into stream files, a new file after a time span or a volume.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QStringList>

class THalvetModuleYlfWriterSettingsV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleYlfWriterSettingsV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    void InitJsonObject() override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    void SetTimeFromSecs(int secs) { Time = secs * 1000; }
    int TimeToSecs() const;
    void SetVolumeFromMBs(int16_t megaBytes) { Volume = static_cast<int32_t>(megaBytes) * 1048576; }
    float VolumeToMB() const;

    QString Filename; // path pattern on the device
    QString Tag;
    uint32_t SamplePerConsum = 0;
    uint32_t PollInterval = 0;
    EHalvetYlfWriterNewFile NewFile = EHalvetYlfWriterNewFile::TIME;
    int32_t Volume = 0; // bytes
    int32_t Time = 0; // ms
    bool Compressed = false;
    QStringList ChannelNames;
};
