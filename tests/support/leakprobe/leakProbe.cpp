// Leaks one object of ours on purpose, so that a test can show the leak check finds it under the
// tree's suppression file:
//   leakprobe slot   an owner-less QObject created in a slot that the event loop runs
//   leakprobe core   a plain `new` in a core library
//   leakprobe none   the same program without a leak (must pass)

#include "leakyCore.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "none";
    QTimer::singleShot(0, &app, [&app, mode] {
        if (std::strcmp(mode, "slot") == 0) {
            auto* lost = new QObject; // no parent, never deleted
            lost->setObjectName(QStringLiteral("lost in a slot"));
        } else if (std::strcmp(mode, "core") == 0) {
            leakprobe::leakWithPlainNew(QStringLiteral("lost in a core library"));
        }
        app.quit();
    });
    const int rc = app.exec();
    std::printf("leakprobe %s finished\n", mode);
    return rc;
}
