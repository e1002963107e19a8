#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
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
    m_formatSettings.DecimalSeparator = QLatin1Char('.');
    connect(m_socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
}

TqzNuvoTCPClient::~TqzNuvoTCPClient()
{
    m_socket->abort();
}

int TqzNuvoTCPClient::takeTimeout()
{
    return m_tempTimeout >= 1 ? m_tempTimeout : m_timeout;
}

bool TqzNuvoTCPClient::Connected() const
{
    return m_replySource || m_socket->state() == QAbstractSocket::ConnectedState;
}

bool TqzNuvoTCPClient::Connect()
{
    TempTimeoutReset reset(m_tempTimeout);
    const int timeout = takeTimeout();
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
        m_socket->abort();
        if (m_port > 0 && m_port <= 65535) {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_socket->connectToHost(m_address, quint16(m_port));
            qz::net::EventWait w(timeout);
            w.wakeOn(m_socket, &QAbstractSocket::stateChanged);
            w.wait([this] {
                const auto s = m_socket->state();
                return s == QAbstractSocket::ConnectedState || s == QAbstractSocket::UnconnectedState;
            });
        }
        if (!Connected())
            m_socket->abort();
        const bool ok = Connected();
        log(ok ? qz::_("Gerät <%s:%d> wurde verbunden!") : qz::_("Gerät <%s:%d> konnte nicht verbunden werden!"), where,
            lml_info);
        qz::net::processPendingEvents();
        return Connected();
    } catch (...) {
        m_socket->abort();
        log(qz::_("Gerät <%s:%d> konnte nicht verbunden werden!"), where, lml_info);
        return false;
    }
}

void TqzNuvoTCPClient::Disconnect()
{
    m_ftp->Disconnect();
    m_socket->abort();
}

bool TqzNuvoTCPClient::ConnectFTP(const QString& user, const QString& password)
{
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
        return ConnectFTP(user, password) && m_ftp->ChangeDirectory(TqzNuvoNetHelper::ExtractUnixFilePath(remoteFile))
            && m_ftp->Download(TqzNuvoNetHelper::ExtractUnixFilename(remoteFile), localDir);
    } catch (const std::exception& e) {
        GlobalLogger()->Error(qz::exceptionMessage(e));
        return false;
    }
}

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
    if (m_sendToStream) {
        m_streamedData << qz::scpi::maskCommand(command);
        return QString::fromLatin1(qz::scpi::kReplyOK);
    }
    if (!Connected()) {
        log(qz::_("Gerät[%s:%d] nicht verbunden. Kommando <%s>"),
            qz::Args(m_address, m_port, qz::scpi::maskCommand(command)), lml_error);
        return {};
    }
    if (m_busy) {
        log(qz::_("Gerät[%s:%d] wartet noch auf eine Antwort. Kommando <%s> abgewiesen"),
            qz::Args(m_address, m_port, qz::scpi::maskCommand(command)), lml_error);
        return {};
    }
    const QScopedValueRollback<bool> busy(m_busy, true);
    const QString reply = exchange(command, timeout);
    if (reply.toUpper() == QLatin1String(qz::scpi::kReplyERR))
        readErrorQueue(command, reply);
    return reply;
}

QString TqzNuvoTCPClient::Send(const QString& format, const qz::Args& args)
{
    return Send(qz::FormatV(m_formatSettings, format, args.span()));
}

bool TqzNuvoTCPClient::SendChecked(const QString& command)
{
    return !TqzSCPI::IsError(Send(command));
}

bool TqzNuvoTCPClient::SendChecked(const QString& format, const qz::Args& args)
{
    return !TqzSCPI::IsError(Send(format, args));
}

bool TqzNuvoTCPClient::NamespaceExists(const QString& ns)
{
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

QString TqzNuvoTCPClient::exchange(const QString& command, int timeout)
{
    const QString shown = qz::scpi::maskCommand(command);
    log(QString::fromLatin1(qz::scpi::kLogSend), qz::Args(m_address, m_port, shown), lml_debuglowest);
    m_receiveData.reset();
    if (m_replySource) {
        m_receiveData.append(m_replySource(command));
        return m_receiveData.reply();
    }
    m_socket->write((command + QLatin1String("\r\n")).toUtf8());
    m_socket->flush();

    qz::net::EventWait w(timeout);
    w.wakeOn(m_socket, &QIODevice::readyRead);
    w.wakeOn(m_socket, &QAbstractSocket::stateChanged);
    w.wait([this] { return m_receiveData.complete() || m_socket->state() != QAbstractSocket::ConnectedState; });

    const QString reply = m_receiveData.reply();
    if (w.elapsed() < timeout) {
        log(QString::fromLatin1(qz::scpi::kLogReceive),
            qz::Args(m_address, m_port, qz::scpi::maskReply(command, reply)), lml_debuglowest);
    } else {
        log(qz::_("Timeout bei SCPI_receive[%s:%d]!"), qz::Args(m_address, m_port), lml_debug);
        log(QString::fromLatin1(qz::scpi::kLogTextReceived),
            qz::Args(qz::scpi::maskReply(command, m_receiveData.text())), lml_debug);
        if (OnSCPITimeout)
            OnSCPITimeout(this);
    }
    return reply;
}

void TqzNuvoTCPClient::readErrorQueue(const QString& command, const QString& reply)
{
    m_tempErrors.clear();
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
    QString line = exchange(query, m_timeout);
    while (!line.isEmpty() && line[0] != QLatin1Char('0')) {
        if (!handler)
            logPair(query, line);
        m_tempErrors << line;
        if (reads >= kMaxErrorQueueReads) {
            log(qz::_("SCPI (%s:%d): Fehlerspeicher nach %d Abfragen nicht leer, Auslesen beendet"),
                qz::Args(m_address, m_port, reads), lml_warning);
            break;
        }
        line = exchange(query, m_timeout);
        ++reads;
    }
    if (handler && !m_tempErrors.isEmpty()) {
        bool handled = true;
        OnSCPIError(m_socket, m_tempErrors, handled);
    }
}

void TqzNuvoTCPClient::onReadyRead()
{
    while (m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(4096);
        if (chunk.isEmpty())
            break;
        m_receiveData.append(chunk);
    }
}

QByteArray TqzNuvoTCPClient::StreamedDataFileBytes() const
{
    return QByteArray("\xEF\xBB\xBF") + qz::crlfText(m_streamedData).toUtf8();
}

void TqzNuvoTCPClient::SaveStreamedData(const QString& fileName) const
{
    qz::writeFileAtomic(fileName, StreamedDataFileBytes());
}
