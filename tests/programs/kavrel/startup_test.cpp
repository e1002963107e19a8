// kavrel started as main starts it (its start-up function, then the main window), offscreen, with
// fresh user folders: what it writes at start and at the end, what a second start restores, and
// the devices found at start. Discovery always goes from 127.0.0.1 to 127.255.255.255.

#include "base/gui/vrkToolWindow.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzViews/qzFormTable.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkFormTest.h"
#include "shell/vrkLogbookModel.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkNavDevices.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolLogbook.h"
#include "support/testutil.h"
#include "tools/devsim/devsimClient.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qz::shell;

namespace {

// The discovery settings of the process-wide device list on loopback: the settings file the
// start loads may hold the network's broadcast address. `port`: where the device simulator
// listens (0: the devices' usual port, where nothing answers).
void pointDiscoveryAtLoopback(int port)
{
    TNuvoDevices* d = NuvoDevices();
    d->SetBroadcastAdapters({ QStringLiteral("127.0.0.1") });
    d->SetBroadcastAddress(QStringLiteral("127.255.255.255"));
    d->SetUseAllAdaptersForBroadcast(true);
    d->SetBroadcastReceivePort(0);
    d->SetBroadcastWaitTime(0.3f);
    if (port > 0) {
        d->SetBroadcastSendPort(port);
        // A simulator answers: a loaded machine has been seen to answer after the short wait.
        d->SetBroadcastWaitTime(1.5f);
    }
}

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

        explicit Run(const std::function<void(ShellTables&)>& tweak = {}, bool ctrl = false, int discoveryPort = 0)
        {
            services = kavrel::startUp(*qApp);
            scoped = std::make_unique<qz::ScopedPrompts>(prompts); // no real dialogs in a test
            if (ctrl)
                qz::setCtrlKeyStateProvider([] { return true; });
            ShellTables tables = services->Tables();
            if (tweak)
                tweak(tables);
            window = qz::makeForm<TFormMain>(tables);
            pointDiscoveryAtLoopback(discoveryPort); // the window discovers when first shown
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

    qz::net::ScopedLoopbackOnly loopback { true };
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
        EXPECT_EQ(qz::forms::settingsForms().formClassFor(nullptr), "TFormSetupGenericlog");
    }
    EXPECT_TRUE(qz::forms::settingsForms().devicePageClass(DevicePage::DeviceSettings).isEmpty());
}

// The app classes of the device families are registered by the start-up.
TEST_F(KavrelStart, TheVibrationAppsAreRegistered)
{
    ClearNuvoAppClasses();
    Run run;
    QStringList classes;
    for (const TNuvoAppClassInfo& info : NuvoAppClasses())
        classes << info.AppID + QLatin1Char('/') + QString::number(info.MainVersion) + QLatin1Char('=')
                + info.ClassName;
    EXPECT_TRUE(classes.contains("DIN4150/1=TNuvoDIN4150App"));
    EXPECT_TRUE(classes.contains("DIN4150/2=TNuvoDIN4150AppV2"));
    EXPECT_TRUE(classes.contains("NuvoAnaLOG/2=TNuvoAnalogApp"));
}

// The start-up registers the seismic logger's app classes and their settings forms.
TEST_F(KavrelStart, TheSeismicAppClassesAreRegistered)
{
    Run run;
    QStringList dezodi;
    for (const TNuvoAppClassInfo& info : NuvoAppClasses())
        if (info.AppID == QLatin1String("dezodi"))
            dezodi << QStringLiteral("%1:%2").arg(info.MainVersion).arg(info.ClassName);
    EXPECT_EQ(dezodi,
        QStringList({ "1:TNuvoDezOdiApp", "2:TNuvoDezOdiApp2", "3:TNuvoDezOdiApp3", "4:TNuvoDezOdiApp4",
            "5:TNuvoDezOdiApp5", "6:TNuvoDezOdiApp6", "7:TNuvoDezOdiApp7", "9:TNuvoDezOdiApp9", "10:TNuvoDezOdiApp10",
            "11:TNuvoDezOdiApp11", "12:TNuvoDezOdiApp12", "14:TNuvoDezOdiApp14", "15:TNuvoDezOdiApp15" }));
    QStringList forms;
    for (const auto& row : qz::forms::settingsForms().rows())
        if (row.row >= qz::forms::rowDezOdi11 && row.row <= qz::forms::rowDezOdi)
            forms << row.formClass;
    EXPECT_EQ(forms, QStringList({ "TFormSetupDezodiV9", "TFormSetupDezodiV9", "TFormSetupDezodi" }));
    QStringList can;
    for (const auto& row : qz::forms::settingsForms().rows())
        if (row.row >= qz::forms::rowRidEdeV6 && row.row <= qz::forms::rowRidEde)
            can << row.formClass;
    EXPECT_EQ(can,
        QStringList({ "TFormSetupRidEdeV6", "TFormSetupRidEdeV5", "TFormSetupRidEdeV5", "TFormSetupRidEdeV4",
            "TFormSetupRidEde" }));
}

// The start-up registers the vibration monitor's and analog logger's forms under their rows.
TEST_F(KavrelStart, TheVibrationFormsAreRegistered)
{
    Run run;
    QStringList forms;
    for (const auto& row : qz::forms::settingsForms().rows())
        if (row.row == qz::forms::rowDIN4150 || row.row == qz::forms::rowNuvoAnalog)
            forms << row.appClass + QLatin1Char('=') + row.formClass;
    EXPECT_EQ(forms, QStringList({ "TNuvoDIN4150App=TFormSetupDIN4150", "TNuvoAnalogApp=TFormSetupNuvoAnalog" }));
    QStringList appForms;
    for (const auto& row : qz::forms::appConfigForms().rows())
        if (row.row == qz::forms::appRowDIN4150)
            appForms << row.formClass;
    EXPECT_EQ(appForms, QStringList({ "TFormSetupDIN4150" }));
}

// The start-up gives the signal generator, avalanche, CAN interpreter and rail unit pages their
// rows in the device editor's and in the app configuration editor's class tables.
TEST_F(KavrelStart, TheDeviceControlFormsAreRegistered)
{
    Run run;
    const auto formsOf = [](const qz::forms::SettingsFormRegistry& table, const QList<int>& numbers) {
        QStringList forms;
        for (const auto& row : table.rows())
            if (numbers.contains(row.row))
                forms << row.formClass;
        return forms;
    };
    const QStringList expected { "TFormSetupSignalGeneratorApp", "TFormSetupVaveradirIri", "TFormSetupZadavidevIderor",
        "TFormSetupKelvCanInterpreterApp", "TFormSetupTarnolt" };
    using namespace qz::forms;
    EXPECT_EQ(formsOf(settingsForms(),
                  { rowSignalGenerator, rowVaveradirIri, rowZadavidevIderor, rowKelvCanInterpreter, rowTarnolt }),
        expected);
    EXPECT_EQ(formsOf(appConfigForms(),
                  { appRowSignalGenerator, appRowVaveradirIri, appRowZadavidevIderor, appRowKelvCanInterpreter,
                      appRowTarnolt }),
        expected);
}

// The start-up gives the seismic and CAN logger forms their rows in the app configuration editor's
// table, at that table's own places; the locomotive monitor has no row there and gets the form of
// main version 5 through its base class.
TEST_F(KavrelStart, TheSeismicAndCanAppConfigFormsAreRegistered)
{
    Run run;
    using namespace qz::forms;
    const QList<int> numbers { appRowDezOdi, appRowRidEdeV6, appRowRidEdeV5, appRowRidEdeV4, appRowRidEde,
        appRowDezOdi9, appRowDezOdi11 };
    QStringList rows;
    for (const auto& row : appConfigForms().rows())
        if (numbers.contains(row.row))
            rows << QStringLiteral("%1 %2=%3").arg(row.row).arg(row.appClass, row.formClass);
    EXPECT_EQ(rows.join('|').toStdString(),
        "3 TNuvoDezOdiApp=TFormSetupDezodi|5 TNuvoRidEdeAppV6=TFormSetupRidEdeV6|"
        "6 TNuvoRidEdeAppV5=TFormSetupRidEdeV5|7 TNuvoRidEdeAppV4=TFormSetupRidEdeV4|"
        "8 TNuvoRidEdeApp=TFormSetupRidEde|17 TNuvoDezOdiApp9=TFormSetupDezodiV9|"
        "18 TNuvoDezOdiApp11=TFormSetupDezodiV9");
    for (const auto& row : appConfigForms().rows())
        EXPECT_NE(row.appClass, "TNuvoSarvikLocoMonApp");

    // The apps of the start-up's class list get their forms by the table.
    struct Case {
        const char* appId;
        int mainVersion;
        const char* form;
    } cases[] = {
        { "dezodi", 1, "TFormSetupDezodi" },
        { "dezodi", 7, "TFormSetupDezodi" },
        { "dezodi", 9, "TFormSetupDezodiV9" },
        { "dezodi", 12, "TFormSetupDezodiV9" },
        { "RidEde", 2, "TFormSetupRidEde" },
        { "RidEde", 4, "TFormSetupRidEdeV4" },
        { "RidEde", 5, "TFormSetupRidEdeV5" },
        { "RidEde", 6, "TFormSetupRidEdeV6" },
        { "locomon", 1, "TFormSetupRidEdeV5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appId) + " " + std::to_string(c.mainVersion));
        const auto& classes = NuvoAppClasses();
        const auto info = std::find_if(classes.begin(), classes.end(), [&](const TNuvoAppClassInfo& i) {
            return i.AppID == QLatin1String(c.appId) && i.MainVersion == c.mainVersion;
        });
        ASSERT_NE(info, classes.end());
        const std::unique_ptr<TNuvoApp> app = info->AppClass();
        EXPECT_EQ(appConfigForms().formClassFor(app.get()), QString::fromLatin1(c.form));
    }
}

// The CAN logger app classes are registered by the start-up, one per (app id, main version).
TEST_F(KavrelStart, TheCanLoggerAppsAreRegistered)
{
    Run run;
    QStringList found;
    for (const TNuvoAppClassInfo& info : NuvoAppClasses())
        if (info.AppID == "RidEde" || info.AppID == "locomon")
            found << QStringLiteral("%1 %2 %3").arg(info.AppID).arg(info.MainVersion).arg(info.ClassName);
    EXPECT_EQ(found.join('|').toStdString(),
        "RidEde 1 TNuvoRidEdeApp|RidEde 2 TNuvoRidEdeAppV2|RidEde 3 TNuvoRidEdeAppV3|RidEde 4 TNuvoRidEdeAppV4|"
        "RidEde 5 TNuvoRidEdeAppV5|RidEde 6 TNuvoRidEdeAppV6|locomon 1 TNuvoSarvikLocoMonApp");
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

TEST_F(KavrelStart, TheDevicesGroupListsTheDevicesFoundOnLoopback)
{
    qztest::DeviceSimulator sim;
    ASSERT_TRUE(sim.start(R"({"udp":{},"devices":[{"serial":"D1","address":"127.0.0.2",
        "idn":"Sim,nuvodevice,kolvane,2,{serial},{address},{port},1.2.3,20230415,Halle,"}]})"))
        << sim.error().toStdString();
    // Without a device editor a device node opens nothing; when the tables hold one, it opens that.
    for (const bool withEditor : { false, true }) {
        SCOPED_TRACE(withEditor);
        Run run(
            [&](ShellTables& t) {
                // The real editor would connect to the device: a stand-in takes its row, or none.
                std::erase_if(t.documents, [](const auto& d) { return d.name == QLatin1String(kDocEditDevice); });
                if (withEditor)
                    t.documents.push_back(
                        { QString::fromLatin1(kDocEditDevice), [] { return std::make_unique<TFormTest>(); }, false });
            },
            false, sim.udpPort());
        TFormMain& w = *run.window;
        EXPECT_TRUE(w.StartupFailures().isEmpty()) << w.StartupFailures().join(',').toStdString();
        EXPECT_EQ(w.NavBar()->ActiveGroup(), QString::fromLatin1(kGroupDevices));
        auto* nav = dynamic_cast<TNavDevices*>(w.NavBuilder(QString::fromLatin1(kGroupDevices)));
        ASSERT_NE(nav, nullptr);
        // Discovery starts once the window has shown its first frame; the device follows.
        QTreeWidget* tree = w.NavBar()->FindGroup(QString::fromLatin1(kGroupDevices))->tree;
        EXPECT_TRUE(qztest::waitUntil([&] { return nav->Devices() && tree->topLevelItemCount() == 1; }, 5000));
        ASSERT_NE(nav->Devices(), nullptr);
        // The found list keeps the settings the discovery sent with: loopback only.
        EXPECT_EQ(nav->Devices()->BroadcastAddress(), QStringLiteral("127.255.255.255"));
        EXPECT_EQ(nav->Devices()->BroadcastAdapters(), QStringList { QStringLiteral("127.0.0.1") });
        EXPECT_EQ(nav->Devices()->BroadcastSendPort(), sim.udpPort());
        bool asked = false;
        for (const auto& line : sim.transcript())
            asked = asked || (line.target == QLatin1String("udp") && line.dir == QLatin1String("rx"));
        EXPECT_TRUE(asked);

        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(
            tree->topLevelItem(0)->text(0), QStringLiteral("D1 (Halle)\n127.0.0.2\nHersteller: Sim\nTyp: nuvodevice"));
        tree->setCurrentItem(tree->topLevelItem(0));
        w.NavTreeFocusedNodeChanged(tree);
        TBaseDocumentForm* editor = w.Document(QString::fromLatin1(kDocEditDevice));
        EXPECT_EQ(editor != nullptr, withEditor);
        EXPECT_EQ(w.ActiveDocument(), editor);
    }
}

// "Beenden" with the curve tool window floating, a curve view and a table opened as windows of
// their own: the event loop ends (main returns), the windows close, and the settings are written
// as without them.
TEST_F(KavrelStart, BeendenWithFloatingViewsEndsTheProgramAndWritesTheSettings)
{
    auto services = kavrel::startUp(*qApp);
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    pointDiscoveryAtLoopback(0);
    QPointer<QWidget> view;
    auto table = std::make_unique<TFrmTable>();
    QPointer<QDockWidget> dock;
    bool timedOut = false;
    // Without the end, the loop would run on: it is stopped from outside after a while.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QCoreApplication::quit();
    });
    const int rc = kavrel::runMainWindow(*qApp, *services, [&](TFormMain& w) {
        guard.start(20000);
        QTimer::singleShot(0, &w, [&] {
            TFormCurveViewBaseManaged* v = TFormCurveViewBaseManaged::Create();
            v->show();
            view = v;
            table->show();
            ToolWindows()->Show(QString::fromLatin1(kToolCurveView));
            dock = ToolWindows()->GetToolWindowByName(QString::fromLatin1(kToolCurveView))->DockPanel();
            if (dock)
                dock->setFloating(true);
            QTimer::singleShot(100, &w, [&w] { w.findChild<QAction*>(QStringLiteral("actExit"))->trigger(); });
        });
    });
    guard.stop();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(view.isNull() || !view->isVisible()); // a managed object: freed with the list
    EXPECT_FALSE(table->isVisible());
    const QString settings = findFile(QStringLiteral("default.settings.xml"));
    ASSERT_FALSE(settings.isEmpty());
    EXPECT_TRUE(qztest::readFile(settings).contains("vrkglobals"));
    table.reset();
    services.reset();
}

} // namespace
