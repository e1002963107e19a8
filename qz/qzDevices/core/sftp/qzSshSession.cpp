/*
 * Opens a password-authenticated SSH session to a device and hands it to the caller, together with
 * texts for the log or the user. The order is fixed: options, connect, host key check, then login,
 * so a device whose key does not match is refused before the password is sent. Failures after the
 * session is allocated go through one path that closes it. The fingerprint helper supplies the key
 * text for the first-contact notice and the mismatch error, while the attribute helper
 * independently classifies SFTP directory entries.
 */
#include "qz/qzDevices/core/sftp/qzSshSession.h"

#include "base/qzFormat.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace qz::sftp {

namespace {

QString sshError(ssh_session s)
{
    return QString::fromUtf8(ssh_get_error(s));
}

} // namespace

// Returns an empty string for a null session or when a libssh step fails, so callers can put the
// result straight into a message. Key, hash and text are separate libssh allocations, each
// released with its own function.
QString ServerKeyFingerprint(ssh_session_struct* s)
{
    ssh_key key = nullptr;
    if (!s || ssh_get_server_publickey(s, &key) != SSH_OK)
        return {};
    unsigned char* hash = nullptr;
    size_t len = 0;
    QString out;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) == SSH_OK) {
        if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len)) {
            out = QString::fromLatin1(text);
            ssh_string_free_char(text);
        }
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    return out;
}

// The file type bits of the mode are preferred because they also tell sockets, devices and FIFOs
// apart. For example, mode 0040755 masked with SSH_S_IFMT gives 0040000, a directory. Without
// permissions, or with unknown type bits, the coarser SFTP type decides.
TqzRemoteItemType RemoteItemType(const sftp_attributes_struct& a)
{
    if (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) {
        switch (a.permissions & SSH_S_IFMT) {
        case SSH_S_IFDIR:
            return ditDirectory;
        case SSH_S_IFLNK:
            return ditSymbolicLink;
        case SSH_S_IFSOCK:
            return ditSocket;
        case SSH_S_IFCHR:
            return ditCharDev;
        case SSH_S_IFBLK:
            return ditBlockDev;
        case SSH_S_IFIFO:
            return ditFIFO;
        case SSH_S_IFREG:
            return ditFile;
        default:
            break;
        }
    }
    switch (a.type) {
    case SSH_FILEXFER_TYPE_DIRECTORY:
        return ditDirectory;
    case SSH_FILEXFER_TYPE_SYMLINK:
        return ditSymbolicLink;
    default:
        return ditFile; // regular, special, unknown
    }
}

// Accepts null, and also a session whose connection attempt failed. The pointer is invalid
// afterwards.
void CloseSshSession(ssh_session_struct* s)
{
    if (!s)
        return;
    ssh_disconnect(s);
    ssh_free(s);
}

SshSessionResult OpenSshSession(const QString& host, int port, const QString& user, const QString& password)
{
    SshSessionResult r;
    const QString knownHosts = TqzNuvoSFTPClient::KnownHostsFile();
    if (knownHosts.isEmpty()) {
        r.error = qz::_("Kein Ordner für die Geräteschlüssel verfügbar");
        return r;
    }
    QDir().mkpath(QFileInfo(knownHosts).absolutePath());
    ssh_session s = ssh_new();
    if (!s) {
        r.error = qz::_("SSH-Sitzung konnte nicht angelegt werden");
        return r;
    }
    // The message is built before this runs, so sshError(s) still reads from a live session; the
    // error text belongs to the session and is gone once it is freed.
    auto fail = [&](const QString& why) {
        CloseSshSession(s);
        r.error = why;
        return r;
    };
    const QByteArray h = host.toUtf8();
    const QByteArray u = user.toUtf8();
    const QByteArray k = knownHosts.toUtf8();
    const QByteArray noGlobal = (knownHosts + QLatin1String(".global")).toUtf8();
    // ssh_options_set reads these through untyped pointers, so their types must match the option:
    // int for the port, long for the timeout in seconds.
    int p = port;
    long timeout = 10;
    int yes = 1;
    bool no = false;
    // Must precede ssh_connect, which would otherwise read the user's and system's SSH
    // configuration files.
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_HOST, h.constData());
    ssh_options_set(s, SSH_OPTIONS_PORT, &p);
    ssh_options_set(s, SSH_OPTIONS_USER, u.constData());
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, k.constData());
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, noGlobal.constData());
    ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(s, SSH_OPTIONS_NODELAY, &yes);
    // Ciphers with hardware support first: file transfers are bound by them.
    const char* ciphers = "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,"
                          "aes128-ctr,aes256-ctr";
    ssh_options_set(s, SSH_OPTIONS_CIPHERS_C_S, ciphers);
    ssh_options_set(s, SSH_OPTIONS_CIPHERS_S_C, ciphers);
    if (ssh_connect(s) != SSH_OK)
        return fail(qz::Format(qz::_("SSH-Verbindung zu %s:%d fehlgeschlagen: %s"), host, port, sshError(s)));
    switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
        break;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        return fail(qz::Format(qz::_("Der Schlüssel von %s:%d (%s) passt nicht zum gespeicherten Schlüssel! "
                                     "Die Verbindung wird abgelehnt. Wurde das Gerät erneuert, setzen Sie den "
                                     "gespeicherten Schlüssel zurück."),
            host, port, ServerKeyFingerprint(s)));
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        // The key is stored before login; if that fails the connection is given up, since later
        // contacts would have nothing to compare with.
        if (ssh_session_update_known_hosts(s) != SSH_OK)
            return fail(qz::Format(
                qz::_("Der Schlüssel von %s:%d konnte nicht gespeichert werden: %s"), host, port, sshError(s)));
        QFile::setPermissions(knownHosts, QFile::ReadOwner | QFile::WriteOwner);
        r.notice = qz::Format(qz::_("Erster Kontakt mit %s:%d: Schlüssel %s gespeichert und vertraut"), host, port,
            ServerKeyFingerprint(s));
        break;
    default:
        return fail(
            qz::Format(qz::_("Der Schlüssel von %s:%d konnte nicht geprüft werden: %s"), host, port, sshError(s)));
    }
    QByteArray pw = password.toUtf8();
    const int auth = ssh_userauth_password(s, nullptr, pw.constData());
    // Overwrites this UTF-8 copy of the password as soon as the login call is done with it.
    pw.fill('\0');
    // Read before the login result is checked, so a refused login still returns the device's
    // banner.
    if (char* b = ssh_get_issue_banner(s)) {
        r.banner = QString::fromUtf8(b).trimmed();
        ssh_string_free_char(b);
    }
    if (auth != SSH_AUTH_SUCCESS)
        return fail(qz::Format(qz::_("Anmeldung an %s:%d als %s fehlgeschlagen: %s"), host, port, user, sshError(s)));
    // Ownership passes to the caller, who ends the session with CloseSshSession.
    r.session = s;
    return r;
}

} // namespace qz::sftp
