#pragma once

// A serial line for the I/O module tests: a pty pair made by socat, with the module simulator
// (qzpindlesim) on one end and the code under test on the other. Both processes end with their
// objects.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qztest {

// Two connected pseudo terminals, reached through links in a folder of their own.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False (with the reason in error()) when socat does not come up within a few seconds.
    bool start();
    void stop();
    const QString& error() const { return m_error; }

    // The end the code under test opens, and the end of the module.
    QString clientPath() const { return m_dir.filePath(QStringLiteral("client")); }
    QString modulePath() const { return m_dir.filePath(QStringLiteral("module")); }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_error;
};

// The simulator of one module on the module end of a pty pair.
class PindleSimulator {
public:
    PindleSimulator();
    ~PindleSimulator();
    PindleSimulator(const PindleSimulator&) = delete;
    PindleSimulator& operator=(const PindleSimulator&) = delete;

    // Starts the simulator of the model on the port with a configuration (JSON, may be empty).
    bool start(const QString& portPath, const QString& model, const QByteArray& config = {});
    void stop();
    const QString& error() const { return m_error; }

    // The lines the module received since the start or the last clear, in order.
    QStringList received() const;
    void clearReceived();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    qsizetype m_skip = 0; // lines already cleared
};

// A pty pair with a simulated module on it, for a test that needs one module.
struct SimulatedModule {
    PtyPair line;
    PindleSimulator module;
    // The port the code under test opens.
    QString port() const { return line.clientPath(); }
    bool start(const QString& model, const QByteArray& config = {});
};

QString pindleSimulatorPath();

} // namespace qztest
