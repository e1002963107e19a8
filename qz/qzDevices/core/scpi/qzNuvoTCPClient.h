#pragma once

// The SCPI line client: one text command out, one text reply back, over a TCP connection to a
// device's management port or an app's SCPI port. On top of the plain exchange it keeps the
// conventions of the devices: a reply of exactly "ERR" means the device's error queue holds the
// reasons, read with "SYSTem:ERRor?"; a checked send counts any reply containing "ERR" as a
// failure; an optional command namespace is probed with "<namespace>:__?"; commands can be
// recorded instead of sent (how settings are saved as SCPI files).
//
// Replies stay in step with their commands. A reply that does not arrive within the time-out may
// still come later, and a device may drop one: the client never takes such a late line for the
// reply to a later command. After a time-out (or an over-long reply) it drops the connection and
// opens a new one before the next command, so every command starts on a line with nothing in
// flight; replies are never matched to commands by counting. The timed-out call itself still
// returns what had arrived, trimmed. A checked send succeeds only on a whole reply (its line end
// received) that is no error: a time-out, a missing connection, a refusal while another exchange
// waits, a connection closed before the line end and an over-long reply all count as failures.
// A reply is bounded (kMaxReplyBytes); commands holding CR or LF are refused, since a line break
// would start a second command on the device.
//
// Everything runs on the GUI thread. While the client waits for a connection or a reply the event
// loop keeps running (qz::net::EventWait), so the program stays responsive. Whatever runs meanwhile
// (a timer, a click) cannot start a second exchange on the same client: it is refused with an
// error in the log and an empty reply, and the exchange in flight keeps its reply.
//
// Passwords and keys are masked in every log line and in the recorded commands
// (qzScpiSecrets.h). In loopback-only mode (qz/qzDevices/core/net/qzNetScope.h) a connect to an
// address outside loopback is refused before any socket opens.

#include "base/qzArgs.h"
#include "base/qzFormatSettings.h"
#include "base/qzLog.h"
#include "base/qzPersistent.h"
#include "qz/qzDevices/core/scpi/qzScpiReply.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"

#include <QStringList>
#include <QTcpSocket>

#include <functional>

// Receives the error-queue lines of an "ERR" reply. Handled is preset to true; the client does
// not look at it afterwards.
using TqzNuvoSCPIERREvent = std::function<void(QObject* Sender, const QStringList& Errors, bool& Handled)>;
using TqzNotifyEvent = std::function<void(QObject* Sender)>;
// The bytes a device would answer to a command (test harnesses only; see SetReplySource).
using TqzReplySource = std::function<QByteArray(const QString& Command)>;

class TqzNuvoTCPClient : public TPersistent {
    Q_OBJECT
public:
    // The connect and reply time-out after construction, in ms.
    static constexpr int kDefaultTimeout = 5000;
    // At most this many "SYSTem:ERRor?" queries read one "ERR" reply's queue: a device whose queue
    // never empties cannot keep the client in the loop.
    static constexpr int kMaxErrorQueueReads = 32;
    // The longest reply taken, in bytes (configuration replies of the framework are several MB of
    // base64); a peer that sends more without a line end ends the exchange with an error.
    static constexpr qint64 kMaxReplyBytes = qint64(64) * 1024 * 1024;

    explicit TqzNuvoTCPClient(QObject* owner = nullptr);
    ~TqzNuvoTCPClient() override;

    // Connects to IPAdress:Port within the time-out (TempTimeout when it is 1 or more).
    bool Connect();
    bool Connected() const;
    void Disconnect();
    // Keeps the event loop running until the socket is connected or `ms` have passed.
    void Wait(int ms);

    // One exchange; see the header comment. The formatting forms expand the command through the
    // wire formatter (qz::WireFormatV): floating-point arguments travel with "." and exactly,
    // whatever FormatSettings says; a NaN or infinite argument raises and nothing is sent.
    QString Send(const QString& command);
    QString Send(const QString& format, const qz::Args& args);
    bool SendChecked(const QString& command);
    bool SendChecked(const QString& format, const qz::Args& args);
    // Whether the last Send got a whole reply (or was recorded): false after a time-out, without
    // a connection, when refused, when the peer closed the connection before the line end, or
    // when the reply passed kMaxReplyBytes.
    bool LastReplyComplete() const { return m_lastComplete; }
    // The reply bound in bytes (kMaxReplyBytes unless a test lowers it).
    qint64 MaxReplyBytes() const { return m_maxReplyBytes; }
    void SetMaxReplyBytes(qint64 v) { m_maxReplyBytes = v; }
    // Probes "<namespace>:__?" with the error logging lowered to lml_debuglowest.
    bool NamespaceExists(const QString& ns);
    // Does nothing; kept for the app base, which calls it before a measurement starts.
    void ClearErrorQueue() { }

    // The file client (SFTP to the same address): ConnectFTP connects the SCPI client first, then
    // the file client with the login; Upload and Download connect as needed and log every failure.
    bool ConnectFTP(const QString& user, const QString& password);
    void DisconnectFTP();
    bool Upload(const QString& user, const QString& password, const QString& localFile, const QString& remoteDir);
    bool Download(const QString& user, const QString& password, const QString& remoteFile, const QString& localDir);
    TqzNuvoSFTPClient* FTP() const { return m_ftp; }

    // Whether an exchange or a connect is waiting right now.
    bool Busy() const { return m_busy; }

    QTcpSocket* Client() const { return m_socket; }
    QString IPAdress() const { return m_address; }
    void SetIPAdress(const QString& v) { m_address = v; }
    int Port() const { return m_port; }
    void SetPort(int v) { m_port = v; }
    int Timeout() const { return m_timeout; }
    void SetTimeout(int v) { m_timeout = v; }
    int TempTimeout() const { return m_tempTimeout; }
    void SetTempTimeout(int v) { m_tempTimeout = v; }
    QStringList& StreamedData() { return m_streamedData; }
    const QStringList& StreamedData() const { return m_streamedData; }
    bool SendToStream() const { return m_sendToStream; }
    void SetSendToStream(bool v) { m_sendToStream = v; }
    // Kept for callers that format texts of their own; commands never use it (see Send).
    const qz::FormatSettings& FormatSettings() const { return m_formatSettings; }
    void SetFormatSettings(const qz::FormatSettings& v) { m_formatSettings = v; }
    TqzLogMessageLevel SCPIErrorLogbookLevel() const { return m_errorLogLevel; }
    void SetSCPIErrorLogbookLevel(TqzLogMessageLevel v) { m_errorLogLevel = v; }

    // The recorded commands as a SCPI file: UTF-8 with byte-order mark, CR LF after each line.
    QByteArray StreamedDataFileBytes() const;
    // Writes them to a file (atomically); EFileError when that is not possible.
    void SaveStreamedData(const QString& fileName) const;

    TqzNuvoSCPIERREvent OnSCPIError;
    TqzNotifyEvent OnSCPITimeout;

    // For harnesses that feed replies without a network: while a source is set, the client counts
    // as connected, sends nothing and takes each reply from the source's bytes as if they had
    // arrived on the socket. Only tests and fuzz targets set one (cmake/check_wiring.py).
    void SetReplySource(TqzReplySource source) { m_replySource = std::move(source); }

private:
    int takeTimeout();
    bool openSocket(int timeout);
    // One command and its reply; `complete` tells whether the whole reply arrived.
    QString exchange(const QString& command, int timeout, bool& complete);
    void readErrorQueue(const QString& command, const QString& reply);
    void onReadyRead();

    QTcpSocket* m_socket; // owned (child)
    TqzNuvoSFTPClient* m_ftp; // owned (child)
    QString m_address = QStringLiteral("127.0.0.1");
    int m_port = 80;
    qz::scpi::ReplyAssembler m_receiveData; // the reply to the command in flight
    QStringList m_streamedData;
    int m_timeout = kDefaultTimeout;
    int m_tempTimeout = -1;
    bool m_sendToStream = false;
    qz::FormatSettings m_formatSettings;
    TqzLogMessageLevel m_errorLogLevel = lml_warning;
    QStringList m_tempErrors;
    bool m_busy = false;
    bool m_lastComplete = false;
    bool m_inExchange = false; // bytes arriving outside an exchange belong to no command
    bool m_outOfStep = false; // a reply may still be on its way: reconnect before the next command
    qint64 m_receivedBytes = 0;
    qint64 m_maxReplyBytes = kMaxReplyBytes;
    TqzReplySource m_replySource;
};
