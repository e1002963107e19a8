/*
 * Moves GPS settings between the module's fields and its JSON entry. Create sets the defaults,
 * FromJSON overlays them with the keys it finds, and ToJSONObject writes back by a rule chosen per
 * key: where already present, or when set to something other than the default. NMEA interfaces
 * keep the object they were read from, and list elements that are not objects pass through
 * FNmeaCarried. The read helpers leave a field alone when its key is absent, so the values present
 * before a read matter.
 */
#include "qz/qzHalvet/qzHalvetModuleGps.h"

namespace {

// Assigns only when the key exists, so an absent key keeps the default or the result of an earlier
// read. When the conversion throws, the field is still unchanged, because the assignment comes
// after it. The three helpers below follow the same pattern.
void readText(const THalvetJson& o, const char* key, QString& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadText(*v, key);
}

void readInt(const THalvetJson& o, const char* key, int& field)
{
    if (const auto* v = HalvetMember(o, key))
        field = HalvetReadInt(*v, key);
}

// Separate from readInt because the interface fields are uint32_t, while the module's own numbers
// are int and a reference cannot bind across the two types.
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

} // namespace

void THalvetModuleGpsV2::Create()
{
    // The one module type that assigns its defaults before the skeleton is built.
    FFactory = QStringLiteral("gps");
    FModuleName = QStringLiteral("GPS");
    PriorityRt = 80;
    InBufferSize = 1024;
    OutBufferSize = 1024;
    ProductionInterval_Ms = 1000;
    Process2dFixes = false;
    GpsTimeSync = false;
    GpsTimeSyncMaxdiffSecs = 2;
    Baudrate = 115200;
    UpdateInterval_Ms = 1000;
    Name = QStringLiteral("GPS");
    Port = 2947;
    Host.clear();
    Device.clear();
    DeviceType.clear();
    GpsLocationChannelName = QStringLiteral("GPS.Location");
    GpsSpeedovergroundChannelName = QStringLiteral("GPS.Speed");
    GpsSatcountChannelName = QStringLiteral("GPS.SatelliteCount");
    GpsPosfixmodeChannelName = QStringLiteral("GPS.PositionFixMode");
    GpsHdopChannelName = QStringLiteral("GPS.Hdop");
    GpsPdopChannelName = QStringLiteral("GPS.Pdop");
    GpsVdopChannelName = QStringLiteral("GPS.Vdop");
    NmeaInterfaces.clear();
    THalvetModuleBase::Create();
    // Set after the base Create, so that nothing assigned there can override it.
    FSingleInstanceAllowed = true;
}

void THalvetModuleGpsV2::Create(const QString& aModulName, const QString& aFactory)
{
    // The qualified name skips virtual dispatch, so these defaults are set even when the object is
    // of a derived class. Name and factory follow because Create sets both.
    THalvetModuleGpsV2::Create();
    SetModuleName(aModulName);
    FFactory = aFactory;
}

void THalvetModuleGpsV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    if (THalvetJson* cfg = TryGetConfigObject()) {
        // Writes the current field values, so the defaults have to be in place before this runs.
        WriteAlways(*cfg, "productionIntervalMs", ProductionInterval_Ms);
        WriteAlways(*cfg, "process2dFixes", Process2dFixes);
        WriteAlways(*cfg, "updateIntervalMs", UpdateInterval_Ms);
        WriteAlways(*cfg, "gpsLocationChannelName", GpsLocationChannelName);
        WriteAlways(*cfg, "gpsSpeedOverGroundChannelName", GpsSpeedovergroundChannelName);
        WriteAlways(*cfg, "gpsSatelliteCountChannelName", GpsSatcountChannelName);
        WriteAlways(*cfg, "gpsPositionFixModeChannelName", GpsPosfixmodeChannelName);
        // ToJSONObject updates the three precision channel names only where their keys are
        // present, so this is where a new entry gets them.
        WriteAlways(*cfg, "gpsHDOPChannelName", GpsHdopChannelName);
        WriteAlways(*cfg, "gpsPDOPChannelName", GpsPdopChannelName);
        WriteAlways(*cfg, "gpsVDOPChannelName", GpsVdopChannelName);
    }
}

// The result is true whenever it returns; a value that cannot be converted leaves by EHalvetError,
// which FromJSON turns into false. Keys are read in this order, so those before the bad one have
// already taken effect.
bool THalvetModuleGpsV2::readConfig(const THalvetJson& cfg)
{
    readInt(cfg, "rtPriority", PriorityRt);
    readInt(cfg, "inBufferSize", InBufferSize);
    readInt(cfg, "outBufferSize", OutBufferSize);
    readInt(cfg, "productionIntervalMs", ProductionInterval_Ms);
    readBool(cfg, "gpstimesync", GpsTimeSync);
    readInt(cfg, "gpstimesyncMaxdiffSecs", GpsTimeSyncMaxdiffSecs);
    readBool(cfg, "process2dFixes", Process2dFixes);
    readText(cfg, "name", Name);
    readText(cfg, "device", Device);
    readText(cfg, "host", Host);
    readInt(cfg, "port", Port);
    readInt(cfg, "updateIntervalMs", UpdateInterval_Ms);
    readText(cfg, "gpsLocationChannelName", GpsLocationChannelName);
    readText(cfg, "gpsSpeedOverGroundChannelName", GpsSpeedovergroundChannelName);
    readText(cfg, "gpsSatelliteCountChannelName", GpsSatcountChannelName);
    readText(cfg, "gpsPositionFixModeChannelName", GpsPosfixmodeChannelName);
    readText(cfg, "gpsHDOPChannelName", GpsHdopChannelName);
    readText(cfg, "gpsPDOPChannelName", GpsPdopChannelName);
    readText(cfg, "gpsVDOPChannelName", GpsVdopChannelName);
    readText(cfg, "deviceType", DeviceType);
    readInt(cfg, "baudRate", Baudrate);
    const THalvetJson* list = HalvetMember(cfg, "nmeaInterfaces");
    // Without an array here, the interfaces and carried elements from before stay as they are;
    // both are cleared together because the carried positions refer to this list.
    if (list && list->is_array()) {
        NmeaInterfaces.clear();
        FNmeaCarried.Clear();
        for (const auto& e : *list) {
            if (!e.is_object()) {
                // The position is the count of interfaces read so far: in [A, null, B] with
                // objects A and B, null is carried at 1.
                FNmeaCarried.Add(NmeaInterfaces.size(), e);
                continue;
            }
            auto itf = std::make_unique<THalvetNmeaInterface>();
            // Kept whole, so that writing can start from it and retain members that have no field.
            itf->Json = e;
            readText(e, "name", itf->Name);
            readText(e, "device", itf->Device);
            readText(e, "deviceType", itf->DeviceType);
            // Absent numbers keep the defaults of the new interface, 115200 baud and 1000 ms.
            readUInt(e, "baudRate", itf->Baudrate);
            readUInt(e, "updateIntervalMs", itf->UpdateInterval_Ms);
            // The channel keys of an interface lack the "Name" ending of the module's keys, as in
            // "gpsLocationChannel" against "gpsLocationChannelName".
            readText(e, "gpsLocationChannel", itf->GpsLocationChannel);
            readText(e, "gpsSpeedovergroundChannel", itf->GpsSpeedovergroundChannel);
            readText(e, "gpsSatcountChannel", itf->GpsSatcountChannel);
            readText(e, "gpsPosfixmodeChannel", itf->GpsPosfixmodeChannel);
            readText(e, "gpsHdopChannel", itf->GpsHdopChannel);
            readText(e, "gpsPdopChannel", itf->GpsPdopChannel);
            readText(e, "gpsVdopChannel", itf->GpsVdopChannel);
            NmeaInterfaces.push_back(std::move(itf));
        }
    }
    return true;
}

// Does not reset the fields first, so reading into an object already in use mixes old values with
// those found. A false result can leave the object partly updated.
bool THalvetModuleGpsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    try {
        return readConfig(*cfg);
    } catch (const EHalvetError&) {
        return false; // reading stops at the key that does not read
    }
}

void THalvetModuleGpsV2::writeWhenSet(THalvetJson& cfg, const char* key, bool condition, const THalvetValue& v)
{
    if (!condition) {
        // Looks at the stored value only when the condition fails. With Port 2947, a stored 3000
        // is overwritten, a stored 2947 is left, and a missing key stays missing.
        const THalvetJson* stored = HalvetMember(cfg, key);
        condition = stored && !v.ReadsAs(*stored);
    }
    WriteWhen(cfg, key, condition, v);
}

THalvetJson* THalvetModuleGpsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    // Without a config object the result is null, so a caller has to check it.
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    // Where it is stored, and wherever it differs from the default (an edit is never lost).
    WriteWhen(*cfg, "productionIntervalMs", ProductionInterval_Ms != 1000 || JsonKeyExists(cfg, "productionIntervalMs"),
        ProductionInterval_Ms);
    // Keys written this way are updated where the entry has them and are not added otherwise.
    WriteIfPresent(*cfg, "rtPriority", PriorityRt);
    WriteIfPresent(*cfg, "inBufferSize", InBufferSize);
    WriteIfPresent(*cfg, "outBufferSize", OutBufferSize);
    writeWhenSet(*cfg, "process2dFixes", Process2dFixes, Process2dFixes);
    writeWhenSet(*cfg, "updateIntervalMs", UpdateInterval_Ms != 1000, UpdateInterval_Ms);
    // A host of nothing but spaces counts as unset, but a host that is written goes out untrimmed.
    writeWhenSet(*cfg, "host", !Host.trimmed().isEmpty(), Host);
    writeWhenSet(*cfg, "port", Port != 2947, Port);
    writeWhenSet(*cfg, "gpsLocationChannelName",
        !HalvetSameText(GpsLocationChannelName, QStringLiteral("GPS.Location")), GpsLocationChannelName);
    writeWhenSet(*cfg, "gpsSpeedOverGroundChannelName",
        !HalvetSameText(GpsSpeedovergroundChannelName, QStringLiteral("GPS.Speed")), GpsSpeedovergroundChannelName);
    writeWhenSet(*cfg, "gpsSatelliteCountChannelName",
        !HalvetSameText(GpsSatcountChannelName, QStringLiteral("GPS.SatelliteCount")), GpsSatcountChannelName);
    // Compared with a name that is not the default, so the default is always written.
    writeWhenSet(*cfg, "gpsPositionFixModeChannelName",
        !HalvetSameText(GpsPosfixmodeChannelName, QStringLiteral("GPS.PosFixMode")), GpsPosfixmodeChannelName);
    writeWhenSet(*cfg, "gpstimesync", GpsTimeSync, GpsTimeSync);
    // Depends on the sync switch and not on its own default: with sync on, even the default 2 is
    // written; with sync off, only a stored value that differs is replaced.
    writeWhenSet(*cfg, "gpstimesyncMaxdiffSecs", GpsTimeSync, GpsTimeSyncMaxdiffSecs);
    WriteIfPresent(*cfg, "deviceType", DeviceType);
    WriteIfPresent(*cfg, "device", Device);
    WriteIfPresent(*cfg, "baudRate", Baudrate);
    WriteIfPresent(*cfg, "gpsPDOPChannelName", GpsPdopChannelName);
    WriteIfPresent(*cfg, "gpsHDOPChannelName", GpsHdopChannelName);
    WriteIfPresent(*cfg, "gpsVDOPChannelName", GpsVdopChannelName);
    THalvetJson* list = HalvetMember(*cfg, "nmeaInterfaces");
    // Only an array already in the entry is replaced; it is assigned in place through the pointer.
    if (list && list->is_array()) {
        *list = FNmeaCarried.Merge(NmeaInterfaces.size(), [&](size_t i) {
            const THalvetNmeaInterface& itf = *NmeaInterfaces[i];
            // Starts from the stored object and then sets every modelled member, so an interface
            // read without "baudRate" comes back with 115200.
            THalvetJson o = itf.Json.is_object() ? itf.Json : THalvetJson::object();
            HalvetPutValue(o, "name", itf.Name);
            HalvetPutValue(o, "device", itf.Device);
            HalvetPutValue(o, "deviceType", itf.DeviceType);
            HalvetPutValue(o, "baudRate", itf.Baudrate);
            HalvetPutValue(o, "updateIntervalMs", itf.UpdateInterval_Ms);
            HalvetPutValue(o, "gpsLocationChannel", itf.GpsLocationChannel);
            HalvetPutValue(o, "gpsSpeedovergroundChannel", itf.GpsSpeedovergroundChannel);
            HalvetPutValue(o, "gpsSatcountChannel", itf.GpsSatcountChannel);
            HalvetPutValue(o, "gpsPosfixmodeChannel", itf.GpsPosfixmodeChannel);
            HalvetPutValue(o, "gpsHdopChannel", itf.GpsHdopChannel);
            HalvetPutValue(o, "gpsPdopChannel", itf.GpsPdopChannel);
            HalvetPutValue(o, "gpsVdopChannel", itf.GpsVdopChannel);
            return o;
        });
    }
    return FJsonObject.get();
}
