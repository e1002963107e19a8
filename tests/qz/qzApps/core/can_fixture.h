#pragma once

// The fixture of the CAN logger app tests: a simulated device with one CAN logger app on its own
// port (the app active), the app classes registered as the program registers them, and the lines
// the app port received compared with committed transcripts (QZ_UPDATE_GOLDEN=1 writes them).

#include "../../qzDevices/core/devices/devices_fixture.h"
#include "qz/qzApps/core/qzCanApps.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"

#include <QFile>

namespace cantest {

inline QString fixture(const QString& name)
{
    return QStringLiteral(QZ_SOURCE_ROOT "/tests/qz/qzApps/core/fixtures/can/") + name;
}

class CanAppTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        registerCanApps();
    }

    // Starts the simulator with one app of that id and the members given (JSON without braces),
    // connects the device and creates and connects the app of that main version.
    template <typename T = TNuvoRidEdeApp>
    T* start(const QString& appMembers, int mainVersion, const QString& id = QStringLiteral("RidEde"),
        const QString& deviceMembers = QStringLiteral("\"appRestartMs\":100"))
    {
        const QString scenario = QStringLiteral(R"({"devices":[{"serial":"C1",%1,"apps":[{"id":"%2",%3}]}]})")
                                     .arg(deviceMembers, id, appMembers);
        TNuvoApp* a = startSimulatedApp(list, sim, device, scenario.toUtf8(), id, mainVersion);
        if (!device)
            return nullptr;
        appId = id;
        auto* typed = qobject_cast<T*>(a);
        EXPECT_TRUE(typed) << (a ? a->metaObject()->className() : "none");
        if (typed) {
            typed->SetRestartWaitMs(5000); // a loaded machine reconnects late
            EXPECT_TRUE(typed->Connect(false));
        }
        return typed;
    }

    QStringList received() const { return sim.received("C1", appId); }
    QStringList deviceReceived() const { return sim.received("C1", QStringLiteral("device")); }

    // The received lines equal the committed transcript fixtures/can/<name>.txt.
    void expectTranscript(const QString& name, const QStringList& lines)
    {
        const QString path = fixture(name + QStringLiteral(".txt"));
        if (qEnvironmentVariableIsSet("QZ_UPDATE_GOLDEN")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            return;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
            << name.toStdString();
    }

    qztest::DeviceSimulator sim;
    TNuvoDevices list;
    TNuvoDevice* device = nullptr;
    QString appId;
};

} // namespace cantest
