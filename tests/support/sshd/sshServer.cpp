/*
 * Prepares, starts, freezes and ends a private sshd for one test. prepare() fills the temporary
 * folder m_dir with keys, account files and start.sh; launch() adds sshd_config and runs that
 * script under unshare. The later calls share m_pid: launch() sets it, running() clears it once
 * the child has ended, and stop() and signalAll() do nothing while it is 0. The mode and address
 * setters must come before start(), because the files written there depend on them.
 */
#include "support/sshd/sshServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qztest {

namespace {

// Serves as uid and gid. The written passwd and group files and the chown calls must agree on it,
// or the user could not write to "/data".
constexpr int kUid = 4711;

bool writeText(const QString& path, const QByteArray& text, QFile::Permissions perms)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return f.setPermissions(perms);
}

// Starts the program (looked up on PATH) with its output and errors written to the files; 0 when
// it cannot be started.
pid_t spawn(const QString& program, const QStringList& args, const QString& outFile, const QString& errFile)
{
    std::vector<QByteArray> words { QFile::encodeName(program) };
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    // Built only once words is complete: the pointers lead into its byte arrays, which must stay
    // in place until posix_spawnp returns.
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray out = QFile::encodeName(outFile);
    const QByteArray err = QFile::encodeName(errFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A program that asks a question reads end of file here instead of holding the test up.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself and leaves errno out of it.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Waits for the child up to the time; its wait status, or -1 when it still runs.
int waitFor(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD when there is no such child, counts as ended
        // with status 0. A pid that was reaped here must not be signalled again.
        if (r == pid || (r < 0 && errno != EINTR))
            return r == pid ? status : 0;
        // Looked at after waitpid, so a timeout of 0 still polls once; running() relies on that.
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        ::usleep(10000);
    }
}

QString textOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int freePort()
{
    // Port 0 lets the system choose. The listener closes on return, which leaves the number for
    // sshd to bind.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 0;
    return s.serverPort();
}

} // namespace

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    stop();
}

QString SshServer::root() const
{
    return m_dir.filePath(QStringLiteral("root"));
}

QString SshServer::userKeyFile() const
{
    return m_dir.filePath(QStringLiteral("userkey"));
}

void SshServer::handToUser(const QString& path) const
{
    const QByteArray p = QFile::encodeName(path);
    // lchown changes a link itself, not its target. A path that cannot be changed ends this
    // branch.
    if (::lchown(p.constData(), kUid, kUid) != 0)
        return;
    // isDir() follows links, hence the second test: without it the walk would leave the tree
    // through a link or circle in a loop of links.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        for (const QString& e : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            handToUser(path + QLatin1Char('/') + e);
}

bool SshServer::run(const QString& program, const QStringList& args, QByteArray* out)
{
    // Both names are the same for each run, so the output has to be read before the next program
    // starts.
    const QString outFile = m_dir.filePath(QStringLiteral("run.out"));
    const QString errFile = m_dir.filePath(QStringLiteral("run.err"));
    const pid_t pid = spawn(program, args, outFile, errFile);
    if (pid == 0) {
        m_error = program + QStringLiteral(" cannot be started");
        return false;
    }
    const int status = waitFor(pid, 30000);
    // The second wait reaps the killed child. status stays -1, so the timeout is reported as a
    // failure below.
    if (status == -1) {
        ::kill(pid, SIGKILL);
        waitFor(pid, 5000);
    }
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        m_error = program + QStringLiteral(" failed: ") + textOf(errFile);
        return false;
    }
    if (out) {
        QFile f(outFile);
        *out = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return true;
}

bool SshServer::running()
{
    // Clearing m_pid as soon as the child is reaped keeps later signals from a foreign process
    // that was given the same number.
    if (m_pid != 0 && waitFor(m_pid, 0) != -1)
        m_pid = 0;
    return m_pid != 0;
}

bool SshServer::newHostKey()
{
    // A new number each time, hostkey1 and then hostkey2 after a restart, because ssh-keygen asks
    // before it overwrites a file. launch() builds the HostKey path from the same counter.
    const QString key = m_dir.filePath(QStringLiteral("hostkey%1").arg(++m_keyNumber));
    return run(QStringLiteral("ssh-keygen"), { "-q", "-t", "ed25519", "-N", "", "-f", key });
}

bool SshServer::prepare()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString d = m_dir.path();
    // The chroot and every folder above it must belong to root and be writable by root alone; the
    // user reads its authorized keys from the folder.
    QDir().mkpath(dataDir());
    ::chmod(QFile::encodeName(d).constData(), 0755);
    ::chmod(QFile::encodeName(root()).constData(), 0755);
    // Changing the owner needs root, so a run without it ends here with a plain reason, before
    // keys are made.
    if (::chown(QFile::encodeName(dataDir()).constData(), kUid, kUid) != 0) {
        m_error = QStringLiteral("cannot hand the data folder to the test user (root needed)");
        return false;
    }
    if (m_tree && !prepareTree())
        return false;
    if (!newHostKey())
        return false;
    if (!run(QStringLiteral("ssh-keygen"), { "-q", "-t", "ed25519", "-N", "", "-f", userKeyFile() }))
        return false;
    QFile::copy(userKeyFile() + QStringLiteral(".pub"), m_dir.filePath(QStringLiteral("authorized_keys")));
    // The output ends with a newline, which trimmed() takes off below; it would otherwise break
    // the user's shadow line in two.
    QByteArray hash;
    if (!run(QStringLiteral("openssl"), { "passwd", "-6", "-salt", "qzsimsalt", password() }, &hash))
        return false;
    const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner;
    const QFile::Permissions pub = rw | QFile::ReadGroup | QFile::ReadOther;
    const QByteArray uid = QByteArray::number(kUid);
    // The home must be a path as the session sees it: "/data" or "/" inside the chroot, the full
    // dataDir() in shell mode without one. In start.sh the tmpfs on /run comes first, because it
    // holds the mount points and gives the chroot parents that only root can write. "set -e" keeps
    // sshd from starting on the system's accounts when a mount fails, and exec lets sshd take over
    // the shell's pid.
    return writeText(m_dir.filePath(QStringLiteral("passwd")),
               "root:x:0:0:root:/root:/bin/sh\nsshd:x:65534:65534::/run/sshd:/usr/sbin/nologin\nqzsim:x:" + uid + ":"
                   + uid
                   + "::" + (m_shell && !m_tree ? QFile::encodeName(dataDir()) : QByteArray(m_tree ? "/data" : "/"))
                   + ":/bin/sh\n",
               pub)
        && writeText(
            m_dir.filePath(QStringLiteral("group")), "root:x:0:\nnogroup:x:65534:\nqzsim:x:" + uid + ":\n", pub)
        && writeText(m_dir.filePath(QStringLiteral("shadow")),
            "root:*:19000:0:99999:7:::\nsshd:*:19000:0:99999:7:::\nqzsim:" + hash.trimmed() + ":19000:0:99999:7:::\n",
            rw)
        && writeText(m_dir.filePath(QStringLiteral("banner")), banner().toUtf8() + "\n", pub)
        && writeText(d + QStringLiteral("/start.sh"),
            "set -e\n"
            "mount -t tmpfs -o mode=0755 tmpfs /run\n"
            "mkdir -m 0755 /run/sshd /run/qzsim\n"
            "mount --bind \"$1/root\" /run/qzsim\n"
            "mount --bind \"$1/passwd\" /etc/passwd\n"
            "mount --bind \"$1/group\" /etc/group\n"
            "mount --bind \"$1/shadow\" /etc/shadow\n"
                + treeMounts() + "exec /usr/sbin/sshd -D -e -f \"$1/sshd_config\"\n",
            pub);
}

namespace {
// The machine's folders a device tree borrows; the others of "/" that are links (bin -> usr/bin on
// a merged /usr) are copied as links.
const char* const kTreeBinds[] = { "usr", "etc", "dev", "proc" };
const char* const kTreeLinks[] = { "bin", "sbin", "lib", "lib32", "lib64", "libx32" };
} // namespace

bool SshServer::prepareTree()
{
    // Only empty mount points are made here; start.sh fills them inside the server's namespace.
    for (const char* d : kTreeBinds)
        QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(d));
    QDir().mkpath(root() + QStringLiteral("/tmp"));
    for (const char* l : kTreeLinks) {
        const QFileInfo fi(QLatin1Char('/') + QLatin1String(l));
        // symLinkTarget() is absolute, so mid(1) turns "/usr/bin" into "usr/bin", a relative link
        // that stays inside the tree. Links are tested first because isDir() is true for them too.
        if (fi.isSymLink())
            QFile::link(fi.symLinkTarget().mid(1), root() + QLatin1Char('/') + QLatin1String(l));
        else if (fi.isDir())
            QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(l));
    }
    return true;
}

QByteArray SshServer::treeMounts() const
{
    if (!m_tree)
        return {};
    // --rbind takes along what is mounted below a folder: /dev/pts, which a pty needs, and the
    // test's passwd, group and shadow, which start.sh has bound over /etc by then.
    QByteArray out;
    for (const char* d : kTreeBinds)
        out += QByteArray("mount --rbind /") + d + " /run/qzsim/" + d + "\n";
    for (const char* l : kTreeLinks) {
        const QFileInfo fi(QLatin1Char('/') + QLatin1String(l));
        if (fi.isDir() && !fi.isSymLink())
            out += QByteArray("mount --rbind /") + l + " /run/qzsim/" + l + "\n";
    }
    // Writable by everyone, with the sticky bit; it covers whatever a test put into root()/tmp.
    out += "mount -t tmpfs -o mode=1777 tmpfs /run/qzsim/tmp\n";
    return out;
}

bool SshServer::launch()
{
    const QString d = m_dir.path();
    // m_tree is asked first because device tree mode sets m_shell as well. internal-sftp runs
    // inside sshd, so the plain chroot needs no programs. StrictModes is off because sshd could
    // otherwise refuse authorized_keys for lying below a folder that others can write, such as
    // /tmp.
    const QByteArray config = "ListenAddress " + host().toLatin1()
        + "\n"
          "Port "
        + QByteArray::number(m_port) + "\nHostKey " + QFile::encodeName(d) + "/hostkey"
        + QByteArray::number(m_keyNumber) + "\nPidFile none\nUsePAM no\nPasswordAuthentication yes\n"
        + "KbdInteractiveAuthentication no\nPubkeyAuthentication yes\nAuthorizedKeysFile " + QFile::encodeName(d)
        + "/authorized_keys\nStrictModes no\nPermitRootLogin no\nBanner " + QFile::encodeName(d)
        + "/banner\nSubsystem sftp internal-sftp\n"
        + (m_tree         ? QByteArray("ChrootDirectory /run/qzsim\nPermitTTY yes\n")
                : m_shell ? QByteArray("PermitTTY yes\n")
                          : QByteArray("ChrootDirectory /run/qzsim\nForceCommand internal-sftp\nPermitTTY no\n"))
        + "AllowTcpForwarding no\nX11Forwarding no\nMaxStartups 100\nLogLevel ERROR\n";
    if (!writeText(m_dir.filePath(QStringLiteral("sshd_config")), config, QFile::ReadOwner | QFile::WriteOwner))
        return false;
    const QString errFile = m_dir.filePath(QStringLiteral("sshd.err"));
    // d is passed twice, in the script's path and as its $1. unshare and sh each give way to the
    // next program without forking, so m_pid ends up as sshd's own pid. Private propagation keeps
    // the mounts out of the machine's namespace.
    m_pid = spawn(QStringLiteral("unshare"),
        { "--mount", "--propagation", "private", "sh", d + QStringLiteral("/start.sh"), d },
        QStringLiteral("/dev/null"), errFile);
    if (m_pid == 0) {
        m_error = QStringLiteral("cannot start unshare");
        return false;
    }
    // At most 100 rounds of 200 ms connecting and 50 ms sleep, about 25 seconds; a refused
    // connection returns at once and shortens its round.
    for (int i = 0; i < 100; ++i) {
        // Asked before connecting, so a failed mount or a bad configuration is reported at once
        // with its stderr text.
        if (!running()) {
            m_error = QStringLiteral("sshd ended: ") + textOf(errFile);
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(host(), quint16(m_port));
        if (probe.waitForConnected(200)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    // m_pid stays set here, so stop() or the destructor still ends the process.
    m_error = QStringLiteral("sshd does not listen");
    return false;
}

bool SshServer::start()
{
    if (!prepare())
        return false;
    // Kept in m_port, so that a restart comes back on the same port.
    m_port = m_fixedPort > 0 ? m_fixedPort : freePort();
    return launch();
}

bool SshServer::restartWithNewHostKey()
{
    // The old listener must be gone first, as the new one binds the same port.
    stop();
    return newHostKey() && launch();
}

void SshServer::stop()
{
    if (!running())
        return;
    ::kill(m_pid, SIGTERM);
    // Five seconds to end by itself, then SIGKILL, which cannot be caught; the last wait reaps it.
    if (waitFor(m_pid, 5000) == -1) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid, 5000);
    }
    m_pid = 0;
}

namespace {

// The process and all processes below it (Linux: the children lists of /proc).
void collectTree(qint64 pid, QList<qint64>& out)
{
    out << pid;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Each thread has its own children file, naming only the processes that thread started, so
    // every thread is read.
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/children")));
        // A process can end during the walk; its files are then skipped.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "812 815 " gives 812 and 815. An empty file still splits into one empty entry, hence the
        // test.
        for (const QByteArray& child : f.readAll().simplified().split(' '))
            if (!child.isEmpty())
                collectTree(child.toLongLong(), out);
    }
}

} // namespace

void SshServer::signalAll(int signal)
{
    // A stopped child still counts as running, since waitpid reports it only with WUNTRACED; that
    // is why resume() gets past this line.
    if (!running())
        return;
    QList<qint64> pids;
    collectTree(m_pid, pids);
    for (qint64 pid : pids)
        ::kill(pid_t(pid), signal);
}

void SshServer::pause()
{
    signalAll(SIGSTOP);
}

void SshServer::resume()
{
    // Needed before a gentle stop(): a frozen sshd does not act on SIGTERM, so stop() would wait
    // its five seconds and then use SIGKILL.
    signalAll(SIGCONT);
}

} // namespace qztest
