/*
 * Keeps the registry of device classes and the device list, which is filled by UDP discovery, from
 * a stored configuration or by adding devices directly. Discovery and loading both go through
 * CreateDevice, which picks a registered factory, hands the new object to the list and emits
 * deviceAdded, so the classes must be registered before either runs. The group operations
 * (connect, start, stop and so on) then walk the list and reach the apps through each device's
 * active app. The process-wide list is created on first use and released by freeNuvoDevices.
 */
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzStoredSecret.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoIdentification.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QDateTime>
#include <QSet>

#include <cmath>

// Runs from the highest index down, so that a deletion does not shift the entries still to be
// visited.
void RemoveSkippedEntries(qz::ObjectListBase& list)
{
    for (int i = list.Count() - 1; i >= 0; --i)
        if (qobject_cast<TNuvoSkippedEntry*>(list.Item(i)))
            list.Delete(i);
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

// A function-local static exists from its first use on, so classes can be registered even while
// other static objects are being constructed.
std::vector<TNuvoDeviceClassInfo>& deviceClasses()
{
    static std::vector<TNuvoDeviceClassInfo> entries;
    return entries;
}

std::unique_ptr<TNuvoDevices>& processList()
{
    static std::unique_ptr<TNuvoDevices> list;
    return list;
}

} // namespace

// Entries are appended without a check for duplicates; where several fit, CreateDevice decides by
// their order.
void RegisterNuvoDeviceClass(
    const QString& deviceType, const QString& model, int version, const QString& className, TNuvoDeviceFactory factory)
{
    deviceClasses().push_back({ deviceType, model, version, className, std::move(factory) });
}

// This is the live registry, not a copy: registering another class may reallocate the vector and
// invalidate pointers to its entries.
const std::vector<TNuvoDeviceClassInfo>& NuvoDeviceClasses()
{
    return deviceClasses();
}

void ClearNuvoDeviceClasses()
{
    deviceClasses().clear();
}

TNuvoDevices* NuvoDevices()
{
    if (!processList())
        processList() = std::make_unique<TNuvoDevices>();
    return processList().get();
}

namespace devices {

// The list's destructor stops and disconnects the devices. A later call of NuvoDevices() builds a
// new, empty list.
void freeNuvoDevices()
{
    processList().reset();
}

// Makes a list of its own, separate from the process-wide one; the caller owns it.
std::unique_ptr<QObject> MakeStoredDevices()
{
    return std::make_unique<TNuvoDevices>();
}

} // namespace devices

// ---------------------------------------------------------------------------------------------
// TNuvoDevicesList

TNuvoDevicesList::TNuvoDevicesList(TNuvoDevices* owner)
    : TqzVarObjectList(owner)
    , m_owner(owner)
{
}

// These attributes let VarObjectProvideObject choose the class again when the list is read, so
// their names must match on both sides.
void TNuvoDevicesList::VarObjectWriteProviderInfo(int index, TqzXMLObjectStore&, pugi::xml_node node)
{
    const TNuvoDeviceCustom* d = Items(index);
    node.append_attribute("DeviceType").set_value(d->DeviceType().toUtf8().constData());
    node.append_attribute("Model").set_value(d->Model().toUtf8().constData());
    node.append_attribute("Version").set_value(d->Version());
}

void TNuvoDevicesList::VarObjectProvideObject(int, TqzXMLObjectStore&, pugi::xml_node node)
{
    // A missing version reads as -1 and missing texts as empty. CreateDevice puts the device into
    // the list itself, so only the failure case adds something here.
    const int version = qz::ReadXmlAttrInt(node, QStringLiteral("Version"), -1);
    const QString model = qz::ReadXmlAttrStr(node, QStringLiteral("Model"), QString());
    const QString type = qz::ReadXmlAttrStr(node, QStringLiteral("DeviceType"), QString());
    // An entry whose class is gone is skipped as a whole: a stand-in takes its place while the
    // list is read, so its properties go to no other device.
    if (!m_owner->CreateDevice(type, model, version))
        Add(std::make_unique<TNuvoSkippedEntry>());
}

void TNuvoDevicesList::VarObjectOnProvidedAll()
{
    RemoveSkippedEntries(*this);
}

// ---------------------------------------------------------------------------------------------
// TNuvoDevices

TNuvoDevices::TNuvoDevices(QObject* parent)
    : TPersistent(parent)
    , m_list(new TNuvoDevicesList(this))
    , m_broadcaster(new TqzNuvoUDPBroadcaster(this))
{
    m_broadcaster->SetSendPort(devices::kDeviceScpiPort);
    m_broadcaster->SetReceivePort(devices::kDeviceScpiPort);
    m_broadcaster->SetUseAllAdapters(false);
}

// The order matters: the apps are stopped while their devices are still connected, and the devices
// are deleted last. Stop can still call OnStop from here, so the handler must be valid until the
// list is gone.
TNuvoDevices::~TNuvoDevices()
{
    Stop();
    Disconnect();
    ClearDevices();
}

// Copies settings but no devices, which is why FindDevices can start from an empty list that
// searches the same way. A source of another class is left to the base class.
void TNuvoDevices::Assign(const TPersistent* source)
{
    const auto* s = qobject_cast<const TNuvoDevices*>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    SetBroadcastSendPort(s->BroadcastSendPort());
    SetBroadcastReceivePort(s->BroadcastReceivePort());
    m_waitTime = s->m_waitTime;
    m_scpiTimeout = s->m_scpiTimeout;
    SetUseAllAdaptersForBroadcast(s->UseAllAdaptersForBroadcast());
    SetBroadcastAddress(s->BroadcastAddress());
    SetBroadcastAdapters(s->BroadcastAdapters());
    m_refreshRate = s->m_refreshRate;
}

QString TNuvoDevices::StoredHotSpotDefaultPassword() const
{
    qz::StoredSecret s;
    s.setPlain(devices::DefaultHotSpotPassword());
    // SetStoredHotSpotDefaultPassword passes the same name when it reads the value back; change
    // both together.
    return s.toStored(QStringLiteral("HotSpotDefaultPassword"));
}

void TNuvoDevices::SetStoredHotSpotDefaultPassword(const QString& v)
{
    qz::StoredSecret s;
    s.fromStored(v, QStringLiteral("HotSpotDefaultPassword"));
    // A stored value that yields no text leaves the current default in place. The default belongs
    // to the process, so loading one list changes it for all hotspot objects made later.
    if (!s.plain().isEmpty())
        devices::SetDefaultHotSpotPassword(s.plain());
}

QString TNuvoDevices::CloudDefaultServerURL() const
{
    return devices::DefaultCloudServerURL();
}

void TNuvoDevices::SetCloudDefaultServerURL(const QString& v)
{
    devices::SetDefaultCloudServerURL(v);
}

// Searches in a separate list, so the devices of this one stay untouched; the caller owns the
// result.
std::unique_ptr<TNuvoDevices> TNuvoDevices::FindDevices()
{
    auto found = std::make_unique<TNuvoDevices>();
    found->Assign(this);
    found->RefreshDevices();
    return found;
}

void TNuvoDevices::RefreshDevices()
{
    ClearDevices();
    // The wait time is scaled by 1000 and rounded to a whole number: 1.5 becomes 1500.
    const QStringList replies
        = qz::discovery::Discover(*m_broadcaster, m_repeats, int(std::lround(double(m_waitTime) * 1000.0)));
    // A device answers each repeat of the broadcast on each adapter: the same reply is taken (and
    // a rejected one logged) once.
    QSet<QString> seen;
    for (const QString& reply : replies) {
        if (seen.contains(reply))
            continue;
        seen.insert(reply);
        // The try block sits inside the loop, so one unreadable or refused reply does not end the
        // search for the remaining devices.
        try {
            CreateDeviceByIDNStr(reply);
        } catch (const std::exception& e) {
            GlobalLogger()->Error(qz::_("Antwort der Gerätesuche verworfen: %s (%s)"),
                qz::Args(qz::exceptionMessage(e), TqzSCPI::StringToStrEscaped(reply)));
        }
    }
}

TNuvoDeviceCustom* TNuvoDevices::CreateDeviceByIDNStr(const QString& reply)
{
    const QStringList fields = TqzSCPI::SplitReply(reply);
    // The length is tested first because fields[4], the serial, is read next. Short replies and
    // serials already in the list are passed over without a log entry, so a device whose replies
    // differ is still added once.
    if (fields.size() < 7 || FindDevice(fields[4]))
        return nullptr;
    // Taken apart before a device is made: a reply that cannot be read leaves no half-filled one.
    const std::optional<TqzNuvoIdentification> id = qz::scpi::ParseIdentification(reply);
    // The serial names the device's local archive folder: one that would reach outside it refuses
    // the device (the caller logs the message).
    if (!id->Serialnumber.isEmpty())
        qz::RequireSafePathElement(id->Serialnumber, qz::_("Seriennummer"));
    // deviceAdded has already been emitted when this returns: a handler sees type, model and
    // version, while serial, addresses and names are only filled in below.
    TNuvoDeviceCustom* device = CreateDevice(id->DeviceType, id->Model, id->Version);
    if (!device) {
        GlobalLogger()->Warning(qz::_("Unbekannte Geräteklasse für ID: %s"), qz::Args(reply));
        return nullptr;
    }
    device->SetManufacturer(id->Manufacturer);
    device->SetDeviceType(id->DeviceType);
    device->SetModel(id->Model);
    device->SetVersion(id->Version);
    device->SetSerialnumber(id->Serialnumber);
    if (auto* d = qobject_cast<TNuvoDevice*>(device)) {
        d->SetIPAdresses(id->IPAdresses);
        // The first reported address becomes the device's address; if none is reported, the device
        // keeps the one it has.
        if (!id->IPAdresses.isEmpty())
            d->SetIPAdress(id->IPAdresses.first());
        d->SetSCPIPort(id->SCPIPort);
    }
    device->SetFirmwareVersion(id->FirmwareVersion);
    device->SetProductionDate(id->ProductionDate);
    if (id->HasName) {
        device->SetDeviceName(id->DeviceName);
        device->SetDeviceComment(id->DeviceComment);
    } else {
        // Without a name in the reply the serial stands in for it, and the comment is left alone.
        device->SetDeviceName(id->Serialnumber);
    }
    return device;
}

// The returned pointer is not owning, since the list holds the device. Null means that no class
// fits or that an exception was caught; both are logged.
TNuvoDeviceCustom* TNuvoDevices::CreateDevice(const QString& deviceType, const QString& model, int version)
{
    try {
        const TNuvoDeviceClassInfo* found = nullptr;
        const bool remote = model.compare(QLatin1String("tessikremote"), Qt::CaseInsensitive) == 0;
        for (const TNuvoDeviceClassInfo& e : NuvoDeviceClasses()) {
            if (e.DeviceType.compare(deviceType, Qt::CaseInsensitive) != 0)
                continue;
            // Only for the model "tessikremote" does the model take part in the choice. Otherwise
            // the first entry of the device type wins: with T/A registered before T/B, a request
            // for T/B gets the factory of T/A. The version is not compared at all, so the order of
            // registration matters.
            if (!remote) {
                found = &e;
                break;
            }
            if (e.Model.compare(model, Qt::CaseInsensitive) == 0)
                found = &e; // the last one wins
        }
        if (!found) {
            GlobalLogger()->Error(qz::_("Geräteklasse nicht registriert: Typ(%s);Model(%s);Version(%d)"),
                qz::Args(deviceType, model, version));
            return nullptr;
        }
        std::unique_ptr<TNuvoDeviceCustom> device = found->DeviceClass();
        // What the device was made for; an identification reply fills in the rest.
        device->SetDeviceType(deviceType);
        device->SetModel(model);
        device->SetVersion(version);
        if (auto* d = qobject_cast<TNuvoDevice*>(device.get())) {
            d->SetOwner(this);
            // A device made while the list is being updated, as during LoadConfig, joins that
            // update, because EndUpdate will later call EndUpdate on it too.
            if (m_updating)
                d->BeginUpdate();
        }
        TNuvoDeviceCustom* raw = device.get();
        appendDevice(std::move(device));
        return raw;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return nullptr;
    }
}

void TNuvoDevices::appendDevice(std::unique_ptr<TNuvoDeviceCustom> device)
{
    // The pointer stays valid after the move, since the list then owns the object. The connection
    // has this list as its context, so it ends when either of the two is destroyed.
    TNuvoDeviceCustom* raw = device.get();
    const int index = m_list->Add(std::move(device));
    connect(raw, &TNuvoDeviceCustom::changed, this, [this, raw] { emit deviceChanged(raw); });
    emit deviceAdded(raw, index);
}

// The device must not be null, as it is used at once. The owner is set before the device is
// appended, so handlers of deviceAdded already find it.
void TNuvoDevices::AddDevice(std::unique_ptr<TNuvoDevice> device)
{
    device->SetOwner(this);
    appendDevice(std::move(device));
}

void TNuvoDevices::AddDeviceCustom(std::unique_ptr<TNuvoDeviceCustom> device)
{
    appendDevice(std::move(device));
}

// The signal goes out before the deletion, so handlers can still use the pointer and the index. A
// device that is not in the list is ignored.
void TNuvoDevices::RemoveDevice(TNuvoDeviceCustom* device)
{
    const int i = m_list->IndexOf(device);
    if (i < 0)
        return;
    emit deviceRemoved(device, i);
    m_list->Delete(i);
}

void TNuvoDevices::ClearDevices()
{
    for (int i = m_list->Count() - 1; i >= 0; --i) {
        if (auto* d = qobject_cast<TNuvoDeviceCustom*>(m_list->Item(i)))
            emit deviceRemoved(d, i);
        m_list->Delete(i);
    }
}

TNuvoDeviceCustom* TNuvoDevices::FindDevice(const QString& serial) const
{
    for (int i = 0; i < m_list->Count(); ++i)
        if (auto* d = qobject_cast<TNuvoDeviceCustom*>(m_list->Item(i)); d && d->Serialnumber() == serial)
            return d;
    return nullptr;
}

TNuvoDeviceCustom* TNuvoDevices::GetDevices(int index) const
{
    return m_list->Items(index);
}

QString TNuvoDevices::SendUDPBroadCast(const QString& text, int waitMs)
{
    return m_broadcaster->SendUDPBroadCast(text, waitMs);
}

bool TNuvoDevices::LoadConfig(const QString& fileName)
{
    BeginUpdate();
    bool ok = false;
    try {
        ok = LoadObjectFromFile(this, QString::fromLatin1(devices::kDevicesPath), fileName);
    } catch (const std::exception&) {
        GlobalLogger()->Error(qz::_("Fehler beim Laden der Gerätekonfiguration: %s"), qz::Args(fileName));
        ok = false;
    }
    // Reached after a failed load as well, since the exception was caught above; otherwise the
    // devices would remain in update mode. The data handlers are refreshed only after that.
    EndUpdate();
    Refresh();
    return ok;
}

bool TNuvoDevices::SaveConfig(const QString& fileName)
{
    return SaveObjectToFile(this, QString::fromLatin1(devices::kDevicesPath), fileName);
}

void TNuvoDevices::BeginUpdate()
{
    // The flag does not count calls: after two calls of BeginUpdate the first EndUpdate clears it.
    m_updating = true;
    for (int i = 0; i < Count(); ++i)
        GetDevices(i)->BeginUpdate();
}

void TNuvoDevices::EndUpdate()
{
    m_updating = false;
    for (int i = 0; i < Count(); ++i)
        GetDevices(i)->EndUpdate();
}

namespace {

// Null for a device that is no TNuvoDevice or has no active app, so callers must test the result.
TNuvoApp* activeApp(TNuvoDeviceCustom* d)
{
    auto* nd = qobject_cast<TNuvoDevice*>(d);
    return nd ? nd->ActiveApp() : nullptr;
}

} // namespace

void TNuvoDevices::Refresh()
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)))
            app->RefreshDataHandler();
}

// All or nothing: the first failure ends the loop, and then all active devices are disconnected,
// including those not yet tried. Without an active device the result is true.
bool TNuvoDevices::Connect()
{
    bool result = true;
    for (int i = 0; i < Count() && result; ++i)
        if (GetDevices(i)->Active())
            result = GetDevices(i)->Connect();
    if (!result)
        for (int i = 0; i < Count(); ++i)
            if (GetDevices(i)->Active())
                GetDevices(i)->Disconnect();
    return result;
}

// The results of the single disconnects are not evaluated; one failure does not keep the others
// from being disconnected.
bool TNuvoDevices::Disconnect()
{
    for (int i = 0; i < Count(); ++i)
        if (GetDevices(i)->Active())
            GetDevices(i)->Disconnect();
    return true;
}

// Ends at the first failure and leaves devices already reset as they are. Devices that are no
// TNuvoDevice are passed over, and an empty list gives true.
bool TNuvoDevices::Reset()
{
    bool result = true;
    for (int i = 0; i < Count() && result; ++i)
        if (auto* d = qobject_cast<TNuvoDevice*>(GetDevices(i)); d && d->Active())
            result = d->Reset();
    return result;
}

bool TNuvoDevices::Start()
{
    // Taken once before the loop, so that all apps share the same start time however long the
    // single starts take.
    m_startTime = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
    bool result = Count() > 0;
    for (int i = 0; i < Count(); ++i) {
        TNuvoDeviceCustom* d = GetDevices(i);
        TNuvoApp* app = activeApp(d);
        if (!d->Active() || !app)
            continue;
        // After a failure no further app is started, but the start time is still set. With three
        // active apps of which the second fails, the first keeps running, the third is not
        // started, all three get the time and OnStart is not called.
        if (result)
            result = app->Start();
        app->SetStartTime(m_startTime);
    }
    if (result && OnStart)
        OnStart(this);
    return result;
}

bool TNuvoDevices::Stop()
{
    // An empty list gives false. With devices but no active app the result stays true, and OnStop
    // is called.
    bool result = Count() > 0;
    for (int i = 0; i < Count(); ++i) {
        TNuvoDeviceCustom* d = GetDevices(i);
        TNuvoApp* app = activeApp(d);
        if (d->Active() && app && result)
            result = app->Stop();
    }
    if (result && OnStop)
        OnStop(this);
    return result;
}

bool TNuvoDevices::Prepare()
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && GetDevices(i)->Active() && app->Prepare())
            return true;
    return false;
}

// The first active device whose app reports that it is running settles the answer; the remaining
// ones are not asked.
bool TNuvoDevices::CheckRunning()
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && GetDevices(i)->Active() && app->CheckRunning())
            return true;
    return false;
}

// Inactive devices do not count: a list holding only those is connected, while an empty list is
// not.
bool TNuvoDevices::Connected() const
{
    if (Count() == 0)
        return false;
    for (int i = 0; i < Count(); ++i)
        if (GetDevices(i)->Active() && !GetDevices(i)->Connected())
            return false;
    return true;
}

// The result of Connect is dropped here; a caller that needs the outcome reads Connected()
// afterwards.
void TNuvoDevices::SetConnected(bool v)
{
    if (v)
        Connect();
    else
        Disconnect();
}

// Devices without an active app are passed over, so a list without apps, even an empty one, counts
// as prepared.
bool TNuvoDevices::Prepared() const
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && !app->Prepared())
            return false;
    return true;
}

void TNuvoDevices::SetPrepared(bool v)
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && GetDevices(i)->Active())
            app->SetPrepared(v);
}

// One running app is enough, and the device's Active flag is not considered; an empty list gives
// false.
bool TNuvoDevices::Running() const
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && app->Running())
            return true;
    return false;
}

// Goes straight to the apps of the active devices: unlike Start and Stop it sets no start time,
// calls no handler and does not end early.
void TNuvoDevices::SetRunning(bool v)
{
    for (int i = 0; i < Count(); ++i)
        if (TNuvoApp* app = activeApp(GetDevices(i)); app && GetDevices(i)->Active())
            app->SetRunning(v);
}
