/*
 * Gives each registered tool window a dock panel of its own and a button in the view menu, and
 * decides where it first appears. Add links the window to the registry before the window builds
 * its panel, so the managers and the dock site must be set earlier. The Show overloads meet in one
 * routine that either places the window by its defaults or reopens its existing panel, and the
 * VisibleBefore flag chooses between them. The panels' visibility signals raise that flag too, so
 * a restored layout counts as a placement. Destructors cut the links between window, panel and
 * registry before they free anything.
 */
#include "base/gui/vrkToolWindow.h"

#include "base/gui/qzGuiConsts.h"
#include "base/qzArgs.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzTranslate.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

using qz::Args;

// --- TvrkDockPanel ---

TvrkDockPanel::TvrkDockPanel(QWidget* parent)
    : QDockWidget(parent)
{
}

TvrkDockPanel::~TvrkDockPanel()
{
    // The window is a child widget of the panel. Left in place, Qt would delete it along with the
    // panel while the registry still lists it.
    if (QWidget* w = widget()) {
        w->hide();
        w->setParent(nullptr);
    }
}

TvrkToolWindow* TvrkDockPanel::Window() const
{
    // Null for an empty panel and for content of another type.
    return qobject_cast<TvrkToolWindow*>(widget());
}

void TvrkDockPanel::SetWindow(TvrkToolWindow* w)
{
    setWidget(w);
}

void TvrkDockPanel::closeEvent(QCloseEvent* event)
{
    // OnClose receives the panel but not the event, so it is told of the close and cannot refuse
    // it.
    if (OnClose)
        qz::guarded(QStringLiteral("TvrkDockPanel"), [&] { OnClose(this); });
    QDockWidget::closeEvent(event);
}

// --- TvrkToolWindow ---

TvrkToolWindow::TvrkToolWindow(QWidget* AOwner)
    : TLocalizedForm(AOwner)
    , FToolWinGUID(QString::fromLatin1(qz::gui::kDefaultToolWinGUID))
{
}

TvrkToolWindow::~TvrkToolWindow()
{
    // The QPointer is already null when the main window has freed the panel earlier; there is then
    // nothing to take apart.
    if (TvrkDockPanel* panel = FDockPanel) {
        // Cleared first, so that a signal raised by the steps below finds no panel and
        // VisibleChanged sees it as not visible.
        FDockPanel = nullptr;
        if (panel->widget() == this) {
            hide();
            setParent(nullptr);
        }
        if (auto* site = qobject_cast<QMainWindow*>(panel->parentWidget()))
            site->removeDockWidget(panel);
        delete panel;
    }
    // Null when the bar manager went first and took the button with it; deleting null does
    // nothing.
    delete FMenuButton.data();
    if (FWindowList)
        FWindowList->Remove(this);
}

void TvrkToolWindow::SetToolWinGUID(const QString& v)
{
    DebugLogFmt(this, QStringLiteral("SetToolWinGUID(%s)"), Args(v));
    FToolWinGUID = v;
}

// Has to run before the window enters its panel, because from then on the panel's layout sets its
// position and size.
void TvrkToolWindow::RecordDesignedBounds()
{
    // WA_Resized is set once a size was given explicitly. Otherwise the larger value counts in
    // each direction: a hint of 200 x 100 with a minimum hint of 150 x 120 gives 200 x 120.
    const QSize size = testAttribute(Qt::WA_Resized) ? this->size() : sizeHint().expandedTo(minimumSizeHint());
    FDefaultTop = y();
    FDefaultLeft = x();
    FDefaultWidth = size.width();
    FDefaultHeight = size.height();
}

void TvrkToolWindow::UpdateDockPanelCaption()
{
    if (FDockPanel)
        FDockPanel->setWindowTitle(windowTitle());
}

void TvrkToolWindow::VisibleChanged()
{
    const bool visible = FDockPanel && FDockPanel->isVisible();
    DebugLogFmt(this, QStringLiteral("VisibleChanged: Visible = %s"),
        Args(visible ? QStringLiteral("true") : QStringLiteral("false")));
}

void TvrkToolWindow::VisibleChanging(bool becomingVisible)
{
    // Hiding leaves the flag set, so the next Show reopens the panel where it was instead of
    // placing it anew.
    if (becomingVisible && !FVisibleBefore)
        FVisibleBefore = true;
}

void TvrkToolWindow::CreateDockPanel()
{
    if (parentWidget() || !FWindowList)
        return;
    FWindowList->CheckManagers();
    FVisibleBefore = false;
    auto* panel = new TvrkDockPanel(FWindowList->MainDockSite()); // owned by this window (see the destructor)
    panel->setObjectName(QString::fromLatin1(qz::gui::kDockPanelPrefix) + objectName());
    // An explicitly hidden child stays hidden when the main window is shown. Doing it before the
    // connections keeps this hide away from the window's handlers.
    panel->hide();
    FDockPanel = panel;
    // The panel is the context object, so the connection ends with it. The window deletes its
    // panel in its destructor, which keeps the captured pointer valid for as long as the signal
    // can arrive.
    QObject::connect(panel, &QDockWidget::visibilityChanged, panel, [this, panel](bool visible) {
        qz::guarded(QStringLiteral("TvrkToolWindow"), [&] {
            DebugLogFmt(this, QStringLiteral("DockPanelVisibleChanged: Sender = %s"), Args(panel->objectName()));
            // Comes first, so that an override of VisibleChanged already finds VisibleBefore up to
            // date.
            VisibleChanging(visible);
            VisibleChanged();
        });
    });
    const auto layoutChanged = [this, panel] {
        qz::guarded(QStringLiteral("TvrkToolWindow"), [&] {
            DebugLogFmt(this, QStringLiteral("LayoutChanged %s"), Args(panel->objectName()));
            VisibleChanged();
        });
    };
    QObject::connect(panel, &QDockWidget::dockLocationChanged, panel, layoutChanged);
    QObject::connect(panel, &QDockWidget::topLevelChanged, panel, layoutChanged);
    panel->OnClose = [this](TvrkDockPanel* sender) {
        DebugLogFmt(this, QStringLiteral("OnClose %s"), Args(sender->objectName()));
    };
    UpdateDockPanelCaption();
    panel->setWindowIcon(windowIcon());
    // The window has to be a plain child to sit in the panel. Changing the flags hides it, hence
    // the show() at the end, which has no visible effect until the panel itself is shown.
    setWindowFlags(Qt::Widget);
    panel->SetWindow(this);
    show();
}

// --- TvrkToolWindows ---

TvrkToolWindows::TvrkToolWindows() = default;

TvrkToolWindows::~TvrkToolWindows()
{
    DebugLog(QStringLiteral("Finalize TvrkToolWindows"));
    while (!FItems.empty()) {
        TvrkToolWindow* w = FItems.front();
        // Without its registry the window's destructor does not call Remove, so this loop alone
        // changes the list.
        w->SetWindowList(nullptr);
        FItems.erase(FItems.begin());
        delete w;
    }
}

// The three pointers are QPointers: a main window or bar manager that has been destroyed counts as
// missing again.
void TvrkToolWindows::CheckManagers() const
{
    if (!FDockManager)
        throw qz::EInvalidOperation(QStringLiteral("INTERNAL vrkToolWindow: Assign Dockmanager first!"));
    if (!FBarManager)
        throw qz::EInvalidOperation(QStringLiteral("INTERNAL vrkToolWindow: Assign BarManager first!"));
    if (!FMainDockSite)
        throw qz::EInvalidOperation(QStringLiteral("INTERNAL vrkToolWindow: Assign MainDockSite first!"));
}

TvrkToolWindow* TvrkToolWindows::RegisterToolWindow(
    const TToolWindowClass& aWindowClass, const QString& AName, const QString& aCaption)
{
    // Checked before the factory runs, so that a missing manager leaves no half-registered window
    // behind.
    CheckManagers();
    std::unique_ptr<TvrkToolWindow> w = aWindowClass();
    // Name and caption must be set before Add, which derives the panel's and the button's names
    // and texts from them.
    w->setObjectName(AName);
    w->setWindowTitle(aCaption);
    w->RecordDesignedBounds();
    TvrkToolWindow* window = w.release(); // owned by this registry from here on
    Add(window);
    return window;
}

void TvrkToolWindows::Add(TvrkToolWindow* w)
{
    CheckManagers();
    // CreateDockPanel returns without a panel when the window has no registry, so this link comes
    // first.
    w->SetWindowList(this);
    FItems.push_back(w);
    w->CreateDockPanel();

    auto* button = new QAction(w->windowIcon(), w->windowTitle(), FBarManager); // owned by the bar manager
    button->setObjectName(QString::fromLatin1(qz::gui::kBarButtonPrefix) + w->objectName());
    // Read after the push_back: the first window gets 1, which OnMenuShowWindow turns back into
    // index 0.
    button->setData(Count()); // the tag: the position counted from 1
    QObject::connect(button, &QAction::triggered, button,
        [this, button] { qz::guarded(QStringLiteral("TvrkToolWindows"), [&] { OnMenuShowWindow(button); }); });
    w->SetMenuButton(button);
    if (!FViewMenuItemName.isEmpty())
        if (auto* menu = FBarManager->findChild<QMenu*>(FViewMenuItemName)) {
            // Inserting before the first action reverses the order: registering A, B and C gives
            // C, B, A from the top. A null position appends, which serves the empty menu.
            const QList<QAction*> actions = menu->actions();
            menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), button);
        }
}

void TvrkToolWindows::Remove(TvrkToolWindow* w)
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), w), FItems.end());
}

TvrkToolWindow* TvrkToolWindows::ToolWindows(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw qz::ERangeError(qz::_("Listenindex überschreitet das Maximum (%1)").arg(Index));
    return FItems[size_t(Index)];
}

int TvrkToolWindows::IndexOf(const TvrkToolWindow* w) const
{
    const auto it = std::find(FItems.begin(), FItems.end(), w);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

TvrkToolWindow* TvrkToolWindows::GetToolWindowByName(const QString& AName) const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->objectName().compare(AName, Qt::CaseInsensitive) == 0)
            return *it;
    return nullptr;
}

void TvrkToolWindows::Show(const QString& AName)
{
    // An unknown name gives null and is silently ignored, whereas the overload for an index throws
    // when it is out of range.
    Show(GetToolWindowByName(AName));
}

void TvrkToolWindows::Show(int Index)
{
    Show(ToolWindows(Index));
}

void TvrkToolWindows::Show(TvrkToolWindow* AWindow)
{
    if (!AWindow)
        return;
    if (!AWindow->VisibleBefore()) {
        ShowDefault(AWindow, true);
        return;
    }
    TvrkDockPanel* panel = AWindow->DockPanel();
    if (!panel)
        return;
    // close() sends the panel through closeEvent, so OnClose runs even when the panel is only
    // being brought forward. It merely hides the panel, as WA_DeleteOnClose is not set.
    if (panel->isVisible())
        panel->close();
    panel->show();
    panel->raise(); // also brings its tab to the front
    panel->activateWindow();
    // Comes on top of the calls made by the panel's signals, so overrides must cope with several
    // calls for one Show.
    AWindow->VisibleChanged();
}

void TvrkToolWindows::ShowDefault(const QString& AName)
{
    ShowDefault(GetToolWindowByName(AName), false);
}

void TvrkToolWindows::ShowDefault(int Index)
{
    ShowDefault(ToolWindows(Index), false);
}

namespace {

Qt::DockWidgetArea areaOf(TvrkDockPosition p)
{
    switch (p) {
    case fdt_top:
        return Qt::TopDockWidgetArea;
    case fdt_left:
        return Qt::LeftDockWidgetArea;
    case fdt_bottom:
        return Qt::BottomDockWidgetArea;
    case fdt_right:
        return Qt::RightDockWidgetArea;
    // No area means a floating panel to ShowDefault.
    case fdt_none:
        break;
    }
    return Qt::NoDockWidgetArea;
}

} // namespace

void TvrkToolWindows::ShowDefault(TvrkToolWindow* AWindow, bool ForceVisible)
{
    // A window already placed, by the user or by a restored layout, keeps its position.
    if (!AWindow || AWindow->VisibleBefore())
        return;
    TvrkDockPanel* panel = AWindow->DockPanel();
    QMainWindow* site = FMainDockSite;
    if (!panel || !site)
        return;
    // VisibleBefore stays false here, so a later Show still places the window by its defaults.
    if (!ForceVisible && !AWindow->DefaultVisible()) {
        panel->hide();
        return;
    }
    const int w = AWindow->DefaultWidth();
    const int h = AWindow->DefaultHeight();
    const Qt::DockWidgetArea area = areaOf(AWindow->DefaultDockPosition());
    if (area != Qt::NoDockWidgetArea) {
        // The first panel already docked and shown on that side takes this one as a further tab.
        QDockWidget* host = nullptr;
        for (QDockWidget* d : site->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
            if (d != panel && !d->isFloating() && !d->isHidden() && site->dockWidgetArea(d) == area) {
                host = d;
                break;
            }
        panel->setFloating(false);
        site->addDockWidget(area, panel);
        if (host)
            site->tabifyDockWidget(host, panel);
        panel->resize(w, h);
        const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
        panel->show();
        // Only the extent across the dock side can be chosen: a 300 x 200 window asks for width
        // 300 on the left, but for height 200 at the bottom.
        site->resizeDocks({ panel }, { vertical ? h : w }, vertical ? Qt::Vertical : Qt::Horizontal);
    } else {
        // A floating panel must belong to the main window as well, so it gets a nominal area
        // before it is detached.
        if (site->dockWidgetArea(panel) == Qt::NoDockWidgetArea)
            site->addDockWidget(Qt::LeftDockWidgetArea, panel);
        panel->setFloating(true);
        // Set after floating, when the geometry refers to the screen and no longer to the main
        // window's layout.
        panel->setGeometry(AWindow->DefaultLeft(), AWindow->DefaultTop(), w, h);
        panel->show();
    }
    // Set directly, as the signal's way to the flag runs through VisibleChanging, which a derived
    // window may override.
    AWindow->SetVisibleBefore(true);
}

void TvrkToolWindows::ShowDefault()
{
    // By position against the current count: a window's reaction may not shorten the list safely
    // otherwise.
    for (int i = 0; i < Count(); ++i)
        ShowDefault(FItems[size_t(i)], false);
}

void TvrkToolWindows::HideAll()
{
    for (int i = 0; i < Count(); ++i) {
        TvrkToolWindow* w = FItems[size_t(i)];
        if (w->DockPanel())
            w->DockPanel()->close();
        // With the flag cleared, the next Show or ShowDefault places the window by its defaults
        // again.
        w->SetVisibleBefore(false);
    }
}

void TvrkToolWindows::RemoveAllWindows()
{
    DebugLogFmt(QStringLiteral("RemoveAllWindows: %d Toolbox windows"), Args(Count()));
    while (!FItems.empty()) {
        TvrkToolWindow* w = FItems.front();
        // Logged before the delete, while the object can still name its class.
        DebugLogFmt(QStringLiteral("RemoveAllWindows: %s(%s)"),
            Args(QString::fromLatin1(w->metaObject()->className()), w->objectName()));
        delete w; // leaves the list in its destructor
        // Catches a window whose registry link was cleared and which therefore did not remove
        // itself; without this the loop would delete it a second time.
        if (!FItems.empty() && FItems.front() == w)
            FItems.erase(FItems.begin());
    }
}

void TvrkToolWindows::OnMenuShowWindow(QAction* Sender)
{
    // An action without a tag yields 0, hence index -1, and ends in the ERangeError of
    // ToolWindows.
    if (Sender)
        Show(Sender->data().toInt() - 1);
}

// --- the process-wide registry ---

namespace {
// Freed by qz::freeToolWindows before the application object ends. A registry still alive when the
// process ends after that is left alone: its widgets cannot be freed without the application.
struct RegistrySlot {
    std::unique_ptr<TvrkToolWindows> registry;
    ~RegistrySlot()
    {
        if (!QCoreApplication::instance())
            (void)registry.release();
    }
};
std::unique_ptr<TvrkToolWindows>& registrySlot()
{
    // Built on the first call. Callers get the unique_ptr itself, so they can fill or empty the
    // slot.
    static RegistrySlot slot;
    return slot.registry;
}
} // namespace

TvrkToolWindows* ToolWindows()
{
    auto& slot = registrySlot();
    if (!slot)
        slot = std::make_unique<TvrkToolWindows>();
    return slot.get();
}

namespace qz {
void freeToolWindows()
{
    registrySlot().reset();
}
} // namespace qz
