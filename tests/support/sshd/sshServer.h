#pragma once

// A real OpenSSH server (sshd) on 127.0.0.1, started by a test with a throw-away host key, a user
// with a password and a key, and an SFTP-only, chrooted file tree: the device's file system as
// the device file client sees it ("/" is root(), "/data" is writable by the user).
//
// sshd runs in a mount namespace of its own (unshare), where the test's own passwd, group and
// shadow files stand in for the system's, so the machine's users are never touched. That needs
// root, as the test script has it.
//
// Its programs are started with posix_spawn, not QProcess: Qt starts a child that shares the
// parent's memory until it runs the program, and the thread sanitizer's bookkeeping of the
// starting thread does not survive that (it stops seeing that thread's locks), so every test with
// the server would report races that are none.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace qztest {

class SshServer {
public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Starts sshd on a free port with a fresh host key; false (reason in error()) on failure.
    bool start();
    // Before start(): a login shell on a pty instead of the SFTP-only chroot. The user then sees
    // this machine's file tree (in the server's private mount namespace) and reaches root()'s
    // files by their paths here, with dataDir() as its home; SFTP still works on the same paths.
    void setShellMode(bool on) { m_shell = on; }
    // Before start(): a login shell on a pty inside root() as the device's own tree: SFTP and the
    // shell both see root() as "/", with the machine's /usr, /etc, /dev and /proc bound in (read
    // through, in the server's private mount namespace) and "/data" as the user's home. A
    // "/data/.profile" of the test is read by the login shell (put fake device programs on PATH).
    void setDeviceTreeMode(bool on)
    {
        m_shell = on;
        m_tree = on;
    }

    // Before start(): listen on this loopback address and port (a device's address and its SSH
    // port 22, in a network namespace of the test's own) instead of 127.0.0.1 and a free port.
    void setListen(const QString& address, int port)
    {
        m_address = address;
        m_fixedPort = port;
    }

    // Stops it and starts it again on the same port with another host key (a device whose key
    // changed).
    bool restartWithNewHostKey();
    void stop();
    // Freezes every process of the server (SIGSTOP), the listener and each session, as a device
    // that hangs; resume() lets them go on.
    void pause();
    void resume();

    const QString& error() const { return m_error; }
    int port() const { return m_port; }
    QString host() const { return m_address; }
    QString user() const { return QStringLiteral("qzsim"); }
    QString password() const { return QStringLiteral("Test-Passwort 1"); }
    // The folder on this machine that the server shows as "/"; "/data" below it is the user's.
    QString root() const;
    QString dataDir() const { return root() + QStringLiteral("/data"); }
    // Gives a file or folder below root() (and everything in it) to the user, as if the device's
    // user had made it.
    void handToUser(const QString& path) const;
    // The user's private key (for the sftp program).
    QString userKeyFile() const;
    // The text of the login banner.
    QString banner() const { return QStringLiteral("Testgerät: nur für Tests"); }

private:
    bool prepare();
    bool newHostKey();
    bool prepareTree();
    QByteArray treeMounts() const;
    bool launch();
    bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr);
    bool running();
    void signalAll(int signal);

    QTemporaryDir m_dir;
    pid_t m_pid = 0; // the server's unshare; 0 when none runs
    int m_port = 0;
    int m_fixedPort = 0;
    QString m_address = QStringLiteral("127.0.0.1");
    int m_keyNumber = 0;
    bool m_shell = false;
    bool m_tree = false;
    QString m_error;
};

} // namespace qztest
