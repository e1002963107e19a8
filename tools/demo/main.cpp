// kavreldemo: the workstation at work on simulated devices, as scripts/run starts it. Starts the
// device simulator (qzdevsim, built beside it) with the demo's scenario (tools/demo/
// demo-scenario.json, or $QZ_DEMO_SCENARIO), points the device list's discovery at it on loopback,
// puts a sample archive into the data folder on a first start and starts kavrel as its main does.
// Closing the window stops the simulator. Traffic off loopback is refused (QZ_NET_LOOPBACK_ONLY).
// The user folders are whatever the environment names (scripts/run gives the demo a home of its own).
// The arguments are kavrel's.

#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "programs/kavrel/kavrelStartup.h"
#include "shell/vrkApplication.h"
#include "shell/vrkMain.h"
#include "tools/demo/kavrelDemo.h"
#include "tools/devsim/devsimClient.h"

#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before anything reads it: nothing of the demo leaves the machine.
    qputenv("QZ_NET_LOOPBACK_ONLY", "1");
    qz::shell::TvrkApplication app(argc, argv);
    const auto services = kavrel::startUp(app);

    QFile scenarioFile(qz::demo::scenarioPath());
    if (!scenarioFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kavreldemo: Szenario %s nicht lesbar\n", qPrintable(scenarioFile.fileName()));
        return 2;
    }
    qztest::DeviceSimulator sim;
    if (!sim.start(scenarioFile.readAll(), false)) {
        std::fprintf(stderr, "kavreldemo: Gerätesimulator startet nicht: %s\n", qPrintable(sim.error()));
        return 3;
    }
    std::fprintf(stderr, "kavreldemo: %d simulierte Geräte aus %s, Suche über UDP-Port %d (nur Loopback)\n",
        sim.deviceCount(), qPrintable(scenarioFile.fileName()), sim.udpPort());
    // The devices' file service (SFTP on port 22 of each device address) needs an SSH server that
    // only root may start: the demo has none, so downloads from the devices fail.
    std::fprintf(stderr,
        "kavreldemo: ohne SSH-Server der Geräte: Downloads von den Geräten sind in der "
        "Demo nicht möglich (das Beispielarchiv liegt unter Daten)\n");
    qz::demo::pointDiscoveryAtSimulator(sim.udpPort());
    const int samples = qz::demo::writeSampleArchive(GlobalSettings()->Paths()->DataDir());
    if (samples > 0)
        std::fprintf(stderr, "kavreldemo: %d Beispielaufnahmen in %sArchive/\n", samples,
            qPrintable(GlobalSettings()->Paths()->DataDir()));

    int rc = 0;
    {
        auto window = qz::makeForm<TFormMain>(services->Tables());
        window->show();
        rc = app.exec();
    }
    sim.stop();
    return rc;
}
