/*
 * Reads the device information sections from "config" into typed fields and writes them back in
 * place. Reading is tolerant inside a section but strict for the module-level values and for
 * duplicate names in the partition and meta key lists. Writing goes through one rule table that
 * decides per section which keys are added. The list entries read by readMap are kept beside the
 * fields, and writeMap needs them to rebuild the arrays with their unknown members.
 */
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"

#include "base/qzTranslate.h"

#include <cmath>

namespace {

// Tolerant reads: a missing member or one of another kind leaves the field as it is.
template <typename T, typename Read> void tolerant(const THalvetJson& o, const char* key, T& field, Read read)
{
    const THalvetJson* v = HalvetMember(o, key);
    if (!v)
        return;
    try {
        // The assignment happens only after read has returned, so a failed read cannot leave a
        // half-changed field.
        field = read(*v, key);
    } catch (const EHalvetError&) {
    }
}

// withOnChange is false for device and metainfo, whose rules in writeConfig never write "onChange"
// either.
void readCommon(const THalvetJson& o, THalvetSystemInfosSection& s, bool withOnChange)
{
    tolerant(o, "enabled", s.Enabled, HalvetReadBool);
    tolerant(o, "name", s.Name, HalvetReadText);
    if (withOnChange)
        tolerant(o, "onChange", s.OnChange, HalvetReadBool);
    tolerant(o, "reproductionTimeout", s.ReproductionTimeout_Sec, HalvetReadInt);
}

// Names the flag value that makes writeConfig add a missing key: WhenFalse adds it for false,
// WhenTrue for true. None never writes the key, even where it exists.
enum class Flag { WhenFalse, WhenTrue, None };

struct SectionRule {
    const char* key;
    const char* defaultName;
    Flag enabled;
    bool reproduction;
    int defaultReproduction;
    Flag onChange;
};

// An existing key is updated even when the condition is false. Otherwise a stored time-out of 60
// set back to the default 300 would stay 60 in the file.
void setIf(THalvetJson& o, const char* key, bool condition, const THalvetValue& v)
{
    if (condition || o.contains(key))
        HalvetPutValue(o, key, v);
}

void flag(THalvetJson& o, const char* key, Flag rule, bool v)
{
    if (rule == Flag::None)
        return;
    setIf(o, key, rule == Flag::WhenFalse ? !v : v, v);
}

} // namespace

void THalvetModuleSystemInfosV2::readMap(
    const THalvetJson& o, const char* arrayKey, const char* valueKey, THalvetTextMap& map, StoredEntries& stored)
{
    // Cleared before the array is looked up, so a missing or non-array list gives an empty map and
    // nothing of an earlier read remains.
    map.clear();
    stored.objects.clear();
    stored.carried.Clear();
    const THalvetJson* list = HalvetMember(o, arrayKey);
    if (!list || !list->is_array())
        return;
    for (const auto& e : *list) {
        QString name;
        QString value;
        bool ok = e.is_object();
        const THalvetJson* n = HalvetMember(e, "name");
        const THalvetJson* v = HalvetMember(e, valueKey);
        if (!n || !v)
            ok = false;
        try {
            if (ok) {
                name = HalvetReadText(*n, "name");
                value = HalvetReadText(*v, valueKey);
            }
        } catch (const EHalvetError&) {
            ok = false;
        }
        if (!ok) {
            // The position is the number of readable entries before this one: in good, bad, good
            // the bad element is kept with position 1.
            stored.carried.Add(map.size(), e);
            continue;
        }
        // Outside the try block on purpose of control flow: a duplicate name raises out of readMap
        // and FromJSON, while an unreadable entry is just carried along. The comparison is
        // case-sensitive.
        for (const auto& p : map) {
            if (p.first == name)
                throw EHalvetError(qz::_("Eintrag doppelt vorhanden: ") + name);
        }
        map.emplace_back(name, value);
        stored.objects.emplace_back(name, e);
    }
}

void THalvetModuleSystemInfosV2::writeMap(THalvetJson& sec, const char* arrayKey, const char* valueKey,
    const THalvetTextMap& map, const StoredEntries& stored)
{
    THalvetJson* list = HalvetMember(sec, arrayKey);
    // Nothing to write and no array stored, so no empty array is added. An existing array is still
    // rewritten for an empty map, which removes deleted entries.
    if (map.empty() && stored.carried.Empty() && !list)
        return;
    // readMap treats a value of another kind as an empty list, but writing refuses to replace it.
    if (list && !list->is_array())
        throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QString::fromUtf8(arrayKey));
    if (!list) {
        sec[arrayKey] = THalvetJson::array();
        list = HalvetMember(sec, arrayKey);
    }
    *list = stored.carried.Merge(map.size(), [&](size_t i) {
        const auto& [name, value] = map[i];
        THalvetJson o = THalvetJson::object();
        // Stored objects are found by name, not by index, so reordering the map keeps each entry's
        // unknown members with it. A name without a stored object starts from an empty one.
        for (const auto& [storedName, obj] : stored.objects) {
            if (storedName == name) {
                o = obj;
                break;
            }
        }
        HalvetPutValue(o, "name", name);
        HalvetPutValue(o, valueKey, value);
        return o;
    });
}

float THalvetSystemInfosSectionNetwork::UploadMinFileSize() const
{
    // nearbyint follows the current rounding mode, by default halves to even: 0.125 becomes 12.5,
    // then 12, and gives 0.12.
    return static_cast<float>(std::nearbyint(static_cast<double>(FUploadMinFileSize) * 100.0) / 100.0);
}

void THalvetModuleSystemInfosV2::Create()
{
    THalvetModuleBase::Create();
    FFactory = QStringLiteral("systeminfos");
    FModuleName = QStringLiteral("Systeminfos");
    TimeoutMs = 5000;
    BaseModuleNamespace = QStringLiteral("System");
    // Assigning {} brings back the constructor values of a section, for example Network switched
    // off with an upload size of 0.5.
    Hardware = {};
    Modem = {};
    CpuInfos = {};
    Device = {};
    Config = {};
    MetaInfo = {};
    Filesystem = {};
    Network = {};
    FSingleInstanceAllowed = true;
}

void THalvetModuleSystemInfosV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleSystemInfosV2::Create();
    FFactory = aFactory;
    FModuleName = aModulName;
}

void THalvetModuleSystemInfosV2::readConfig(const THalvetJson& cfg)
{
    // A null counts as 5000, while a missing key leaves the field alone. A value of the wrong kind
    // raises here, unlike in the sections below.
    if (const auto* v = HalvetMember(cfg, "timeoutMs"))
        TimeoutMs = v->is_null() ? 5000 : HalvetReadInt(*v, "timeoutMs");
    FNamespaceNull = false;
    if (const auto* v = HalvetMember(cfg, "baseModuleNamespace")) {
        // Remembers the null because the field then holds "system", which writeConfig could not
        // tell from a stored text.
        FNamespaceNull = v->is_null();
        BaseModuleNamespace = v->is_null() ? QStringLiteral("system") : HalvetReadText(*v, "baseModuleNamespace");
    }
    if (const auto* s = HalvetMember(cfg, "hardware"))
        readCommon(*s, Hardware, true);
    if (const auto* s = HalvetMember(cfg, "modem"))
        readCommon(*s, Modem, true);
    if (const auto* s = HalvetMember(cfg, "cpuinfo"))
        readCommon(*s, CpuInfos, true);
    if (const auto* s = HalvetMember(cfg, "device"))
        readCommon(*s, Device, false);
    if (const auto* s = HalvetMember(cfg, "config")) {
        readCommon(*s, Config, true);
        tolerant(*s, "versionStr", Config.VersionStr, HalvetReadText);
    }
    if (const auto* s = HalvetMember(cfg, "filesystem")) {
        readCommon(*s, Filesystem, true);
        tolerant(*s, "monitorSdeCard", Filesystem.MonitorSdeCard, HalvetReadBool);
        readMap(*s, "partitions", "partition", Filesystem.PartitionList, FPartitionsStored);
    }
    if (const auto* s = HalvetMember(cfg, "metainfo")) {
        readCommon(*s, MetaInfo, false);
        readMap(*s, "keys", "value", MetaInfo.KeyValues, FKeysStored);
    }
    if (const auto* s = HalvetMember(cfg, "network")) {
        tolerant(*s, "enabled", Network.Enabled, HalvetReadBool);
        tolerant(*s, "name", Network.Name, HalvetReadText);
        tolerant(*s, "uploadMinFileSize", Network.FUploadMinFileSize,
            [](const THalvetJson& v, const char* k) { return static_cast<float>(HalvetReadFloat(v, k)); });
    }
}

bool THalvetModuleSystemInfosV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    // Errors raised by readConfig are not caught here, so the caller must expect EHalvetError as
    // well as false.
    readConfig(*cfg);
    return true;
}

void THalvetModuleSystemInfosV2::writeConfig(THalvetJson& cfg)
{
    setIf(cfg, "timeoutMs", TimeoutMs > 0, TimeoutMs);
    // A stored null stays null unless the namespace was edited.
    const THalvetJson* ns = HalvetMember(cfg, "baseModuleNamespace");
    if (!(FNamespaceNull && ns && ns->is_null() && BaseModuleNamespace == QStringLiteral("system")))
        setIf(cfg, "baseModuleNamespace", !BaseModuleNamespace.trimmed().isEmpty(), BaseModuleNamespace);

    // Rows pair by index with the sections array below, so a new section needs an entry at the
    // same place in both. The loop length comes from this table.
    static const SectionRule rules[] = {
        { "hardware", "Hardware", Flag::WhenFalse, true, 300, Flag::WhenFalse },
        { "modem", "Modem", Flag::WhenFalse, true, 120, Flag::WhenFalse },
        { "cpuinfo", "CPU", Flag::WhenTrue, true, 5, Flag::WhenTrue },
        { "device", "Device", Flag::WhenFalse, true, 300, Flag::None },
        { "config", "Config", Flag::WhenFalse, true, 300, Flag::WhenFalse },
        { "filesystem", "Filesystem", Flag::WhenFalse, true, 120, Flag::WhenFalse },
        { "metainfo", "Meta", Flag::WhenFalse, true, 300, Flag::None },
        { "network", "Network", Flag::WhenTrue, false, 0, Flag::None },
    };
    THalvetSystemInfosSection* sections[]
        = { &Hardware, &Modem, &CpuInfos, &Device, &Config, &Filesystem, &MetaInfo, &Network };
    for (size_t i = 0; i < std::size(rules); ++i) {
        const SectionRule& rule = rules[i];
        THalvetSystemInfosSection& s = *sections[i];
        THalvetJson* sec = HalvetMember(cfg, rule.key);
        // Raised in the middle of the loop, so sections handled earlier are already changed in
        // cfg.
        if (sec && !sec->is_object())
            throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + QString::fromUtf8(rule.key));
        if (!sec) {
            // A switched-off section that was not stored stays absent; a default Network therefore
            // adds no key.
            if (!s.Enabled)
                continue;
            cfg[rule.key] = THalvetJson::object();
            // Fetched again because sec was null before the object was inserted.
            sec = HalvetMember(cfg, rule.key);
        }
        flag(*sec, "enabled", rule.enabled, s.Enabled);
        setIf(*sec, "name", !HalvetSameText(s.Name, QString::fromUtf8(rule.defaultName)), s.Name);
        if (rule.reproduction)
            setIf(*sec, "reproductionTimeout", s.ReproductionTimeout_Sec != rule.defaultReproduction,
                s.ReproductionTimeout_Sec);
        flag(*sec, "onChange", rule.onChange, s.OnChange);
        if (&s == &Config) {
            const QString version = Config.VersionStr.trimmed();
            if (!version.isEmpty()) {
                // Compared without outer blanks, so a stored " 1.2 " is left as it stands while
                // the field means 1.2.
                const THalvetJson* stored = HalvetMember(*sec, "versionStr");
                if (!(stored && stored->is_string()
                        && QString::fromStdString(stored->get<std::string>()).trimmed() == version))
                    HalvetPutValue(*sec, "versionStr", version);
            }
        } else if (&s == &Filesystem) {
            setIf(*sec, "monitorSdeCard", !Filesystem.MonitorSdeCard, Filesystem.MonitorSdeCard);
            writeMap(*sec, "partitions", "partition", Filesystem.PartitionList, FPartitionsStored);
        } else if (&s == &MetaInfo) {
            writeMap(*sec, "keys", "value", MetaInfo.KeyValues, FKeysStored);
        } else if (&s == &Network) {
            // The stored value stays as long as the field holds what was read from it.
            const THalvetJson* stored = HalvetMember(*sec, "uploadMinFileSize");
            if (!(stored && THalvetValue(Network.FUploadMinFileSize).ReadsAs(*stored))) {
                // Only a changed value is rounded, and the rounded one is compared with the
                // default: 0.501 becomes 0.5 and adds no key. A stored 0.128 that was not edited
                // keeps its third decimal.
                const float upload = Network.UploadMinFileSize();
                setIf(*sec, "uploadMinFileSize", upload != 0.5f, upload);
            }
        }
    }
}

THalvetJson* THalvetModuleSystemInfosV2::ToJSONObject()
{
    if (!THalvetModuleBase::ToJSONObject())
        return nullptr;
    // The name goes into the entry itself, not into "config", and is set even when there is no
    // config object and the result is null.
    SetJsonValue(*FJsonObject, "module", true, FModuleName);
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    writeConfig(*cfg);
    return FJsonObject.get();
}
