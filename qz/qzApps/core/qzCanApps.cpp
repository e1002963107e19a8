/*
 * Ties each app name and main version to the class that handles it, so several versions share one
 * name.
 */
#include "qz/qzApps/core/qzCanApps.h"

#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/core/qzNuvoSarvikLocoMonApp.h"

void registerCanApps()
{
    // Version 1 has the class without a suffix; from 2 on the suffix follows the number, as V3 for
    // 3.
    RegisterNuvoAppClass<TNuvoRidEdeApp>(QStringLiteral("RidEde"), 1);
    RegisterNuvoAppClass<TNuvoRidEdeAppV2>(QStringLiteral("RidEde"), 2);
    RegisterNuvoAppClass<TNuvoRidEdeAppV3>(QStringLiteral("RidEde"), 3);
    RegisterNuvoAppClass<TNuvoRidEdeAppV4>(QStringLiteral("RidEde"), 4);
    RegisterNuvoAppClass<TNuvoRidEdeAppV5>(QStringLiteral("RidEde"), 5);
    RegisterNuvoAppClass<TNuvoRidEdeAppV6>(QStringLiteral("RidEde"), 6);
    RegisterNuvoAppClass<TNuvoSarvikLocoMonApp>(QStringLiteral("locomon"), 1);
}
