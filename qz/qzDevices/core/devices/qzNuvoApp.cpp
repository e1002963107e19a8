/*
 * Runs a device app's measurement from connection to shutdown, and keeps the class registry and
 * the app list that create such apps. Start goes through Prepare, which connects, clears old data
 * and writes the settings, and then through StartDataReader; Continue takes the same path without
 * preparing. Stop ends the reader, and m_running is true only between these two ends. Handler
 * events are passed on to the device list's callbacks, which Connect wires up. The app list looks
 * up a factory by app id and main version, configures the new app before announcing it, and uses
 * the same route when apps are read back from XML.
 */
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include "base/qzDateTime.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// Gives the log messages a device name even for an app without a device; the result is then an
// empty string.
QString deviceName(const TNuvoApp& app)
{
    return app.Device() ? app.Device()->DeviceName() : QString();
}

// Restores a client's time-out when a scope ends.
class TimeoutScope {
public:
    // Reads the old time-out in the initializer list, before the body sets the new one; otherwise
    // the destructor would put back the temporary value.
    TimeoutScope(TqzNuvoTCPClient& c, int timeout)
        : m_client(c)
        , m_saved(c.Timeout())
    {
        c.SetTimeout(timeout);
    }
    ~TimeoutScope() { m_client.SetTimeout(m_saved); }
    // A copy would put the saved time-out back a second time, possibly over a value set in
    // between.
    TimeoutScope(const TimeoutScope&) = delete;
    TimeoutScope& operator=(const TimeoutScope&) = delete;

private:
    // Held by reference, so the client has to outlive the scope.
    TqzNuvoTCPClient& m_client;
    int m_saved;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// TNuvoApp

TNuvoApp::TNuvoApp(QObject* parent)
    : TPersistent(parent)
    , m_virtualChannels(new TNuvoChannels(TCollection::factoryOf<TNuvoVirtualChannel>(), this))
    , m_channels(new TNuvoChannels(this))
    , m_client(new TqzNuvoTCPClient(this))
{
    m_channels->SetApp(this);
    m_virtualChannels->SetApp(this);
    m_handler = std::make_unique<TNuvoDevicesDataHandler>(this);
    m_handler->Init();
}

// Virtual calls made from here reach TNuvoApp's own versions, since the derived part is already
// gone. A derived class whose StopDeviceMeasurement or Disconnect must run has to stop in its own
// destructor.
TNuvoApp::~TNuvoApp()
{
    Disconnect();
    m_reader.reset();
    m_handler.reset(); // its variables go before the channels bound to them
}

QString TNuvoApp::ID() const
{
    // Tests for null, not for empty: setting a null QString brings the class name back, while an
    // empty but non-null id is returned as it is. metaObject() is virtual, so a derived class with
    // Q_OBJECT gives its own name.
    return m_id.isNull() ? QString::fromLatin1(metaObject()->className()) : m_id;
}

void TNuvoApp::SetID(const QString& v)
{
    m_id = v;
    emit changed();
}

void TNuvoApp::SetVersion(int v)
{
    m_version = v;
    emit changed();
}

void TNuvoApp::SetName(const QString& v)
{
    m_name = v;
    emit changed();
}

void TNuvoApp::SetDescription(const QString& v)
{
    m_description = v;
    emit changed();
}

QString TNuvoApp::IconName() const
{
    // An id "GenericLog" with main version 2 gives "GENERICLOG2". The number is the stored main
    // version, not the result of the virtual GetMainVersion.
    const QString name = ID().toUpper() + QString::number(MainVersion());
    if (QFile::exists(QStringLiteral(":/appicons/") + name + QStringLiteral(".png")))
        return name;
    return QString::fromLatin1(devices::kGenericIcon);
}

void TNuvoApp::SetDevice(TNuvoDevice* v)
{
    if (v == m_device)
        return;
    // Set before CreateChannels, so that a handler asking the app for its device gets the new one.
    m_device = v;
    m_handler->CreateChannels();
}

void TNuvoApp::SetSCPIPort(int v)
{
    // Port 0 is kept; only negative values, such as the -1 read for a missing XML attribute, give
    // the default. The client gets the port in Connect, so a change while connected waits for the
    // next connection.
    m_port = v < 0 ? kDefaultPort : v;
}

void TNuvoApp::SetDataHandler(std::unique_ptr<TNuvoDevicesDataHandler> handler)
{
    if (!handler || handler.get() == m_handler.get())
        return;
    // The callbacks are copied while the old handler still exists; the move below destroys it.
    // Without them the views would get no events until a later Connect sets them again.
    handler->OnAppendData = m_handler->OnAppendData;
    handler->OnCreateChannel = m_handler->OnCreateChannel;
    handler->OnDeleteChannel = m_handler->OnDeleteChannel;
    handler->OnClearChannel = m_handler->OnClearChannel;
    handler->OnRenameChannel = m_handler->OnRenameChannel;
    handler->OnUpdateChannel = m_handler->OnUpdateChannel;
    m_handler = std::move(handler);
    m_handler->Init();
}

void TNuvoApp::SetActive(bool v)
{
    if (v == m_active)
        return;
    m_active = v;
    // Called for both directions of the switch, after m_active has its new value.
    m_handler->CreateChannels();
    emit changed();
}

void TNuvoApp::SetConnected(bool v)
{
    if (v == Connected())
        return;
    if (v)
        Connect(true);
    else
        Disconnect();
}

void TNuvoApp::ReplaceChannels(TCollection::ItemFactory factory)
{
    // The handler lets go of its channels before the list that owns them is deleted. Pointers to
    // the old list obtained through Channels() are invalid afterwards.
    m_handler->ClearChannels();
    delete m_channels;
    m_channels = new TNuvoChannels(std::move(factory), this);
    m_channels->SetApp(this);
}

int TNuvoApp::GetChannelCount() const
{
    return m_channels->Count();
}

void TNuvoApp::SetChannelCount(int count)
{
    const int n = m_channels->Count();
    if (count == n)
        return;
    if (count <= 0) {
        m_channels->Clear();
        return;
    }
    // Deleting from the end leaves the remaining channels with their index and settings.
    while (m_channels->Count() > count)
        m_channels->Delete(m_channels->Count() - 1);
    while (m_channels->Count() < count) {
        TNuvoChannel* ch = m_channels->Add();
        // Count() already includes the channel just added, so the numbers start at 1: growing from
        // 2 to 4 channels adds "Kanal3" and "Kanal4".
        ch->SetName(qz::Format(QStringLiteral("Kanal%d"), m_channels->Count()));
        ch->SetyUnit(QStringLiteral("V"));
    }
}

void TNuvoApp::StartDeviceMeasurement()
{
    m_client->ClearErrorQueue();
}

void TNuvoApp::BeforeLoadFromFile()
{
    // Loading may change the number of channels, so the count from before is kept for
    // AfterLoadFromFile to compare with.
    m_tempChannelCount = GetChannelCount();
}

void TNuvoApp::AfterLoadFromFile()
{
    if (!m_device)
        return;
    if (m_active)
        RefreshDataHandler();
    // Only a connected app goes back to its earlier count; offline, the count from the file
    // stands. With 2 channels before loading and 4 in the file, the last two are removed again.
    // With 1 in the file, a default channel is added.
    if (Connected() && GetChannelCount() != m_tempChannelCount) {
        GlobalLogger()->Warning(qz::_("Anzahl der geladenen Kanäle (%d) passt nicht zur Geräteausstattung (%d). Es "
                                      "wurden %d Kanäle wurden zugewiesen!"),
            qz::Args(GetChannelCount(), m_tempChannelCount, m_tempChannelCount));
        SetChannelCount(m_tempChannelCount);
    }
}

void TNuvoApp::RefreshDataHandler()
{
    // BeginUpdate sets a flag and does not count, so after nested calls the first EndUpdate
    // already lets refreshes through again.
    if (m_updating || !m_device)
        return;
    if (m_device->Active())
        m_handler->UpdateChannels();
    else
        m_handler->ClearChannels();
}

// An existing connection returns at once: time-out, address, port and event wiring stay as they
// were, and the settings are not read again. The settings are read before changed() is emitted, so
// listeners find them up to date.
bool TNuvoApp::Connect(bool doReadSettings)
{
    if (Connected())
        return true;
    TNuvoDevices* list = m_device ? m_device->Owner() : nullptr;
    // The list holds seconds and the client takes milliseconds: 2.5 becomes 2500. Rounding keeps a
    // product just below a whole number from losing a millisecond.
    m_client->SetTimeout(list ? int(std::lround(list->SCPIClientTimeout() * 1000.0)) : devices::kDefaultScpiTimeoutMs);
    m_client->SetIPAdress(m_device ? m_device->IPAdress() : QString());
    m_client->SetPort(m_port);
    if (list) {
        // The handler's events reach the views through the device list.
        m_handler->OnAppendData = [list](QObject* s, TqzVariableBase* c, int from, int to) {
            // The list's callback is looked up when the event arrives, not when it is wired, so it
            // may be set, replaced or removed after connecting. The raw list pointer must stay
            // valid as long as the handler can raise events.
            if (list->OnAppendData)
                list->OnAppendData(s, c, from, to);
        };
        // Builds the same forwarding lambda for the four events that share a signature; the
        // pointer to member selects the callback. Append and rename carry other arguments and are
        // wired by hand.
        auto relay = [](TChannelEvent TNuvoDevices::*event, TNuvoDevices* l) {
            return [l, event](QObject* s, TqzVariableBase* c) {
                if (l->*event)
                    (l->*event)(s, c);
            };
        };
        m_handler->OnCreateChannel = relay(&TNuvoDevices::OnCreateChannel, list);
        m_handler->OnDeleteChannel = relay(&TNuvoDevices::OnDeleteChannel, list);
        m_handler->OnClearChannel = relay(&TNuvoDevices::OnClearChannel, list);
        m_handler->OnUpdateChannel = relay(&TNuvoDevices::OnUpdateChannel, list);
        m_handler->OnRenameChannel = [list](QObject* s, TqzVariableBase* c, const QString& o, const QString& n) {
            if (list->OnRenameChannel)
                list->OnRenameChannel(s, c, o, n);
        };
    }
    const bool ok = m_client->Connect();
    if (ok && doReadSettings)
        ReadSettings();
    emit changed();
    return ok;
}

bool TNuvoApp::Disconnect()
{
    // The measurement is stopped first, while the connection can still carry the stop command to
    // the device.
    if (m_running)
        Stop();
    if (Connected()) {
        m_client->Disconnect();
        emit changed();
    }
    return true;
}

// Called from startStreaming, the connection already exists and Connect returns at once. Old data
// is cleared before the channels are updated and the virtual channels initialized; the settings
// are written last, and their result decides. Exceptions are logged and become false, so the
// caller needs no handler of its own.
bool TNuvoApp::Prepare()
{
    try {
        if (!Connect(true))
            return false;
        m_handler->ClearData();
        m_handler->UpdateChannels();
        for (int i = 0; i < m_virtualChannels->Count(); ++i)
            if (auto* vc = qobject_cast<TNuvoVirtualChannel*>(m_virtualChannels->Items(i)))
                vc->Init();
        return WriteSettings();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Gerät nicht vorbereitet: ") + qz::exceptionMessage(e));
        return false;
    }
}

// Shared by Start and Continue. Continue passes false and so keeps the collected data and the
// earlier start time, and skips StartDeviceMeasurement.
bool TNuvoApp::startStreaming(bool prepare)
{
    if (!m_running && Connect(true)) {
        if (prepare) {
            // A measurement never starts on settings that could not be written.
            if (!Prepare()) {
                GlobalLogger()->Error(qz::Format(
                    qz::_("Messung auf %s:%s wird nicht gestartet: das Gerät konnte nicht vorbereitet werden!"),
                    deviceName(*this), m_name));
                return false;
            }
            m_startTime = qz::QDateTimeToDateTime(QDateTime::currentDateTime());
            StartDeviceMeasurement();
        }
        StartDataReader();
        // StartDataReader only logs a failed connection, so success is read from the reader
        // itself. Without a reader factory there is no reader and the app does not count as
        // running.
        m_running = m_reader && m_reader->Connected();
        // Releases a reader that did not connect; left in place, it would make the next
        // StartDataReader throw.
        if (!m_running)
            StopDataReader();
    }
    if (m_running && OnMeasurementStarted)
        OnMeasurementStarted(this);
    emit changed();
    return m_running;
}

bool TNuvoApp::Start()
{
    return startStreaming(true);
}

bool TNuvoApp::Continue()
{
    return startStreaming(false);
}

bool TNuvoApp::Stop()
{
    if (m_running) {
        // The device is told only over a live connection; the reader stops in any case, also when
        // the app's own connection dropped (its reader has a connection of its own).
        if (Connected())
            StopDeviceMeasurement();
        if (m_reader)
            StopDataReader();
        m_running = false;
    }
    // The callback also follows a call that found nothing running, so its receiver must cope with
    // repeated notifications.
    if (!m_running && OnMeasurementStopped)
        OnMeasurementStopped(this);
    emit changed();
    return !m_running;
}

// Asks the device only when the app believes it is running. If none of the mask's bits is set in
// the reply, the measurement has ended on the device and Stop brings the app into line. A reply
// that is no number counts as 0 and so also as ended.
bool TNuvoApp::CheckRunning()
{
    if (!m_running)
        return false;
    try {
        const int cond = TqzSCPI::StrToIntDef(Send(QString::fromLatin1(devices::kOperationCondition)), 0);
        const bool running = (cond & devices::kRunningConditionMask) != 0;
        if (!running)
            Stop();
        return running;
    } catch (const std::exception&) {
        m_running = false;
        return false;
    }
}

void TNuvoApp::StartDataReader()
{
    if (m_reader)
        throw qz::EInvalidOperation(
            qz::Format(qz::_("Gerät %s:%s: DataReader war schon initialisiert!"), deviceName(*this), m_name));
    // An empty factory leaves m_reader null, which ends in the error message below and not in an
    // exception.
    if (const TNuvoDataReaderFactory& make = NuvoDataReaderFactory())
        m_reader = make(*this);
    if (m_reader) {
        // The app class sets commands and reply format before the reader starts; afterwards the
        // reader would already be working with its defaults.
        InitDataReader(*m_reader);
        m_reader->Start();
    }
    if (m_reader && m_reader->Connected())
        GlobalLogger()->Write(
            qz::Format(qz::_("Datenerfassung auf %s:%s gestartet..."), deviceName(*this), m_name), lml_info);
    else
        GlobalLogger()->Error(qz::Format(qz::_("Datenerfassung konnte auf %s:%s nicht gestartet werden (nicht "
                                               "verbunden)!"),
            deviceName(*this), m_name));
}

void TNuvoApp::StopDataReader()
{
    if (!m_reader) {
        // Starting without a reader left nothing to stop.
        if (!NuvoDataReaderFactory())
            return;
        throw qz::EInvalidOperation(qz::Format(
            qz::_("Gerät %s:%s - StopDataReader: DataReader war nicht initialisiert!"), deviceName(*this), m_name));
    }
    m_reader->Stop();
    GlobalLogger()->Write(
        qz::Format(qz::_("Messung auf %s:%s beenden - warte auf verbleibende Messwerte..."), deviceName(*this), m_name),
        lml_info);
    QElapsedTimer waited;
    waited.start();
    // Waits in steps of 5 ms while samples are still coming in. The limit is checked before each
    // step, so a stream that does not dry up holds the caller for little more than one second.
    while (m_reader->LastSampleCount() > 0 && waited.elapsed() <= 1000)
        qz::net::responsiveDelay(5);
    // The total has to be read before the reader is released below.
    GlobalLogger()->Write(qz::Format(qz::_("Insgesamt %d Werte von %s:%s übertragen..."),
                              qint64(m_reader->SampleCount()), deviceName(*this), m_name),
        lml_info);
    m_reader.reset();
    GlobalLogger()->Write(
        qz::Format(qz::_("Datenerfassung auf %s:%s beendet..."), deviceName(*this), m_name), lml_info);
}

bool TNuvoApp::StoreSettings(int memoryPos)
{
    return SendChecked(QString::fromLatin1(devices::kStoreFormat), qz::Args(memoryPos));
}

bool TNuvoApp::RestoreSettings(int memoryPos)
{
    if (!Connected())
        return false;
    bool ok;
    {
        // The inner block ends the longer time-out right after the recall, so ReadSettings runs
        // with the normal one again.
        TimeoutScope timeout(*m_client, devices::kSlowCommandTimeoutMs);
        ok = SendChecked(QString::fromLatin1(devices::kRecallFormat), qz::Args(memoryPos));
    }
    return ok && ReadSettings();
}

bool TNuvoApp::Restart()
{
    if (!Connected() || !m_device)
        return false;
    if (OnAppRestartStart)
        OnAppRestartStart(this);
    // The order matters: the measurement stops while the app is still connected, then the app's
    // connection closes. The restart command therefore goes through the device's manager and not
    // through the app's own client.
    if (m_running)
        Stop();
    Disconnect();
    m_device->SCPIClient()->SetTempTimeout(devices::kRestartTimeoutMs);
    if (!m_device->DeviceManager()->SendChecked(QString::fromLatin1(devices::kAppRestart)))
        return false;
    // Gives the app time to come up before the single attempt to connect; m_restartWaitMs has to
    // cover the slowest start.
    m_client->Wait(m_restartWaitMs);
    if (!Connect(true))
        return false;
    const bool result = ReadSettings();
    if (OnAppRestartEnd)
        OnAppRestartEnd(this);
    return result;
}

bool TNuvoApp::SaveToFile(const QString& fileName)
{
    return SaveObjectToFile(this, QString::fromLatin1(devices::kAppFilePath), fileName);
}

bool TNuvoApp::LoadFromFile(const QString& fileName)
{
    BeforeLoadFromFile();
    const bool ok = LoadObjectFromFile(this, QString::fromLatin1(devices::kAppFilePath), fileName);
    // Runs after a failed load too, so channels changed by a partly read file are still checked
    // against the earlier count.
    AfterLoadFromFile();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Registry

namespace {

struct Registry {
    std::vector<TNuvoAppClassInfo> entries;
    // Kept apart from the entries: its empty id and main version 0 are not used for matching, as
    // AddApp takes it only when no entry fits.
    TNuvoAppClassInfo standard = defaultStandard();

    static TNuvoAppClassInfo defaultStandard()
    {
        return { {}, 0, QStringLiteral("TNuvoApp"), [] { return std::make_unique<TNuvoApp>(); } };
    }
};

Registry& registry()
{
    // Created on first use, so classes may register from static initializers in other source
    // files, whatever order those run in.
    static Registry r;
    return r;
}

} // namespace

void RegisterNuvoAppClass(const QString& appId, int mainVersion, const QString& className, TNuvoAppFactory factory)
{
    DebugLogFmt(QStringLiteral("RegisterNuvoAppClass(%s, %d -> %s)"), qz::Args(appId, mainVersion, className));
    for (TNuvoAppClassInfo& e : registry().entries) {
        // "GenericLog" and "GENERICLOG" with main version 1 are the same entry; main version 2 is
        // another one. Replacing in place keeps the entry's position in the registration order.
        if (e.AppID.compare(appId, Qt::CaseInsensitive) == 0 && e.MainVersion == mainVersion) {
            GlobalLogger()->Warning(QStringLiteral("RegisterNuvoAppClass(%s, %d -> %s) replaces previous class %s"),
                qz::Args(appId, mainVersion, className, e.ClassName));
            e.ClassName = className;
            e.AppClass = std::move(factory);
            return;
        }
    }
    registry().entries.push_back({ appId, mainVersion, className, std::move(factory) });
}

const std::vector<TNuvoAppClassInfo>& NuvoAppClasses()
{
    // A reference to the live vector: a later registration can move the entries, so don't keep
    // pointers or iterators into it.
    return registry().entries;
}

void SetNuvoStandardAppClass(const QString& className, TNuvoAppFactory factory)
{
    registry().standard = { {}, 0, className, std::move(factory) };
}

const TNuvoAppClassInfo& NuvoStandardAppClass()
{
    return registry().standard;
}

void ClearNuvoAppClasses()
{
    registry().entries.clear();
    registry().standard = Registry::defaultStandard();
}

// ---------------------------------------------------------------------------------------------
// TNuvoApps

TNuvoApps::TNuvoApps(TNuvoDevice* owner, QObject* parent)
    : TqzVarObjectList(parent)
    , m_owner(owner)
{
}

TNuvoApps::~TNuvoApps() = default;

// The unique_ptr owns the app until Add takes it, so an exception on the way frees it; the error
// is logged and the caller gets null. An unknown pair is no failure: it gets the standard class,
// with the reported id and version.
TNuvoApp* TNuvoApps::AddApp(const QString& appId, int mainVersion, int port)
{
    try {
        TNuvoAppFactory factory;
        for (const TNuvoAppClassInfo& e : NuvoAppClasses()) {
            if (e.AppID.compare(appId, Qt::CaseInsensitive) == 0 && e.MainVersion == mainVersion) {
                // Copies the factory, so creating the app does not depend on the registry entry
                // staying where it is.
                factory = e.AppClass;
                break;
            }
        }
        if (!factory) {
            factory = NuvoStandardAppClass().AppClass;
            GlobalLogger()->Error(qz::_("Es wurde die App %s in der Version %d gefunden. Die gefundene App wird von "
                                        "dieser Software nicht unterstützt!"),
                qz::Args(appId, mainVersion));
            GlobalLogger()->Warning(qz::_("Ersatzweise Standard-App erzeugt!"));
        }
        std::unique_ptr<TNuvoApp> app = factory();
        app->SetMainVersion(mainVersion);
        app->SetID(appId);
        app->SetDevice(m_owner);
        app->SetSCPIPort(port);
        TNuvoApp* raw = app.get();
        const int index = Add(std::move(app));
        // Connected only now, so the changed() that SetID emits above is not passed on as
        // appChanged before appAdded has announced the app.
        connect(raw, &TNuvoApp::changed, this, [this, raw] { emit appChanged(raw); });
        emit appAdded(raw, index);
        return raw;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return nullptr;
    }
}

bool TNuvoApps::ActivateApp(int index)
{
    TNuvoApp* app = Items(index);
    // The id goes on the command line unquoted: one that is no plain name is never sent.
    if (!qz::scpi::isPlainName(app->ID())) {
        GlobalLogger()->Error(qz::_("App \"%1\" wird nicht aktiviert: ihre Kennung \"%2\" ist kein gültiger Name.")
                                  .arg(app->Name(), TqzSCPI::StringToStrEscaped(app->ID())));
        return false;
    }
    TNuvoDeviceManager* manager = m_owner->DeviceManager();
    const QString active = manager->Send(QString::fromLatin1(devices::kActiveAppQueryShort));
    // Compared without regard to case, as in the registry. An app that is already active gets no
    // command and shares the warning and the false result with a failed activation.
    if (active.compare(app->ID(), Qt::CaseInsensitive) != 0) {
        m_owner->SCPIClient()->SetTempTimeout(devices::kSlowCommandTimeoutMs);
        if (manager->SendChecked(QString::fromLatin1(devices::kActivateAppFormat), qz::Args(app->ID())))
            return true;
    }
    GlobalLogger()->Warning(qz::_("App war schon aktiv oder konnte nicht aktiviert werden: %s"), qz::Args(app->Name()));
    return false;
}

// Returns the first match, or -1; of several apps with the same id but different main versions,
// only the first is found.
int TNuvoApps::IndexOfAppID(const QString& appId) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ID().compare(appId, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TNuvoApps::InstallApp(const QString& localFile)
{
    return m_owner->InstallFile(localFile, QString::fromLatin1(devices::kAppInstallFormat));
}

bool TNuvoApps::InstallApp(QIODevice&)
{
    GlobalLogger()->Error(
        QStringLiteral("TNuvoApps.InstallApp(Index: Integer; Data: TStream): Boolean; ist nicht implementiert!"));
    return false;
}

bool TNuvoApps::UpdateApp(int, QIODevice&)
{
    GlobalLogger()->Error(
        QStringLiteral("TNuvoApps.UpdateApp(Index: Integer; Data: TStream): Boolean; ist nicht implementiert!"));
    return false;
}

bool TNuvoApps::UpdateApp(int, const QString&)
{
    GlobalLogger()->Error(
        QStringLiteral("TNuvoApps.UpdateApp(Index: Integer; Filename: String): Boolean; ist nicht implementiert!"));
    return false;
}

bool TNuvoApps::RemoveApp(int index)
{
    if (!m_owner->Connected())
        return false;
    m_owner->SCPIClient()->SetTempTimeout(devices::kSlowCommandTimeoutMs);
    const bool ok
        = m_owner->DeviceManager()->SendChecked(QString::fromLatin1(devices::kAppDeleteFormat), qz::Args(index));
    // The list is read again whether or not the deletion succeeded, so that it follows the device
    // and not the expected result.
    m_owner->DeviceManager()->RefreshAppList();
    return ok;
}

void TNuvoApps::ClearApps()
{
    // Going backwards keeps the index in each signal valid, since deleting the last entry moves no
    // other. The signal comes first because its receivers still get a pointer to a living app.
    for (int i = Count() - 1; i >= 0; --i) {
        emit appRemoved(Items(i), i);
        Delete(i);
    }
}

void TNuvoApps::VarObjectWriteProviderInfo(int index, TqzXMLObjectStore&, pugi::xml_node node)
{
    TNuvoApp* app = Items(index);
    // The temporary byte array lives until the end of the statement, and pugixml copies the text,
    // so no pointer to it remains.
    node.append_attribute("AppID").set_value(app->ID().toUtf8().constData());
    node.append_attribute("MainVersion").set_value(app->GetMainVersion());
    node.append_attribute("Version").set_value(app->Version());
    node.append_attribute("Port").set_value(app->SCPIPort());
}

void TNuvoApps::VarObjectProvideObject(int, TqzXMLObjectStore&, pugi::xml_node node)
{
    // A missing port reads as -1, which SetSCPIPort turns into 5024.
    const int port = qz::ReadXmlAttrInt(node, QStringLiteral("Port"), -1);
    const int mainVersion = qz::ReadXmlAttrInt(node, QStringLiteral("MainVersion"), 0);
    const QString appId = qz::ReadXmlAttrStr(node, QStringLiteral("AppID"), QString());
    // A placeholder takes the slot of an app that could not be created, so the entries after it
    // keep their positions while the objects are being read. VarObjectOnProvidedAll removes the
    // placeholders once everything has been provided.
    if (!AddApp(appId, mainVersion, port))
        Add(std::make_unique<TNuvoSkippedEntry>());
}

void TNuvoApps::VarObjectOnProvidedAll()
{
    RemoveSkippedEntries(*this);
}
