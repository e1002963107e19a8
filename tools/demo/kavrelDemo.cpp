#include "tools/demo/kavrelDemo.h"

#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "tools/ylfgen/ylfGen.h"

#include <QDir>
#include <QStringList>

namespace qz::demo {

QString scenarioPath()
{
    const QString fromEnv = qEnvironmentVariable("QZ_DEMO_SCENARIO");
    return fromEnv.isEmpty() ? QStringLiteral(QZ_SOURCE_ROOT "/tools/demo/demo-scenario.json") : fromEnv;
}

void pointDiscoveryAtSimulator(int discoveryPort)
{
    TNuvoDevices* d = NuvoDevices();
    d->SetBroadcastAdapters({ QStringLiteral("127.0.0.1") });
    d->SetBroadcastAddress(QStringLiteral("127.255.255.255"));
    d->SetUseAllAdaptersForBroadcast(true);
    d->SetBroadcastReceivePort(0);
    // Long enough for a simulator that a loaded machine answers late: a reply after the wait is
    // dropped, and the device would be missing from the tree until the next scan.
    d->SetBroadcastWaitTime(1.5f);
    d->SetBroadcastSendPort(discoveryPort);
}

int writeSampleArchive(const QString& dataDir)
{
    struct Sample {
        const char* serial;
        const char* file;
        qz::ylfgen::Shape shape;
        int64_t bytes;
        int64_t startNs;
    };
    // Three recordings of a few seconds each, on two days.
    const Sample samples[] = {
        { "DEMO-KOL", "kolvane_20240506_070809.ylf", qz::ylfgen::Shape::XYSinglePerBlock, 460000,
            1714979289LL * 1000000000LL },
        { "DEMO-KOL", "kolvane_20240507_141500.ylf", qz::ylfgen::Shape::AllTypes, 320000, 1715091300LL * 1000000000LL },
        { "DEMO-ANA", "analog_20240506_093000.ylf", qz::ylfgen::Shape::XYSinglePerBlock, 276000,
            1714987800LL * 1000000000LL },
    };
    // Folders there before this call are the user's: nothing is added to them.
    QStringList kept;
    for (const Sample& s : samples) {
        const QString folder = QDir(dataDir).filePath(QStringLiteral("Archive/%1").arg(QLatin1String(s.serial)));
        if (QDir(folder).exists())
            kept << folder;
    }
    int written = 0;
    for (const Sample& s : samples) {
        const QString folder = QDir(dataDir).filePath(QStringLiteral("Archive/%1").arg(QLatin1String(s.serial)));
        if (kept.contains(folder))
            continue;
        QDir().mkpath(folder);
        qz::ylfgen::Options o;
        o.shape = s.shape;
        o.targetBytes = s.bytes;
        o.startNs = s.startNs;
        qz::ylfgen::generateFile(QDir(folder).filePath(QLatin1String(s.file)), o);
        ++written;
    }
    return written;
}

} // namespace qz::demo
