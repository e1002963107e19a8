// Download speed of the device file client against a real OpenSSH server on loopback, beside the
// sftp program of the same OpenSSH fetching the same file from the same server (the reference;
// the client should reach at least 80 % of it). Needs root (the server runs in a mount namespace).

#include "base/qzLog.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/sftp/qzNuvoSFTPClient.h"
#include "support/sshd/sshServer.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Fetches one 256 MiB file over SSH, first with TqzNuvoSFTPClient and then with the sftp program,
// and reports bytes per second for both. The first call of setup() starts the server and writes
// the file, and both benchmarks share the result. They check its ok flag before anything else and
// skip themselves when it is false. Each puts its download into the same local folder under a
// different name.
constexpr qint64 kFileSize = 256LL * 1024 * 1024;

struct Setup {
    qztest::SshServer server;
    QTemporaryDir keys;
    QTemporaryDir local;
    bool ok = false;
};

// Runs its steps once. ok turns true only after the last of them, and an early return leaves it
// false for good: later calls get the same failed Setup and do not try again.
Setup& setup()
{
    static std::unique_ptr<Setup> s = [] {
        auto st = std::make_unique<Setup>();
        if (!st->server.start()) {
            qWarning("sshd: %s", qPrintable(st->server.error()));
            return st;
        }
        QFile f(st->server.dataDir() + "/big.bin");
        if (!f.open(QIODevice::WriteOnly))
            return st;
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator rng(7);
        // 256 blocks of 1 MiB give the size exactly. Each block is filled anew, four bytes at a
        // time, which covers it fully because its size is a multiple of 4. Random bytes hardly
        // compress, so compression could not flatter the speed.
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            for (int i = 0; i < block.size(); i += 4)
                *reinterpret_cast<quint32*>(block.data() + i) = rng.generate();
            f.write(block);
        }
        f.close();
        // Set before a client exists, as the client benchmark calls setup() first; it then holds
        // for the whole process.
        qputenv("QZ_LOCAL_DATA", st->keys.path().toUtf8());
        st->ok = true;
        return st;
    }();
    return *s;
}

void BM_SftpClientDownload(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    qz::net::ScopedLoopbackOnly loopback(true);
    TqzNuvoSFTPClient client;
    client.SetSFTPPort(s.server.port());
    if (!client.Connect(s.server.host(), s.server.user(), s.server.password())) {
        state.SkipWithError("cannot connect");
        return;
    }
    client.ChangeDirectory("/data");
    for (auto _ : state) {
        if (!client.Download("big.bin", s.local.path()))
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_SftpClientDownload)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_SftpProgramDownloadReference(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    const QString batch = s.local.filePath("batch.txt");
    QFile b(batch);
    b.open(QIODevice::WriteOnly);
    b.write("get /data/big.bin " + QFile::encodeName(s.local.filePath("ref.bin")) + "\n");
    b.close();
    for (auto _ : state) {
        // Each pass is a complete sftp run, so its start, connection and login count towards the
        // time, whereas the client above connects once before its loop. BatchMode keeps sftp from
        // waiting for a password that nobody would type.
        QProcess p;
        p.start("sftp",
            { "-q", "-b", batch, "-i", s.server.userKeyFile(), "-P", QString::number(s.server.port()), "-o",
                "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                s.server.user() + "@" + s.server.host() });
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            qWarning("%s", p.readAllStandardError().constData());
            state.SkipWithError("sftp failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_SftpProgramDownloadReference)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
