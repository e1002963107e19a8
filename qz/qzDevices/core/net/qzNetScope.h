#pragma once

// Where the device protocols may bind and send. Programs started by hand on a build machine and
// every test keep their traffic on this machine: in loopback-only mode the SCPI client, the file
// client and the UDP broadcaster refuse any local or remote address outside loopback (127.0.0.0/8,
// ::1) before they open a socket. The mode is on when the environment variable
// QZ_NET_LOOPBACK_ONLY is "1" at the first question, or when set by setLoopbackOnly.
//
// The list of local adapter addresses for broadcasts is also taken from here, so that every
// caller sees the same filtered list.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace qz::net {

inline constexpr const char* kLoopbackOnlyEnv = "QZ_NET_LOOPBACK_ONLY";

bool loopbackOnly();
void setLoopbackOnly(bool on);

// 127.0.0.0/8, ::1 and their IPv4-mapped forms.
bool isLoopback(const QHostAddress& address);

// Whether a host text (an address literal or a name) may be used as a peer or a local address.
// Outside loopback-only mode every text may; inside it only loopback literals and "localhost"
// (names are never looked up, so no resolver traffic leaves either).
bool targetAllowed(const QString& host);
bool targetAllowed(const QHostAddress& address);

// The IPv4 addresses of the adapters that are up and running, in the order the network stack
// reports them; in loopback-only mode only the loopback ones.
QStringList localIPv4Addresses();

// Switches loopback-only mode for a scope and restores the previous mode afterwards (tests).
class ScopedLoopbackOnly {
public:
    explicit ScopedLoopbackOnly(bool on = true);
    ~ScopedLoopbackOnly();
    ScopedLoopbackOnly(const ScopedLoopbackOnly&) = delete;
    ScopedLoopbackOnly& operator=(const ScopedLoopbackOnly&) = delete;

private:
    bool m_saved;
};

} // namespace qz::net
