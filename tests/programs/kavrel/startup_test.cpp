// kavrel started as main starts it (its start-up function, then the main window), offscreen, with
// fresh user folders: what it writes at start and at the end, and what a second start restores.

#include "base/gui/vrkToolWindow.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "shell/vrkLogbookModel.h"
#include "shell/vrkMain.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolLogbook.h"
#include "support/testutil.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qz::shell;

namespace {

class KavrelStart : public ::testing::Test {
protected:
    KavrelStart()
    {
        for (const char* name :
            { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
            env.set(name, dir.filePath(QString::fromLatin1(name)));
    }
    QString settingsDir() const { return dir.filePath(QStringLiteral("QZ_ROAMING_DATA")); }
    QString findFile(const QString& name) const
    {
        QDirIterator it(dir.path(), { name }, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    // Starts the program as main does; `tweak` may change the tables before the window is made.
    struct Run {
        std::unique_ptr<kavrel::Services> services;
        qz::ScriptedPrompts prompts;
        std::unique_ptr<qz::ScopedPrompts> scoped;
        std::unique_ptr<TFormMain> window;

        explicit Run(const std::function<void(ShellTables&)>& tweak = {}, bool ctrl = false)
        {
            services = kavrel::startUp(*qApp);
            scoped = std::make_unique<qz::ScopedPrompts>(prompts); // no real dialogs in a test
            if (ctrl)
                qz::setCtrlKeyStateProvider([] { return true; });
            ShellTables tables = services->Tables();
            if (tweak)
                tweak(tables);
            window = qz::makeForm<TFormMain>(tables);
            window->show();
        }
        ~Run()
        {
            if (window && window->isVisible())
                window->close();
            window.reset();
            scoped.reset();
            services.reset();
        }
    };

    QTemporaryDir dir;
    qztest::ScopedEnv env;
};

TEST_F(KavrelStart, WritesItsFilesAndASecondStartRestoresWindowAndDocumentLayout)
{
    const QRect bounds(40, 50, 900, 640);
    {
        Run run;
        TFormMain& w = *run.window;
        EXPECT_TRUE(w.StartupFailures().isEmpty()) << w.StartupFailures().join(',').toStdString();
        EXPECT_TRUE(QFileInfo::exists(w.StartupLayoutFile()));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Travenor Lumitrax"));
        EXPECT_TRUE(w.History().contains(QStringLiteral("Travenor Lumitrax")));
        w.setGeometry(bounds);
        w.ShowDocument(w.Document(QString::fromLatin1(kDocTest)), nullptr, {});
        ToolWindows()->Show(QString::fromLatin1(kToolInspector));
        EXPECT_TRUE(w.close());
    }
    const QString settings = findFile(QStringLiteral("default.settings.xml"));
    ASSERT_FALSE(settings.isEmpty());
    const QByteArray xml = qztest::readFile(settings);
    EXPECT_TRUE(xml.contains("vrkglobals"));
    EXPECT_TRUE(xml.contains("NuvoDevices")); // the device list beside the settings
    EXPECT_TRUE(xml.contains("UseAllAdaptersForBroadcast"));
    EXPECT_FALSE(findFile(QStringLiteral("FormTest.ini")).isEmpty());
    {
        Run run;
        TFormMain& w = *run.window;
        EXPECT_EQ(w.geometry(), bounds);
        EXPECT_FALSE(ToolWindows()->GetToolWindowByName(kToolInspector)->DockPanel()->isVisible());
        w.ShowDocument(w.Document(QString::fromLatin1(kDocTest)), nullptr, {});
        EXPECT_TRUE(ToolWindows()->GetToolWindowByName(kToolInspector)->DockPanel()->isVisible());
    }
}

TEST_F(KavrelStart, CtrlGivesDefaultsAndLeavesTheStartLayoutAlone)
{
    QString layout;
    {
        Run run;
        run.window->setGeometry(40, 50, 900, 640);
        layout = run.window->StartupLayoutFile();
    }
    qztest::writeFile(layout, "[MainLayout]\nVersion=1\n");
    {
        Run run({}, true);
        EXPECT_TRUE(run.window->StartedWithDefaults());
        EXPECT_NE(run.window->geometry(), QRect(40, 50, 900, 640));
        EXPECT_EQ(run.prompts.texts(qz::ScriptedPrompts::CallKind::Message),
            QStringList({ QStringLiteral("Starte mit default Werten...") }));
    }
    EXPECT_EQ(qztest::readFile(layout), QByteArray("[MainLayout]\nVersion=1\n"));
}

// The device editor's settings forms are registered by the start-up and gone after it.
TEST_F(KavrelStart, TheSettingsFormsAreRegisteredForTheRunOnly)
{
    using qz::forms::DevicePage;
    {
        Run run;
        EXPECT_EQ(qz::forms::settingsForms().devicePageClass(DevicePage::DeviceSettings), "TFormSetupDeviceSettings");
        EXPECT_EQ(qz::forms::settingsForms().devicePageClass(DevicePage::NetworkBase), "TFormSetupNetworkBase");
        EXPECT_EQ(qz::forms::settingsForms().devicePageClass(DevicePage::InactiveApp), "TFormSetupInactiveApp");
        EXPECT_EQ(qz::forms::settingsForms().formClassFor(nullptr), "TFormSetupGenericBasic");
    }
    EXPECT_TRUE(qz::forms::settingsForms().devicePageClass(DevicePage::DeviceSettings).isEmpty());
}

TEST_F(KavrelStart, AFailingFilterLibraryIsLoggedAndTheStartGoesOn)
{
    Run run([](ShellTables& t) {
        t.loadDspFilterLibrary = [] { throw qz::EInvalidOperation(QStringLiteral("Filterbibliothek fehlt")); };
    });
    TFormMain& w = *run.window;
    EXPECT_EQ(w.StartupFailures(), QStringList({ "LoadDspFilterLibrary" }));
    // Every document of the table is made (the failing step is not one of them).
    EXPECT_EQ(w.DocumentCount(), int(run.services->Tables().documents.size()));
    EXPECT_EQ(ToolWindows()->Count(), 6);
    w.TimerLogTick();
    auto* logbook = static_cast<TvrkFormLogbook*>(ToolWindows()->GetToolWindowByName(kToolLogbook));
    ASSERT_GT(logbook->Model()->rowCount(), 0);
    bool found = false;
    for (int i = 0; i < logbook->Model()->rowCount(); ++i)
        found = found || logbook->Model()->At(i).Text.contains(QStringLiteral("Filterbibliothek fehlt"));
    EXPECT_TRUE(found);
}

} // namespace
