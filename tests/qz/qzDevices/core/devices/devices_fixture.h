#pragma once

// The fixture of the device model tests: loopback only, the log's lines, the device and app
// classes the tests need registered (and the registries emptied again), a fresh key store and
// settings folder.

#include "../device_test_helpers.h"
#include "platform/os/qzSecrets.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace devtest {

class DevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set("QZ_LOCAL_DATA", folder.filePath("local"));
        env.set("QZ_ROAMING_DATA", folder.filePath("roaming"));
        qz::os::forgetSecretKeys();
        ClearNuvoDeviceClasses();
        ClearNuvoAppClasses();
        RegisterNuvoDeviceClass<TNuvoDevice>("nuvodevice", "kolvane", 1);
        RegisterNuvoDeviceClass<TNuvoDevice>("nuvodevice", "kolvane", 2);
    }
    void TearDown() override
    {
        ClearNuvoDeviceClasses();
        ClearNuvoAppClasses();
        qz::os::forgetSecretKeys();
    }

    // A device of `list` that talks to device `index` of the simulator.
    TNuvoDevice* addSimulated(TNuvoDevices& list, const qztest::DeviceSimulator& sim, int index = 0)
    {
        auto d = std::make_unique<TNuvoDevice>();
        d->SetSerialnumber(sim.serial(index));
        d->SetDeviceType("nuvodevice");
        d->SetModel("kolvane");
        d->SetIPAdress(sim.address(index));
        d->SetSCPIPort(sim.scpiPort(index));
        TNuvoDevice* raw = d.get();
        list.AddDevice(std::move(d));
        return raw;
    }

    // Starts the simulator with `scenario` (JSON) and adds its first device to `list` (marked
    // active before connecting when `active`), connected with a short SCPI timeout; nullptr (and a
    // failure) when the simulator does not start.
    TNuvoDevice* startSimulated(
        TNuvoDevices& list, qztest::DeviceSimulator& sim, const std::string& scenario, bool active = false)
    {
        if (!sim.start(QByteArray::fromStdString(scenario))) {
            ADD_FAILURE() << sim.error().toStdString();
            return nullptr;
        }
        list.SetSCPIClientTimeout(2);
        TNuvoDevice* d = addSimulated(list, sim);
        if (active)
            d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        return d;
    }

    // Starts the simulator with `scenario` (JSON) as startSimulated does, with the device active
    // (stored in `device`), and creates its app `appId` of that main version on the app's own
    // port, made the device's active app when `activeApp`; the app is not connected yet. nullptr
    // (and a failure) when the simulator does not start.
    TNuvoApp* startSimulatedApp(TNuvoDevices& list, qztest::DeviceSimulator& sim, TNuvoDevice*& device,
        const QByteArray& scenario, const QString& appId, int mainVersion, bool activeApp = true)
    {
        device = startSimulated(list, sim, scenario.toStdString(), true);
        if (!device)
            return nullptr;
        TNuvoApp* a = device->Apps()->AddApp(appId, mainVersion, sim.appPort(0, appId));
        if (activeApp)
            device->DeviceManager()->SetActiveAppIndex(0);
        return a;
    }

    // Discovery settings that reach the simulator's responder on loopback only.
    static void broadcastToSimulator(TNuvoDevices& list, const qztest::DeviceSimulator& sim)
    {
        list.SetBroadcastAdapters({ "127.0.0.1" });
        list.SetBroadcastAddress("127.255.255.255");
        list.SetUseAllAdaptersForBroadcast(true);
        list.SetBroadcastSendPort(sim.udpPort());
        list.SetBroadcastReceivePort(0);
    }

    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir folder;
    qztest::ScopedEnv env;
    LogLines log;
};

} // namespace devtest
