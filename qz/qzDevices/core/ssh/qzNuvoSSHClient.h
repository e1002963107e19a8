#pragma once

// The SSH login shell and SFTP folder listings on one device at a time (the device editor points
// the one client of the process at the device it shows; the log viewer, the CAN frame capture and
// the firmware installation use it from there).
//
// A libssh session is not thread-safe, so one owner thread does all of its I/O: the connection,
// the shell channel (polled for output while it is open) and the listings. Every operation is a
// job handed to that thread through a queue under a mutex (the queued call that wakes the owner
// carries nothing); the caller waits for the job's result under the same mutex (the GUI thread
// with its event loop running, any other thread blocked on a condition), so SendCmd may come from
// any thread. Shell output leaves the owner thread as the queued signal Received, delivered on the
// thread the client lives on (the GUI thread), which also raises OnReceive there.
//
// Sessions come from qz::sftp::OpenSshSession: the user's own known-hosts file of the file
// client, trust on first use with the fingerprint in the log, a changed key refused until
// TqzNuvoSFTPClient::ResetHostKey. The password is never logged. In loopback-only mode a host
// outside loopback is refused.

#include "base/qzException.h"
#include "base/qzPersistent.h"
#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"

#include <QString>

#include <functional>
#include <memory>

using TSSHExceptionBase = qz::Exception;
QZ_DECLARE_EXCEPTION(ESSHError, TSSHExceptionBase);

class TNuvoDeviceSSHClientWorker;
struct TNuvoDeviceSSHJobs;
class TNuvoDeviceSSHJobSignal;
class QThread;

using TNuvoSSHReceiveEvent = std::function<void(QObject* Sender, const QString& Text)>;

class TNuvoDeviceSSHClient : public TPersistent {
    Q_OBJECT
public:
    explicit TNuvoDeviceSSHClient(QObject* parent = nullptr);
    ~TNuvoDeviceSSHClient() override;

    const QString& HostName() const { return FHostName; }
    void SetHostName(const QString& v) { FHostName = v; }
    int Port() const { return FPort; }
    void SetPort(int v) { FPort = v; }
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& v) { FUsername = v; }
    void SetPassword(const QString& v) { FPassword = v; }
    bool Connected() const;
    TNuvoSSHReceiveEvent OnReceive;
    // The entries of the last listing.
    const TqzRemoteItems& ListResult() const { return FListResult; }

    // Opens the connection and the shell (each when not open); ESSHError when that fails.
    bool Connect();
    void Disconnect();
    bool Reconnect();
    // Writes the trimmed command and CR LF to the shell (opening it first when needed); output
    // arrives through Received / OnReceive. ESSHError when the shell cannot be opened.
    void SendCmd(const QString& aCommand);
    // The newest file of the folder whose name starts with the prefix (without regard to case);
    // of equal times the first listed. False on no such file and on any error.
    bool GetLatestLogFile(const QString& aRemoteDir, const QString& aNamePrefix, QString& aFileName);
    // Whether the folder holds an entry of that name (without regard to case).
    bool FileExists(const QString& aRemoteDir, const QString& aFileName);

signals:
    // A non-empty chunk of shell output.
    void Received(const QString& text);

private:
    // Runs the job on the owner thread and waits for it; its error text (empty: success). The
    // client's own thread keeps its events flowing meanwhile unless `blocking`.
    QString runJob(const std::function<QString(TNuvoDeviceSSHClientWorker&)>& job, bool blocking = false);
    bool list(const QString& aRemoteDir, const QString& aNamePrefix);

    QString FHostName;
    int FPort = 22;
    QString FUsername;
    QString FPassword;
    QString FNamePrefix;
    TqzRemoteItems FListResult;
    std::shared_ptr<TNuvoDeviceSSHJobs> m_jobs; // the hand-over to the owner thread
    std::unique_ptr<QThread> m_thread;
    TNuvoDeviceSSHClientWorker* m_worker = nullptr; // lives on m_thread; deleted there
    TNuvoDeviceSSHJobSignal* m_jobSignal; // child; tells this thread's waits that a job finished
};

// The one client of the process, made on first use.
TNuvoDeviceSSHClient* GetDeviceSSHClient();
// Frees it (the program's fixed order at its end).
void FreeDeviceSSHClient();
