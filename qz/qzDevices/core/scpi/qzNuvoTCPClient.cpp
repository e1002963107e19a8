/*
 * Sends SCPI commands over one TCP connection, one at a time, and waits for each reply. Send
 * screens a command and passes it to exchange, which writes it and waits while onReadyRead gathers
 * the bytes; a plain error reply then makes readErrorQueue fetch the details. m_busy keeps a
 * second command out of a running one, and m_outOfStep marks a connection on which an old reply
 * may still arrive, so the next exchange opens a new one. A reply source can replace the socket,
 * and stream mode records commands without sending them. File transfers go through m_ftp.
 */
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "base/qzWireFormat.h"
#include "platform/os/qzTextCodec.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzDevices/core/scpi/qzScpiConsts.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"
#include "qz/qzDevices/core/scpi/qzScpiSecrets.h"
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"

#include <QScopedValueRollback>

namespace {

// Sets the one-shot time-out back to -1 when a connect or a send ends.
class TempTimeoutReset {
public:
    explicit TempTimeoutReset(int& v)
        : m_v(v)
    {
    }
    // Running in the destructor covers early returns and exceptions too, so a one-shot value
    // cannot leak into a later command.
    ~TempTimeoutReset() { m_v = -1; }
    TempTimeoutReset(const TempTimeoutReset&) = delete;
    TempTimeoutReset& operator=(const TempTimeoutReset&) = delete;

private:
    int& m_v;
};

void log(const QString& fmt, const qz::Args& args, TqzLogMessageLevel level)
{
    GlobalLogger()->Write(fmt, args, level);
}

} // namespace

TqzNuvoTCPClient::TqzNuvoTCPClient(QObject* owner)
    : TPersistent(owner)
    , m_socket(new QTcpSocket(this))
    , m_ftp(new TqzNuvoSFTPClient(this))
    , m_formatSettings(qz::FormatSettings::current())
{
    // Numbers use a point whatever the locale of the user, which the copied settings would
    // otherwise bring in.
    m_formatSettings.DecimalSeparator = QLatin1Char('.');
    connect(m_socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
}

TqzNuvoTCPClient::~TqzNuvoTCPClient()
{
    // The socket is a child object, deleted only after this class's members are gone. Closing it
    // here ends the connection while the members its readyRead handler uses still exist.
    m_socket->abort();
}

int TqzNuvoTCPClient::takeTimeout()
{
    // Only reads the one-shot value, which counts from 1 ms up; the TempTimeoutReset of the caller
    // clears it.
    return m_tempTimeout >= 1 ? m_tempTimeout : m_timeout;
}

bool TqzNuvoTCPClient::Connected() const
{
    // A reply source counts as a connection, so everything behind this test works without a
    // socket.
    return m_replySource || m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TqzNuvoTCPClient::Connect()
{
    TempTimeoutReset reset(m_tempTimeout);
    const int timeout = takeTimeout();
    // This comes before the address and busy checks: on an open connection the call succeeds and
    // changes nothing, even when the address has been altered since.
    if (Connected())
        return true;
    if (m_address.isEmpty())
        return false;
    const qz::Args where(m_address, m_port);
    if (m_busy) {
        log(qz::_("Gerät <%s:%d> wartet noch auf eine Antwort; neue Verbindung abgewiesen!"), where, lml_error);
        return false;
    }
    if (!qz::net::targetAllowed(m_address)) {
        log(qz::_("Gerät <%s:%d> wird nicht verbunden: nur Loopback-Adressen sind erlaubt!"), where, lml_error);
        return false;
    }
    log(qz::_("Gerät <%s:%d> wird verbunden..."), where, lml_info);
    log(QString::fromLatin1(qz::scpi::kLogTcpClient), where, lml_debug);
    const QScopedValueRollback<bool> busy(m_busy, true);
    try {
        const bool ok = openSocket(timeout);
        log(ok ? qz::_("Gerät <%s:%d> wurde verbunden!") : qz::_("Gerät <%s:%d> konnte nicht verbunden werden!"), where,
            lml_info);
        // m_busy is still set while these events run. They may also close the socket, so the
        // result is read anew instead of being taken from `ok`.
        qz::net::processPendingEvents();
        return Connected();
    } catch (...) {
        m_socket->abort();
        log(qz::_("Gerät <%s:%d> konnte nicht verbunden werden!"), where, lml_info);
        return false;
    }
}

bool TqzNuvoTCPClient::openSocket(int timeout)
{
    // A new connection starts with no old bytes: the previous socket state, a half-read reply and
    // the out-of-step mark all belong to the connection dropped here.
    m_socket->abort();
    m_outOfStep = false;
    m_receiveData.reset();
    // Out-of-range ports are refused because the cast to 16 bits would wrap: 70000 would become
    // 4464.
    if (m_port > 0 && m_port <= 65535) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->connectToHost(m_address, quint16(m_port));
        qz::net::EventWait w(timeout);
        w.wakeOn(m_socket, &QAbstractSocket::stateChanged);
        // Unconnected ends the wait as well, so a refused connection is reported at once and not
        // after the full time-out.
        w.wait([this] {
            const auto s = m_socket->state();
            return s == QAbstractSocket::ConnectedState || s == QAbstractSocket::UnconnectedState;
        });
    }
    // After a time-out the socket may still be connecting; without the abort it could come up
    // later, after the caller was told it failed.
    if (!Connected())
        m_socket->abort();
    return Connected();
}

void TqzNuvoTCPClient::Disconnect()
{
    m_ftp->Disconnect();
    m_socket->abort();
    m_outOfStep = false;
}

bool TqzNuvoTCPClient::ConnectFTP(const QString& user, const QString& password)
{
    // The SCPI connection must stand first; the file session then goes to the same address with
    // its own login.
    if (!Connect())
        return false;
    return m_ftp->Connect(m_address, user, password);
}

void TqzNuvoTCPClient::DisconnectFTP()
{
    m_ftp->Disconnect();
}

bool TqzNuvoTCPClient::Upload(
    const QString& user, const QString& password, const QString& localFile, const QString& remoteDir)
{
    try {
        // Each step runs only when the one before succeeded. Exceptions are logged and become
        // false, and the file session stays open afterwards.
        return ConnectFTP(user, password) && m_ftp->ChangeDirectory(remoteDir) && m_ftp->Upload(localFile);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

bool TqzNuvoTCPClient::Download(
    const QString& user, const QString& password, const QString& remoteFile, const QString& localDir)
{
    try {
        // The remote path is split in two: its directory is entered first, then the bare file name
        // is fetched from there.
        return ConnectFTP(user, password) && m_ftp->ChangeDirectory(TqzNuvoNetHelper::ExtractUnixFilePath(remoteFile))
            && m_ftp->Download(TqzNuvoNetHelper::ExtractUnixFilename(remoteFile), localDir);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

// Starts no connection itself; it returns when one stands or the time is up, and the caller has to
// ask Connected for the outcome.
void TqzNuvoTCPClient::Wait(int ms)
{
    qz::net::EventWait w(ms);
    w.wakeOn(m_socket, &QAbstractSocket::stateChanged);
    w.wait([this] { return Connected(); });
}

QString TqzNuvoTCPClient::Send(const QString& command)
{
    TempTimeoutReset reset(m_tempTimeout);
    const int timeout = takeTimeout();
    // Cleared before any check, so each early return below with an empty reply counts as a failure
    // for SendChecked, although an empty text contains no "ERR".
    m_lastComplete = false;
    // A line break would split the text into two commands, and the second reply would then be
    // taken for the answer to the next command. The text is escaped for the log so that the
    // message stays on one line.
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n'))) {
        log(qz::_("Gerät[%s:%d]: Kommando <%s> enthält einen Zeilenumbruch und wird nicht gesendet"),
            qz::Args(m_address, m_port, qz::scpi::maskCommand(TqzSCPI::StringToStrEscaped(command))), lml_error);
        return {};
    }
    // Recording comes before the connection test, so a command file can be made without a device.
    if (m_sendToStream) {
        // Secrets stay out of recorded files (on replay the device keeps its own); the file says so
        // in a note line at its top.
        if (qz::scpi::isSecretCommand(command) && qz::scpi::maskCommand(command) != command) {
            const QString note = qz::scpi::recordedSecretsNote();
            if (!m_streamedData.contains(note))
                m_streamedData.prepend(note);
        } else {
            m_streamedData << command;
        }
        m_lastComplete = true;
        return QString::fromLatin1(qz::scpi::kReplyOK);
    }
    if (!Connected()) {
        log(qz::_("Gerät[%s:%d] nicht verbunden. Kommando <%s>"),
            qz::Args(m_address, m_port, qz::scpi::maskCommand(command)), lml_error);
        return {};
    }
    // OnSCPITimeout and OnSCPIError are called while m_busy is set, so a command they try to send
    // to the device is turned away here and cannot disturb the exchange in progress.
    if (m_busy) {
        log(qz::_("Gerät[%s:%d] wartet noch auf eine Antwort. Kommando <%s> abgewiesen"),
            qz::Args(m_address, m_port, qz::scpi::maskCommand(command)), lml_error);
        return {};
    }
    const QScopedValueRollback<bool> busy(m_busy, true);
    bool complete = false;
    const QString reply = exchange(command, timeout, complete);
    // Only a reply that is exactly the error word, in any case, starts the queue reading; a longer
    // text containing it is returned as it came.
    if (reply.toUpper() == QLatin1String(qz::scpi::kReplyERR))
        readErrorQueue(command, reply);
    // Set last, because a command refused in the meantime has put false into m_lastComplete.
    m_lastComplete = complete;
    return reply;
}

QString TqzNuvoTCPClient::Send(const QString& format, const qz::Args& args)
{
    return Send(qz::WireFormatV(format, args.span()));
}

bool TqzNuvoTCPClient::SendChecked(const QString& command)
{
    const QString reply = Send(command);
    // Both tests are needed: a reply cut off by a time-out may hold no "ERR" and would otherwise
    // pass as success.
    return m_lastComplete && !TqzSCPI::IsError(reply);
}

bool TqzNuvoTCPClient::SendChecked(const QString& format, const qz::Args& args)
{
    return SendChecked(qz::WireFormatV(format, args.span()));
}

bool TqzNuvoTCPClient::NamespaceExists(const QString& ns)
{
    // A refusal is an expected answer to a probe, so its error details are logged at the lowest
    // level. The old level must return on both ways out, or later real errors would stay hidden.
    const TqzLogMessageLevel saved = m_errorLogLevel;
    m_errorLogLevel = lml_debuglowest;
    try {
        const bool ok = SendChecked(ns + QLatin1String(qz::scpi::kProbeSuffix));
        m_errorLogLevel = saved;
        return ok;
    } catch (...) {
        m_errorLogLevel = saved;
        throw;
    }
}

QString TqzNuvoTCPClient::exchange(const QString& command, int timeout, bool& complete)
{
    complete = false;
    const QString shown = qz::scpi::maskCommand(command);
    const qz::Args where(m_address, m_port);
    // If a command timed out and its reply came late, the next command would read that reply as
    // its own, and each one after it would be off by one.
    if (m_outOfStep && !m_replySource) {
        // A reply to an earlier command may still arrive on this connection: start afresh.
        log(qz::_("Gerät <%s:%d>: Verbindung wird nach einer ausgebliebenen Antwort neu aufgebaut"), where, lml_info);
        if (!openSocket(timeout)) {
            log(qz::_("Gerät[%s:%d] nicht verbunden. Kommando <%s>"), qz::Args(m_address, m_port, shown), lml_error);
            return {};
        }
    }
    log(QString::fromLatin1(qz::scpi::kLogSend), qz::Args(m_address, m_port, shown), lml_debuglowest);
    m_receiveData.reset();
    m_receivedBytes = 0;
    if (m_replySource) {
        m_receiveData.append(m_replySource(command));
        complete = m_receiveData.complete();
        return m_receiveData.reply();
    }
    m_socket->readAll(); // nothing that arrived before the command belongs to it
    // From here on onReadyRead stores bytes instead of discarding them, so the flag is set after
    // the old input was dropped and before the command is written.
    const QScopedValueRollback<bool> inExchange(m_inExchange, true);
    m_socket->write((command + QLatin1String("\r\n")).toUtf8());
    m_socket->flush();

    qz::net::EventWait w(timeout);
    w.wakeOn(m_socket, &QIODevice::readyRead);
    w.wakeOn(m_socket, &QAbstractSocket::stateChanged);
    auto tooLong = [this] { return m_receivedBytes > m_maxReplyBytes; };
    w.wait(
        [&] { return m_receiveData.complete() || tooLong() || m_socket->state() != QAbstractSocket::ConnectedState; });
    onReadyRead(); // bytes that came with the close

    // Completeness is tested first: a device that answers in full and then closes the connection
    // has still given a valid reply.
    if (m_receiveData.complete()) {
        const QString reply = m_receiveData.reply();
        complete = true;
        log(QString::fromLatin1(qz::scpi::kLogReceive),
            qz::Args(m_address, m_port, qz::scpi::maskReply(command, reply)), lml_debuglowest);
        return reply;
    }
    if (tooLong()) {
        log(qz::_("Gerät[%s:%d]: Antwort auf <%s> ist länger als %d Byte; sie wird verworfen und die Verbindung neu "
                  "aufgebaut"),
            qz::Args(m_address, m_port, shown, m_maxReplyBytes), lml_error);
        m_receiveData.reset();
        // The rest of the long reply may still be on its way, so the connection cannot be used for
        // the next command.
        m_outOfStep = true;
        return {};
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // Cut off: what arrived is not the value the device meant to send.
        log(qz::_("Gerät[%s:%d] hat die Verbindung vor dem Ende der Antwort auf <%s> geschlossen"),
            qz::Args(m_address, m_port, shown), lml_error);
        m_receiveData.reset();
        return {};
    }
    // On a time-out the partial text is returned while `complete` stays false, so callers of Send
    // must not take it for a whole reply. The mark is set before the handler runs.
    const QString reply = m_receiveData.reply();
    m_outOfStep = true;
    log(qz::_("Timeout bei SCPI_receive[%s:%d]!"), where, lml_debug);
    log(QString::fromLatin1(qz::scpi::kLogTextReceived), qz::Args(qz::scpi::maskReply(command, m_receiveData.text())),
        lml_debug);
    if (OnSCPITimeout)
        OnSCPITimeout(this);
    return reply;
}

void TqzNuvoTCPClient::readErrorQueue(const QString& command, const QString& reply)
{
    m_tempErrors.clear();
    // The queries below use the lasting time-out, not a one-shot value meant for the failed
    // command.
    m_tempTimeout = -1;
    const bool handler = bool(OnSCPIError);
    const QString query = QString::fromLatin1(qz::scpi::kErrorQuery);
    auto logPair = [&](const QString& cmd, const QString& answer) {
        log(QString::fromLatin1(qz::scpi::kLogErrorCommand), qz::Args(m_address, m_port, qz::scpi::maskCommand(cmd)),
            m_errorLogLevel);
        log(qz::_("Antwort: %s"), qz::Args(answer), m_errorLogLevel);
    };
    if (!handler)
        logPair(command, qz::scpi::maskReply(command, reply));
    int reads = 1;
    bool complete = false;
    QString line = exchange(query, m_timeout, complete);
    // An entry starting with 0 means the queue is empty, and an empty line means no answer came;
    // both end the loop. Replies "-113,x" and then "0,y" give one collected entry after two reads.
    while (!line.isEmpty() && line[0] != QLatin1Char('0')) {
        if (!handler)
            logPair(query, line);
        m_tempErrors << line;
        // The limit keeps a device that never reports an empty queue from holding the caller here
        // forever.
        if (reads >= kMaxErrorQueueReads) {
            log(qz::_("SCPI (%s:%d): Fehlerspeicher nach %d Abfragen nicht leer, Auslesen beendet"),
                qz::Args(m_address, m_port, reads), lml_warning);
            break;
        }
        line = exchange(query, m_timeout, complete);
        ++reads;
    }
    // With a handler the errors go to it in one list instead of to the log, and it is not called
    // when nothing was collected.
    if (handler && !m_tempErrors.isEmpty()) {
        bool handled = true;
        OnSCPIError(m_socket, m_tempErrors, handled);
    }
}

void TqzNuvoTCPClient::onReadyRead()
{
    if (!m_inExchange) {
        // A late reply, or a line nobody asked for: it answers no command in flight.
        const QByteArray stray = m_socket->readAll();
        if (!stray.isEmpty())
            log(qz::_("Gerät[%s:%d]: %d Byte ohne offenes Kommando verworfen"),
                qz::Args(m_address, m_port, qsizetype(stray.size())), lml_debug);
        return;
    }
    // This bound matches the too-long test in exchange: once the count passes the limit, reading
    // stops and the wait ends. Memory use exceeds the limit by at most one chunk of 4096 bytes.
    while (m_socket->bytesAvailable() > 0 && m_receivedBytes <= m_maxReplyBytes) {
        const QByteArray chunk = m_socket->read(4096);
        if (chunk.isEmpty())
            break;
        m_receivedBytes += chunk.size();
        m_receiveData.append(chunk);
        if (m_receiveData.complete())
            break; // whatever follows the line end answers no command
    }
}

QByteArray TqzNuvoTCPClient::StreamedDataFileBytes() const
{
    // The three leading bytes are the UTF-8 byte order mark, which tells readers of the file its
    // encoding.
    return QByteArray("\xEF\xBB\xBF") + qz::crlfText(m_streamedData).toUtf8();
}

void TqzNuvoTCPClient::SaveStreamedData(const QString& fileName) const
{
    qz::writeFileAtomic(fileName, StreamedDataFileBytes());
}
