/*
 * Exchanges an app's server communication settings with the device as SCOM commands. Reading and
 * writing both begin with a probe and skip these commands when it fails, with the client's error
 * logging lowered meanwhile. Login and password take no part in this exchange. The default server
 * address is one string shared by the whole program, which a cloud item copies when it is
 * constructed, so a later change does not reach existing items.
 */
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesConsts.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiArgs.h"

namespace {

// Lowers the error logging of a client for a scope (probes that may fail quietly).
class QuietErrors {
public:
    explicit QuietErrors(TqzNuvoTCPClient& c)
        : m_client(c)
        , m_saved(c.SCPIErrorLogbookLevel())
    {
        // The initializer list has already saved the old level, which the destructor restores on
        // every way out of the scope, early returns included.
        c.SetSCPIErrorLogbookLevel(lml_debuglowest);
    }
    ~QuietErrors() { m_client.SetSCPIErrorLogbookLevel(m_saved); }
    // A copy would restore the level a second time, at the end of its own life.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    TqzNuvoTCPClient& m_client;
    TqzLogMessageLevel m_saved;
};

QString& defaultCloudUrl()
{
    // Created on first use, so it is ready even for code that runs during static initialization.
    static QString url;
    return url;
}

} // namespace

TNuvoCloudApp::TNuvoCloudApp(QObject* parent)
    : TNuvoApp(parent)
{
}

QString TNuvoCloudApp::StoredServerPassword() const
{
    return m_password.toStored(QStringLiteral("ServerPassword"));
}

void TNuvoCloudApp::SetStoredServerPassword(const QString& v)
{
    m_password.fromStored(v, QStringLiteral("ServerPassword"));
}

bool TNuvoCloudApp::ReadSettings()
{
    // Switched off or unknown to the app both count as success, and the fields keep their values.
    if (!m_rw)
        return true;
    QuietErrors quiet(*SCPIClient());
    if (!SendChecked(QString::fromLatin1(devices::kScomProbe)))
        return true;
    // Only the number 1 switches communication on; an unreadable reply counts as 0, so off. The
    // interval falls back to 1 in that case.
    m_enable = TqzSCPI::StrToIntDef(TqzSCPI::GetField(Send(QStringLiteral("SCOM:ENABLE?")), 0), 0) == 1;
    m_interval = TqzSCPI::StrToIntDef(TqzSCPI::GetField(Send(QStringLiteral("SCOM:INTERVAL?")), 0), 1);
    m_url = TqzSCPI::GetField(Send(QStringLiteral("SCOM:URL?")), 0);
    return true;
}

bool TNuvoCloudApp::WriteSettings()
{
    if (m_rw) {
        QuietErrors quiet(*SCPIClient());
        if (SendChecked(QString::fromLatin1(devices::kScomProbe))) {
            Send(m_enable ? QStringLiteral("SCOM:ENABLE 1") : QStringLiteral("SCOM:ENABLE 0"));
            Send(QStringLiteral("SCOM:INTERVAL %d"), qz::Args(m_interval));
            // The device takes the address quoted as it stands (it does not unescape it).
            if (qz::scpi::isQuotableText(m_url))
                Send(QStringLiteral("SCOM:URL %s"), qz::Args(qz::scpi::plainQuoted(m_url)));
            else
                GlobalLogger()->Error(qz::_("Die Server-Adresse \"%s\" kann nicht an das Gerät übertragen werden."),
                    qz::Args(TqzSCPI::StringToStrEscaped(m_url)));
        }
    }
    // Sent after the quiet scope has ended, so the client's own error level applies again.
    Send(QString::fromLatin1(devices::kStoreDeviceSettings));
    return true;
}

TNuvoCloudItem::TNuvoCloudItem(QObject* parent)
    : TPersistent(parent)
    , m_url(devices::DefaultCloudServerURL())
{
}

namespace devices {

QString DefaultCloudServerURL()
{
    return defaultCloudUrl();
}

void SetDefaultCloudServerURL(const QString& url)
{
    defaultCloudUrl() = url;
}

} // namespace devices
