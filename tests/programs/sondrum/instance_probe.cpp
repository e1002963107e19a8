// A stand-in first instance for the hand-over tests: takes the guard of the default place (the
// runtime folder of the environment), prints "READY" or "TAKEN", then prints every path handed
// over, one per line, percent-encoded so that any character survives the pipe. With the argument
// "slow" it first holds the lock alone for 1.5 s without listening, as a first instance still
// starting does.

#include "programs/sondrum/lib/sdSingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QThread>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    sondrum::TSingleInstance instance(QStringLiteral("sondrum"));
    if (app.arguments().contains(QStringLiteral("slow"))) {
        QDir().mkpath(instance.Folder());
        QLockFile early(instance.LockPath());
        if (!early.tryLock(0))
            return 4;
        std::printf("LOCKED\n");
        std::fflush(stdout);
        QThread::msleep(1500);
    }
    if (!instance.TryBecomeFirst()) {
        std::printf("TAKEN\n");
        return 3;
    }
    instance.SetReceiver([](const QString& path) {
        std::printf("PATH %s\n", QUrl::toPercentEncoding(path).constData());
        std::fflush(stdout);
    });
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}
