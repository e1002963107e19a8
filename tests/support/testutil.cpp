/*
 * Helpers shared by the tests for files, Python runs, environment variables and waiting. Those
 * that call ADD_FAILURE mark the running test as failed but still return, so the caller goes on
 * with an empty or -1 result. localePassMismatch() returns a text instead, for main() to print
 * before any test runs.
 */
#include "support/testutil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <clocale>

namespace qztest {

QString sourceRoot()
{
    return QStringLiteral(QZ_SOURCE_ROOT);
}

QString fixturePath(const QString& relative)
{
    return sourceRoot() + QStringLiteral("/tests/") + relative;
}

int runPython(
    const QString& script, const QStringList& args, QByteArray* out, const QByteArray& stdinData, QByteArray* err)
{
    QProcess p;
    QStringList all;
    // With -c the script is passed as text, and args start at sys.argv[1].
    all << QStringLiteral("-c") << script << args;
    p.start(QStringLiteral("/usr/bin/python3"), all);
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start /usr/bin/python3";
        return -1;
    }
    if (!stdinData.isEmpty())
        p.write(stdinData);
    // Gives the script end of file; one that reads all of its input would otherwise wait for more.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    if (out)
        *out = p.readAllStandardOutput();
    const QByteArray e = p.readAllStandardError();
    if (err)
        *err = e;
    else if (!e.isEmpty())
        std::fprintf(stderr, "%s\n", e.constData());
    // A crash of the interpreter gives -1, like a failed start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

bool setModified(const QString& path, const QString& localTime)
{
    const QDateTime when = QDateTime::fromString(localTime, QStringLiteral("yyyy-MM-dd HH:mm"));
    QFile f(path);
    // ReadWrite keeps the content, where WriteOnly alone would empty the file.
    return when.isValid() && f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    f.write(data);
}

void ScopedEnv::set(const char* name, const QString& value)
{
    // An empty value and an unset variable read the same, so wasSet tells them apart. Only the
    // name's pointer is kept, so the text must outlive this object.
    m_saved.push_back({ name, qgetenv(name), qEnvironmentVariableIsSet(name) });
    qputenv(name, value.toUtf8());
}

void ScopedEnv::restore()
{
    // Backwards, for a name set twice: from "0" to "1" to "2" the list holds "0", "1", and "0" is
    // written last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->wasSet)
            qputenv(it->name, it->value);
        else
            qunsetenv(it->name);
    }
    m_saved.clear();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Reached only after done() failed, so even a timeout of 0 checks the condition once.
        if (timer.elapsed() > timeoutMs)
            return false;
        // Events are handled for 5 ms between two checks, so timers and sockets that done()
        // depends on can move on.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QString localePassMismatch()
{
    const QString expected = qEnvironmentVariable("QZ_TEST_DECIMAL_SEPARATOR");
    if (expected.isEmpty())
        return {};
    const QString qt = QLocale::system().decimalPoint();
    // Qt and the C library take their locale separately and can differ, so both must match.
    const QString c = QString::fromLocal8Bit(std::localeconv()->decimal_point);
    if (qt == expected && c == expected)
        return {};
    return QStringLiteral(
        "the locale pass expects the decimal separator \"%1\", the process has \"%2\" (Qt) and \"%3\" "
        "(C library); LC_ALL=%4")
        .arg(expected, qt, c, qEnvironmentVariable("LC_ALL"));
}

} // namespace qztest
