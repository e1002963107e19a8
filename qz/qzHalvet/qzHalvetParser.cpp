/*
 * Turns JSON texts into configuration, module and list objects, and edits the module and plugin
 * lists directly inside such a text. Module entries pass through one table that maps a factory
 * name to a creator; a factory without a row becomes a generic module. A whole configuration is
 * parsed into a copy that is taken over at the end. Text that is not JSON gives false or a null
 * pointer, while well-formed JSON with a required value missing throws EHalvetError. The editing
 * methods write their text argument last, so it is unchanged when they fail.
 */
#include "qz/qzHalvet/qzHalvetParser.h"

#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"
#include "qz/qzHalvet/qzHalvetModuleGps.h"
#include "qz/qzHalvet/qzHalvetModuleModbus.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzDateTime.h"
#include "base/qzJson.h"
#include "base/qzTranslate.h"

#include <algorithm>

namespace {

// Gives each module class a plain function of the same signature, so that its address can stand in
// a table row.
template <class T> std::unique_ptr<THalvetModuleBase> make()
{
    return NewHalvetModule<T>();
}

// Callers have to test the result with is_discarded() before using it; that is how a syntax error
// shows.
THalvetJson parseTrimmed(const QString& text)
{
    return qz::JsonParse(text.trimmed());
}

// The reference points into obj, so obj must outlive it. The exception names the missing key.
const THalvetJson& required(const THalvetJson& obj, const char* key)
{
    const THalvetJson* v = HalvetMember(obj, key);
    if (!v)
        throw EHalvetError(qz::_("JSON-Wert fehlt: ") + QString::fromUtf8(key));
    return *v;
}

// Expects the untranslated text, marked with N_ at the call, and translates it here. Because it
// never returns, callers can go on as if the type check had passed.
[[noreturn]] void notA(const char* what, const char* key)
{
    throw EHalvetError(qz::_(what) + QString::fromUtf8(key));
}

} // namespace

// A new module type is made known to the parser by adding a row here. The table is built on the
// first call and shared afterwards, and each message is kept untranslated until it is needed.
const std::vector<THalvetParserChainRow>& HalvetParserChain()
{
    static const std::vector<THalvetParserChainRow> chain = {
        { "gps", &make<THalvetModuleGpsV2>, qz::N_("Gps-Modul konnte nicht ausgelesen werden!"), true },
        { "ylfwriter", &make<THalvetModuleYlfWriterSettingsV2>,
            qz::N_("Ylfwriter-Modul konnte nicht ausgelesen werden!"), true },
        { "systeminfos", &make<THalvetModuleSystemInfosV2>, qz::N_("SystemInfos-Modul konnte nicht ausgelesen werden!"),
            true },
        { "odometer", &make<THalvetModuleOdometerV2>,
            qz::N_("Odometer-Modul Einstellungen konnten nicht gelesen werden!"), true },
        { "dbc", &make<THalvetModuleDBCV2>, qz::N_("DBC-Modul konnte nicht ausgelesen werden!"), true },
        { "canbus", &make<THalvetModuleCanBusV2>, qz::N_("Canbus-Modul konnte nicht ausgelesen werden!"), true },
        { "modbus", &make<THalvetModuleModbusSettingsV2>, qz::N_("Modbus-Modul konnte nicht ausgelesen werden!"),
            true },
        { "uptime", &make<THalvetModuleUptimeSettingsV2>, qz::N_("Uptime-Modul konnte nicht ausgelesen werden!"),
            true },
        { "accelerometer", &make<THalvetModuleAccelerometerSettingsV2>,
            qz::N_("Accelerometer-Modul konnte nicht ausgelesen werden!"), true },
        { "cirrova", &make<THalvetModuleCirrovaSettingsV2>, qz::N_("Cirrova-Modul konnte nicht ausgelesen werden!"),
            true },
        // The one message of the chain that the device's own tools never translated.
        { "eventcounter", &make<THalvetModuleEventCounterSettingsV2>,
            "EventCounter-Modul konnte nicht ausgelesen werden!", false },
    };
    return chain;
}

// The first row whose factory matches decides. A known module that cannot be read is an error and
// does not fall back to the generic module, which is kept for factories without a row.
std::unique_ptr<THalvetModuleBase> THalvetJsonParserV2::CreateModuleObject(
    const THalvetJson& jObject, const QString& aFactoryName, const QString& aModuleName)
{
    for (const auto& row : HalvetParserChain()) {
        if (!HalvetSameText(aFactoryName, QString::fromLatin1(row.factory)))
            continue;
        std::unique_ptr<THalvetModuleBase> module = row.create();
        if (!module->FromJSON(jObject))
            throw EHalvetError(row.translated ? qz::_(row.message) : QString::fromUtf8(row.message));
        // Reached only after FromJSON succeeded; on a throw the unique_ptr has already released
        // the half-read module.
        return module;
    }
    return NewGenericHalvetModule(aModuleName, aFactoryName, jObject);
}

// A null pointer means the text is not JSON or GetInfosFromModulJson found no usable factory and
// name. JSON of another type than object throws instead, as does a known module that fails to
// read.
std::unique_ptr<THalvetModuleBase> THalvetJsonParserV2::CreateModuleObjectFromJson(const QString& aJsonStr)
{
    const THalvetJson obj = parseTrimmed(aJsonStr);
    if (obj.is_discarded())
        return nullptr;
    if (!obj.is_object())
        notA(qz::N_("JSON-Wert ist kein Objekt: "), "module");
    QString factory;
    QString name;
    if (!GetInfosFromModulJson(obj, factory, name))
        return nullptr;
    return CreateModuleObject(obj, factory, name);
}

// Fills config from the document; a top-level key that is absent leaves the corresponding setting
// as it was. It can throw halfway through, which is why ParseHalvetJsonConfig passes a copy.
void THalvetJsonParserV2::parseInto(const THalvetJson& doc, THalvetJsonConfigV2& config)
{
    if (!doc.is_object())
        notA(qz::N_("JSON-Wert ist kein Objekt: "), "config");
    // Keeps the whole document as read, then resets the records that describe its modules, since
    // they are filled anew below.
    config.FReadDoc = std::make_unique<THalvetJson>(doc);
    config.FModuleSlots.clear();
    config.FReadFactories.clear();
    if (const THalvetJson* plugins = HalvetMember(doc, "plugins")) {
        if (!plugins->is_array())
            notA(qz::N_("JSON-Wert ist kein Array: "), "plugins");
        // A present list replaces the old one, so an empty array leaves no plugins.
        config.Plugins().clear();
        for (const auto& p : *plugins)
            config.Plugins().append(HalvetReadText(p, "plugins"));
    }
    // An explicit null sets 10000, whereas a missing key keeps the present timeout.
    if (const THalvetJson* timeout = HalvetMember(doc, "timeout"))
        config.SetTimeout(timeout->is_null() ? 10000 : HalvetReadInt(*timeout, "timeout"));
    if (const THalvetJson* log = HalvetMember(doc, "log")) {
        if (!log->is_object())
            notA(qz::N_("JSON-Wert ist kein Objekt: "), "log");
        // The result of FromJSON is ignored here and for the device section, so the section is set
        // even if that returns false.
        auto section = std::make_unique<THalvetLogTypeSection>();
        (void)section->FromJSON(*log);
        config.SetLogType(std::move(section));
    }
    const THalvetJson* based = HalvetMember(doc, "device_based");
    const THalvetJson* specific = HalvetMember(doc, "device_specific");
    // Both keys share one section object. If both are present, "device_based" is used, and the
    // section name records which key was taken.
    if (based || specific) {
        auto section = std::make_unique<THalvetDeviceBasedSpecificSettings>();
        section->SetSectionName(based ? QStringLiteral("device_based") : QStringLiteral("device_specific"));
        (void)section->FromJSON(based ? *based : *specific);
        config.SetDeviceBasedSpecificSection(std::move(section));
    }
    if (const THalvetJson* modules = HalvetMember(doc, "modules")) {
        if (!modules->is_array())
            notA(qz::N_("JSON-Wert ist kein Array: "), "modules");
        // Each entry gets a slot in document order, holding either the raw element with id 0 or a
        // null value with the module's instance id. For [gps object, 5, uptime object] the slots
        // are the gps id, the raw 5 and the uptime id.
        for (const auto& entry : *modules) {
            if (!entry.is_object()) {
                // Carried where it stands.
                config.FModuleSlots.push_back({ entry, 0 });
                continue;
            }
            const QString factory = HalvetReadText(required(entry, "factory"), "factory");
            const QString name = HalvetReadText(required(entry, "module"), "module");
            std::unique_ptr<THalvetModuleBase> module = CreateModuleObject(entry, factory, name);
            // Set again after creation, so the module carries the names from this entry whatever
            // its FromJSON left there.
            module->SetModuleName(name);
            module->SetFactory(factory);
            module->SetParentConfig(&config);
            // The id has to be taken before the module is moved into the list below, as the
            // pointer is empty afterwards.
            config.FModuleSlots.push_back({ THalvetJson(), module->InstanceId() });
            // Records a factory once, however many modules use it, in the order of first
            // appearance.
            if (!std::any_of(config.FReadFactories.begin(), config.FReadFactories.end(),
                    [&](const QString& f) { return HalvetSameText(f, factory); }))
                config.FReadFactories.append(factory);
            config.Modules().push_back(std::move(module));
        }
    }
}

// Starts from a clone, so settings the document does not mention keep their values from aConfig.
// An exception in parseInto skips TakeOver and leaves aConfig as it was; false means the text is
// not JSON.
bool THalvetJsonParserV2::ParseHalvetJsonConfig(const QString& aJsonStr, THalvetJsonConfigV2& aConfig)
{
    const THalvetJson doc = parseTrimmed(aJsonStr);
    if (doc.is_discarded())
        return false;
    std::unique_ptr<THalvetJsonConfigV2> copy = aConfig.CloneWithoutModules();
    parseInto(doc, *copy);
    aConfig.TakeOver(*copy);
    return true;
}

// Removes every entry with the module's name; the factory is not compared. Success does not mean
// that something was removed, and the text is rewritten in compact form in either case.
bool THalvetJsonParserV2::RemoveModulInJSONConfig(const THalvetModuleBase& aModule, QString& aJsonConfig)
{
    THalvetJson doc = parseTrimmed(aJsonConfig);
    if (doc.is_discarded())
        return false;
    THalvetJson* modules = HalvetMember(doc, "modules");
    if (!modules)
        return false;
    if (!modules->is_array())
        notA(qz::N_("JSON-Wert ist kein Array: "), "modules");
    // Runs from the end because erase moves later entries down; going forward, the entry after a
    // removed one would be skipped.
    for (size_t i = modules->size(); i-- > 0;) {
        const THalvetJson& e = (*modules)[i];
        if (!e.is_object())
            continue;
        (void)HalvetReadText(required(e, "factory"), "factory");
        // Entries are checked even when their name differs, so one object without "factory" or
        // "module" makes the whole call throw before the text is changed.
        const QString name = HalvetReadText(required(e, "module"), "module");
        if (HalvetSameText(name, aModule.ModuleName()))
            modules->erase(i);
    }
    aJsonConfig = qz::JsonToCompactText(doc);
    return true;
}

// Adds the factory only if it is not listed yet. Without a "plugins" key it returns false and does
// not create the list.
bool THalvetJsonParserV2::AddToPluginList(const QString& aFactoryName, QString& aJsonConfig)
{
    THalvetJson doc = parseTrimmed(aJsonConfig);
    if (doc.is_discarded())
        return false;
    THalvetJson* plugins = HalvetMember(doc, "plugins");
    if (!plugins)
        return false;
    if (!plugins->is_array())
        notA(qz::N_("JSON-Wert ist kein Array: "), "plugins");
    bool found = false;
    for (size_t i = plugins->size(); i-- > 0 && !found;)
        found = HalvetSameText(HalvetReadText((*plugins)[i], "plugins"), aFactoryName);
    // New entries are stored in lower case, so "GPS" is added as "gps"; an existing entry keeps
    // its spelling.
    if (!found)
        plugins->push_back(aFactoryName.toLower().toStdString());
    aJsonConfig = qz::JsonToCompactText(doc);
    return true;
}

// Here a missing "plugins" key counts as success, since there is nothing to remove, while
// AddToPluginList returns false for it.
bool THalvetJsonParserV2::RemoveFromPluginList(const QString& aFactoryName, QString& aJsonConfig)
{
    THalvetJson doc = parseTrimmed(aJsonConfig);
    if (doc.is_discarded())
        return false;
    if (THalvetJson* plugins = HalvetMember(doc, "plugins")) {
        if (!plugins->is_array())
            notA(qz::N_("JSON-Wert ist kein Array: "), "plugins");
        for (size_t i = plugins->size(); i-- > 0;) {
            // Stops after one removal, counted from the end: taking "gps" out of ["gps", "can",
            // "gps"] leaves ["gps", "can"].
            if (HalvetSameText(HalvetReadText((*plugins)[i], "plugins"), aFactoryName)) {
                plugins->erase(i);
                break;
            }
        }
    }
    aJsonConfig = qz::JsonToCompactText(doc);
    return true;
}

// Expects an object with module names as keys and factories as values: {"Uptime": "uptime"} gives
// the pair of factory "uptime" and name "Uptime". Pairs are appended to pairList, and those added
// before an unreadable value stay there when it throws.
bool THalvetJsonParserV2::ParseModulesGet(const QString& aJsonStr, THalvetModuleFactoryInstancePairList& pairList)
{
    const THalvetJson doc = parseTrimmed(aJsonStr);
    if (doc.is_discarded() || !doc.is_object())
        return false;
    for (const auto& [name, value] : doc.items())
        pairList.push_back(std::make_unique<THalvetModuleFactoryInstancePair>(
            HalvetReadText(value, "factory"), QString::fromStdString(name)));
    return true;
}

// An entry without "name" is skipped, but one that has it must also have "description", "fileName"
// and "version", or the call throws. The list is appended to, not cleared.
bool THalvetJsonParserV2::ParseModuleJsonStr(const QString& aJsonStr, THalvetModuleInfosList& moduleList)
{
    const THalvetJson doc = parseTrimmed(aJsonStr);
    if (doc.is_discarded() || !doc.is_array())
        return false;
    for (const auto& e : doc) {
        const THalvetJson* name = HalvetMember(e, "name");
        if (!name)
            continue;
        auto info = std::make_unique<THalvetModuleInfos>();
        info->Name = HalvetReadText(*name, "name");
        info->Description = HalvetReadText(required(e, "description"), "description");
        info->FileName = HalvetReadText(required(e, "fileName"), "fileName");
        info->Version = QVariant::fromValue(HalvetReadUInt(required(e, "version"), "version"));
        moduleList.push_back(std::move(info));
    }
    return true;
}

bool THalvetJsonParserV2::ParseDataInfosJsonStr(const QString& aJsonStr, THalvetChannelList& channelList)
{
    const THalvetJson doc = parseTrimmed(aJsonStr);
    if (doc.is_discarded() || !doc.is_array())
        return false;
    for (const auto& e : doc) {
        const THalvetJson* name = HalvetMember(e, "name");
        if (!name)
            continue;
        auto ch = std::make_unique<THalvetChannel>();
        ch->Name = HalvetReadText(*name, "name");
        // The unit lies one level deeper, in "metaData", so both that member and its
        // "physicalunit" are required.
        const THalvetJson& meta = required(e, "metaData");
        ch->PhysicalUnit = HalvetReadText(required(meta, "physicalunit"), "physicalunit");
        ch->DataType = THalvetTypeHelpers::StrToDataType(HalvetReadText(required(e, "dataType"), "dataType"));
        ch->BufferSize = HalvetReadInt(required(e, "bufferSize"), "bufferSize");
        ch->ChannelType
            = THalvetTypeHelpers::StrToChannelType(HalvetReadText(required(e, "channelType"), "channelType"));
        channelList.push_back(std::move(ch));
    }
    return true;
}

bool THalvetJsonParserV2::ParseDataValuesJsonStr(const QString& aJsonStr, THalvetValuePairList& valueList)
{
    const THalvetJson doc = parseTrimmed(aJsonStr);
    if (doc.is_discarded() || !doc.is_array())
        return false;
    for (const auto& e : doc) {
        // An entry without "v" is skipped before its time is looked at; with "v" present, a
        // missing "t" throws.
        const THalvetJson* v = HalvetMember(e, "v");
        if (!v)
            continue;
        auto pair = std::make_unique<THalvetValuePair>();
        const int64_t t = HalvetReadInt64(required(e, "t"), "t");
        // "t" is in Unix milliseconds. Zero and negative times become the timestamp 0 and are not
        // converted.
        pair->Timestamp = t > 0 ? qz::UnixMsToDateTime(t) : 0;
        pair->Value = HalvetReadText(*v, "v");
        valueList.push_back(std::move(pair));
    }
    return true;
}

// Versions 0 and 2 both get the V2 parser; other numbers, 1 included, throw, so the caller never
// receives a null pointer.
std::unique_ptr<THalvetJsonParserBase> THalvetJsonParserFactory::CreateParser(int halvetMajorVersion)
{
    if (halvetMajorVersion == 0 || halvetMajorVersion == 2)
        return std::make_unique<THalvetJsonParserV2>();
    throw EHalvetError(qz::_("Unbekannte Halvet Version! Parser Objekt kann nicht erstellt werden."));
}
