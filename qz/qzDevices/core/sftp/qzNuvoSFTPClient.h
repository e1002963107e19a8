#pragma once

// The device file client over SSH/SFTP (libssh), with password login on SFTPPort.
//
// Host keys are trusted on first use: the key a device presents at its first contact is stored
// (in "qzCert/known_hosts" below the user's local application data) and the program log says so;
// from then on a device presenting another key is refused with a clear message until its stored
// key is reset (ResetHostKey), e.g. after a legitimate firmware change.
//
// The blocking SSH calls run on a worker thread while the calling (GUI) thread keeps its event
// loop running; a second operation on the same client while one runs is refused. Downloads
// request several blocks ahead, so a transfer does not wait a round trip per block. An upload
// writes to a temporary name beside its target and takes the target's place only after the whole
// file was written and closed, so a failed upload leaves the device's old file as it was (and no
// temporary file behind). Where the server offers an atomic rename (OpenSSH's
// "posix-rename@openssh.com") the new file replaces the old one in one step; leftovers of an upload
// whose connection was lost are cleaned up on the next connection to that device (a journal
// beside the stored host keys names them). An operation during which nothing moves for
// InactivityTimeout ms fails: the connection is shut, the session dropped, and the next Connect
// starts afresh. In loopback-only mode (qz/qzDevices/core/net/qzNetScope.h) a host outside loopback is refused.

#include "qz/qzDevices/core/sftp/qzNuvoFTPClient.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>

struct ssh_session_struct;
struct sftp_session_struct;

class TqzNuvoSFTPClient : public TqzNuvoFTPClientBase {
    Q_OBJECT
public:
    explicit TqzNuvoSFTPClient(QObject* owner = nullptr);
    ~TqzNuvoSFTPClient() override;

    bool Connect(const QString& host, const QString& user, const QString& password) override;
    bool Connected() const override;
    void Disconnect() override;
    bool ChangeDirectory(const QString& remoteDir) override;
    QString CurrentDirectory() const override;
    bool ListDirectory() override;
    std::unique_ptr<TqzRemoteItems> GetDirectoryListing() const override;
    bool Upload(const QString& localFile) override;
    bool Upload(QIODevice& source, const QString& remoteFile) override;
    using TqzNuvoFTPClientBase::Download;
    bool Download(const QString& remoteFile, QIODevice& target) override;
    bool Delete(const QString& remoteDir, const QString& fileName) override;
    bool RmDir(const QString& remoteParent, const QString& name) override;
    bool Rename(const QString& remoteDir, const QString& fileName, const QString& newName) override;

    int SFTPPort() const { return m_port; }
    int InactivityTimeout() const { return m_inactivityMs; }
    void SetInactivityTimeout(int ms) { m_inactivityMs = ms; }
    void SetSFTPPort(int v) { m_port = v; }
    const TqzRemoteItems& ListResult() const { return m_listResult; }
    // Whether an operation runs right now.
    bool Busy() const { return m_busy; }

    // The file of the stored host keys.
    static QString KnownHostsFile();
    // Forgets the stored key of one device (host and port), so that its next key is taken as on
    // first contact. Returns whether a key was removed.
    static bool ResetHostKey(const QString& host, int port);
    // Forgets every stored key.
    static void ResetAllHostKeys();

private:
    // Runs `op` on a worker thread while the event loop keeps running; its error text (empty for
    // success) is logged at error level. False when refused or failed.
    bool run(const std::function<QString()>& op);
    // Called by an operation whenever its transfer moves (on the worker thread).
    void touch();
    QString remotePath(const QString& name) const;
    // The journal of uploads in flight (beside the stored host keys): an upload is noted before
    // it starts and forgotten when it is done.
    void noteUpload(const QString& remotePath, const QString& tag, bool started);
    // Cleans up after the journal's uploads to this device that did not end: a partial new file
    // is removed, an old file moved aside is put back when its target is missing (else removed).
    void recoverInterruptedUploads();

    ssh_session_struct* m_ssh = nullptr; // owned
    sftp_session_struct* m_sftp = nullptr; // owned
    QString m_host;
    QString m_currentDirectory;
    int m_port;
    TqzRemoteItems m_listResult;
    bool m_busy = false;
    int m_inactivityMs;
    std::atomic<qint64> m_lastActivity { 0 }; // ms on m_clock
    QElapsedTimer m_clock;
};
