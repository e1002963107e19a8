#pragma once

// The fixture of the seismic logger app tests: the app classes registered, a simulated device
// from the committed scenario of a main version (tests/data/seismic/v<N>.json, optionally with
// members changed), the app connected to its port, the exchanges the app's port saw, and the
// committed transcripts of writes.

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzNuvoBlockDecoders.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzSeismicApps.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "reply_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

namespace seismictest {

inline QString dataPath(const QString& name)
{
    return qztest::fixturePath(QStringLiteral("data/seismic/") + name);
}

// The lines of a committed command sequence ("#" lines are comments).
inline QStringList sequence(const QString& file)
{
    QStringList out;
    for (const QByteArray& line : qztest::readFile(file).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            out << QString::fromUtf8(line);
    return out;
}

// A query and the device's reply.
using Exchange = std::pair<QString, QString>;

class SeismicTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerSeismicApps();
    }

    // The scenario of a main version; `edit` changes the app entry before the start.
    static nlohmann::json scenario(int version)
    {
        return nlohmann::json::parse(qztest::readFile(dataPath(QStringLiteral("v%1.json").arg(version))).toStdString());
    }
    static nlohmann::json& appEntry(nlohmann::json& s) { return s["devices"][0]["apps"][0]; }

    // Starts the simulator with the scenario and connects an app of the main version; the device
    // manager reports the major version given.
    template <typename T = TNuvoApp> T* connect(const nlohmann::json& s, int version, int managerMajor = 9)
    {
        TNuvoDevice* d = startSimulated(list, sim, s.dump());
        if (!d)
            return nullptr;
        d->DeviceManager()->SetVersionInfo({ QStringLiteral("devicemanager=%1.2.0").arg(managerMajor) });
        TNuvoApp* a = d->Apps()->AddApp(QStringLiteral("dezodi"), version, sim.appPort(0, QStringLiteral("dezodi")));
        EXPECT_TRUE(a && a->Connect(false));
        return qobject_cast<T*>(a);
    }
    template <typename T = TNuvoApp> T* connect(int version, int managerMajor = 9)
    {
        return connect<T>(scenario(version), version, managerMajor);
    }

    // What the app's port received, from line `from` on.
    QStringList received(int from = 0) const
    {
        return sim.received(QStringLiteral("S1"), QStringLiteral("dezodi")).mid(from);
    }
    int receivedCount() const { return int(sim.received(QStringLiteral("S1"), QStringLiteral("dezodi")).size()); }

    // The queries the app's port answered and their replies, from received line `from` on.
    std::vector<Exchange> exchanges(int from = 0) const
    {
        std::vector<Exchange> out;
        std::map<int, QString> pending;
        int seen = 0;
        for (const auto& l : sim.transcript()) {
            if (l.target != QLatin1String("dezodi"))
                continue;
            if (l.dir == QLatin1String("rx")) {
                pending[l.conn] = seen++ >= from ? l.text : QString();
            } else if (l.dir == QLatin1String("tx") && pending.count(l.conn)) {
                if (!pending[l.conn].isEmpty() && pending[l.conn].contains(QLatin1Char('?')))
                    out.emplace_back(pending[l.conn], l.text);
                pending.erase(l.conn);
            }
        }
        return out;
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
};

using apptest::normalReply;

} // namespace seismictest
