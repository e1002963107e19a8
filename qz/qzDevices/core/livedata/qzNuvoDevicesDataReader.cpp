/*
 * Streams measurement data from a device over a TCP socket on a thread of its own and feeds it to
 * a data handler on the GUI thread. The constructor starts the thread and waits for the
 * connection; Start() then posts the settings, and the worker loops through poll, receive,
 * hand-over and pause. The sample buffer is shared: the worker fills it through the parser, then
 * stands still while the GUI thread decodes it. Worker state travels back through atomics, with a
 * posted signal to wake a waiting GUI thread. Stop() should come before destruction if the device
 * is to get its close command.
 */
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"

#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/livedata/qzLiveDataCalls.h"
#include "qz/qzDevices/core/livedata/qzLiveDataConsts.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesReplyParser.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace livedata::detail {

// What both threads read and write, each value as one atomic.
struct ReaderShared {
    std::atomic<bool> connected { false };
    // Set on success, on failure and for an unusable port, so the constructor's wait can end
    // early; `connected` tells which it was.
    std::atomic<bool> connectDone { false }; // the connection attempt has ended
    std::atomic<bool> finished { false }; // polling has ended for good
    std::atomic<bool> abort { false }; // the reader is going: no more waiting for the GUI thread
    std::atomic<bool> down { false }; // the reader thread has let go of everything
    // Back to 0 with each new poll, after a timeout and at the end of polling.
    std::atomic<int> lastSampleCount { 0 };
    std::atomic<int> command { srcOpen };
};

// What the reader thread needs of the app, read on the GUI thread when the reader starts.
struct StreamConfig {
    // The struct is copied into the posted call, so the worker does not reach into the app's
    // objects while streaming.
    QString open;
    QString close;
    QString poll;
    TNuvoResponseFormat format = srfSAMPLECOUNT;
    // A pause after a reply, not a period: with 200 ms here and 50 ms for reply and decoding,
    // polls leave about 250 ms apart.
    int refreshMs = kDefaultRefreshMs;
    int readTimeOutMs = kDefaultReadTimeOutMs;
    QString device;
    QString app;
};

// The reader's thread side: socket, timers and framing. Every member function runs on the
// reader's thread; the GUI thread only posts calls to its inbox.
class ReaderWorker : public QObject {
public:
    // Runs on the GUI thread, before the move to the reader's thread. The inbox is a child so that
    // it moves along; socket and timers are made later, in connectTo(), so that they belong to the
    // reader's thread from the start.
    ReaderWorker(TNuvoDevicesDataReader& reader, CallQueue& gui, ReaderShared& shared, TNuvoDevicesBuffer& buffer)
        : m_reader(&reader)
        , m_gui(gui)
        , m_inbox(new CallQueue(this))
        , m_shared(shared)
        , m_parser(buffer)
        , m_rx(std::size_t(kReceiveBufferSize))
    {
        m_parser.SetTrace(&reader, QString());
        m_parser.OnOpenReply = [this](const QString&) {
            post([](TNuvoDevicesDataReader*) {
                GlobalLogger()->Write(QStringLiteral("Kommando empfangen..."), lml_debug);
            });
        };
        // The format and the error test are evaluated here and captured as values, because m_cfg
        // belongs to the reader's thread while the posted call runs on the GUI thread.
        m_parser.OnTextReply = [this](const QString& text) {
            const bool raw = m_cfg.format == srfRAW;
            const bool error = TqzSCPI::IsError(text);
            post([raw, error, text](TNuvoDevicesDataReader* r) {
                if (raw)
                    GlobalLogger()->Write(QStringLiteral("RAW Empfangen bei len<5 ( %s)"), qz::Args(text), lml_debug);
                if (error)
                    r->sendErrorQuery();
            });
        };
        m_parser.OnError = [this](const QString& message) {
            post([message](TNuvoDevicesDataReader* r) { r->reportError(message); });
        };
    }

    // Calls for the reader's thread (any thread may post).
    CallQueue& inbox() { return *m_inbox; }

    // Only starts the attempt. Its outcome arrives through the socket's signals, which set
    // connectDone and wake the constructor.
    void connectTo(const QString& address, int port)
    {
        m_pollTimer = makeTimer([this] { poll(); });
        m_readTimer = makeTimer([this] { readTimedOut(); });
        m_drainTimer = makeTimer([this] { giveUp(); });
        m_socket = std::make_unique<QTcpSocket>();
        connect(m_socket.get(), &QAbstractSocket::connected, this, [this] {
            // Turns off Nagle's algorithm, so a short poll command is not held back until earlier
            // data is acknowledged.
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Must be stored before connectDone: the constructor waits for connectDone and then
            // reads connected, and in the reverse order it could take a good connection for a
            // failed one.
            m_shared.connected = true;
            m_shared.connectDone = true;
            notify();
        });
        // A failed attempt never reaches the connected state and so emits no disconnected signal;
        // this is what ends it. Errors that leave the socket in another state are ignored here.
        connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, [this] {
            if (m_socket->state() == QAbstractSocket::UnconnectedState)
                lost();
        });
        connect(m_socket.get(), &QAbstractSocket::disconnected, this, [this] { lost(); });
        connect(m_socket.get(), &QIODevice::readyRead, this, [this] { receive(); });
        // The cast to quint16 would wrap, turning 65537 into port 1, so such a value ends the
        // attempt as not connected.
        if (port <= 0 || port > 65535) {
            m_shared.connectDone = true;
            notify();
            return;
        }
        m_socket->connectToHost(address, quint16(port));
    }

    void closeSocket()
    {
        if (m_socket)
            m_socket->abort();
    }

    void startStream(const StreamConfig& cfg)
    {
        m_cfg = cfg;
        m_parser.SetFormat(cfg.format);
        m_parser.SetTrace(m_reader, cfg.poll);
        trace("Execute gestartet");
        // Leaves m_streaming false, so a later stopStream() finishes at once instead of draining.
        if (!m_shared.connected)
            return;
        m_streaming = true;
        m_shared.command = srcOpen;
        // The parser is switched to the open reply before the command goes out. The first poll
        // does not depend on that reply: with a refresh of 200 ms it follows after 500 + 200 = 700
        // ms in any case.
        m_parser.BeginOpen();
        write(cfg.open);
        // The open command's reply comes first; the first poll follows one refresh interval later.
        m_pollTimer->start(kOpenReplyWaitMs + cfg.refreshMs);
    }

    // Ends the stream in steps: the reply in flight, one last poll, the close command and its
    // reply. The drain timer covers the whole sequence and is not restarted between steps; when it
    // fires, giveUp() cuts the rest short.
    void stopStream(int drainMs)
    {
        if (m_stopping)
            return;
        m_stopping = true;
        if (m_pollTimer)
            m_pollTimer->stop();
        // With nothing to drain, finish() is still needed, since Stop() waits for its flag.
        if (!m_streaming || !m_shared.connected) {
            finish();
            return;
        }
        m_finalPollDue = true;
        m_drainTimer->start(drainMs);
        if (!m_waiting)
            drainStep();
        // Otherwise the reply in flight ends first (complete or timed out), then the last poll.
    }

    // The last call the worker runs. Timers and socket are destroyed here because they must go on
    // the thread they belong to; the destructor deletes the worker itself only after the thread
    // has ended.
    void shutdown()
    {
        m_pollTimer.reset();
        m_readTimer.reset();
        m_drainTimer.reset();
        if (m_socket) {
            // Comes before abort(), which can emit disconnected: lost() would then use timers that
            // were just destroyed.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket.reset();
        }
        QThread::currentThread()->quit();
        m_shared.down.store(true, std::memory_order_release);
    }

private:
    // Single shot, so each further poll has to be scheduled explicitly and polls cannot pile up
    // behind a slow reply. Precise, because Qt's default coarse timers may be off by about 5 %.
    template <typename F> std::unique_ptr<QTimer> makeTimer(F onTimeout)
    {
        auto t = std::make_unique<QTimer>();
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
        connect(t.get(), &QTimer::timeout, this, onTimeout);
        return t;
    }

    // Runs fn with the reader on the GUI thread, after what was posted before.
    template <typename F> void post(F fn)
    {
        // A local copy, so the queued call holds no pointer to the worker. Whatever fn captures
        // must be held by value or shared ownership, as it runs after the caller has moved on.
        TNuvoDevicesDataReader* r = m_reader;
        m_gui.post([r, fn] { fn(r); });
    }

    // Call it after storing the atomics: the signal carries no data, and the waiting side looks at
    // the flags again when it wakes.
    void notify()
    {
        post([](TNuvoDevicesDataReader* r) { emit r->workerStateChanged(); });
    }

    template <typename... A> void trace(const char* format, const A&... args) const
    {
        // The poll text fills the leading %s, so the placeholders in `format` take the arguments
        // that follow.
        if (TqzDebugLogger::GlobEnable())
            DebugLogFmt(
                m_reader, QStringLiteral("DataReader:%s: ") + QString::fromUtf8(format), qz::Args(m_cfg.poll, args...));
    }

    void write(const QString& command)
    {
        // Without a connection the command is dropped silently.
        if (m_socket && m_shared.connected)
            m_socket->write(command.toUtf8() + "\r\n");
    }

    // Sends one poll and arms its timeout. Parser, waiting flag and command are set before the
    // write, so the reply meets the right state. The next poll is scheduled from next(), once this
    // one was answered or timed out.
    void poll()
    {
        if (!m_shared.connected)
            return;
        trace("Daten anfordern");
        m_parser.BeginReply();
        m_waiting = true;
        m_shared.command = srcRead;
        m_shared.lastSampleCount = 0;
        write(m_cfg.poll);
        // Covers the whole reply: partial data does not restart it, only completion stops it.
        m_readTimer->start(m_cfg.readTimeOutMs);
    }

    void receive()
    {
        // Empties the socket, since readyRead is not repeated for bytes left behind. With
        // 1,200,000 bytes pending this takes reads of 500,000, 500,000 and 200,000.
        while (m_socket && m_socket->bytesAvailable() > 0) {
            const qint64 n = m_socket->read(m_rx.data(), qint64(m_rx.size()));
            if (n <= 0)
                break;
            trace("Daten empfangen. Länge=%d", int(n));
            // Read afresh on each pass: a completed reply can lead to the close command within
            // this loop, and the bytes after it then belong to the close reply.
            const int command = m_shared.command.load();
            trace("Daten bearbeiten. Command=%s",
                QString::fromLatin1(QMetaEnum::fromType<TNuvoReaderCommand>().valueToKey(command)));
            if (command == srcClose) {
                // The close command's reply: its text does not matter, only that it came.
                if (m_closeReplyDue && closeReplyEnds(m_rx.data(), int(n))) {
                    m_closeReplyDue = false;
                    finish();
                }
                continue;
            }
            const bool complete = m_parser.Feed(m_rx.data(), int(n));
            // Stored before replyComplete(), because the GUI side adds this value to its total
            // during the hand-over.
            m_shared.lastSampleCount = m_parser.LastSampleCount();
            if (complete)
                replyComplete();
            // After an aborted hand-over the reader is being destroyed and shutdown() is waiting
            // in the inbox, so control goes back to the event loop.
            if (m_shared.abort)
                return;
        }
    }

    void replyComplete()
    {
        m_readTimer->stop();
        // A reply that completes while no poll is awaited is not handed over and schedules
        // nothing.
        if (!m_waiting)
            return;
        if (!handOver())
            return;
        m_waiting = false;
        next();
    }

    // Hands the buffer to the GUI thread and waits until the decoder there is done; false when
    // the reader is going meanwhile.
    bool handOver()
    {
        struct Done {
            std::mutex mutex;
            std::condition_variable signal;
            bool done = false;
        };
        // Shared by both sides: after an abort this function returns while the posted call may
        // still be queued, so the state must not live on this stack.
        auto done = std::make_shared<Done>();
        // Decoding runs before the mutex is taken. Otherwise the worker could not get the lock
        // back after its 20 ms wait and would miss an abort until the decoder was done.
        post([done](TNuvoDevicesDataReader* r) {
            r->handOver();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->signal.notify_one();
        });
        std::unique_lock lock(done->mutex);
        // Setting abort signals nothing, so it is noticed at the next wake-up, within about 20 ms.
        // During this loop the worker handles no socket or timer events, which keeps the parser
        // from writing to the buffer being decoded.
        while (!done->done) {
            if (m_shared.abort)
                return false;
            done->signal.wait_for(lock, std::chrono::milliseconds(20));
        }
        return true;
    }

    // A timeout does not end the stream: the partial reply is abandoned and polling goes on after
    // the usual pause, or the stop sequence takes its next step.
    void readTimedOut()
    {
        trace("Timeout beim Empfang nach %d ms", m_cfg.readTimeOutMs);
        const QString message = qz::Format(qz::_("Timeout beim Datenempfang auf Gerät %s:%s"), m_cfg.device, m_cfg.app);
        post([message](TNuvoDevicesDataReader*) { GlobalLogger()->Error(message); });
        m_parser.Abandon();
        m_waiting = false;
        m_shared.lastSampleCount = 0;
        next();
    }

    void next()
    {
        if (m_stopping)
            drainStep();
        else
            m_pollTimer->start(m_cfg.refreshMs);
    }

    // Normally runs twice during a stop: the first pass sends the last poll, and the end of that
    // poll, by reply or timeout, leads here again to send the close command.
    void drainStep()
    {
        if (m_finalPollDue && m_shared.connected) {
            m_finalPollDue = false;
            poll();
            return;
        }
        // The connection may go once the device has answered the close command.
        if (closeStream())
            m_closeReplyDue = true;
        else
            finish();
    }

    // A line of text ends within these bytes (blanks left over from the last reply aside).
    bool closeReplyEnds(const char* data, int len)
    {
        // The started flag survives between reads, so a reply may arrive in pieces. For
        // "\r\nOK\r\n" the first line feed is skipped as a leftover, the "O" sets the flag and the
        // second line feed ends the reply.
        for (int i = 0; i < len; ++i) {
            if (data[i] == '\n' && m_closeReplyStarted)
                return true;
            if (data[i] != '\r' && data[i] != '\n' && data[i] != ' ')
                m_closeReplyStarted = true;
        }
        return false;
    }

    // The drain took too long: what is still in flight is given up.
    void giveUp()
    {
        if (m_shared.finished)
            return;
        // The close command has already gone out and only its reply is missing, so it is not sent
        // again.
        if (m_closeReplyDue) {
            finish();
            return;
        }
        m_readTimer->stop();
        if (m_waiting) {
            m_parser.Abandon();
            m_waiting = false;
        }
        // Unlike in drainStep(), the reply is not awaited, as the time for it is used up.
        closeStream();
        finish();
    }

    // Sends the close command; false when there is no connection for it.
    bool closeStream()
    {
        if (!m_shared.connected)
            return false;
        // From here on receive() passes incoming bytes to closeReplyEnds() instead of the parser.
        m_shared.command = srcClose;
        write(m_cfg.close);
        // The reader may go soon after this: the command leaves now, not with the next event.
        m_socket->flush();
        return true;
    }

    void finish()
    {
        // The timers exist only once connectTo() has run, hence the null checks.
        if (m_drainTimer)
            m_drainTimer->stop();
        if (m_readTimer)
            m_readTimer->stop();
        if (m_pollTimer)
            m_pollTimer->stop();
        m_shared.lastSampleCount = 0;
        m_shared.finished = true;
        notify();
    }

    // Handles a failed attempt as well as a broken connection. A break during a stop finishes the
    // drain at once, as no reply can come any more.
    void lost()
    {
        // The exchange yields the old value, so the clean-up runs once even if the error and
        // disconnected signals both lead here.
        const bool wasConnected = m_shared.connected.exchange(false);
        m_shared.connectDone = true;
        if (wasConnected) {
            m_readTimer->stop();
            m_pollTimer->stop();
            if (m_waiting) {
                m_parser.Abandon();
                m_waiting = false;
            }
            // A disconnect before streaming or during a stop is not reported as an error.
            if (m_streaming && !m_stopping) {
                const QString message
                    = qz::Format(qz::_("Die Datenverbindung zu Gerät %s:%s wurde getrennt"), m_cfg.device, m_cfg.app);
                post([message](TNuvoDevicesDataReader*) { GlobalLogger()->Error(message); });
            }
            if (m_stopping && !m_shared.finished)
                finish();
        }
        notify();
    }

    TNuvoDevicesDataReader* m_reader; // not owned: posts go to it
    CallQueue& m_gui; // the reader's, on the GUI thread
    CallQueue* m_inbox; // owned (child), moves to the reader's thread with this object
    ReaderShared& m_shared;
    // Writes into the reader's buffer, which the GUI thread may read only during a hand-over.
    TNuvoReplyParser m_parser;
    std::vector<char> m_rx; // one socket read
    StreamConfig m_cfg;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<QTimer> m_pollTimer;
    std::unique_ptr<QTimer> m_readTimer;
    std::unique_ptr<QTimer> m_drainTimer;
    bool m_streaming = false;
    bool m_waiting = false; // a poll was sent and its reply is awaited
    bool m_stopping = false;
    bool m_finalPollDue = false;
    bool m_closeReplyDue = false;
    bool m_closeReplyStarted = false;
};

} // namespace livedata::detail

using livedata::detail::CallQueue;
using livedata::detail::ReaderShared;
using livedata::detail::ReaderWorker;
using livedata::detail::StreamConfig;

namespace {

// Null when the app, its device or the device's owner is missing; callers then fall back to the
// default times.
TNuvoDevices* deviceList(const TNuvoApp* app)
{
    return app && app->Device() ? app->Device()->Owner() : nullptr;
}

} // namespace

TNuvoDevicesDataReader::TNuvoDevicesDataReader(TNuvoApp& owner, TNuvoDevicesDataHandler* dataHandler, QObject* parent)
    : QObject(parent)
    , m_owner(&owner)
    , m_dataHandler(dataHandler)
    , m_dataBuffer(std::make_unique<TNuvoDevicesBuffer>(livedata::kBufferSize))
    , m_shared(std::make_unique<ReaderShared>())
    , m_calls(std::make_unique<CallQueue>())
    , m_thread(std::make_unique<QThread>())
    , m_readTimeOut(livedata::kDefaultReadTimeOutMs)
{
    // The worker keeps references to the call queue, the shared state and the buffer, so these
    // must exist before it and outlive it. It has no parent, since Qt refuses to move a parented
    // object to another thread.
    m_worker = std::make_unique<ReaderWorker>(*this, *m_calls, *m_shared, *m_dataBuffer);
    m_worker->moveToThread(m_thread.get());
    m_thread->setObjectName(QStringLiteral("DataReader"));
    m_thread->start();

    const QString address = owner.Device() ? owner.Device()->IPAdress() : QString();
    const int port = owner.SCPIPort();
    if (!qz::net::targetAllowed(address)) {
        GlobalLogger()->Error(qz::Format(
            qz::_("Gerät <%s:%d> wird nicht verbunden: nur Loopback-Adressen sind erlaubt!"), address, port));
        // The thread is already running, but Connected() stays false and Start() does nothing; the
        // destructor ends the thread as usual.
        return;
    }
    const TNuvoDevices* list = deviceList(&owner);
    // Seconds to milliseconds: 0.5 becomes 500. Rounding keeps a product such as 699.99999 from
    // being cut to 699.
    const int timeout
        = list ? int(std::lround(double(list->SCPIClientTimeout()) * 1000)) : livedata::kDefaultConnectTimeoutMs;
    ReaderWorker* worker = m_worker.get();
    // The raw pointer stays valid for posted calls because the destructor joins the thread before
    // it deletes the worker.
    worker->inbox().post([worker, address, port] { worker->connectTo(address, port); });
    qz::net::EventWait wait(timeout);
    wait.wakeOn(this, &TNuvoDevicesDataReader::workerStateChanged);
    wait.wait([this] { return m_shared->connectDone.load(); });
    // After a timeout the attempt may still be under way; aborting it prevents a late connection.
    if (!Connected())
        worker->inbox().post([worker] { worker->closeSocket(); });
}

TNuvoDevicesDataReader::~TNuvoDevicesDataReader()
{
    // The thread may wait for a hand-over: it stops waiting once abort is set.
    m_shared->abort = true;
    ReaderWorker* worker = m_worker.get();
    worker->inbox().post([worker] { worker->shutdown(); });
    // Blocks without running GUI events, so a pending hand-over cannot complete here. Without the
    // abort flag both threads would wait for each other.
    m_thread->wait();
    // Everything the thread did is seen from here on (the inbox's lock is the last it took).
    m_shared->down.load(std::memory_order_acquire);
    worker->inbox().clear();
    m_worker.reset();
    m_thread.reset();
}

std::unique_ptr<TNuvoDataReaderBase> TNuvoDevicesDataReader::Create(TNuvoApp& app)
{
    return std::make_unique<TNuvoDevicesDataReader>(app, app.DataHandler());
}

std::unique_ptr<TNuvoDataReaderBase> TNuvoDevicesDataReader::CreateForHandler(
    TNuvoApp& app, TNuvoDevicesDataHandler& handler)
{
    return std::make_unique<TNuvoDevicesDataReader>(app, &handler);
}

// Start() takes a copy of this value, so a change in the device list does not affect a stream that
// is already running.
int TNuvoDevicesDataReader::RefreshRate() const
{
    const TNuvoDevices* list = deviceList(m_owner);
    return list ? int(std::lround(double(list->DataRefreshRate()) * 1000)) : livedata::kDefaultRefreshMs;
}

bool TNuvoDevicesDataReader::Connected() const
{
    return m_shared->connected;
}

int TNuvoDevicesDataReader::LastSampleCount() const
{
    return m_shared->lastSampleCount;
}

qint64 TNuvoDevicesDataReader::SampleCount() const
{
    return m_sampleCount;
}

TNuvoReaderCommand TNuvoDevicesDataReader::Command() const
{
    return TNuvoReaderCommand(m_shared->command.load());
}

QString TNuvoDevicesDataReader::deviceName() const
{
    return m_owner && m_owner->Device() ? m_owner->Device()->DeviceName() : QString();
}

QString TNuvoDevicesDataReader::appName() const
{
    return m_owner ? m_owner->Name() : QString();
}

void TNuvoDevicesDataReader::Start()
{
    if (m_started || !Connected())
        return;
    m_started = true;
    StreamConfig cfg;
    cfg.open = SCPICommandOpen();
    cfg.close = SCPICommandClose();
    cfg.poll = SCPICommandGetData();
    cfg.format = ScpiResponseFormat();
    // A negative pause becomes 0, which polls again on the next turn of the event loop. The
    // timeout is at least 1 ms, as 0 would expire at once.
    cfg.refreshMs = std::max(RefreshRate(), 0);
    cfg.readTimeOutMs = std::max(m_readTimeOut, 1);
    cfg.device = deviceName();
    cfg.app = appName();
    // Set here too, so Command() is right before the worker has picked up the call.
    m_shared->command = srcOpen;
    ReaderWorker* worker = m_worker.get();
    worker->inbox().post([worker, cfg] { worker->startStream(cfg); });
}

void TNuvoDevicesDataReader::Stop()
{
    if (!m_started || m_shared->finished)
        return;
    // A read timeout of 10000 ms is capped to 1000, one of 300 stays. The wait below is 1000 ms
    // longer, which leaves the worker room to give up and report the end by itself.
    const int drainMs = std::min(std::max(m_readTimeOut, 1), livedata::kStopDrainMs);
    ReaderWorker* worker = m_worker.get();
    worker->inbox().post([worker, drainMs] { worker->stopStream(drainMs); });
    // Hand-overs of the last replies run during this wait.
    qz::net::EventWait wait(drainMs + 1000);
    wait.wakeOn(this, &TNuvoDevicesDataReader::workerStateChanged);
    wait.wait([this] { return m_shared->finished.load(); });
}

// Runs on the GUI thread while the worker is blocked in its own handOver().
void TNuvoDevicesDataReader::handOver()
{
    const auto trace = [this](const char* text) {
        if (TqzDebugLogger::GlobEnable())
            DebugLogFmt(
                this, QStringLiteral("DataReader:%s: ") + QString::fromUtf8(text), qz::Args(SCPICommandGetData()));
    };
    trace("empfangene Daten verarbeiten...");
    // In these cases the reply is skipped, neither decoded nor counted, and the worker goes on to
    // the next poll.
    if (m_dataBuffer->Locked() || m_dataBuffer->BufferLocked() || m_dataBuffer->BufferCount() <= 0 || !m_dataHandler)
        return;
    m_sampleCount += m_shared->lastSampleCount.load();
    trace("Puffer interpretieren gestartet...");
    // Exceptions must not leave this method: the posted call would then never set its done flag,
    // and the worker would wait until the reader is destroyed.
    try {
        m_dataHandler->AppendBufferToChannel(*m_dataBuffer);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
    } catch (...) {
        GlobalLogger()->Error(qz::currentExceptionMessage());
    }
    trace("Puffer interpretieren beendet...");
}

void TNuvoDevicesDataReader::reportError(const QString& message)
{
    GlobalLogger()->Error(qz::Format(qz::_("Datenempfang von Gerät %s:%s: %s"), deviceName(), appName(), message));
}

// Uses the app's Send() instead of the worker's write(), so the worker does not count it as a poll
// and starts no timeout for it.
void TNuvoDevicesDataReader::sendErrorQuery()
{
    if (!m_owner)
        return;
    try {
        m_owner->Send(QString::fromLatin1(livedata::kErrorQuery));
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
    }
}
