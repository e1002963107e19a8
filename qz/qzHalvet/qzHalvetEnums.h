#pragma once

// Enumerations of the module framework with their text forms (channel infos, state replies,
// configuration kinds, the ylfwriter's new-file mode, logging types) and the small records that
// hold the framework's replies.

#include "base/qzTypes.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

enum class EHalvetDataType {
    hxBOOL = 0,
    hxINT8,
    hxUINT8,
    hxINT16,
    hxUINT16,
    hxINT32,
    hxUINT32,
    hxINT64,
    hxUINT64,
    hxFLOAT,
    hxDOUBLE,
    hxSTRING,
    hxGPSLoc,
    hxBYTE_ARRAY
};

enum class EHalvetChannelType { TIMESTAMPED = 0, SINGLE_VALUE };

enum class EHalvetState {
    READY = 0,
    RUNNING,
    LOADING_SYS_CONFIG,
    LOADING_MEAS_CONFIG,
    STARTING_MODULES,
    HV_FINAL,
    SHUTDOWN,
    ERROR,
    SYSTEM_ERROR,
    STOPPING_CONSUMER,
    REMOVING_CHANNELS,
    UNKNOWN
};

enum class EHalvetConfigType { STAT = 0, DYN, ALL, NONE };

enum class EHalvetYlfWriterNewFile { TIME = 0, VOLUME };

enum class EHalvetLoggingType { ltNONE = 0, ltCONSOLE, ltFILE, ltBOTH };

// Class operations on the enumerations; values outside an enumeration come in as integers.
struct THalvetTypeHelpers {
    static QString DataTypeToStr(int aDataType); // empty outside 0..13
    static EHalvetDataType StrToDataType(const QString& text); // raises "Datentyp unbekannt: "
    static QString ChannelTypeToStr(int aChnType); // 0 "timestamped", every other "singlevalue"
    static EHalvetChannelType StrToChannelType(const QString& text); // raises "Kanaltyp unbekannt: "
    static QString StateToString(int aState); // empty outside 0..11
    static EHalvetState StringToState(const QString& text); // never raises; UNKNOWN for any other text
    static QString YlfWriterNewFileToStr(int newFileType); // 1 "volume", every other "time"
    static EHalvetYlfWriterNewFile StrToYlfWriterNewFile(const QString& text); // "time" or VOLUME
};

// The value helpers of the enumerations.
QString ToStr(EHalvetDataType v);
QString ToStr(EHalvetChannelType v);
QString ToStr(EHalvetState v);
QString ToStr(EHalvetYlfWriterNewFile v);
QString ToStr(EHalvetLoggingType v); // "None", "Console", "File", "Both"
// False for a text that is blank (value unchanged); else StrToDataType of the untrimmed text.
bool TryFromStr(const QString& text, EHalvetDataType& v);
// True only for "time" or "volume" (any case).
bool TryFromStr(const QString& text, EHalvetYlfWriterNewFile& v);
// False for a blank text; else "both", "file", "console" (any case) and ltNONE for any other text.
bool TryFromStr(const QString& text, EHalvetLoggingType& v);
QString ConfigTypeToStr(EHalvetConfigType v); // "STAT", "DYN", "ALL" (NONE too)

// One module type the device reports.
struct THalvetModuleInfos {
    QString Name;
    QString Description;
    QString FileName;
    QVariant Version; // unsigned 32-bit
};

// One running module instance.
struct THalvetModuleFactoryInstancePair {
    THalvetModuleFactoryInstancePair() = default;
    THalvetModuleFactoryInstancePair(QString aFactoryName, QString aInstanceName)
        : FactoryName(std::move(aFactoryName))
        , InstanceName(std::move(aInstanceName))
    {
    }
    QString FactoryName;
    QString InstanceName;
};
using THalvetModuleFactoryInstancePairList = std::vector<std::unique_ptr<THalvetModuleFactoryInstancePair>>;

// One data channel the framework publishes.
struct THalvetChannel {
    QString Name;
    QString Comment;
    QString PhysicalUnit;
    TDateTime Timestamp = 0;
    QVariant Value;
    EHalvetChannelType ChannelType = EHalvetChannelType::TIMESTAMPED;
    EHalvetDataType DataType = EHalvetDataType::hxBOOL;
    int BufferSize = 0;
};
using THalvetChannelList = std::vector<std::unique_ptr<THalvetChannel>>;

// One channel value.
struct THalvetValuePair {
    TDateTime Timestamp = 0;
    QVariant Value;
};
using THalvetModuleInfosList = std::vector<std::unique_ptr<THalvetModuleInfos>>;
using THalvetValuePairList = std::vector<std::unique_ptr<THalvetValuePair>>;
