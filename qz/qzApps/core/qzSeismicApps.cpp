/*
 * Binds each seismic logger class to the shared app id and its main version, so that a version can
 * be matched to its class.
 */
#include "qz/qzApps/core/qzSeismicApps.h"

#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"

void registerSeismicApps()
{
    const QString id = QStringLiteral("dezodi");
    // The class without a number in its name stands for version 1; from 2 on the number passed
    // equals the one in the class name.
    RegisterNuvoAppClass<TNuvoDezOdiApp>(id, 1);
    RegisterNuvoAppClass<TNuvoDezOdiApp2>(id, 2);
    RegisterNuvoAppClass<TNuvoDezOdiApp3>(id, 3);
    RegisterNuvoAppClass<TNuvoDezOdiApp4>(id, 4);
    RegisterNuvoAppClass<TNuvoDezOdiApp5>(id, 5);
    RegisterNuvoAppClass<TNuvoDezOdiApp6>(id, 6);
    RegisterNuvoAppClass<TNuvoDezOdiApp7>(id, 7);
    RegisterNuvoAppClass<TNuvoDezOdiApp9>(id, 9);
    RegisterNuvoAppClass<TNuvoDezOdiApp10>(id, 10);
    RegisterNuvoAppClass<TNuvoDezOdiApp11>(id, 11);
    RegisterNuvoAppClass<TNuvoDezOdiApp12>(id, 12);
    RegisterNuvoAppClass<TNuvoDezOdiApp14>(id, 14);
    RegisterNuvoAppClass<TNuvoDezOdiApp15>(id, 15);
}
