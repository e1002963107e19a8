// kavrel started as its main starts it (application object, start-up function, main window); once
// the window is shown, laid out and painted it writes "shown" to standard output and ends the way
// the program ends. A child of the start-up benchmark.

#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkApplication.h"
#include "shell/vrkMain.h"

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
        window->show();
        QTimer::singleShot(0, window.get(), [&window] {
            window->grab(); // laid out and painted
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            window->close();
        });
        rc = app.exec();
    }
    return rc;
}
