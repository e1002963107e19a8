/*
 * Decides whether an address may be used, based on one process-wide mode flag. Both targetAllowed
 * overloads and, through them, the adapter list ask loopbackOnly, which settles the flag from the
 * environment at its first call unless setLoopbackOnly has set it before. The scope class saves
 * and restores the same flag, so its effect reaches all threads.
 */
#include "qz/qzDevices/core/net/qzNetScope.h"

#include <QNetworkInterface>

#include <atomic>

namespace qz::net {

namespace {

std::atomic<int>& modeFlag()
{
    // -1: not decided yet (the environment decides at the first question).
    static std::atomic<int> flag { -1 };
    return flag;
}

} // namespace

bool loopbackOnly()
{
    int v = modeFlag().load();
    if (v < 0) {
        v = qEnvironmentVariable(kLoopbackOnlyEnv) == QLatin1String("1") ? 1 : 0;
        int expected = -1;
        // The exchange succeeds only while the flag is still -1. If another thread stored a mode
        // in between, that one stays, and the reload returns it.
        modeFlag().compare_exchange_strong(expected, v);
        v = modeFlag().load();
    }
    return v == 1;
}

void setLoopbackOnly(bool on)
{
    modeFlag().store(on ? 1 : 0);
}

bool isLoopback(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127;
    return address.isLoopback();
}

bool targetAllowed(const QHostAddress& address)
{
    return !loopbackOnly() || isLoopback(address);
}

bool targetAllowed(const QString& host)
{
    if (!loopbackOnly())
        return true;
    const QString h = host.trimmed();
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    // A name other than localhost fails to parse as an address and is therefore refused.
    return a.setAddress(h) && isLoopback(a);
}

QStringList localIPv4Addresses()
{
    QStringList out;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& itf : interfaces) {
        const auto flags = itf.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& e : itf.addressEntries()) {
            const QHostAddress ip = e.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!targetAllowed(ip))
                continue;
            out << ip.toString();
        }
    }
    return out;
}

ScopedLoopbackOnly::ScopedLoopbackOnly(bool on)
    : m_saved(loopbackOnly())
{
    setLoopbackOnly(on);
}

ScopedLoopbackOnly::~ScopedLoopbackOnly()
{
    setLoopbackOnly(m_saved);
}

} // namespace qz::net
