/*
 * Holds the values, modules, sections and configuration of the model and carries them to and from
 * JSON without losing what the model does not know. Readers at the top accept several JSON kinds
 * for one value, and THalvetValue::ReadsAs uses them to see whether a stored value already means
 * the same, in which case its spelling is kept. Modules and sections therefore keep a copy of the
 * JSON they were read from and change single keys in it. THalvetJsonConfigV2 owns the modules; its
 * ToJSONUtf8 collects their objects, merges them into the read document at their stored places and
 * then updates its own record of plugins and places.
 */
#include "qz/qzHalvet/qzHalvetTypes.h"

#include "qz/qzHalvet/qzHalvetUtils.h"

#include "base/qzJson.h"
#include "base/qzTranslate.h"
#include "base/qzWireFormat.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Folds just a to z; umlauts and other letters compare by their code, independent of the locale.
char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
}

QString keyText(const char* key)
{
    return QString::fromUtf8(key);
}

// Translates the message first and appends the key afterwards, so the catalogue needs one entry
// per message. Callers mark the literal with N_. Because it does not return, the readers can end
// with this call.
[[noreturn]] void wrongKind(const char* what, const char* key)
{
    throw EHalvetError(qz::_(what) + keyText(key));
}

// A decimal integer in a text (blanks around it allowed).
bool textToInt64(const std::string& s, int64_t& out)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    // from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
    if (b < e && s[b] == '+')
        ++b;
    if (b == e)
        return false;
    // The conversion must use up the whole rest: " 12 " gives 12, while "12a" stops at the letter
    // and fails. A number beyond 64 bits fails through the error code.
    const auto res = std::from_chars(s.data() + b, s.data() + e, out);
    return res.ec == std::errc() && res.ptr == s.data() + e;
}

// Common core of the integer readers. It brings the JSON kinds to 64 bits first and checks the
// caller's range afterwards, so a wrong kind and a value out of range raise different messages.
// Booleans, null, arrays and objects match no branch and count as a wrong kind.
int64_t readInteger(const THalvetJson& v, const char* key, int64_t lo, int64_t hi)
{
    int64_t n = 0;
    bool ok = false;
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<uint64_t>();
            // An unsigned number above the signed maximum would turn negative in the cast below;
            // the flag rejects it before the result is used.
            ok = u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            n = static_cast<int64_t>(u);
        } else {
            n = v.get<int64_t>();
            ok = true;
        }
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        // Accepts floating-point numbers without a fraction: 3.0 reads as 3, 3.5 raises. The
        // limits lie just inside the 64-bit range, because casting a double beyond it is
        // undefined.
        ok = std::isfinite(d) && d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18;
        n = ok ? static_cast<int64_t>(d) : 0;
    } else if (v.is_string()) {
        ok = textToInt64(v.get_ref<const std::string&>(), n);
    }
    if (!ok)
        wrongKind(qz::N_("JSON-Wert ist keine Ganzzahl: "), key);
    if (n < lo || n > hi)
        wrongKind(qz::N_("JSON-Wert liegt außerhalb des Wertebereichs: "), key);
    return n;
}

} // namespace

bool HalvetSameText(const QString& a, const QString& b)
{
    return HalvetCompareText(a, b) == 0;
}

// Letters are compared in upper case, which also decides their order against other characters: '_'
// (95) sorts behind 'B' (66). When one text is the start of the other, the shorter comes first, so
// "gps" stands before "GPS1".
int HalvetCompareText(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = foldAscii(a[i].unicode());
        const char16_t y = foldAscii(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Null reads as an empty text, and numbers and booleans as their JSON spelling, so 12 gives "12".
// Arrays and objects raise.
QString HalvetReadText(const THalvetJson& v, const char* key)
{
    if (v.is_string())
        return QString::fromStdString(v.get_ref<const std::string&>());
    if (v.is_null())
        return {};
    if (v.is_number() || v.is_boolean())
        return qz::JsonToCompactText(v);
    wrongKind(qz::N_("JSON-Wert ist kein Text: "), key);
}

int32_t HalvetReadInt(const THalvetJson& v, const char* key)
{
    return static_cast<int32_t>(
        readInteger(v, key, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The upper limit 4294967295 fits into the signed 64-bit value of the common reader, so nothing is
// cut off before the range check.
uint32_t HalvetReadUInt(const THalvetJson& v, const char* key)
{
    return static_cast<uint32_t>(readInteger(v, key, 0, std::numeric_limits<uint32_t>::max()));
}

int64_t HalvetReadInt64(const THalvetJson& v, const char* key)
{
    return readInteger(v, key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

// Takes a boolean or the words true and false in either case, with blanks around them. Numbers
// raise, including 0 and 1.
bool HalvetReadBool(const THalvetJson& v, const char* key)
{
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string()) {
        const QString t = QString::fromStdString(v.get_ref<const std::string&>()).trimmed();
        if (HalvetSameText(t, QStringLiteral("true")))
            return true;
        if (HalvetSameText(t, QStringLiteral("false")))
            return false;
    }
    wrongKind(qz::N_("JSON-Wert ist kein Wahrheitswert: "), key);
}

// A text must be a number from its first to its last character. Blanks are not skipped here, in
// contrast to the integer readers.
double HalvetReadFloat(const THalvetJson& v, const char* key)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        double d = 0;
        const auto res = std::from_chars(s.data(), s.data() + s.size(), d);
        if (!s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size())
            return d;
    }
    wrongKind(qz::N_("JSON-Wert ist keine Zahl: "), key);
}

// The result points into the object and is valid until that member is removed or the object
// changes its storage. A null result covers both a missing key and a value that is not an object.
const THalvetJson* HalvetMember(const THalvetJson& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

THalvetJson* HalvetMember(THalvetJson& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// A value that holds none of the tested kinds comes back as discarded, which the writers take as
// nothing to store. Numbers that are not finite raise, since JSON has no form for them; the key is
// used for that message.
THalvetJson THalvetValue::ToJson(const std::string& key) const
{
    // The kinds in the order the rule tests them: boolean, 64-bit integer, text, other integer,
    // floating point.
    if (const bool* b = std::get_if<bool>(&m_v))
        return *b;
    if (const int64_t* i = std::get_if<int64_t>(&m_v))
        return *i;
    if (const QString* s = std::get_if<QString>(&m_v))
        return s->toStdString();
    if (const Int32* i = std::get_if<Int32>(&m_v))
        return i->v;
    if (const UInt32* u = std::get_if<UInt32>(&m_v))
        return u->v;
    if (const double* d = std::get_if<double>(&m_v)) {
        if (!std::isfinite(*d))
            throw EHalvetError(qz::_("Zahl ohne JSON-Form (nicht endlich): ") + QString::fromStdString(key));
        return *d;
    }
    // Widening a single directly would show its rounding error: 0.1 would be written as
    // 0.10000000149011612. The way over the text gives the double 0.1.
    if (const Single* f = std::get_if<Single>(&m_v)) {
        if (!std::isfinite(f->v))
            throw EHalvetError(qz::_("Zahl ohne JSON-Form (nicht endlich): ") + QString::fromStdString(key));
        // The shortest decimal that reads back as the same single, held as the double it names.
        const std::string text = qz::JsonNumberSingle(f->v);
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        return d;
    }
    return THalvetJson(THalvetJson::value_t::discarded);
}

namespace {

// Stricter than == for zeros, so a change from 0.0 to -0.0 is written, and looser for NaN, which
// counts as equal to itself.
bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

} // namespace

// Tells whether reading the stored JSON would give this value, whatever its spelling: the text "5"
// reads as the integer 5. A stored value of a wrong kind counts as different, so the readers'
// exceptions end here and the key passed to them can stay empty.
bool THalvetValue::ReadsAs(const THalvetJson& stored) const
{
    try {
        if (const bool* b = std::get_if<bool>(&m_v))
            return HalvetReadBool(stored, "") == *b;
        if (const int64_t* i = std::get_if<int64_t>(&m_v))
            return HalvetReadInt64(stored, "") == *i;
        if (const QString* s = std::get_if<QString>(&m_v))
            return HalvetReadText(stored, "") == *s;
        // Read with the 64-bit range on purpose: a stored 3000000000 is then simply unequal and
        // needs no exception. The unsigned kind below works the same way.
        if (const Int32* i = std::get_if<Int32>(&m_v))
            return HalvetReadInt64(stored, "") == i->v;
        if (const UInt32* u = std::get_if<UInt32>(&m_v))
            return HalvetReadInt64(stored, "") == static_cast<int64_t>(u->v);
        if (const double* d = std::get_if<double>(&m_v))
            return sameDouble(HalvetReadFloat(stored, ""), *d);
        if (const Single* f = std::get_if<Single>(&m_v)) {
            const double d = HalvetReadFloat(stored, "");
            // Casting a finite double beyond the largest single is undefined, so such a value is
            // declared different before the cast. Infinity passes on to the comparison.
            if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                return false;
            return sameDouble(static_cast<double>(static_cast<float>(d)), static_cast<double>(f->v));
        }
    } catch (const EHalvetError&) {
        return false;
    }
    return false;
}

// Sets a key by removing it and adding it again, which puts it at the end where the object keeps
// insertion order. HalvetPutValue is the variant that leaves a key in its place. False means that
// nothing was touched: a null value, a target that is no object, or a missing key with
// onlyIfExists.
bool SetJsonValue(THalvetJson& obj, const std::string& key, bool onlyIfExists, const THalvetValue& value)
{
    if (value.IsNull() || !obj.is_object())
        return false;
    const auto it = obj.find(key);
    const bool present = it != obj.end();
    if (!present && onlyIfExists)
        return false;
    if (present && value.ReadsAs(it.value())) {
        // The stored value is moved out before the erase destroys it and goes back with its own
        // spelling, so a text "5" does not become the number 5.
        THalvetJson kept = std::move(it.value());
        obj.erase(key);
        obj[key] = std::move(kept);
        return true;
    }
    // Converted before the old key is erased, because the conversion can raise and the stored
    // value must then still be there.
    THalvetJson j = value.ToJson(key);
    if (present)
        obj.erase(key);
    if (!j.is_discarded())
        obj[key] = std::move(j);
    return true;
}

// Assigns over an existing key without erasing it, so the key keeps its place. A stored value that
// already reads the same is left alone.
void HalvetPutValue(THalvetJson& obj, const std::string& key, const THalvetValue& value)
{
    if (value.IsNull() || !obj.is_object())
        return;
    const auto it = obj.find(key);
    if (it != obj.end() && value.ReadsAs(it.value()))
        return;
    THalvetJson j = value.ToJson(key);
    if (!j.is_discarded())
        obj[key] = std::move(j);
}

// Weaves the carried elements back between the newly written ones. A carried element remembers the
// index of the written element it stood before: with two written elements and one carried at 1,
// the result is first, carried, second. Elements whose index is not below the count go to the end,
// so a shortened list does not lose them.
THalvetJson THalvetCarriedElements::Merge(size_t count, const std::function<THalvetJson(size_t)>& write) const
{
    THalvetJson out = THalvetJson::array();
    size_t next = 0;
    for (size_t i = 0; i < count; ++i) {
        for (const auto& [before, value] : FItems) {
            if (before == i)
                out.push_back(value);
        }
        out.push_back(write(i));
        ++next;
    }
    for (const auto& [before, value] : FItems) {
        if (before >= next)
            out.push_back(value);
    }
    return out;
}

// ---- items ----------------------------------------------------------------------------------------

THalvetBaseItem::~THalvetBaseItem() = default;

// Numbers start at 1 because the configuration's module slots use 0 for a place that holds a
// carried value instead of a module.
uint64_t THalvetBaseItem::NextInstanceId()
{
    static std::atomic<uint64_t> next { 1 };
    return next++;
}

THalvetModuleBase::~THalvetModuleBase()
{
    FParentConfig = nullptr;
}

void THalvetModuleBase::Create()
{
    FModified = false;
    FJsonObject = std::make_unique<THalvetJson>(THalvetJson::object());
    FSingleInstanceAllowed = false;
    FParentConfig = nullptr;
    InitJsonObject();
}

// Factory and name are set first, since InitJsonObject writes them into the new object. The
// qualified call runs this class's Create() even where a derived class has its own.
void THalvetModuleBase::Create(const QString& aModulName, const QString& aFactory)
{
    FFactory = aFactory;
    FModuleName = aModulName;
    THalvetModuleBase::Create();
}

// Name and factory are starting values: JSON that the base reader accepts replaces them. If it is
// refused, they stay, and the module has no JSON object, so ToJSONObject returns nullptr.
void THalvetModuleBase::Create(const QString& aModulName, const QString& aFactory, const QString& aJsonStr)
{
    FFactory = aFactory;
    FModuleName = aModulName;
    FModified = false;
    FSingleInstanceAllowed = false;
    FParentConfig = nullptr;
    FJsonObject.reset();
    (void)FromJSON(aJsonStr);
}

void THalvetModuleBase::Create(const QString& aModulName, const QString& aFactory, const THalvetJson& aJsonObj)
{
    FFactory = aFactory;
    FModuleName = aModulName;
    FModified = false;
    FSingleInstanceAllowed = false;
    FParentConfig = nullptr;
    FJsonObject.reset();
    (void)FromJSON(aJsonObj);
}

// The base class matches any module. Derived classes narrow this, and ContainsModuleType relies on
// it for the single-instance rule.
bool THalvetModuleBase::IsOfMyClass(const THalvetModuleBase& other) const
{
    (void)other;
    return true;
}

void THalvetModuleBase::SetModuleName(const QString& v)
{
    FModuleName = v;
    if (OnPropertiesChanged)
        OnPropertiesChanged(this);
}

void THalvetModuleBase::InitJsonObject()
{
    if (!FJsonObject)
        FJsonObject = std::make_unique<THalvetJson>(THalvetJson::object());
    // An object that already has settings is left as it is, so a repeated call cannot empty them.
    if (FJsonObject->contains("config"))
        return;
    (*FJsonObject)["factory"] = FFactory.toStdString();
    (*FJsonObject)["module"] = FModuleName.toStdString();
    (*FJsonObject)["config"] = THalvetJson::object();
}

// Refreshes name and factory where their keys exist and returns the module's own object, which the
// module keeps owning. The result is nullptr when no JSON was ever taken in.
THalvetJson* THalvetModuleBase::ToJSONObject()
{
    if (!FJsonObject)
        return nullptr;
    SetJsonValue(*FJsonObject, "module", true, FModuleName);
    SetJsonValue(*FJsonObject, "factory", true, FFactory);
    return FJsonObject.get();
}

QString THalvetModuleBase::ToJSON()
{
    const THalvetJson* obj = ToJSONObject();
    return obj ? qz::JsonToCompactText(*obj) : QString();
}

bool THalvetModuleBase::FromJSON(const QString& aJsonStr)
{
    const THalvetJson obj = qz::JsonParse(aJsonStr.trimmed());
    if (obj.is_discarded())
        return false;
    return FromJSON(obj);
}

// Keeps a copy of the whole object, so keys the model does not know are written back later. The
// validity check must come first: the const lookups of "factory" and "module" need existing keys.
bool THalvetModuleBase::FromJSON(const THalvetJson& aJsonObj)
{
    if (!IsValidHalvetModulObject(aJsonObj))
        return false;
    FJsonObject = std::make_unique<THalvetJson>(aJsonObj);
    FFactory.clear();
    FModuleName.clear();
    FFactory = HalvetReadText(aJsonObj["factory"], "factory");
    FModuleName = HalvetReadText(aJsonObj["module"], "module");
    // The stored value already reads as the name, so it keeps its spelling; what can change is the
    // place of the key in an object that keeps insertion order.
    SetJsonValue(*FJsonObject, "module", true, FModuleName);
    return true;
}

// The pointer leads into the module's own JSON, so changes through it become part of the next
// ToJSON. A "config" that is not an object counts as missing.
THalvetJson* THalvetModuleBase::TryGetConfigObject()
{
    if (!FJsonObject)
        return nullptr;
    THalvetJson* cfg = HalvetMember(*FJsonObject, "config");
    return (cfg && cfg->is_object()) ? cfg : nullptr;
}

std::unique_ptr<THalvetModuleBase> NewGenericHalvetModule(
    const QString& aModulName, const QString& aFactory, const THalvetJson& aJsonObj)
{
    auto m = std::make_unique<THalvetModuleBase>();
    m->Create(aModulName, aFactory, aJsonObj);
    return m;
}

bool THalvetTypedModuleBase::JsonKeyExists(const THalvetJson* obj, const char* key)
{
    return obj && obj->is_object() && obj->contains(key);
}

void THalvetTypedModuleBase::WriteAlways(THalvetJson& cfg, const char* key, const THalvetValue& v)
{
    SetJsonValue(cfg, key, false, v);
}

// Updates a key the device already knows and does not add it to settings that came without it.
void THalvetTypedModuleBase::WriteIfPresent(THalvetJson& cfg, const char* key, const THalvetValue& v)
{
    SetJsonValue(cfg, key, true, v);
}

// A default is left out unless the key is already stored. With a default of 10, a stored 20 set
// back to 10 must be overwritten, whereas settings without the key stay without it.
void THalvetTypedModuleBase::WriteUnlessDefault(
    THalvetJson& cfg, const char* key, bool isDefault, const THalvetValue& v)
{
    if (!isDefault || JsonKeyExists(&cfg, key))
        SetJsonValue(cfg, key, false, v);
}

// With a false condition a stored value is kept, not removed.
void THalvetTypedModuleBase::WriteWhen(THalvetJson& cfg, const char* key, bool condition, const THalvetValue& v)
{
    if (condition)
        SetJsonValue(cfg, key, false, v);
}

const THalvetJson* THalvetTypedModuleBase::ConfigForRead() const
{
    if (!FJsonObject)
        return nullptr;
    const THalvetJson* cfg = HalvetMember(*FJsonObject, "config");
    return (cfg && cfg->is_object()) ? cfg : nullptr;
}

// ---- log and device sections ------------------------------------------------------------------------

THalvetJson* THalvetLogTypeSection::ToJSONObject()
{
    // Without an object that was read, both keys are written. Otherwise just the fields marked as
    // set are compared with the stored ones, so an unchanged section goes out as it came in.
    if (!FJsonObject) {
        FJsonObject = std::make_unique<THalvetJson>(THalvetJson::object());
        (*FJsonObject)["loggingtype"] = ToStr(FLoggingType).toStdString();
        (*FJsonObject)["filepath"] = FFilepath.toStdString();
        return FJsonObject.get();
    }
    THalvetJson& obj = *FJsonObject;
    if (FTypeSet) {
        EHalvetLoggingType stored = FLoggingType;
        const THalvetJson* type = HalvetMember(obj, "loggingtype");
        bool same = false;
        try {
            // Compares the meaning, not the text, so another spelling of the same type stays. A
            // stored type that cannot be read counts as different and is replaced.
            same = type && TryFromStr(HalvetReadText(*type, "loggingtype").trimmed(), stored) && stored == FLoggingType;
        } catch (const EHalvetError&) {
            same = false;
        }
        if (!same)
            obj["loggingtype"] = ToStr(FLoggingType).toStdString();
    }
    if (FPathSet) {
        const THalvetJson* path = HalvetMember(obj, "filepath");
        // Starts from the path that FromJSON assumes for null, so a stored null stays null while
        // the path is still that default. A missing key is added in any case.
        QString stored = QStringLiteral("/sdi/log/");
        try {
            if (path && !path->is_null())
                stored = HalvetReadText(*path, "filepath");
        } catch (const EHalvetError&) {
            stored.clear();
        }
        if (!path || stored != FFilepath)
            obj["filepath"] = FFilepath.toStdString();
    }
    return FJsonObject.get();
}

QString THalvetLogTypeSection::ToJSON()
{
    return qz::JsonToCompactText(*ToJSONObject());
}

bool THalvetLogTypeSection::FromJSON(const QString& aJsonStr)
{
    const THalvetJson obj = qz::JsonParse(aJsonStr.trimmed());
    if (obj.is_discarded())
        return false;
    if (!obj.is_object())
        throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + QStringLiteral("log"));
    return FromJSON(obj);
}

// The path is read before the object is replaced, so a path of a wrong kind raises with the
// section unchanged. False reports a missing or unknown logging type; path and object have been
// taken over by then. Clearing the two flags marks the fields as equal to what was read.
bool THalvetLogTypeSection::FromJSON(const THalvetJson& aJsonObj)
{
    if (!aJsonObj.is_object())
        throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + QStringLiteral("log"));
    const THalvetJson* path = HalvetMember(aJsonObj, "filepath");
    FFilepath = (path && !path->is_null()) ? HalvetReadText(*path, "filepath") : QStringLiteral("/sdi/log/");
    FJsonObject = std::make_unique<THalvetJson>(aJsonObj);
    FTypeSet = false;
    FPathSet = false;
    const THalvetJson* type = HalvetMember(aJsonObj, "loggingtype");
    if (!type)
        return false;
    const QString text = HalvetReadText(*type, "loggingtype").trimmed();
    return TryFromStr(text, FLoggingType);
}

// Copies the JSON object too, so that changes in the clone do not reach this section.
std::unique_ptr<THalvetLogTypeSection> THalvetLogTypeSection::Clone() const
{
    auto c = std::make_unique<THalvetLogTypeSection>();
    c->FModified = FModified;
    c->FLoggingType = FLoggingType;
    c->FFilepath = FFilepath;
    c->FTypeSet = FTypeSet;
    c->FPathSet = FPathSet;
    if (FJsonObject)
        c->FJsonObject = std::make_unique<THalvetJson>(*FJsonObject);
    return c;
}

QString THalvetDeviceBasedSpecificSettings::ToJSON()
{
    return FJsonObject ? qz::JsonToCompactText(*FJsonObject) : QString();
}

// Blank text is a valid input that drops the content. Text that is not JSON returns false and
// leaves the content as it was, while JSON other than an object raises.
bool THalvetDeviceBasedSpecificSettings::FromJSON(const QString& aJsonStr)
{
    if (aJsonStr.trimmed().isEmpty()) {
        FJsonObject.reset();
        return true;
    }
    const THalvetJson obj = qz::JsonParse(aJsonStr.trimmed());
    if (obj.is_discarded())
        return false;
    return FromJSON(obj);
}

bool THalvetDeviceBasedSpecificSettings::FromJSON(const THalvetJson& aJsonObj)
{
    if (!aJsonObj.is_object())
        throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + FName);
    FJsonObject = std::make_unique<THalvetJson>(aJsonObj);
    return true;
}

std::unique_ptr<THalvetDeviceBasedSpecificSettings> THalvetDeviceBasedSpecificSettings::Clone() const
{
    auto c = std::make_unique<THalvetDeviceBasedSpecificSettings>();
    c->FModified = FModified;
    c->FName = FName;
    if (FJsonObject)
        c->FJsonObject = std::make_unique<THalvetJson>(*FJsonObject);
    return c;
}

// ---- configuration ------------------------------------------------------------------------------------

THalvetJsonConfigV2::THalvetJsonConfigV2() = default;

// The modules are released from this configuration first, so that none of them points to it while
// they are destroyed.
THalvetJsonConfigV2::~THalvetJsonConfigV2()
{
    for (auto& m : FModules)
        m->SetParentConfig(nullptr);
}

// The question goes to the given module, so its class decides what counts as the same type.
bool THalvetJsonConfigV2::ContainsModuleType(const THalvetModuleBase& ofClass) const
{
    return std::any_of(FModules.begin(), FModules.end(), [&](const auto& m) { return ofClass.IsOfMyClass(*m); });
}

bool THalvetJsonConfigV2::ModuleNameExists(const QString& aModuleName) const
{
    return std::any_of(
        FModules.begin(), FModules.end(), [&](const auto& m) { return HalvetSameText(m->ModuleName(), aModuleName); });
}

// Ownership passes on success and leaves the caller's pointer empty; after false the caller still
// holds the module. A single-instance type is refused when one is present, but a name in use is
// replaced by a free one.
bool THalvetJsonConfigV2::AddNewModul(std::unique_ptr<THalvetModuleBase>& aModule)
{
    if (!aModule)
        return false;
    if (aModule->OnlySingleInstanceAllowed() && ContainsModuleType(*aModule))
        return false;
    if (ModuleNameExists(aModule->ModuleName())) {
        for (int counter = 1;; ++counter) {
            // Builds the factory and a counter of at least two digits: "gps01", "gps02" and, past
            // 99, "gps100". The arg call applies to "%1" alone, so a percent sign in the factory
            // does no harm.
            const QString name = aModule->Factory() + QStringLiteral("%1").arg(counter, 2, 10, QLatin1Char('0'));
            if (!ModuleNameExists(name)) {
                aModule->SetModuleName(name);
                break;
            }
        }
    }
    aModule->SetParentConfig(this);
    FModules.push_back(std::move(aModule));
    return true;
}

bool THalvetJsonConfigV2::AddNewModul(const QString& aJsonStr)
{
    (void)aJsonStr;
    return false;
}

// The pointers are borrowed; the configuration keeps the modules, and an entry ends with its
// module.
std::vector<THalvetFastMessageDispatcherModuleBase*> THalvetJsonConfigV2::GetFastMessageDispatchModules() const
{
    std::vector<THalvetFastMessageDispatcherModuleBase*> out;
    for (const auto& m : FModules) {
        if (auto* f = dynamic_cast<THalvetFastMessageDispatcherModuleBase*>(m.get()))
            out.push_back(f);
    }
    return out;
}

// Equal names keep their order. The sort changes the list in memory; modules that already have a
// slot are still written at their stored places by ToJSONUtf8.
void THalvetJsonConfigV2::SortModuleListByName()
{
    std::stable_sort(FModules.begin(), FModules.end(),
        [](const auto& a, const auto& b) { return HalvetCompareText(a->ModuleName(), b->ModuleName()) < 0; });
}

// Builds the document in steps: module objects, plugin list, order of the modules, then the
// top-level keys. The members that record what was read or written change after the document is
// complete, so a section that raises leaves them for the next attempt.
std::string THalvetJsonConfigV2::ToJSONUtf8()
{
    // Every module first: a module that cannot be written raises before anything is built.
    std::vector<std::pair<uint64_t, const THalvetJson*>> written;
    written.reserve(FModules.size());
    for (const auto& m : FModules)
        written.emplace_back(m->InstanceId(), m->ToJSONObject());

    const auto hasModuleOf = [&](const QString& factory) {
        return std::any_of(
            FModules.begin(), FModules.end(), [&](const auto& m) { return HalvetSameText(m->Factory(), factory); });
    };
    const auto listed = [](const QStringList& list, const QString& factory) {
        return std::any_of(list.begin(), list.end(), [&](const QString& p) { return HalvetSameText(p, factory); });
    };
    // Drops a plugin whose factory had a module when last read or written and has none now. If the
    // last gps module was removed, "gps" goes; a plugin that never had a module stays.
    QStringList plugins;
    for (const QString& p : FPlugins) {
        if (!listed(FReadFactories, p) || hasModuleOf(p))
            plugins.append(p);
    }
    for (const auto& m : FModules) {
        if (!listed(plugins, m->Factory()))
            plugins.append(m->Factory());
    }

    // The modules in their stored places, then the new ones.
    std::vector<ModuleSlot> order;
    // Marks modules that have their place, so that none is written twice. Slots of removed modules
    // find no match and fall away, and modules without a slot follow at the end in list order.
    std::vector<bool> placed(written.size(), false);
    for (const ModuleSlot& slot : FModuleSlots) {
        if (slot.moduleId == 0) {
            order.push_back(slot);
            continue;
        }
        for (size_t i = 0; i < written.size(); ++i) {
            if (!placed[i] && written[i].first == slot.moduleId) {
                placed[i] = true;
                order.push_back({ THalvetJson(), slot.moduleId });
                break;
            }
        }
    }
    for (size_t i = 0; i < written.size(); ++i) {
        if (!placed[i])
            order.push_back({ THalvetJson(), written[i].first });
    }

    // Starts from a copy of the read document, so top-level keys unknown to the model survive and
    // FReadDoc itself is not changed.
    FCfgJsonObj = std::make_unique<THalvetJson>(FReadDoc ? *FReadDoc : THalvetJson::object());
    THalvetJson& doc = *FCfgJsonObj;
    THalvetJson pluginArray = THalvetJson::array();
    for (const QString& p : plugins)
        pluginArray.push_back(p.toStdString());
    doc["plugins"] = std::move(pluginArray);
    // A stored time-out that reads as the same number keeps its spelling, for example as text.
    const THalvetJson* storedTimeout = HalvetMember(doc, "timeout");
    if (!storedTimeout || !THalvetValue(FTimeout).ReadsAs(*storedTimeout))
        doc["timeout"] = FTimeout;
    if (FLogType)
        doc["log"] = *FLogType->ToJSONObject();
    if (FDeviceBasedSpecificSection) {
        const THalvetJson* content = FDeviceBasedSpecificSection->ToJSONObject();
        if (content && content->is_object())
            doc[FDeviceBasedSpecificSection->SectionName().toStdString()] = *content;
    }
    THalvetJson modules = THalvetJson::array();
    for (const ModuleSlot& slot : order) {
        if (slot.moduleId == 0) {
            modules.push_back(slot.value);
            continue;
        }
        // Finds the module object by its instance number. A module without a JSON object adds
        // nothing to the array, though its slot remains in the order.
        for (const auto& [id, obj] : written) {
            if (id == slot.moduleId) {
                if (obj)
                    modules.push_back(*obj);
                break;
            }
        }
    }
    doc["modules"] = std::move(modules);

    // What is written is what the device holds from now on.
    FPlugins = plugins;
    // Remembered for the next call: if the last module of one of these factories is removed until
    // then, its plugin entry goes as well.
    FReadFactories.clear();
    for (const auto& m : FModules) {
        if (!listed(FReadFactories, m->Factory()))
            FReadFactories.append(m->Factory());
    }
    FModuleSlots = std::move(order);
    return qz::JsonToCompact(doc);
}

// Turns bytes into characters one to one, so it needs JSON text in pure ASCII with other
// characters escaped. A raw two-byte "ü" would become two characters.
QString THalvetJsonConfigV2::ToJSON()
{
    const std::string s = ToJSONUtf8();
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Moves the content of the other configuration here and points the modules to their new owner. The
// old modules lose their parent before the assignment destroys them, and the other list is cleared
// so that its destructor cannot reset the parents set here. FCfgJsonObj is not moved; ToJSONUtf8
// builds it anew.
void THalvetJsonConfigV2::TakeOver(THalvetJsonConfigV2& other)
{
    for (auto& m : FModules)
        m->SetParentConfig(nullptr);
    FModules = std::move(other.FModules);
    other.FModules.clear();
    for (auto& m : FModules)
        m->SetParentConfig(this);
    FPlugins = std::move(other.FPlugins);
    FTimeout = other.FTimeout;
    FLogType = std::move(other.FLogType);
    FDeviceBasedSpecificSection = std::move(other.FDeviceBasedSpecificSection);
    FReadDoc = std::move(other.FReadDoc);
    FModuleSlots = std::move(other.FModuleSlots);
    FReadFactories = std::move(other.FReadFactories);
}

// Deep copy of what outlives a change of modules. The slots are left out along with the modules,
// since they refer to instance numbers of this configuration's modules; values carried in slots
// are therefore not in the copy either.
std::unique_ptr<THalvetJsonConfigV2> THalvetJsonConfigV2::CloneWithoutModules() const
{
    auto c = std::make_unique<THalvetJsonConfigV2>();
    c->FPlugins = FPlugins;
    c->FTimeout = FTimeout;
    if (FLogType)
        c->FLogType = FLogType->Clone();
    if (FDeviceBasedSpecificSection)
        c->FDeviceBasedSpecificSection = FDeviceBasedSpecificSection->Clone();
    if (FReadDoc)
        c->FReadDoc = std::make_unique<THalvetJson>(*FReadDoc);
    c->FReadFactories = FReadFactories;
    return c;
}
