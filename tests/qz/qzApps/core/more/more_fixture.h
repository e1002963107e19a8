#pragma once

// The fixture of the further app tests: a simulated device with one app on its own port, built
// from the app's scenario file (tools/devsim/scenarios/<file>.json) with the test's own
// members laid over it, the app classes registered as the program registers them.

#include "../../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzMoreApps.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace moretest {

class MoreAppTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerMoreApps();
    }

    // Starts the simulator with the scenario file's app (with `overlay` merged over it, JSON),
    // `deviceMembers` merged into the device, connects the device and creates and connects the app of that main
    // version.
    template <typename T>
    T* start(const char* file, int mainVersion, const char* overlay = "{}", const char* deviceMembers = "{}")
    {
        QFile f(QStringLiteral(QZ_SOURCE_ROOT "/tools/devsim/scenarios/%1.json").arg(QLatin1String(file)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        nlohmann::json app = nlohmann::json::parse(f.readAll().toStdString());
        app.merge_patch(nlohmann::json::parse(overlay));
        appId = QString::fromStdString(app["id"].get<std::string>());
        nlohmann::json dev = nlohmann::json::parse(deviceMembers);
        dev["serial"] = "K1";
        dev["apps"] = nlohmann::json::array({ app });
        nlohmann::json scenario = { { "devices", nlohmann::json::array({ dev }) } };
        TNuvoApp* a
            = startSimulatedApp(list, sim, device, QByteArray::fromStdString(scenario.dump()), appId, mainVersion);
        if (!device)
            return nullptr;
        auto* typed = qobject_cast<T*>(a);
        EXPECT_TRUE(typed) << (a ? a->metaObject()->className() : "none");
        if (typed) {
            typed->SetRestartWaitMs(5000); // a loaded machine reconnects late
            EXPECT_TRUE(typed->Connect(false));
        }
        return typed;
    }

    // The lines the app port received since the last call.
    QStringList received()
    {
        const QStringList all = sim.received(QStringLiteral("K1"), appId);
        const QStringList fresh = all.mid(m_seen);
        m_seen = int(all.size());
        return fresh;
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
    QString appId;

private:
    int m_seen = 0;
};

} // namespace moretest
