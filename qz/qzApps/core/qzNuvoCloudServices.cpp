/*
 * Keeps a fixed set of items in step with the device's target list, where an item's position is
 * the index used in the commands. Reading fills the items and marks them clean; the setters mark
 * them modified, and Write picks its work from the modified, new and activated flags. Write sends
 * edits, deletions and additions in this order and reads the list again once indexes may have
 * moved. Addresses are checked before any command of their item goes out.
 */
#include "qz/qzApps/core/qzNuvoCloudServices.h"

#include "base/qzDebugLog.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

TNuvoCloudServiceItem::TNuvoCloudServiceItem(QObject* parent)
    : TCollectionItem(parent)
{
}

QString TNuvoCloudServiceItem::ServerAddr() const
{
    DebugLog(qz::Format(QStringLiteral("GetServerURL(%d)=%s"), Index(), m_serverAddr));
    return m_serverAddr;
}

// An equal address leaves the item clean, unlike the other value setters, which mark it modified
// even when nothing changes.
void TNuvoCloudServiceItem::SetServerAddr(const QString& v)
{
    DebugLog(qz::Format(QStringLiteral("SetServerURL(%d)=%s - Aktueller Wert=%s"), Index(), v, m_serverAddr));
    if (v == m_serverAddr)
        return;
    m_serverAddr = v;
    DebugLog(qz::Format(QStringLiteral("SetServerURL(%d) Neuer Wert =%s"), Index(), v));
    m_modified = true;
}

void TNuvoCloudServiceItem::SetLifeInterval(int v)
{
    m_lifeInterval = v;
    m_modified = true;
}

// Write never sends the status itself, but the modified mark makes it send an active target's
// interval and address again.
void TNuvoCloudServiceItem::SetStatus(const QString& v)
{
    m_status = v;
    m_modified = true;
}

void TNuvoCloudServiceItem::SetActivated(bool v)
{
    m_activated = v;
    m_modified = true;
}

void TNuvoCloudServiceItem::Reset()
{
    // Set directly, not through SetServerAddr, so no change is traced or marked.
    m_serverAddr.clear();
    m_lifeInterval = 1;
    m_status = QStringLiteral("UNKNOWN");
    m_activated = false;
    m_isNew = true;
    m_modified = false;
}

void TNuvoCloudServiceItem::SetRead(int lifeInterval, const QString& addr, const QString& status)
{
    m_lifeInterval = lifeInterval;
    SetServerAddr(addr);
    m_status = status;
    // The activated flag is derived from the status: "DELETED", in exactly this spelling, gives an
    // inactive item, any other text an active one.
    m_activated = status != QLatin1String("DELETED");
    m_isNew = false;
    // Must come after SetServerAddr, which marks the item modified when the address differs;
    // otherwise the next Write would send back what was just read.
    m_modified = false;
}

TNuvoCloudServices::TNuvoCloudServices(QObject* parent)
    : TCollection(factoryOf<TNuvoCloudServiceItem>(), parent)
{
    // The items exist from the start, so ReadFrom and Write work on positions and never add or
    // remove any.
    for (int i = 0; i < kCount; ++i)
        TCollection::Add();
}

TNuvoCloudServiceItem* TNuvoCloudServices::Items(int index) const
{
    // The cast relies on the factory given to the constructor, which creates items of this type.
    return static_cast<TNuvoCloudServiceItem*>(TCollection::Items(index));
}

void TNuvoCloudServices::Read(TqzNuvoTCPClient& client)
{
    ReadFrom([&client](const QString& query) { return client.Send(query); });
}

void TNuvoCloudServices::ReadFrom(const std::function<QString(const QString& query)>& ask)
{
    // A reply that is no number counts as 0, which resets all items.
    const int n = TqzSCPI::StrToIntDef(TqzSCPI::GetField(ask(QStringLiteral("CLOUD:COUNt?")), 0), 0);
    // Checked before the first item is touched, so the exception leaves the items as they were.
    if (n > Count())
        throw EDezOdiConfig(
            qz::Format(qz::_("Das Gerät meldet %d Cloud-Ziele; gelesen werden können höchstens %d."), n, Count()));
    // Edits not yet written are lost here, as each item is overwritten or reset. With n = 2, items
    // 0 and 1 are queried and 2 to 4 reset.
    for (int i = 0; i < Count(); ++i) {
        TNuvoCloudServiceItem* item = Items(i);
        if (i >= n) {
            item->Reset();
            continue;
        }
        const int interval
            = TqzSCPI::StrToIntDef(TqzSCPI::GetField(ask(qz::Format(QStringLiteral("CLOUD%d:INTerval?"), i)), 0), 1);
        const QString url = TqzSCPI::GetField(ask(qz::Format(QStringLiteral("CLOUD%d:URL?"), i)), 0);
        const QString status = TqzSCPI::GetField(ask(qz::Format(QStringLiteral("CLOUD%d:STATUS?"), i)), 0);
        item->SetRead(interval, url, status);
    }
}

// The index counts from 0 in the command but from 1 in the message: index 0 gives "CLOUD0:URL ..."
// and is reported as service 1.
QString CloudUrlCommand(int index, const QString& address)
{
    if (qz::scpi::isBareText(address))
        return qz::Format(QStringLiteral("CLOUD%d:URL %s"), index, address);
    GlobalLogger()->Error(qz::_("Die Server-Adresse des Cloud-Dienstes %d enthält Leerzeichen, Kommas, "
                                "Anführungszeichen oder Steuerzeichen und wird nicht gesendet."),
        qz::Args(index + 1));
    return {};
}

namespace {

// The address quoted for the device, or empty (logged) when it cannot travel.
QString quotedAddress(const QString& url)
{
    if (qz::scpi::isQuotableText(url))
        return TqzSCPI::Quoted(url);
    GlobalLogger()->Error(qz::_("Die Server-Adresse \"%s\" kann nicht an das Gerät übertragen werden."),
        qz::Args(TqzSCPI::StringToStrEscaped(url)));
    return {};
}

} // namespace

// An item that is new and not activated matches none of the three passes, so nothing is sent for
// it. A failure does not stop the other items; it only makes the result false.
bool TNuvoCloudServices::Write(TqzNuvoTCPClient& client)
{
    bool ok = true;
    bool listChanged = false;
    const auto send = [&](const QString& cmd) {
        const bool done = client.SendChecked(cmd);
        if (!done)
            GlobalLogger()->Error(cmd + QLatin1String(" failed!"));
        return done;
    };
    // Targets read from the device and still active: edited in place.
    for (int i = 0; i < Count(); ++i) {
        TNuvoCloudServiceItem* item = Items(i);
        if (!item->Modified() || item->IsNew() || !item->Activated())
            continue;
        // Built before the first send, so a refused address leaves the target on the device
        // untouched.
        const QString urlCommand = CloudUrlCommand(i, item->ServerAddr());
        if (urlCommand.isEmpty()) {
            ok = false;
            continue;
        }
        bool done = send(qz::Format(QStringLiteral("CLOUD%d:DELETE FALSE"), i));
        // The send stands left of && so that it runs even if an earlier command failed.
        done = send(qz::Format(QStringLiteral("CLOUD%d:INTerval %d"), i, item->LifeInterval())) && done;
        done = send(urlCommand) && done;
        // After a partial failure the item stays modified and the next Write repeats all three
        // commands, unless the read at the end replaces its values.
        if (done)
            item->SetModified(false);
        ok = ok && done;
    }
    // Deactivated targets of the device, from the highest index down.
    for (int i = Count() - 1; i >= 0; --i) {
        TNuvoCloudServiceItem* item = Items(i);
        if (!item->Modified() || item->IsNew() || item->Activated())
            continue;
        const bool done = send(qz::Format(QStringLiteral("CLOUD%d:DELETE TRUE"), i));
        listChanged = listChanged || done;
        ok = ok && done;
    }
    // New active targets: added at the end of the device's list.
    for (int i = 0; i < Count(); ++i) {
        TNuvoCloudServiceItem* item = Items(i);
        if (!item->Modified() || !item->IsNew() || !item->Activated())
            continue;
        const QString url = quotedAddress(item->ServerAddr());
        if (url.isEmpty()) {
            ok = false;
            continue;
        }
        const bool done = send(qz::Format(QStringLiteral("CLOUD:ADD %s, %d"), url, item->LifeInterval()));
        if (done) {
            // Cleared at once, so that the target is not added twice if the read below raises.
            item->SetIsNew(false);
            item->SetModified(false);
        }
        listChanged = listChanged || done;
        ok = ok && done;
    }
    // The device renumbered its list: take its indexes again.
    if (listChanged)
        Read(client);
    return ok;
}
