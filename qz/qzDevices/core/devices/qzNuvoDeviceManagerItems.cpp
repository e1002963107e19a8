/*
 * Supplies the defaults and device queries behind the manager's companion objects. The clock keeps
 * its source, interval and host in memory, while date, time, status and sync are asked of the
 * device at each call through the owning manager's Send. The default hotspot passphrase is one
 * value for the whole process, copied into a hotspot object when it is constructed.
 */
#include "qz/qzDevices/core/devices/qzNuvoDeviceManagerItems.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QDateTime>

#include <iterator>

namespace {

QString& hotSpotPassword()
{
    static QString pw = QString::fromLatin1(devices::kDefaultHotSpotPassword);
    return pw;
}

} // namespace

namespace devices {

QString DefaultHotSpotPassword()
{
    return hotSpotPassword();
}

// Reaches only hotspot objects constructed afterwards; existing ones keep the passphrase they
// copied.
void SetDefaultHotSpotPassword(const QString& v)
{
    hotSpotPassword() = v;
}

} // namespace devices

void TNuvoAdapterItem::SetMask(const QString& v)
{
    m_mask = v.isEmpty() ? QStringLiteral("0.0.0.0") : v;
}

void TNuvoAdapterItem::SetIP(const QString& v)
{
    m_ip = v.isEmpty() ? QStringLiteral("0.0.0.0") : v;
}

TNuvoHotSpot::TNuvoHotSpot(QObject* parent)
    : TPersistent(parent)
    , SSID(QString::fromLatin1(devices::kDefaultHotSpotSSID))
    , Password(devices::DefaultHotSpotPassword())
{
}

TNuvoDeviceManagerClock::TNuvoDeviceManagerClock(TNuvoDeviceManager* owner, QObject* parent)
    : TPersistent(parent)
    , m_owner(owner)
{
}

QString TNuvoDeviceManagerClock::ClockSourceString() const
{
    // The enum value is the index into kClockSources, here and in SetClockSourceString, so the
    // order of the table and of TNuvoClockType must stay the same.
    return QString::fromLatin1(devices::kClockSources[int(m_source)]);
}

void TNuvoDeviceManagerClock::SetClockSourceString(const QString& v)
{
    for (int i = 0; i < int(std::size(devices::kClockSources)); ++i)
        if (v.compare(QLatin1String(devices::kClockSources[i]), Qt::CaseInsensitive) == 0)
            m_source = TNuvoClockType(i);
}

QString TNuvoDeviceManagerClock::query(const char* command)
{
    if (!m_owner->Device()->Connected())
        return qz::_("Gerät nicht verbunden!");
    return m_owner->Send(QString::fromLatin1(command));
}

QString TNuvoDeviceManagerClock::Date()
{
    return query("SYST:DATE?");
}

QString TNuvoDeviceManagerClock::Time()
{
    return query("SYST:Time?");
}

QString TNuvoDeviceManagerClock::GetStatus()
{
    return query("SYST:CLOCK:STATUS?");
}

bool TNuvoDeviceManagerClock::GetSync()
{
    // Nothing is sent while disconnected, and a reply that is no number counts as 0, so both cases
    // give false.
    return m_owner->Device()->Connected()
        && TqzSCPI::StrToIntDef(m_owner->Send(QStringLiteral("SYST:CLOCK:SYNC?")), 0) == 1;
}

void TNuvoDeviceManagerClock::SetActualPCDateTime()
{
    if (!m_owner->Device()->Connected())
        return;
    // One reading serves both commands. With two readings around midnight UTC, the date of the old
    // day could be sent with the time 00:00:00.
    const QDateTime utc = QDateTime::currentDateTime().toUTC();
    m_owner->Send(
        QStringLiteral("SYSTem:DATE %d, %d, %d"), qz::Args(utc.date().year(), utc.date().month(), utc.date().day()));
    m_owner->Send(QStringLiteral("SYSTem:TIME %d, %d, %d"),
        qz::Args(utc.time().hour(), utc.time().minute(), utc.time().second()));
}
