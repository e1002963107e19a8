// kavrel started as its main starts it (application object, start-up function, main window); once
// the window has painted its first frame it writes "shown" to standard output and ends the way the
// program ends. A child of the start-up benchmark.

#include "bench/benchFirstFrame.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkApplication.h"
#include "shell/vrkMain.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qz::shell::TvrkApplication app(argc, argv);
    const auto services = kavrel::startUp(app);
    int rc = 0;
    {
        auto window = qz::makeForm<TFormMain>(services->Tables());
        // The window discovers devices when first shown: on loopback only, as every run on a
        // build machine.
        NuvoDevices()->SetBroadcastAdapters({ QStringLiteral("127.0.0.1") });
        NuvoDevices()->SetBroadcastAddress(QStringLiteral("127.255.255.255"));
        window->resize(1200, 800);
        qzbench::FirstFrame frame(*window, [&window] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            window->close();
            // Ends also when the close fell into the discovery's wait, which keeps the
            // automatic quit of the last window from coming through.
            QCoreApplication::quit();
        });
        window->show();
        rc = app.exec();
    }
    return rc;
}
