/*
 * Runs a simulator process on one end of a pseudo terminal pair made by socat, leaving the other
 * end to the client under test. SimulatedModule starts the pair and then the simulator; both
 * classes stop their process on destruction. Received lines are read back from a transcript file
 * that the simulator is told to write.
 */
#include "support/pindlesim/pindleSimClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace qztest {

namespace {

// Asks the process to end, and kills it if it is still there after three seconds. This can block
// for about six seconds.
void endProcess(QProcess& p)
{
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
}

} // namespace

QString pindleSimulatorPath()
{
    return QStringLiteral(QZ_PINDLESIM_PATH);
}

PtyPair::PtyPair() = default;

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start()
{
    const QString socat = QStringLiteral("/usr/bin/socat");
    if (!QFileInfo::exists(socat)) {
        m_error = QStringLiteral("socat is missing (scripts/deps.txt)");
        return false;
    }
    // Raw mode without echo passes bytes through unchanged and does not send them back to the
    // writer.
    const QString end = QStringLiteral("pty,raw,echo=0,link=");
    m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_socat.start(socat, { end + clientPath(), end + modulePath() });
    if (!m_socat.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start socat");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // A started socat has not necessarily made its links yet, so both paths are polled every 10 ms
    // for up to five seconds, or until socat exits.
    while (!(QFileInfo::exists(clientPath()) && QFileInfo::exists(modulePath()))) {
        if (clock.elapsed() > 5000 || m_socat.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("socat made no pty pair");
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void PtyPair::stop()
{
    endProcess(m_socat);
}

PindleSimulator::PindleSimulator() = default;

PindleSimulator::~PindleSimulator()
{
    stop();
}

bool PindleSimulator::start(const QString& portPath, const QString& model, const QByteArray& config)
{
    QStringList args { QStringLiteral("--port"), portPath, QStringLiteral("--model"), model,
        QStringLiteral("--transcript"), m_dir.filePath(QStringLiteral("transcript.txt")) };
    if (!config.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("config.json"));
        // The file closes at the end of this block, which flushes the configuration before the
        // simulator starts.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(config) != config.size()) {
            m_error = QStringLiteral("cannot write the configuration");
            return false;
        }
        args << QStringLiteral("--config") << path;
    }
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(pindleSimulatorPath(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start ") + pindleSimulatorPath();
        return false;
    }
    QByteArray out;
    // Output is collected because "ready" and its line end may arrive in separate reads. The ten
    // seconds apply to each wait, not to the whole start.
    while (!out.contains("ready\n")) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("the simulator did not come up: ")
                + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        out += m_process.readAllStandardOutput();
    }
    return true;
}

void PindleSimulator::stop()
{
    endProcess(m_process);
}

QStringList PindleSimulator::received() const
{
    QFile f(m_dir.filePath(QStringLiteral("transcript.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One line each, an empty one included; the last line end adds no line.
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    // "a\n\nb\n" splits into "a", "", "b", "" and loses the last entry. A line still being
    // written, without its line end, is left out in the same way.
    lines.removeLast();
    return lines.mid(m_skip);
}

void PindleSimulator::clearReceived()
{
    // Moves the start mark and leaves the file alone: with 5 lines and 2 skipped, received() has
    // 3, so the mark becomes 5.
    m_skip += received().size();
}

bool SimulatedModule::start(const QString& model, const QByteArray& config)
{
    // The order matters, as modulePath() exists only once the pair is up. If the simulator fails,
    // the pair keeps running until it is stopped or destroyed.
    return line.start() && module.start(line.modulePath(), model, config);
}

} // namespace qztest
