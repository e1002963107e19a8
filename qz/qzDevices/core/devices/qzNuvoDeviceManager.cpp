/*
 * Reads a device's settings over its SCPI connection into this object, its device and its child
 * objects, and writes them back with the user's edits. Reading stores the version lines early,
 * because later steps ask MajorVersion(), and notes the received texts in m_asRead. Writing
 * compares against these notes: a changed value must be valid or the write stops before its first
 * command, while an unchanged value that cannot be sent back is left alone on the device. The
 * groups found while reading (cloud, time server, VLAN) decide what is written, so a reading has
 * to come first. LAN addresses can also go out by UDP.
 */
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/discovery/qzNuvoUDPBroadcaster.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Takes field 0 of a reply, the part that matters for queries answered with a single value.
// Replies used without it are kept as the client returned them.
QString f0(const QString& reply)
{
    return TqzSCPI::GetField(reply, 0);
}

// True for the text "1" and nothing else: "TRUE", "01" or a "1" with blanks around it count as
// off.
bool isOne(const QString& text)
{
    return text.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0;
}

int toInt(const QString& text, int def)
{
    return TqzSCPI::StrToIntDef(text, def);
}

// Used for the device comment, whose text travels escaped. The other quoted texts go out through
// plainQuoted after a check that they can be quoted as they stand.
QString q(const QString& text)
{
    return TqzSCPI::Quoted(text);
}

// The number of entries of a list as the device names it, at most kMaxListEntries (a larger count
// is logged and the first entries are read).
int listCount(const QString& reply, const char* list)
{
    // The fallback of 0 and the std::max below keep the result from going under zero: a reply of
    // "-3" gives 0, so the loops of the callers simply do not run.
    const int n = toInt(reply, 0);
    if (n <= devices::kMaxListEntries)
        return std::max(n, 0);
    GlobalLogger()->Error(qz::_("Das Gerät meldet %d Einträge für %s; gelesen werden die ersten %d."),
        qz::Args(n, QString::fromLatin1(list), devices::kMaxListEntries));
    return devices::kMaxListEntries;
}

// The value of a "name=value" line of the version reply.
QString versionValue(const QStringList& info, const QString& name)
{
    // The first line with the name wins, whatever its case, and lines without "=" are passed over.
    // Only the first "=" separates, so "bsp=a=b" gives "a=b" for "bsp". An unknown name gives an
    // empty string, which the version methods turn into zeros.
    for (const QString& line : info) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// Takes the array by reference so that its length N is known at compile time; a plain pointer to
// the words would not match this template.
template <size_t N> QStringList wordList(const char* const (&words)[N])
{
    QStringList out;
    for (const char* w : words)
        out << QString::fromLatin1(w);
    return out;
}

// A gateway may be left empty (no gateway); otherwise it is an address like the others.
void requireGateway(const QString& value, const QString& what)
{
    if (!value.isEmpty())
        qz::scpi::requireIPv4Address(value, what);
}

// Cloud addresses go quoted as they stand (the device does not unescape them).
bool cloudUrlCarried(const QString& url)
{
    // Reports failure by return value and log entry instead of an exception, so that
    // WriteCloudSettings can skip one target and still handle the others.
    if (qz::scpi::isQuotableText(url))
        return true;
    GlobalLogger()->Error(qz::_("Die Server-Adresse \"%s\" kann nicht an das Gerät übertragen werden."),
        qz::Args(TqzSCPI::StringToStrEscaped(url)));
    return false;
}

void logCloud(bool ok, const QString& text)
{
    if (ok)
        GlobalLogger()->Write(text, lml_info);
    else
        GlobalLogger()->Error(text);
}

} // namespace

// The two collections get factories for their item types; readSettings relies on that when it
// casts the result of Add() to the adapter or WLAN item. The clock receives a pointer to this
// manager while it is still being constructed, so the clock's constructor must not use members
// that are declared after it.
TNuvoDeviceManager::TNuvoDeviceManager(TNuvoDevice* device, QObject* parent)
    : TPersistent(parent)
    , m_wlanList(new TCollection(TCollection::factoryOf<TNuvoWLANItem>(), this))
    , m_adapters(new TCollection(TCollection::factoryOf<TNuvoAdapterItem>(), this))
    , m_device(device)
    , m_lanWaitMs(devices::kLanSettingsWaitMs)
    , m_sshInfo(new TNuvoDeviceSSHInfo(this))
    , m_hotSpot(new TNuvoHotSpot(this))
    , m_clock(new TNuvoDeviceManagerClock(this, this))
    , m_cloudItems(new TNuvoCloudItems(this))
    , m_wanStatus(new TNuvoWanStatusInfos(this))
{
}

TNuvoDeviceManager::~TNuvoDeviceManager() = default;

// The Send and SendChecked overloads all go through the device's one SCPI client. Send hands back
// the reply text for the caller to judge, SendChecked reduces the outcome to success or failure.
QString TNuvoDeviceManager::Send(const QString& command)
{
    return m_device->SCPIClient()->Send(command);
}

QString TNuvoDeviceManager::Send(const QString& format, const qz::Args& args)
{
    return m_device->SCPIClient()->Send(format, args);
}

bool TNuvoDeviceManager::SendChecked(const QString& command)
{
    return m_device->SCPIClient()->SendChecked(command);
}

bool TNuvoDeviceManager::SendChecked(const QString& format, const qz::Args& args)
{
    return m_device->SCPIClient()->SendChecked(format, args);
}

// Gives the password in its stored form, with SetStoredWANPassword as the way back. Traffic with
// the device uses plain() and setPlain() instead, so the stored form is never what is sent.
QString TNuvoDeviceManager::StoredWANPassword() const
{
    return m_wanPassword.toStored(QStringLiteral("WANPassword"));
}

void TNuvoDeviceManager::SetStoredWANPassword(const QString& v)
{
    m_wanPassword.fromStored(v, QStringLiteral("WANPassword"));
}

// Moves the active mark from the old app to the new one, so that at most one app is marked through
// this method. An index outside the list, such as -1, is still stored and means that no app gets
// the mark.
void TNuvoDeviceManager::SetActiveAppIndex(int v)
{
    if (v == m_activeAppIndex)
        return;
    TNuvoApps* apps = m_device->Apps();
    // The old index is checked against the present list because the apps may have been cleared
    // since it was set.
    if (m_activeAppIndex >= 0 && m_activeAppIndex < apps->Count())
        apps->Items(m_activeAppIndex)->SetActive(false);
    m_activeAppIndex = v;
    if (v >= 0 && v < apps->Count())
        apps->Items(v)->SetActive(true);
}

// Looks at the adapters of the last reading and asks the device nothing. The answer is false while
// the adapter list is empty, for example after a reading that failed early.
bool TNuvoDeviceManager::WANAVAILable() const
{
    for (int i = 0; i < m_adapters->Count(); ++i)
        if (Adapter(i)->AdapterType.compare(QLatin1String("WAN"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool TNuvoDeviceManager::ReadSettings()
{
    if (!m_device->Connected()) {
        GlobalLogger()->Error(
            qz::_("Geräteeinstellungen von \"%s\" sollen gelesen werden. Gerät ist aber nicht verbunden!"),
            qz::Args(m_device->DeviceName()));
        return false;
    }
    // The lists are emptied before the first query, so a failed reading leaves them empty or
    // partly filled and never shows entries of an earlier reading as current.
    m_adapters->Clear();
    m_wlanList->Clear();
    m_device->Apps()->ClearApps();
    m_activeAppIndex = -1; // the apps it pointed to are gone
    try {
        const bool ok = readSettings();
        // A connection that closed half-way leaves blank replies for everything after it: that
        // is no reading of the device's settings, and the form must not show it as one.
        if (!m_device->Connected()) {
            GlobalLogger()->Error(qz::_("Die Verbindung zu \"%s\" wurde beim Lesen der Einstellungen getrennt: die "
                                        "Einstellungen konnten nicht vollständig gelesen werden!"),
                qz::Args(m_device->DeviceName()));
            return false;
        }
        // Sent also when readSettings returned false because the network configuration could not
        // be loaded: the name, comment and version lines have been read by then. Listeners hear
        // nothing after a lost connection or an exception.
        emit settingsRead();
        return ok;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Fehler beim Auslesen des Gerätemanagers: %s"), qz::Args(qz::exceptionMessage(e)));
        return false;
    }
}

// Does the queries in a fixed order and lets exceptions pass to ReadSettings. False means that the
// device refused to load its network configuration; a refusal of a single later query does not end
// the reading.
bool TNuvoDeviceManager::readSettings()
{
    const QString net = QStringLiteral("SYSTem:COMMunicate:NETwork:");
    // Notes of an earlier reading must go first. A value compared with an old note could pass as
    // unchanged and then be left out of the write instead of being checked.
    m_asRead.clear();
    m_device->SetDeviceName(f0(Send(QStringLiteral("SYSTem:NAME?"))));
    m_asRead[QStringLiteral("NAME")] = m_device->DeviceName();
    // The comment travels escaped: its quotes, backslashes and line breaks come back as written.
    m_device->SetDeviceComment(qz::scpi::unquoteEscaped(Send(QStringLiteral("SYSTem:COMMent?"))));
    m_asRead[QStringLiteral("COMMENT")] = m_device->DeviceComment();
    // Has to come before the first MajorVersion() call below, which works on these lines.
    // Otherwise the hotspot and clock steps would be chosen by the lines of the previous reading
    // or, with none, by version 0.
    TqzSCPI::SplitReply(Send(QStringLiteral("SYSTem:VERSION?")), m_versionInfo);
    // LOAD precedes all network queries. On "ERR" the method ends here with only the name and
    // comment noted, so changedSinceRead treats every other key as changed.
    if (Send(net + QLatin1String("LOAD")).contains(QLatin1String("ERR"))) {
        GlobalLogger()->Error(qz::_("Netzwerkkonfiguration konnte nicht gelesen werden!"));
        return false;
    }
    m_wanEnable = toInt(Send(net + QLatin1String("WAN:ENABLE?")), 0) == 1;
    m_wanAPN = readValue(QStringLiteral("APN"), Send(net + QLatin1String("WANSETTINGS:APN?")));
    m_wanPhone = readValue(QStringLiteral("PHONE"), Send(net + QLatin1String("WANSETTINGS:PHONE?")));
    m_wanUsername = readValue(QStringLiteral("USERNAME"), Send(net + QLatin1String("WANSETTINGS:USERNAME?")));
    m_wanPassword.setPlain(readValue(QStringLiteral("PASSWORD"), Send(net + QLatin1String("WANSETTINGS:PASSWORD?"))));
    // The status is asked for only while WAN is switched on; otherwise the status object keeps
    // what it held.
    if (m_wanEnable)
        ReadWANStatusInfos();

    const int adapters = listCount(Send(net + QLatin1String("DEVice:COUNt?")), "DEVice");
    for (int i = 0; i < adapters; ++i) {
        auto* a = static_cast<TNuvoAdapterItem*>(m_adapters->Add());
        // The loop index is the device's own adapter number. writeSettings builds the same DEVice
        // prefix from the position in the list, so the order of the adapters must not change
        // between reading and writing.
        const QString dev = net + QStringLiteral("DEVice%1:").arg(i);
        a->AdapterType = f0(Send(dev + QLatin1String("TYPE?")));
        a->AdapterName = f0(Send(dev + QLatin1String("NAME?")));
        a->Status = Send(dev + QLatin1String("STATus?"));
        a->SetIP(f0(Send(dev + QLatin1String("IP?"))));
        a->SetMask(f0(Send(dev + QLatin1String("MASK?"))));
        a->DHCP = isOne(f0(Send(dev + QLatin1String("DHCP?"))));
        a->Active = isOne(f0(Send(dev + QLatin1String("ENable?"))));
        a->Gateway = f0(Send(dev + QLatin1String("GATE?")));
        const QString key = QStringLiteral("DEVice%1:").arg(i);
        // Notes what the getters return and not the raw reply. Should a setter alter the text, the
        // later comparison still sees equal values for an adapter nobody touched.
        m_asRead[key + QLatin1String("IP")] = a->IP();
        m_asRead[key + QLatin1String("MASK")] = a->Mask();
        m_asRead[key + QLatin1String("GATE")] = a->Gateway;
    }
    const int aps = listCount(Send(net + QLatin1String("AP:COUNt?")), "AP");
    for (int i = 0; i < aps; ++i) {
        auto* w = static_cast<TNuvoWLANItem*>(m_wlanList->Add());
        const QString ap = net + QStringLiteral("AP%1:").arg(i);
        const QString key = QStringLiteral("AP%1:").arg(i);
        w->SSID = readValue(key + QLatin1String("SSID"), Send(ap + QLatin1String("SSID?")));
        w->Encryption = Send(ap + QLatin1String("ENCryption?"));
        // The whole reply is noted, just as it was assigned, since wlanListWritten compares this
        // same text.
        m_asRead[key + QLatin1String("ENC")] = w->Encryption;
        w->Password = readValue(key + QLatin1String("KEY"), Send(ap + QLatin1String("KEY?")));
        w->Hidden = isOne(Send(ap + QLatin1String("HIDdenssid?")));
    }
    // RefreshAppList returns at once while an app is active, so the index has to be -1 before the
    // call.
    SetActiveAppIndex(-1);
    RefreshAppList();

    // Key and status are for display here: of these four values, writeSettings sends back only the
    // host and the port.
    if (m_supportSSH) {
        m_sshInfo->Host = readValue(QStringLiteral("SERVICE:HOST"), Send(QStringLiteral("SYSTem:SERVICE:HOST?")));
        m_sshInfo->Port = toInt(f0(Send(QStringLiteral("SYSTem:SERVICE:PORT?"))), 0);
        m_sshInfo->Key = f0(Send(QStringLiteral("SYSTem:SERVICE:KEY?")));
        m_sshInfo->Status = isOne(f0(Send(QStringLiteral("SYSTem:SERVICE:STATUS?"))));
    }
    // From major version 5 on the hotspot counts as supported. For lower versions the flag keeps
    // the value it already had.
    if (MajorVersion() > 4)
        m_supportHotSpot = true;
    if (m_supportHotSpot) {
        const QString hs = net + QLatin1String("HOTspot:");
        m_hotSpot->Active = isOne(f0(Send(hs + QLatin1String("ENAble?"))));
        m_hotSpot->Channel = toInt(f0(Send(hs + QLatin1String("CHANnel?"))), 1);
        const QString ssid = f0(Send(hs + QLatin1String("SSID?")));
        // A refused query leaves the present SSID in place instead of storing the word "ERR" as a
        // name. The note below then takes the value that was kept, so it counts as unchanged. The
        // password is handled the same way.
        if (ssid != QLatin1String("ERR"))
            m_hotSpot->SSID = ssid;
        m_asRead[QStringLiteral("HOTspot:SSID")] = m_hotSpot->SSID;
        const QString pw = f0(Send(hs + QLatin1String("PASSword?")));
        if (pw != QLatin1String("ERR"))
            m_hotSpot->Password = pw;
        m_asRead[QStringLiteral("HOTspot:PASSword")] = m_hotSpot->Password;
    }
    if (MajorVersion() > 5) {
        m_clock->SetClockSourceString(f0(Send(QStringLiteral("SYSTem:CLOCK:SOURCE?"))));
        m_clock->SetNTPInterval(toInt(f0(Send(QStringLiteral("SYSTem:CLOCK:NTP:INTerval?"))), 100));
        m_clock->SetNTPHostname(
            readValue(QStringLiteral("NTP:HOSTname"), Send(QStringLiteral("SYSTem:CLOCK:NTP:HOSTname?"))));
    }
    TqzNuvoTCPClient* client = m_device->SCPIClient();
    // The client is asked whether the command group exists before anything in it is queried. The
    // three flags set this way (cloud, time server, VLAN) also decide in writeSettings whether the
    // group is written.
    m_cloudSupport = client->NamespaceExists(QStringLiteral("CLOUD?"));
    if (m_cloudSupport && !ReadCloudSettings(*m_cloudItems))
        GlobalLogger()->Error(qz::_("Cloud-Einstellungen konnten nicht ausgelesen werden!"));
    const QString timeServer = QStringLiteral("SYSTEM:COMMUNICATE:NETWORK:TIMESERVER:");
    m_ntpSupport = client->NamespaceExists(timeServer + QLatin1String("ENABLE?"));
    if (m_ntpSupport) {
        m_ntpActive = isOne(f0(Send(timeServer + QLatin1String("ENABLE?"))));
        m_ntpStatus = isOne(f0(Send(timeServer + QLatin1String("SYNC?"))));
        m_ntpStatusText = Send(timeServer + QLatin1String("STATUS?"));
    }
    m_vlanSupported = client->NamespaceExists(QStringLiteral("SYSTEM:COMMUNICATE:NETWORK:VLAN:ENABLE?"));
    if (m_vlanSupported) {
        const QString vlan = QStringLiteral("SYST:COMM:NET:VLAN:");
        m_vlanEnabled = isOne(f0(Send(vlan + QLatin1String("ENABLE?"))));
        m_vlanIP = f0(Send(vlan + QLatin1String("IP?")));
        m_vlanNetmask = f0(Send(vlan + QLatin1String("NETMASK?")));
        m_vlanGateway = f0(Send(vlan + QLatin1String("GATEWAY?")));
        m_vlanDev = f0(Send(vlan + QLatin1String("DEV?")));
        m_vlanID = toInt(f0(Send(vlan + QLatin1String("ID?"))), 1);
    }
    return true;
}

// Takes field 0 of the reply and notes it under the key in one step, so the stored value and its
// note cannot differ. The key must be the one that the matching textCarried call uses.
QString TNuvoDeviceManager::readValue(const QString& key, const QString& reply)
{
    const QString v = f0(reply);
    m_asRead[key] = v;
    return v;
}

// A key without a note counts as changed. That is the strict side: such a value has to be valid,
// and is not quietly left out as something the device sent.
bool TNuvoDeviceManager::changedSinceRead(const QString& key, const QString& value) const
{
    const auto it = m_asRead.find(key);
    return it == m_asRead.end() || it->second != value;
}

// Decides whether a text can be sent, with three outcomes. True means send it. An exception means
// the user entered something that cannot be sent. False means the device's own value cannot go
// back and the command is to be skipped. For example, an APN read as "ERR" and left alone gives
// false, while "ERR" typed over "internet" is an ordinary new value and gives true. The flag bare
// selects the rule for texts sent without quotes.
bool TNuvoDeviceManager::textCarried(
    const QString& key, const QString& value, bool bare, const QString& what, bool warn) const
{
    // A query the device refused ("ERR") gave no value: writing that word back would store it.
    const bool refusedAndKept = !changedSinceRead(key, value) && value == QLatin1String("ERR");
    if (!refusedAndKept && (bare ? qz::scpi::isBareText(value) : qz::scpi::isQuotableText(value)))
        return true;
    // Only values that failed the test above get here, so for a changed value the matching require
    // call is expected to throw, with a message that names the setting.
    if (!refusedAndKept && changedSinceRead(key, value)) {
        if (bare)
            qz::scpi::requireBareText(value, what);
        qz::scpi::requireQuotableText(value, what);
    }
    if (warn)
        GlobalLogger()->Write(
            qz::_("%s wird nicht geschrieben: der vom Gerät gelesene Wert lässt sich nicht zurückschreiben; das Gerät "
                  "behält seinen Wert."),
            qz::Args(what), lml_warning);
    return false;
}

// The adapter counterpart of textCarried: true to write, false to leave the adapter alone, an
// exception for a bad entry by the user. The three addresses are judged together, because writing
// some of them would leave the adapter with a mix of old and new settings.
bool TNuvoDeviceManager::adapterWritten(int index, bool warn) const
{
    const TNuvoAdapterItem* a = Adapter(index);
    const QString adapter = a->AdapterName.isEmpty() ? QString::number(index) : a->AdapterName;
    const QString key = QStringLiteral("DEVice%1:").arg(index);
    const bool valid = qz::scpi::isIPv4Address(a->IP()) && qz::scpi::isIPv4Address(a->Mask())
        && (a->Gateway.isEmpty() || qz::scpi::isIPv4Address(a->Gateway));
    if (valid)
        return true;
    // One changed address is enough to have all three checked. If the IP was read as "ERR" and the
    // user edits only the gateway, the check of the IP throws, since the edit could not be written
    // without it.
    if (changedSinceRead(key + QLatin1String("IP"), a->IP()) || changedSinceRead(key + QLatin1String("MASK"), a->Mask())
        || changedSinceRead(key + QLatin1String("GATE"), a->Gateway)) {
        qz::scpi::requireIPv4Address(a->IP(), qz::_("IP-Adresse des Adapters %1").arg(adapter));
        qz::scpi::requireIPv4Address(a->Mask(), qz::_("Netzwerkmaske des Adapters %1").arg(adapter));
        requireGateway(a->Gateway, qz::_("Gateway des Adapters %1").arg(adapter));
    }
    // Read as "ERR", as an IPv6 address or the like: the adapter keeps its settings on the device.
    if (warn)
        GlobalLogger()->Write(qz::_("Adapter %s wird nicht geschrieben: seine Adressen konnten nicht als IPv4-Adressen "
                                    "gelesen werden (IP \"%s\", Maske \"%s\", Gateway \"%s\")."),
            qz::Args(adapter, a->IP(), a->Mask(), a->Gateway), lml_warning);
    return false;
}

// Judges the WLAN list as a whole. One network that cannot be sent back unchanged makes the result
// false for all of them, and an invalid entry by the user throws. writeSettings must have a true
// result before it deletes the list on the device.
bool TNuvoDeviceManager::wlanListWritten(bool warn) const
{
    const QStringList encryptions = wordList(devices::kWlanEncryptions);
    for (int i = 0; i < m_wlanList->Count(); ++i) {
        const TNuvoWLANItem* w = WLAN(i);
        const QString key = QStringLiteral("AP%1:").arg(i);
        const QString name = qz::_("WLAN-Netzes \"%1\"").arg(w->SSID);
        // Warnings are switched off in both calls, because a single message about the whole list
        // follows below. If the SSID fails, the key is not looked at any more.
        bool carried = textCarried(key + QLatin1String("SSID"), w->SSID, false, qz::_("SSID des %1").arg(name), false)
            && textCarried(key + QLatin1String("KEY"), w->Password, false, qz::_("Schlüssel des %1").arg(name), false);
        // The encryption goes out unquoted as a keyword, so it has to be one of the known words;
        // upper and lower case are treated alike. An unknown word from the device blocks the list,
        // one set by the user throws.
        if (!encryptions.contains(w->Encryption, Qt::CaseInsensitive)) {
            if (changedSinceRead(key + QLatin1String("ENC"), w->Encryption))
                qz::scpi::requireKeyword(w->Encryption, encryptions, qz::_("Verschlüsselung des %1").arg(name));
            carried = false;
        }
        if (!carried) {
            // The list is deleted and written anew as a whole: leaving one network out would lose it.
            if (warn)
                GlobalLogger()->Write(qz::_("Die WLAN-Liste wird nicht geschrieben: das WLAN-Netz \"%s\" lässt sich "
                                            "nicht so zurückschreiben, wie es gelesen wurde; das Gerät behält seine "
                                            "Liste."),
                    qz::Args(w->SSID), lml_warning);
            return false;
        }
    }
    return true;
}

// Rebuilds the app list from the device and then marks the app the device names as active. It does
// nothing while an app is marked, so set the active index to -1 first to force a new reading.
void TNuvoDeviceManager::RefreshAppList()
{
    if (m_activeAppIndex >= 0)
        return;
    if (!m_device->Connected()) {
        GlobalLogger()->Error(
            qz::_("Geräteeinstellungen von \"%s\" sollen gelesen werden. Gerät ist aber nicht verbunden!"),
            qz::Args(m_device->DeviceName()));
        return;
    }
    TNuvoApps* apps = m_device->Apps();
    apps->ClearApps();
    const int n = listCount(Send(QStringLiteral("SYST:APPS:COUNt?")), "SYST:APPS");
    for (int i = 0; i < n; ++i) {
        const QString app = QStringLiteral("SYST:APPS%1:").arg(i);
        const QString version = f0(Send(app + QLatin1String("VERSion?")));
        const int mainVersion = toInt(f0(Send(app + QLatin1String("MAINversion?"))), 0);
        const QString id = f0(Send(app + QLatin1String("ID?")));
        const QString name = f0(Send(app + QLatin1String("NAME?")));
        // AddApp may return null; that app is then left out, and positions in the list no longer
        // match the device's numbers. This is why the active app is looked up by its ID at the end
        // and not by an index.
        if (TNuvoApp* a = apps->AddApp(id, mainVersion, -1)) {
            a->SetName(name);
            a->SetDescription(f0(Send(app + QLatin1String("DESC?"))));
            a->SetVersion(toInt(version, 0));
            a->SetID(id);
        }
    }
    SetActiveAppIndex(apps->IndexOfAppID(f0(Send(QString::fromLatin1(devices::kActiveAppQuery)))));
}

bool TNuvoDeviceManager::ReadWANStatusInfos()
{
    // Cleared before the query, so that an exception in Send does not leave an old status marked
    // as available.
    m_wanStatus->Available = false;
    return ParseWANStatus(Send(QStringLiteral("SYSTem:COMMunicate:NETwork:WAN:STATUS?")), *m_wanStatus);
}

// Turns the device's status reply into fields. The result tells whether a JSON object was read,
// while Available tells whether the device sent any status at all: "OK" or a blank reply gives
// false for both, but text that is not valid JSON gives Available true and the result false.
bool TNuvoDeviceManager::ParseWANStatus(const QString& reply, TNuvoWanStatusInfos& into)
{
    into.Available = false;
    QString text = reply;
    // The JSON arrives as a quoted, escaped string. Removing the backslashes and then the outer
    // quotes turns "{\"rssi\":-71}" into {"rssi":-71}, which the parser accepts.
    text.remove(QLatin1Char('\\'));
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    if (text.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0 || text.trimmed().isEmpty())
        return false;
    into.Available = true;
    // The last argument switches parse exceptions off; bad input yields a discarded value, which
    // the next line tests.
    const nlohmann::json j = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return false;
    // A key the device left out keeps its value; the rest of the status is read all the same.
    auto textOf = [&](const char* key, QString& out) {
        // This test has to come first: operator[] on a const JSON object requires that the key
        // exists.
        if (!j.contains(key))
            return false;
        const auto& v = j[key];
        // Strings are taken without their quotes and other types as their JSON text, so -71 and
        // "-71" both arrive as the text -71. The replace handler keeps dump from throwing on
        // invalid UTF-8.
        out = v.is_string() ? QString::fromStdString(v.get<std::string>())
                            : QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return true;
    };
    QString s;
    if (textOf("network", s))
        into.NetworkType = s;
    if (j.contains("connected"))
        into.Connected = j["connected"].is_boolean() ? j["connected"].get<bool>() : j["connected"] == 1;
    if (textOf("level", s))
        into.Level = s;
    const std::pair<const char*, int*> numbers[] = { { "rssi", &into.RSSI }, { "cellid", &into.CellID },
        { "lac", &into.Lac }, { "mcc", &into.MCC }, { "mnc", &into.MNC } };
    for (const auto& [key, target] : numbers) {
        if (!textOf(key, s))
            continue;
        // Text that is not a whole decimal number leaves the field as it was, and the remaining
        // numbers are still read.
        bool ok = false;
        const int v = s.toInt(&ok);
        if (ok)
            *target = v;
    }
    if (textOf("iccid", s))
        into.ICCID = s;
    return true;
}

// Refreshes only the two values that change while the device runs, without a full reading. It
// depends on m_ntpSupport as the last reading set it.
bool TNuvoDeviceManager::GetNTPServerStatus()
{
    if (!m_device->Connected() || !m_ntpSupport)
        return false;
    m_ntpStatus = f0(Send(QStringLiteral("SYSTEM:COMMUNICATE:NETWORK:TIMESERVER:SYNC?"))) == QLatin1String("1");
    m_ntpStatusText = Send(QStringLiteral("SYSTEM:COMMUNICATE:NETWORK:TIMESERVER:STATUS?"));
    return true;
}

// Fills the given list with one item per target, in the device's order, so that an item's position
// is the number used in later CLOUD commands. After an exception the list may hold only the
// targets read so far.
bool TNuvoDeviceManager::ReadCloudSettings(TNuvoCloudItems& items)
{
    try {
        const int n = listCount(TqzSCPI::Dequote(Send(QStringLiteral("CLOUD:COUNT?"))), "CLOUD");
        // Cleared only once the count has been received: if that query throws, the previous items
        // stay.
        items.Clear();
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<TNuvoCloudItem>();
            // The plain pointer is taken before the move, because the list owns the item
            // afterwards and item itself is null.
            TNuvoCloudItem* c = item.get();
            items.Add(std::move(item));
            c->SetServerURL(TqzSCPI::Dequote(Send(QStringLiteral("CLOUD%1:URL?").arg(i))));
            c->SetInterval(toInt(TqzSCPI::Dequote(Send(QStringLiteral("CLOUD%1:INTerval?").arg(i))), 2));
            // Only these three words change the status. With any other reply the item keeps the
            // status it was created with.
            const QString status = TqzSCPI::Dequote(Send(QStringLiteral("CLOUD%1:STATUS?").arg(i)));
            if (status.compare(QLatin1String("DELETED"), Qt::CaseInsensitive) == 0)
                c->SetStatus(qzDevices::DELETED);
            else if (status.compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0)
                c->SetStatus(qzDevices::OK);
            else if (status.compare(QLatin1String("ERR"), Qt::CaseInsensitive) == 0)
                c->SetStatus(qzDevices::ERROR);
        }
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

bool TNuvoDeviceManager::WriteSettings()
{
    if (!m_device->Connected())
        return false;
    try {
        return writeSettings();
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Fehler beim Schreiben des Gerätemanagers: %s"), qz::Args(qz::exceptionMessage(e)));
        return false;
    }
}

// A trial run of the checks in writeSettings, made for its exceptions; the results are ignored.
// Since an invalid entry throws here, the device is not left with half of the new settings.
// Warnings are off because writeSettings repeats the checks and logs them then. A text value newly
// added to writeSettings should be checked here too.
void TNuvoDeviceManager::checkUnquotedValues() const
{
    using namespace qz::scpi;
    textCarried(QStringLiteral("NAME"), m_device->DeviceName(), false, qz::_("Gerätename"), false);
    textCarried(QStringLiteral("APN"), m_wanAPN, false, qz::_("WAN-APN"), false);
    textCarried(QStringLiteral("PHONE"), m_wanPhone, false, qz::_("WAN-Rufnummer"), false);
    textCarried(QStringLiteral("USERNAME"), m_wanUsername, false, qz::_("WAN-Benutzername"), false);
    textCarried(QStringLiteral("PASSWORD"), m_wanPassword.plain(), false, qz::_("WAN-Passwort"), false);
    for (int i = 0; i < m_adapters->Count(); ++i)
        if (Adapter(i)->AdapterType != QLatin1String("WAN"))
            adapterWritten(i, false);
    wlanListWritten(false);
    if (MajorVersion() > 5) {
        requireKeyword(m_clock->ClockSourceString(), wordList(devices::kClockSources), qz::_("Zeitquelle der Uhr"));
        textCarried(QStringLiteral("NTP:HOSTname"), m_clock->NTPHostname(), false, qz::_("NTP-Server"), false);
    }
    if (m_supportSSH)
        textCarried(QStringLiteral("SERVICE:HOST"), m_sshInfo->Host, true, qz::_("Service-Host"), false);
    // With the hotspot off its texts are not sent, so an invalid one must not stop the rest of the
    // write.
    if (m_supportHotSpot && m_hotSpot->Active) {
        textCarried(QStringLiteral("HOTspot:SSID"), m_hotSpot->SSID, true, qz::_("Hotspot-SSID"), false);
        textCarried(QStringLiteral("HOTspot:PASSword"), m_hotSpot->Password, true, qz::_("Hotspot-Passwort"), false);
    }
    if (m_vlanSupported)
        checkVlanValues();
}

// The VLAN values are checked only while VLAN is on, for only then are they sent. Any invalid one
// throws. It is shared by the trial run and by WriteVlanSettings, which can be called by itself.
void TNuvoDeviceManager::checkVlanValues() const
{
    if (!m_vlanEnabled)
        return;
    qz::scpi::requireIPv4Address(m_vlanIP, qz::_("VLAN-IP-Adresse"));
    requireGateway(m_vlanGateway, qz::_("VLAN-Gateway"));
    qz::scpi::requireIPv4Address(m_vlanNetmask, qz::_("VLAN-Netzmaske"));
    qz::scpi::requirePlainName(m_vlanDev, qz::_("VLAN-Adapter"));
}

// Sends the settings group by group, then has the device save its network configuration, and
// writes the cloud targets last. False means that the save failed; trouble with the VLAN, time
// server or cloud settings is logged and does not alter the result.
bool TNuvoDeviceManager::writeSettings()
{
    checkUnquotedValues(); // before anything is sent
    const QString net = QStringLiteral("SYSTem:COMMunicate:NETwork:");
    using qz::scpi::plainQuoted;
    // Sends the quoted (or bare) text unless it is left out (see textCarried).
    auto sendText
        = [&](const QString& command, const QString& key, const QString& value, bool bare, const QString& what) {
              if (textCarried(key, value, bare, what, true))
                  Send(command, qz::Args(bare ? value : plainQuoted(value)));
          };
    // The comment is sent escaped, so it needs no check for quotable text. Only an "ERR" that came
    // from the device and was left alone is held back; the call in the else branch then does no
    // more than log the warning.
    if (changedSinceRead(QStringLiteral("COMMENT"), m_device->DeviceComment())
        || m_device->DeviceComment() != QLatin1String("ERR"))
        Send(QStringLiteral("SYSTem:COMMENT %s"), qz::Args(q(m_device->DeviceComment().trimmed())));
    else
        textCarried(QStringLiteral("COMMENT"), m_device->DeviceComment(), false, qz::_("Kommentar"), true);
    sendText(
        QStringLiteral("SYSTem:NAME %s"), QStringLiteral("NAME"), m_device->DeviceName(), false, qz::_("Gerätename"));
    Send(net + (m_wanEnable ? QLatin1String("WAN:ENABLE 1") : QLatin1String("WAN:ENABLE 0")));
    sendText(net + QLatin1String("WANSETTINGS:APN %s"), QStringLiteral("APN"), m_wanAPN, false, qz::_("WAN-APN"));
    sendText(net + QLatin1String("WANSETTINGS:PHONE %s"), QStringLiteral("PHONE"), m_wanPhone, false,
        qz::_("WAN-Rufnummer"));
    sendText(net + QLatin1String("WANSETTINGS:USERNAME %s"), QStringLiteral("USERNAME"), m_wanUsername, false,
        qz::_("WAN-Benutzername"));
    sendText(net + QLatin1String("WANSETTINGS:PASSWORD %s"), QStringLiteral("PASSWORD"), m_wanPassword.plain(), false,
        qz::_("WAN-Passwort"));
    for (int i = 0; i < m_adapters->Count(); ++i) {
        const TNuvoAdapterItem* a = Adapter(i);
        // A skipped adapter keeps its place in the list, so the adapters after it still use their
        // own DEVice numbers.
        if (a->AdapterType == QLatin1String("WAN") || !adapterWritten(i, true))
            continue;
        const QString dev = net + QStringLiteral("DEVice%1:").arg(i);
        Send(dev + QLatin1String("IP %s"), qz::Args(a->IP()));
        Send(dev + QLatin1String("MASK %s"), qz::Args(a->Mask()));
        if (!a->Gateway.isEmpty() && a->Gateway != QLatin1String("0.0.0.0"))
            Send(dev + QLatin1String("GATE %s"), qz::Args(a->Gateway));
        Send(dev + QLatin1String("DHCP %d"), qz::Args(a->DHCP ? 1 : 0));
        Send(dev + QLatin1String("ENable %d"), qz::Args(a->Active ? 1 : 0));
    }
    // The check comes before AP:DELEteall, since after that command the device's own list could
    // not be kept any more. ADD comes first for each network so that the entry exists when its
    // other values are set.
    if (wlanListWritten(true)) {
        Send(net + QLatin1String("AP:DELEteall"));
        for (int i = 0; i < m_wlanList->Count(); ++i) {
            const TNuvoWLANItem* w = WLAN(i);
            const QString ap = net + QStringLiteral("AP%1:").arg(i);
            Send(ap + QLatin1String("ADD %s"), qz::Args(plainQuoted(w->SSID)));
            Send(ap + QLatin1String("ENCryption %s"), qz::Args(w->Encryption));
            Send(ap + QLatin1String("KEY %s"), qz::Args(plainQuoted(w->Password)));
            Send(ap + QLatin1String("HIDdenssid %d"), qz::Args(w->Hidden ? 1 : 0));
        }
    }
    if (MajorVersion() > 5) {
        Send(QStringLiteral("SYSTem:CLOCK:SOURCE %s"), qz::Args(m_clock->ClockSourceString()));
        Send(QStringLiteral("SYSTem:CLOCK:NTP:INTerval %d"), qz::Args(m_clock->NTPInterval()));
        sendText(QStringLiteral("SYSTem:CLOCK:NTP:HOSTname %s"), QStringLiteral("NTP:HOSTname"), m_clock->NTPHostname(),
            false, qz::_("NTP-Server"));
    }
    if (m_supportSSH) {
        sendText(QStringLiteral("SYSTem:SERVICE:HOST %s"), QStringLiteral("SERVICE:HOST"), m_sshInfo->Host, true,
            qz::_("Service-Host"));
        Send(QStringLiteral("SYSTem:SERVICE:PORT %d"), qz::Args(m_sshInfo->Port));
    }
    if (m_supportHotSpot) {
        const QString hs = net + QLatin1String("HOTspot:");
        // The channel, SSID and password go out only for an active hotspot. Switching it off sends
        // the one ENAble command.
        if (m_hotSpot->Active) {
            Send(hs + QLatin1String("ENAble %s"), qz::Args(QStringLiteral("TRUE")));
            Send(hs + QLatin1String("CHANnel %d"), qz::Args(m_hotSpot->Channel));
            sendText(hs + QLatin1String("SSID %s"), QStringLiteral("HOTspot:SSID"), m_hotSpot->SSID, true,
                qz::_("Hotspot-SSID"));
            sendText(hs + QLatin1String("PASSword %s"), QStringLiteral("HOTspot:PASSword"), m_hotSpot->Password, true,
                qz::_("Hotspot-Passwort"));
        } else {
            Send(hs + QLatin1String("ENAble %s"), qz::Args(QStringLiteral("FALSE")));
        }
    }
    if (m_vlanSupported)
        WriteVlanSettings();
    if (m_ntpSupport
        && !SendChecked(QStringLiteral("SYSTEM:COMMUNICATE:NETWORK:TIMESERVER:ENABLE %s"),
            qz::Args(m_ntpActive ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))))
        GlobalLogger()->Error(qz::_("NTP Server Einstellung konnte nicht gespeichert werden!"));
    // An unanswered save (time-out, lost connection) failed as much as an "ERR".
    const QString saved = Send(net + QLatin1String("SAVE"));
    // LastReplyComplete() refers to the most recent command, so no other command may be sent
    // between SAVE and this test.
    if (!m_device->SCPIClient()->LastReplyComplete() || saved.contains(QLatin1String("ERR"))) {
        GlobalLogger()->Error(qz::_("Netzwerkkonfiguration konnte nicht gespeichert werden!"));
        return false;
    }
    if (m_cloudSupport)
        WriteCloudSettings();
    return true;
}

// Checks and sends the VLAN group. An invalid value is logged and gives false before the first
// command. After that the result stands for the ENABLE command alone; a later command that fails
// is logged, and the ones after it are still sent.
bool TNuvoDeviceManager::WriteVlanSettings()
{
    if (!m_vlanSupported)
        return false;
    try {
        checkVlanValues();
    } catch (const qz::Exception& e) {
        GlobalLogger()->Error(e.message());
        return false;
    }
    const QString vlan = QStringLiteral("SYST:COMM:NET:VLAN:");
    const bool result = SendChecked(
        vlan + QLatin1String("ENABLE %s"), qz::Args(m_vlanEnabled ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
    if (!result)
        GlobalLogger()->Error(qz::_("VLAN:Enable Einstellung konnte nicht gespeichert werden!"));
    // For a VLAN that is off, ENABLE FALSE is all that is sent; the addresses were not checked in
    // that case either.
    if (!m_vlanEnabled)
        return result;
    if (!SendChecked(vlan + QLatin1String("IP %s"), qz::Args(m_vlanIP)))
        GlobalLogger()->Error(qz::_("VLAN:IP Einstellung konnte nicht gespeichert werden!"));
    if (!SendChecked(vlan + QLatin1String("GATEWAY  %s"), qz::Args(m_vlanGateway)))
        GlobalLogger()->Error(qz::_("VLAN:GATEWAY  Einstellung konnte nicht gespeichert werden!"));
    if (!SendChecked(vlan + QLatin1String("NETMASK %s"), qz::Args(m_vlanNetmask)))
        GlobalLogger()->Error(qz::_("VLAN:NETMASK Einstellung konnte nicht gespeichert werden!"));
    if (!SendChecked(vlan + QLatin1String("ID %d"), qz::Args(m_vlanID)))
        GlobalLogger()->Error(qz::_("VLAN:ID Einstellung konnte nicht gespeichert werden!"));
    if (!SendChecked(vlan + QLatin1String("DEV %s"), qz::Args(m_vlanDev)))
        GlobalLogger()->Error(qz::_("VLAN:DEV Einstellung konnte nicht gespeichert werden!"));
    return result;
}

// Sends only the differences, chosen by each item's status. With item 0 deleted, item 1 edited and
// item 2 deleted, the order is CLOUD1:URL, CLOUD1:INTerval, CLOUD2:DELETE, CLOUD0:DELETE. A failed
// command makes the result false but does not stop the others. The items keep their status;
// ReadCloudSettings builds the list anew from the device.
bool TNuvoDeviceManager::WriteCloudSettings()
{
    bool ok = true;
    const int n = m_cloudItems->Count();
    // Edits first, while every index still names the target it was read as.
    for (int i = 0; i < n; ++i) {
        const TNuvoCloudItem* c = m_cloudItems->Items(i);
        if (c->Status() != qzDevices::EDITED)
            continue;
        // An address that cannot be sent also holds back the interval, so the target stays wholly
        // as it is on the device.
        if (!cloudUrlCarried(c->ServerURL())) {
            ok = false;
            continue;
        }
        const QString url = qz::Format(QStringLiteral("CLOUD%d:URL %s"), i, qz::scpi::plainQuoted(c->ServerURL()));
        const bool urlOk = !TqzSCPI::IsError(Send(url));
        logCloud(urlOk, url + (urlOk ? QLatin1String(" OK!") : QLatin1String(" failed!")));
        const QString interval = qz::Format(QStringLiteral("CLOUD%d:INTerval %d"), i, c->Interval());
        const bool intervalOk = !TqzSCPI::IsError(Send(interval));
        logCloud(intervalOk, interval + (intervalOk ? QLatin1String(" OK!") : QLatin1String(" failed!")));
        ok = ok && urlOk && intervalOk;
    }
    // Deletions from the highest index down: one that renumbers the rest leaves lower ones alone.
    for (int i = n - 1; i >= 0; --i) {
        const TNuvoCloudItem* c = m_cloudItems->Items(i);
        if (c->Status() != qzDevices::DELETED)
            continue;
        const QString cmd = qz::Format(QStringLiteral("CLOUD%d:DELETE TRUE"), i);
        const bool done = !TqzSCPI::IsError(Send(cmd));
        logCloud(done, cmd + (done ? QLatin1String(" OK: ") : QLatin1String(" failed! ")) + c->ServerURL());
        ok = ok && done;
        qz::net::responsiveDelay(devices::kCloudCommandPauseMs);
    }
    // Additions carry no index and come last, so they cannot shift the numbers that the edits and
    // deletions above rely on.
    for (int i = 0; i < n; ++i) {
        const TNuvoCloudItem* c = m_cloudItems->Items(i);
        if (c->Status() != qzDevices::ADDED)
            continue;
        if (!cloudUrlCarried(c->ServerURL())) {
            ok = false;
            continue;
        }
        const QString cmd
            = qz::Format(QStringLiteral("CLOUD:ADD %s,%d"), qz::scpi::plainQuoted(c->ServerURL()), c->Interval());
        const bool done = !TqzSCPI::IsError(Send(cmd));
        logCloud(done, cmd + (done ? QLatin1String(" OK!") : QLatin1String(" failed!")));
        ok = ok && done;
        qz::net::responsiveDelay(devices::kCloudCommandPauseMs);
    }
    return ok;
}

// Sends the separate store command. WriteSettings does not call it, so a caller who wants both has
// to call both.
bool TNuvoDeviceManager::StoreSettings()
{
    if (!m_device->Connected())
        return false;
    try {
        return SendChecked(QString::fromLatin1(devices::kStoreDeviceSettings));
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::_("Fehler beim Schreiben des Gerätemanagers: %s"), qz::Args(qz::exceptionMessage(e)));
        return false;
    }
}

// Sends the LAN settings as a datagram through the device list's broadcaster, so it needs the
// owning list but no open SCPI connection. Unlike WriteSettings it does not catch exceptions: an
// invalid serial number or address throws to the caller, before anything is sent.
bool TNuvoDeviceManager::WriteLANSettingsUDP(const QString& ip, const QString& mask, const QString& gateway, bool dhcp)
{
    TNuvoDevices* list = m_device->Owner();
    if (!list)
        return false;
    // The datagram's fields are separated by commas: each value is checked before it is sent.
    qz::scpi::requirePlainName(m_device->Serialnumber(), qz::_("Seriennummer"));
    qz::scpi::requireIPv4Address(ip, qz::_("IP-Adresse"));
    qz::scpi::requireIPv4Address(mask, qz::_("Netzwerkmaske"));
    requireGateway(gateway, qz::_("Gateway"));
    const QString text = qz::discovery::LanConfigText(m_device->Serialnumber(), ip, mask, gateway, dhcp);
    return qz::discovery::SendLanConfig(*list->UDPBroadcaster(), text, m_lanWaitMs);
}

// ---------------------------------------------------------------------------------------------
// Version facts

QString TNuvoDeviceManager::Version() const
{
    if (!m_device->Connected())
        return {};
    const QString v = versionValue(m_versionInfo, QStringLiteral("devicemanager"));
    qsizetype n = 0;
    while (n < v.size() && (v[n].isDigit() || v[n] == QLatin1Char('.')))
        ++n;
    return v.left(n);
}

// Fills all four numbers in every case: "6.2" gives 6, 2, 0, 0, and an empty version gives four
// zeros.
void TNuvoDeviceManager::GetVersionInfo(int& major, int& minor, int& release, int& build) const
{
    const QStringList parts = Version().split(QLatin1Char('.'));
    int* out[4] = { &major, &minor, &release, &build };
    for (int i = 0; i < 4; ++i)
        *out[i] = i < parts.size() ? toInt(parts[i], 0) : 0;
}

// Worked out anew from the version lines at each call. It is 0 without a connection, which turns
// off the steps that need a higher version.
int TNuvoDeviceManager::MajorVersion() const
{
    int a, b, c, d;
    GetVersionInfo(a, b, c, d);
    return a;
}

int TNuvoDeviceManager::MinorVersion() const
{
    int a, b, c, d;
    GetVersionInfo(a, b, c, d);
    return b;
}

// Finds the number in the "yocto-" part of the bsp line. For "image/yocto-3.1.2 (abc)-r5" the
// second part is split at the hyphens; "yocto" is not numeric, and "3.1.2 (abc)" is cut at the
// blank and gives "3.1.2". If nothing fits, the result is "0.0.0", so callers always get a text.
// Unlike Version() it does not ask for a connection.
QString TNuvoDeviceManager::BspVersion() const
{
    const QString bsp = versionValue(m_versionInfo, QStringLiteral("bsp")).trimmed();
    const QString none = QStringLiteral("0.0.0");
    if (bsp.isEmpty())
        return none;
    for (const QString& part : bsp.split(QLatin1Char('/'))) {
        if (!part.startsWith(QLatin1String("yocto-")))
            continue;
        for (QString piece : part.split(QLatin1Char('-'))) {
            piece = piece.trimmed();
            const qsizetype blank = piece.indexOf(QLatin1Char(' '));
            if (blank >= 0)
                piece = piece.left(blank);
            const bool numeric = !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
                return c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
            });
            if (numeric)
                return piece;
        }
    }
    return none;
}

int TNuvoDeviceManager::BspMajorVersion() const
{
    const QString v = BspVersion();
    return !v.isEmpty() && v[0].isDigit() ? v[0].digitValue() : 0;
}

// Derives the type from the hwid lines of the version reply, matching lower-case words only. An
// hwid line without a known word does not end the search; GENERIC is the answer when no line fits.
ENuvoDeviceTypes TNuvoDeviceManager::DeviceType() const
{
    for (const QString& line : m_versionInfo) {
        if (!line.startsWith(QLatin1String("hwid")))
            continue;
        if (line.contains(QLatin1String("brastel")))
            return qzDevices::BRASTEL;
        if (line.contains(QLatin1String("taskel")))
            return qzDevices::TASKEL;
        // Must stay ahead of the next test: a line with "roviks" also contains "rovik" and would
        // otherwise be reported as ROVIK.
        if (line.contains(QLatin1String("roviks")))
            return qzDevices::ROVIK_S;
        if (line.contains(QLatin1String("rovik")))
            return qzDevices::ROVIK;
    }
    return qzDevices::GENERIC;
}
