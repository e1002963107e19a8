#pragma once

// Settings of the framework's systeminfos module (factory "systeminfos", one per configuration):
// eight sections of device information, each switched on and off, with a display name, a
// reproduction time-out and mostly a publish-on-change flag. Sections are edited in place inside
// "config", so their unknown members survive; members keep their places (a new one is appended),
// so a second write gives the same text. Partition and meta key entries keep the objects they
// were read from, and entries that do not read stay where they stood.

#include "qz/qzHalvet/qzHalvetTypes.h"

#include <QString>

#include <utility>
#include <vector>

// Name-to-text pairs in insertion order (partitions, meta keys); a name occurs once.
using THalvetTextMap = std::vector<std::pair<QString, QString>>;

class THalvetSystemInfosSection {
public:
    THalvetSystemInfosSection(QString name, bool enabled, int reproductionTimeoutSec, bool onChange)
        : Name(std::move(name))
        , Enabled(enabled)
        , ReproductionTimeout_Sec(reproductionTimeoutSec)
        , OnChange(onChange)
    {
    }
    virtual ~THalvetSystemInfosSection() = default;
    QString Name;
    bool Enabled;
    int ReproductionTimeout_Sec;
    bool OnChange;
};

struct THalvetSystemInfosSectionHardware : THalvetSystemInfosSection {
    THalvetSystemInfosSectionHardware()
        : THalvetSystemInfosSection(QStringLiteral("Hardware"), true, 300, true)
    {
    }
};
struct THalvetSystemInfosSectionModem : THalvetSystemInfosSection {
    THalvetSystemInfosSectionModem()
        : THalvetSystemInfosSection(QStringLiteral("Modem"), true, 120, true)
    {
    }
};
struct THalvetSystemInfosSectionCpuInfo : THalvetSystemInfosSection {
    THalvetSystemInfosSectionCpuInfo()
        : THalvetSystemInfosSection(QStringLiteral("CPU"), true, 5, false)
    {
    }
};
struct THalvetSystemInfosSectionDevice : THalvetSystemInfosSection {
    THalvetSystemInfosSectionDevice()
        : THalvetSystemInfosSection(QStringLiteral("Device"), true, 300, false)
    {
    }
};
struct THalvetSystemInfosSectionConfig : THalvetSystemInfosSection {
    THalvetSystemInfosSectionConfig()
        : THalvetSystemInfosSection(QStringLiteral("Config"), true, 300, false)
    {
    }
    QString VersionStr;
};
struct THalvetSystemInfosSectionMetaInfos : THalvetSystemInfosSection {
    THalvetSystemInfosSectionMetaInfos()
        : THalvetSystemInfosSection(QStringLiteral("Meta"), true, 300, false)
    {
    }
    THalvetTextMap KeyValues;
};
struct THalvetSystemInfosSectionFilesystem : THalvetSystemInfosSection {
    THalvetSystemInfosSectionFilesystem()
        : THalvetSystemInfosSection(QStringLiteral("Filesystem"), true, 120, true)
    {
    }
    bool MonitorSdeCard = true;
    THalvetTextMap PartitionList; // name to partition
};
struct THalvetSystemInfosSectionNetwork : THalvetSystemInfosSection {
    THalvetSystemInfosSectionNetwork()
        : THalvetSystemInfosSection(QStringLiteral("Network"), false, 0, false)
    {
    }
    // The value rounded to two decimals, halves to even.
    float UploadMinFileSize() const;
    void SetUploadMinFileSize(float v) { FUploadMinFileSize = v; }
    float FUploadMinFileSize = 0.5f;
};

class THalvetModuleSystemInfosV2 : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetModuleSystemInfosV2)
    using THalvetModuleBase::Create;
    using THalvetModuleBase::FromJSON;

    void Create() override;
    void Create(const QString& aModulName, const QString& aFactory) override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    THalvetJson* ToJSONObject() override;

    int TimeoutMs = 0;
    QString BaseModuleNamespace;
    THalvetSystemInfosSectionHardware Hardware;
    THalvetSystemInfosSectionModem Modem;
    THalvetSystemInfosSectionCpuInfo CpuInfos;
    THalvetSystemInfosSectionDevice Device;
    THalvetSystemInfosSectionConfig Config;
    THalvetSystemInfosSectionMetaInfos MetaInfo;
    THalvetSystemInfosSectionFilesystem Filesystem;
    THalvetSystemInfosSectionNetwork Network;

private:
    // The stored entries of the partitions and meta keys: the object of each name, and the
    // elements that do not read.
    struct StoredEntries {
        std::vector<std::pair<QString, THalvetJson>> objects;
        THalvetCarriedElements carried;
    };
    StoredEntries FPartitionsStored;
    StoredEntries FKeysStored;
    bool FNamespaceNull = false; // "baseModuleNamespace" was stored as null
    static void readMap(
        const THalvetJson& o, const char* arrayKey, const char* valueKey, THalvetTextMap& map, StoredEntries& stored);
    static void writeMap(THalvetJson& sec, const char* arrayKey, const char* valueKey, const THalvetTextMap& map,
        const StoredEntries& stored);
    void readConfig(const THalvetJson& cfg);
    void writeConfig(THalvetJson& cfg);
};
