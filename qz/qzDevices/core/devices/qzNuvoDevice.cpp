/*
 * Keeps the connection to a networked device and passes whole-device actions to its client, its
 * manager and its active app. Connect works through the known addresses, then a network search,
 * and reads the manager's settings and connects the active app only once the client is connected.
 * Which app is active follows from the manager's index, so it is looked up afresh for each action.
 * File transfers open the connection themselves, whereas reboot and factory reset need it open
 * already.
 */
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

// ---------------------------------------------------------------------------------------------
// TNuvoDeviceCustom

TNuvoDeviceCustom::TNuvoDeviceCustom(QObject* parent)
    : TPersistent(parent)
{
}

TNuvoDeviceCustom::~TNuvoDeviceCustom() = default;

void TNuvoDeviceCustom::SetActive(bool v)
{
    if (v == m_active)
        return;
    m_active = v;
    // The hook runs before the signal, so listeners to changed() meet a device whose subclass has
    // already reacted.
    ActiveChanged();
    emit changed();
}

QString TNuvoDeviceCustom::DeviceName() const
{
    return m_name.isEmpty() ? QString::fromLatin1(devices::kUnnamed) : m_name;
}

void TNuvoDeviceCustom::SetDeviceName(const QString& v)
{
    if (v.isEmpty() || v == m_name)
        return;
    // Kept for the hook, which runs when the device already carries the new name.
    const QString old = m_name;
    m_name = v;
    DeviceNameChanged(old, v);
    emit changed();
}

void TNuvoDeviceCustom::SetDeviceComment(const QString& v)
{
    if (v == m_comment)
        return;
    m_comment = v;
    emit changed();
}

QString TNuvoDeviceCustom::ProductionDateAsString() const
{
    return qz::DateToStr(m_productionDate);
}

// ---------------------------------------------------------------------------------------------
// TNuvoDevice

TNuvoDevice::TNuvoDevice(QObject* parent)
    : TNuvoDeviceCustom(parent)
    , m_client(new TqzNuvoTCPClient(this))
    , m_manager(new TNuvoDeviceManager(this, this))
    , m_port(devices::kDeviceScpiPort)
    , m_user(QString::fromLatin1(devices::kDefaultUser))
    , m_apps(new TNuvoApps(this, this))
{
}

TNuvoDevice::~TNuvoDevice()
{
    // The client, manager and apps are child objects and still exist here; QObject deletes
    // remaining children only later. In a destructor the call reaches this class's Disconnect, not
    // an override in a derived class.
    Disconnect();
    m_apps->ClearApps(); // before the manager and the client they use
}

QString TNuvoDevice::StoredPassword() const
{
    return m_password.toStored(QStringLiteral("Password"));
}

void TNuvoDevice::SetStoredPassword(const QString& v)
{
    m_password.fromStored(v, QStringLiteral("Password"));
}

void TNuvoDevice::SetIPAdress(const QString& v)
{
    if (v == m_address)
        return;
    m_address = v;
    emit changed();
}

void TNuvoDevice::SetIPAdresses(const QStringList& v)
{
    // Unlike the single address, the list is not compared, so setting the same list again also
    // emits changed().
    m_addresses = v;
    emit changed();
}

void TNuvoDevice::SetSCPIPort(int v)
{
    if (v == m_port)
        return;
    m_port = v;
    emit changed();
}

void TNuvoDevice::DeviceNameChanged(const QString&, const QString&) { }

void TNuvoDevice::ActiveChanged()
{
    if (TNuvoApp* app = ActiveApp())
        app->RefreshDataHandler();
}

void TNuvoDevice::ReadSettings()
{
    m_manager->ReadSettings();
    // Looked up after the manager's read, so an active index changed by that read is already
    // respected.
    if (TNuvoApp* app = ActiveApp())
        app->ReadSettings();
}

void TNuvoDevice::WriteSettings()
{
    m_manager->WriteSettings();
    if (TNuvoApp* app = ActiveApp())
        app->WriteSettings();
}

bool TNuvoDevice::ReadManagerSettings()
{
    return m_manager->ReadSettings();
}

bool TNuvoDevice::WriteManagerSettings()
{
    return m_manager->WriteSettings();
}

bool TNuvoDevice::StoreManagerSettings()
{
    return m_manager->StoreSettings();
}

QList<QObject*> TNuvoDevice::ActiveAppChannelVariables() const
{
    QList<QObject*> out;
    TNuvoApp* app = ActiveApp();
    if (!app)
        return out;
    for (int i = 0; i < app->GetChannelCount(); ++i) {
        TNuvoChannel* ch = app->Channels()->Items(i);
        // An active channel without a bound variable is left out, so the result can be shorter
        // than the number of active channels.
        if (ch && ch->Active() && ch->Data())
            out << ch->Data();
    }
    return out;
}

bool TNuvoDevice::Connected() const
{
    return m_client->Connected();
}

void TNuvoDevice::SetConnected(bool v)
{
    if (v == Connected())
        return;
    if (v)
        Connect();
    else
        Disconnect();
}

bool TNuvoDevice::TryToConnect()
{
    if (m_client->Connected())
        return true;
    // The owner gives seconds and the client takes milliseconds: 2.5 becomes 2500. The default is
    // divided by 1000 first so that both cases share the conversion below, which rounds because a
    // plain cast would lose a millisecond on a product just under a whole number.
    const double seconds = m_owner ? m_owner->SCPIClientTimeout() : devices::kDefaultScpiTimeoutMs / 1000.0;
    m_client->SetTimeout(int(std::lround(seconds * 1000.0)));
    // An open connection has returned above, so a changed address, port or timeout takes effect
    // only at the next connection.
    m_client->SetIPAdress(m_address);
    m_client->SetPort(m_port);
    return m_client->Connect();
}

bool TNuvoDevice::tryAddresses()
{
    for (const QString& a : m_addresses) {
        if (a.isEmpty())
            continue;
        // The address under trial becomes the current one, because TryToConnect reads it from
        // there. After a success it stays as the working address; if none answers, the last one
        // tried remains, not the one set before the call.
        SetIPAdress(a);
        if (TryToConnect())
            return true;
    }
    return false;
}

bool TNuvoDevice::Connect()
{
    GlobalLogger()->Debug(QStringLiteral("SCPI: Verbinde mit Gerät %s:%d"), qz::Args(m_address, m_port));
    if (m_client->Connected()) {
        GlobalLogger()->Debug(QStringLiteral("SCPI: Verbindung mit Gerät %s:%d bestand schon..."),
            qz::Args(m_client->IPAdress(), m_client->Port()));
        return true;
    }
    // The result is not needed, since each later stage asks the client itself whether it is
    // connected.
    TryToConnect();
    if (!m_client->Connected() && !tryAddresses())
        GlobalLogger()->Write(
            qz::Format(qz::_("Gerät %s nicht verbunden - Einstellungen werden aktualisiert"), Serialnumber()),
            lml_info);
    // The search needs the device list, so a device without an owner goes straight to the final
    // check.
    if (!m_client->Connected() && m_owner) {
        GlobalLogger()->Write(m_owner->UseAllAdaptersForBroadcast() ? qz::_("Erweiterte Gerätesuche durchführen...")
                                                                    : qz::_("Gerätesuche durchführen..."),
            lml_info);
        qz::net::processPendingEvents();
        std::unique_ptr<TNuvoDevices> found = m_owner->FindDevices();
        if (TNuvoDeviceCustom* same = found->FindDevice(Serialnumber())) {
            if (auto* d = qobject_cast<TNuvoDevice*>(same)) {
                // Only the addresses and port are taken from the match; name, login and apps of
                // this device stay. Both must be set before tryAddresses, which uses them, and its
                // outcome is judged by the check after this block.
                SetIPAdresses(d->IPAdresses());
                SetSCPIPort(d->SCPIPort());
                tryAddresses();
            }
        } else {
            GlobalLogger()->Write(
                qz::Format(qz::_("Gerät mit der Seriennummer \"%s\" konnte nicht gefunden werden!"), Serialnumber()),
                lml_info);
        }
    }
    if (!m_client->Connected()) {
        GlobalLogger()->Error(qz::Format(qz::_("Gerät mit der Seriennummer \"%s\" konnte nicht verbunden werden! "
                                               "Überprüfen Sie die Netzwerkeinstellungen."),
            Serialnumber()));
        return false;
    }
    // Reached only with an open connection. The manager is read before the active app is
    // determined, as that depends on the manager's index.
    m_manager->ReadSettings();
    if (TNuvoApp* app = ActiveApp())
        app->Connect(false);
    emit changed();
    return true;
}

bool TNuvoDevice::Disconnect()
{
    if (Connected()) {
        // The client closes first, so the app's Disconnect runs without a connection. When nothing
        // was connected, neither the app nor the listeners are told, and the result is true all
        // the same.
        m_client->Disconnect();
        if (TNuvoApp* app = ActiveApp())
            app->Disconnect();
        emit changed();
    }
    return true;
}

void TNuvoDevice::BeginUpdate()
{
    // A flag, not a counter: after two BeginUpdate calls the first EndUpdate already clears it.
    m_updating = true;
    if (TNuvoApp* app = ActiveApp())
        app->BeginUpdate();
}

void TNuvoDevice::EndUpdate()
{
    m_updating = false;
    if (TNuvoApp* app = ActiveApp())
        app->EndUpdate();
}

bool TNuvoDevice::Reset()
{
    // Does not connect by itself: without a connection nothing is sent and the result is false.
    return Connected() && m_manager->SendChecked(QString::fromLatin1(devices::kReboot));
}

bool TNuvoDevice::FactoryReset()
{
    return Connected() && m_manager->SendChecked(QString::fromLatin1(devices::kFactoryReset));
}

bool TNuvoDevice::Upload(const QString& localFile, const QString& remoteDir)
{
    // Connect returns at once when already connected, otherwise it may go as far as a network
    // search. If it fails no transfer is tried, and the message below covers both kinds of
    // failure.
    const bool ok = Connect() && m_client->Upload(m_user, Password(), localFile, remoteDir);
    if (!ok)
        GlobalLogger()->Error(qz::_("Datei - Upload nicht erfolgreich: ") + localFile);
    return ok;
}

bool TNuvoDevice::Download(const QString& remoteFile, const QString& localDir)
{
    if (!Connect()) {
        GlobalLogger()->Error(qz::_("Verbindung zum Gerät konnte nicht hergestellt werden!"));
        return false;
    }
    return m_client->Download(m_user, Password(), remoteFile, localDir);
}

bool TNuvoDevice::Delete(const QString& remoteDir, const QString& fileName)
{
    if (!Connect()) {
        GlobalLogger()->Error(qz::_("Verbindung zum Gerät konnte nicht hergestellt werden!"));
        return false;
    }
    return m_client->FTP()->Delete(remoteDir, fileName);
}

QString TNuvoDevice::GetFTPUploadpath()
{
    const QString path = TqzSCPI::Dequote(m_manager->Send(QString::fromLatin1(devices::kUploadPathQuery)));
    // The condition groups as (incomplete or error) ? empty : path. LastReplyComplete speaks of
    // the latest reply, so no other command may be sent between the query and this check.
    return !m_client->LastReplyComplete() || TqzSCPI::IsError(path) ? QString() : path;
}

bool TNuvoDevice::InstallFile(const QString& localFile, const QString& commandFormat)
{
    const QString reply = TqzSCPI::Dequote(m_manager->Send(QString::fromLatin1(devices::kUploadPathQuery)));
    if (!m_client->LastReplyComplete() || TqzSCPI::IsError(reply))
        return false; // unanswered: no folder to upload into
    // The folder must end in a slash because the file name is appended directly: "/tmp/up/" and a
    // local "C:/x/fw.bin" give the device path "/tmp/up/fw.bin".
    const QString folder = TqzNuvoNetHelper::AddUnixPathDelimiter(reply);
    if (!Upload(localFile, folder))
        return false;
    // Set after the upload and right before the install command, the slow step it is meant for.
    m_client->SetTempTimeout(devices::kSlowCommandTimeoutMs);
    return m_manager->SendChecked(commandFormat, qz::Args(TqzSCPI::Quoted(folder + QFileInfo(localFile).fileName())));
}

bool TNuvoDevice::UpdateFirmware(const QString& localFile)
{
    return InstallFile(localFile, QString::fromLatin1(devices::kFirmwareInstallFormat));
}

TNuvoApp* TNuvoDevice::ActiveApp() const
{
    const int i = m_manager->ActiveAppIndex();
    // The manager's index and the app list are separate, so the index may not fit: with two apps,
    // -1 or 2 gives null. Callers have to check for that.
    return i >= 0 && i < m_apps->Count() ? m_apps->Items(i) : nullptr;
}

bool TNuvoDevice::SetActiveApp(int index)
{
    if (index < 0 || index >= m_apps->Count())
        return false;
    return m_apps->ActivateApp(index);
}

bool TNuvoDevice::SetActiveApp(const QString& appId)
{
    const int i = m_apps->IndexOfAppID(appId);
    // An unknown ID gives a negative index and leaves the active app as it is.
    return i >= 0 && SetActiveApp(i);
}
