/*
 * Runs the qzdevsim program as its own process and hands callers what it reports. start() has to
 * come first: it writes the scenario into the object's temporary folder, launches the program and
 * keeps the first line of its standard output, a JSON object, in m_ports. The port, serial and
 * address getters only look into m_ports, while transcript() and state() read the simulator's
 * files from the same folder anew on each call. stop() leaves m_ports and the files alone, so
 * results can still be read once the process has ended.
 */
#include "tools/devsim/devsimClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <csignal>

namespace qztest {

QString deviceSimulatorPath()
{
    return QStringLiteral(QZ_DEVSIM_PATH);
}

DeviceSimulator::DeviceSimulator() = default;

DeviceSimulator::~DeviceSimulator()
{
    // Has to run before the members go: m_dir removes the folder the simulator writes to, and
    // QProcess does not end a detached process.
    stop();
}

bool DeviceSimulator::start(const QByteArray& scenario, bool withTranscript)
{
    const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
    QFile f(scenarioPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(scenario) != scenario.size()) {
        m_error = QStringLiteral("cannot write the scenario");
        return false;
    }
    f.close();
    QStringList args { QStringLiteral("--scenario"), scenarioPath };
    if (withTranscript)
        args << QStringLiteral("--transcript") << m_dir.filePath(QStringLiteral("transcript.jsonl"))
             << QStringLiteral("--state") << m_dir.filePath(QStringLiteral("state.json"));
#if defined(__SANITIZE_THREAD__)
    // A child that QProcess starts leaves the thread sanitizer blind to the test thread's locks
    // from then on; a detached simulator does not. It writes its ports to a file, serves until it
    // is stopped and is ended by its process id.
    const QString portsPath = m_dir.filePath(QStringLiteral("ports.json"));
    m_process.setProgram(deviceSimulatorPath());
    m_process.setArguments(args);
    // The null device is not a pipe, so the simulator does not watch its standard input and runs
    // until stop() signals it.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(portsPath);
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("stderr.txt")));
    if (!m_process.startDetached(&m_detachedPid)) {
        m_error = QStringLiteral("cannot start ") + deviceSimulatorPath();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    QByteArray written;
    // The simulator ends its ports line with a newline, so the JSON is complete only then. If none
    // comes within 10 s, the parse below yields an empty object and start() fails; m_detachedPid
    // stays set, so stop() still ends the process.
    while (!written.contains('\n') && waited.elapsed() < 10000) {
        QThread::msleep(10);
        QFile ports(portsPath);
        if (ports.open(QIODevice::ReadOnly))
            written = ports.readAll();
    }
    m_ports = QJsonDocument::fromJson(written.left(written.indexOf('\n'))).object();
    if (m_ports.isEmpty())
        m_error = QStringLiteral("the simulator did not come up");
    return !m_ports.isEmpty();
#endif
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(deviceSimulatorPath(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start ") + deviceSimulatorPath();
        return false;
    }
    QByteArray line;
    // The line may arrive in pieces, so output is collected up to the newline. The 10 s limit each
    // wait, not the whole loop.
    while (!line.contains('\n')) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("the simulator did not come up: ")
                + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        line += m_process.readAllStandardOutput();
    }
    m_ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    return !m_ports.isEmpty();
}

void DeviceSimulator::stop()
{
    if (m_detachedPid > 0) {
        ::kill(pid_t(m_detachedPid), SIGTERM);
        // Gone, or a zombie that nobody here can reap.
        const auto ended = [pid = m_detachedPid] {
            // Signal 0 only tests whether the process exists, and a zombie still passes, hence the
            // look at its state. That letter is searched after the last ')' because the program
            // name before it may hold brackets itself: "4711 (qzdevsim) Z 1" leaves "Z 1".
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            return ::kill(pid_t(pid), 0) != 0 || !stat.open(QIODevice::ReadOnly)
                || QString::fromLatin1(stat.readAll())
                       .section(QLatin1Char(')'), -1)
                       .trimmed()
                       .startsWith(QLatin1Char('Z'));
        };
        QElapsedTimer waited;
        waited.start();
        while (!ended() && waited.elapsed() < 3000)
            QThread::msleep(10);
        ::kill(pid_t(m_detachedPid), SIGKILL);
        // A second stop(), as from the destructor, must not signal this id again: the system may
        // have given it to another process.
        m_detachedPid = 0;
        return;
    }
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input on its pipe makes the simulator leave its event loop by itself; it is killed
    // only if that takes longer than 3 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

// Qt's JSON lookups give empty values for a missing key or an index out of range, so before
// start() or for an unknown device the getters return an empty string or 0.
QJsonObject DeviceSimulator::deviceEntry(int device) const
{
    return m_ports.value(QStringLiteral("devices")).toArray().at(device).toObject();
}

int DeviceSimulator::udpPort() const
{
    return m_ports.value(QStringLiteral("udp")).toInt();
}

int DeviceSimulator::deviceCount() const
{
    return int(m_ports.value(QStringLiteral("devices")).toArray().size());
}

QString DeviceSimulator::serial(int device) const
{
    return deviceEntry(device).value(QStringLiteral("serial")).toString();
}

QString DeviceSimulator::address(int device) const
{
    return deviceEntry(device).value(QStringLiteral("address")).toString();
}

int DeviceSimulator::scpiPort(int device) const
{
    return deviceEntry(device).value(QStringLiteral("scpi")).toInt();
}

int DeviceSimulator::appPort(int device, const QString& appId) const
{
    return deviceEntry(device).value(QStringLiteral("apps")).toObject().value(appId).toInt();
}

QVector<DeviceSimulator::Line> DeviceSimulator::transcript() const
{
    QVector<Line> out;
    QFile f(m_dir.filePath(QStringLiteral("transcript.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        if (raw.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(raw).object();
        Line l;
        l.t = o.value(QStringLiteral("t")).toInteger();
        l.device = o.value(QStringLiteral("dev")).toString();
        l.target = o.value(QStringLiteral("target")).toString();
        l.conn = o.value(QStringLiteral("conn")).toInt();
        l.dir = o.value(QStringLiteral("dir")).toString();
        l.text = o.value(QStringLiteral("text")).toString();
        out << l;
    }
    return out;
}

QJsonObject DeviceSimulator::state() const
{
    QFile f(m_dir.filePath(QStringLiteral("state.json")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject DeviceSimulator::targetState(const QString& target, int device) const
{
    return state()
        .value(QStringLiteral("devices"))
        .toArray()
        .at(device)
        .toObject()
        .value(QStringLiteral("targets"))
        .toObject()
        .value(target)
        .toObject();
}

// "rx" is seen from the simulator: what the client sent to the device. Each call parses the whole
// transcript again.
QStringList DeviceSimulator::received(const QString& serial, const QString& target) const
{
    QStringList out;
    for (const Line& l : transcript())
        if (l.device == serial && l.target == target && l.dir == QLatin1String("rx"))
            out << l.text;
    return out;
}

} // namespace qztest
