#pragma once

// For the start-up benchmarks: starts a child program (which writes "shown" once its window has
// painted its first frame) with fresh user folders, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise, and returns the milliseconds from the start to that line.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace qzbench {

// `home`, when given, becomes the child's HOME.
inline double timeToShown(const QString& program, const QString& home = QString())
{
    QTemporaryDir folders;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        env.insert(QString::fromLatin1(name), folders.filePath(QString::fromLatin1(name)));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folders.path());
    if (!home.isEmpty())
        env.insert(QStringLiteral("HOME"), home);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    double shownMs = -1;
    while (p.waitForReadyRead(30000) || p.canReadLine()) {
        if (p.canReadLine() && p.readLine().startsWith("shown")) {
            shownMs = double(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    p.waitForFinished(30000);
    if (shownMs < 0) {
        std::fprintf(stderr, "%s did not show its window\n", qPrintable(program));
        std::abort();
    }
    return shownMs;
}

} // namespace qzbench
