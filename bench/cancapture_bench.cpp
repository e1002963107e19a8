// The CAN frame capture: 100,000 dump lines through the SSH shell client into the capture window
// (a fake "candump" on a real OpenSSH server on loopback prints them at once), beside the ssh
// program of the same OpenSSH printing the same lines (the reference; the capture should stay
// within twice its time). A second run holds a full bus, 8,000 lines/s for 60 s, and reports the
// peak resident memory and the longest stall of the GUI thread. Needs root (the server runs in a
// mount namespace).

#include "bench/benchMemory.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/gui/vrkDlgCanDataTable.h"
#include "support/sshd/sshServer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both the number of lines in the dump and the frame count at which a capture is complete.
constexpr int kLines = 100000;

// Shared by the three benchmarks. While ok is false there is no usable server, and each of them
// skips itself with an error.
struct Setup {
    qztest::SshServer server;
    QTemporaryDir keys;
    QString dump;
    bool ok = false;
};

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

Setup& setup()
{
    // The lambda runs on the first call only. A failed start is kept as well, so later benchmarks
    // see ok == false at once and do not try to start the server again.
    static std::unique_ptr<Setup> s = [] {
        auto st = std::make_unique<Setup>();
        st->server.setShellMode(true);
        if (!st->server.start()) {
            qWarning("sshd: %s", qPrintable(st->server.error()));
            return st;
        }
        const QString home = st->server.dataDir();
        QDir().mkpath(home + "/bin");
        // Puts ~/bin ahead of the other folders, so that the name "candump" finds the script
        // written below.
        writeText(home + "/.profile", "PATH=\"$HOME/bin:$PATH\"; export PATH\n");
        st->dump = home + "/dump.txt";
        QByteArray lines;
        // Time stamp, identifier and first data byte follow from k. For k = 2303 the line has the
        // time 1700000000.002303, the identifier 2303 % 2048 = 255 as 0FF and the byte 2303 & 0xFF
        // as FF. The upper-casing is for the hex digits; it also hits the interface name, which is
        // therefore put back to "can1".
        for (int k = 0; k < kLines; ++k)
            lines += QStringLiteral(" (%1.%2)  can1  %3   [8]  %4 11 22 33 44 55 66 77\n")
                         .arg(1700000000 + k / 1000000)
                         .arg(k % 1000000, 6, 10, QLatin1Char('0'))
                         .arg(k % 0x800, 3, 16, QLatin1Char('0'))
                         .arg(k & 0xFF, 2, 16, QLatin1Char('0'))
                         .toUpper()
                         .replace("CAN1", "can1")
                         .toUtf8();
        writeText(st->dump, lines);
        // "candump" prints the file (or, with ~/rate, 8,000 of its lines a second for 60 s).
        writeText(home + "/bin/candump", R"(#!/usr/bin/python3
import os, sys, time
home = os.path.expanduser('~')
lines = open(home + '/dump.txt').read().splitlines(True)
if not os.path.exists(home + '/rate'):
    sys.stdout.write(''.join(lines))
else:
    start = time.time()
    for i in range(0, 8000 * 60, 80):
        sys.stdout.write(''.join(lines[(i + j) % len(lines)] for j in range(80)))
        sys.stdout.flush()
        delay = start + (i + 80) / 8000 - time.time()
        if delay > 0:
            time.sleep(delay)
sys.stdout.write('read: Network is down\n')
sys.stdout.flush()
)");
        // A file made by QFile has no execute permission, and the shell could not run the script
        // without it.
        QFile::setPermissions(home + "/bin/candump",
            QFile::permissions(home + "/bin/candump") | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        st->server.handToUser(home + "/bin");
        st->server.handToUser(home + "/.profile");
        st->server.handToUser(st->dump);
        // Local data of this process goes to the temporary folder, which lives as long as the
        // shared setup.
        qputenv("QZ_LOCAL_DATA", st->keys.path().toUtf8());
        st->ok = true;
        return st;
    }();
    return *s;
}

// The client logs in with the password, while the ssh reference run uses the user's key file.
void configure(TNuvoDeviceSSHClient& client, Setup& s)
{
    client.SetHostName(s.server.host());
    client.SetPort(s.server.port());
    client.SetUsername(s.server.user());
    client.SetPassword(s.server.password());
}

// Waits with events flowing until `done` or the time is up.
bool waitFor(const std::function<bool()>& done, int ms)
{
    // The condition is tested before the clock, so one that already holds returns true without
    // handling any event. Each pass handles events for at most about 10 ms before testing again;
    // timers and socket notifications of this thread run in here.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A command sent before the shell is ready has its first output line behind the prompt, where it
// is no dump line: connect first and wait for the prompt.
void connectToPrompt(TNuvoDeviceSSHClient& client)
{
    QString seen;
    const auto c = QObject::connect(&client, &TNuvoDeviceSSHClient::Received, [&](const QString& t) { seen += t; });
    client.Connect();
    waitFor([&] { return seen.endsWith(QLatin1String("$ ")); }, 20000);
    // The slot refers to the local `seen`, so it must be gone before this function returns.
    QObject::disconnect(c);
}

void BM_CanCapture100kLines(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    // The server folder is shared between the benchmarks, and the script paces its output as soon
    // as this file exists.
    QFile::remove(s.server.dataDir() + "/rate");
    qz::net::ScopedLoopbackOnly loopback(true);
    TNuvoDeviceSSHClient client;
    configure(client, s);
    for (auto _ : state) {
        // Login and prompt stay out of the measured time; building the form and the capture itself
        // count.
        state.PauseTiming();
        connectToPrompt(client);
        state.ResumeTiming();
        TFormCanDataTable form;
        form.SetSSHClient(&client);
        form.btnInterface1()->setChecked(true);
        // Each round has a new form, so the counter is compared with the lines of one dump. The
        // closing "Network is down" line is no frame and is not part of the expected number.
        if (!waitFor([&] { return form.Counter() == quint64(kLines); }, 120000)) {
            state.SkipWithError("frames missing");
            break;
        }
        form.btnInterface1()->setChecked(false);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CanCapture100kLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CanCaptureSshCatReference(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    for (auto _ : state) {
        QProcess p;
        // BatchMode makes ssh fail where it would otherwise wait for typed input, and the null
        // known-hosts file leaves the user's own one untouched.
        p.start("ssh",
            { "-i", s.server.userKeyFile(), "-p", QString::number(s.server.port()), "-o", "StrictHostKeyChecking=no",
                "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-o", "LogLevel=ERROR",
                s.server.user() + "@" + s.server.host(), "cat", s.dump });
        qint64 lines = 0;
        // Output may still be buffered when ssh has already ended, so the loop goes on until that
        // is read too. Otherwise the last lines would be missing from the count.
        while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
            p.waitForReadyRead(1000);
            lines += p.readAllStandardOutput().count('\n');
        }
        if (p.exitCode() != 0 || lines < kLines)
            state.SkipWithError("ssh failed");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CanCaptureSshCatReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CanCaptureFullBus60s(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no SSH server");
        return;
    }
    // Only the existence of this file matters; the script never reads its content, and the rate of
    // 8,000 is fixed there. It sends 80 lines every 10 ms and starts over at the end of the dump,
    // so the 480,000 lines are 4.8 passes through it.
    writeText(s.server.dataDir() + "/rate", "8000\n");
    s.server.handToUser(s.server.dataDir() + "/rate");
    qz::net::ScopedLoopbackOnly loopback(true);
    TNuvoDeviceSSHClient client;
    configure(client, s);
    qint64 worst = 0;
    for (auto _ : state) {
        TFormCanDataTable form;
        form.SetSSHClient(&client);
        form.show();
        // Called after the window is shown, so earlier peaks, such as the one from building the
        // dump text, do not count. What the process still holds at this point does.
        qzbench::resetPeak();
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer tick;
        tick.setInterval(10);
        // A stall is the time between two ticks, so it includes the timer's own 10 ms: an
        // undisturbed run reports about 10, and ticks at 40 and 75 ms give 35.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worst = std::max(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        connectToPrompt(client);
        form.btnInterface1()->setChecked(true);
        // Started after the login, which therefore adds no stall, and before the timer, whose slot
        // reads this clock.
        clock.start();
        tick.start();
        // Sending alone takes about 60 s; the limit leaves as much again for the frames to arrive
        // and be counted.
        if (!waitFor([&] { return form.Counter() == quint64(8000 * 60); }, 120000))
            state.SkipWithError("frames missing");
        tick.stop();
        form.btnInterface1()->setChecked(false);
    }
    // The form is already destroyed here, but the high-water mark does not fall when memory is
    // released. The figure covers the whole process, in units of 1,000,000 bytes.
    state.counters["peak_rss_MB"] = double(qzbench::statusBytes("VmHWM")) / 1e6;
    state.counters["worst_gui_stall_ms"] = double(worst);
    state.SetItemsProcessed(state.iterations() * 8000 * 60);
}
// One round already lasts about a minute, so the number of rounds is fixed instead of left to the
// library.
BENCHMARK(BM_CanCaptureFullBus60s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The capture form is a widget and needs a QApplication, so this benchmark has its own main;
    // the shared one creates only a QCoreApplication.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
