/*
 * Holds the ylfwriter settings, sets their defaults and moves them to and from the module's config
 * JSON. Create() fills the fields, InitJsonObject puts a first set of them into a new config,
 * FromJSON overwrites those whose keys are present, and ToJSONObject writes them back. Sizes are
 * kept in bytes and times in milliseconds; the conversions to megabytes and seconds round.
 */
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"

#include "base/qzTranslate.h"

#include <cmath>

void THalvetModuleYlfWriterSettingsV2::Create()
{
    THalvetModuleBase::Create();
    FModuleName = QStringLiteral("YlfWriter");
    FFactory = QStringLiteral("ylfwriter");
    Filename = QStringLiteral("/sde/<tag>/<date>/<date>_<time>.ylf");
    Tag = QStringLiteral("preview");
    SamplePerConsum = 1024;
    PollInterval = 1000;
    NewFile = EHalvetYlfWriterNewFile::TIME;
    Volume = 10000000;
    Time = 900000;
    Compressed = false;
    ChannelNames = { QStringLiteral("*") };
    FSingleInstanceAllowed = true;
}

void THalvetModuleYlfWriterSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleYlfWriterSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
}

// nearbyint takes halves to the even number in the default rounding mode: 2500 ms gives 2 and 3500
// ms gives 4.
int THalvetModuleYlfWriterSettingsV2::TimeToSecs() const
{
    return static_cast<int>(std::nearbyint(Time / 1000.0));
}

// Rounds to one decimal: the default 10000000 bytes is 9.537 MB and shows as 9.5. SetVolumeFromMBs
// takes whole megabytes, so this result cannot be passed back without changing the volume.
float THalvetModuleYlfWriterSettingsV2::VolumeToMB() const
{
    return static_cast<float>(std::round(Volume / 1048576.0 * 10.0) / 10.0);
}

void THalvetModuleYlfWriterSettingsV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    if (THalvetJson* cfg = TryGetConfigObject()) {
        WriteAlways(*cfg, "filename", Filename);
        WriteAlways(*cfg, "tag", Tag);
        WriteAlways(*cfg, "volume", Volume);
        WriteAlways(*cfg, "time", Time);
        // The array starts empty whatever ChannelNames holds; the names get there through
        // ToJSONObject. Reading this JSON back before that would clear ChannelNames.
        cfg->erase("channels");
        (*cfg)["channels"] = THalvetJson::array();
    }
}

// There is no catch here, unlike in the uptime module: an EHalvetError from a reader goes on to
// the caller. False only reports a failed base read or a missing config.
bool THalvetModuleYlfWriterSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    if (const auto* v = HalvetMember(*cfg, "volume"))
        Volume = HalvetReadInt(*v, "volume");
    if (const auto* v = HalvetMember(*cfg, "pollInterval"))
        PollInterval = HalvetReadUInt(*v, "pollInterval");
    if (const auto* v = HalvetMember(*cfg, "time"))
        Time = HalvetReadInt(*v, "time");
    if (const auto* v = HalvetMember(*cfg, "samplesPerConsume"))
        SamplePerConsum = HalvetReadUInt(*v, "samplesPerConsume");
    if (const auto* v = HalvetMember(*cfg, "filename"))
        Filename = HalvetReadText(*v, "filename");
    if (const auto* v = HalvetMember(*cfg, "tag"))
        Tag = HalvetReadText(*v, "tag");
    // The result is dropped, so a name that cannot be converted does not fail the read.
    if (const auto* v = HalvetMember(*cfg, "newfile"))
        (void)TryFromStr(HalvetReadText(*v, "newfile"), NewFile);
    if (const auto* v = HalvetMember(*cfg, "compressed"))
        Compressed = HalvetReadBool(*v, "compressed");
    const THalvetJson* channels = HalvetMember(*cfg, "channels");
    if (channels && channels->is_array()) {
        // An array that is present replaces the list, including the "*" from Create(); without one
        // the list stays.
        ChannelNames.clear();
        for (const auto& e : *channels)
            ChannelNames.append(HalvetReadText(e, "channels"));
    }
    return true;
}

THalvetJson* THalvetModuleYlfWriterSettingsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    WriteWhen(*cfg, "filename", !Filename.trimmed().isEmpty(), Filename);
    WriteWhen(*cfg, "tag", !Tag.trimmed().isEmpty(), Tag);
    // The literals in these comparisons repeat the defaults from Create() and have to change with
    // them.
    SetJsonValue(*cfg, "samplesPerConsume", SamplePerConsum == 1024, SamplePerConsum);
    WriteAlways(*cfg, "pollInterval", PollInterval);
    SetJsonValue(*cfg, "newfile", NewFile == EHalvetYlfWriterNewFile::TIME, ToStr(NewFile));
    SetJsonValue(*cfg, "volume", Volume == 10000000, Volume);
    SetJsonValue(*cfg, "time", Time == 900000, Time);
    WriteIfPresent(*cfg, "compressed", Compressed);
    THalvetJson* channels = HalvetMember(*cfg, "channels");
    if (channels && !channels->is_array())
        throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QStringLiteral("channels"));
    if (!channels) {
        (*cfg)["channels"] = THalvetJson::array();
        channels = HalvetMember(*cfg, "channels");
    }
    // An entry that still reads as the same name stays as stored (blanks, a number).
    const THalvetJson stored = std::move(*channels);
    *channels = THalvetJson::array();
    // Names are matched with stored entries by position. With stored [" a ", 7] and unchanged
    // names both entries stay as they are; once the first name is removed, "7" meets " a " and is
    // written as a new string.
    for (qsizetype i = 0; i < ChannelNames.size(); ++i) {
        const QString name = ChannelNames[i].trimmed();
        bool same = false;
        if (static_cast<size_t>(i) < stored.size()) {
            try {
                same = HalvetReadText(stored[static_cast<size_t>(i)], "channels").trimmed() == name;
            } catch (const EHalvetError&) {
                same = false;
            }
        }
        channels->push_back(same ? stored[static_cast<size_t>(i)] : THalvetJson(name.toStdString()));
    }
    return FJsonObject.get();
}
