#pragma once

// The fixture of the further apps' settings pages: the device simulator with the app, the
// scripted prompts and the page under test.

#include "../core/more/more_fixture.h"
#include "base/gui/qzBaseSettingsForm.h"
#include "platform/widgets/qzPrompts.h"

#include <memory>

namespace moretest {

class MoreFormTest : public MoreAppTest {
protected:
    void SetUp() override
    {
        MoreAppTest::SetUp();
        qz::setPrompts(&prompts);
    }
    void TearDown() override
    {
        form.reset();
        qz::setPrompts(nullptr);
        MoreAppTest::TearDown();
    }

    // Drops the page, stops the simulator and forgets the device, for the next case of a table.
    void restart()
    {
        form.reset();
        sim.stop();
        list.ClearDevices();
    }

    qz::ScriptedPrompts prompts;
    std::unique_ptr<TBaseSettingsForm> form;
};

} // namespace moretest
