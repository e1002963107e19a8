/*
 * Runs SFTP transfers and file actions on a worker thread, one at a time, while the calling thread
 * waits with its event loop alive. Each action passes through run(), which watches for stalls and
 * logs the error text the action returns; an empty text means success. While m_busy is set the
 * libssh session belongs to the worker. Uploads go to a temporary file that is then swapped in,
 * and a journal on disk names the leftovers so that a later connect to the same host and port can
 * clear them. Connect has to come before the other remote actions.
 */
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"

#include "qz/qzDevices/core/sftp/qzSshSession.h"

#include "base/qzDateTime.h"
#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzTranslate.h"
#include "platform/os/qzSpecialFolders.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"
#include "qz/qzDevices/core/sftp/qzSftpConsts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <functional>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <limits>
#include <vector>

namespace {

QString sshError(ssh_session s)
{
    return QString::fromUtf8(ssh_get_error(s));
}

// sftp_get_error tells the status of the last SFTP request, so this has to run before a further
// request such as sftp_close replaces it. Codes without a text of their own fall back to the SSH
// session's message.
QString sftpError(sftp_session sftp, ssh_session ssh, const QString& path)
{
    QString reason;
    switch (sftp_get_error(sftp)) {
    case SSH_FX_NO_SUCH_FILE:
    case SSH_FX_NO_SUCH_PATH:
        reason = qz::_("nicht vorhanden");
        break;
    case SSH_FX_PERMISSION_DENIED:
        reason = qz::_("Zugriff verweigert");
        break;
    case SSH_FX_FILE_ALREADY_EXISTS:
        reason = qz::_("existiert bereits");
        break;
    default:
        reason = sshError(ssh);
    }
    return qz::Format(qz::_("SFTP-Fehler bei %s: %s"), path, reason);
}

// Writes every block of `source` to a new remote file at `path`.
QString writeRemote(
    sftp_session sftp, ssh_session ssh, QIODevice& source, const QString& path, const std::function<void()>& touch)
{
    sftp_file f = sftp_open(sftp, path.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!f)
        return sftpError(sftp, ssh, path);
    std::vector<char> buf(qz::sftp::kBlockSize);
    QString error;
    for (;;) {
        const qint64 n = source.read(buf.data(), qint64(buf.size()));
        if (n < 0) {
            error = qz::Format(qz::_("Lesefehler in %s: %s"), path, source.errorString());
            break;
        }
        if (n == 0)
            break;
        qint64 done = 0;
        // One sftp_write may take fewer bytes than offered, so the loop goes on from done. Each
        // accepted piece counts as progress for the watchdog in run().
        while (done < n) {
            const ssize_t w = sftp_write(f, buf.data() + done, size_t(n - done));
            if (w <= 0) {
                error = sftpError(sftp, ssh, path);
                break;
            }
            done += w;
            touch();
        }
        if (!error.isEmpty())
            break;
    }
    // The handle is closed after a failure too, since sftp_close also frees it. Its own error
    // counts only when nothing failed before, so that the first reason is the one reported.
    if (sftp_close(f) != SSH_NO_ERROR && error.isEmpty())
        error = sftpError(sftp, ssh, path);
    return error;
}

// Uses lstat, so a symbolic link counts as present even when what it points to is missing. False
// also stands for a query that failed.
bool remoteExists(sftp_session sftp, const QByteArray& path)
{
    sftp_attributes a = sftp_lstat(sftp, path.constData());
    if (!a)
        return false;
    sftp_attributes_free(a);
    return true;
}

// NotOffered means that nothing was sent, so the caller may still try the plain rename. After
// Failed the channel may hold a half-sent request or an unread reply.
enum class AtomicRename { NotOffered, Done, Failed };

// The server's atomic replace ("posix-rename@openssh.com", which OpenSSH offers): the target
// never goes missing, not even for one round trip. libssh 0.10 has no call for it, so the request
// goes out as an extended packet on the session's channel and its status is read back there. It
// runs only between our own requests, when nothing else is in flight on the channel.
AtomicRename posixRename(sftp_session sftp, const QByteArray& from, const QByteArray& to)
{
    static const QByteArray kName = QByteArrayLiteral("posix-rename@openssh.com");
    if (sftp_extension_supported(sftp, kName.constData(), "1") != 1)
        return AtomicRename::NotOffered;
    constexpr char kExtended = char(200); // SSH_FXP_EXTENDED
    constexpr uint8_t kStatus = 101; // SSH_FXP_STATUS
    // Taking the id from the session's own counter keeps it apart from the ids libssh gives its
    // requests, and lets the reply be matched below.
    const uint32_t id = ++sftp->id_counter;
    QByteArray body;
    // SFTP numbers travel with the highest byte first, and each string follows its length: the 24
    // characters of kName go out behind the bytes 0, 0, 0, 24.
    const auto u32 = [&body](uint32_t v) {
        const char b[4] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
        body.append(b, 4);
    };
    const auto text = [&](const QByteArray& s) {
        u32(uint32_t(s.size()));
        body.append(s);
    };
    body.append(kExtended);
    u32(id);
    text(kName);
    text(from);
    text(to);
    QByteArray packet;
    // The length in front counts the body without its own four bytes. With 10 bytes in from and 5
    // in to, the body has 1 + 4 + 28 + 14 + 9 = 56 bytes and the packet 60.
    const uint32_t n = uint32_t(body.size());
    const char len[4] = { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
    packet.append(len, 4);
    packet.append(body);
    if (ssh_channel_write(sftp->channel, packet.constData(), uint32_t(packet.size())) != int(packet.size()))
        return AtomicRename::Failed;
    // A channel read may return fewer bytes than asked, so it is repeated until count is reached;
    // 0 or a negative result means that the rest will not come.
    const auto readExactly = [sftp](char* p, uint32_t count) {
        for (uint32_t got = 0; got < count;) {
            const int r = ssh_channel_read(sftp->channel, p + got, count - got, 0);
            if (r <= 0)
                return false;
            got += uint32_t(r);
        }
        return true;
    };
    // Read as unsigned, since a plain char from 0x80 up may be negative and would spoil the higher
    // bytes when widened.
    const auto be32 = [](const char* p) {
        const auto* u = reinterpret_cast<const unsigned char*>(p);
        return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
    };
    char head[4];
    if (!readExactly(head, 4))
        return AtomicRename::Failed;
    const uint32_t size = be32(head);
    // A status reply holds at least the type (1 byte), the request id (4) and the code (4), 9
    // bytes in all, which the fixed offsets below rely on. The upper limit keeps a nonsense length
    // from asking for a huge buffer.
    if (size < 9 || size > 65536)
        return AtomicRename::Failed;
    QByteArray reply(qsizetype(size), Qt::Uninitialized);
    if (!readExactly(reply.data(), size))
        return AtomicRename::Failed;
    if (uint8_t(reply[0]) != kStatus || be32(reply.constData() + 1) != id)
        return AtomicRename::Failed;
    // The code stands at bytes 5 to 8, and 0 is SSH_FX_OK. The message text behind it has been
    // read off the channel with the rest, so nothing of this reply is left for the next request.
    return be32(reply.constData() + 5) == 0 ? AtomicRename::Done : AtomicRename::Failed;
}

// Uploads to a temporary name beside `path`, then puts the new file in its place: atomically
// where the server offers it; else a server that refuses to rename onto an existing file (SFTP
// version 3) gets the old file moved aside first and put back when the new one cannot take its
// place. `tag` names the temporary files (the caller's journal knows it).
QString uploadReplacing(sftp_session sftp, ssh_session ssh, QIODevice& source, const QString& path, const QString& tag,
    const std::function<void()>& touch, bool& channelBroken, bool& atomic)
{
    const QByteArray target = path.toUtf8();
    const QByteArray temp = (path + QLatin1String(qz::sftp::kUploadSuffix) + tag).toUtf8();
    QString error = writeRemote(sftp, ssh, source, QString::fromUtf8(temp), touch);
    if (error.isEmpty()) {
        switch (posixRename(sftp, temp, target)) {
        case AtomicRename::Done:
            atomic = true;
            return {};
        case AtomicRename::Failed:
            // The channel's state is unknown after a failed exchange: no further request on it;
            // the journal cleans up on the next connection.
            channelBroken = true;
            return qz::Format(qz::_("SFTP-Fehler bei %s: das Umbenennen ist fehlgeschlagen"), path);
        case AtomicRename::NotOffered:
            break;
        }
    }
    if (error.isEmpty() && sftp_rename(sftp, temp.constData(), target.constData()) != SSH_OK) {
        // With no file under the target name, the rename failed for some other reason, and moving
        // an old file aside could not help.
        if (!remoteExists(sftp, target)) {
            error = sftpError(sftp, ssh, path);
        } else {
            const QByteArray aside = (path + QLatin1String(qz::sftp::kReplacedSuffix) + tag).toUtf8();
            // Between this rename and the next one no file stands under the target name. The aside
            // name is built from the tag, so when the connection goes in between,
            // recoverInterruptedUploads can find the old file and put it back.
            if (sftp_rename(sftp, target.constData(), aside.constData()) != SSH_OK) {
                error = sftpError(sftp, ssh, path);
            } else if (sftp_rename(sftp, temp.constData(), target.constData()) != SSH_OK) {
                error = sftpError(sftp, ssh, path);
                // Puts the old file back. The error text is taken first, because this request sets
                // a new status.
                sftp_rename(sftp, aside.constData(), target.constData());
            } else {
                sftp_unlink(sftp, aside.constData());
            }
        }
    }
    if (!error.isEmpty())
        sftp_unlink(sftp, temp.constData()); // may fail too when the connection is gone
    return error;
}

// Reads a remote file into `target` with several block requests in flight. A short block (the
// server may send less than asked before the end) is caught: the requests behind it are drained
// and reading goes on at the right offset.
QString readRemote(
    sftp_session sftp, ssh_session ssh, const QString& path, QIODevice& target, const std::function<void()>& touch)
{
    sftp_file f = sftp_open(sftp, path.toUtf8().constData(), O_RDONLY, 0);
    if (!f)
        return sftpError(sftp, ssh, path);
    const uint32_t block = qz::sftp::kBlockSize;
    std::vector<char> buf(block);
    // Request ids in the order they were sent. Blocks are taken from the front, so they reach the
    // target in file order.
    std::deque<int> inFlight;
    uint64_t offset = 0; // bytes written to the target
    bool eof = false;
    QString error;
    // Collects the replies of all open requests and drops the data; left alone they would stay
    // queued in the session. It overwrites buf, so the block just received must be in the target
    // before this runs.
    auto drain = [&] {
        while (!inFlight.empty()) {
            sftp_async_read(f, buf.data(), block, uint32_t(inFlight.front()));
            inFlight.pop_front();
        }
    };
    while (!eof && error.isEmpty()) {
        while (int(inFlight.size()) < qz::sftp::kReadAhead) {
            // Moves the handle's offset on by a whole block at once, before any data has come.
            // That lets several requests cover consecutive blocks, and it is also why a short
            // block leaves the later ones misplaced.
            const int id = sftp_async_read_begin(f, block);
            if (id < 0) {
                error = sftpError(sftp, ssh, path);
                break;
            }
            inFlight.push_back(id);
        }
        if (!error.isEmpty())
            break;
        const int id = inFlight.front();
        inFlight.pop_front();
        const int n = sftp_async_read(f, buf.data(), block, uint32_t(id));
        if (n < 0) {
            error = sftpError(sftp, ssh, path);
            break;
        }
        // Zero bytes is the only normal way out of the loop: a short last block leads to one more
        // round, which ends here.
        if (n == 0) {
            eof = true;
            break;
        }
        if (target.write(buf.data(), n) != n) {
            error = qz::Format(qz::_("Schreibfehler beim Download von %s: %s"), path, target.errorString());
            break;
        }
        offset += uint64_t(n);
        touch();
        if (uint32_t(n) < block) {
            // Either the end, or a short block: the blocks behind it start at the wrong offset.
            drain();
            // If a block were 100 bytes and the first reply brought 60, the open requests would
            // start at 100 and 200. After the drain, reading goes on at 60, so bytes 60 to 99 are
            // not lost.
            sftp_seek64(f, offset);
        }
    }
    // Requests may still be open after the end of the file or an error; their replies are
    // collected while the handle they belong to still exists.
    drain();
    sftp_close(f);
    return error;
}

} // namespace

TqzNuvoSFTPClient::TqzNuvoSFTPClient(QObject* owner)
    : TqzNuvoFTPClientBase(owner)
    , m_port(qz::sftp::kDefaultPort)
    , m_inactivityMs(qz::sftp::kInactivityTimeoutMs)
{
    m_clock.start();
}

// Stamps the time of the last progress. The worker calls it through the transfer callbacks while
// run() reads the value on the calling thread, so m_lastActivity is shared between two threads.
void TqzNuvoSFTPClient::touch()
{
    m_lastActivity = m_clock.elapsed();
}

TqzNuvoSFTPClient::~TqzNuvoSFTPClient()
{
    Disconnect();
}

QString TqzNuvoSFTPClient::KnownHostsFile()
{
    // Without a local data folder the result is empty; uploadJournalFile passes that on, and then
    // no journal is written.
    const QString base = qz::os::localAppDataDir();
    if (base.isEmpty())
        return {};
    return base + QLatin1String(qz::sftp::kKeyFolder) + QLatin1Char('/') + QLatin1String(qz::sftp::kKnownHostsFile);
}

bool TqzNuvoSFTPClient::ResetHostKey(const QString& host, int port)
{
    QFile f(KnownHostsFile());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The SSH library stores a host on another port as "[name]:port", so resetting "[device]:2222"
    // leaves the key of plain "device" alone.
    const QByteArray name
        = (port == qz::sftp::kDefaultPort ? host : QStringLiteral("[%1]:%2").arg(host).arg(port)).toUtf8();
    QByteArray kept;
    bool removed = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // Fields are separated by blanks or tabs, and blanks before the host list belong to no
        // field: the SSH library reads a line so, and a key it still finds would not be reset.
        const QList<QByteArray> hosts = line.simplified().split(' ').value(0).split(',');
        // The line goes as a whole, even when its host list names other hosts as well.
        if (hosts.contains(name)) {
            removed = true;
            continue;
        }
        kept += line + '\n';
    }
    // Closed before the write, since the same file is about to be replaced and Windows can refuse
    // that while it is open.
    f.close();
    if (removed) {
        qz::writeFileAtomic(KnownHostsFile(), kept);
        GlobalLogger()->Write(
            qz::Format(qz::_("Gespeicherter Schlüssel von %s:%d zurückgesetzt"), host, port), lml_info);
    }
    return removed;
}

void TqzNuvoSFTPClient::ResetAllHostKeys()
{
    QFile::remove(KnownHostsFile());
    GlobalLogger()->Write(qz::_("Alle gespeicherten Geräteschlüssel zurückgesetzt"), lml_info);
}

// Runs op on a worker thread and returns true when it gives back an empty text. Callers let op
// fill local variables by reference; this works because the worker has ended before run() returns,
// so they may be read only after that.
bool TqzNuvoSFTPClient::run(const std::function<QString()>& op)
{
    // The event loop runs during the wait below, so a timer or click can call into this client
    // again. Such a call is turned away here, before it can reach the session.
    if (m_busy) {
        GlobalLogger()->Error(qz::_("Eine Dateiübertragung läuft noch; der weitere Auftrag wird abgewiesen."));
        return false;
    }
    m_busy = true;
    QString error;
    touch();
    // An exception that left the thread function would end the program, so it is turned into error
    // text here.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            error = op();
        } catch (const std::exception& e) {
            error = qz::exceptionMessage(e);
        }
    }));
    // The watchdog: when nothing moved for the inactivity limit, the connection is shut under the
    // worker, whose blocking call then returns with an error.
    bool stalled = false;
    QTimer watchdog;
    // Looks four times per limit, but at intervals of no less than 10 and no more than 500 ms: a
    // limit of 1000 ms gives 250 ms, one of 60000 ms gives 500 ms.
    watchdog.setInterval(std::clamp(m_inactivityMs / 4, 10, 500));
    // In effect no overall time limit: a transfer may take as long as it needs while bytes keep
    // moving.
    qz::net::EventWait wait(std::numeric_limits<int>::max());
    wait.wakeOn(worker.get(), &QThread::finished);
    wait.wakeOn(&watchdog, &QTimer::timeout);
    worker->start();
    watchdog.start();
    wait.wait([&] {
        // m_ssh is still null while Connect opens the session, so the watchdog acts only on an
        // established connection. The stalled flag makes it act once.
        if (!stalled && m_ssh && m_clock.elapsed() - m_lastActivity > m_inactivityMs) {
            stalled = true;
            // The socket is shut down, not closed: the worker is still using the descriptor, and
            // freeing the session is left to Disconnect after the worker has ended.
            const socket_t fd = ssh_get_fd(m_ssh);
            if (fd != SSH_INVALID_SOCKET)
#ifdef _WIN32
                ::shutdown(fd, SD_BOTH);
#else
                ::shutdown(fd, SHUT_RDWR);
#endif
        }
        return worker->isFinished();
    });
    // Joins the thread before error is read and before the session may be used from here again.
    worker->wait();
    // Has to be cleared before the Disconnect below, which returns at once while it is set.
    m_busy = false;
    // A stall is reported instead of the worker's own error, which would only be the result of the
    // shutdown. The limit is shown in seconds rounded up: 1500 ms reads as 2 s.
    if (stalled) {
        GlobalLogger()->Error(qz::Format(qz::_("SFTP: keine Antwort von %s seit %d s; die Übertragung wird abgebrochen "
                                               "und die Verbindung getrennt."),
            m_host, (m_inactivityMs + 999) / 1000));
        Disconnect();
        return false;
    }
    if (!error.isEmpty()) {
        GlobalLogger()->Error(error);
        return false;
    }
    return true;
}

bool TqzNuvoSFTPClient::Connect(const QString& host, const QString& user, const QString& password)
{
    // A live session is kept without comparing host or login, so changing to another device takes
    // a Disconnect first.
    if (Connected())
        return true;
    if (m_busy) {
        GlobalLogger()->Error(qz::_("Eine Dateiübertragung läuft noch; der weitere Auftrag wird abgewiesen."));
        return false;
    }
    // Frees what a dropped connection has left, since the members are overwritten further down.
    Disconnect();
    if (!qz::net::targetAllowed(host)) {
        GlobalLogger()->Error(
            qz::Format(qz::_("SFTP-Verbindung zu %s abgelehnt: nur Loopback-Adressen sind erlaubt!"), host));
        return false;
    }
    const int port = m_port;
    QString banner;
    QString notice;
    // The worker fills these locals, and the members are set only after success. Until then m_sftp
    // stays null, so Connected() answers false to calls that arrive during the wait.
    ssh_session session = nullptr;
    sftp_session sftp = nullptr;
    const bool ok = run([&]() -> QString {
        qz::sftp::SshSessionResult r = qz::sftp::OpenSshSession(host, port, user, password);
        notice = r.notice;
        banner = r.banner;
        if (!r.session)
            return r.error;
        ssh_session s = r.session;
        sftp_session f = sftp_new(s);
        if (!f) {
            const QString why = qz::Format(qz::_("SFTP-Sitzung mit %s:%d fehlgeschlagen: %s"), host, port, sshError(s));
            qz::sftp::CloseSshSession(s);
            return why;
        }
        if (sftp_init(f) != SSH_OK) {
            const QString why = qz::Format(qz::_("SFTP-Sitzung mit %s:%d fehlgeschlagen: %s"), host, port, sshError(s));
            sftp_free(f);
            qz::sftp::CloseSshSession(s);
            return why;
        }
        session = s;
        sftp = f;
        return {};
    });
    // Logged on the calling thread, and before the result is tested, so a failed connect shows
    // these texts too.
    if (!notice.isEmpty())
        GlobalLogger()->Warning(notice);
    if (!banner.isEmpty())
        GlobalLogger()->Write(banner, lml_info);
    if (!ok)
        return false;
    m_ssh = session;
    m_sftp = sftp;
    // Set before the recovery, which compares it with the host of each journal entry.
    m_host = host;
    // Uploads that a lost connection (or a killed program) left half-done on this device.
    recoverInterruptedUploads();
    return true;
}

namespace {

QString uploadJournalFile()
{
    const QString known = TqzNuvoSFTPClient::KnownHostsFile();
    return known.isEmpty() ? QString()
                           : QFileInfo(known).path() + QLatin1Char('/') + QLatin1String(qz::sftp::kUploadJournal);
}

// One line per upload in flight: host, port, remote path and tag, each percent-encoded.
struct JournalEntry {
    QString host;
    int port = 0;
    QString path;
    // The random part of the temporary names; together with the path it identifies one upload.
    QString tag;
};

std::vector<JournalEntry> readJournal()
{
    std::vector<JournalEntry> out;
    QFile f(uploadJournalFile());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Blanks and line breaks inside a value are percent-encoded, so a blank can only be a
        // separator and a valid line has exactly four fields. Other lines, such as the empty one
        // after the last line break, are skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 4)
            continue;
        JournalEntry e;
        e.host = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[0]));
        e.port = fields[1].toInt();
        e.path = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[2]));
        e.tag = QString::fromUtf8(QByteArray::fromPercentEncoding(fields[3]));
        if (!e.path.isEmpty() && !e.tag.isEmpty())
            out.push_back(e);
    }
    return out;
}

void writeJournal(const std::vector<JournalEntry>& entries)
{
    const QString file = uploadJournalFile();
    if (file.isEmpty())
        return;
    // No open uploads means no file; readJournal takes a missing file as an empty journal.
    if (entries.empty()) {
        QFile::remove(file);
        return;
    }
    QByteArray text;
    for (const JournalEntry& e : entries)
        text += e.host.toUtf8().toPercentEncoding() + ' ' + QByteArray::number(e.port) + ' '
            + e.path.toUtf8().toPercentEncoding() + ' ' + e.tag.toUtf8().toPercentEncoding() + '\n';
    // The folder may not exist yet when the first upload is noted.
    QDir().mkpath(QFileInfo(file).path());
    qz::writeFileAtomic(file, text);
}

} // namespace

void TqzNuvoSFTPClient::noteUpload(const QString& remotePath, const QString& tag, bool started)
{
    try {
        std::vector<JournalEntry> entries = readJournal();
        // Removing the entry first serves both cases: an ended upload disappears, and a start
        // noted twice still leaves one line. Entries of other uploads stay.
        std::erase_if(entries, [&](const JournalEntry& e) { return e.tag == tag && e.path == remotePath; });
        if (started)
            entries.push_back({ m_host, m_port, remotePath, tag });
        writeJournal(entries);
    } catch (const std::exception& e) {
        // Without the journal the upload still works; only its leftovers would stay.
        GlobalLogger()->Warning(qz::exceptionMessage(e));
    }
}

// Called after each new connection and after a failed upload. Each entry goes through run() on its
// own, so one that fails stays in the journal while the others are still handled.
void TqzNuvoSFTPClient::recoverInterruptedUploads()
{
    const std::vector<JournalEntry> entries = readJournal();
    std::vector<JournalEntry> kept;
    for (const JournalEntry& e : entries) {
        // Entries of other devices, and those not reached when the connection went, stay.
        if (e.host != m_host || e.port != m_port || !Connected()) {
            kept.push_back(e);
            continue;
        }
        // The old file moved aside goes back where the new one never arrived; the partial new
        // file goes.
        const QByteArray target = e.path.toUtf8();
        // These names have to be built exactly as in uploadReplacing, from the same suffixes and
        // tag, or the leftovers are not found.
        const QByteArray temp = (e.path + QLatin1String(qz::sftp::kUploadSuffix) + e.tag).toUtf8();
        const QByteArray aside = (e.path + QLatin1String(qz::sftp::kReplacedSuffix) + e.tag).toUtf8();
        const bool done = run([&]() -> QString {
            if (remoteExists(m_sftp, aside)) {
                // With both files present the new one had arrived and only the removal of the old
                // one was missed, so the old one goes. With the target missing, the upload stopped
                // between the two renames, and the old file gets its name back.
                const bool restore = !remoteExists(m_sftp, target);
                if (restore ? sftp_rename(m_sftp, aside.constData(), target.constData()) != SSH_OK
                            : sftp_unlink(m_sftp, aside.constData()) != SSH_OK)
                    return sftpError(m_sftp, m_ssh, QString::fromUtf8(aside));
            }
            // The temporary file is dropped even if it was complete, because an upload that was
            // not swapped in counts as failed.
            if (remoteExists(m_sftp, temp) && sftp_unlink(m_sftp, temp.constData()) != SSH_OK)
                return sftpError(m_sftp, m_ssh, QString::fromUtf8(temp));
            return {};
        });
        if (done)
            GlobalLogger()->Write(
                qz::Format(qz::_("SFTP: Reste eines abgebrochenen Uploads von %s auf %s aufgeräumt"), e.path, m_host),
                lml_info);
        else
            kept.push_back(e);
    }
    // The loop only leaves entries out, so an equal count means that nothing changed and the file
    // need not be written.
    if (kept.size() == entries.size())
        return;
    try {
        writeJournal(kept);
    } catch (const std::exception& ex) {
        GlobalLogger()->Warning(qz::exceptionMessage(ex));
    }
}

bool TqzNuvoSFTPClient::Connected() const
{
    // While an operation runs, its worker owns the session: no call into it from here.
    if (m_busy)
        return m_sftp != nullptr;
    return m_sftp && m_ssh && ssh_is_connected(m_ssh);
}

void TqzNuvoSFTPClient::Disconnect()
{
    if (m_busy)
        return; // the session stays until the operation in flight has ended
    // The SFTP session uses a channel of the SSH session, so it has to be freed first.
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    qz::sftp::CloseSshSession(m_ssh);
    m_ssh = nullptr;
}

bool TqzNuvoSFTPClient::ChangeDirectory(const QString& remoteDir)
{
    // Only stores the text and asks the server nothing; a folder that does not exist shows up in a
    // later action.
    m_currentDirectory = remoteDir;
    return true;
}

QString TqzNuvoSFTPClient::CurrentDirectory() const
{
    return Connected() ? m_currentDirectory : QString();
}

QString TqzNuvoSFTPClient::remotePath(const QString& name) const
{
    // With no current folder the name lands in the root: "" and "a.txt" give "/a.txt".
    return TqzNuvoNetHelper::AddUnixPathDelimiter(CurrentDirectory()) + name;
}

bool TqzNuvoSFTPClient::ListDirectory()
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    // An empty folder becomes ".", which the server resolves to the folder the login starts in.
    QString dir = m_currentDirectory.trimmed();
    if (dir.isEmpty())
        dir = QStringLiteral(".");
    QString absolute;
    TqzRemoteItems items;
    const bool ok = run([&]() -> QString {
        char* canon = sftp_canonicalize_path(m_sftp, dir.toUtf8().constData());
        if (!canon)
            return sftpError(m_sftp, m_ssh, dir);
        absolute = QString::fromUtf8(canon);
        // The path was allocated by libssh and has to be freed by it as well.
        ssh_string_free_char(canon);
        sftp_dir d = sftp_opendir(m_sftp, absolute.toUtf8().constData());
        if (!d)
            return sftpError(m_sftp, m_ssh, absolute);
        while (sftp_attributes a = sftp_readdir(m_sftp, d)) {
            const QString name = QString::fromUtf8(a->name);
            if (name != QLatin1String(".") && name != QLatin1String("..")) {
                TqzRemoteItem item;
                item.FileName = name;
                item.Size = qint64(a->size);
                item.ModifiedDate
                    = qz::QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(qint64(a->mtime)).toLocalTime());
                item.ItemType = qz::sftp::RemoteItemType(*a);
                items << item;
            }
            sftp_attributes_free(a);
        }
        QString error;
        // sftp_readdir returns null at the end and on an error alike; only this query tells them
        // apart. The error text is taken before the folder is closed.
        if (!sftp_dir_eof(d))
            error = sftpError(m_sftp, m_ssh, absolute);
        sftp_closedir(d);
        return error;
    });
    // The resolved path is taken over even when the listing then failed, whereas m_listResult
    // changes only on success.
    if (!absolute.isEmpty())
        m_currentDirectory = absolute;
    if (!ok)
        return false;
    m_listResult = items;
    return true;
}

std::unique_ptr<TqzRemoteItems> TqzNuvoSFTPClient::GetDirectoryListing() const
{
    // A copy that the caller owns, so a later ListDirectory does not change it.
    return std::make_unique<TqzRemoteItems>(m_listResult);
}

bool TqzNuvoSFTPClient::Upload(const QString& localFile)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly)) {
        GlobalLogger()->Error(
            qz::Format(qz::_("Die Datei %s kann nicht gelesen werden: %s"), localFile, file.errorString()));
        return false;
    }
    return Upload(file, remotePath(QFileInfo(localFile).fileName()));
}

bool TqzNuvoSFTPClient::Upload(QIODevice& source, const QString& remoteFile)
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    // The journal names the temporary files until the upload is done, so that a connection lost
    // half-way leaves nothing behind after the next one.
    const QString tag = QString::number(QRandomGenerator::global()->generate(), 16);
    // Noted before the first byte is sent, so there is no moment at which a temporary file exists
    // that the journal does not name.
    noteUpload(remoteFile, tag, true);
    bool channelBroken = false;
    bool atomic = false;
    const bool ok = run([&] {
        return uploadReplacing(
            m_sftp, m_ssh, source, remoteFile, tag, [this] { touch(); }, channelBroken, atomic);
    });
    // Possible only now that run() has cleared m_busy. The journal entry stays, and the next
    // Connect cleans up from it.
    if (channelBroken)
        Disconnect();
    if (atomic)
        GlobalLogger()->Write(qz::Format(qz::_("SFTP: %s in einem Schritt ersetzt"), remoteFile), lml_debug);
    // Only success erases the entry directly. After a failure it stays until
    // recoverInterruptedUploads has dealt with the files, now or after a later connect.
    if (ok)
        noteUpload(remoteFile, tag, false);
    else if (Connected())
        recoverInterruptedUploads(); // what the failed upload could not clean up itself
    return ok;
}

bool TqzNuvoSFTPClient::Download(const QString& remoteFile, QIODevice& target)
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    const QString path = remotePath(remoteFile);
    // A failure half-way leaves the bytes received so far in target; the form that takes a local
    // folder discards its temporary file in that case.
    return run([&] { return readRemote(m_sftp, m_ssh, path, target, [this] { touch(); }); });
}

bool TqzNuvoSFTPClient::Delete(const QString& remoteDir, const QString& fileName)
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    // The slash between the parts is added here: "/a" and "b.txt" give "/a/b.txt".
    const QString path = remoteDir + QLatin1Char('/') + fileName;
    return run([&]() -> QString {
        return sftp_unlink(m_sftp, path.toUtf8().constData()) == SSH_OK ? QString() : sftpError(m_sftp, m_ssh, path);
    });
}

bool TqzNuvoSFTPClient::RmDir(const QString& remoteParent, const QString& name)
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    // No slash is put in between, as the parent brings its own: "/a/" and "b" give "/a/b/".
    const QString path = remoteParent + name + QLatin1Char('/');
    return run([&]() -> QString {
        return sftp_rmdir(m_sftp, path.toUtf8().constData()) == SSH_OK ? QString() : sftpError(m_sftp, m_ssh, path);
    });
}

bool TqzNuvoSFTPClient::Rename(const QString& remoteDir, const QString& fileName, const QString& newName)
{
    if (!Connected()) {
        GlobalLogger()->Error(qz::_("SFTP: nicht verbunden"));
        return false;
    }
    const QString from = remoteDir + QLatin1Char('/') + fileName;
    const QString to = remoteDir + QLatin1Char('/') + newName;
    return run([&]() -> QString {
        // A plain rename, without the moving aside that an upload does, so whether an existing
        // newName is replaced or refused is up to the server. The error text names the old path.
        return sftp_rename(m_sftp, from.toUtf8().constData(), to.toUtf8().constData()) == SSH_OK
            ? QString()
            : sftpError(m_sftp, m_ssh, from);
    });
}
