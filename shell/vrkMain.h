#pragma once

// The main window of the workstation: the navigation bar at the left, the document area with the
// docked tool windows around it, the menu bar, the group toolbars and the status bar with its four
// panels (scan indicator "Dateisuche", keyboard state with the archive scan text, hint text, free
// text). It owns the program's start and end of the shell:
//
// Creation runs, in order: the debug trace goes to the log folder; the logger is queued; then
// guarded steps (a failure is logged at error level and the next step runs): the filter library;
// the history text and the "mainform" receiver; the settings (window position bound, defaults when
// Ctrl is held at start); the device list (discovery on all adapters, its configuration from the
// settings file, also with Ctrl); the shell (the "broadcast" receiver, the tool windows, the
// document singletons, the navigation builders, "startup.layout.ini" unless Ctrl is held, the
// default tool windows, the group "Geräte", the managed-object sweep).
//
// The first show starts the archive index and fills the device tree (a failure there is shown in
// a box). Closing asks the active document first (CanClose, then its BeforeHide saves its layout);
// a document that refuses keeps the window open; otherwise the other windows of the program (curve
// views and tables opened as windows) close with it and OnClosed ends the program. Destruction finalises the managed
// objects, saves the skin, the settings and the device list into the settings file, frees the documents and the tool
// windows and stops the receivers.
//
// Timers: every 200 ms the queued logger is drained into the logbook in one batch (also without a
// logbook, so the queue stays bounded) and the archive scan state is shown; every 10 s the
// managed-object list is swept. Timers and start-up steps only log their errors; user actions show
// one box (qz::guarded).
//
// Signals: "mainform" "closedocument" / "scandevices" run on the next turn of the event loop (their
// sender may be freed by them), "refreshdatatree" at once; "broadcast" "Test ;-)" writes a debug
// line. Every focus change of a navigation tree fires "Inspector" "ClearObject", then shows the
// node's document and fires "SetObject" with the node's inspector object.

#include "base/localize/gui/qzLocalizedForm.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "shell/vrkShellTables.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QTreeWidget;
class TBaseDocumentForm;
class TqzSignalReceiver;
class TvrkDocumentHost;
class TvrkFormLogbook;
class TvrkNavBar;

class TFormMain : public qz::TLocalizedFormOf<QMainWindow> {
    Q_OBJECT
public:
    explicit TFormMain(qz::shell::ShellTables tables, QWidget* parent = nullptr);
    ~TFormMain() override;

    // Documents.
    // False when the active document refused to close (it stays shown on its object).
    bool ShowDocument(TBaseDocumentForm* Form, QObject* EditObject, const QString& ExtraQuery);
    bool CloseActiveDocument();
    TBaseDocumentForm* ActiveDocument() const;
    void ShowDocumentToolWindows(TBaseDocumentForm* Form);
    void UpdateDocumentBarItems();
    TBaseDocumentForm* Document(const QString& name) const;
    int DocumentCount() const { return int(FDocuments.size()); }

    // Navigation trees.
    // Searches the devices anew. The active document is closed first; when it refuses, nothing is
    // searched or freed, the tree stays as it is, the status bar says why, and the result is false.
    bool RefreshDeviceList(bool SearchForPindles);
    void RefreshAppList();
    void RefreshInternetTree();
    void RefreshDataTree();
    void NavTreeFocusedNodeChanged(QTreeWidget* tree);
    TvrkNavBar* NavBar() const { return navBar; }
    qz::shell::TvrkNavTreeBuilder* NavBuilder(const QString& group) const;

    // Layouts: the main window's dock state in "startup.layout.ini" ("Zurücksetzen" reads it).
    QString StartupLayoutFile() const;
    void SaveStartupLayout();
    void ResetLayout();

    // Timers (public for tests).
    void TimerLogTick();
    void TimerGarbageTick();
    QTimer* TimerLog() { return &FTimerLog; }
    QTimer* TimerGarbage() { return &FTimerGarbage; }

    // Commands of the menus and the group toolbars (vrkMainCommands.cpp).
    // "Zurücksetzen": closes the active document, empties the desktops folder (only when it can be
    // written; otherwise a message and nothing deleted), loads the start layout, shows the
    // document again and asks for a restart.
    void ResetDesktop();
    // "Sprache": the language dialog, then ApplyProgramLanguage with its choice.
    void ChooseProgramLanguage();
    // Stores the language, switches to it, re-translates the open forms (this window among them)
    // and takes the language's help file.
    void ApplyProgramLanguage(const QString& code);
    QString HelpFile() const { return FHelpFile; }
    // Starts a sibling program ("drabwick", "sondrum", "grelnut") of the program folder through the
    // desktop services, without arguments; a missing or failed one gives an error box. True when
    // it was started.
    bool StartSiblingProgram(const QString& program);
    // The folder of the sibling programs: the program's own unless set (tests).
    QString ProgramFolder() const;
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    // "Gerät hinzufügen" / "Gerät entfernen" on the devices added by hand.
    void AddDeviceByAddress();
    void RemoveFocusedDevice();
    // The server bookmarks: four parallel lists of the settings, one top-level node of the server
    // tree each. Adding appends to all four and rebuilds the tree; deleting and editing work on
    // the focused top-level node; an edited bookmark's node is read anew.
    void AddServerBookmark(bool IsDashboard);
    void DeleteFocusedBookmark();
    void EditFocusedBookmark();
    void RefreshFocusedBookmark();
    // The SCPI port the address dialog asks at (0: the devices' usual port; tests set it).
    int AddDeviceScpiPort = 0;
    void ShowAbout();

    QMainWindow* DockSite() const { return dsMain; }
    QString History() const { return FHistory; }
    QLabel* StatusPanel(int index) const;
    // The names of the start-up steps that failed.
    const QStringList& StartupFailures() const { return FStartupFailures; }
    // Raised when the window has closed (the active document agreed), after the windows of its
    // own views and tables were closed: the program ends here (its main quits the event loop).
    std::function<void()> OnClosed;
    bool StartedWithDefaults() const { return FStartedWithDefaults; }

    // After a language switch the navigation trees take the new language at once.
    void AfterTranslate(bool initial) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class PosAdapter;

    void BuildWindow();
    void BuildMenus();
    void BuildNavigation();
    void BuildStatusBar();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void RegisterToolWindows();
    void CloseOwnWindows();
    void CreateDocumentForms();
    void CreateNavBuilders();
    void FreeDocumentForms();
    void MainFormSignal(const QString& cmd);
    void BroadcastSignalEvent(const QString& cmd, const TqzSignalArgs& args);
    void GroupChanged(QWidget* leftTree, const QString& leftGroup, QWidget* enteredTree, const QString& enteredGroup);
    void ApplySkin(const QString& name);
    void ConnectCommands();
    void RebuildDeviceTree(bool OnlyUpdate);
    void ShowStatusText(const QString& text);
    void RefocusActiveDocumentNode(QTreeWidget* tree);
    TvrkFormLogbook* Logbook() const;

    qz::shell::ShellTables FTables;
    std::unique_ptr<PosAdapter> FPos;
    // The document singletons in creation order (owned; freed by FreeDocumentForms).
    std::vector<std::unique_ptr<TBaseDocumentForm>> FDocuments;
    std::map<QString, std::unique_ptr<qz::shell::TvrkNavTreeBuilder>> FBuilders;
    TNavBase FToolsNav;

    TvrkNavBar* navBar = nullptr;
    QSplitter* splitter = nullptr;
    QMainWindow* dsMain = nullptr; // the dock site of the tool windows (child)
    QWidget* dpMain = nullptr; // the document area (child of dsMain)
    QToolBar* barEditor = nullptr;
    QMenu* dxToolWindowsMenu = nullptr;
    QMenu* menuSkins = nullptr;
    TvrkDocumentHost* FHost = nullptr; // owned (child)
    QList<QLabel*> FPanels; // owned by the status bar
    QLabel* FScanText = nullptr;
    QLabel* FKeyState = nullptr;
    bool FOverwrite = false;

    QTimer FTimerLog;
    QTimer FTimerGarbage;
    TqzSignalReceiver* SignalReceiver = nullptr; // owned (child): "mainform"
    std::unique_ptr<TqzSignalReceiver> FSignals; // "broadcast"
    QString FHistory;
    QStringList FStartupFailures;
    bool FStartedWithDefaults = false;
    bool FShown = false;
    bool FDestroyed = false;
    QString FProgramFolder;
    QString FHelpFile;
};
