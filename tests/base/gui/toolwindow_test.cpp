/*
 * Checks the registry that wraps tool windows in dock panels, adds a menu button for them and
 * shows, hides and frees them. Four small window classes supply different defaults for side,
 * visibility and size; the fixture builds a main window with a view menu and connects the registry
 * to it before registerAll runs. Tests then call the registry and look at the result through Qt's
 * own dock and menu state. Ownership is a recurring theme: panels go with the main window, while
 * the windows stay with the registry until it removes them.
 */
#include "base/gui/vrkToolWindow.h"
#include "base/qzException.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// The size set in the constructor is what registration takes over: 400 by 150 is read back later
// as DefaultWidth and DefaultHeight.
class LogbookWindow : public TvrkToolWindow {
public:
    LogbookWindow()
    {
        SetDefaultDockPosition(fdt_bottom);
        resize(400, 150);
    }
};

// Shares the bottom side with LogbookWindow, so showing both by default must put them into one tab
// group.
class ChannelsWindow : public TvrkToolWindow {
public:
    ChannelsWindow()
    {
        SetDefaultDockPosition(fdt_bottom);
        resize(300, 120);
    }
};

// Hidden by default, so ShowDefault passes it over; its right-hand side takes effect when it is
// first shown by name.
class InspectorWindow : public TvrkToolWindow {
public:
    InspectorWindow()
    {
        SetDefaultDockPosition(fdt_right);
        SetDefaultVisible(false);
        resize(250, 400);
    }
};

// Names no dock side and therefore floats. The position and size set here become the panel's
// geometry, (50, 60, 200, 100).
class FloatingWindow : public TvrkToolWindow {
public:
    FloatingWindow()
    {
        move(50, 60);
        resize(200, 100);
    }
};

class ToolWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = std::make_unique<QMainWindow>();
        main->setCentralWidget(new QWidget); // owned by the main window
        viewMenu = main->menuBar()->addMenu(QStringLiteral("Ansicht"));
        // The registry is told this object name below, so the two strings must match for the
        // buttons to land in this menu.
        viewMenu->setObjectName(QStringLiteral("miView"));
        // An entry that exists before registration. It shows where new buttons are inserted and
        // that removing the windows leaves other entries alone.
        viewMenu->addAction(QStringLiteral("Vorhanden"));
        reg.SetDockManager(main.get());
        reg.SetBarManager(main.get());
        reg.SetMainDockSite(main.get());
        reg.SetViewMenuItemName(QStringLiteral("miView"));
        reg.SetPanelsOwner(main.get());
        main->resize(1000, 700);
        main->show();
    }
    // The order is part of what the tests expect: Logbook gets index 0 and menu tag 1, Floating
    // index 3 and tag 4.
    void registerAll()
    {
        reg.RegisterToolWindow<LogbookWindow>(QStringLiteral("Logbook"), QStringLiteral("Logbuch"));
        reg.RegisterToolWindow<ChannelsWindow>(QStringLiteral("Channels"), QStringLiteral("Kanäle"));
        reg.RegisterToolWindow<InspectorWindow>(QStringLiteral("Inspector"), QStringLiteral("Inspektor"));
        reg.RegisterToolWindow<FloatingWindow>(QStringLiteral("Floating"), QStringLiteral("Schwebend"));
    }
    // Needs a registered name, since the lookup returns null for an unknown one.
    QDockWidget* panel(const char* name) { return reg.GetToolWindowByName(QString::fromLatin1(name))->DockPanel(); }

    std::unique_ptr<QMainWindow> main;
    // Belongs to the main window's menu bar, so it must not be used once main has been reset.
    QMenu* viewMenu = nullptr;
    TvrkToolWindows reg; // declared after the main window: freed first
};

} // namespace

TEST(ToolWindows, RegisteringNeedsTheManagersAndTheDockSite)
{
    QMainWindow main;
    struct Case {
        bool dock, bar, site;
        const char* message;
    };
    // Each row leaves out exactly one of the three, so the message shows which check fired.
    const Case cases[] = {
        { false, true, true, "INTERNAL vrkToolWindow: Assign Dockmanager first!" },
        { true, false, true, "INTERNAL vrkToolWindow: Assign BarManager first!" },
        { true, true, false, "INTERNAL vrkToolWindow: Assign MainDockSite first!" },
    };
    for (const auto& c : cases) {
        TvrkToolWindows reg;
        reg.SetDockManager(c.dock ? &main : nullptr);
        reg.SetBarManager(c.bar ? &main : nullptr);
        reg.SetMainDockSite(c.site ? &main : nullptr);
        try {
            reg.RegisterToolWindow<LogbookWindow>(QStringLiteral("Logbook"), QStringLiteral("Logbuch"));
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const qz::Exception& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        // A refused registration must leave no half-made entry behind.
        EXPECT_EQ(reg.Count(), 0);
    }
}

TEST_F(ToolWindowsTest, RegistrationMakesPanelAndMenuButton)
{
    registerAll();
    ASSERT_EQ(reg.Count(), 4);
    TvrkToolWindow* log = reg.ToolWindows(0);
    EXPECT_EQ(log->objectName(), "Logbook");
    EXPECT_EQ(log->DockPanel()->objectName(), "dpLogbook");
    EXPECT_EQ(log->DockPanel()->windowTitle(), "Logbuch");
    EXPECT_EQ(log->DockPanel()->widget(), log);
    EXPECT_TRUE(log->DockPanel()->isHidden());
    EXPECT_FALSE(log->VisibleBefore());
    EXPECT_EQ(log->DefaultWidth(), 400);
    EXPECT_EQ(log->DefaultHeight(), 150);

    // Each new button goes first; the tag is the position counted from 1.
    const QList<QAction*> actions = viewMenu->actions();
    // Four buttons plus the existing entry. After registering Logbook, Channels, Inspector and
    // Floating, the menu reads Floating, Inspector, Channels, Logbook, Vorhanden.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->objectName(), "bt_Floating");
    EXPECT_EQ(actions[0]->data().toInt(), 4);
    EXPECT_EQ(actions[3]->objectName(), "bt_Logbook");
    EXPECT_EQ(actions[3]->text(), "Logbuch");
    EXPECT_EQ(actions[4]->text(), "Vorhanden");

    // Four windows take the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_THROW(reg.ToolWindows(4), qz::ERangeError);
}

TEST_F(ToolWindowsTest, ShowDefaultDocksTabsFloatsAndHides)
{
    registerAll();
    reg.ShowDefault();

    EXPECT_EQ(main->dockWidgetArea(panel("Logbook")), Qt::BottomDockWidgetArea);
    EXPECT_EQ(main->dockWidgetArea(panel("Channels")), Qt::BottomDockWidgetArea);
    // tabifiedDockWidgets lists the other members of the group and not the panel asked about, so
    // one entry means two tabs.
    EXPECT_EQ(main->tabifiedDockWidgets(panel("Logbook")), QList<QDockWidget*> { panel("Channels") });
    EXPECT_FALSE(panel("Logbook")->isHidden());

    EXPECT_TRUE(panel("Floating")->isFloating());
    EXPECT_EQ(panel("Floating")->geometry(), QRect(50, 60, 200, 100));

    // Not visible by default: stays hidden and unplaced.
    EXPECT_TRUE(panel("Inspector")->isHidden());
    EXPECT_FALSE(reg.GetToolWindowByName("Inspector")->VisibleBefore());

    // Show by name places it on its side.
    reg.Show(QStringLiteral("inspector"));
    // The lower-case name found the window, and showing it counts as its first placement.
    EXPECT_TRUE(reg.GetToolWindowByName("Inspector")->VisibleBefore());
    EXPECT_FALSE(panel("Inspector")->isHidden());
    EXPECT_EQ(main->dockWidgetArea(panel("Inspector")), Qt::RightDockWidgetArea);
}

// VisibleBefore decides where Show puts a window: once placed, it reappears where the user left
// it. HideAll clears the mark, so the next Show uses the default side again and the logbook goes
// from left back to bottom.
TEST_F(ToolWindowsTest, HideAllThenShowPlacesByDefaultAgain)
{
    registerAll();
    reg.ShowDefault();
    // The user moves the logbook elsewhere.
    main->addDockWidget(Qt::LeftDockWidgetArea, panel("Logbook"));
    reg.Show(QStringLiteral("Logbook")); // placed before: shown where it is
    EXPECT_EQ(main->dockWidgetArea(panel("Logbook")), Qt::LeftDockWidgetArea);

    reg.HideAll();
    for (int i = 0; i < reg.Count(); ++i) {
        EXPECT_TRUE(reg.ToolWindows(i)->DockPanel()->isHidden());
        EXPECT_FALSE(reg.ToolWindows(i)->VisibleBefore());
    }
    reg.Show(QStringLiteral("Logbook"));
    EXPECT_EQ(main->dockWidgetArea(panel("Logbook")), Qt::BottomDockWidgetArea);
    EXPECT_FALSE(panel("Logbook")->isHidden());
}

TEST_F(ToolWindowsTest, MenuButtonShowsItsWindow)
{
    registerAll();
    reg.ShowDefault();
    // Closing a dock panel just hides it, so the button has something to bring back.
    panel("Channels")->close();
    auto* button = main->findChild<QAction*>(QStringLiteral("bt_Channels"));
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_FALSE(panel("Channels")->isHidden());
}

TEST_F(ToolWindowsTest, LookupIgnoresCaseAndTakesTheLastOfAName)
{
    registerAll();
    // Differs from the first name in case alone, so both match the lookup and the later
    // registration must win.
    auto* second = reg.RegisterToolWindow<LogbookWindow>(QStringLiteral("LOGBOOK"), QStringLiteral("Zweites"));
    EXPECT_EQ(reg.GetToolWindowByName(QStringLiteral("logbook")), second);
    EXPECT_EQ(reg.GetToolWindowByName(QStringLiteral("Unbekannt")), nullptr);
    reg.Show(QStringLiteral("Unbekannt")); // nothing happens
}

TEST_F(ToolWindowsTest, RemoveAllWindowsFreesWindowsPanelsAndButtons)
{
    registerAll();
    reg.ShowDefault();
    // A QPointer turns null when its object is destroyed. No event loop runs between the removal
    // and the checks, so a deletion merely scheduled with deleteLater would not pass.
    QPointer<TvrkToolWindow> log = reg.ToolWindows(0);
    QPointer<QDockWidget> logPanel = log->DockPanel();
    QPointer<QAction> button = main->findChild<QAction*>(QStringLiteral("bt_Logbook"));
    reg.RemoveAllWindows();
    EXPECT_EQ(reg.Count(), 0);
    EXPECT_TRUE(log.isNull());
    EXPECT_TRUE(logPanel.isNull());
    EXPECT_TRUE(button.isNull());
    // What remains is the entry the fixture added itself.
    EXPECT_EQ(viewMenu->actions().size(), 1);
}

TEST_F(ToolWindowsTest, MainWindowFreedBeforeTheRegistry)
{
    registerAll();
    reg.ShowDefault();
    QPointer<TvrkToolWindow> log = reg.ToolWindows(0);
    main.reset(); // frees the panels; the windows stay with the registry
    ASSERT_FALSE(log.isNull());
    // The window must notice that its panel is gone and return null, not a dangling pointer.
    // RemoveAllWindows relies on this order of destruction being tolerated.
    EXPECT_EQ(log->DockPanel(), nullptr);
    EXPECT_EQ(reg.Count(), 4);
    reg.RemoveAllWindows();
    EXPECT_TRUE(log.isNull());
}

TEST(ToolWindows, ProcessWideRegistry)
{
    TvrkToolWindows* first = ToolWindows();
    EXPECT_EQ(first, ToolWindows());
    QMainWindow main;
    first->SetDockManager(&main);
    first->SetBarManager(&main);
    first->SetMainDockSite(&main);
    QPointer<TvrkToolWindow> w = first->RegisterToolWindow<LogbookWindow>("Logbook", "Logbuch");
    // Freed while the local main window still lives, so the shared registry does not carry
    // pointers to it into later tests.
    qz::freeToolWindows();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(ToolWindows()->Count(), 0);
    // The ToolWindows() call above made the registry available again after the first free, so it
    // is freed once more.
    qz::freeToolWindows();
}
