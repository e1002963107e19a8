/*
 * Runs openssl, mosquitto and mosquitto_sub as child processes and lets tests wait for what they
 * do. Starting a broker chooses its ports, writes its configuration, with a certificate from a
 * fresh TestCa when TLS is wanted, and launches it; configuration, keys and log share the broker's
 * temporary folder. The log is how the tests look into the broker: a subscriber counts as started
 * only once its subscription appears there, so the broker must run first and outlive the
 * subscriber. Tests with fixed ports can first rerun themselves in a network namespace of their
 * own.
 */
#include "support/qzMosquitto.h"

#include "support/testutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qztest {

// The parent hands the full test name, such as "Suite.Name", to the child in an environment
// variable. The child reaches this function again, finds its own name there and goes on with the
// test body instead of starting another child.
OwnNetwork enterOwnNetworkNamespace()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name
        = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    static const char kVariable[] = "QZ_OWN_NETWORK_TEST";
    if (qgetenv(kVariable) == name.toUtf8())
        return OwnNetwork::Inside;

    const QString unshare = systemProgram(QStringLiteral("unshare"));
    const QString ip = systemProgram(QStringLiteral("ip"));
    QStringList args { QStringLiteral("--net") };
    // Root may create a network namespace directly. Other users need a user namespace in which
    // they appear as root, which also gives them the right to bring up the loopback device.
    if (::getuid() != 0)
        args << QStringLiteral("--map-root-user");
    // The shell gets the path of ip as $0 and the test binary with its filter as "$@". A new
    // namespace starts with loopback down, so it is brought up first; exec then replaces the
    // shell, and the exit code seen below is that of the test.
    args << QStringLiteral("--") << QStringLiteral("/bin/sh") << QStringLiteral("-c")
         << QStringLiteral("\"$0\" link set lo up && exec \"$@\"") << ip << QCoreApplication::applicationFilePath()
         << QStringLiteral("--gtest_filter=") + name;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kVariable), name);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, args);
    if (!child.waitForStarted(10000) || !child.waitForFinished(600000)) {
        ADD_FAILURE() << "the test did not run in its own network namespace";
        return OwnNetwork::Done;
    }
    const QByteArray out = child.readAll();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    // GoogleTest prints this marker when a test begins, so its absence means that the test body
    // was never reached.
    if (!out.contains("[ RUN      ]"))
        return OwnNetwork::Unavailable; // unshare itself failed: no namespaces for this user
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        ADD_FAILURE() << "the test failed in its own network namespace (see above)";
    return OwnNetwork::Done;
}

// The search path comes first; the fixed folders help where a normal user's path leaves out
// /usr/sbin. A missing program gives an empty string after the failure is recorded, and the caller
// carries on with it.
QString systemProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin") });
    if (path.isEmpty())
        ADD_FAILURE() << name.toStdString() << " is missing (install the packages of scripts/deps.txt)";
    return path;
}

// Port 0 lets the system choose. The listener closes when the function returns, which frees the
// port for the broker but also for any other process.
quint16 freeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        ADD_FAILURE() << "no free port on loopback";
        return 0;
    }
    return server.serverPort();
}

namespace {

// Each condition is tested only if the one before it held, so the exit code is read only after the
// program has finished. Output and errors are merged to put the tool's own message into the test
// failure.
bool runTool(const QString& program, const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << " failed:\n"
                      << p.readAll().toStdString();
        return false;
    }
    return true;
}

bool portAccepts(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

} // namespace

// Makes a self-signed certificate valid for two days. -nodes leaves the key unencrypted, as nobody
// could answer a passphrase prompt. A constructor has no return value, so callers have to check
// ok() before using the files.
TestCa::TestCa(const QString& dir, const QString& name)
    : m_dir(dir)
    , m_key(dir + QLatin1Char('/') + name + QStringLiteral(".key"))
    , m_crt(dir + QLatin1Char('/') + name + QStringLiteral(".crt"))
{
    m_ok = runTool(systemProgram(QStringLiteral("openssl")),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
            QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"), m_key,
            QStringLiteral("-out"), m_crt },
        dir);
}

std::pair<QString, QString> TestCa::issueServer(const QString& name, const QStringList& altNames) const
{
    const QString openssl = systemProgram(QStringLiteral("openssl"));
    const QString base = m_dir + QLatin1Char('/') + name;
    const QString key = base + QStringLiteral(".key");
    const QString csr = base + QStringLiteral(".csr");
    const QString crt = base + QStringLiteral(".crt");
    const QString ext = base + QStringLiteral(".ext");
    writeFile(ext,
        QStringLiteral("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\n"
                       "extendedKeyUsage=serverAuth\nsubjectAltName=%1\n")
            .arg(altNames.join(QLatin1Char(',')))
            .toUtf8());
    // The first call makes the key and the signing request, the second signs that request with the
    // authority's key. The second runs only if the first succeeded.
    if (!runTool(openssl,
            { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), key,
                QStringLiteral("-out"), csr },
            m_dir)
        || !runTool(openssl,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"), m_crt,
                QStringLiteral("-CAkey"), m_key, QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), ext, QStringLiteral("-out"), crt },
            m_dir))
        return {};
    return { crt, key };
}

MosquittoBroker::MosquittoBroker(MosquittoConfig config)
    : m_config(std::move(config))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
}

QString MosquittoBroker::caFile() const
{
    return m_ca ? m_ca->certFile() : QString();
}

// Reads the whole file on each call; it is empty as long as the broker has not created its log.
QByteArray MosquittoBroker::log() const
{
    QFile f(m_dir.path() + QStringLiteral("/broker.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts from the beginning of the current log, so text written before the call counts as well. To
// wait for a second occurrence, pass a count of 2.
bool MosquittoBroker::waitForLog(const QByteArray& needle, int timeoutMs, int count) const
{
    return waitUntil([&] { return log().count(needle) >= count; }, timeoutMs);
}

bool MosquittoBroker::writeConfig()
{
    const QString d = m_dir.path();
    QString conf;
    if (::getuid() == 0)
        conf += QStringLiteral("user root\n"); // else the broker drops to a user that cannot read our files
    // With per_listener_settings off, the rules for anonymous access and passwords below hold for
    // both the plain and the TLS listener.
    conf += QStringLiteral("per_listener_settings false\nlog_dest file %1/broker.log\nconnection_messages true\n")
                .arg(d);
    conf += m_config.logMessages ? QStringLiteral("log_type all\n")
                                 : QStringLiteral("log_type error\nlog_type warning\nlog_type notice\n"
                                                  "log_type information\nlog_type subscribe\n");
    if (m_config.user.isEmpty()) {
        conf += QStringLiteral("allow_anonymous true\n");
    } else {
        if (!runTool(systemProgram(QStringLiteral("mosquitto_passwd")),
                { QStringLiteral("-b"), QStringLiteral("-c"), d + QStringLiteral("/passwords"), m_config.user,
                    m_config.password },
                d))
            return false;
        conf += QStringLiteral("allow_anonymous false\npassword_file %1/passwords\n").arg(d);
    }
    conf += QStringLiteral("listener %1 127.0.0.1\n").arg(m_config.port);
    if (m_config.tls) {
        // Each writing of the configuration makes a new authority under the same file names, so
        // certificates read earlier no longer match.
        m_ca = std::make_unique<TestCa>(d, QStringLiteral("qz-test-ca"));
        if (!m_ca->ok())
            return false;
        const auto [crt, key] = m_ca->issueServer(QStringLiteral("broker"), m_config.altNames);
        if (crt.isEmpty())
            return false;
        // The first arg() fills %1 with the port; the second takes three strings at once and fills
        // %2 to %4.
        conf += QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n")
                    .arg(m_config.tlsPort)
                    .arg(m_ca->certFile(), crt, key);
    }
    writeFile(d + QStringLiteral("/mosquitto.conf"), conf.toUtf8());
    return true;
}

bool MosquittoBroker::launch()
{
    // Removes the log of the previous run, or waitForLog() would find its messages and return too
    // early.
    QFile::remove(m_dir.path() + QStringLiteral("/broker.log"));
    m_process.start(systemProgram(QStringLiteral("mosquitto")),
        { QStringLiteral("-c"), m_dir.path() + QStringLiteral("/mosquitto.conf") });
    if (!m_process.waitForStarted(10000))
        return false;
    // The wait also ends when the process has exited, for example because a port was taken, so the
    // state is checked once more afterwards.
    return waitUntil(
               [&] {
                   return m_process.state() != QProcess::Running
                       || (portAccepts(m_config.port) && (!m_config.tls || portAccepts(m_config.tlsPort)));
               },
               10000)
        && m_process.state() == QProcess::Running;
}

bool MosquittoBroker::start()
{
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "no temporary folder for the broker";
        return false;
    }
    // Has to be read before the loop, which stores the chosen ports in m_config. A later start()
    // therefore sees them as fixed and reuses ports, configuration and certificates.
    const bool fixedPorts = m_config.port != 0;
    // A free port may be taken by another test between asking and binding: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!fixedPorts) {
            m_config.port = freeLoopbackPort();
            m_config.tlsPort = m_config.tls ? freeLoopbackPort() : 0;
        }
        // New ports need a new configuration; with fixed ports it is written once.
        if (!m_configured || !fixedPorts) {
            if (!writeConfig())
                return false;
            m_configured = true;
        }
        if (launch())
            return true;
        stop();
        if (fixedPorts)
            break;
    }
    ADD_FAILURE() << "mosquitto did not start:\n" << m_process.readAll().toStdString() << "\n" << log().toStdString();
    return false;
}

void MosquittoBroker::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued, so a paused
    // broker would use up the full five seconds and then be killed.
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Launches with the existing configuration file, so start() must have written it before. There are
// up to 50 attempts with a pause of about 100 ms after each failed one.
bool MosquittoBroker::restart()
{
    stop();
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (launch())
            return true;
        stop();
        waitUntil([] { return false; }, 100); // the old listener may still hold its port
    }
    ADD_FAILURE() << "mosquitto did not start again:\n" << log().toStdString();
    return false;
}

void MosquittoBroker::pause()
{
    // The check matters beyond tidiness: processId() is 0 when nothing runs, and kill() with 0
    // signals the caller's whole process group, the test included.
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void MosquittoBroker::resume()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

// The random id keeps subscribers apart, since a broker drops a connected client when another
// arrives with the same id. At most 11 characters long ("qzsub999999"), it stays within the 23
// that MQTT 3.1 allows.
MqttSubscriber::MqttSubscriber(const MosquittoBroker& broker, const QString& topic, bool tls)
    : m_broker(broker)
    , m_topic(topic)
    , m_clientId(QStringLiteral("qzsub%1").arg(QRandomGenerator::global()->bounded(1000000)))
    , m_tls(tls)
{
}

MqttSubscriber::~MqttSubscriber()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool MqttSubscriber::start()
{
    QStringList args { QStringLiteral("-V"), QStringLiteral("mqttv31"), QStringLiteral("-i"), m_clientId,
        QStringLiteral("-t"), m_topic, QStringLiteral("-v") };
    // The TLS client connects by name, so "DNS:localhost" has to be among the certificate's
    // alternative names.
    if (m_tls)
        args << QStringLiteral("-h") << QStringLiteral("localhost") << QStringLiteral("-p")
             << QString::number(m_broker.tlsPort()) << QStringLiteral("--cafile") << m_broker.caFile();
    else
        args << QStringLiteral("-h") << QStringLiteral("127.0.0.1") << QStringLiteral("-p")
             << QString::number(m_broker.port());
    // Started before the process, so arrival times include its startup and the connection.
    m_clock.start();
    m_process.start(systemProgram(QStringLiteral("mosquitto_sub")), args);
    if (!m_process.waitForStarted(10000)) {
        ADD_FAILURE() << "mosquitto_sub did not start";
        return false;
    }
    // Looks for the log entry of the subscription: client id, QoS 0 and topic, such as "qzsub42 0
    // a/b". Both log settings of the broker include subscriptions. A message published before this
    // point could be missed.
    if (!m_broker.waitForLog((m_clientId + QStringLiteral(" 0 ") + m_topic).toUtf8(), 10000)) {
        ADD_FAILURE() << "mosquitto_sub did not subscribe:\n"
                      << m_process.readAllStandardError().toStdString() << m_broker.log().toStdString();
        return false;
    }
    return true;
}

// Moves complete lines out of the buffer and leaves an unfinished one for the next call. Lines and
// arrival times share their index. The time is when the line was picked up here, so lines read
// together get nearly the same value.
void MqttSubscriber::collect()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype nl;
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        m_lines.append(m_buffer.left(nl));
        m_arrivals.append(m_clock.elapsed());
        m_buffer.remove(0, nl + 1);
    }
}

// The count is the total since the start, not the number of new lines: after three lines, waiting
// for one more takes a count of 4. On a timeout the lines so far are returned, so the caller has
// to check the size.
QList<QByteArray> MqttSubscriber::waitForLines(int count, int timeoutMs)
{
    waitUntil(
        [&] {
            collect();
            return m_lines.size() >= count;
        },
        timeoutMs);
    return m_lines;
}

} // namespace qztest
