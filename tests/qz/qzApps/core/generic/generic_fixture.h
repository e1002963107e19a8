#pragma once

// The fixture of the generic script app tests: one app of an id on the simulated device "G1",
// with the generic apps registered as the program registers them.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"

namespace generictest {

// The app port accepts every set and refuses lines containing "FAIL".
inline const QString kAccepting = QStringLiteral(
    R"("acceptSets":true,"setReply":"OK","faults":[{"match":"FAIL","reply":"ERR"},{"match":"#","reply":"OK"}])");

class GenericAppFixture : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerGenericApps();
    }

    // One app of that id on the simulated device, with the target members given (JSON without
    // braces); created through the registry and connected without reading.
    TNuvoApp* start(const QString& id, int mainVersion, const QString& members)
    {
        const QString scenario
            = QStringLiteral(R"({"devices":[{"serial":"G1","apps":[{"id":"%1",%2}]}]})").arg(id, members);
        TNuvoApp* a = startSimulatedApp(list, sim, device, scenario.toUtf8(), id, mainVersion);
        if (!device)
            return nullptr;
        appId = id;
        EXPECT_TRUE(a && a->Connect(false));
        return a;
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
    QString appId;
};

} // namespace generictest
