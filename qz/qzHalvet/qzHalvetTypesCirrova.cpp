/*
 * Reads a Cirrova broker module from its JSON entry into typed fields and writes those fields back
 * into the same kept object. Create must run first, because it sets the defaults and allocates the
 * GPS split object that reading and writing both dereference. FromJSON then fills the fields from
 * the "config" object, while ToJSONObject puts them back in place under rules that avoid adding
 * defaults or blank texts to a configuration that never had them. Channels and shared attributes
 * each carry a copy of their JSON element, so unknown members survive the rebuild of their lists.
 * The default broker host is shared by the whole process.
 */
#include "qz/qzHalvet/qzHalvetTypesCirrova.h"

#include "base/qzTranslate.h"

namespace {

// Built on first use and returned by reference, so SetDefaultBrokerHost changes the one shared
// text. Create copies it into BrokerAddress, so a later change reaches only modules created
// afterwards.
QString& defaultHost()
{
    static QString host = QStringLiteral("localhost");
    return host;
}

// An absent key leaves the field as it was, so a caller that wants an empty text instead must
// clear the field first. A value of the wrong kind raises EHalvetError, which FromJSON turns into
// false.
void readText(const THalvetJson& o, const char* key, QString& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadText(*v, key);
}

// Keeps the field when the key is absent. A stored -1 lies outside the unsigned range and raises
// EHalvetError instead of wrapping round.
void readUInt(const THalvetJson& o, const char* key, uint32_t& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadUInt(*v, key);
}

void readBool(const THalvetJson& o, const char* key, bool& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadBool(*v, key);
}

// The object holding the split names: the object itself or the first element of an array.
const THalvetJson* splitObject(const THalvetJson* m)
{
    // Yields nullptr for an absent member, an empty array, an array whose first element is no
    // object, and other kinds. Elements after the first are not looked at.
    if (!m)
        return nullptr;
    if (m->is_object())
        return m;
    if (m->is_array() && !m->empty() && m->front().is_object())
        return &m->front();
    return nullptr;
}

// Writes the array's first object (created when absent) in place.
THalvetJson& firstObjectOfArray(THalvetJson& cfg, const char* key)
{
    THalvetJson* m = HalvetMember(cfg, key);
    // The member is looked up again after the insertion, since the earlier lookup gave nullptr.
    if (!m) {
        cfg[key] = THalvetJson::array();
        m = HalvetMember(cfg, key);
    }
    // The older callers' form with a plain object is accepted as it stands and is not wrapped into
    // an array.
    if (m->is_object())
        return *m;
    if (!m->is_array())
        throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QString::fromLatin1(key));
    // A first element that is no object is pushed back, not overwritten: ["x"] becomes [{}, "x"].
    // The new object must stand in front because splitObject reads only the first element.
    if (m->empty() || !m->front().is_object())
        m->insert(m->begin(), THalvetJson::object());
    return m->front();
}

// Decides whether a text is written. A blank text, spaces included, does not create a key, but it
// does overwrite an existing one, so that clearing a field takes effect in the stored
// configuration.
bool nonEmptyOrPresent(const THalvetJson& o, const char* key, const QString& v)
{
    return !v.trimmed().isEmpty() || THalvetTypedModuleBase::JsonKeyExists(&o, key);
}

// The write rules in place: a written member keeps its place among the others.
void putWhen(THalvetJson& o, const char* key, bool condition, const THalvetValue& v)
{
    if (condition)
        HalvetPutValue(o, key, v);
}

// An existing key is written even when the value is the default, otherwise resetting a stored 500
// to the default 1000 would leave 500 behind.
void putUnlessDefault(THalvetJson& o, const char* key, bool isDefault, const THalvetValue& v)
{
    putWhen(o, key, !isDefault || o.contains(key), v);
}

// A text kept as stored when it reads as the same text once trimmed (or, for texts compared
// without case, in another case).
void putText(THalvetJson& o, const char* key, const QString& v, bool anyCase = false)
{
    // Only the stored text is trimmed here, so v must already be trimmed to match a padded one:
    // stored " Speed " stays for v "Speed". With anyCase, stored "json" stays for "JSON".
    if (const THalvetJson* stored = HalvetMember(o, key); stored && stored->is_string()) {
        const QString t = QString::fromStdString(stored->get<std::string>()).trimmed();
        if (anyCase ? HalvetSameText(t, v) : t == v)
            return;
    }
    HalvetPutValue(o, key, v);
}

} // namespace

// With neither flag set the result is still "telemetry", so the written text always names at least
// one kind.
QString THvCirrovaChannel::MessageTypeText() const
{
    if (Telemetry && ClientAttribute)
        return QStringLiteral("telemetry,clientAttribute");
    if (ClientAttribute)
        return QStringLiteral("clientAttribute");
    return QStringLiteral("telemetry");
}

void THvCirrovaChannel::SetMessageTypeText(const QString& text)
{
    // Lower-casing the text first is why the search words are all lower case. Order and separators
    // do not matter: "ClientAttribute; Telemetry" sets both flags. A text with neither word
    // changes nothing.
    const QString t = text.toLower();
    const bool tele = t.contains(QLatin1String("telemetry"));
    const bool client = t.contains(QLatin1String("clientattribute"));
    if (tele || client) {
        Telemetry = tele;
        ClientAttribute = client;
    }
}

QString THalvetModuleCirrovaSettingsV2::DefaultBrokerHost()
{
    return defaultHost();
}

void THalvetModuleCirrovaSettingsV2::SetDefaultBrokerHost(const QString& host)
{
    defaultHost() = host;
}

void THalvetModuleCirrovaSettingsV2::Create()
{
    THalvetModuleBase::Create();
    BrokerAddress = QStringLiteral("ssl://%1:8883").arg(defaultHost());
    BrokerClientId.clear();
    BrokerUserId.clear();
    BrokerPassword.clear();
    BrokerAuthentication = true;
    PollingIntervalMs = 1000;
    SamplesPerConsume = 1000;
    DataFormat = QStringLiteral("JSON");
    TransmitBoolAsInt = false;
    Channels.clear();
    // A new module starts with one channel named "*". Reading a configuration that has a
    // "channels" key replaces it; one without that key leaves the list alone.
    auto all = std::make_unique<THvCirrovaChannel>();
    all->Name = QStringLiteral("*");
    Channels.push_back(std::move(all));
    SharedAttributes.clear();
    GpsSplitLocations = std::make_unique<TCirrovaGpsSplitLocation>();
    // Must follow the assignments above, because InitJsonObject copies the current field values
    // into the kept object.
    InitJsonObject();
}

void THalvetModuleCirrovaSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    // The qualified call runs exactly this class's defaults, without virtual dispatch to a derived
    // class.
    THalvetModuleCirrovaSettingsV2::Create();
    FModuleName = aModulName;
    FFactory = aFactory;
    InitJsonObject();
}

void THalvetModuleCirrovaSettingsV2::InitJsonObject()
{
    FFactory = QStringLiteral("cirrova");
    FModuleName = QStringLiteral("Cirrova");
    THalvetModuleBase::InitJsonObject();
    // Only these three settings belong to the skeleton. The others enter the object when
    // ToJSONObject finds them worth writing.
    if (THalvetJson* cfg = TryGetConfigObject()) {
        WriteAlways(*cfg, "brokerAddress", BrokerAddress);
        WriteAlways(*cfg, "brokerUserId", BrokerUserId);
        WriteAlways(*cfg, "pollingInterval", PollingIntervalMs);
    }
}

void THalvetModuleCirrovaSettingsV2::readGpsSplit(const THalvetJson& cfg)
{
    // Both stored forms are read, so that the names survive a read and a write in either form.
    if (const THalvetJson* o = splitObject(HalvetMember(cfg, "splitGpsLocations"))) {
        readText(*o, "gpsLocationChannel", GpsSplitLocations->GpsLocationChannelName);
        readText(*o, "gpsLatitudeChannel", GpsSplitLocations->LatitudeChannelName);
        readText(*o, "gpsLongitudeChannel", GpsSplitLocations->LongitudeChannelName);
        readText(*o, "gpsAltitudeChannel", GpsSplitLocations->AltitudeChannelName);
    }
    // Read second, so where both forms hold a name, the one from here stays in the field.
    if (const THalvetJson* o = splitObject(HalvetMember(cfg, "splitGpsLocationChannels"))) {
        readText(*o, "gpsLocationChannelName", GpsSplitLocations->GpsLocationChannelName);
        readText(*o, "gpsLatitudeChannelName", GpsSplitLocations->LatitudeChannelName);
        readText(*o, "gpsLongitudeChannelName", GpsSplitLocations->LongitudeChannelName);
        readText(*o, "gpsAltitudeChannelName", GpsSplitLocations->AltitudeChannelName);
    }
}

void THalvetModuleCirrovaSettingsV2::writeGpsSplit(THalvetJson& cfg)
{
    const TCirrovaGpsSplitLocation& g = *GpsSplitLocations;
    const auto put = [](THalvetJson& o, const char* key, const QString& v) {
        if (nonEmptyOrPresent(o, key, v))
            HalvetPutValue(o, key, v);
    };
    // The stored form decides the written one: a configuration that has "splitGpsLocations" is
    // updated there, under its shorter key names, and the other form is not touched.
    if (JsonKeyExists(&cfg, "splitGpsLocations")) {
        THalvetJson& o = firstObjectOfArray(cfg, "splitGpsLocations");
        put(o, "gpsLocationChannel", g.GpsLocationChannelName);
        put(o, "gpsLatitudeChannel", g.LatitudeChannelName);
        put(o, "gpsLongitudeChannel", g.LongitudeChannelName);
        put(o, "gpsAltitudeChannel", g.AltitudeChannelName);
        return;
    }
    if (g.GpsLocationChannelName.trimmed().isEmpty() && g.LongitudeChannelName.trimmed().isEmpty()
        && !JsonKeyExists(&cfg, "splitGpsLocationChannels"))
        return;
    THalvetJson& o = firstObjectOfArray(cfg, "splitGpsLocationChannels");
    put(o, "gpsLocationChannelName", g.GpsLocationChannelName);
    put(o, "gpsLatitudeChannelName", g.LatitudeChannelName);
    put(o, "gpsLongitudeChannelName", g.LongitudeChannelName);
    put(o, "gpsAltitudeChannelName", g.AltitudeChannelName);
}

// Returns false when the base refuses the entry, when there is no config object, or when a value
// cannot be read. In the last case the fields read before the failing one already hold new values,
// so the module should not be used as if it were unchanged.
bool THalvetModuleCirrovaSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        readUInt(*cfg, "pollingInterval", PollingIntervalMs);
        readUInt(*cfg, "samplesPerConsume", SamplesPerConsume);
        // Cleared first so that an absent key reads as empty, not as the localhost default from
        // Create. The write then leaves the key absent, because a blank text adds none.
        BrokerAddress.clear();
        readText(*cfg, "brokerAddress", BrokerAddress);
        BrokerClientId.clear();
        readText(*cfg, "brokerClientId", BrokerClientId);
        BrokerUserId.clear();
        readText(*cfg, "brokerUserId", BrokerUserId);
        readText(*cfg, "brokerUserPassword", BrokerPassword);
        readBool(*cfg, "brokerAuthentication", BrokerAuthentication);
        readText(*cfg, "dataFormat", DataFormat);
        readBool(*cfg, "transmitBoolAsInt", TransmitBoolAsInt);
        // Without the key the present channels stay. With it the list is replaced, and a value
        // that is no array leaves it empty.
        if (const auto* arr = HalvetMember(*cfg, "channels")) {
            Channels.clear();
            FChannelsCarried.Clear();
            if (arr->is_array()) {
                for (const auto& e : *arr) {
                    if (!e.is_object()) {
                        // The current channel count marks the place: in [{A}, 5, {B}] the 5 is
                        // kept with index 1, so Merge puts it back between A and B.
                        FChannelsCarried.Add(Channels.size(), e);
                        continue;
                    }
                    auto c = std::make_unique<THvCirrovaChannel>();
                    // The whole element is kept, as ToJSONObject starts from this copy and changes
                    // only the members it models.
                    c->Json = e;
                    readText(e, "name", c->Name);
                    readBool(e, "sendOnlyOnChange", c->SendOnlyOnChange);
                    readUInt(e, "refreshIntervalMs", c->ReproductionTimeoutMs);
                    // Either key feeds the same field, so both spellings of the interval can be
                    // read.
                    readUInt(e, "reproductionTimeoutMs", c->ReproductionTimeoutMs);
                    if (const auto* v = HalvetMember(e, "messageType"))
                        c->SetMessageTypeText(HalvetReadText(*v, "messageType"));
                    readUInt(e, "minimumSendIntervalMs", c->MinimumSendIntervalMs);
                    Channels.push_back(std::move(c));
                }
            }
        }
        if (const auto* arr = HalvetMember(*cfg, "sharedAttributes")) {
            SharedAttributes.clear();
            FAttributesCarried.Clear();
            if (arr->is_array()) {
                // Same scheme as for the channels: elements that are no objects are carried with
                // their place, the others keep a copy of their JSON.
                for (const auto& e : *arr) {
                    if (!e.is_object()) {
                        FAttributesCarried.Add(SharedAttributes.size(), e);
                        continue;
                    }
                    auto a = std::make_unique<THvCirrovaSharedAttribute>();
                    a->Json = e;
                    readText(e, "name", a->Name);
                    if (const auto* v = HalvetMember(e, "type"))
                        a->DataType = THalvetTypeHelpers::StrToDataType(HalvetReadText(*v, "type"));
                    if (const auto* v = HalvetMember(e, "bufferSize"))
                        a->BufferSize = HalvetReadInt(*v, "bufferSize");
                    readBool(e, "requestInitialValue", a->RequestInitialValue);
                    readText(e, "physicalDimension", a->PhysicalDimension);
                    readText(e, "physicalUnit", a->PhysicalUnit);
                    readBool(e, "persistent", a->Persistent);
                    SharedAttributes.push_back(std::move(a));
                }
            }
        }
        readGpsSplit(*cfg);
    } catch (const EHalvetError&) {
        return false;
    }
    return true;
}

THalvetJson* THalvetModuleCirrovaSettingsV2::ToJSONObject()
{
    if (!THalvetModuleBase::ToJSONObject())
        throw EHalvetError(qz::_("JSON Object in \"THalvetModuleCirrovaSettingsV2.ToJsonObject\" nicht valide!"));
    THalvetJson* cfg = TryGetConfigObject();
    // Without a config object there is nowhere to put the settings, so the entry is returned as
    // the base wrote it.
    if (!cfg)
        return FJsonObject.get();
    // An absent key means 1000: 1000 is then not added, while 500 is.
    putUnlessDefault(*cfg, "pollingInterval", PollingIntervalMs == 1000, PollingIntervalMs);
    putWhen(*cfg, "samplesPerConsume", cfg->contains("samplesPerConsume"), SamplesPerConsume);
    putWhen(*cfg, "brokerAddress", nonEmptyOrPresent(*cfg, "brokerAddress", BrokerAddress), BrokerAddress);
    putWhen(*cfg, "brokerClientId", nonEmptyOrPresent(*cfg, "brokerClientId", BrokerClientId), BrokerClientId);
    putWhen(*cfg, "brokerUserId", nonEmptyOrPresent(*cfg, "brokerUserId", BrokerUserId), BrokerUserId);
    putWhen(*cfg, "brokerUserPassword", nonEmptyOrPresent(*cfg, "brokerUserPassword", BrokerPassword), BrokerPassword);
    // The comparison ignores case, so "json" counts as the default and does not add the key.
    if (!HalvetSameText(DataFormat, QStringLiteral("JSON")) || cfg->contains("dataFormat"))
        putText(*cfg, "dataFormat", DataFormat, true);
    putUnlessDefault(*cfg, "transmitBoolAsInt", !TransmitBoolAsInt, TransmitBoolAsInt);
    // An existing key is rewritten even when the list is empty, so that deleting the last channel
    // reaches the stored configuration.
    if (!Channels.empty() || !FChannelsCarried.Empty() || JsonKeyExists(cfg, "channels")) {
        (*cfg)["channels"] = FChannelsCarried.Merge(Channels.size(), [&](size_t i) {
            const THvCirrovaChannel& c = *Channels[i];
            // A channel that was not read from JSON has no object yet and starts from an empty
            // one.
            THalvetJson o = c.Json.is_object() ? c.Json : THalvetJson::object();
            // Trimmed because putText compares with the trimmed stored name.
            putText(o, "name", c.Name.trimmed());
            // The stored spelling of the same kinds stays.
            bool sameType = false;
            if (const THalvetJson* t = HalvetMember(o, "messageType"); t && t->is_string()) {
                THvCirrovaChannel probe;
                // The stored text is parsed by a fresh channel and compared in its normal form, so
                // "clientAttribute, telemetry" stays when both flags are set. An unknown text
                // leaves the probe at its defaults, just as it left the channel when read, so it
                // stays too unless the kinds were edited.
                probe.SetMessageTypeText(QString::fromStdString(t->get<std::string>()));
                sameType = probe.MessageTypeText() == c.MessageTypeText();
            }
            if (!sameType)
                HalvetPutValue(o, "messageType", c.MessageTypeText());
            HalvetPutValue(o, "sendOnlyOnChange", c.SendOnlyOnChange);
            // The interval goes where it was read from.
            const bool older = !o.contains("refreshIntervalMs") && o.contains("reproductionTimeoutMs");
            // An element holding only "reproductionTimeoutMs" keeps that key. A new channel gets
            // "refreshIntervalMs".
            HalvetPutValue(o, older ? "reproductionTimeoutMs" : "refreshIntervalMs", c.ReproductionTimeoutMs);
            putWhen(o, "minimumSendIntervalMs", c.MinimumSendIntervalMs > 0 || o.contains("minimumSendIntervalMs"),
                c.MinimumSendIntervalMs);
            return o;
        });
    }
    if (!SharedAttributes.empty() || !FAttributesCarried.Empty() || JsonKeyExists(cfg, "sharedAttributes")) {
        (*cfg)["sharedAttributes"] = FAttributesCarried.Merge(SharedAttributes.size(), [&](size_t i) {
            const THvCirrovaSharedAttribute& a = *SharedAttributes[i];
            THalvetJson o = a.Json.is_object() ? a.Json : THalvetJson::object();
            HalvetPutValue(o, "name", a.Name);
            bool sameType = false;
            if (const THalvetJson* t = HalvetMember(o, "type"); t && t->is_string()) {
                // A stored type name that cannot be converted counts as different and is replaced,
                // so it does not make the whole write fail.
                try {
                    sameType = THalvetTypeHelpers::StrToDataType(QString::fromStdString(t->get<std::string>()))
                        == a.DataType;
                } catch (const qz::Exception&) {
                    sameType = false;
                }
            }
            if (!sameType)
                HalvetPutValue(o, "type", THalvetTypeHelpers::DataTypeToStr(static_cast<int>(a.DataType)));
            HalvetPutValue(o, "physicalDimension", a.PhysicalDimension);
            HalvetPutValue(o, "physicalUnit", a.PhysicalUnit);
            // The value is added only when it differs from 1024. The two flags below are added
            // only when false, so for them an absent key stands for true.
            putWhen(o, "bufferSize", a.BufferSize != 1024 || o.contains("bufferSize"), a.BufferSize);
            putWhen(o, "requestInitialValue", !a.RequestInitialValue || o.contains("requestInitialValue"),
                a.RequestInitialValue);
            putWhen(o, "persistent", !a.Persistent || o.contains("persistent"), a.Persistent);
            return o;
        });
    }
    // Raises EHalvetError when the stored split member is neither an object nor an array.
    writeGpsSplit(*cfg);
    return FJsonObject.get();
}
