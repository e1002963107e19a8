/*
 * Runs the device simulator as a child process and answers questions about it. start writes the
 * scenario file, launches the program and waits for one line of JSON, which the port, serial and
 * address lookups then read. The transcript is a separate file with one JSON object a line, read
 * afresh for each query. Before a successful start the lookups yield zeros and empty strings.
 */
#include "support/devsim/devsimClient.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace qztest {

QString deviceSimulatorPath()
{
    return QStringLiteral(QZ_DEVSIM_PATH);
}

DeviceSimulator::DeviceSimulator() = default;

DeviceSimulator::~DeviceSimulator()
{
    // Ends the child before the process object and the folder with its files go away.
    stop();
}

bool DeviceSimulator::start(const QByteArray& scenario, bool withTranscript)
{
    const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
    QFile f(scenarioPath);
    // A short write counts as a failure too, since the child would read a truncated scenario.
    if (!f.open(QIODevice::WriteOnly) || f.write(scenario) != scenario.size()) {
        m_error = QStringLiteral("cannot write the scenario");
        return false;
    }
    // Closing flushes the buffer; the child could otherwise find the file incomplete.
    f.close();
    // Keeps error output away from the line that is parsed as JSON, and available for the error
    // message below.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList args { QStringLiteral("--scenario"), scenarioPath };
    if (withTranscript)
        args << QStringLiteral("--transcript") << m_dir.filePath(QStringLiteral("transcript.jsonl"));
    m_process.start(deviceSimulatorPath(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start ") + deviceSimulatorPath();
        return false;
    }
    QByteArray line;
    // The line may arrive in pieces, so output is gathered until a newline is seen. The ten
    // seconds apply to each wait, not to the whole loop.
    while (!line.contains('\n')) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("the simulator did not come up: ")
                + QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        line += m_process.readAllStandardOutput();
    }
    // Parses just the text before the first newline. Invalid JSON gives an empty object, and start
    // then returns false.
    m_ports = QJsonDocument::fromJson(line.left(line.indexOf('\n'))).object();
    return !m_ports.isEmpty();
}

void DeviceSimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The child sees the end of its input as the sign to finish. If it is still running after
    // three seconds, it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QJsonObject DeviceSimulator::deviceEntry(int device) const
{
    // An index outside the array gives an undefined value and so an empty object, from which the
    // callers read an empty string or 0.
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
    // An unknown app id yields 0.
    return deviceEntry(device).value(QStringLiteral("apps")).toObject().value(appId).toInt();
}

QVector<DeviceSimulator::Line> DeviceSimulator::transcript() const
{
    QVector<Line> out;
    QFile f(m_dir.filePath(QStringLiteral("transcript.jsonl")));
    // Without a transcript file, as after a start that did not ask for one, the result is empty
    // and not an error.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        // The newline at the end of the file leaves an empty last piece, which must not become an
        // entry.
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

QStringList DeviceSimulator::received(const QString& serial, const QString& target) const
{
    QStringList out;
    // Reads the whole file again, so repeated calls see lines added meanwhile. Just entries with
    // direction "rx" count, in file order.
    for (const Line& l : transcript())
        if (l.device == serial && l.target == target && l.dir == QLatin1String("rx"))
            out << l.text;
    return out;
}

} // namespace qztest
