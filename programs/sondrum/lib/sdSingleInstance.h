#pragma once

// One running file utility per user: the first start takes a lock file in the user's runtime
// folder and listens on a local socket beside it; a later start hands its file over through the
// socket and ends. When the first cannot be reached (it could not listen), the later start opens a
// window of its own instead of ending without a word.
//
// The folder is <runtime>/<name>/ with mode 0700 (the runtime folder of the session, else a
// folder of the user below the temporary folder); the lock is "instance.lock", the socket
// "instance.sock" with mode 0600, so no other user can make the program open a file. A lock left
// by a killed instance is taken over (the lock file names a process that no longer runs).
//
// The hand-over message is a 4-byte big-endian length followed by the path as UTF-8, so a path of
// any length and any characters arrives intact. A second start retries the connection for a few
// seconds, because the first may hold the lock before it listens. Paths that arrive before the
// receiver is set are kept and delivered when it is set.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace sondrum {

// The longest path a hand-over carries (bytes of UTF-8); longer frames are refused.
inline constexpr int kMaxHandOverBytes = 1 << 20;

// Splits the frames of a hand-over stream. Feed bytes as they come; complete paths are appended
// to `paths`. False once the stream is broken (a length beyond the limit); then nothing more is
// taken.
class HandOverDecoder {
public:
    bool Feed(const QByteArray& bytes, QStringList& paths);
    bool Broken() const { return m_broken; }

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

// The frame of one path.
QByteArray EncodeHandOver(const QString& path);

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: the instance folder; empty: <runtime>/<name>/ as above.
    explicit TSingleInstance(const QString& name, const QString& folder = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // The folder of the default place for `name`.
    static QString DefaultFolder(const QString& name);

    const QString& Folder() const { return m_folder; }
    QString LockPath() const;
    QString SocketPath() const;

    // Takes the lock and listens. True when this process is the first instance. False when another
    // holds the lock; the reason when neither (the folder cannot be made) goes to ErrorText().
    bool TryBecomeFirst();
    bool IsFirst() const { return m_first; }
    const QString& ErrorText() const { return m_error; }

    // Sends `path` to the first instance; retries the connection until `timeoutMs` has passed.
    // True when the path was written.
    bool HandOver(const QString& path, int timeoutMs = 5000) const;
    // Whether the first instance accepts connections (retried like HandOver); nothing is sent.
    bool FirstReachable(int timeoutMs = 5000) const;

    // What a start does: it is the first instance (Run), or it handed its file over to the first
    // (or had none and the first is there) and ends (End), or the first cannot be reached (it
    // could not listen, or the folder cannot be made) and this start opens its own window
    // (OwnWindow) rather than ending without a word.
    enum class StartRole { Run, End, OwnWindow };
    StartRole Arrange(const QString& file, int timeoutMs = 5000);

    // Receives each handed-over path on the GUI thread; paths that came before are delivered now.
    void SetReceiver(std::function<void(const QString&)> receiver);

private:
    void NewConnection();
    void Deliver(const QString& path);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr; // child
    bool m_first = false;
    QString m_error;
    std::function<void(const QString&)> m_receiver;
    QStringList m_pending;
};

} // namespace sondrum
