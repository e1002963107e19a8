// 20 MB of output through the SSH shell client (a pty shell on a real OpenSSH server on loopback),
// beside the ssh program of the same OpenSSH printing the same file without a pty (the reference;
// the client should stay within twice its time). Needs root (the server runs in a mount namespace).

#include "base/qzLog.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "support/sshd/sshServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

namespace {

constexpr qint64 kOutputSize = 20LL * 1000 * 1000;

// Server and test file shared by both benchmarks; ok stays false unless every step of the
// preparation was reached.
struct Setup {
    qztest::SshServer server;
    QTemporaryDir keys;
    QString file;
    bool ok = false;
};

// The static initialiser runs once, so a failed start is not retried and both benchmarks then
// skip.
Setup& setup()
{
    static std::unique_ptr<Setup> s = [] {
        auto st = std::make_unique<Setup>();
        st->server.setShellMode(true);
        if (!st->server.start()) {
            qWarning("sshd: %s", qPrintable(st->server.error()));
            return st;
        }
        st->file = st->server.dataDir() + "/big.log";
        QFile f(st->file);
        if (!f.open(QIODevice::WriteOnly))
            return st;
        const QByteArray line = "2024-05-06 08:12:40.112|INFO|core|eine Zeile der Protokolldatei mit Text 0123456789\n";
        // Writes whole lines until the size is reached: 238,096 lines of 84 bytes make 20,000,064
        // bytes, slightly above kOutputSize.
        for (qint64 done = 0; done < kOutputSize; done += line.size())
            f.write(line);
        // Closing flushes the buffered rest, so the file is complete before the server's user gets
        // it.
        f.close();
        st->server.handToUser(st->file);
        qputenv("QZ_LOCAL_DATA", st->keys.path().toUtf8());
        st->ok = true;
        return st;
    }();
    return *s;
}

void BM_SshShellOutput20MB(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    qz::net::ScopedLoopbackOnly loopback(true);
    GlobalLogger()->SetLogMessageLevel(lml_info);
    TNuvoDeviceSSHClient client;
    client.SetHostName(s.server.host());
    client.SetPort(s.server.port());
    client.SetUsername(s.server.user());
    client.SetPassword(s.server.password());
    qint64 received = 0;
    QString tail;
    QObject::connect(&client, &TNuvoDeviceSSHClient::Received, [&](const QString& t) {
        received += t.size();
        // The end marker can be split between two signals, so new text is joined to the old before
        // cutting. Keeping 64 characters also spares searching the whole output each time.
        tail = (tail + t).right(64);
    });
    // Connecting before the loop lets one client serve all iterations of this call.
    client.Connect();
    for (auto _ : state) {
        // Without this reset, the marker left from the previous iteration would end the next wait
        // at once.
        received = 0;
        tail.clear();
        // The marker is written apart in the command, so only the output holds it whole.
        client.SendCmd("cat '" + s.file + "'; echo EN\"\"DE");
        qz::net::EventWait w(std::numeric_limits<int>::max());
        w.wakeOn(&client, &TNuvoDeviceSSHClient::Received);
        // The pty turns the newline of echo into "\r\n", hence the carriage return in the marker.
        w.wait([&] { return tail.contains("ENDE\r\n"); });
    }
    // Checks the last iteration only, since the count restarts in each.
    if (received < kOutputSize)
        state.SkipWithError("output incomplete");
    state.SetBytesProcessed(state.iterations() * kOutputSize);
}
BENCHMARK(BM_SshShellOutput20MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Each iteration starts a new ssh process, so connecting and logging in are timed here, unlike in
// the client benchmark.
void BM_SshProgramCatReference(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // BatchMode forbids prompts, which nobody could answer here, so login uses the key file
        // and the host key question is turned off.
        p.start("ssh",
            { "-i", s.server.userKeyFile(), "-p", QString::number(s.server.port()), "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                s.server.user() + "@" + s.server.host(), "cat", s.file });
        qint64 got = 0;
        // Output can remain buffered after the process has ended, so the loop also runs until
        // nothing is left to read. A wait that times out after a second is simply repeated.
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            p.waitForReadyRead(1000);
            got += p.readAllStandardOutput().size();
        }
        if (p.exitCode() != 0 || got < kOutputSize)
            state.SkipWithError("ssh failed");
    }
    // Counts the nominal size, as the client benchmark does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kOutputSize);
}
BENCHMARK(BM_SshProgramCatReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
