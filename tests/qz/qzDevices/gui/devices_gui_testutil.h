#pragma once

// Helpers of the device window tests: answering modal windows, and a fresh archive and documents
// folder with scripted prompts and recorded desktop requests.

#include "../core/device_test_helpers.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "support/testutil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace guitest {

// Runs `act` on the next visible top-level window of class T (polling the event loop, so that it
// also answers windows opened by modal loops); fails the test when none shows within the time.
template <class T> void whenShown(std::function<void(T&)> act, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                delete clock;
                act(*t);
                return;
            }
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "no window of class " << T::staticMetaObject.className() << " was shown";
        }
    });
    timer->start();
}

// Loopback only, the log's lines, a fresh data archive and documents folder, scripted prompts and
// recorded desktop requests.
class DeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env.set("QZ_LOCAL_DATA", dir.filePath(QStringLiteral("local")));
        env.set("QZ_ROAMING_DATA", dir.filePath(QStringLiteral("roaming")));
        env.set("QZ_PUBLIC_DOCS", dir.filePath(QStringLiteral("public")));
        env.set("QZ_DOCUMENTS", dir.filePath(QStringLiteral("documents")));
        qz::freeYlfSearchThread();
        qz::freeGlobalSettings();
        GlobalSettings()->Paths()->SetDataDir(dir.filePath(QStringLiteral("Data")));
    }
    void TearDown() override
    {
        qz::freeYlfSearchThread();
        qz::freeGlobalSettings();
    }
    QString archive(const QString& serial) const { return dir.filePath(QStringLiteral("Data/Archive/") + serial); }

    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    devtest::LogLines log;
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts usePrompts { prompts };
    qz::RecordingDesktopServices desktop;
    qz::ScopedDesktopServices useDesktop { desktop };
};

} // namespace guitest
