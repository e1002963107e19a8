/*
 * Edits one list of OBD signals that the editor owns, through a tree for the whole list and an
 * inspector for the focused signal. Both views refer to signals inside the list, so replacing it
 * follows a fixed order: dropList detaches the views and frees the old list, then takeList
 * installs the new one and fills the tree. Changes are reported through notifyChanged, reached
 * from the list's own callback, from an inspector edit or from opening a file. The tool bar
 * commands and the view signals run through qz::guarded with a common context name.
 */
#include "qz/qzApps/gui/qzOBDEditor.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/gui/qzOBDLookupTable.h"
#include "qz/qzApps/gui/qzOBDUtils.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kContext = QStringLiteral("TFormOBDEditor");

// Only decodes the UTF-8 literal; no translation is looked up here.
QString german(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

TFormOBDEditor::TFormOBDEditor(QWidget* parent)
    : TLocalizedForm(parent)
{
    setObjectName(QStringLiteral("FormOBDEditor"));
    setWindowTitle(german(qz::N_("OBD2-Signalliste bearbeiten")));

    // Image list of the tree: the root and the signals use the indexes TqzOBDUtils names.
    for (int i = 0; i <= TqzOBDUtils::RootImageIndex; ++i)
        FImages.append(QIcon());
    // The loop above made the entries 0 to RootImageIndex, so SignalImageIndex must not be larger
    // than RootImageIndex.
    FImages[TqzOBDUtils::SignalImageIndex] = style()->standardIcon(QStyle::SP_FileIcon);
    FImages[TqzOBDUtils::RootImageIndex] = style()->standardIcon(QStyle::SP_DirOpenIcon);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("barOBD"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lay->addWidget(FToolBar);

    // `fn` is captured by value because the connected lambda lives on after the constructor
    // returns.
    auto addCommand = [this](const char* name, const char* text, QStyle::StandardPixmap icon,
                          void (TFormOBDEditor::*fn)()) {
        QAction* a = FToolBar->addAction(style()->standardIcon(icon), german(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, fn] { qz::guarded(kContext, [this, fn] { (this->*fn)(); }); });
        return a;
    };
    addCommand("actOpen", qz::N_("Öffnen"), QStyle::SP_DialogOpenButton, &TFormOBDEditor::OpenConfig);
    addCommand("actSave", qz::N_("Speichern"), QStyle::SP_DialogSaveButton, &TFormOBDEditor::SaveConfig);
    FToolBar->addSeparator();
    addCommand("actAddSignal", qz::N_("Neues Signal hinzufügen"), QStyle::SP_FileDialogNewFolder,
        &TFormOBDEditor::AddNewSignal);
    addCommand("actAddFromList", qz::N_("Signal aus Liste hinzufügen"), QStyle::SP_FileDialogContentsView,
        &TFormOBDEditor::AddSignalsFromList);
    addCommand("actDelete", qz::N_("Löschen"), QStyle::SP_TrashIcon, &TFormOBDEditor::DeleteFocusedSignal);
    FToolBar->addSeparator();
    addCommand("actCollapse", qz::N_("Zusammenklappen"), QStyle::SP_ArrowUp, &TFormOBDEditor::CollapseTree);
    addCommand("actExpand", qz::N_("Aufklappen"), QStyle::SP_ArrowDown, &TFormOBDEditor::ExpandTree);

    auto* split = new QSplitter(Qt::Horizontal, this);
    FTree = new QTreeWidget(split);
    FTree->setObjectName(QStringLiteral("tlOBDSignals"));
    FTree->setHeaderLabels(TqzOBDUtils::TreeColumns());
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTree->setUniformRowHeights(true);
    FInspector = new qz::ObjectInspector(split);
    FInspector->setObjectName(QStringLiteral("inspOBDSignal"));
    FInspector->setErrorContext(kContext);
    split->addWidget(FTree);
    split->addWidget(FInspector);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    split->setSizes({ 600, 300 });
    lay->addWidget(split, 1);

    connect(
        FTree, &QTreeWidget::currentItemChanged, this, [this] { qz::guarded(kContext, [this] { showFocused(); }); });
    connect(FInspector, &qz::PropertyGrid::rowEdited, this,
        [this] { qz::guarded(kContext, [this] { inspectorEdited(); }); });

    // Has to come after the tree and the inspector are created, since dropList and takeList use
    // both. From here on OBDConfig() is not null until a load fails.
    NewOBDConfig();
    resize(900, 480);
}

TFormOBDEditor::~TFormOBDEditor()
{
    // The tree and the inspector (children, freed later) must not point into the freed list.
    dropList();
}

TqzOBDPid* TFormOBDEditor::FocusedPID() const
{
    return TqzOBDUtils::PIDOfNode(FTree->currentItem());
}

// The list goes last: until the inspector and the tree are emptied they still refer to its
// signals. Calling this without a list is harmless.
void TFormOBDEditor::dropList()
{
    FInspector->setObject(nullptr);
    FTree->clear();
    FOBDConfig.reset();
}

// `list` must not be null. Call dropList first if there is a current list, because the assignment
// frees it while the views would still show its signals. The callback may capture `this` since the
// editor owns the list and frees it in its destructor at the latest.
void TFormOBDEditor::takeList(std::unique_ptr<TqzOBDConfigBase> list)
{
    FOBDConfig = std::move(list);
    FOBDConfig->OnChanged = [this](QObject*) { notifyChanged(); };
    fillTree();
    FTree->expandAll();
}

// The null case is handled here because FillTreeList raises an error when it gets no list.
void TFormOBDEditor::fillTree()
{
    if (FOBDConfig)
        TqzOBDUtils::FillTreeList(FOBDConfig.get(), FTree, FImages);
    else
        FTree->clear();
}

// The callback runs before the signal is emitted. Both get the pointer read at the start, so the
// list has to outlive the callback.
void TFormOBDEditor::notifyChanged()
{
    TqzOBDConfigBase* list = FOBDConfig.get();
    if (OnConfigChanged)
        OnConfigChanged(list);
    emit configChanged(list);
}

bool TFormOBDEditor::LoadOBDConfig(const QString& path)
{
    dropList();
    if (!QFileInfo::exists(path))
        return false;
    std::unique_ptr<TqzOBDConfigBase> list;
    try {
        list = TqzOBDConfigBase::LoadFromFile(path);
    } catch (const qz::Exception& e) {
        GlobalLogger()->Error(e.message());
        return false;
    }
    // A loader that returns nothing without raising also counts as a failure, but leaves no log
    // entry.
    if (!list)
        return false;
    takeList(std::move(list));
    return true;
}

bool TFormOBDEditor::LoadOBDConfig(const TqzOBDConfigBase* list)
{
    // A null argument returns before dropList, so the current list stays. The overload for a path
    // differs: a missing file already costs the current list.
    if (!list)
        return false;
    // The copy is taken before the current list goes: the caller may hand the editor's own list.
    const QByteArray text = TqzOBDConfigBase::SaveToBytes(*list);
    dropList();
    std::unique_ptr<TqzOBDConfigBase> copy;
    try {
        // The copy is made by writing the list as text and reading it back, so it holds what the
        // file format carries and shares no signal with the source.
        copy = TqzOBDConfigBase::LoadFromString(QString::fromUtf8(text));
    } catch (const qz::Exception& e) {
        GlobalLogger()->Error(e.message());
        return false;
    }
    if (!copy)
        return false;
    takeList(std::move(copy));
    return true;
}

void TFormOBDEditor::NewOBDConfig()
{
    dropList();
    takeList(std::make_unique<TqzOBDConfigV1>());
}

void TFormOBDEditor::OpenConfig()
{
    const QString path = qz::prompts().openFileName(
        this, qz::_("Öffnen"), {}, qz::_("Travenor OBD2 config file") + QStringLiteral(" (*.xml)"));
    if (path.isEmpty())
        return;
    if (!LoadOBDConfig(path)) {
        qz::prompts().error(this, qz::_("Failed to load OBD2 config!"));
        return;
    }
    // Loading reports nothing by itself, so the open command does it here, once the new list is in
    // place.
    notifyChanged();
}

void TFormOBDEditor::SaveConfig()
{
    const QString path = qz::prompts().saveFileNameWithSuffix(
        this, qz::_("Speichern"), {}, qz::_("Travenor OBD config") + QStringLiteral(" (*.xml)"), QStringLiteral("xml"));
    if (path.isEmpty() || !FOBDConfig)
        return;
    TqzOBDConfigBase::SaveToFile(path, *FOBDConfig);
}

void TFormOBDEditor::AddNewSignal()
{
    if (!FOBDConfig)
        takeList(std::make_unique<TqzOBDConfigV1>());
    // Only a TqzOBDConfigV1 list can gain or lose signals through the commands; with another class
    // the command does nothing.
    if (!qobject_cast<TqzOBDConfigV1*>(FOBDConfig.get()))
        return;
    // The root's state is read before the refill so that a root the user collapsed is not opened
    // again. A tree without a root counts as expanded.
    const QTreeWidgetItem* root = FTree->topLevelItem(0);
    const bool expanded = !root || root->isExpanded();
    FOBDConfig->AddPID(std::make_unique<TqzOBDPid>(uint16_t(1)));
    fillTree();
    if (expanded && FTree->topLevelItem(0))
        FTree->topLevelItem(0)->setExpanded(true);
}

void TFormOBDEditor::DeleteFocusedSignal()
{
    TqzOBDPid* pid = FocusedPID();
    if (!pid || !qobject_cast<TqzOBDConfigV1*>(FOBDConfig.get()))
        return;
    // Nothing may show the signal once it is freed.
    FInspector->setObject(nullptr);
    FTree->clear();
    FOBDConfig->RemovePID(pid);
    fillTree();
    // The tree was cleared above, so its former state is gone and the root is opened in every
    // case.
    if (FTree->topLevelItem(0))
        FTree->topLevelItem(0)->setExpanded(true);
}

void TFormOBDEditor::CollapseTree()
{
    FTree->collapseAll();
}

void TFormOBDEditor::ExpandTree()
{
    FTree->expandAll();
}

void TFormOBDEditor::AddSignalsFromList()
{
    // Declared before the dialog so that it is destroyed after it: the dialog's rows and its
    // selection point at signals of this local list.
    TqzOBDConfigV1 predefined;
    TqzOBDUtils::CreateDefaultOBDSignalList(&predefined);
    TFormOBDLookupTable dialog(this);
    dialog.SetPIDList(&predefined);
    if (ExecLookupTable(dialog)) {
        // Copies are added because the predefined signals die with this function. Numbers already
        // in the list are skipped: with 12 and 13 present, a selection of 13 and 17 adds only 17.
        if (qobject_cast<TqzOBDConfigV1*>(FOBDConfig.get()))
            for (const TqzOBDPid* pid : dialog.SelectedPIDList())
                if (!FOBDConfig->ContainsPID(pid->PID()))
                    FOBDConfig->AddPID(TqzOBDUtils::CopyPID(*pid));
    }
    // Without a list (after a failed load) this raises "Unknown OBD config file!".
    TqzOBDUtils::FillTreeList(FOBDConfig.get(), FTree, FImages);
    // Runs after a cancelled dialog too, so all nodes end up expanded either way.
    FTree->expandAll();
}

bool TFormOBDEditor::ExecLookupTable(TFormOBDLookupTable& dialog)
{
    return dialog.exec() == QDialog::Accepted;
}

void TFormOBDEditor::showFocused()
{
    // The root and an empty focus give null, so the inspector then has no object.
    FInspector->setObject(FocusedPID());
}

void TFormOBDEditor::inspectorEdited()
{
    TqzOBDPid* pid = FocusedPID();
    if (!pid)
        return;
    // Only the focused row is rewritten. A refill through fillTree would replace the nodes and
    // disturb the focus while the inspector is still in its edit.
    TqzOBDUtils::UpdateTreeListRow(FTree->currentItem(), *pid);
    notifyChanged();
}
