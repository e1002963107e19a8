#pragma once

// The module framework configuration as JSON-backed items. An item keeps the JSON object it was
// read from and writes only the values it models back into that same object, so every key the
// workstation does not know survives a read, edit and write cycle. Writes go through SetJsonValue:
// a written member is removed and appended, so written members move to the end in write order and
// the members an item does not write keep their relative order in front.
//
// Construction is two-phase: a module class's C++ constructor only zeroes its fields; the
// factory functions NewHalvetModule<T>() then call the virtual Create(), which builds the skeleton
// through the most derived InitJsonObject and assigns the defaults in the class's own order. Never
// use a module that has not been through one of the factory functions (or Create).
//
// The exact text form of everything written here is that of base/qzJson.h.

#include "qz/qzHalvet/qzHalvetEnums.h"

#include "base/qzException.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using THalvetJson = nlohmann::ordered_json;

// Errors of the configuration model: wrong JSON kinds, missing members, unreadable modules.
using THalvetExceptionBase = qz::Exception;
QZ_DECLARE_EXCEPTION(EHalvetError, THalvetExceptionBase);

// Texts compared without regard to case for the letters A to Z only (factory keys, instance names).
bool HalvetSameText(const QString& a, const QString& b);
int HalvetCompareText(const QString& a, const QString& b);

// Reads of JSON values by kind. Integers are read from JSON integers, from floats with an integral
// value and from texts that hold a decimal integer; a value outside the target's range, or of
// another kind, raises EHalvetError naming the key. Texts are read from strings, numbers (their
// written form) and booleans; null reads as an empty text.
QString HalvetReadText(const THalvetJson& v, const char* key);
int32_t HalvetReadInt(const THalvetJson& v, const char* key);
uint32_t HalvetReadUInt(const THalvetJson& v, const char* key);
int64_t HalvetReadInt64(const THalvetJson& v, const char* key);
bool HalvetReadBool(const THalvetJson& v, const char* key);
double HalvetReadFloat(const THalvetJson& v, const char* key);
// The member `key` of an object (nullptr when absent or when obj is not an object).
const THalvetJson* HalvetMember(const THalvetJson& obj, const char* key);
THalvetJson* HalvetMember(THalvetJson& obj, const char* key);

// The value of SetJsonValue: null, boolean, 64-bit integer, text, another integer kind, floating
// point in double or single precision.
class THalvetValue {
public:
    THalvetValue() = default;
    THalvetValue(bool v)
        : m_v(v)
    {
    }
    THalvetValue(int v)
        : m_v(Int32 { v })
    {
    }
    THalvetValue(unsigned v)
        : m_v(UInt32 { v })
    {
    }
    THalvetValue(int64_t v)
        : m_v(v)
    {
    }
    // qint64 where it is not the same type as int64_t.
    template <typename T>
    requires(std::is_same_v<T, long long> && !std::is_same_v<long long, int64_t>) THalvetValue(T v)
        : m_v(static_cast<int64_t>(v))
    {
    }
    THalvetValue(double v)
        : m_v(v)
    {
    }
    THalvetValue(float v)
        : m_v(Single { v })
    {
    }
    THalvetValue(const QString& v)
        : m_v(v)
    {
    }
    THalvetValue(const char* v)
        : m_v(QString::fromUtf8(v))
    {
    }
    bool IsNull() const { return std::holds_alternative<std::monostate>(m_v); }
    // The JSON value it is written as: a double as itself (written as the shortest text that reads
    // back exactly), a single as the double of its shortest decimal (0.1f as 0.1). NaN and the
    // infinities have no JSON form and raise EHalvetError naming the key.
    THalvetJson ToJson(const std::string& key = std::string()) const;
    // True when `stored` reads as this same value in this value's kind (5 and "5" for an integer,
    // 0.1 for the single 0.1f, the text "nan" for a NaN), so that a write keeps the stored form.
    bool ReadsAs(const THalvetJson& stored) const;

private:
    struct Int32 {
        int v;
    };
    struct UInt32 {
        unsigned v;
    };
    struct Single {
        float v;
    };
    std::variant<std::monostate, bool, int64_t, QString, Int32, UInt32, double, Single> m_v;
};

// Puts a value into an object: null does nothing (false); an absent key with onlyIfExists does
// nothing (false); otherwise the member is removed when present and appended with the new value.
// A stored value that reads as the same value is appended as it was stored (its kind and digits
// kept), so that an unedited write changes no value.
bool SetJsonValue(THalvetJson& obj, const std::string& key, bool onlyIfExists, const THalvetValue& value);

// Puts a value into an object in place: a stored value that reads as the same value stays as it
// is, another stored value is replaced where it stands, an absent key is appended. For the
// elements of lists that a module rebuilds, whose members keep their stored order.
void HalvetPutValue(THalvetJson& obj, const std::string& key, const THalvetValue& value);

// The elements of a list that a module does not read (not objects, or not readable), kept with
// their place so that a write puts them back where they stood: each stands before the modelled
// element of index `before` (or at the end).
class THalvetCarriedElements {
public:
    void Clear() { FItems.clear(); }
    void Add(size_t before, const THalvetJson& value) { FItems.emplace_back(before, value); }
    bool Empty() const { return FItems.empty(); }
    // The list of `count` modelled elements, each written by `write`, with the carried ones.
    THalvetJson Merge(size_t count, const std::function<THalvetJson(size_t)>& write) const;

private:
    std::vector<std::pair<size_t, THalvetJson>> FItems;
};

class THalvetJsonConfigV2;

// Base of every JSON-backed item.
class THalvetBaseItem {
public:
    THalvetBaseItem() = default;
    THalvetBaseItem(const THalvetBaseItem&) = delete;
    THalvetBaseItem& operator=(const THalvetBaseItem&) = delete;
    virtual ~THalvetBaseItem();

    bool Modified() const { return FModified; }
    // Setting it raises OnModified, so that the editor showing the item can offer the edit for saving.
    void SetModified(bool v)
    {
        FModified = v;
        if (v && OnModified)
            OnModified(this);
    }
    std::function<void(THalvetBaseItem* sender)> OnModified;

    virtual void InitJsonObject() = 0;
    // The kept object, still owned by the item; nullptr when there is none.
    virtual THalvetJson* ToJSONObject() = 0;
    virtual QString ToJSON() = 0;
    virtual bool FromJSON(const QString& aJsonStr) = 0;
    virtual bool FromJSON(const THalvetJson& aJsonObj) = 0;

    // The kept object as it stands (no write).
    const THalvetJson* JsonObject() const { return FJsonObject.get(); }
    // A number of this item unique in the process, by which a configuration finds the place of a
    // module in the stored "modules" array.
    uint64_t InstanceId() const { return FInstanceId; }

protected:
    bool FModified = false;
    std::unique_ptr<THalvetJson> FJsonObject;

private:
    uint64_t FInstanceId = NextInstanceId();
    static uint64_t NextInstanceId();
};

// One entry of the "modules" array; also the generic holder of module types without a settings
// class (their "config" is carried unchanged).
class THalvetModuleBase : public THalvetBaseItem {
public:
    THalvetModuleBase() = default;
    ~THalvetModuleBase() override;

    // The constructors of the model, run by the factory functions below.
    virtual void Create();
    virtual void Create(const QString& aModulName, const QString& aFactory);
    // A generic module from the text (or object) of its entry; when that does not read, the module
    // holds no kept object and ToJSONObject yields nothing.
    void Create(const QString& aModulName, const QString& aFactory, const QString& aJsonStr);
    void Create(const QString& aModulName, const QString& aFactory, const THalvetJson& aJsonObj);

    // True when `other` is of this module's class or of a class derived from it.
    virtual bool IsOfMyClass(const THalvetModuleBase& other) const;

    const QString& Factory() const { return FFactory; }
    void SetFactory(const QString& v) { FFactory = v; }
    const QString& ModuleName() const { return FModuleName; }
    void SetModuleName(const QString& v); // fires OnPropertiesChanged
    bool OnlySingleInstanceAllowed() const { return FSingleInstanceAllowed; }
    THalvetJsonConfigV2* ParentConfig() const { return FParentConfig; } // not owned
    void SetParentConfig(THalvetJsonConfigV2* v) { FParentConfig = v; }
    std::function<void(THalvetModuleBase* sender)> OnPropertiesChanged;

    void InitJsonObject() override;
    THalvetJson* ToJSONObject() override;
    QString ToJSON() override;
    // Parses the text and reads it as FromJSON of the object does; false for text that is not JSON.
    bool FromJSON(const QString& aJsonStr) final;
    bool FromJSON(const THalvetJson& aJsonObj) override;

    // The kept object's "config" member when it is an object.
    THalvetJson* TryGetConfigObject();

protected:
    QString FFactory;
    QString FModuleName;
    bool FSingleInstanceAllowed = false;
    THalvetJsonConfigV2* FParentConfig = nullptr;
};

// Defines IsOfMyClass for a module class.
#define QZ_HALVET_MODULE_CLASS(Class)                                                                                  \
    bool IsOfMyClass(const THalvetModuleBase& other) const override                                                    \
    {                                                                                                                  \
        return dynamic_cast<const Class*>(&other) != nullptr;                                                          \
    }

// Base of every module settings class; the write rules of the typed writers.
class THalvetTypedModuleBase : public THalvetModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetTypedModuleBase)
    static bool JsonKeyExists(const THalvetJson* obj, const char* key);

protected:
    // always: added when absent.
    static void WriteAlways(THalvetJson& cfg, const char* key, const THalvetValue& v);
    // if present: only where the key exists.
    static void WriteIfPresent(THalvetJson& cfg, const char* key, const THalvetValue& v);
    // unless default: when the value is not the default or the key exists.
    static void WriteUnlessDefault(THalvetJson& cfg, const char* key, bool isDefault, const THalvetValue& v);
    // when set: only when the condition holds.
    static void WriteWhen(THalvetJson& cfg, const char* key, bool condition, const THalvetValue& v);
    // The config object for a typed reader: nullptr when absent or not an object.
    const THalvetJson* ConfigForRead() const;
};

// Base of the module types that own a CAN fast message dispatcher ("fmd").
class THalvetFastMessageDispatcherModuleBase : public THalvetTypedModuleBase {
public:
    QZ_HALVET_MODULE_CLASS(THalvetFastMessageDispatcherModuleBase)
    const QString& FastMessageDispatcherName() const { return FFmdName; }
    void SetFastMessageDispatcherName(const QString& v) { FFmdName = v; }

protected:
    QString FFmdName;
};

// The factory functions (the model's constructors).
template <class T> std::unique_ptr<T> NewHalvetModule()
{
    auto m = std::make_unique<T>();
    m->Create();
    return m;
}
template <class T> std::unique_ptr<T> NewHalvetModule(const QString& aModulName, const QString& aFactory)
{
    auto m = std::make_unique<T>();
    m->Create(aModulName, aFactory);
    return m;
}
std::unique_ptr<THalvetModuleBase> NewGenericHalvetModule(
    const QString& aModulName, const QString& aFactory, const THalvetJson& aJsonObj);

// The "log" section. It keeps the object it was read from: members it does not model, and a
// logging type it does not know, stay as stored; "loggingtype" and "filepath" are written only
// when set to a value other than the stored one (a new section gets both).
class THalvetLogTypeSection : public THalvetBaseItem {
public:
    EHalvetLoggingType LoggingType() const { return FLoggingType; }
    void SetLoggingType(EHalvetLoggingType v)
    {
        FLoggingType = v;
        FTypeSet = true;
    }
    const QString& Filepath() const { return FFilepath; }
    void SetFilepath(const QString& v)
    {
        FFilepath = v;
        FPathSet = true;
    }

    void InitJsonObject() override { }
    THalvetJson* ToJSONObject() override;
    QString ToJSON() override;
    bool FromJSON(const QString& aJsonStr) override;
    // False when the logging type is missing or unknown (the object is kept all the same).
    bool FromJSON(const THalvetJson& aJsonObj) override;
    std::unique_ptr<THalvetLogTypeSection> Clone() const;

private:
    EHalvetLoggingType FLoggingType = EHalvetLoggingType::ltFILE;
    QString FFilepath = QStringLiteral("/sdi/log/");
    bool FTypeSet = false;
    bool FPathSet = false;
};

// The device section ("device_based" or "device_specific"), carried as raw JSON.
class THalvetDeviceBasedSpecificSettings : public THalvetBaseItem {
public:
    const QString& SectionName() const { return FName; }
    void SetSectionName(const QString& v) { FName = v; }

    void InitJsonObject() override { }
    THalvetJson* ToJSONObject() override { return FJsonObject.get(); }
    QString ToJSON() override;
    // A blank text leaves the section without content; an object becomes it; another kind raises.
    bool FromJSON(const QString& aJsonStr) override;
    bool FromJSON(const THalvetJson& aJsonObj) override;
    std::unique_ptr<THalvetDeviceBasedSpecificSettings> Clone() const;

private:
    QString FName = QStringLiteral("device_specific");
};

// One framework configuration file.
class THalvetJsonConfigV2 {
public:
    using ModuleList = std::vector<std::unique_ptr<THalvetModuleBase>>;

    THalvetJsonConfigV2();
    THalvetJsonConfigV2(const THalvetJsonConfigV2&) = delete;
    THalvetJsonConfigV2& operator=(const THalvetJsonConfigV2&) = delete;
    ~THalvetJsonConfigV2();

    ModuleList& Modules() { return FModules; }
    const ModuleList& Modules() const { return FModules; }
    QStringList& Plugins() { return FPlugins; }
    const QStringList& Plugins() const { return FPlugins; }
    int Timeout() const { return FTimeout; }
    void SetTimeout(int v) { FTimeout = v; }
    bool HasLogType() const { return FLogType != nullptr; }
    THalvetLogTypeSection* LogType() const { return FLogType.get(); }
    void SetLogType(std::unique_ptr<THalvetLogTypeSection> v) { FLogType = std::move(v); }
    bool HasDeviceBasedSpecificSection() const { return FDeviceBasedSpecificSection != nullptr; }
    THalvetDeviceBasedSpecificSettings* DeviceBasedSpecificSection() const { return FDeviceBasedSpecificSection.get(); }
    void SetDeviceBasedSpecificSection(std::unique_ptr<THalvetDeviceBasedSpecificSettings> v)
    {
        FDeviceBasedSpecificSection = std::move(v);
    }

    // True when a module of the class of `ofClass` (or derived from it) is in the list.
    bool ContainsModuleType(const THalvetModuleBase& ofClass) const;
    template <class T> bool ContainsModuleType() const
    {
        for (const auto& m : FModules) {
            if (dynamic_cast<const T*>(m.get()))
                return true;
        }
        return false;
    }
    bool ModuleNameExists(const QString& aModuleName) const;
    // True when the module was added: the configuration owns it and `aModule` is empty. False when
    // it was refused (a second single-instance module): the caller keeps it.
    bool AddNewModul(std::unique_ptr<THalvetModuleBase>& aModule);
    bool AddNewModul(const QString& aJsonStr);
    // The dispatcher modules in list order; still owned by the configuration.
    std::vector<THalvetFastMessageDispatcherModuleBase*> GetFastMessageDispatchModules() const;
    void SortModuleListByName();

    // The compact text of the whole configuration. It is written into the document as read:
    // members not modelled stay where they stood, modules stay in their stored places (elements
    // of "modules" that are not objects too), deleted modules go and new ones are appended. The
    // plugin list is the stored one in its order, minus a factory whose last module was deleted,
    // plus the factories of new modules at the end. Raises EHalvetError when a module cannot be
    // written, before anything is built.
    QString ToJSON();
    std::string ToJSONUtf8();
    // The document built by the last ToJSON.
    const THalvetJson* CfgJsonObj() const { return FCfgJsonObj.get(); }

    // Takes over everything of `other` (modules re-parented), leaving it empty.
    void TakeOver(THalvetJsonConfigV2& other);
    // A new configuration with this one's plugin list, time-out, log and device section and no
    // modules (what a parse starts from).
    std::unique_ptr<THalvetJsonConfigV2> CloneWithoutModules() const;

private:
    friend class THalvetJsonParserV2;
    // The document as read (nullptr for a new configuration) and the stored "modules" array, whose
    // object elements are the modules of these instance ids in stored order.
    std::unique_ptr<THalvetJson> FReadDoc;
    struct ModuleSlot {
        THalvetJson value; // elements that are not objects, carried as they stand
        uint64_t moduleId = 0; // 0 for carried elements
    };
    std::vector<ModuleSlot> FModuleSlots;
    QStringList FReadFactories; // factories that had modules when read or last written
    std::unique_ptr<THalvetJson> FCfgJsonObj;
    ModuleList FModules;
    QStringList FPlugins;
    int FTimeout = 10000;
    std::unique_ptr<THalvetLogTypeSection> FLogType;
    std::unique_ptr<THalvetDeviceBasedSpecificSettings> FDeviceBasedSpecificSection;
};
