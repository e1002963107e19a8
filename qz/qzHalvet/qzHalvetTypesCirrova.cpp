#include "qz/qzHalvet/qzHalvetTypesCirrova.h"

#include "base/qzTranslate.h"

namespace {

QString& defaultHost()
{
    static QString host = QStringLiteral("localhost");
    return host;
}

void readText(const THalvetJson& o, const char* key, QString& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadText(*v, key);
}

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
    if (!m) {
        cfg[key] = THalvetJson::array();
        m = HalvetMember(cfg, key);
    }
    if (m->is_object())
        return *m;
    if (!m->is_array())
        throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QString::fromLatin1(key));
    if (m->empty() || !m->front().is_object())
        m->insert(m->begin(), THalvetJson::object());
    return m->front();
}

bool nonEmptyOrPresent(const THalvetJson& o, const char* key, const QString& v)
{
    return !v.trimmed().isEmpty() || THalvetTypedModuleBase::JsonKeyExists(&o, key);
}

} // namespace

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
    auto all = std::make_unique<THvCirrovaChannel>();
    all->Name = QStringLiteral("*");
    Channels.push_back(std::move(all));
    SharedAttributes.clear();
    GpsSplitLocations = std::make_unique<TCirrovaGpsSplitLocation>();
    InitJsonObject();
}

void THalvetModuleCirrovaSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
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
            SetJsonValue(o, key, false, v);
    };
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
        if (const auto* arr = HalvetMember(*cfg, "channels")) {
            Channels.clear();
            if (arr->is_array()) {
                for (const auto& e : *arr) {
                    if (!e.is_object())
                        continue;
                    auto c = std::make_unique<THvCirrovaChannel>();
                    readText(e, "name", c->Name);
                    readBool(e, "sendOnlyOnChange", c->SendOnlyOnChange);
                    readUInt(e, "refreshIntervalMs", c->ReproductionTimeoutMs);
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
            if (arr->is_array()) {
                for (const auto& e : *arr) {
                    if (!e.is_object())
                        continue;
                    auto a = std::make_unique<THvCirrovaSharedAttribute>();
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
    if (!cfg)
        return FJsonObject.get();
    WriteUnlessDefault(*cfg, "pollingInterval", PollingIntervalMs == 1000, PollingIntervalMs);
    WriteIfPresent(*cfg, "samplesPerConsume", SamplesPerConsume);
    WriteWhen(*cfg, "brokerAddress", nonEmptyOrPresent(*cfg, "brokerAddress", BrokerAddress), BrokerAddress);
    WriteWhen(*cfg, "brokerClientId", nonEmptyOrPresent(*cfg, "brokerClientId", BrokerClientId), BrokerClientId);
    WriteWhen(*cfg, "brokerUserId", nonEmptyOrPresent(*cfg, "brokerUserId", BrokerUserId), BrokerUserId);
    WriteWhen(
        *cfg, "brokerUserPassword", nonEmptyOrPresent(*cfg, "brokerUserPassword", BrokerPassword), BrokerPassword);
    WriteUnlessDefault(*cfg, "dataFormat", HalvetSameText(DataFormat, QStringLiteral("JSON")), DataFormat);
    WriteUnlessDefault(*cfg, "transmitBoolAsInt", !TransmitBoolAsInt, TransmitBoolAsInt);
    if (!Channels.empty() || JsonKeyExists(cfg, "channels")) {
        THalvetJson arr = THalvetJson::array();
        for (const auto& c : Channels) {
            THalvetJson o = THalvetJson::object();
            SetJsonValue(o, "name", false, c->Name.trimmed());
            SetJsonValue(o, "messageType", false, c->MessageTypeText());
            SetJsonValue(o, "sendOnlyOnChange", false, c->SendOnlyOnChange);
            SetJsonValue(o, "refreshIntervalMs", false, c->ReproductionTimeoutMs);
            if (c->MinimumSendIntervalMs > 0)
                SetJsonValue(o, "minimumSendIntervalMs", false, c->MinimumSendIntervalMs);
            arr.push_back(std::move(o));
        }
        cfg->erase("channels");
        (*cfg)["channels"] = std::move(arr);
    }
    if (!SharedAttributes.empty() || JsonKeyExists(cfg, "sharedAttributes")) {
        THalvetJson arr = THalvetJson::array();
        for (const auto& a : SharedAttributes) {
            THalvetJson o = THalvetJson::object();
            SetJsonValue(o, "name", false, a->Name);
            SetJsonValue(o, "type", false, THalvetTypeHelpers::DataTypeToStr(static_cast<int>(a->DataType)));
            SetJsonValue(o, "physicalDimension", false, a->PhysicalDimension);
            SetJsonValue(o, "physicalUnit", false, a->PhysicalUnit);
            if (a->BufferSize != 1024)
                SetJsonValue(o, "bufferSize", false, a->BufferSize);
            if (!a->RequestInitialValue)
                SetJsonValue(o, "requestInitialValue", false, false);
            if (!a->Persistent)
                SetJsonValue(o, "persistent", false, false);
            arr.push_back(std::move(o));
        }
        cfg->erase("sharedAttributes");
        (*cfg)["sharedAttributes"] = std::move(arr);
    }
    writeGpsSplit(*cfg);
    return FJsonObject.get();
}
