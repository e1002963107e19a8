#pragma once

// Dockable tool windows of the main window (logbook, inspector, configuration files, ...) and
// their registry. Each window sits in its own dock panel, a QDockWidget named "dp" + window name,
// so that a main window's saveState/restoreState finds it again; its menu button, a QAction named
// "bt_" + window name, is put first in the view menu.
//
// Qt's main window is both the docking manager and the dock site: DockManager is the main window
// that manages the panels, MainDockSite the one they dock to (the same window, or an inner one).
// BarManager is the widget below which the view menu (a QMenu named ViewMenuItemName) is found and
// which owns the menu buttons.
//
// Ownership: the registry owns the windows and frees them (RemoveAllWindows, or its own end); a
// window owns its dock panel. A panel freed with its main window first hands its window back, so
// the two can be freed in either order.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDockWidget>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
#include <QMainWindow>
class TvrkToolWindows;
class TvrkToolWindow;

enum TvrkDockPosition { fdt_none = 0, fdt_top = 1, fdt_left = 2, fdt_bottom = 3, fdt_right = 4 };

// The dock panel of one tool window.
class TvrkDockPanel : public QDockWidget {
    Q_OBJECT
public:
    explicit TvrkDockPanel(QWidget* parent);
    // Takes the window out first, so that freeing the panel never frees the window.
    ~TvrkDockPanel() override;

    TvrkToolWindow* Window() const;
    void SetWindow(TvrkToolWindow* w);

    std::function<void(TvrkDockPanel* Sender)> OnClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

class TvrkToolWindow : public TLocalizedForm {
    Q_OBJECT
public:
    explicit TvrkToolWindow(QWidget* AOwner = nullptr);
    // Takes itself out of its panel, frees the panel and its menu button, and leaves the registry.
    ~TvrkToolWindow() override;

    TvrkDockPanel* DockPanel() const { return FDockPanel; }
    TvrkToolWindows* WindowList() const { return FWindowList; }
    void SetWindowList(TvrkToolWindows* v) { FWindowList = v; }
    bool VisibleBefore() const { return FVisibleBefore; }
    void SetVisibleBefore(bool v) { FVisibleBefore = v; }

    TvrkDockPosition DefaultDockPosition() const { return FDefaultDockPosition; }
    void SetDefaultDockPosition(TvrkDockPosition v) { FDefaultDockPosition = v; }
    bool DefaultVisible() const { return FDefaultVisible; }
    void SetDefaultVisible(bool v) { FDefaultVisible = v; }
    int DefaultTop() const { return FDefaultTop; }
    void SetDefaultTop(int v) { FDefaultTop = v; }
    int DefaultLeft() const { return FDefaultLeft; }
    void SetDefaultLeft(int v) { FDefaultLeft = v; }
    int DefaultWidth() const { return FDefaultWidth; }
    void SetDefaultWidth(int v) { FDefaultWidth = v; }
    int DefaultHeight() const { return FDefaultHeight; }
    void SetDefaultHeight(int v) { FDefaultHeight = v; }
    // Qt's dock widgets cannot hide at the edge: the flag is kept for the windows that set it.
    bool DefaultAutoHide() const { return FDefaultAutoHide; }
    void SetDefaultAutoHide(bool v) { FDefaultAutoHide = v; }
    QString ToolWinGUID() const { return FToolWinGUID; }
    void SetToolWinGUID(const QString& v);

    // The menu button of the window (owned by the bar manager; freed with the window).
    QAction* MenuButton() const { return FMenuButton; }
    void SetMenuButton(QAction* a) { FMenuButton = a; }

    // The window's designed geometry (its size when set, else its size hint) as the defaults.
    void RecordDesignedBounds();

    virtual void UpdateDockPanelCaption();
    virtual void VisibleChanged();
    // Creates the dock panel (only for a window without parent that belongs to a registry).
    virtual void CreateDockPanel();

protected:
    // The panel is about to be shown or hidden: a window shown by other means than the registry
    // (a restored layout) counts as placed.
    virtual void VisibleChanging(bool becomingVisible);

private:
    bool FDefaultVisible = true;
    TvrkDockPosition FDefaultDockPosition = fdt_none;
    int FDefaultTop = 0;
    int FDefaultHeight = 0;
    int FDefaultLeft = 0;
    QPointer<TvrkDockPanel> FDockPanel; // owned
    bool FDefaultAutoHide = true;
    int FDefaultWidth = 0;
    TvrkToolWindows* FWindowList = nullptr; // not owned
    bool FVisibleBefore = false;
    QString FToolWinGUID;
    QPointer<QAction> FMenuButton; // owned by the bar manager
};

class TvrkToolWindows {
public:
    using TToolWindowClass = std::function<std::unique_ptr<TvrkToolWindow>()>;

    TvrkToolWindows();
    // Writes "Finalize TvrkToolWindows" and frees the remaining windows.
    ~TvrkToolWindows();
    TvrkToolWindows(const TvrkToolWindows&) = delete;
    TvrkToolWindows& operator=(const TvrkToolWindows&) = delete;

    QMainWindow* DockManager() const { return FDockManager; }
    void SetDockManager(QMainWindow* v) { FDockManager = v; }
    QWidget* BarManager() const { return FBarManager; }
    void SetBarManager(QWidget* v) { FBarManager = v; }
    QMainWindow* MainDockSite() const { return FMainDockSite; }
    void SetMainDockSite(QMainWindow* v) { FMainDockSite = v; }
    QString ViewMenuItemName() const { return FViewMenuItemName; }
    void SetViewMenuItemName(const QString& v) { FViewMenuItemName = v; }
    // Kept for the main window; in Qt the registry owns the windows.
    QWidget* PanelsOwner() const { return FPanelsOwner; }
    void SetPanelsOwner(QWidget* v) { FPanelsOwner = v; }

    // Creates a window, names it, sets its caption and adds it (panel, menu button). Raises the
    // "INTERNAL" errors when a manager or the dock site is missing.
    TvrkToolWindow* RegisterToolWindow(
        const TToolWindowClass& aWindowClass, const QString& AName, const QString& aCaption);
    template <class T> T* RegisterToolWindow(const QString& AName, const QString& aCaption)
    {
        return static_cast<T*>(RegisterToolWindow([] { return std::make_unique<T>(); }, AName, aCaption));
    }

    int Count() const { return int(FItems.size()); }
    // ERangeError outside the list.
    TvrkToolWindow* ToolWindows(int Index) const;
    // Case-insensitive; the last window of that name; nullptr when none.
    TvrkToolWindow* GetToolWindowByName(const QString& AName) const;
    int IndexOf(const TvrkToolWindow* w) const;

    void Show(const QString& AName);
    void Show(int Index);
    void Show(TvrkToolWindow* AWindow);
    void ShowDefault(const QString& AName);
    void ShowDefault(int Index);
    void ShowDefault(TvrkToolWindow* AWindow, bool ForceVisible);
    void ShowDefault();
    void HideAll();
    void RemoveAllWindows();
    // The menu buttons' click: shows the window at position tag - 1.
    void OnMenuShowWindow(QAction* Sender);

    // Raises the "INTERNAL" error of the first missing manager.
    void CheckManagers() const;

private:
    friend class TvrkToolWindow;
    void Add(TvrkToolWindow* w);
    void Remove(TvrkToolWindow* w); // from the window's destructor

    QPointer<QMainWindow> FDockManager;
    QPointer<QWidget> FBarManager;
    QPointer<QMainWindow> FMainDockSite;
    QString FViewMenuItemName;
    QPointer<QWidget> FPanelsOwner;
    std::vector<TvrkToolWindow*> FItems; // owned (freed by RemoveAllWindows or the destructor)
};

// The registry of the process, created on first use.
TvrkToolWindows* ToolWindows();

namespace qz {
// Frees the registry and its windows (program end, before the application object). A later
// ToolWindows() creates a fresh one.
void freeToolWindows();
} // namespace qz
