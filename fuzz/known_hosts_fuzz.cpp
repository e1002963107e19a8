// Fuzz target of the stored host keys: any bytes as the known-hosts file, from which one device's
// key is reset (as after a firmware change) and which the SSH library then reads for that device,
// as it does when the device is contacted.
//
// Oracles: a reset removes whole lines and changes none of the others, and leaves nothing for the
// device behind: resetting again removes nothing and, for plain entries as the library writes them
// (no patterns, hashes or markers), the library then finds no key for the device either.

#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"

#include "fuzz/qzFuzzHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the library finds for host and port in the file.
int libraryEntry(const QString& file, const QByteArray& host, int port)
{
    ssh_session s = ssh_new();
    if (!s)
        std::abort();
    const QByteArray path = QFile::encodeName(file);
    const QByteArray none = QFile::encodeName(file + QStringLiteral(".global"));
    bool no = false;
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, path.constData());
    ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, none.constData());
    const int found = ssh_session_has_known_hosts_entry(s);
    ssh_free(s);
    return found;
}

// The device whose key is reset: named by the input's first entry where it has one.
void pickDevice(const QByteArray& bytes, QString& host, int& port)
{
    host = QStringLiteral("127.0.0.1");
    port = 22;
    const QByteArray first = bytes.left(bytes.indexOf('\n')).simplified().split(' ').value(0).split(',').value(0);
    if (first.isEmpty())
        return;
    if (first.startsWith('[')) {
        const qsizetype close = first.indexOf("]:");
        bool ok = false;
        const int p = close > 1 ? first.mid(close + 2).toInt(&ok) : 0;
        if (ok && p > 0 && p <= 65535) {
            host = QString::fromUtf8(first.mid(1, close - 1));
            port = p;
        }
        return;
    }
    host = QString::fromUtf8(first);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)qzfuzz::fuzzHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = TqzNuvoSFTPClient::KnownHostsFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    QString host;
    int port = 22;
    pickDevice(bytes, host, port);
    if (host.contains(QChar(0)) || host.toUtf8().contains('\0')) {
        QFile::remove(file);
        return 0;
    }

    const bool removed = TqzNuvoSFTPClient::ResetHostKey(host, port);
    const QByteArray after = readAll(file);
    if (removed == (after == bytes))
        std::abort();
    // The lines left are lines of the input, in their order.
    const QList<QByteArray> before = bytes.split('\n');
    qsizetype at = 0;
    for (const QByteArray& line : after.split('\n')) {
        if (line.isEmpty())
            continue;
        while (at < before.size() && before[at] != line)
            ++at;
        if (at == before.size())
            std::abort();
        ++at;
    }
    if (TqzNuvoSFTPClient::ResetHostKey(host, port))
        std::abort();
    // Only plain entries: the library matches patterns, hashed names and markers as well.
    const bool plain = !bytes.contains('*') && !bytes.contains('?') && !bytes.contains('!') && !bytes.contains('|')
        && !bytes.contains('@');
    const QByteArray h = host.toUtf8();
    const int found = libraryEntry(file, h, port);
    if (plain && found == SSH_KNOWN_HOSTS_OK)
        std::abort();
    QFile::remove(file);
    return 0;
}
