#pragma once

// Sends short text datagrams to the broadcast address from every local IPv4 address and collects
// whatever datagrams come back within a wait time: the discovery of devices ("*IDN?") and the LAN
// configuration of a device that cannot be reached by TCP ("LANCONFIG ...").
//
// Where the datagrams go is a setting, never a constant: the destination (BroadcastAddress,
// "255.255.255.255" by default) and, when Adapters is not empty, the local addresses to send from
// in place of the network stack's list. Tests set 127.255.255.255 and 127.0.0.1. In loopback-only
// mode (qz/qzDevices/core/net/qzNetScope.h) no socket binds and nothing is sent outside loopback.
//
// GUI thread only; the waits keep the event loop running, which is how the replies arrive.
// Callers must not start a second exchange on the same broadcaster while one waits.

#include "base/qzPersistent.h"

#include <QStringList>
#include <QUdpSocket>

#include <memory>
#include <utility>
#include <vector>

class TqzNuvoUDPBroadcaster : public TPersistent {
    Q_OBJECT
public:
    explicit TqzNuvoUDPBroadcaster(QObject* parent = nullptr);
    ~TqzNuvoUDPBroadcaster() override;

    // Closes the open sockets, then opens one per local address (or one on "0.0.0.0" without
    // UseAllAdapters). A failing address is logged and skipped.
    void OpenAsycBroadcasters();
    void CloseAsyncBroadcasters();
    // Sends the text as one datagram (its characters as single bytes, no terminator) on every
    // open socket.
    void SendUDPBroadCastAsync(const QString& text);
    // Clears ReceiveData, opens the sockets, sends the text once, keeps the event loop running for
    // `waitMs`, closes the sockets and returns the replies, each followed by CR LF.
    QString SendUDPBroadCast(const QString& text, int waitMs);
    // Keeps the event loop running for `waitMs` while the open sockets collect replies.
    void WaitForReplies(int waitMs);

    bool UseAllAdapters() const { return m_useAllAdapters; }
    void SetUseAllAdapters(bool v) { m_useAllAdapters = v; }
    int SendPort() const { return m_sendPort; }
    void SetSendPort(int v) { m_sendPort = v; }
    int ReceivePort() const { return m_receivePort; }
    void SetReceivePort(int v) { m_receivePort = v; }
    QString BroadcastAddress() const { return m_broadcastAddress; }
    void SetBroadcastAddress(const QString& v) { m_broadcastAddress = v; }
    QStringList Adapters() const { return m_adapters; }
    void SetAdapters(const QStringList& v) { m_adapters = v; }
    // One entry per received datagram, in arrival order (also when it holds line breaks).
    QStringList& ReceiveData() { return m_receiveData; }
    const QStringList& ReceiveData() const { return m_receiveData; }

    // The local addresses of the open sockets, in opening order.
    QStringList OpenAddresses() const;
    // The local address and port of each open socket (for checks of where they are bound).
    std::vector<std::pair<QHostAddress, quint16>> OpenEndpoints() const;

private:
    QStringList addressList() const;
    void receive(QUdpSocket* socket);

    std::vector<std::pair<QString, std::unique_ptr<QUdpSocket>>> m_asyncBroadcasters;
    QStringList m_receiveData;
    bool m_useAllAdapters = true;
    int m_sendPort = 0;
    int m_receivePort = 0;
    QString m_broadcastAddress;
    QStringList m_adapters;
};

namespace qz::discovery {

// Sends "*IDN?" `repeats` times on freshly opened sockets, collects the replies for `waitMs` and
// closes the sockets in every case. Returns the replies, one per datagram, in arrival order.
QStringList Discover(TqzNuvoUDPBroadcaster& broadcaster, int repeats, int waitMs);

// The LAN configuration datagram for a device.
QString LanConfigText(const QString& serial, const QString& ip, const QString& mask, const QString& gateway, bool dhcp);
// Sends the LAN configuration and waits `waitMs` for an "OK"; without one it is sent once more,
// and the second attempt decides.
bool SendLanConfig(TqzNuvoUDPBroadcaster& broadcaster, const QString& text, int waitMs);

} // namespace qz::discovery
