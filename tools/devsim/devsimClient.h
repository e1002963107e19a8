#pragma once

// Starts the device simulator (qzdevsim) for a test with a scenario, tells the ports it chose and
// reads its transcript. The simulator runs as its own process, so the client code under test
// waits for it like for a real device. It ends with this object (or with the test process).

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

namespace qztest {

class DeviceSimulator {
public:
    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    // Starts the simulator with the scenario (JSON text) and waits for its ports; false (with a
    // reason in error()) when it does not come up within a few seconds. Without a transcript the
    // simulator answers faster (benchmarks); transcript() is then empty.
    bool start(const QByteArray& scenario, bool withTranscript = true);
    void stop();
    const QString& error() const { return m_error; }

    int udpPort() const;
    int deviceCount() const;
    QString serial(int device = 0) const;
    QString address(int device = 0) const;
    int scpiPort(int device = 0) const;
    int appPort(int device, const QString& appId) const;

    struct Line {
        qint64 t = 0;
        QString device;
        QString target; // "device", an app id, or "udp"
        int conn = 0;
        QString dir; // "rx", "tx", "open", "close"
        QString text;
    };
    QVector<Line> transcript() const;
    // The simulator's whole stored state as of its last reply (tools/devsim/simServer.h:
    // Simulator::state()); empty without a transcript.
    QJsonObject state() const;
    // The state of one target ("device" or an app id) of a device.
    QJsonObject targetState(const QString& target, int device = 0) const;

    // The lines a target of a device received, in order (all connections).
    QStringList received(const QString& serial, const QString& target = QStringLiteral("device")) const;

private:
    QJsonObject deviceEntry(int device) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    qint64 m_detachedPid = 0; // a simulator started detached (thread sanitizer runs)
    QJsonObject m_ports;
    QString m_error;
};

// The path of the simulator program.
QString deviceSimulatorPath();

} // namespace qztest
