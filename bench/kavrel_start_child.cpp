// kavrel started as its main starts it (application object, start-up function, main window); once
// the window has painted its first frame it writes "shown" to standard output and ends the way the
// program ends. A child of the start-up benchmark.

#include "bench/benchFirstFrame.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkApplication.h"
#include "shell/vrkMain.h"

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
        rc = qzbench::showAndReportFirstFrame(*window);
    }
    return rc;
}
