/*
 * Settles by a lock file which process of a user is the first, and carries file paths from later
 * processes to it over a local socket. Arrange ties the steps together: it tries for the lock and,
 * failing that, either sends the file or only probes the socket. In the first instance every
 * connection gets a decoder of its own, and decoded paths pass through Deliver to the receiver or
 * wait in the pending list. The receiving side is driven by Qt signals and needs a running event
 * loop; the sending side blocks instead.
 */
#include "programs/sondrum/lib/sdSingleInstance.h"

#include "base/qzLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

namespace sondrum {

namespace {
constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";

// mkpath also succeeds for a folder that exists, so the mode is narrowed to the owner on each
// attempt, and a folder whose mode cannot be changed counts as a failure.
bool makePrivateFolder(const QString& folder)
{
    QDir dir;
    if (!dir.mkpath(folder))
        return false;
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

bool HandOverDecoder::Feed(const QByteArray& bytes, QStringList& paths)
{
    if (m_broken)
        return false;
    m_buffer.append(bytes);
    // A read may end anywhere in a frame, or hold several. For a 5-byte path the frame has 9
    // bytes: after 6 of them 6 - 4 = 2 is less than 5 and the loop waits; with the other 3 the
    // path is taken and the buffer is empty again.
    while (m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        // Tested before the body is awaited, since otherwise the buffer could grow towards any
        // announced length up to 4 GiB. Paths completed earlier in the same call stay in `paths`.
        if (length > quint32(kMaxHandOverBytes)) {
            m_broken = true;
            m_buffer.clear();
            return false;
        }
        if (m_buffer.size() - 4 < qsizetype(length))
            break;
        paths.append(QString::fromUtf8(m_buffer.mid(4, length)));
        m_buffer.remove(0, 4 + length);
    }
    return true;
}

QByteArray EncodeHandOver(const QString& path)
{
    // The length counts UTF-8 bytes, not characters: "/ä" gives 00 00 00 03 and three bytes.
    const QByteArray utf8 = path.toUtf8();
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(quint32(utf8.size()), frame.data());
    return frame + utf8;
}

TSingleInstance::TSingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? DefaultFolder(name) : folder)
{
}

TSingleInstance::~TSingleInstance()
{
    // Closes the socket while m_lock is still held; the lock goes with the members afterwards.
    if (m_server)
        m_server->close();
}

QString TSingleInstance::DefaultFolder(const QString& name)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The user id keeps users apart in the shared temporary folder: "sondrum" for user 1000 gives
    // <temp>/sondrum-1000/sondrum.
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/%1-%2").arg(name).arg(::getuid());
    return QDir(runtime).filePath(name);
}

QString TSingleInstance::LockPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kLockName));
}

QString TSingleInstance::SocketPath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kSocketName));
}

bool TSingleInstance::TryBecomeFirst()
{
    if (m_first)
        return true;
    if (!makePrivateFolder(m_folder)) {
        m_error = QStringLiteral("cannot make the instance folder %1").arg(m_folder);
        return false;
    }
    m_lock = std::make_unique<QLockFile>(LockPath());
    // A running instance may hold the lock for days: only a dead holder makes it stale.
    m_lock->setStaleLockTime(0);
    // Does not wait. LockFailedError only means that another process holds the lock, so m_error
    // stays empty for it and Arrange can put in its own text.
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError)
            m_error = QStringLiteral("cannot write the lock file %1").arg(LockPath());
        m_lock.reset();
        return false;
    }
    // Holding the lock is what permits deleting the socket file next; without it the socket of a
    // running first instance could be removed.
    m_first = true;
    // A socket file left by a killed instance would make listen fail.
    QLocalServer::removeServer(SocketPath());
    m_server = new QLocalServer(this);
    // Must precede listen, because the option governs how the socket file is created.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::NewConnection);
    if (!m_server->listen(SocketPath())) {
        m_error = m_server->errorString();
        GlobalLogger()->Warning(QStringLiteral("Hand-over socket %1: %2").arg(SocketPath(), m_error));
        return true; // still the first; later starts then open their own window
    }
    QFile::setPermissions(SocketPath(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool TSingleInstance::HandOver(const QString& path, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // At least one attempt is made, even with a timeout of 0, and each uses a fresh socket. An
    // attempt waits 500 ms or the time left, if that is less: with 200 ms left it waits 200. The
    // lower bound of 1 keeps a negative value, which Qt takes as "no limit", out of the wait.
    do {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(qMax(1, int(qMin<qint64>(500, deadline.remainingTime()))))) {
            socket.write(EncodeHandOver(path));
            // Once connected there is no second attempt: a failed or late write ends the call with
            // false.
            while (socket.bytesToWrite() > 0)
                if (!socket.waitForBytesWritten(qMax(1, int(deadline.remainingTime()))))
                    return false;
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

bool TSingleInstance::FirstReachable(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(SocketPath());
        if (socket.waitForConnected(qMax(1, int(qMin<qint64>(500, deadline.remainingTime()))))) {
            // The first instance sees a connection without bytes, from which its decoder yields no
            // path.
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

TSingleInstance::StartRole TSingleInstance::Arrange(const QString& file, int timeoutMs)
{
    if (TryBecomeFirst())
        return StartRole::Run;
    const bool reached = file.isEmpty() ? FirstReachable(timeoutMs) : HandOver(file, timeoutMs);
    if (reached)
        return StartRole::End;
    // A reason left by TryBecomeFirst is closer to the cause and is kept.
    if (m_error.isEmpty())
        m_error = QStringLiteral("the running instance does not answer on %1").arg(SocketPath());
    return StartRole::OwnWindow;
}

void TSingleInstance::SetReceiver(std::function<void(const QString&)> receiver)
{
    m_receiver = std::move(receiver);
    // The list is emptied before the deliveries, so Deliver may append to m_pending again without
    // disturbing this loop.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString& p : pending)
        Deliver(p);
}

void TSingleInstance::NewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Shared by both handlers below, so a frame split over several reads is put together and
        // lives as long as the connections do.
        auto decoder = std::make_shared<HandOverDecoder>();
        auto read = [this, socket, decoder] {
            QStringList paths;
            // abort can raise disconnected at once and so enter `read` again; the broken decoder
            // then yields nothing, and the paths completed before the bad length are still
            // delivered below.
            if (!decoder->Feed(socket->readAll(), paths))
                socket->abort();
            for (const QString& p : paths)
                Deliver(p);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // The last read fetches bytes that arrived together with the close.
        connect(socket, &QLocalSocket::disconnected, this, [read, socket] {
            read();
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no further signal need follow
        // for them.
        read();
    }
}

void TSingleInstance::Deliver(const QString& path)
{
    if (m_receiver)
        m_receiver(path);
    else
        m_pending.append(path);
}

} // namespace sondrum
