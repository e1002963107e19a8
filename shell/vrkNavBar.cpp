/*
 * Holds named groups as pages of a tool box and turns page switches and tree focus changes into
 * two callbacks. A switch, whether made by the user or by SetActiveGroup, ends in
 * groupIndexChanged, which updates FActive before it raises OnGroupChanged. A focus change is only
 * noted in FPendingTree and starts the timer; FlushFocusChange reports it later. Pages are added
 * and removed with the tool box's signals blocked, so that this upkeep is not taken for a switch.
 */
#include "shell/vrkNavBar.h"

#include "base/qzException.h"
#include "shell/vrkShellConsts.h"

#include <QHeaderView>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>

TvrkNavBar::TvrkNavBar(QWidget* parent)
    : QWidget(parent)
    , FToolBox(new QToolBox(this))
{
    setObjectName(QStringLiteral("navBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FToolBox);
    FFocusTimer.setSingleShot(true);
    FFocusTimer.setInterval(qz::shell::kNavFocusDelayMs);
    connect(&FFocusTimer, &QTimer::timeout, this, [this] { FlushFocusChange(); });
    connect(FToolBox, &QToolBox::currentChanged, this, [this](int i) { groupIndexChanged(i); });
}

TvrkNavBar::~TvrkNavBar()
{
    // Silences the timer and both callbacks before the members go; the child widgets are destroyed
    // last, in the QWidget destructor.
    FFocusTimer.stop();
    OnFocusedNodeChanged = nullptr;
    OnGroupChanged = nullptr;
}

QTreeWidget* TvrkNavBar::makeTree(QWidget* page)
{
    auto* tree = new QTreeWidget(page); // owned by the page
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows may differ in height, as device captions span several lines.
    tree->setUniformRowHeights(false);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree] {
        FPendingTree = tree;
        // Starting a running timer restarts it: with a delay of 1000 ms, changes at 0, 400 and 700
        // ms give one report at 1700 ms.
        FFocusTimer.start();
    });
    return tree;
}

// The returned reference points into FGroups, so a later AddGroup may invalidate it when the
// vector grows. The same holds for pointers from FindGroup and GroupOfTree.
TvrkNavBar::Group& TvrkNavBar::AddGroup(
    const QString& name, const QString& caption, bool visible, QToolBar* toolBar, bool withTree)
{
    Group g;
    g.name = name;
    g.caption = caption;
    g.visible = visible;
    g.page = new QWidget(this); // owned by the bar, later by the tool box
    g.page->setObjectName(name);
    auto* layout = new QVBoxLayout(g.page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (toolBar) {
        toolBar->setParent(g.page);
        toolBar->setIconSize(QSize(16, 16));
        layout->addWidget(toolBar);
        g.toolBar = toolBar;
    }
    if (withTree) {
        g.tree = makeTree(g.page);
        g.tree->setObjectName(QStringLiteral("tree") + name.mid(5)); // groupDevices -> treeDevices
        layout->addWidget(g.tree);
    } else {
        layout->addStretch();
    }
    if (visible) {
        // The first page added becomes current and would signal a change before its group is in
        // FGroups.
        const QSignalBlocker block(FToolBox);
        FToolBox->addItem(g.page, caption);
    } else {
        g.page->hide();
    }
    FGroups.push_back(g);
    // The first visible group becomes active without a call of OnGroupChanged.
    if (FActive.isEmpty() && visible)
        FActive = name;
    return FGroups.back();
}

TvrkNavBar::Group* TvrkNavBar::FindGroup(const QString& name)
{
    for (Group& g : FGroups)
        if (g.name == name)
            return &g;
    return nullptr;
}

TvrkNavBar::Group* TvrkNavBar::GroupOfTree(const QWidget* tree)
{
    for (Group& g : FGroups)
        if (g.tree && g.tree == tree)
            return &g;
    return nullptr;
}

QString TvrkNavBar::ActiveGroup() const
{
    return FActive;
}

void TvrkNavBar::SetActiveGroup(const QString& name)
{
    Group* target = FindGroup(name);
    if (!target || name == FActive)
        return;
    if (!target->visible) {
        // A hidden group is entered by code only: it becomes a page while active.
        if (FToolBox->indexOf(target->page) < 0) {
            const QSignalBlocker block(FToolBox);
            FToolBox->addItem(target->page, target->caption);
        }
    }
    const int index = FToolBox->indexOf(target->page);
    // The tool box does not signal when the index stays the same, for instance when the page was
    // just added to an empty tool box under the blocker. The switch is then handled directly.
    if (FToolBox->currentIndex() == index)
        groupIndexChanged(index);
    else
        FToolBox->setCurrentIndex(index);
}

void TvrkNavBar::groupIndexChanged(int index)
{
    QWidget* page = FToolBox->widget(index);
    Group* entered = nullptr;
    // Matched by page, not by index, because hidden groups have no page in the tool box: with the
    // second of three groups hidden, the third is page 1 but FGroups[2].
    for (Group& g : FGroups)
        if (g.page == page)
            entered = &g;
    if (!entered || entered->name == FActive)
        return;
    Group* left = FindGroup(FActive);
    FActive = entered->name;
    // A hidden group left stops being a page.
    if (left && !left->visible) {
        const QSignalBlocker block(FToolBox);
        // removeItem does not delete the page, so the group can be entered again later.
        FToolBox->removeItem(FToolBox->indexOf(left->page));
        left->page->hide();
    }
    if (OnGroupChanged)
        OnGroupChanged(left, entered);
}

void TvrkNavBar::FlushFocusChange()
{
    FFocusTimer.stop();
    QTreeWidget* tree = FPendingTree;
    // Cleared before the callback, so a focus change made inside it stays pending as a new one.
    FPendingTree = nullptr;
    if (tree && OnFocusedNodeChanged)
        OnFocusedNodeChanged(tree);
}
