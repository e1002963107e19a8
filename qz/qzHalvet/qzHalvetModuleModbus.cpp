/*
 * Maps Modbus settings between a module's JSON entry and a tree: one transport, then devices, each
 * with register groups and single registers. The connection type and its settings object change
 * together through SetConnectionType, and both reading and writing rely on that match. Devices and
 * registers keep the JSON they came from, so writing retains unmodelled members and existing
 * spellings of types and formats. FromJSON returns false when the base or the config object fails,
 * while bad values inside the config leave it as EHalvetError.
 */
#include "qz/qzHalvet/qzHalvetModuleModbus.h"

#include "base/qzTranslate.h"

#include <QSet>

namespace {

const THalvetJson* member(const THalvetJson& o, const char* key)
{
    return HalvetMember(o, key);
}

// Returns the fallback only when the key is absent; a present value that cannot be converted
// throws. Callers assign the result directly, so an absent key resets the field instead of keeping
// an older value. The helpers for the other types work alike.
QString textOr(const THalvetJson& o, const char* key, const QString& absent)
{
    const THalvetJson* v = member(o, key);
    return v ? HalvetReadText(*v, key) : absent;
}

uint32_t uintOr(const THalvetJson& o, const char* key, uint32_t absent)
{
    const THalvetJson* v = member(o, key);
    return v ? HalvetReadUInt(*v, key) : absent;
}

int32_t intOr(const THalvetJson& o, const char* key, int32_t absent)
{
    const THalvetJson* v = member(o, key);
    return v ? HalvetReadInt(*v, key) : absent;
}

bool boolOr(const THalvetJson& o, const char* key, bool absent)
{
    const THalvetJson* v = member(o, key);
    return v ? HalvetReadBool(*v, key) : absent;
}

double floatOr(const THalvetJson& o, const char* key, double absent)
{
    const THalvetJson* v = member(o, key);
    return v ? HalvetReadFloat(*v, key) : absent;
}

// Declared noreturn, so callers can go on using the value as an array without an else branch.
[[noreturn]] void notArray(const char* key)
{
    throw EHalvetError(qz::_("JSON-Wert ist kein Array: ") + QString::fromUtf8(key));
}

[[noreturn]] void notObject(const char* key)
{
    throw EHalvetError(qz::_("JSON-Wert ist kein Objekt: ") + QString::fromUtf8(key));
}

// Holds two spellings per format: reading accepts both, writing uses the short one.
struct FormatRow {
    EHalvetModbusDataTypes value;
    const char* longForm;
    const char* written;
};

// Searched by value and by text, so the row order does not matter. A format without a row could
// not be read and would be written as an empty text.
const FormatRow kFormats[] = {
    { EHalvetModbusDataTypes::dtI8, "Int8", "I8" },
    { EHalvetModbusDataTypes::dtI16, "Int16", "I16" },
    { EHalvetModbusDataTypes::dtI32, "Int32", "I32" },
    { EHalvetModbusDataTypes::dtI64, "Int64", "I64" },
    { EHalvetModbusDataTypes::dtUI8, "UInt8", "UI8" },
    { EHalvetModbusDataTypes::dtUI16, "UInt16", "UI16" },
    { EHalvetModbusDataTypes::dtUI32, "UInt32", "UI32" },
    { EHalvetModbusDataTypes::dtUI64, "UInt64", "UI64" },
    { EHalvetModbusDataTypes::dtREAL, "Float", "REAL" },
    { EHalvetModbusDataTypes::dtBOOL, "Bool", "BOOL" },
};

// Here the index is the enumerator's value, so the order has to follow the enums. The loops and
// range checks below repeat the lengths 5 and 3 and have to change with these tables.
const char* const kRegisterTypes[] = { "HoldingReg", "InputReg", "Coil", "Status", "0x17" };
const char* const kParities[] = { "none", "odd", "even" };

} // namespace

// Adds the single registers and those in the groups: two singles plus groups of three and four
// give 9.
int THalvetModbusDevice::SignalCount() const
{
    size_t n = Channels.size();
    for (const auto& g : ChannelGroups)
        n += g->size();
    return static_cast<int>(n);
}

// ---- text forms -------------------------------------------------------------------------------------

QString THalvetModuleModbusSettingsV2::ConnectionTypeToText(EHalvetModbusConnectionType v)
{
    // Whatever is not mbtTCP is written as "rtu", which matches the else branches in
    // SetConnectionType and ToJSONObject.
    return v == EHalvetModbusConnectionType::mbtTCP ? QStringLiteral("tcp") : QStringLiteral("rtu");
}

// On an unknown text v stays untouched, so a caller can preset it and keep that value.
bool THalvetModuleModbusSettingsV2::ParityFromText(const QString& s, EModbusRtuPartiy& v)
{
    for (int i = 0; i < 3; ++i) {
        if (HalvetSameText(s, QString::fromLatin1(kParities[i]))) {
            v = static_cast<EModbusRtuPartiy>(i);
            return true;
        }
    }
    return false;
}

QString THalvetModuleModbusSettingsV2::ParityToText(EModbusRtuPartiy v)
{
    const int i = static_cast<int>(v);
    // A value outside the table gives a null string instead of reading past its end.
    return (i >= 0 && i < 3) ? QString::fromLatin1(kParities[i]) : QString();
}

// Returns false for an unknown name and leaves v alone, whereas an unknown register format throws.
bool THalvetModuleModbusSettingsV2::RegisterTypeFromText(const QString& s, EHalvetModbusRegisterType& v)
{
    for (int i = 0; i < 5; ++i) {
        if (HalvetSameText(s, QString::fromLatin1(kRegisterTypes[i]))) {
            v = static_cast<EHalvetModbusRegisterType>(i);
            return true;
        }
    }
    return false;
}

QString THalvetModuleModbusSettingsV2::RegisterTypeToText(EHalvetModbusRegisterType v)
{
    const int i = static_cast<int>(v);
    return (i >= 0 && i < 5) ? QString::fromLatin1(kRegisterTypes[i]) : QString();
}

// Takes either table spelling, so "UInt16" and "UI16" both give dtUI16. There is no fallback
// format: an unknown text, including an empty one, throws.
EHalvetModbusDataTypes THalvetModuleModbusSettingsV2::RegisterFormatFromText(const QString& s)
{
    for (const FormatRow& r : kFormats) {
        if (HalvetSameText(s, QString::fromLatin1(r.longForm)) || HalvetSameText(s, QString::fromLatin1(r.written)))
            return r.value;
    }
    // "Real" is the other accepted long form of the floating-point format.
    if (HalvetSameText(s, QStringLiteral("Real")))
        return EHalvetModbusDataTypes::dtREAL;
    throw EHalvetError(qz::_("Unbekannter Modbus Datentype/RegisterFormat: ") + s);
}

// Gives the short spelling whatever was read, so "Float" and "Real" would both turn into "REAL";
// writeRegister therefore compares with the stored text first.
QString THalvetModuleModbusSettingsV2::RegisterFormatToText(EHalvetModbusDataTypes v)
{
    for (const FormatRow& r : kFormats)
        if (r.value == v)
            return QString::fromLatin1(r.written);
    return QString();
}

// ---- construction -----------------------------------------------------------------------------------

void THalvetModuleModbusSettingsV2::Create()
{
    FFactory = QStringLiteral("modbus");
    FModuleName = QStringLiteral("Modbus");
    PollCycleInMilliseconds = 1000;
    Devices.clear();
    Enabled = true;
    Version = 1;
    EnableInternalDataReduction = false;
    // Type and settings object have to agree, or ToJSONObject throws when it asks for the settings
    // of that type.
    FConnectionType = EHalvetModbusConnectionType::mbtTCP;
    FConnectionSettings = std::make_unique<THalvetModbusConnectionSettingsTCP>();
    THalvetModuleBase::Create();
    // Assigned after the base Create so that this value is the one that remains; several Modbus
    // modules may exist side by side.
    FSingleInstanceAllowed = false;
}

void THalvetModuleModbusSettingsV2::Create(const QString& aModulName, const QString& aFactory)
{
    THalvetModuleModbusSettingsV2::Create();
    SetModuleName(aModulName);
    FFactory = aFactory;
}

void THalvetModuleModbusSettingsV2::InitJsonObject()
{
    THalvetModuleBase::InitJsonObject();
    if (THalvetJson* cfg = TryGetConfigObject()) {
        // Takes the fields as they are now, so Create assigns them before it calls the base.
        // Transport and devices are not put in here; ToJSONObject adds them.
        WriteAlways(*cfg, "version", Version);
        WriteAlways(*cfg, "type", "modbus");
        WriteAlways(*cfg, "pollCycleInMilliseconds", PollCycleInMilliseconds);
        WriteAlways(*cfg, "enable", Enabled);
    }
}

void THalvetModuleModbusSettingsV2::SetConnectionType(EHalvetModbusConnectionType v)
{
    // Choosing the current type again keeps the settings already entered. A real change discards
    // them for a fresh object, after which pointers obtained from TcpSettings or RtuSettings are
    // dangling.
    if (v == FConnectionType && FConnectionSettings)
        return;
    FConnectionType = v;
    if (v == EHalvetModbusConnectionType::mbtTCP)
        FConnectionSettings = std::make_unique<THalvetModbusConnectionSettingsTCP>();
    else
        FConnectionSettings = std::make_unique<THalvetModbusConnectionSettingsRTU>();
}

// Null while the connection is RTU. The module keeps ownership, so the pointer is valid only until
// the connection type changes.
THalvetModbusConnectionSettingsTCP* THalvetModuleModbusSettingsV2::TcpSettings() const
{
    return dynamic_cast<THalvetModbusConnectionSettingsTCP*>(FConnectionSettings.get());
}

THalvetModbusConnectionSettingsRTU* THalvetModuleModbusSettingsV2::RtuSettings() const
{
    return dynamic_cast<THalvetModbusConnectionSettingsRTU*>(FConnectionSettings.get());
}

// Finds the lowest free number, filling gaps: with ModbusSensor_1 and ModbusSensor_3 taken it
// gives ModbusSensor_2, and without devices ModbusSensor_1. The loop ends because the set of taken
// names is finite.
QString THalvetModuleModbusSettingsV2::NextFreeDeviceName() const
{
    QSet<QString> taken;
    for (const auto& d : Devices)
        taken.insert(d->Name);
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("ModbusSensor_%1").arg(i);
        if (!taken.contains(name))
            return name;
    }
}

// ---- reading ----------------------------------------------------------------------------------------

void THalvetModuleModbusSettingsV2::readTransport(const THalvetJson& t)
{
    // A missing type reads as empty text, matches neither kind and ends in the exception below.
    const QString type = textOr(t, "type", QString());
    if (HalvetSameText(type, QStringLiteral("tcp"))) {
        // Has to come before TcpSettings, which would otherwise return null after an RTU
        // connection. If TCP was already set, the object is reused and the fallbacks below replace
        // its old address, port and timeout.
        SetConnectionType(EHalvetModbusConnectionType::mbtTCP);
        auto* s = TcpSettings();
        s->IpAddrress = textOr(t, "ipAddress", QString());
        s->PortNr = uintOr(t, "ipPortNumber", 502);
        s->TimeoutMilliSecs = uintOr(t, "timeoutInMilliseconds", 200);
    } else if (HalvetSameText(type, QStringLiteral("rtu"))) {
        SetConnectionType(EHalvetModbusConnectionType::mbtRTU);
        auto* s = RtuSettings();
        s->SetBaudrate(uintOr(t, "baudRate", 38400));
        s->SetDataBits(static_cast<uint8_t>(uintOr(t, "dataBits", 8)));
        // Preset with the current parity, so an unknown text changes nothing, while a missing key
        // means "none".
        EModbusRtuPartiy p = s->Parity;
        if (ParityFromText(textOr(t, "parity", QStringLiteral("none")), p))
            s->Parity = p;
        s->SetStopBits(uintOr(t, "stopBits", 1));
        s->PortName = textOr(t, "portName", QStringLiteral("1"));
        s->TerminationResistor = boolOr(t, "terminationResistor", false);
        s->TimeoutMilliSecs = uintOr(t, "timeoutInMilliseconds", 200);
    } else {
        throw EHalvetError(qz::_("In den Modbus-Verbindungseinstellugnen wurde der Typ nicht angegeben!"));
    }
}

void THalvetModuleModbusSettingsV2::readRegister(const THalvetJson& o, THalvetModbusChannel& c)
{
    // Kept for writeRegister, which builds its output on this copy.
    c.Json = o;
    c.Name = textOr(o, "name", QString());
    c.YUnit = textOr(o, "unit", QString());
    c.Addresse = uintOr(o, "address", 0);
    c.ScaleFactor = floatOr(o, "scale", 1.0);
    c.Offset = floatOr(o, "offset", 0.0);
    // The fallback is -1 and not 0, so a register without the key differs from one that stores bit
    // offset 0.
    c.BitOffset = intOr(o, "bitOffset", -1);
    c.ByteOrder = textOr(o, "byteOrder", QString());
    // An unknown format throws and ends the read, but an unknown register type below is ignored
    // and the channel keeps its default. A missing key keeps the default in both cases.
    if (const THalvetJson* f = member(o, "registerFormat"))
        c.RegisterFormat = RegisterFormatFromText(HalvetReadText(*f, "registerFormat"));
    if (const THalvetJson* t = member(o, "registerType"))
        (void)RegisterTypeFromText(HalvetReadText(*t, "registerType"), c.RegisterType);
}

bool THalvetModuleModbusSettingsV2::FromJSON(const THalvetJson& aJsonObj)
{
    if (!THalvetModuleBase::FromJSON(aJsonObj))
        return false;
    const THalvetJson* cfg = ConfigForRead();
    if (!cfg)
        return false;
    if (const THalvetJson* v = member(*cfg, "version"))
        Version = HalvetReadInt(*v, "version");
    if (const THalvetJson* v = member(*cfg, "enable"))
        Enabled = HalvetReadBool(*v, "enable");
    if (const THalvetJson* v = member(*cfg, "pollCycleInMilliseconds"))
        PollCycleInMilliseconds = HalvetReadUInt(*v, "pollCycleInMilliseconds");
    // If the transport is missing or not an object, the present connection settings stay.
    if (const THalvetJson* t = member(*cfg, "transport"); t && t->is_object())
        readTransport(*t);
    // Cleared before the lookup, so an entry without a device list ends up with no devices and
    // still counts as read.
    Devices.clear();
    FDevicesCarried.Clear();
    const THalvetJson* devices = member(*cfg, "devices");
    if (!devices || !devices->is_array())
        return true;
    for (const auto& d : *devices) {
        if (!d.is_object()) {
            // Remembers how many devices came before it, so its place in the list is known when
            // writing.
            FDevicesCarried.Add(Devices.size(), d);
            continue;
        }
        // Added before it is filled, so an exception further down leaves this device in the list
        // with only part of its data.
        Devices.push_back(std::make_unique<THalvetModbusDevice>());
        THalvetModbusDevice& dev = *Devices.back();
        dev.Json = d;
        dev.Name = textOr(d, "deviceName", QString());
        dev.Enabled = boolOr(d, "enable", true);
        dev.DeviceAddress = uintOr(d, "deviceAddress", 0);
        // An array of arrays, one inner array per group: [[a, b], [c]] gives a group of two and a
        // group of one. Empty groups are kept.
        if (const THalvetJson* groups = member(d, "readChannelGroups")) {
            if (!groups->is_array())
                notArray("readChannelGroups");
            for (const auto& g : *groups) {
                if (!g.is_array())
                    notArray("readChannelGroups");
                dev.ChannelGroups.push_back(std::make_unique<THalvetModbusChannelGroup>());
                THalvetModbusChannelGroup& group = *dev.ChannelGroups.back();
                for (const auto& r : g) {
                    // Inside a device nothing is carried along: an element of the wrong kind
                    // throws here, whereas in the device list it is set aside.
                    if (!r.is_object())
                        notObject("readChannelGroups");
                    group.push_back(std::make_unique<THalvetModbusChannel>());
                    readRegister(r, *group.back());
                }
            }
        }
        if (const THalvetJson* singles = member(d, "readChannels")) {
            if (!singles->is_array())
                notArray("readChannels");
            for (const auto& r : *singles) {
                if (!r.is_object())
                    notObject("readChannels");
                dev.Channels.push_back(std::make_unique<THalvetModbusChannel>());
                readRegister(r, *dev.Channels.back());
            }
        }
    }
    return true;
}

// ---- writing ----------------------------------------------------------------------------------------

THalvetJson THalvetModuleModbusSettingsV2::writeRegister(const THalvetModbusChannel& c)
{
    // Starting from the stored object keeps members without a field; a new channel starts from an
    // empty one.
    THalvetJson o = c.Json.is_object() ? c.Json : THalvetJson::object();
    HalvetPutValue(o, "name", c.Name);
    HalvetPutValue(o, "address", c.Addresse);
    // A stored spelling of the same register type or format stays as it is.
    EHalvetModbusRegisterType storedType = c.RegisterType;
    const THalvetJson* type = member(o, "registerType");
    bool sameType = false;
    // A stored value that cannot be read as text counts as different and gets replaced, so the
    // exception stops here.
    try {
        // The order matters: storedType is compared only once the lookup has succeeded, since it
        // starts out equal to the channel's type and would match by itself.
        sameType = type && RegisterTypeFromText(HalvetReadText(*type, "registerType"), storedType)
            && storedType == c.RegisterType;
    } catch (const EHalvetError&) {
        sameType = false;
    }
    if (!sameType)
        HalvetPutValue(o, "registerType", RegisterTypeToText(c.RegisterType));
    const THalvetJson* format = member(o, "registerFormat");
    bool sameFormat = false;
    try {
        // A stored "UInt16" stays while the channel is dtUI16; once the channel is dtI16 it
        // becomes "I16". An unknown stored text throws in the lookup and is replaced as well.
        sameFormat = format && RegisterFormatFromText(HalvetReadText(*format, "registerFormat")) == c.RegisterFormat;
    } catch (const EHalvetError&) {
        sameFormat = false;
    }
    if (!sameFormat)
        HalvetPutValue(o, "registerFormat", RegisterFormatToText(c.RegisterFormat));
    HalvetPutValue(o, "byteOrder", c.ByteOrder);
    HalvetPutValue(o, "bitOffset", c.BitOffset);
    HalvetPutValue(o, "unit", c.YUnit);
    HalvetPutValue(o, "scale", c.ScaleFactor);
    HalvetPutValue(o, "offset", c.Offset);
    return o;
}

THalvetJson* THalvetModuleModbusSettingsV2::ToJSONObject()
{
    THalvetModuleBase::ToJSONObject();
    THalvetJson* cfg = TryGetConfigObject();
    if (!cfg)
        return nullptr;
    WriteAlways(*cfg, "enable", Enabled);
    WriteAlways(*cfg, "pollCycleInMilliseconds", PollCycleInMilliseconds);
    WriteAlways(*cfg, "type", "modbus");
    WriteAlways(*cfg, "version", Version);

    THalvetJson transport = THalvetJson::object();
    // Works on a copy of the stored transport, so members not set below remain in it. Reading
    // skips a value that is not an object, but writing refuses to replace it.
    if (const THalvetJson* old = member(*cfg, "transport")) {
        if (!old->is_object())
            notObject("transport");
        transport = *old;
    }
    if (FConnectionType == EHalvetModbusConnectionType::mbtTCP) {
        const auto* s = TcpSettings();
        // Fails if type and settings object ever disagree, before anything is written to the
        // transport.
        if (!s)
            throw EHalvetError(qz::_("Objekt ist nicht vom Typ THalvetModbusConnectionSettingsTCP"));
        SetJsonValue(transport, "type", false, "tcp");
        SetJsonValue(transport, "ipAddress", false, s->IpAddrress);
        SetJsonValue(transport, "ipPortNumber", false, s->PortNr);
        SetJsonValue(transport, "timeoutInMilliseconds", false, s->TimeoutMilliSecs);
    } else {
        const auto* s = RtuSettings();
        if (!s)
            throw EHalvetError(qz::_("Objekt ist nicht vom Typ THalvetModbusConnectionSettingsRTU"));
        SetJsonValue(transport, "type", false, "rtu");
        SetJsonValue(transport, "baudRate", false, s->Baudrate());
        SetJsonValue(transport, "dataBits", false, static_cast<unsigned>(s->DataBits()));
        SetJsonValue(transport, "parity", false, ParityToText(s->Parity));
        SetJsonValue(transport, "encoding", false, s->Encoding);
        SetJsonValue(transport, "stopBits", false, static_cast<unsigned>(s->StopBits()));
        SetJsonValue(transport, "terminationResistor", false, s->TerminationResistor);
        SetJsonValue(transport, "timeoutInMilliseconds", false, s->TimeoutMilliSecs);
        SetJsonValue(transport, "portName", true, s->PortName);
    }
    // Done only once the new transport is complete, so an exception above leaves the stored one in
    // place. Pointers into the old value end here.
    cfg->erase("transport");
    (*cfg)["transport"] = std::move(transport);

    THalvetJson devices = FDevicesCarried.Merge(Devices.size(), [&](size_t i) {
        const THalvetModbusDevice& d = *Devices[i];
        // The same principle as for registers: the stored device is the base, and the modelled
        // members are set over it.
        THalvetJson o = d.Json.is_object() ? d.Json : THalvetJson::object();
        HalvetPutValue(o, "enable", d.Enabled);
        HalvetPutValue(o, "deviceName", d.Name);
        HalvetPutValue(o, "deviceAddress", d.DeviceAddress);
        THalvetJson groups = THalvetJson::array();
        for (const auto& g : d.ChannelGroups) {
            THalvetJson regs = THalvetJson::array();
            for (const auto& c : *g)
                regs.push_back(writeRegister(*c));
            groups.push_back(std::move(regs));
        }
        // Written even when there are no groups, so removing the last one leaves an empty array
        // and not the old content.
        o["readChannelGroups"] = std::move(groups);
        // Single registers are written only if there are some or the key was stored; emptying a
        // stored list gives [] and a device that had none gains no key.
        if (!d.Channels.empty() || o.contains("readChannels")) {
            THalvetJson regs = THalvetJson::array();
            for (const auto& c : d.Channels)
                regs.push_back(writeRegister(*c));
            o["readChannels"] = std::move(regs);
        }
        return o;
    });
    // The new list is built in full before the old one goes, because writing a device can throw.
    cfg->erase("devices");
    (*cfg)["devices"] = std::move(devices);
    return FJsonObject.get();
}
