/*
 * Lets the user browse configurations in two trees, edit a module through a form page or as JSON,
 * and add, delete, import, export or template modules. LoadConfig hands in the configurations,
 * FillTreeList turns them into nodes, and TreeSelectionChanged leads from a node to its editor
 * page. The module object is the state shared by form and JSON text. Nodes and pages hold plain
 * pointers, so removing modules needs ClearPageArea before and FillTreeList after. FFilling,
 * FLoadingModule and FJsonDetached separate changes made by the code from those of the user.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/qzDlgHalvetConfigWizard.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorJson.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"
#include "qz/qzHalvet/gui/vrkHalvetModuleEditorPages.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"
#include "qz/qzHalvet/qzHalvetUtils.h"

#include <QScopedValueRollback>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedLayout>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The kind tells which type the address under kObjectRole has. The address is stored as void* and
// carries no type of its own.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kObjectRole = Qt::UserRole + 2;
constexpr int kTemplateRole = Qt::UserRole + 3;

enum ImageIndex { imgDynRoot, imgDynModule, imgStatRoot, imgStatModule, imgLog, imgDevice };

QIcon imageOf(const QWidget* w, int index)
{
    QStyle* s = w->style();
    switch (index) {
    case imgDynRoot:
        return s->standardIcon(QStyle::SP_DriveNetIcon);
    case imgDynModule:
        return s->standardIcon(QStyle::SP_FileIcon);
    case imgStatRoot:
        return s->standardIcon(QStyle::SP_DriveHDIcon);
    case imgStatModule:
        return s->standardIcon(QStyle::SP_FileLinkIcon);
    case imgLog:
        return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    default:
        return s->standardIcon(QStyle::SP_ComputerIcon);
    }
}

// The node does not own the object. It keeps the bare address, so the tree must be refilled once
// that object is gone.
QTreeWidgetItem* newNode(QTreeWidgetItem* parent, const QString& text, int kind, void* object, const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(parent, QStringList { text });
    item->setData(0, kKindRole, kind);
    item->setData(0, kObjectRole, QVariant::fromValue(object));
    item->setIcon(0, icon);
    return item;
}

// A null item gives 0, so callers can pass currentItem() or parent() without testing it first.
int kindOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kKindRole).toInt() : 0;
}

// The cast is unchecked: compare kindOf with the expected kind before using the result as a
// particular type. A null item gives null.
template <class T> T* objectOf(const QTreeWidgetItem* item)
{
    return item ? static_cast<T*>(item->data(0, kObjectRole).value<void*>()) : nullptr;
}

// Module M1 of factory F1 becomes "M1 - (F1)". Both values go into a single arg call, so a "%2"
// inside a module name is not taken for a placeholder.
QString moduleNodeText(const THalvetModuleBase& m)
{
    return QStringLiteral("%1 - (%2)").arg(m.ModuleName(), m.Factory());
}

QString fileFilter()
{
    return qz::tr("Halvet Konfig (*.json)");
}

// The QPointer turns null when the widget is deleted elsewhere, for instance by a parent it was
// given later. GetHalvetModuleEditor then builds a new one instead of returning a dead address.
QPointer<TFormHalvetModuleEditorBase> g_editor;

} // namespace

TFormHalvetModuleEditorBase::TFormHalvetModuleEditorBase(QWidget* parent)
    : TLocalizedFormOf<QWidget>(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FWizard = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), qz::tr("Konfigurations-Assistent"));
    bar->addSeparator();
    FExport = bar->addAction(
        style()->standardIcon(QStyle::SP_DialogSaveButton), qz::tr("Halvet Konfiguration in Datei exportieren"));
    FImport = bar->addAction(
        style()->standardIcon(QStyle::SP_DialogOpenButton), qz::tr("Halvet Konfiguration aus Datei importieren"));
    bar->addSeparator();
    FAddModule = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogStart), qz::tr("Halvet Module hinzufügen"));
    FDeleteModule = bar->addAction(style()->standardIcon(QStyle::SP_TrashIcon), qz::tr("Modul löschen"));
    bar->addSeparator();
    FTemplateMenu = new QMenu(qz::tr("Vorlagen: Halvet Modul hinzufügen"), this);
    FTemplateButton = new QToolButton(bar);
    FTemplateButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FTemplateButton->setToolTip(FTemplateMenu->title());
    FTemplateButton->setMenu(FTemplateMenu);
    FTemplateButton->setPopupMode(QToolButton::InstantPopup);
    FTemplateButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(FTemplateButton);
    FCreateTemplate = bar->addAction(
        style()->standardIcon(QStyle::SP_FileDialogListView), qz::tr("Template aus selektiertem Modul erstellen"));
    FCreateTemplate->setToolTip(qz::tr("Vorlage aus selektiertem Modul erstellen"));
    FEditTemplates
        = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), qz::tr("Modul-Vorlagen bearbeiten"));
    lay->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    // The tab order matters: ActiveTree takes index 1 for the static tree and anything else for
    // the dynamic one, and SetNuvoApp shows or hides index 1.
    FConfigTabs = new QTabWidget(split);
    FTreeDyn = NewTree(qz::tr("Halvet - Dynamische Module"));
    FTreeStat = NewTree(qz::tr("Halvet - Statische Module"));
    FConfigTabs->addTab(FTreeDyn, qz::tr("Dynamische Konfig"));
    FConfigTabs->addTab(FTreeStat, qz::tr("Statische Konfig"));

    FPageTabs = new QTabWidget(split);
    FPageTabs->setTabPosition(QTabWidget::South);
    auto* dialogTab = new QWidget(FPageTabs);
    auto* dl = new QVBoxLayout(dialogTab);
    dl->setContentsMargins(2, 2, 2, 2);
    FPageBox = new QGroupBox(qz::tr("Modul-Einstellungen"), dialogTab);
    // The stack shows one page at a time. FEmptyPage is what remains visible while no module or
    // section is open, and EmbedEditorPage adds the real pages on demand.
    FPageStack = new QStackedLayout(FPageBox);
    FEmptyPage = new QWidget(FPageBox);
    FPageStack->addWidget(FEmptyPage);
    dl->addWidget(FPageBox);
    FPageTabs->addTab(dialogTab, qz::tr("Dialog"));
    auto* jsonTab = new QWidget(FPageTabs);
    auto* jl = new QVBoxLayout(jsonTab);
    jl->setContentsMargins(0, 0, 0, 0);
    jl->setSpacing(0);
    FJsonEditor = NewHalvetJsonEditor(jsonTab, false);
    FJsonEditor->setIndentationsUseTabs(true);
    FJsonEditor->setWrapMode(QsciScintilla::WrapWord);
    jl->addWidget(FJsonEditor, 1);
    FJsonStatus = new THalvetJsonStatus(jsonTab);
    jl->addWidget(FJsonStatus);
    FPageTabs->addTab(jsonTab, qz::tr("JSON"));
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setSizes({ 300, 600 });
    lay->addWidget(split, 1);

    for (QTreeWidget* tree : { FTreeDyn, FTreeStat }) {
        // With this policy Qt builds the context menu from the actions added to the tree, so
        // toolbar and context menu share the same QAction objects and their state.
        tree->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* sep = new QAction(tree);
        sep->setSeparator(true);
        tree->addActions({ FAddModule, FCreateTemplate, sep, FDeleteModule });
        connect(tree, &QTreeWidget::currentItemChanged, this,
            qz::guardedSlot(qz::tr("Modul-Editor"), [this](QTreeWidgetItem*, QTreeWidgetItem*) {
                // Clearing and refilling a tree can change the current item as well. Without this
                // test the handler could run in the middle of FillTreeList and follow addresses of
                // modules that are already gone.
                if (!FFilling)
                    TreeSelectionChanged();
            }));
    }
    // Each tree keeps its own current item, so a change of the configuration tab must open the
    // editor for the item of the tree now in front.
    connect(FConfigTabs, &QTabWidget::currentChanged, this,
        qz::guardedSlot(qz::tr("Modul-Editor"), [this](int) { TreeSelectionChanged(); }));
    connect(FPageTabs, &QTabWidget::currentChanged, this,
        qz::guardedSlot(qz::tr("Modul-Editor"), [this](int i) { PageTabChanged(i); }));
    connect(FJsonEditor, &QsciScintilla::textChanged, this, qz::guardedSlot(qz::tr("Modul-Editor"), [this] {
        // The flag is set while the code itself replaces the text. What remains are edits in the
        // JSON tab, and each of them hands the whole text to the module.
        if (!FJsonDetached)
            CheckModul();
    }));
    const auto action = [this](QAction* a, void (TFormHalvetModuleEditorBase::*fn)()) {
        connect(a, &QAction::triggered, this, qz::guardedSlot(a->text(), [this, fn](bool) { (this->*fn)(); }));
    };
    action(FWizard, &TFormHalvetModuleEditorBase::WizardClick);
    action(FExport, &TFormHalvetModuleEditorBase::ExportClick);
    action(FImport, &TFormHalvetModuleEditorBase::ImportClick);
    action(FAddModule, &TFormHalvetModuleEditorBase::AddModuleClick);
    action(FDeleteModule, &TFormHalvetModuleEditorBase::DeleteModuleClick);
    action(FCreateTemplate, &TFormHalvetModuleEditorBase::CreateTemplateClick);
    action(FEditTemplates, &TFormHalvetModuleEditorBase::EditTemplatesClick);

    FPageTabs->setCurrentIndex(0);
    FConfigTabs->setCurrentIndex(0);
    qz::guarded(qz::tr("Modul-Vorlagen"), [this] { UpdateTemlateMenuItem(FTemplateMenu); });
    // The starting state matches an editor without an app: no export, no import and no static tab.
    // SetNuvoApp brings all three back once it gets one.
    FExport->setVisible(false);
    FImport->setVisible(false);
    FConfigTabs->setTabVisible(1, false);
}

// The pointers are merely cleared, not deleted: the configurations, the channel list and the
// parser come from the caller of LoadConfig and are not owned here.
TFormHalvetModuleEditorBase::~TFormHalvetModuleEditorBase()
{
    FDynCfg = nullptr;
    FStatCfg = nullptr;
    FChannelList = nullptr;
    FJsonParser = nullptr;
    FSelectedModule = nullptr;
}

QTreeWidget* TFormHalvetModuleEditorBase::NewTree(const QString& aCaption)
{
    auto* tree = new QTreeWidget(FConfigTabs);
    tree->setColumnCount(1);
    tree->setHeaderLabels({ aCaption });
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tree;
}

void TFormHalvetModuleEditorBase::SetNuvoApp(THalvetAppV2* aApp)
{
    FApp = aApp;
    const bool with = aApp != nullptr;
    FConfigTabs->setTabVisible(1, with);
    FExport->setVisible(with);
    FImport->setVisible(with);
}

// Either configuration may be null, and its tree then stays empty. The pointers are kept, so the
// objects must outlive their use here or be replaced by another LoadConfig call.
void TFormHalvetModuleEditorBase::LoadConfig(THalvetJsonConfigV2* StatCfg, THalvetJsonConfigV2* DynCfg,
    THalvetJsonParserBase* AJsonParser, const THalvetChannelList* AvailableChannelList)
{
    // The configurations may have been read anew: no page may keep a module of before.
    ClearPageArea();
    FStatCfg = StatCfg;
    FDynCfg = DynCfg;
    FJsonParser = AJsonParser;
    FChannelList = AvailableChannelList;
    FillTreeList();
}

// Rebuilds both trees from the configurations. It has to run after each change to a module list
// because the nodes hold module addresses. Afterwards no module counts as selected, even if one
// was before.
void TFormHalvetModuleEditorBase::FillTreeList()
{
    // Must be set before clear(), which can fire currentItemChanged while the old nodes still
    // point to modules that may have been removed.
    FFilling = true;
    FSelectedModule = nullptr;
    for (QTreeWidget* tree : { FTreeStat, FTreeDyn }) {
        tree->setUpdatesEnabled(false);
        tree->clear();
    }
    if (FStatCfg)
        AddConfigToTreeList(qz::tr("Module: Statische Konfig"), FStatCfg, FTreeStat, imgStatRoot, imgStatModule);
    if (FDynCfg)
        AddConfigToTreeList(qz::tr("Module: Dynamische Konfig"), FDynCfg, FTreeDyn, imgDynRoot, imgDynModule);
    for (QTreeWidget* tree : { FTreeStat, FTreeDyn })
        tree->setUpdatesEnabled(true);
    FFilling = false;
}

void TFormHalvetModuleEditorBase::AddConfigToTreeList(
    const QString& AName, THalvetJsonConfigV2* AConfig, QTreeWidget* ATreeList, int RootImageIdx, int ChildImageIdx)
{
    if (!AConfig)
        return;
    // The root carries the configuration itself. GetSelectedConfig reads it from here, and
    // TreeSelectionChanged takes it from a module node's parent.
    auto* root = new QTreeWidgetItem(ATreeList, QStringList { AName });
    root->setData(0, kKindRole, int(nkConfig));
    root->setData(0, kObjectRole, QVariant::fromValue(static_cast<void*>(AConfig)));
    root->setIcon(0, imageOf(this, RootImageIdx));
    if (AConfig->HasLogType())
        newNode(root, qz::tr("Log"), nkLog, AConfig->LogType(), imageOf(this, imgLog));
    if (AConfig->HasDeviceBasedSpecificSection()) {
        auto* sec = AConfig->DeviceBasedSpecificSection();
        newNode(root, sec->SectionName(), nkDeviceSection, sec, imageOf(this, imgDevice));
    }
    // The tree shows the modules by name; the configuration keeps them in their stored order.
    std::vector<THalvetModuleBase*> shown;
    for (const auto& m : AConfig->Modules())
        shown.push_back(m.get());
    // Sorting works on a separate list of pointers, so the order that gets saved is untouched.
    // Being stable, it leaves modules with equal names in their stored order.
    std::stable_sort(shown.begin(), shown.end(),
        [](const auto* a, const auto* b) { return HalvetCompareText(a->ModuleName(), b->ModuleName()) < 0; });
    for (THalvetModuleBase* m : shown)
        newNode(root, moduleNodeText(*m), nkModule, m, imageOf(this, ChildImageIdx));
    ATreeList->expandItem(root);
    ATreeList->expandAll();
}

QTreeWidget* TFormHalvetModuleEditorBase::ActiveTree() const
{
    return FConfigTabs->currentIndex() == 1 ? FTreeStat : FTreeDyn;
}

// The choice depends on the visible tab and not on the selected node, so adding, importing and
// exporting work without a selection. The result is null when the tree has no root, that is, when
// its configuration was not loaded.
THalvetJsonConfigV2* TFormHalvetModuleEditorBase::GetSelectedConfig() const
{
    const QTreeWidget* tree = ActiveTree();
    const QTreeWidgetItem* root = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
    return kindOf(root) == nkConfig ? objectOf<THalvetJsonConfigV2>(root) : nullptr;
}

THalvetModuleBase* TFormHalvetModuleEditorBase::GetSelectedModule() const
{
    const QTreeWidgetItem* item = ActiveTree()->currentItem();
    return kindOf(item) == nkModule ? objectOf<THalvetModuleBase>(item) : nullptr;
}

// Only looks up a page that was already made, while PageOf creates it when needed. A page that has
// been destroyed in the meantime comes back as null.
TFormHalvetModuleEditorBaseTemplate* TFormHalvetModuleEditorBase::Page(const QString& aPageClass) const
{
    const auto it = FPages.find(aPageClass);
    return it == FPages.end() ? nullptr : it->second.data();
}

// Pages are created on first use and then kept under their class name, so modules with the same
// page class share one page and it must be loaded anew for each of them. An unknown class name
// gives null.
TFormHalvetModuleEditorBaseTemplate* TFormHalvetModuleEditorBase::PageOf(const QString& aPageClass)
{
    if (auto* page = Page(aPageClass))
        return page;
    std::unique_ptr<TFormHalvetModuleEditorBaseTemplate> made;
    if (aPageClass == HalvetJsonPageClass()) {
        made = std::make_unique<TFormModuleJsonEditor>(FPageBox);
    } else {
        for (const auto& row : HalvetModuleEditorPageTable())
            if (row.pageClass == aPageClass)
                made = row.make(FPageBox);
    }
    if (!made)
        return nullptr;
    // Hidden at first so that the new child does not appear in the group box before
    // EmbedEditorPage has put it into the stack.
    made->hide();
    auto* page = made.release(); // owned by the shell through the group box
    FPages[aPageClass] = page;
    return page;
}

void TFormHalvetModuleEditorBase::TreeSelectionChanged()
{
    // Reset before anything else, because CheckModul writes the JSON text into this module. For a
    // log or section node it must stay null, or the text could go to the module selected before.
    FSelectedModule = nullptr;
    const QTreeWidgetItem* node = ActiveTree()->currentItem();
    // A root node has no parent, so the last test is true for it and the page shown so far
    // remains.
    if (!node || !objectOf<void>(node) || !objectOf<void>(node->parent()))
        return;
    const int kind = kindOf(node);
    if (kind == nkModule) {
        auto* m = objectOf<THalvetModuleBase>(node);
        FSelectedModule = m;
        // The callback stays on the module after the selection has moved on, and the module can
        // outlive this widget. The QPointer makes a late call do nothing.
        m->OnPropertiesChanged = [guard = QPointer<TFormHalvetModuleEditorBase>(this)](THalvetModuleBase* sender) {
            if (guard)
                guard->ModulePropertiesChanged(sender);
        };
        // Changes reported while a module is being loaded are dropped, so OnModuleEdited does not
        // announce an edit when the user has merely selected something.
        m->OnModified = [guard = QPointer<TFormHalvetModuleEditorBase>(this)](THalvetBaseItem*) {
            if (guard && !guard->FLoadingModule && guard->OnModuleEdited)
                guard->OnModuleEdited();
        };
        if (kindOf(node->parent()) == nkConfig)
            ShowModuleEditorPage(m, objectOf<THalvetJsonConfigV2>(node->parent()));
        return;
    }
    // These nodes are edited through the JSON page placed in the dialog tab, so the tab bar is
    // hidden and the separate JSON tab is not offered for them.
    if (kind == nkLog || kind == nkDeviceSection) {
        ShowEditorTabs(false);
        auto* page = PageOf(HalvetJsonPageClass());
        EmbedEditorPage(page, FPageBox);
        page->LoadModule(objectOf<THalvetBaseItem>(node));
    }
}

// Expects FSelectedModule to be aModule already, as TreeSelectionChanged arranges:
// SetModuleJSONText ends in CheckModul, which works on FSelectedModule and not on the argument.
void TFormHalvetModuleEditorBase::ShowModuleEditorPage(THalvetModuleBase* aModule, THalvetJsonConfigV2* aConfig)
{
    if (!aModule)
        return;
    // Showing the module reads it back from its own text: that is no edit.
    const QScopedValueRollback loading(FLoadingModule, true);
    SetModuleJSONText(aModule->ToJSON());
    // A typed module gets both tabs. If no page is registered for it, the branch below hides them
    // again, since the dialog tab then shows JSON itself.
    if (dynamic_cast<THalvetTypedModuleBase*>(aModule))
        ShowEditorTabs(true);
    const THalvetModuleEditorPageRow* row = FindModuleEditorPage(*aModule);
    TFormHalvetModuleEditorBaseTemplate* page = nullptr;
    if (row) {
        page = PageOf(row->pageClass);
    } else {
        ShowEditorTabs(false);
        page = PageOf(HalvetJsonPageClass());
    }
    EmbedEditorPage(page, FPageBox);
    // Channels and configuration are handed over before LoadModule, so the page already has them
    // when it fills its fields. They are set on each call because the page may have served another
    // configuration before.
    page->SetChannelList(FChannelList);
    page->SetConfig(aConfig, FApp.data());
    page->LoadModule(aModule);
    FPageBox->setTitle(qz::tr("Modul-Einstellungen: %1").arg(aModule->ModuleName()));
}

void TFormHalvetModuleEditorBase::EmbedEditorPage(TFormHalvetModuleEditorBaseTemplate* aPage, QGroupBox* aBox)
{
    // The page may already be in front when two modules share it. There is nothing to swap then,
    // and the caller just loads the new module into it.
    if (!aPage || aPage == FLastFormEditor)
        return;
    aPage->BeforeHide();
    aPage->hide();
    if (aPage->parentWidget() != aBox)
        aPage->setParent(aBox);
    // A page enters the stack once. On later visits it is found there and simply made current
    // again.
    if (FPageStack->indexOf(aPage) < 0)
        FPageStack->addWidget(aPage);
    aPage->BeforeShow();
    FPageStack->setCurrentWidget(aPage);
    aPage->show();
    aPage->raise();
    FLastFormEditor = aPage;
}

void TFormHalvetModuleEditorBase::ShowEditorTabs(bool aShow)
{
    // Setting the index below would otherwise report a tab change, and PageTabChanged would call
    // TreeSelectionChanged, which is usually the method that led here.
    const QSignalBlocker block(FPageTabs);
    // The tab bar goes, the page on "Dialog" stays.
    if (FPageTabs->tabBar()->isHidden() == aShow)
        FPageTabs->tabBar()->setVisible(aShow);
    FPageTabs->setCurrentIndex(0);
}

bool TFormHalvetModuleEditorBase::EditorTabsShown() const
{
    return !FPageTabs->tabBar()->isHidden();
}

// Each switch refreshes the side being opened from the module object. Going to the dialog reloads
// the page with what the JSON text changed, and going to JSON writes the module out again with
// what the page changed.
void TFormHalvetModuleEditorBase::PageTabChanged(int index)
{
    if (index == 0)
        TreeSelectionChanged();
    else if (FSelectedModule) {
        const QScopedValueRollback loading(FLoadingModule, true);
        SetModuleJSONText(FSelectedModule->ToJSON());
    }
}

void TFormHalvetModuleEditorBase::SetModuleJSONText(const QString& aText)
{
    QString text = aText.trimmed();
    try {
        text = THalvetUtils::FormatJsonString(text);
    } catch (const std::exception&) {
        // Shown as it is; the check below turns the status red.
    }
    // The flag keeps setText from triggering CheckModul through textChanged. The explicit call
    // afterwards runs the check exactly once, even when the new text equals the old one.
    FJsonDetached = true;
    FJsonEditor->setText(text);
    FJsonDetached = false;
    CheckModul();
}

// This is more than a check: HalvetItemTakeJson reads the text into the selected module, and its
// result sets the status. Without a selected module the text and the status stay as they are.
void TFormHalvetModuleEditorBase::CheckModul()
{
    if (!FSelectedModule)
        return;
    if (HalvetItemTakeJson(*FSelectedModule, FJsonEditor->text()))
        FJsonStatus->SetState(true, HalvetJsonOkText());
    else
        FJsonStatus->SetState(false, HalvetJsonInvalidText());
}

// Modules visited earlier keep their callback, so the sender need not be the one selected now.
// Comparing addresses prevents another module's change from relabelling the current node.
void TFormHalvetModuleEditorBase::ModulePropertiesChanged(THalvetModuleBase* aSender)
{
    QTreeWidgetItem* node = ActiveTree()->currentItem();
    if (kindOf(node) != nkModule || objectOf<THalvetModuleBase>(node) != aSender)
        return;
    UpdateSelectedNodeText();
}

void TFormHalvetModuleEditorBase::UpdateSelectedNodeText()
{
    QTreeWidgetItem* node = ActiveTree()->currentItem();
    if (kindOf(node) == nkModule)
        node->setText(0, objectOf<THalvetModuleBase>(node)->ModuleName());
}

// Makes the editor let go of its modules. It must run while they still exist, so DeleteModule,
// ImportClick and WizardClick call it before they touch the module list.
void TFormHalvetModuleEditorBase::ClearPageArea()
{
    FSelectedModule = nullptr;
    // All pages made so far are emptied, not just the visible one, because a hidden page still
    // holds the module it showed last.
    for (const auto& [cls, page] : FPages)
        if (page)
            page->LoadModule(nullptr);
    FPageStack->setCurrentWidget(FEmptyPage);
    if (FLastFormEditor)
        FLastFormEditor->hide();
    // Without this reset EmbedEditorPage would take the same page for still shown and return
    // early, leaving the empty page in front.
    FLastFormEditor = nullptr;
    FJsonDetached = true;
    FJsonEditor->setText(QString());
    FJsonDetached = false;
    // The text was cleared with the check switched off, so the status is set by hand. An empty
    // editor shows no error.
    FJsonStatus->SetState(true, QString());
    FPageBox->setTitle(qz::tr("Modul-Einstellungen"));
}

void TFormHalvetModuleEditorBase::LogSingleInstanceRefusal(const THalvetModuleBase& aModule)
{
    GlobalLogger()->Error(qz::tr("Eine \"%1\" Instanz ist bereits in Konfig enthalten! Eine weitere Instanz darf "
                                 "nicht hinzugefügt werden.")
                              .arg(aModule.Factory()));
}

void TFormHalvetModuleEditorBase::AddModuleClick()
{
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg) {
        qz::prompts().warning(this, qz::tr("Bitte einen Konfigurations-Typ auswählen (statisch oder dynamisch)!"));
        return;
    }
    THalvetModulClassInfoArray records;
    if (!ShowAddModuleDialog(FApp.data(), records, this))
        return;
    for (const THalvetModulClassInfo* info : records) {
        // An entry without a creator function cannot be built and is skipped, while the rest of
        // the selection is still added.
        if (!info->Classtype())
            continue;
        std::unique_ptr<THalvetModuleBase> m = info->Classtype()(info->ModuleName(), info->FactoryName());
        // AddNewModul gets the pointer by reference. If it refuses and m still holds the module,
        // the factory name for the log entry is read from it.
        if (cfg->AddNewModul(m))
            FillTreeList();
        else if (m)
            LogSingleInstanceRefusal(*m);
    }
}

void TFormHalvetModuleEditorBase::DeleteModuleClick()
{
    THalvetModuleBase* m = GetSelectedModule();
    if (!m)
        return;
    if (!qz::prompts().confirm(this, qz::tr("Wollen Sie wirklich das Modul \"%1\" löschen?").arg(m->ModuleName())))
        return;
    DeleteModule(m);
}

void TFormHalvetModuleEditorBase::DeleteModule(THalvetModuleBase* aModule)
{
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg)
        return;
    auto& list = cfg->Modules();
    // The module is found by address and not by name, so of two modules with the same name the
    // intended one is removed. If the address is not in the active configuration, nothing changes.
    const auto it = std::find_if(list.begin(), list.end(), [aModule](const auto& p) { return p.get() == aModule; });
    if (it == list.end())
        return;
    // The order is fixed: pages and FSelectedModule let go first, then the entry is erased, then
    // the tree drops the node that still holds the old address.
    ClearPageArea();
    list.erase(it);
    FillTreeList();
}

// Reads the stored templates again and rebuilds the menu from them, so it is called after each
// step that may have changed the templates. A null menu is ignored.
void TFormHalvetModuleEditorBase::UpdateTemlateMenuItem(QMenu* aMenu)
{
    if (!aMenu)
        return;
    aMenu->clear();
    THalvetTemplateManager& store = GetHalvetTemplateManager();
    store.LoadTemplateList();
    bool first = true;
    for (const auto& t : store.TemplateList) {
        if (first)
            aMenu->addSeparator();
        first = false;
        QAction* a = aMenu->addAction(t->Name);
        a->setData(t->Name);
        a->setProperty("halvetTemplate", true);
        // The action captures a copy of the name and not the template item, because the next
        // LoadTemplateList may replace the items. AddModuleFromTemplate looks the item up again by
        // this name.
        const QString name = t->Name;
        connect(a, &QAction::triggered, this,
            qz::guardedSlot(FTemplateMenu->title(), [this, name](bool) { AddModuleFromTemplate(name); }));
    }
}

void TFormHalvetModuleEditorBase::AddModuleFromTemplate(const QString& aTemplateName)
{
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg || !FJsonParser)
        return;
    const THalvetConfigTempalteItem* item = nullptr;
    // The loop runs to the end, so among templates with the same name the last one is taken.
    for (const auto& t : GetHalvetTemplateManager().TemplateList)
        if (t->Name == aTemplateName)
            item = t.get();
    if (!item)
        return;
    QString factory, module;
    // The two fields are tested before parsing so that a template lacking them gets a message of
    // its own. When the parser returns no module later on, the method ends silently.
    if (!THalvetUtils::GetInfosFromModulJson(item->JsonStr, factory, module)) {
        qz::prompts().error(
            this, qz::tr("Die Felder \"module\" und/oder \"factory\" konnten nicht ausgelesen werden!"));
        return;
    }
    std::unique_ptr<THalvetModuleBase> m = FJsonParser->CreateModuleObjectFromJson(item->JsonStr);
    if (!m)
        return;
    if (cfg->AddNewModul(m))
        FillTreeList();
    else
        LogSingleInstanceRefusal(*m);
}

void TFormHalvetModuleEditorBase::CreateTemplateClick()
{
    THalvetModuleBase* m = GetSelectedModule();
    if (!m)
        return;
    // The module's own name is the proposal in the input dialog, and the same variable then names
    // the template.
    QString name = m->ModuleName();
    if (!qz::prompts().inputText(this, qz::tr("Modul-Template erstellen"), qz::tr("Name des Modul-Templates:"), name))
        return;
    if (GetHalvetTemplateManager().AddTemplate(name, QString(), m->Factory(), m->ToJSON()))
        UpdateTemlateMenuItem(FTemplateMenu);
    else
        GlobalLogger()->Error(qz::tr("Modul-Template konnte nicht erstellt werden."));
}

void TFormHalvetModuleEditorBase::EditTemplatesClick()
{
    // The menu is rebuilt however the template editor was closed, since templates may have been
    // changed in it before that.
    ShowTemplateEditor(this);
    UpdateTemlateMenuItem(FTemplateMenu);
}

// The name follows from the content and not from the tab: for serial number 123, a module named
// scpi in any letter case gives "123_halvet.json", otherwise "123_halvet_dynamic.json". Without an
// app or a device the proposal is empty.
QString TFormHalvetModuleEditorBase::ExportFileProposal(const THalvetJsonConfigV2& aConfig) const
{
    const THalvetAppV2* app = FApp.data();
    if (!app || !app->Device())
        return QString();
    bool scpi = false;
    for (const auto& m : aConfig.Modules())
        scpi = scpi || m->ModuleName().compare(QLatin1String("scpi"), Qt::CaseInsensitive) == 0;
    return app->Device()->Serialnumber()
        + (scpi ? QStringLiteral("_halvet.json") : QStringLiteral("_halvet_dynamic.json"));
}

void TFormHalvetModuleEditorBase::ExportClick()
{
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg) {
        qz::prompts().warning(this, qz::tr("Bitte einen Konfigurations-Typ auswählen (statisch oder dynamisch)!"));
        return;
    }
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, FExport->text(), ExportFileProposal(*cfg), fileFilter(), QStringLiteral("json"));
    if (path.isEmpty())
        return;
    THalvetUtils::SaveConfigToFile(cfg->ToJSON(), path);
}

void TFormHalvetModuleEditorBase::ImportClick()
{
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg) {
        qz::prompts().warning(this, qz::tr("Bitte einen Konfigurations-Typ auswählen (statisch oder dynamisch)!"));
        return;
    }
    const QString path = qz::prompts().openFileName(this, FImport->text(), QString(), fileFilter());
    if (path.isEmpty())
        return;
    QString text;
    if (!THalvetUtils::LoadConfigFromFile(path, text)) {
        qz::prompts().error(this, qz::tr("Die Datei \"%1\" konnte nicht gelesen werden.").arg(path));
        return;
    }
    const auto parser = THalvetJsonParserFactory::CreateParser(2);
    // The parser reads into a copy: the configuration changes only when the whole text reads, so
    // its modules stay valid until then.
    auto copy = cfg->CloneWithoutModules();
    bool ok = false;
    QString reason;
    // Failure can come as false or as an exception. Both lead to the same message, and an
    // exception adds its text as a second line.
    try {
        ok = parser->ParseHalvetJsonConfig(text, *copy);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!ok) {
        QString message = qz::tr("Die Datei \"%1\" enthält keine gültige Halvet Konfiguration.").arg(path);
        if (!reason.isEmpty())
            message += QLatin1Char('\n') + reason;
        qz::prompts().error(this, message);
        return;
    }
    // The pages must let go before TakeOver replaces the content. The configuration object itself
    // stays the same, so FDynCfg, FStatCfg and the caller's pointer remain usable.
    ClearPageArea();
    cfg->TakeOver(*copy);
    FillTreeList();
}

void TFormHalvetModuleEditorBase::WizardClick()
{
    TFormConfigWizard wizard(this);
    if (wizard.exec() != QDialog::Accepted)
        return;
    THalvetJsonConfigV2* cfg = GetSelectedConfig();
    if (!cfg)
        return;
    // Nothing is removed until the wizard has been accepted and a configuration is there. The
    // wizard then replaces the plugins and modules instead of adding to them, so the pages have to
    // be emptied first.
    ClearPageArea();
    cfg->Plugins().clear();
    cfg->Modules().clear();
    for (const THalvetModulClassInfo* info : wizard.SelectedModules()) {
        if (!info->Classtype())
            continue;
        std::unique_ptr<THalvetModuleBase> m = info->Classtype()(info->ModuleName(), info->FactoryName());
        (void)cfg->AddNewModul(m);
    }
    FillTreeList();
}

// Creates the shared editor on the first call and returns the same one until it is deleted. It
// starts without a parent, so a caller may place it in its own window.
TFormHalvetModuleEditorBase* GetHalvetModuleEditor()
{
    if (!g_editor)
        g_editor = new TFormHalvetModuleEditorBase(nullptr);
    return g_editor.data();
}

// Does nothing when no editor exists, so it can be called more than once. A later
// GetHalvetModuleEditor call starts with a new, empty editor that needs SetNuvoApp and LoadConfig
// again.
void FreeHalvetModuleEditor()
{
    if (g_editor) {
        g_editor->close();
        delete g_editor.data();
    }
    g_editor = nullptr;
}
