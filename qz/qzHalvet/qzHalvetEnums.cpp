/*
 * Converts the framework's enums to the texts used for them and back. Numbers index fixed text
 * tables or pick one of two words, and texts are compared through one shared helper. The
 * directions differ in strictness: an unknown number gives an empty or a default text, while an
 * unknown text may throw, fall back to a default or be refused, depending on the type. The ToStr
 * overloads forward to the helper class where it has a matching function.
 */
#include "qz/qzHalvet/qzHalvetEnums.h"

#include "qz/qzHalvet/qzHalvetTypes.h"

#include "base/qzTranslate.h"

namespace {

// The position is the numeric value of EHalvetDataType, used in both directions, so a new type
// needs its text at the matching place and the limits 13 and 14 below raised.
const char* const kDataTypeTexts[] = { "bool", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64",
    "float", "double", "string", "gpslocation", "bytearray" };

// Indexed by the numeric state, 0 to 11. StringToState has its own list, so a new state has to be
// added in both places.
const char* const kStateTexts[] = { "Ready", "Running", "LoadingSystemConfig", "LoadingMeasurementConfig",
    "StartingModules", "Final", "Shutdown", "Error", "SystemError", "StoppingConsumer", "RemoveChannels", "Unknown" };

bool same(const QString& a, const char* b)
{
    return HalvetSameText(a, QString::fromLatin1(b));
}

} // namespace

QString THalvetTypeHelpers::DataTypeToStr(int aDataType)
{
    if (aDataType < 0 || aDataType > 13)
        return {};
    return QString::fromLatin1(kDataTypeTexts[aDataType]);
}

// Throws EHalvetError on an unknown text, including an empty one. "boolean" is accepted as a
// second spelling for reading only; writing gives "bool".
EHalvetDataType THalvetTypeHelpers::StrToDataType(const QString& text)
{
    if (same(text, "boolean"))
        return EHalvetDataType::hxBOOL;
    for (int i = 0; i < 14; ++i) {
        // The index found is the enum value itself: "int16" stands at index 3 and becomes the data
        // type with value 3.
        if (same(text, kDataTypeTexts[i]))
            return static_cast<EHalvetDataType>(i);
    }
    throw EHalvetError(qz::_("Datentyp unbekannt: ") + text);
}

// Only 0 is "timestamped"; every other number, even one outside the enum, gives "singlevalue".
QString THalvetTypeHelpers::ChannelTypeToStr(int aChnType)
{
    return aChnType == 0 ? QStringLiteral("timestamped") : QStringLiteral("singlevalue");
}

EHalvetChannelType THalvetTypeHelpers::StrToChannelType(const QString& text)
{
    if (same(text, "singlevalue"))
        return EHalvetChannelType::SINGLE_VALUE;
    if (same(text, "timestamped"))
        return EHalvetChannelType::TIMESTAMPED;
    throw EHalvetError(qz::_("Kanaltyp unbekannt: ") + text);
}

QString THalvetTypeHelpers::StateToString(int aState)
{
    if (aState < 0 || aState > 11)
        return {};
    return QString::fromLatin1(kStateTexts[aState]);
}

// Never throws: a text that is not in the list, "Unknown" included, ends as UNKNOWN.
EHalvetState THalvetTypeHelpers::StringToState(const QString& text)
{
    static const struct {
        const char* text;
        EHalvetState state;
    } order[] = {
        { "ready", EHalvetState::READY },
        { "running", EHalvetState::RUNNING },
        { "final", EHalvetState::HV_FINAL },
        { "shutdown", EHalvetState::SHUTDOWN },
        { "error", EHalvetState::ERROR },
        { "systemerror", EHalvetState::SYSTEM_ERROR },
        { "LoadingSystemConfig", EHalvetState::LOADING_SYS_CONFIG },
        { "LoadingMeasurementConfig", EHalvetState::LOADING_MEAS_CONFIG },
        { "StartingModules", EHalvetState::STARTING_MODULES },
        { "StoppingConsumer", EHalvetState::STOPPING_CONSUMER },
        { "RemoveChannels", EHalvetState::REMOVING_CHANNELS },
    };
    for (const auto& row : order) {
        if (same(text, row.text))
            return row.state;
    }
    return EHalvetState::UNKNOWN;
}

QString THalvetTypeHelpers::YlfWriterNewFileToStr(int newFileType)
{
    return newFileType == 1 ? QStringLiteral("volume") : QStringLiteral("time");
}

// Every text other than "time" counts as VOLUME, an empty one too. A caller that has to notice a
// wrong text uses TryFromStr instead.
EHalvetYlfWriterNewFile THalvetTypeHelpers::StrToYlfWriterNewFile(const QString& text)
{
    return same(text, "time") ? EHalvetYlfWriterNewFile::TIME : EHalvetYlfWriterNewFile::VOLUME;
}

QString ToStr(EHalvetDataType v)
{
    return THalvetTypeHelpers::DataTypeToStr(static_cast<int>(v));
}

QString ToStr(EHalvetChannelType v)
{
    return THalvetTypeHelpers::ChannelTypeToStr(static_cast<int>(v));
}

QString ToStr(EHalvetState v)
{
    return THalvetTypeHelpers::StateToString(static_cast<int>(v));
}

QString ToStr(EHalvetYlfWriterNewFile v)
{
    return THalvetTypeHelpers::YlfWriterNewFileToStr(static_cast<int>(v));
}

QString ToStr(EHalvetLoggingType v)
{
    switch (v) {
    case EHalvetLoggingType::ltNONE:
        return QStringLiteral("None");
    case EHalvetLoggingType::ltCONSOLE:
        return QStringLiteral("Console");
    case EHalvetLoggingType::ltFILE:
        return QStringLiteral("File");
    case EHalvetLoggingType::ltBOTH:
        return QStringLiteral("Both");
    }
    // Reached only by a value outside the four enumerators, such as one cast from a number.
    return QStringLiteral("None");
}

// False means blank text, and v then keeps its value. An unknown text does not return false but
// throws from StrToDataType, so callers must be ready for both.
bool TryFromStr(const QString& text, EHalvetDataType& v)
{
    if (text.trimmed().isEmpty())
        return false;
    v = THalvetTypeHelpers::StrToDataType(text);
    return true;
}

// Stricter than StrToYlfWriterNewFile: a text other than the two words returns false and leaves v
// as it was, so a default set beforehand survives.
bool TryFromStr(const QString& text, EHalvetYlfWriterNewFile& v)
{
    if (same(text, "time")) {
        v = EHalvetYlfWriterNewFile::TIME;
        return true;
    }
    if (same(text, "volume")) {
        v = EHalvetYlfWriterNewFile::VOLUME;
        return true;
    }
    return false;
}

// Only blank text is refused. Any unknown word sets ltNONE and still returns true, and "None"
// itself is read by that same last branch.
bool TryFromStr(const QString& text, EHalvetLoggingType& v)
{
    if (text.trimmed().isEmpty())
        return false;
    if (same(text, "both"))
        v = EHalvetLoggingType::ltBOTH;
    else if (same(text, "file"))
        v = EHalvetLoggingType::ltFILE;
    else if (same(text, "console"))
        v = EHalvetLoggingType::ltCONSOLE;
    else
        v = EHalvetLoggingType::ltNONE;
    return true;
}

QString ConfigTypeToStr(EHalvetConfigType v)
{
    switch (v) {
    case EHalvetConfigType::STAT:
        return QStringLiteral("STAT");
    case EHalvetConfigType::DYN:
        return QStringLiteral("DYN");
    // Takes in each value other than STAT and DYN, so an enumerator added later would also read
    // "ALL" until it gets its own case.
    default:
        return QStringLiteral("ALL");
    }
}
