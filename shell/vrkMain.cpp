/*
 * Builds the main window's menus, navigation bar, document area and status bar, and routes
 * navigation and signals to the documents. A focus change in a navigation tree reaches
 * NavTreeFocusedNodeChanged, which clears the inspector, has FHost show or close a document, and
 * puts the tree back when the active document refuses to close. Group commands find their tree
 * builder through NavBuilder and do nothing when there is none. Actions are shared by object name:
 * findChild looks them up on this window, so they must be owned by it and keep their names.
 */
#include "shell/vrkMain.h"

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/vrkToolWindow.h"
#include "base/qzAppLifecycle.h"
#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkDocumentHost.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolLogbook.h"

#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyleFactory>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

using namespace qz::shell;

namespace {

// The name becomes the object name by which findChild gets the action back. With a null menu the
// action belongs to no menu, and the caller places it, as BuildNavigation does with its toolbars.
QAction* addNamedAction(QWidget* owner, QMenu* menu, const char* name, const char* caption)
{
    auto* a = new QAction(QString::fromUtf8(caption), owner); // owned by the window
    a->setObjectName(QString::fromLatin1(name));
    // The status tip is the caption without its trailing dots: "Über..." gives the tip "Über",
    // while "Beenden" stays as it is.
    QString hint = QString::fromUtf8(caption);
    if (hint.endsWith(QLatin1String("...")))
        hint.chop(3);
    a->setStatusTip(hint);
    if (menu)
        menu->addAction(a);
    return a;
}

QToolBar* makeBar(QWidget* owner, const char* name)
{
    auto* bar = new QToolBar(owner);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

} // namespace

// The order matters: the document host takes dpMain, barEditor and the menu bar, so these exist
// before it. BuildNavigation fills the navBar made here.
void TFormMain::BuildWindow()
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    resize(1200, 800);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(6);
    navBar = new TvrkNavBar(splitter);
    dsMain = new QMainWindow(splitter);
    // A main window makes itself a window: this one is a plain child of the splitter.
    dsMain->setWindowFlags(Qt::Widget);
    dsMain->setObjectName(QStringLiteral("dsMain"));
    dsMain->setDockNestingEnabled(true);
    dpMain = new QWidget(dsMain);
    dpMain->setObjectName(QStringLiteral("dpMain"));
    dsMain->setCentralWidget(dpMain);
    barEditor = new QToolBar(dsMain);
    barEditor->setObjectName(QStringLiteral("barEditor"));
    barEditor->setWindowTitle(qz::_("Editor"));
    dsMain->addToolBar(Qt::TopToolBarArea, barEditor);
    barEditor->hide();
    // The order of adding fixes the splitter indexes: 0 is the navigation bar, 1 the dock site.
    splitter->addWidget(navBar);
    splitter->addWidget(dsMain);
    // Only the dock site has a stretch factor, so extra width goes to it when the window grows and
    // the navigation bar keeps its own.
    splitter->setStretchFactor(1, 1);
    // 273 + 927 = 1200, the width given to resize above. QSplitter treats the sizes as proportions
    // when the real width differs.
    splitter->setSizes({ 273, 927 });
    setCentralWidget(splitter);

    BuildMenus();
    FHost = new TvrkDocumentHost(dpMain, menuBar(), barEditor, this);
    // A callback rather than a value, so the setting is read at the time the host asks for it.
    FHost->MergeAllToolbars = [] { return GlobalSettings()->Settings()->MergeAllToolbars(); };
    BuildNavigation();
    BuildStatusBar();
    ConnectCommands();

    // The timers get their interval and handler here but are not started in this function.
    FTimerLog.setInterval(kLogTimerMs);
    connect(&FTimerLog, &QTimer::timeout, this, [this] { TimerLogTick(); });
    FTimerGarbage.setInterval(kGarbageTimerMs);
    connect(&FTimerGarbage, &QTimer::timeout, this, [this] { TimerGarbageTick(); });
    // Installed last because eventFilter writes to FKeyState, which BuildStatusBar creates. On the
    // application object the filter sees the events of all its widgets, whichever one has the
    // focus.
    qApp->installEventFilter(this);
}

void TFormMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mainmenu"));
    QMenu* file = bar->addMenu(qz::N_("Datei"));
    file->setObjectName(QStringLiteral("menuFile"));
    QAction* quit = addNamedAction(this, file, "actExit", qz::N_("Beenden"));
    // Quitting goes through close(), so it meets the same closeEvent, and the same possible
    // refusal by the active document, as the window's close button.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    auto* maintoolbar = makeBar(this, "maintoolbar");
    maintoolbar->addAction(quit);
    addToolBar(maintoolbar);
    maintoolbar->hide();

    QMenu* view = bar->addMenu(qz::N_("Ansicht"));
    view->setObjectName(QStringLiteral("menuView"));
    dxToolWindowsMenu = view->addMenu(qz::N_("Werkzeuge"));
    dxToolWindowsMenu->setObjectName(QStringLiteral("dxToolWindowsMenu"));
    QMenu* desktop = view->addMenu(qz::N_("Desktop"));
    desktop->setObjectName(QStringLiteral("menuDesktop"));
    menuSkins = desktop->addMenu(qz::N_("Aussehen"));
    menuSkins->setObjectName(QStringLiteral("menuSkins"));
    // An action group is exclusive by default, so at most one skin carries the check mark after a
    // click.
    auto* skins = new QActionGroup(menuSkins);
    for (const QString& key : QStyleFactory::keys()) {
        QAction* a = menuSkins->addAction(key);
        a->setCheckable(true);
        skins->addAction(a);
        // Bound to triggered, not toggled: ApplySkin sets the check marks itself, and setChecked
        // does not emit triggered, so the handler does not call itself. The key is captured by
        // value because the handler outlives the loop variable.
        connect(a, &QAction::triggered, this, [this, key] {
            // The skin is applied before it is stored; if applying throws, the setting keeps its
            // old value.
            qz::guarded(objectName(), [&] { ApplySkin(key), GlobalSettings()->Settings()->SetSkinName(key); });
        });
    }
    QAction* reset = addNamedAction(this, desktop, "actResetDesktop", qz::N_("Zurücksetzen"));
    connect(reset, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { ResetDesktop(); }); });

    QMenu* extra = bar->addMenu(qz::N_("Extra"));
    extra->setObjectName(QStringLiteral("menuExtra"));
    addNamedAction(this, extra, "actSettings", qz::N_("Einstellungen"));
    extra->addSeparator();
    addNamedAction(this, extra, "actLanguage", qz::N_("Sprache"));

    QMenu* tools = bar->addMenu(qz::N_("Tools"));
    tools->setObjectName(QStringLiteral("menuTools"));
    addNamedAction(this, tools, "actDbcEditor", qz::N_("DBC-Editor"));
    tools->addSeparator();
    addNamedAction(this, tools, "actDbcChecker", qz::N_("DBC-CheckerTool"));
    tools->addSeparator();
    addNamedAction(this, tools, "actDataViewer", qz::N_("Datenbetrachter"));

    QMenu* help = bar->addMenu(qz::N_("Hilfe"));
    help->setObjectName(QStringLiteral("menuHelp"));
    addNamedAction(this, help, "actHelp", qz::N_("Hilfe"));
    addNamedAction(this, help, "actCheckUpdate", qz::N_("Auf Update überprüfen..."));
    addNamedAction(this, help, "actManagedObjects", qz::N_("Verwaltete Objekte zeigen"));
    addNamedAction(this, help, "actChannelList", qz::N_("Kanalliste"));
    // Created but hidden: the action still exists and can be found by its name.
    addNamedAction(this, help, "actSmallestScreen", qz::N_("Kleinste Bildschirmauflösung testen..."))
        ->setVisible(false);
    help->addSeparator();
    addNamedAction(this, help, "actAbout", qz::N_("Über..."));
}

void TFormMain::BuildNavigation()
{
    auto* internetbar = makeBar(this, "internetbar");
    auto* addMenu = new QMenu(internetbar);
    addNamedAction(this, addMenu, "actAddCirrovaBookmark", qz::N_("Cirrova Lesezeichen hinzufügen"));
    addMenu->addSeparator();
    addNamedAction(this, addMenu, "actAddDashboardBookmark", qz::N_("Dashboard Lesezeichen hinzufügen"));
    auto* drop = new QToolButton(internetbar);
    drop->setObjectName(QStringLiteral("btnAddBookmark"));
    drop->setMenu(addMenu);
    drop->setPopupMode(QToolButton::InstantPopup);
    drop->setText(QStringLiteral("+"));
    // The drop-down button is a widget, not an action, and InstantPopup opens its menu on a plain
    // click, since the button has no command of its own.
    internetbar->addWidget(drop);
    internetbar->addAction(addNamedAction(this, nullptr, "actDeleteBookmark", qz::N_("Lesezeichen löschen")));
    internetbar->addAction(addNamedAction(this, nullptr, "actEditBookmark", qz::N_("Lesezeichen bearbeiten")));
    internetbar->addSeparator();
    internetbar->addAction(addNamedAction(this, nullptr, "actRefreshBookmarks", qz::N_("Lesezeichen aktualisieren")));
    internetbar->addAction(
        addNamedAction(this, nullptr, "actRefreshBookmark", qz::N_("Selektiertes Lesezeichen aktualisieren")));
    internetbar->addSeparator();
    QAction* collapse = addNamedAction(this, nullptr, "actCollapse", qz::N_("Einträge zusammenklappen"));
    QAction* expand = addNamedAction(this, nullptr, "actExpand", qz::N_("Einträge aufklappen"));
    internetbar->addAction(collapse);
    internetbar->addAction(expand);
    // Starts disabled because no bookmark is selected yet; the selection handler below and
    // NavTreeFocusedNodeChanged switch it later.
    findChild<QAction*>(QStringLiteral("actDeleteBookmark"))->setEnabled(false);

    // Two rows: the three commands do not fit the bar's width in one.
    auto* devicesBar = makeBar(this, "barDevicesList");
    QAction* refreshDevices = addNamedAction(this, nullptr, "actRefreshDevices", qz::N_("Geräteliste aktualisieren"));
    devicesBar->addAction(refreshDevices);
    auto* devicesBar2 = makeBar(this, "barDevicesAdded");
    devicesBar2->addAction(addNamedAction(this, nullptr, "actAddDevice", qz::N_("Gerät hinzufügen")));
    QAction* removeDevice = addNamedAction(this, nullptr, "actRemoveDevice", qz::N_("Gerät entfernen"));
    removeDevice->setEnabled(false);
    devicesBar2->addAction(removeDevice);

    auto* databar = makeBar(this, "databar");
    QAction* refreshData = addNamedAction(this, nullptr, "actRefreshData", qz::N_("Aktualisieren"));
    databar->addAction(refreshData);
    QAction* openFolder = addNamedAction(this, nullptr, "actOpenFolder", qz::N_("Ordner öffnen"));
    openFolder->setEnabled(false);
    databar->addAction(openFolder);

    navBar->AddGroup(QString::fromLatin1(kGroupServer), qz::_("Internet"), true, internetbar, true);
    // The returned group is used at once to reach its page; further down the same group is looked
    // up again with FindGroup.
    auto& devicesGroup = navBar->AddGroup(QString::fromLatin1(kGroupDevices), qz::_("Geräte"), true, devicesBar, true);
    devicesBar2->setIconSize(QSize(16, 16));
    // Index 1 places the second bar after the first item of the page's layout. The cast is
    // unchecked, so the group's page must keep a QVBoxLayout.
    static_cast<QVBoxLayout*>(devicesGroup.page->layout())->insertWidget(1, devicesBar2);
    navBar->AddGroup(QString::fromLatin1(kGroupData), qz::_("Daten"), true, databar, true);
    auto& apps = navBar->AddGroup(QString::fromLatin1(kGroupApps), qz::_("Apps"), false, nullptr, true);
    apps.tree->setColumnCount(2);
    navBar->AddGroup(QString::fromLatin1(kGroupMeasurement), qz::_("Messung"), false, nullptr, false);
    navBar->AddGroup(QString::fromLatin1(kGroupTools), qz::_("Extras"), false, nullptr, true);
    navBar->FindGroup(QString::fromLatin1(kGroupDevices))->tree->setIconSize(QSize(32, 32));

    navBar->OnFocusedNodeChanged = [this](QTreeWidget* tree) { NavTreeFocusedNodeChanged(tree); };
    // The left group may be null, when no group was active before; it is then passed on as a null
    // tree and an empty name. The entered group is dereferenced without a test and must exist.
    navBar->OnGroupChanged = [this](TvrkNavBar::Group* left, TvrkNavBar::Group* entered) {
        qz::runGuardedStep(QStringLiteral("navBarActiveGroupChanging"), [&] {
            GroupChanged(left ? left->tree : nullptr, left ? left->name : QString(), entered->tree, entered->name);
        });
    };
    // Dereferences the found group without a test, so it may be used only with groups added above.
    const auto tree = [this](const char* group) { return navBar->FindGroup(QString::fromLatin1(group))->tree; };
    connect(collapse, &QAction::triggered, this, [tree] { tree(kGroupServer)->collapseAll(); });
    connect(expand, &QAction::triggered, this, [tree] { tree(kGroupServer)->expandAll(); });
    // The result is dropped because RefreshDeviceList itself reports a refusal in the status bar.
    connect(refreshDevices, &QAction::triggered, this, [this] {
        qz::guarded(objectName(),
            [this] { (void)RefreshDeviceList(GlobalSettings()->Settings()->ActivatePindleDeviceSearch()); });
    });
    connect(
        refreshData, &QAction::triggered, this, [this] { qz::guarded(objectName(), [this] { RefreshDataTree(); }); });
    // Only top-level nodes are bookmarks that can be deleted: an item with a parent, or no item,
    // disables the command.
    connect(tree(kGroupServer), &QTreeWidget::itemSelectionChanged, this, [this, tree] {
        QTreeWidgetItem* item = tree(kGroupServer)->currentItem();
        findChild<QAction*>(QStringLiteral("actDeleteBookmark"))->setEnabled(item && !item->parent());
    });
}

void TFormMain::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    // 0: the scan indicator; 1: the keyboard state with the archive scan text; 2: hints; 3: free.
    auto* indicator = new QLabel(qz::_("Dateisuche"), bar);
    indicator->setObjectName(QStringLiteral("panelIndicator"));
    indicator->setMinimumWidth(37);
    // Our own markup (a coloured dot before the escaped caption), never outside text.
    indicator->setTextFormat(Qt::RichText);
    auto* keyPanel = new QWidget(bar);
    auto* keyLayout = new QHBoxLayout(keyPanel);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    // "INS" matches the initial FOverwrite of false; eventFilter changes both together.
    FKeyState = new QLabel(QStringLiteral("INS"), keyPanel);
    FKeyState->setObjectName(QStringLiteral("panelKeyState"));
    FScanText = new QLabel(keyPanel);
    FScanText->setObjectName(QStringLiteral("panelScanText"));
    keyLayout->addWidget(FKeyState);
    keyLayout->addWidget(FScanText);
    auto* hint = new QLabel(bar);
    hint->setObjectName(QStringLiteral("panelHint"));
    // A fixed width keeps a long hint from pushing the other panels aside; the same holds for the
    // free text below.
    hint->setFixedWidth(250);
    auto* free = new QLabel(bar);
    free->setObjectName(QStringLiteral("panelText"));
    free->setFixedWidth(350);
    bar->addPermanentWidget(indicator);
    // The only panel with a stretch factor, so it takes the width the others leave.
    bar->addPermanentWidget(keyPanel, 1);
    bar->addPermanentWidget(hint);
    bar->addPermanentWidget(free);
    // The order here defines the indexes of StatusPanel. Index 1 is the scan text label, not the
    // keyPanel around it, so writing to panel 1 leaves the keyboard state alone.
    FPanels = { indicator, FScanText, hint, free };
}

// Valid indexes are 0 to 3. Anything else, or a call before BuildStatusBar has filled the list,
// gives null, so callers test the result.
QLabel* TFormMain::StatusPanel(int index) const
{
    return index >= 0 && index < FPanels.size() ? FPanels[index] : nullptr;
}

bool TFormMain::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // The long part of a hint ("short|long"), or the whole hint, goes to the hint panel.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        // For "Open|Opens a file" the bar is at 4 and the panel gets the text from 5 on, "Opens a
        // file". An empty tip clears the panel.
        const int bar = tip.indexOf(QLatin1Char('|'));
        if (QLabel* panel = StatusPanel(2))
            panel->setText(bar < 0 ? tip : tip.mid(bar + 1));
        // The event ends here; passed on, QMainWindow would also show the tip as a temporary
        // message in the status bar.
        return true;
    }
    return qz::TLocalizedFormOf<QMainWindow>::event(e);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* e)
{
    // Key preview: the Insert key switches the keyboard-state panel between "INS" and "OVR".
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        FOverwrite = !FOverwrite;
        FKeyState->setText(FOverwrite ? QStringLiteral("OVR") : QStringLiteral("INS"));
    }
    return qz::TLocalizedFormOf<QMainWindow>::eventFilter(watched, e);
}

void TFormMain::ApplySkin(const QString& name)
{
    // An empty or unknown name changes neither the style nor the check marks. Case does not
    // matter: "fusion" finds "Fusion".
    if (name.isEmpty() || !QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
        return;
    QApplication::setStyle(name);
    for (QAction* a : menuSkins->actions())
        a->setChecked(a->text().compare(name, Qt::CaseInsensitive) == 0);
}

// ---------------------------------------------------------------------------------------------
// Documents

bool TFormMain::ShowDocument(TBaseDocumentForm* Form, QObject* EditObject, const QString& ExtraQuery)
{
    return FHost->ShowDocument(Form, EditObject, ExtraQuery);
}

bool TFormMain::CloseActiveDocument()
{
    return FHost->CloseActiveDocument();
}

// Answers null while there is no host; the other document calls here need FHost to be set.
TBaseDocumentForm* TFormMain::ActiveDocument() const
{
    return FHost ? FHost->ActiveDocument() : nullptr;
}

void TFormMain::UpdateDocumentBarItems()
{
    FHost->UpdateDocumentBarItems();
}

// Looks the form up by object name and returns null when none has it. The form stays owned by
// FDocuments, so the caller must not delete it.
TBaseDocumentForm* TFormMain::Document(const QString& name) const
{
    for (const auto& d : FDocuments)
        if (d && d->objectName() == name)
            return d.get();
    return nullptr;
}

// Hides the tool windows first and then shows those that belong to the form, chosen by its object
// name. A null form has an empty name and, like a form not listed here, gets none shown.
void TFormMain::ShowDocumentToolWindows(TBaseDocumentForm* Form)
{
    ToolWindows()->HideAll();
    const QString name = Form ? Form->objectName() : QString();
    QStringList show;
    if (name == QLatin1String(kDocDataBase) || name == QLatin1String(kDocCloudDevices))
        show = { QString::fromLatin1(kToolDataOperations), QString::fromLatin1(kToolCurveView) };
    else if (name == QLatin1String(kDocEditDevice) || name == QLatin1String(kDocEditApp))
        show = { QString::fromLatin1(kToolConfigFiles) };
    // Names without a registered window are skipped.
    for (const QString& w : show)
        if (ToolWindows()->GetToolWindowByName(w))
            ToolWindows()->Show(w);
}

// ---------------------------------------------------------------------------------------------
// Navigation

qz::shell::TvrkNavTreeBuilder* TFormMain::NavBuilder(const QString& group) const
{
    const auto it = FBuilders.find(group);
    return it == FBuilders.end() ? nullptr : it->second.get();
}

// True means the active document is closed and the way was free, not that devices were found; it
// is also returned when the group has no builder.
bool TFormMain::RefreshDeviceList(bool SearchForPindles)
{
    // The search frees the devices found before: not while a document still edits one of them.
    if (!CloseActiveDocument()) {
        ShowStatusText(qz::_("Die Geräteliste wurde nicht aktualisiert: das geöffnete Dokument wurde nicht "
                             "geschlossen."));
        return false;
    }
    // Removes the message of an earlier refusal before the new search.
    ShowStatusText({});
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupDevices))) {
        // The flag must be set before the build, since BuildNavTree does not receive it as an
        // argument.
        b->SearchForPindles = SearchForPindles;
        b->BuildNavTree(navBar->FindGroup(QString::fromLatin1(kGroupDevices))->tree, false);
    }
    return true;
}

// The tooltip repeats the text because the panel is only 350 pixels wide and may cut it off. An
// empty text clears both.
void TFormMain::ShowStatusText(const QString& text)
{
    if (QLabel* panel = StatusPanel(3)) {
        panel->setText(text);
        panel->setToolTip(text);
    }
}

void TFormMain::RefocusActiveDocumentNode(QTreeWidget* tree)
{
    // The document that refused keeps its object: its node becomes the focused one again, without
    // a new report of the focus (which would ask the document once more).
    TBaseDocumentForm* doc = ActiveDocument();
    QObject* shown = doc ? doc->EditObject() : nullptr;
    if (!tree || !shown)
        return;
    // Both the object and the form must match, since a node that shares only one of them is not
    // the one the document came from. Without a match the tree keeps its current node.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const TvrkNavInfoData* data = TNavBase::NodeData(*it);
        if (data && data->DataClass() == shown && data->DocumentForm() == doc) {
            // The blocker also holds back itemSelectionChanged, so the caller has to update the
            // commands that depend on the node itself.
            const QSignalBlocker block(tree);
            tree->setCurrentItem(*it);
            tree->viewport()->update();
            // The caller has already fired ClearObject, so the inspector must be given this node's
            // object again.
            if (QObject* obj = data->InspectorClass())
                GetSignals()->Fire(QString::fromLatin1(kSignalInspector), QString::fromLatin1(kCmdSetObject),
                    { QVariant::fromValue(obj) });
            return;
        }
    }
}

void TFormMain::AfterTranslate(bool initial)
{
    qz::TLocalizedFormOf<QMainWindow>::AfterTranslate(initial);
    if (initial)
        return;
    // Each tree runs in its own guarded step, so a failure in one does not keep the others in the
    // old language.
    for (const auto& [group, builder] : FBuilders)
        if (TvrkNavBar::Group* g = navBar->FindGroup(group); g && g->tree && builder)
            qz::runGuardedStep(QStringLiteral("RetranslateNavTree"), [&] { builder->RetranslateNavTree(g->tree); });
}

void TFormMain::RefreshAppList()
{
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupApps)))
        b->BuildNavTree(navBar->FindGroup(QString::fromLatin1(kGroupApps))->tree, false);
}

void TFormMain::RefreshInternetTree()
{
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupServer)))
        b->BuildNavTree(navBar->FindGroup(QString::fromLatin1(kGroupServer))->tree, false);
}

void TFormMain::RefreshDataTree()
{
    if (auto* b = NavBuilder(QString::fromLatin1(kGroupData)))
        b->BuildNavTree(navBar->FindGroup(QString::fromLatin1(kGroupData))->tree, false);
}

// Reads the current item from the tree instead of taking it as an argument, so after a refusal the
// same steps can go on with the restored node.
void TFormMain::NavTreeFocusedNodeChanged(QTreeWidget* tree)
{
    qz::runGuardedStep(QStringLiteral("navTreeFocusedNodeChanged"), [&] {
        TqzSignals* signals_ = GetSignals();
        const QString inspector = QString::fromLatin1(kSignalInspector);
        // Cleared before the document changes, so the inspector does not stay on an object whose
        // document is being closed.
        signals_->Fire(inspector, QString::fromLatin1(kCmdClearObject));
        QTreeWidgetItem* node = tree ? tree->currentItem() : nullptr;
        TvrkNavInfoData* data = TNavBase::NodeData(node);
        bool shown = true;
        if (!data) {
            shown = CloseActiveDocument();
        } else {
            // A node without a form closes the active document, yet its inspector object is still
            // shown if the close succeeded.
            if (data->DocumentForm())
                shown = ShowDocument(data->DocumentForm(), data->DataClass(), data->ExtraQuery());
            else
                shown = CloseActiveDocument();
            if (QObject* obj = data->InspectorClass(); obj && shown)
                signals_->Fire(inspector, QString::fromLatin1(kCmdSetObject), { QVariant::fromValue(obj) });
        }
        if (!shown) {
            // Cancelled: the document stays on its object, and so does the tree.
            RefocusActiveDocumentNode(tree);
            // The refocus may have moved the current item, so node and data are read again; the
            // commands below must follow the restored node, not the refused one.
            node = tree ? tree->currentItem() : nullptr;
            data = TNavBase::NodeData(node);
        }
        UpdateDocumentBarItems();
        const TvrkNavBar::Group* group = navBar->GroupOfTree(tree);
        // Repeats the rule of the selection handler, because that handler does not run when
        // RefocusActiveDocumentNode moves the item with signals blocked.
        if (group && group->name == QLatin1String(kGroupServer))
            findChild<QAction*>(QStringLiteral("actDeleteBookmark"))->setEnabled(node && !node->parent());
        if (group && group->name == QLatin1String(kGroupDevices)) {
            QAction* remove = findChild<QAction*>(QStringLiteral("actRemoveDevice"));
            // Switched off first, so an exception during the lookup below leaves removal disabled.
            remove->setEnabled(false);
            // Only a device the user added by hand can be removed.
            const auto* stored = qobject_cast<const TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices());
            const auto* device = data ? qobject_cast<const TNuvoDeviceCustom*>(data->DataClass()) : nullptr;
            remove->setEnabled(stored && device && stored->IndexOf(device) >= 0);
        }
    });
}

void TFormMain::GroupChanged(
    QWidget* leftTree, const QString& leftGroup, QWidget* enteredTree, const QString& enteredGroup)
{
    // The tools group has no builder in FBuilders and uses the member FToolsNav. The explicit
    // return type is needed because the two branches return different pointer types with TNavBase
    // as the common base.
    const auto nav = [this](const QString& group) -> TNavBase* {
        if (group == QLatin1String(kGroupTools))
            return &FToolsNav;
        return NavBuilder(group);
    };
    // The old group is left before the new one is entered. With an empty left name no builder is
    // found, and only the entering runs.
    if (TNavBase* left = nav(leftGroup); left && leftTree)
        left->OnLeaveGroup(leftTree);
    if (TNavBase* entered = nav(enteredGroup); entered && enteredTree)
        entered->OnEnterGroup(enteredTree);
}

// ---------------------------------------------------------------------------------------------
// Signals

void TFormMain::MainFormSignal(const QString& cmd)
{
    // Both may free the sender's objects (the document that fired them): next turn of the loop.
    if (cmd.compare(QLatin1String(kCmdCloseDocument), Qt::CaseInsensitive) == 0) {
        // With this window as context the call is dropped if the window is destroyed before the
        // timer fires.
        QTimer::singleShot(0, this, [this] {
            qz::runGuardedStep(QString::fromLatin1(kCmdCloseDocument), [this] { (void)CloseActiveDocument(); });
        });
    } else if (cmd.compare(QLatin1String(kCmdScanDevices), Qt::CaseInsensitive) == 0) {
        // The search setting is read when the delayed step runs, so a change made in between
        // counts.
        QTimer::singleShot(0, this, [this] {
            qz::runGuardedStep(QString::fromLatin1(kCmdScanDevices),
                [this] { (void)RefreshDeviceList(GlobalSettings()->Settings()->ActivatePindleDeviceSearch()); });
        });
    } else if (cmd.compare(QLatin1String(kCmdRefreshDataTree), Qt::CaseInsensitive) == 0) {
        RefreshDataTree();
    }
}

void TFormMain::BroadcastSignalEvent(const QString& cmd, const TqzSignalArgs& args)
{
    if (cmd.compare(QLatin1String(kCmdTestSignal), Qt::CaseInsensitive) == 0)
        GlobalLogger()->Debug(qz::_("Testsignal: %d Argumente im Hauptformular empfangen"),
            qz::Args(qlonglong(args.size())), objectName());
}

// Looked up at each call instead of being kept, so there is no pointer to go stale. Null when no
// such window is registered or it has another type, which callers have to expect.
TvrkFormLogbook* TFormMain::Logbook() const
{
    return qobject_cast<TvrkFormLogbook*>(ToolWindows()->GetToolWindowByName(QString::fromLatin1(kToolLogbook)));
}
