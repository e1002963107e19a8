#pragma once

// Helpers of the data-operation tests: answering modal windows, recorded files written by our
// version 4 writer into a temporary archive, and reading them back.

#include "qz/qzData/qzChannels.h"
#include "qz/qzData/qzDataFilerYlf4.h"
#include "qz/qzData/qzDataFilerZerin.h"
#include "qz/qzData/vrkDataFileSearchThread.h"

#include "base/qzDateTime.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace opstest {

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

inline TDateTime trigger()
{
    return qz::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
}

inline std::unique_ptr<TqzChannelXY> xyChannel(const QString& name, const std::vector<double>& x,
    const std::vector<double>& y, TDateTime start = trigger(), const QString& unit = QStringLiteral("km/h"))
{
    auto c = qz::createVariable<TqzChannelXY>();
    c->SetName(name);
    c->SetYUnit(unit);
    c->SetxUnit(QStringLiteral("s"));
    c->SetTriggerTime(start);
    for (size_t i = 0; i < x.size(); ++i)
        c->AppendXY(x[i], y[i]);
    return c;
}

inline std::unique_ptr<TqzChannelSimple> equidistantChannel(
    const QString& name, double dx, const std::vector<double>& y, TDateTime start = trigger())
{
    auto c = qz::createVariable<TqzChannelSimple>();
    c->SetName(name);
    c->SetYUnit(QStringLiteral("°C"));
    c->SetxUnit(QStringLiteral("s"));
    c->SetxDelta(dx);
    c->SetTriggerTime(start);
    for (double v : y)
        c->AppendY(v);
    return c;
}

// Writes the channels as a version 4 stream file.
inline void writeYlf(const QString& path, std::vector<std::unique_ptr<TqzChannelBase>> channels)
{
    TqzDataFilerYlf4 f(path);
    for (auto& c : channels)
        f.Add(std::move(c));
    ASSERT_TRUE(f.Save()) << path.toStdString();
}

template <class... C> std::vector<std::unique_ptr<TqzChannelBase>> channels(std::unique_ptr<C>... c)
{
    std::vector<std::unique_ptr<TqzChannelBase>> v;
    (v.push_back(std::move(c)), ...);
    return v;
}

// The loaded reader of a stream file (fails the test when it does not load).
inline std::unique_ptr<TqzDataFilerZerinStreaming> readYlf(const QString& path)
{
    auto f = TqzDataFilerZerinFactory::CreateFiler(path);
    EXPECT_TRUE(f && f->Load()) << path.toStdString();
    return f;
}

inline std::vector<double> ys(const TqzChannelBase* c)
{
    std::vector<double> v;
    const auto* t = qobject_cast<const TqzChannelTuple*>(c);
    for (int64_t i = 0; t && i < t->Count(); ++i)
        v.push_back(t->ValueY(i));
    return v;
}

// A fresh archive folder for the global paths and its index, scripted prompts and a clean signal
// bus.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qz::freeYlfSearchThread();
        qz::freeGlobalSettings();
        GlobalSettings()->Paths()->SetDataDir(dir.filePath(QStringLiteral("Data")));
        QDir().mkpath(dir.filePath(QStringLiteral("Data/Archive/A1-0042")));
        qz::resetSignalsForTests();
    }
    void TearDown() override
    {
        qz::freeYlfSearchThread(); // before the archive folder goes
        EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join(QStringLiteral("; ")).toStdString();
        qz::resetSignalsForTests();
        qz::freeGlobalSettings();
    }
    QString archiveFile(const QString& name) const
    {
        return dir.filePath(QStringLiteral("Data/Archive/A1-0042/") + name);
    }
    QString calculatedDir() const { return GlobalSettings()->Paths()->CalculatedDataDir(); }

    QTemporaryDir dir;
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped { prompts };
};

} // namespace opstest
