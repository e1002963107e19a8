#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"

#include "base/qzDateTime.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/sftp/qzSshSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <limits>
#include <mutex>

// One operation for the owner thread and, once it has run, its error text.
struct TNuvoDeviceSSHJob {
    std::function<QString(TNuvoDeviceSSHClientWorker&)> run;
    QString error; // under the queue's lock
    bool finished = false; // under the queue's lock
};

// The hand-over between the callers and the owner thread. A job and everything it refers to is
// written by its caller before it enters the queue and read by the owner after taking it, both
// under the lock; the result goes back the same way. The queued wake-up of the owner carries no
// data, since Qt's event queue orders nothing that a thread checker can see.
struct TNuvoDeviceSSHJobs {
    std::mutex lock;
    std::condition_variable finished; // a job has finished (for callers off the GUI thread)
    std::deque<std::shared_ptr<TNuvoDeviceSSHJob>> pending; // under lock
};

// Lives on the client's thread and passes on the owner's jobDone there. It is connected once,
// before the owner thread starts, so a wait connects only to an object of its own thread (never
// to the owner while that emits).
class TNuvoDeviceSSHJobSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void finished();
};

// The owner of the libssh session; every member runs on the owner thread.
class TNuvoDeviceSSHClientWorker : public QObject {
    Q_OBJECT
public:
    // The event that makes the owner thread run the queued jobs.
    static inline const QEvent::Type kRunJobs = QEvent::Type(QEvent::registerEventType());

    explicit TNuvoDeviceSSHClientWorker(std::shared_ptr<TNuvoDeviceSSHJobs> jobs)
        : m_jobs(std::move(jobs))
        , m_poll(new QTimer(this))
    {
        m_poll->setInterval(5);
        connect(m_poll, &QTimer::timeout, this, &TNuvoDeviceSSHClientWorker::poll);
    }
    ~TNuvoDeviceSSHClientWorker() override { closeAll(); }

    bool sessionOpen() const { return m_session && ssh_is_connected(m_session); }
    bool shellOpen() const { return m_shell && ssh_channel_is_open(m_shell) && !ssh_channel_is_eof(m_shell); }

    QString openSession(const QString& host, int port, const QString& user, const QString& password)
    {
        if (sessionOpen())
            return {};
        closeAll();
        if (!qz::net::targetAllowed(host))
            return qz::Format(qz::_("SSH-Verbindung zu %s abgelehnt: nur Loopback-Adressen sind erlaubt!"), host);
        qz::sftp::SshSessionResult r = qz::sftp::OpenSshSession(host, port, user, password);
        notice = r.notice;
        banner = r.banner;
        if (!r.error.isEmpty())
            return r.error;
        m_session = r.session;
        updateState();
        return {};
    }

    QString openShell()
    {
        if (shellOpen())
            return {};
        closeShell();
        ssh_channel ch = ssh_channel_new(m_session);
        if (!ch)
            return sessionError();
        if (ssh_channel_open_session(ch) != SSH_OK || ssh_channel_request_pty(ch) != SSH_OK
            || ssh_channel_request_shell(ch) != SSH_OK) {
            const QString e = sessionError();
            ssh_channel_free(ch);
            return e;
        }
        m_shell = ch;
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
        m_poll->start();
        updateState();
        return {};
    }

    QString write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const int n = ssh_channel_write(m_shell, bytes.constData() + done, uint32_t(bytes.size() - done));
            if (n == SSH_ERROR)
                return sessionError();
            done += n;
        }
        return {};
    }

    QString list(const QString& dir, const QString& prefix, TqzRemoteItems& items)
    {
        sftp_session sftp = sftp_new(m_session);
        if (!sftp)
            return sessionError();
        if (sftp_init(sftp) != SSH_OK) {
            const QString e = sessionError();
            sftp_free(sftp);
            return e;
        }
        QString error;
        if (sftp_dir d = sftp_opendir(sftp, dir.toUtf8().constData())) {
            while (sftp_attributes a = sftp_readdir(sftp, d)) {
                const QString name = QString::fromUtf8(a->name);
                if (name != QLatin1String(".") && name != QLatin1String("..")
                    && (prefix.isEmpty() || name.startsWith(prefix, Qt::CaseInsensitive))) {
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
            if (!sftp_dir_eof(d))
                error = qz::Format(qz::_("SFTP-Fehler bei %s: %s"), dir, sessionError());
            sftp_closedir(d);
        } else {
            error = qz::Format(qz::_("SFTP-Fehler bei %s: %s"), dir, sessionError());
        }
        sftp_free(sftp);
        return error;
    }

    void closeShell()
    {
        m_poll->stop();
        if (m_shell) {
            // A command that still runs (a "tail -f") keeps the far end from answering the close
            // at once: close without waiting for it.
            ssh_set_blocking(m_session, 0);
            if (ssh_channel_is_open(m_shell))
                ssh_channel_close(m_shell);
            ssh_channel_free(m_shell);
            ssh_set_blocking(m_session, 1);
            m_shell = nullptr;
        }
        updateState();
    }

    void closeAll()
    {
        closeShell();
        qz::sftp::CloseSshSession(m_session);
        m_session = nullptr;
        updateState();
    }

    // Runs the jobs of the queue in their order; each caller learns of its result under the lock.
    void runPending()
    {
        for (;;) {
            std::shared_ptr<TNuvoDeviceSSHJob> job;
            {
                const std::lock_guard<std::mutex> g(m_jobs->lock);
                if (m_jobs->pending.empty())
                    return;
                job = std::move(m_jobs->pending.front());
                m_jobs->pending.pop_front();
            }
            QString error;
            try {
                error = job->run(*this);
            } catch (const std::exception& e) {
                error = qz::exceptionMessage(e);
            }
            {
                const std::lock_guard<std::mutex> g(m_jobs->lock);
                job->error = error;
                job->finished = true;
            }
            m_jobs->finished.notify_all();
            emit jobDone();
        }
    }

    std::atomic<bool> connected { false };
    QString notice;
    QString banner;

signals:
    void received(const QString& text);
    void jobDone();

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != kRunJobs)
            return QObject::event(e);
        runPending();
        return true;
    }

private:
    QString sessionError() const
    {
        return m_session ? QString::fromUtf8(ssh_get_error(m_session)) : qz::_("keine SSH-Verbindung");
    }

    void updateState() { connected = sessionOpen(); }

    // Reads what the shell has for us and hands it on as one text.
    void poll()
    {
        if (!m_shell)
            return;
        QByteArray bytes;
        char buf[65536];
        // While output flows, keep reading (waiting a moment for the next packet), so the channel's
        // window never stalls the far end between two polls; hand it on in pieces of a few MB.
        for (;;) {
            const int n = bytes.isEmpty() ? ssh_channel_read_nonblocking(m_shell, buf, sizeof buf, 0)
                                          : ssh_channel_read_timeout(m_shell, buf, sizeof buf, 0, 2);
            if (n <= 0)
                break;
            bytes.append(buf, n);
            if (bytes.size() >= 4 * 1024 * 1024)
                break;
        }
        if (!bytes.isEmpty()) {
            const QString text = m_decoder.decode(bytes);
            if (!text.isEmpty())
                emit received(text);
        }
        if (ssh_channel_is_eof(m_shell) || !ssh_channel_is_open(m_shell) || !ssh_is_connected(m_session))
            closeShell();
    }

    std::shared_ptr<TNuvoDeviceSSHJobs> m_jobs;
    QTimer* m_poll;
    ssh_session m_session = nullptr;
    ssh_channel m_shell = nullptr;
    QStringDecoder m_decoder { QStringDecoder::Utf8 };
};

TNuvoDeviceSSHClient::TNuvoDeviceSSHClient(QObject* parent)
    : TPersistent(parent)
    , m_jobs(std::make_shared<TNuvoDeviceSSHJobs>())
    , m_thread(std::make_unique<QThread>())
    , m_worker(new TNuvoDeviceSSHClientWorker(m_jobs))
    , m_jobSignal(new TNuvoDeviceSSHJobSignal(this))
{
    m_thread->setObjectName(QStringLiteral("ssh"));
    m_worker->moveToThread(m_thread.get());
    connect(m_worker, &TNuvoDeviceSSHClientWorker::jobDone, m_jobSignal, &TNuvoDeviceSSHJobSignal::finished);
    connect(m_worker, &TNuvoDeviceSSHClientWorker::received, this, [this](const QString& text) {
        if (OnReceive)
            OnReceive(this, text);
        emit Received(text);
    });
    m_thread->start();
}

TNuvoDeviceSSHClient::~TNuvoDeviceSSHClient()
{
    // The worker closes the session and is freed on its own thread, as the last of its jobs:
    // whatever this thread did with it before comes first. Blocking: the program's end may come
    // after its event loop.
    runJob(
        [](TNuvoDeviceSSHClientWorker& w) {
            w.closeAll();
            w.deleteLater();
            return QString();
        },
        true);
    m_worker = nullptr;
    m_thread->quit();
    m_thread->wait();
}

QString TNuvoDeviceSSHClient::runJob(const std::function<QString(TNuvoDeviceSSHClientWorker&)>& job, bool blocking)
{
    if (QThread::currentThread() == m_thread.get())
        return job(*m_worker);
    auto queued = std::make_shared<TNuvoDeviceSSHJob>();
    queued->run = job;
    {
        const std::lock_guard<std::mutex> g(m_jobs->lock);
        m_jobs->pending.push_back(queued);
    }
    QCoreApplication::postEvent(m_worker, new QEvent(TNuvoDeviceSSHClientWorker::kRunJobs));
    const auto finished = [&] {
        const std::lock_guard<std::mutex> g(m_jobs->lock);
        return queued->finished;
    };
    if (!blocking && QThread::currentThread() == thread()) {
        // The owner's thread keeps its events flowing while the job runs.
        qz::net::EventWait wait(std::numeric_limits<int>::max());
        wait.wakeOn(m_jobSignal, &TNuvoDeviceSSHJobSignal::finished);
        wait.wait(finished);
    } else {
        std::unique_lock<std::mutex> g(m_jobs->lock);
        m_jobs->finished.wait(g, [&] { return queued->finished; });
    }
    const std::lock_guard<std::mutex> g(m_jobs->lock);
    return queued->error;
}

bool TNuvoDeviceSSHClient::Connected() const
{
    return m_worker->connected;
}

bool TNuvoDeviceSSHClient::Connect()
{
    const QString host = FHostName;
    const int port = FPort;
    const QString user = FUsername;
    const QString password = FPassword;
    QString notice;
    QString banner;
    const QString error = runJob([&](TNuvoDeviceSSHClientWorker& w) {
        QString e = w.openSession(host, port, user, password);
        notice = w.notice;
        banner = w.banner;
        w.notice.clear();
        w.banner.clear();
        if (e.isEmpty())
            e = w.openShell();
        return e;
    });
    if (!notice.isEmpty())
        GlobalLogger()->Warning(notice);
    if (!banner.isEmpty())
        GlobalLogger()->Write(banner, lml_info);
    if (!error.isEmpty())
        throw ESSHError(error);
    return true;
}

void TNuvoDeviceSSHClient::Disconnect()
{
    runJob([](TNuvoDeviceSSHClientWorker& w) {
        w.closeAll();
        return QString();
    });
}

bool TNuvoDeviceSSHClient::Reconnect()
{
    if (Connected())
        Disconnect();
    return Connect();
}

void TNuvoDeviceSSHClient::SendCmd(const QString& aCommand)
{
    Connect();
    const QByteArray line = aCommand.trimmed().toUtf8() + "\r\n";
    const QString error = runJob([line](TNuvoDeviceSSHClientWorker& w) {
        if (!w.shellOpen())
            return qz::_("Die SSH-Shell ist nicht offen");
        return w.write(line);
    });
    if (!error.isEmpty())
        throw ESSHError(error);
}

bool TNuvoDeviceSSHClient::list(const QString& aRemoteDir, const QString& aNamePrefix)
{
    const QString host = FHostName;
    const int port = FPort;
    const QString user = FUsername;
    const QString password = FPassword;
    TqzRemoteItems items;
    QString notice;
    const QString error = runJob([&](TNuvoDeviceSSHClientWorker& w) {
        QString e = w.openSession(host, port, user, password);
        notice = w.notice;
        w.notice.clear();
        w.banner.clear();
        return e.isEmpty() ? w.list(aRemoteDir, aNamePrefix, items) : e;
    });
    if (!notice.isEmpty())
        GlobalLogger()->Warning(notice);
    FListResult = items;
    if (!error.isEmpty()) {
        GlobalLogger()->Error(error);
        return false;
    }
    return true;
}

bool TNuvoDeviceSSHClient::GetLatestLogFile(const QString& aRemoteDir, const QString& aNamePrefix, QString& aFileName)
{
    aFileName.clear();
    FNamePrefix = aNamePrefix;
    if (!list(aRemoteDir, FNamePrefix) || FListResult.isEmpty())
        return false;
    const TqzRemoteItem* newest = &FListResult.front();
    for (const TqzRemoteItem& item : FListResult)
        if (item.ModifiedDate > newest->ModifiedDate)
            newest = &item;
    aFileName = newest->FileName;
    return true;
}

bool TNuvoDeviceSSHClient::FileExists(const QString& aRemoteDir, const QString& aFileName)
{
    if (!list(aRemoteDir, QString()))
        return false;
    for (const TqzRemoteItem& item : FListResult)
        if (item.FileName.compare(aFileName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

std::unique_ptr<TNuvoDeviceSSHClient>& sshClientSlot()
{
    static std::unique_ptr<TNuvoDeviceSSHClient> client;
    return client;
}

} // namespace

TNuvoDeviceSSHClient* GetDeviceSSHClient()
{
    auto& c = sshClientSlot();
    if (!c)
        c = std::make_unique<TNuvoDeviceSSHClient>();
    return c.get();
}

void FreeDeviceSSHClient()
{
    sshClientSlot().reset();
}

#include "qzNuvoSSHClient.moc"
