/*
 * Sends a text as a UDP broadcast from one socket per local address and collects whatever comes
 * back within a waiting time. Opening binds the sockets, sending goes through each of them, and
 * replies arrive through readyRead while the wait runs. All sockets append to one shared reply
 * list, which opening does not clear, so a caller empties it before a new round. A failure on one
 * address is logged and leaves the others working. Discovery and LAN configuration at the end are
 * built on these steps.
 */
#include "qz/qzDevices/core/discovery/qzNuvoUDPBroadcaster.h"

#include "base/qzArgs.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/discovery/qzDiscoveryConsts.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"

#include <QNetworkDatagram>

namespace {

void logDebug(const QString& fmt, const qz::Args& args)
{
    GlobalLogger()->Write(fmt, args, lml_debug);
}

QString loopbackRefused()
{
    return qz::_("nur Loopback-Adressen sind erlaubt");
}

} // namespace

TqzNuvoUDPBroadcaster::TqzNuvoUDPBroadcaster(QObject* parent)
    : TPersistent(parent)
    , m_broadcastAddress(QString::fromLatin1(qz::discovery::kDefaultBroadcastAddress))
{
}

TqzNuvoUDPBroadcaster::~TqzNuvoUDPBroadcaster()
{
    CloseAsyncBroadcasters();
}

QStringList TqzNuvoUDPBroadcaster::addressList() const
{
    // A single socket on the any-address stands in for all adapters.
    if (!m_useAllAdapters)
        return { QString::fromLatin1(qz::discovery::kAnyAddress) };
    QStringList list;
    try {
        // An explicit adapter list takes precedence over the addresses found on this machine.
        list = m_adapters.isEmpty() ? qz::net::localIPv4Addresses() : m_adapters;
    } catch (const std::exception& e) {
        // A failed lookup is not fatal: the emptied list leads to the any-address fallback below.
        list.clear();
        logDebug(QStringLiteral("Exception bei GetInterfaceList-UDP Broadcast: %s"), qz::Args(qz::exceptionMessage(e)));
    }
    if (list.isEmpty())
        list << QString::fromLatin1(qz::discovery::kAnyAddress);
    return list;
}

void TqzNuvoUDPBroadcaster::OpenAsycBroadcasters()
{
    // Makes a repeated call start afresh instead of adding a second socket for each address.
    CloseAsyncBroadcasters();
    try {
        const QStringList addresses = addressList();
        for (const QString& address : addresses) {
            const QHostAddress local(address);
            // An unusable address is skipped, so one bad entry does not keep the remaining
            // adapters from opening.
            if (local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol) {
                logDebug(QStringLiteral("Fehler bei UDP Broadcast auf %s: %s"),
                    qz::Args(address, qz::_("keine IPv4-Adresse")));
                continue;
            }
            if (!qz::net::targetAllowed(local)) {
                logDebug(QStringLiteral("Fehler bei UDP Broadcast auf %s: %s"), qz::Args(address, loopbackRefused()));
                continue;
            }
            auto socket = std::make_unique<QUdpSocket>();
            // Sharing lets several sockets, including those of other programs, bind the same
            // receive port.
            if (!socket->bind(
                    local, quint16(m_receivePort), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
                logDebug(
                    QStringLiteral("Fehler bei UDP Broadcast auf %s: %s"), qz::Args(address, socket->errorString()));
                continue;
            }
            QUdpSocket* raw = socket.get();
            // The lambda may hold the raw pointer because the connection ends when the socket is
            // destroyed. Moving the unique_ptr into the list below does not change the socket's
            // address.
            QObject::connect(raw, &QUdpSocket::readyRead, this, [this, raw] { receive(raw); });
            logDebug(QStringLiteral("UDPBroadcaster für %s geöffnet"), qz::Args(raw->localAddress().toString()));
            m_asyncBroadcasters.emplace_back(address, std::move(socket));
        }
    } catch (const std::exception& e) {
        // Sockets opened before the exception stay in the list and are used for sending.
        GlobalLogger()->Write(
            QStringLiteral("Exception bei UDP Broadcast: %s"), qz::Args(qz::exceptionMessage(e)), lml_error);
    }
}

void TqzNuvoUDPBroadcaster::CloseAsyncBroadcasters()
{
    // Each socket is closed and logged first; clearing the list then destroys them all.
    for (auto& [address, socket] : m_asyncBroadcasters) {
        socket->close();
        logDebug(QStringLiteral("UDPBroadcaster für %s geschlossen"), qz::Args(address));
    }
    m_asyncBroadcasters.clear();
}

// Returns without waiting for replies. Errors are logged and not thrown, so the caller cannot tell
// from the call whether anything was sent. With no open socket it does nothing.
void TqzNuvoUDPBroadcaster::SendUDPBroadCastAsync(const QString& text)
{
    const QHostAddress destination(m_broadcastAddress);
    // Latin-1 gives one byte per character; characters outside it cannot be sent unchanged.
    const QByteArray datagram = text.toLatin1();
    for (auto& [address, socket] : m_asyncBroadcasters) {
        logDebug(QStringLiteral("UDP Broadcast auf %s: %s"), qz::Args(address, text));
        QString error;
        // Checked inside the loop so that a bad destination is logged for each local address. The
        // datagram is written only when both checks pass.
        if (destination.isNull() || destination.protocol() != QAbstractSocket::IPv4Protocol)
            error = qz::Format(qz::_("ungültige Broadcast-Adresse %s"), m_broadcastAddress);
        else if (!qz::net::targetAllowed(destination))
            error = loopbackRefused();
        else if (socket->writeDatagram(datagram, destination, quint16(m_sendPort)) < 0)
            error = socket->errorString();
        if (!error.isEmpty())
            logDebug(QStringLiteral("Fehler bei UDP Broadcast auf %s: %s"), qz::Args(address, error));
    }
}

void TqzNuvoUDPBroadcaster::receive(QUdpSocket* socket)
{
    // Several datagrams may wait behind one notification: every one is taken.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = socket->receiveDatagram();
        // Ends this round; text already taken stays in the list.
        if (!d.isValid())
            break;
        const QString text = qz::decodeUtf8OrAnsi(d.data());
        logDebug(QStringLiteral("UDP Empfang auf %s: %s"), qz::Args(m_broadcastAddress, text));
        m_receiveData << text;
    }
}

void TqzNuvoUDPBroadcaster::WaitForReplies(int waitMs)
{
    // Replies are delivered by readyRead from the event loop, so a wait that blocked the thread
    // would collect nothing.
    qz::net::responsiveDelay(waitMs);
}

QString TqzNuvoUDPBroadcaster::SendUDPBroadCast(const QString& text, int waitMs)
{
    // Drops the replies of an earlier round, which would otherwise be returned as answers to this
    // text.
    m_receiveData.clear();
    OpenAsycBroadcasters();
    try {
        SendUDPBroadCastAsync(text);
        WaitForReplies(waitMs);
    } catch (...) {
        // The sockets must not stay bound when sending or waiting throws; the exception then goes
        // on to the caller.
        CloseAsyncBroadcasters();
        throw;
    }
    CloseAsyncBroadcasters();
    return qz::crlfText(m_receiveData);
}

QStringList TqzNuvoUDPBroadcaster::OpenAddresses() const
{
    QStringList out;
    for (const auto& entry : m_asyncBroadcasters)
        out << entry.first;
    return out;
}

std::vector<std::pair<QHostAddress, quint16>> TqzNuvoUDPBroadcaster::OpenEndpoints() const
{
    std::vector<std::pair<QHostAddress, quint16>> out;
    for (const auto& entry : m_asyncBroadcasters)
        out.emplace_back(entry.second->localAddress(), entry.second->localPort());
    // Gives the ports actually bound, which matters when the system chose them because the receive
    // port was 0.
    return out;
}

namespace qz::discovery {

// Sends the query several times and waits once at the end. Each datagram received becomes its own
// entry, so a device that answers three repeats appears three times and the caller has to merge
// duplicates.
QStringList Discover(TqzNuvoUDPBroadcaster& broadcaster, int repeats, int waitMs)
{
    broadcaster.ReceiveData().clear();
    broadcaster.OpenAsycBroadcasters();
    try {
        for (int i = 0; i < repeats; ++i)
            broadcaster.SendUDPBroadCastAsync(QString::fromLatin1(kIdnQuery));
        broadcaster.WaitForReplies(waitMs);
    } catch (...) {
        broadcaster.CloseAsyncBroadcasters();
        throw;
    }
    broadcaster.CloseAsyncBroadcasters();
    return broadcaster.ReceiveData();
}

QString LanConfigText(const QString& serial, const QString& ip, const QString& mask, const QString& gateway, bool dhcp)
{
    // The fields go in as passed, in the order serial, ip, mask, gateway; dhcp true ends the text
    // with TRUE.
    return qz::Format(QString::fromLatin1(kLanConfigFormat), serial, ip, mask, gateway,
        dhcp ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

bool SendLanConfig(TqzNuvoUDPBroadcaster& broadcaster, const QString& text, int waitMs)
{
    const QLatin1String ok(kLanConfigOK);
    // The marker may stand anywhere in the joined replies. Without it the whole round is repeated
    // once, so a failure takes about twice waitMs.
    if (broadcaster.SendUDPBroadCast(text, waitMs).contains(ok))
        return true;
    return broadcaster.SendUDPBroadCast(text, waitMs).contains(ok);
}

} // namespace qz::discovery
