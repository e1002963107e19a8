/*
 * Ties pairs of app id and main version to the app classes that serve them, with one registration
 * call per pair; nothing else happens here.
 */
#include "qz/qzApps/core/qzMoreApps.h"

#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"

void registerMoreApps()
{
    // The two main versions share the app id and differ in class, so the number is what keeps
    // these entries apart.
    RegisterNuvoAppClass<TNuvoKolvaneApp>(QStringLiteral("kolvane"), 1);
    RegisterNuvoAppClass<TNuvoKolvaneApp2>(QStringLiteral("kolvane"), 2);
    RegisterNuvoAppClass<TNuvoZaveriDavApp>(QStringLiteral("zaveridav"), 1);
    RegisterNuvoAppClass<TNuvoSignalGeneratorApp>(QStringLiteral("nuvoSignalGenerator"), 1);
    // One class is entered under both numbers, so main versions 0 and 1 get the same bit rate
    // handling.
    RegisterNuvoAppClass<TqzKelvCanInterpreterApp>(QStringLiteral("QovCanInterpreter"), 0);
    RegisterNuvoAppClass<TqzKelvCanInterpreterApp>(QStringLiteral("QovCanInterpreter"), 1);
    RegisterNuvoAppClass<TNuvoWendalVmsApp>(QStringLiteral("wendalvalve"), 1);
    RegisterNuvoAppClass<TNuvoTarnoltApp>(QStringLiteral("orbeckHbu"), 0);
    RegisterNuvoAppClass<TNuvoVaveradirIriApp>(QStringLiteral("VaveradirIri"), 1);
    RegisterNuvoAppClass<TNuvoZadavidevIderorApp>(QStringLiteral("ZadavidevIderor"), 1);
}
