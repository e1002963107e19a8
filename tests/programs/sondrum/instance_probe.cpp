// A stand-in first instance for the hand-over tests: takes the guard of the default place (the
// runtime folder of the environment), prints "READY" or "TAKEN", then prints every path handed
// over, one per line, percent-encoded so that any character survives the pipe.

#include "programs/sondrum/lib/sdSingleInstance.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    sondrum::TSingleInstance instance(QStringLiteral("sondrum"));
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
