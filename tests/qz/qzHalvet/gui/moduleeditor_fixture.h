#pragma once

// The fixture of the module editor tests: the static module types registered, a template store in
// the test's folder, prompts answered from a script, two configurations read from small texts and
// (on demand) a framework app on the device simulator whose replies the test sets.

#include "qz/qzDevices/core/devices/devices_fixture.h"

#include "platform/widgets/qzPrompts.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <nlohmann/json.hpp>

namespace halvetgui {

// Runs `f` on the modal dialog as soon as it is shown.
inline void onModal(std::function<void(QDialog*)> f)
{
    QTimer::singleShot(0, [f] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        f(dlg);
    });
}

inline THalvetChannelList makeChannels(const QStringList& names)
{
    THalvetChannelList list;
    for (const QString& n : names) {
        auto c = std::make_unique<THalvetChannel>();
        c->Name = n;
        c->DataType = EHalvetDataType::hxDOUBLE;
        list.push_back(std::move(c));
    }
    return list;
}

class ModuleEditorTest : public devtest::DevicesTest {
protected:
    void SetUp() override
    {
        DevicesTest::SetUp();
        RegisterHalvetAppClasses();
        FreeModuleClassList();
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
        parser = THalvetJsonParserFactory::CreateParser(2);
    }
    void TearDown() override
    {
        FreeModuleClassList();
        DevicesTest::TearDown();
    }

    // A configuration read from its text.
    std::unique_ptr<THalvetJsonConfigV2> config(const char* text)
    {
        auto cfg = std::make_unique<THalvetJsonConfigV2>();
        EXPECT_TRUE(parser->ParseHalvetJsonConfig(QString::fromUtf8(text), *cfg));
        return cfg;
    }

    // A framework app connected to the simulator; `app` holds the app entry's extra members.
    THalvetAppV2* startApp(nlohmann::json appEntry = nlohmann::json::object())
    {
        appEntry["id"] = "halvet";
        if (!appEntry.contains("halvet"))
            appEntry["halvet"] = { { "state", "Running" } };
        nlohmann::json scenario
            = { { "devices", nlohmann::json::array({ { { "serial", "H1" }, { "apps", { appEntry } } } }) } };
        sim = std::make_unique<qztest::DeviceSimulator>();
        list = std::make_unique<TNuvoDevices>();
        EXPECT_TRUE(sim->start(QByteArray::fromStdString(scenario.dump()))) << sim->error().toStdString();
        TNuvoDevice* d = addSimulated(*list, *sim);
        d->SetActive(true);
        EXPECT_TRUE(d->TryToConnect());
        auto* a = qobject_cast<THalvetAppV2*>(d->Apps()->AddApp("halvet", 2, sim->appPort(0, "halvet")));
        EXPECT_NE(a, nullptr);
        EXPECT_TRUE(a->Connect(false));
        return a;
    }

    std::unique_ptr<THalvetJsonParserBase> parser;
    qz::ScriptedPrompts answers;
    qz::ScopedPrompts scoped { answers };
    std::unique_ptr<qztest::DeviceSimulator> sim;
    std::unique_ptr<TNuvoDevices> list;
};

} // namespace halvetgui
