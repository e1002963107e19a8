/*
 * Runs the broker connection on a thread of its own. Open starts that thread and waits in a local
 * event loop until the worker's socket is connected or has failed. Received bytes go through the
 * assembler, and each whole packet is queued to the owner's thread, where dispatch decodes it and
 * calls the matching callback. Write takes the other way: it appends to a buffer under the mutex,
 * and a queued flush hands the bytes to the socket. The socket is touched only in the reader
 * thread, so Close has the worker shut it down there before the thread ends.
 */
#include "programs/pellquin/mqtt/MQTTReadThread.h"

#include "base/qzTranslate.h"

#include <QEventLoop>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>

// The casts to unsigned matter where char is signed: 0xFF would otherwise count as -1. The bytes
// 01 2C give 256 + 44 = 300.
int TMQTTRecvUtilities::MSBLSBToInt(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        throw mqtt::EAssertionFailed(QStringLiteral("Must not pass nil to this method"));
    if (bytes.size() != 2)
        throw mqtt::EAssertionFailed(QStringLiteral("The MSB-LSB 2 bytes structure must be 2 Bytes in length"));
    return (std::uint8_t(bytes[0]) << 8) | std::uint8_t(bytes[1]);
}

// Reverses RLIntToBytes: C1 02 gives 65 + 2 * 128 = 321. With at most four bytes neither value nor
// multiplier can overflow an int.
int TMQTTRecvUtilities::RLBytesToInt(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > 4)
        return 0;
    int value = 0;
    int multiplier = 1;
    for (const char c : bytes) {
        value += (std::uint8_t(c) & 0x7F) * multiplier;
        multiplier *= 128;
    }
    return value;
}

// Needed before each new connection, or half a packet left from the last one would be joined to
// the first bytes of the next.
void TMQTTPacketAssembler::Reset()
{
    m_state = TMQTTRecvState::FixedHeaderByte;
    m_msg = TUnparsedMsg();
    m_expected = 0;
}

// A chunk may end at any byte or hold several packets, so the state and the partial message live
// on between calls. The sink runs inside this call, once per finished packet and in order of
// arrival. After a false result the rest of the chunk is dropped.
bool TMQTTPacketAssembler::Feed(const char* data, qsizetype size, const Sink& sink, QString* error)
{
    const auto complete = [&] {
        // Moved out and reset before the sink runs, so the assembler already stands at the start
        // of a new packet.
        TUnparsedMsg done = std::move(m_msg);
        Reset();
        sink(std::move(done));
    };
    qsizetype i = 0;
    while (i < size) {
        const std::uint8_t b = std::uint8_t(data[i]);
        switch (m_state) {
        case TMQTTRecvState::FixedHeaderByte:
            ++i;
            if (b == 0)
                break; // not a packet type: skipped
            m_msg = TUnparsedMsg();
            m_msg.FixedHeader = b;
            m_state = TMQTTRecvState::RemainingLength;
            break;
        case TMQTTRecvState::RemainingLength:
        case TMQTTRecvState::RemainingLength1:
            ++i;
            // Tested before appending: four bytes are held and the fourth had bit 7 set, so this
            // would be a fifth.
            if (m_msg.RL.size() == 4) {
                if (error)
                    *error = qz::_("Die Restlänge eines Pakets hat mehr als vier Bytes.");
                Reset();
                return false;
            }
            m_msg.RL.append(char(b));
            if (b & 0x80) {
                m_state = TMQTTRecvState::RemainingLength1; // a further length byte follows
                break;
            }
            m_expected = TMQTTRecvUtilities::RLBytesToInt(m_msg.RL);
            if (m_expected <= 0) {
                complete(); // a packet without data (PINGRESP, DISCONNECT, ...)
                break;
            }
            // The length is only the sender's claim and can reach 268435455, so at most 65536
            // bytes are reserved up front. A larger packet grows as its data arrives.
            m_msg.Data.reserve(std::min(m_expected, 1 << 16));
            m_state = TMQTTRecvState::Data;
            break;
        case TMQTTRecvState::Data: {
            // Takes no more than this packet lacks. With 10 expected, 4 held and 20 left in the
            // chunk it takes 6; the other 14 start the next packet.
            const qsizetype take = std::min<qsizetype>(size - i, m_expected - m_msg.Data.size());
            m_msg.Data.append(data + i, take);
            i += take;
            if (m_msg.Data.size() == m_expected)
                complete();
            break;
        }
        }
    }
    return true;
}

namespace {

// A checked cursor over the data of one packet.
class Cursor {
public:
    explicit Cursor(const QByteArray& data)
        : m_data(data)
    {
    }
    qsizetype left() const { return m_data.size() - m_pos; }
    // On failure neither v nor the position changes.
    bool u16(int& v)
    {
        if (left() < 2)
            return false;
        v = TMQTTRecvUtilities::MSBLSBToInt(m_data.mid(m_pos, 2));
        m_pos += 2;
        return true;
    }
    // A length of 0 succeeds with an empty result.
    bool bytes(qsizetype n, QByteArray& out)
    {
        if (n < 0 || left() < n)
            return false;
        out = m_data.mid(m_pos, n);
        m_pos += n;
        return true;
    }
    QByteArray rest()
    {
        QByteArray out = m_data.mid(m_pos);
        m_pos = m_data.size();
        return out;
    }

private:
    // Held by reference: the packet's data must outlive the cursor.
    const QByteArray& m_data;
    qsizetype m_pos = 0;
};

} // namespace

// True means well formed, not that there is something to report: types without an event keep the
// default kind. On failure out may be partly filled, and error, if given, gets the text.
bool DecodeMQTTPacket(const TUnparsedMsg& msg, TMQTTIncoming& out, QString* error)
{
    out = TMQTTIncoming();
    TMQTTFixedHeader header;
    header.Flags = msg.FixedHeader;
    out.type = header.MessageType();
    const auto fail = [&](const char* what) {
        if (error)
            *error = qz::_("Fehlerhaftes Paket vom Server (Typ %1): %2").arg(int(out.type)).arg(qz::_(what));
        return false;
    };
    Cursor c(msg.Data);
    switch (out.type) {
    case TMQTTMessageType::CONNACK:
        if (c.left() < 2)
            return fail(qz::N_("die Verbindungsbestätigung ist kürzer als zwei Bytes"));
        c.rest();
        out.ReturnCode = std::uint8_t(msg.Data[1]); // the first byte is reserved
        out.kind = TMQTTIncoming::ConnAck;
        return true;
    // At QoS 1 the data 00 03 61 2F 62 00 0A 68 69 gives topic "a/b", id 10 and payload "hi". At
    // QoS 0 the bytes 00 0A would belong to the payload. An empty payload is accepted.
    case TMQTTMessageType::PUBLISH: {
        int topicLength = 0;
        QByteArray topic;
        if (!c.u16(topicLength) || !c.bytes(topicLength, topic))
            return fail(qz::N_("das Topic ist länger als das Paket"));
        // A message id follows the topic above QoS 0; it is not part of the payload.
        if (header.QoSLevel() > 0 && !c.u16(out.MessageID))
            return fail(qz::N_("die Nachrichtennummer fehlt"));
        out.Topic = QString::fromUtf8(topic);
        out.Payload = QString::fromUtf8(c.rest());
        out.kind = TMQTTIncoming::Publish;
        return true;
    }
    case TMQTTMessageType::PUBACK:
    case TMQTTMessageType::PUBREC:
    case TMQTTMessageType::PUBREL:
    case TMQTTMessageType::PUBCOMP:
        if (!c.u16(out.MessageID))
            return fail(qz::N_("die Nachrichtennummer fehlt"));
        return true; // read, not reported
    case TMQTTMessageType::SUBACK: {
        // Two bytes of id and at least one granted QoS. The data 00 01 00 01 gives id 1 and the
        // QoS list 0, 1, one entry per topic.
        if (c.left() < 3)
            return fail(qz::N_("die Bestätigung des Abonnements ist kürzer als drei Bytes"));
        c.u16(out.MessageID);
        for (const char q : c.rest())
            out.GrantedQoS.append(std::uint8_t(q));
        out.kind = TMQTTIncoming::SubAck;
        return true;
    }
    case TMQTTMessageType::UNSUBACK:
        if (c.left() != 2)
            return fail(qz::N_("die Bestätigung der Abmeldung hat nicht genau zwei Bytes"));
        c.u16(out.MessageID);
        out.kind = TMQTTIncoming::UnSubAck;
        return true;
    case TMQTTMessageType::PINGRESP:
        out.kind = TMQTTIncoming::PingResp;
        return true;
    default:
        return true; // PINGREQ, DISCONNECT and reserved types: ignored
    }
}

// The socket's side of the reader thread. Everything but the members marked "any thread" runs in
// the reader thread.
class TMQTTSocketWorker : public QObject {
public:
    explicit TMQTTSocketWorker(TMQTTReadThread* owner)
        : m_owner(owner)
    {
    }

    // The first of success, error or time-out ends the attempt through finishOpen, which calls
    // done in the reader thread. An earlier socket must already be closed, since the pointers are
    // overwritten here.
    void open(const QString& host, quint16 port, bool ssl, const QSslConfiguration& config, int timeoutMs,
        std::function<void(const QString&)> done)
    {
        m_done = std::move(done);
        m_opening = true;
        m_closing = false;
        m_reported = false;
        m_ssl = ssl;
        m_sslErrors.clear();
        m_assembler.Reset();
        // Created here and not in the constructor, so that socket and timer belong to the reader
        // thread.
        m_socket = new QSslSocket(this);
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_opening)
                finishOpen(qz::_("Zeitüberschreitung beim Verbinden"));
        });
        QObject::connect(m_socket, &QAbstractSocket::connected, this, [this] {
            // With TLS this only means that TCP is up; the attempt succeeds at encrypted, after
            // the handshake.
            if (!m_ssl)
                finishOpen(QString());
        });
        QObject::connect(m_socket, &QSslSocket::encrypted, this, [this] { finishOpen(QString()); });
        // Only collects the texts. The errors are not ignored, so the handshake fails and
        // errorOccurred can name the certificate problem.
        QObject::connect(m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& e : errors)
                texts << e.errorString();
            m_sslErrors = texts.join(QStringLiteral("; "));
        });
        QObject::connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            QString text = m_socket->errorString();
            if (e == QAbstractSocket::RemoteHostClosedError)
                text = qz::_("Der Server hat die Verbindung geschlossen.");
            else if (!m_sslErrors.isEmpty())
                text = qz::_("Das Zertifikat des Servers wurde abgelehnt: %1").arg(m_sslErrors);
            if (m_opening)
                finishOpen(text);
            else
                lost(text);
        });
        // Often follows errorOccurred for the same break; m_reported keeps it from being raised
        // twice.
        QObject::connect(m_socket, &QAbstractSocket::disconnected, this,
            [this] { lost(qz::_("Der Server hat die Verbindung geschlossen.")); });
        QObject::connect(m_socket, &QIODevice::readyRead, this, [this] { readAvailable(); });
        QObject::connect(m_socket, &QIODevice::bytesWritten, this, [this] { updateBuffered(); });
        QObject::connect(m_socket, &QSslSocket::encryptedBytesWritten, this, [this] { updateBuffered(); });
        // Started before connecting, so the limit covers host lookup, TCP and the TLS handshake
        // together.
        m_timer->start(timeoutMs);
        if (ssl) {
            m_socket->setSslConfiguration(config);
            m_socket->connectToHostEncrypted(host, port);
        } else {
            m_socket->connectToHost(host, port);
        }
    }

    // Moves the queued bytes into the socket.
    void flush()
    {
        // The swap keeps the lock short: Write need not wait while the socket takes the bytes.
        // Clearing flushQueued in the same lock makes the next Write queue a new flush. Bytes
        // taken while the socket is not connected are dropped.
        QByteArray bytes;
        {
            std::lock_guard lock(mutex);
            bytes.swap(pending);
            flushQueued = false;
        }
        if (!bytes.isEmpty() && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(bytes);
        updateBuffered();
    }

    void close()
    {
        // Set first, so that the disconnected signal caused below is not reported as a loss.
        m_closing = true;
        if (m_socket) {
            // Sends what Write queued last, such as a DISCONNECT packet, before the socket starts
            // closing.
            flush();
            m_socket->disconnectFromHost();
            // Bounded to 1.5 seconds for unsent bytes and the peer's close; abort then drops
            // whatever is left.
            if (m_socket->state() != QAbstractSocket::UnconnectedState)
                m_socket->waitForDisconnected(1500);
            m_socket->abort();
        }
        delete m_socket;
        m_socket = nullptr;
        delete m_timer;
        m_timer = nullptr;
        setClosed(qz::_("Die Verbindung ist geschlossen."));
    }

    // Any thread.
    std::mutex mutex;
    // Signalled when the unsent amount is updated or the connection closes; Write waits on it.
    std::condition_variable drained;
    QByteArray pending; // guarded by mutex
    // True while a flush is on its way, so that several writes share one.
    bool flushQueued = false; // guarded by mutex
    QString lastError; // guarded by mutex
    // Atomic because IsOpen reads it without the mutex.
    std::atomic<bool> isOpen { false };
    // A copy of the socket's unsent byte count, since Write may not ask the socket from another
    // thread.
    std::atomic<qint64> socketBuffered { 0 };

private:
    void finishOpen(const QString& error)
    {
        // Later outcomes of the same attempt end here, such as a time-out after an error.
        if (!m_opening)
            return;
        m_opening = false;
        if (m_timer)
            m_timer->stop();
        if (error.isEmpty()) {
            {
                std::lock_guard lock(mutex);
                lastError.clear();
            }
            // Set before done runs, so the caller can write as soon as Open returns.
            isOpen = true;
        } else {
            // m_opening is already false, so without this the disconnected signal from abort could
            // count as a lost connection.
            m_closing = true;
            m_socket->abort();
            setClosed(error);
        }
        if (m_done)
            std::exchange(m_done, {})(error);
    }

    void setClosed(const QString& reason)
    {
        {
            std::lock_guard lock(mutex);
            // Keeps the first reason. After a loss isOpen is false and lastError is set, so the
            // general text from close does not replace it.
            if (isOpen || lastError.isEmpty())
                lastError = reason;
            // Changed under the mutex, so Write cannot test it and then miss the wake-up that
            // follows.
            isOpen = false;
        }
        drained.notify_all();
    }

    // The connection broke while open: reported once, never while we close it ourselves.
    void lost(const QString& reason)
    {
        if (m_closing || m_opening || m_reported)
            return;
        m_reported = true;
        setClosed(reason);
        TMQTTReadThread* owner = m_owner;
        // Queued with the owner as context: it runs in the owner's thread, and Qt drops it if the
        // owner is destroyed first.
        QMetaObject::invokeMethod(
            owner, [owner, reason] { owner->readError(reason); }, Qt::QueuedConnection);
    }

    void readAvailable()
    {
        const QByteArray bytes = m_socket->readAll();
        TMQTTReadThread* owner = m_owner;
        QString error;
        const bool ok = m_assembler.Feed(
            bytes.constData(), bytes.size(),
            [owner](TUnparsedMsg&& msg) {
                QMetaObject::invokeMethod(
                    owner, [owner, msg = std::move(msg)] { owner->dispatch(msg); }, Qt::QueuedConnection);
            },
            &error);
        // Packets completed before the bad length byte are already queued and reach dispatch ahead
        // of this error.
        if (!ok) {
            lost(qz::_("Ungültige Daten vom Server: %1").arg(error));
            // Must follow lost, which returns at once when m_closing is set.
            m_closing = true;
            m_socket->abort();
        }
    }

    void updateBuffered()
    {
        qint64 n = 0;
        // With TLS, bytes wait in two places: plain ones not yet encrypted and encrypted ones not
        // yet sent. Both count.
        if (m_socket)
            n = m_socket->bytesToWrite() + (m_ssl ? m_socket->encryptedBytesToWrite() : 0);
        socketBuffered = n;
        drained.notify_all();
    }

    TMQTTReadThread* m_owner; // not owned: the reader thread owns this worker
    QSslSocket* m_socket = nullptr; // child, created and freed in the reader thread
    QTimer* m_timer = nullptr; // child, the connect time-out
    TMQTTPacketAssembler m_assembler;
    std::function<void(const QString&)> m_done;
    QString m_sslErrors;
    bool m_ssl = false;
    bool m_opening = false;
    bool m_closing = false;
    bool m_reported = false;
};

namespace {
constexpr qint64 kHighWater = 4 << 20; // unsent bytes before Write waits
constexpr int kHighWaterWaitMs = 1000; // how long Write waits for them to go before it fails
} // namespace

TMQTTReadThread::TMQTTReadThread(QObject* parent)
    : QThread(parent)
    , m_worker(std::make_unique<TMQTTSocketWorker>(this))
{
    // Calls queued to the worker now run in the new thread. This QThread object itself stays in
    // its creator's thread, which is why dispatch and readError run there.
    m_worker->moveToThread(this);
}

// A QThread must not be destroyed while running. After Close the worker has no socket left and can
// be freed from this thread.
TMQTTReadThread::~TMQTTReadThread()
{
    Close();
}

// The worker's queued calls, the socket signals and the connect timer all depend on this event
// loop.
void TMQTTReadThread::run()
{
    exec();
}

// Returns an empty string on success, else the reason. Other events of the calling thread are
// handled while it waits.
QString TMQTTReadThread::Open(
    const QString& host, quint16 port, bool ssl, const QSslConfiguration& config, int timeoutMs)
{
    Close();
    start();
    struct Result {
        bool done = false;
        QString error;
    };
    // Shared with the queued answer, which may arrive after Open has given up and its stack is
    // gone. The QPointer is null by then, so no dead loop is touched.
    auto result = std::make_shared<Result>();
    QEventLoop loop;
    QPointer<QEventLoop> loopGuard(&loop);
    TMQTTSocketWorker* worker = m_worker.get();
    QMetaObject::invokeMethod(
        worker,
        [worker, this, host, port, ssl, config, timeoutMs, result, loopGuard] {
            worker->open(host, port, ssl, config, timeoutMs, [this, result, loopGuard](const QString& error) {
                QMetaObject::invokeMethod(
                    this,
                    [result, error, loopGuard] {
                        result->done = true;
                        result->error = error;
                        if (loopGuard)
                            loopGuard->quit();
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
    // The worker keeps its own time-out; this one only guards against a thread that never answers.
    QTimer::singleShot(timeoutMs + 2000, &loop, &QEventLoop::quit);
    if (!result->done)
        loop.exec();
    // The loop ended without an answer, for example after 12000 ms with a time-out of 10000.
    if (!result->done)
        result->error = qz::_("Zeitüberschreitung beim Verbinden");
    // A failed attempt must not leave the thread running.
    if (!result->error.isEmpty())
        Close();
    return result->error;
}

// A snapshot that can turn false at any moment. It tells that the socket is up, not that the
// broker accepted the CONNECT.
bool TMQTTReadThread::IsOpen() const
{
    return m_worker->isOpen;
}

// True means the bytes are queued, not that they were sent; a later failure shows up through
// OnReadError.
bool TMQTTReadThread::Write(const QByteArray& bytes, QString* error)
{
    TMQTTSocketWorker* worker = m_worker.get();
    std::unique_lock lock(worker->mutex);
    // Back-pressure: a broker that reads slower than we write must not make us buffer without end,
    // and one that stops reading must not hold the calling (GUI) thread: after a short wait the
    // write fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHighWaterWaitMs);
    // The new bytes are not counted, so a single packet may take the total above the limit of
    // 4194304.
    while (worker->isOpen && worker->pending.size() + worker->socketBuffered > kHighWater) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error)
                *error = qz::_("Der Server nimmt keine Daten an: %1 Bytes sind noch nicht gesendet.")
                             .arg(worker->pending.size() + worker->socketBuffered);
            return false;
        }
        if (!worker->flushQueued) {
            worker->flushQueued = true;
            QMetaObject::invokeMethod(
                worker, [worker] { worker->flush(); }, Qt::QueuedConnection);
        }
        // Waiting releases the mutex, which flush needs. The 50 ms limit lets the deadline be
        // checked and covers a wake-up missed because updateBuffered signals without the lock.
        worker->drained.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Tested after the wait, since the connection may have broken during it.
    if (!worker->isOpen) {
        if (error)
            *error = worker->lastError.isEmpty() ? qz::_("Keine Verbindung zum Server.") : worker->lastError;
        return false;
    }
    worker->pending.append(bytes);
    // Three writes before the reader thread gets its turn lead to one flush that carries all their
    // bytes in order.
    if (!worker->flushQueued) {
        worker->flushQueued = true;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->flush(); }, Qt::QueuedConnection);
    }
    return true;
}

// Does nothing when the thread is not running, so repeated calls are fine. Packets already queued
// to this object can still reach the callbacks afterwards.
void TMQTTReadThread::Close()
{
    if (!isRunning())
        return;
    TMQTTSocketWorker* worker = m_worker.get();
    // Blocks until the socket is freed in its own thread; called from the reader thread it would
    // deadlock. It must come before quit, which ends the loop that runs it.
    QMetaObject::invokeMethod(
        worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    quit();
    // Joins the thread, so that Open can start it again.
    wait();
}

// Reached through the queue when the connection is lost, and directly from dispatch when a packet
// cannot be decoded.
void TMQTTReadThread::readError(const QString& message)
{
    if (OnReadError)
        OnReadError(message);
}

// Runs in this object's thread, one call per packet in order of arrival. An event without a
// callback is dropped.
void TMQTTReadThread::dispatch(const TUnparsedMsg& msg)
{
    TMQTTIncoming in;
    QString error;
    if (!DecodeMQTTPacket(msg, in, &error)) {
        readError(error);
        return;
    }
    switch (in.kind) {
    case TMQTTIncoming::ConnAck:
        if (OnConnAck)
            OnConnAck(in.ReturnCode);
        break;
    case TMQTTIncoming::Publish:
        if (OnPublish)
            OnPublish(in.Topic, in.Payload);
        break;
    case TMQTTIncoming::PingResp:
        if (OnPingResp)
            OnPingResp();
        break;
    case TMQTTIncoming::SubAck:
        if (OnSubAck)
            OnSubAck(in.MessageID, in.GrantedQoS);
        break;
    case TMQTTIncoming::UnSubAck:
        if (OnUnSubAck)
            OnUnSubAck(in.MessageID);
        break;
    case TMQTTIncoming::Ignored:
        break;
    }
}
