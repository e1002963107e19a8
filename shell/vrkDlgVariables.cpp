/*
 * Lets the user pick one variable from a tree built out of the dotted parts of the variables' full
 * names. FillTree creates the nodes and, beside them, the lookup levels that FocusName later
 * walks; Result goes the other way and joins the node texts back into a full name. The constructor
 * leaves the tree empty, so FillTree or SetVarList has to run before a name can be focused. OK is
 * enabled only while a leaf is the current node.
 */
#include "shell/vrkDlgVariables.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "qz/qzData/qzVarList.h"
#include "qz/qzData/qzVariable.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qz::shell {

namespace {
constexpr int kColName = 0;
constexpr int kColComment = 3;
} // namespace

TFormSelectVar::TFormSelectVar(QWidget* parent)
    : qz::TLocalizedFormOf<QDialog>(parent)
    , FVarList(GetGlobalVarList())
    , FTree(new QTreeWidget(this))
    , FOk(new QPushButton(QString::fromUtf8(qz::N_("Ok")), this))
{
    setObjectName(QStringLiteral("FormSelectVar"));
    setWindowTitle(QString::fromUtf8(qz::N_("Variablen")));
    resize(760, 520);

    FTree->setObjectName(QStringLiteral("treeVar"));
    FTree->setColumnCount(4);
    FTree->setHeaderLabels({ QString::fromUtf8(qz::N_("Variable")), QString::fromUtf8(qz::N_("Typ")),
        QString::fromUtf8(qz::N_("Wert")), QString::fromUtf8(qz::N_("Kommentar")) });
    FTree->setColumnHidden(kColComment, true);
    FTree->setColumnWidth(kColName, 260);
    FTree->setUniformRowHeights(true);
    // The curve area is part of the chooser's layout; nothing is drawn into it.
    auto* curve = new QFrame(this);
    curve->setObjectName(QStringLiteral("Curve"));
    curve->setFrameShape(QFrame::StyledPanel);
    curve->setAutoFillBackground(true);
    curve->setBackgroundRole(QPalette::Base);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(FTree);
    split->addWidget(curve);
    split->setSizes({ 430, 330 });

    FOk->setObjectName(QStringLiteral("btnOk"));
    FOk->setDefault(true);
    FOk->setEnabled(false);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    // A double click closes the dialog only on a leaf that is also the current node, because
    // Result reads the current node and not the clicked one.
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (IsVariable(item) && item == FTree->currentItem() && !Result().isEmpty())
            accept();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
}

TFormSelectVar::~TFormSelectVar() = default;

void TFormSelectVar::SetVarList(TqzVarList* list)
{
    // Only the pointer is kept, and the destructor does not delete the list; it must be alive
    // whenever FillTree runs.
    FVarList = list;
    FillTree();
}

bool TFormSelectVar::IsVariable(const QTreeWidgetItem* node)
{
    // FillTree creates a folder only on the way to a variable below it, so a folder has at least
    // one child and a node without children is a variable.
    return node && node->childCount() == 0;
}

TFormSelectVar::Level& TFormSelectVar::Children(QTreeWidgetItem* node)
{
    // A null node stands for the root above the top items. For a node without a level an empty one
    // is created, so callers need no test for a missing entry.
    return node ? FLevels[node] : FTop;
}

// Namespace parts come first and the variable's own name last: namespace parts A and B with the
// name x give A, B, x. Exceptions from parsing pass through, and both callers catch them.
QStringList TFormSelectVar::PathOf(const QString& fullName)
{
    QString ns;
    QString name;
    TqzVariableBase::ParseVariableName(fullName, ns, name);
    QStringList path;
    if (!ns.isEmpty())
        TqzVariableBase::ParseNamespace(ns, path);
    path << name;
    return path;
}

void TFormSelectVar::FillTree()
{
    FTree->setUpdatesEnabled(false);
    // Clearing the tree deletes its items. The levels hold plain pointers to them and must be
    // emptied along with it, or later lookups would return dangling nodes.
    FTree->clear();
    FTop.clear();
    FLevels.clear();
    QStyle* style = QApplication::style();
    const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
    const QIcon leaf = style->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem*> topItems;
    const int count = FVarList ? FVarList->Count() : 0;
    for (int i = 0; i < count; ++i) {
        QStringList path;
        try {
            path = PathOf(FVarList->Items(i)->FullName());
        } catch (const qz::Exception& e) {
            // A name that cannot be taken apart cannot be chosen either; the others still show.
            GlobalLogger()->Warning(qz::exceptionMessage(e));
            continue;
        }
        // Walks down from the root, creating only the nodes that do not exist yet: after A.B.x,
        // the name A.B.y reuses A and B and adds just the leaf y.
        QTreeWidgetItem* node = nullptr;
        for (int p = 0; p < path.size(); ++p) {
            Level& level = Children(node);
            // The key is in lower case, but the node shows the spelling of the first variable that
            // created it. Parts that differ only in case share one node.
            const QString key = path[p].toLower();
            // A reference into the hash: a new key yields a null pointer, and the assignment below
            // also stores the new item in the level.
            QTreeWidgetItem*& child = level[key];
            if (!child) {
                child = new QTreeWidgetItem;
                child->setText(kColName, path[p]);
                child->setIcon(kColName, p == path.size() - 1 ? leaf : folder);
                if (node)
                    node->addChild(child);
                else
                    topItems << child;
            }
            node = child;
        }
    }
    // The subtrees are built outside the tree and inserted in a single call, then sorted once,
    // instead of updating the view for each node.
    FTree->addTopLevelItems(topItems);
    FTree->sortItems(kColName, Qt::AscendingOrder);
    FTree->setUpdatesEnabled(true);
    UpdateOk();
}

bool TFormSelectVar::FocusName(const QString& fullName)
{
    QTreeWidgetItem* node = nullptr;
    QStringList path;
    try {
        path = PathOf(fullName);
    } catch (const qz::Exception&) {
        path.clear(); // a name that cannot be read names no variable
    }
    // Follows the name one level per part, with the same lower-case keys as FillTree, so the case
    // of the given name does not matter.
    for (const QString& part : path) {
        const Level& level = Children(node);
        const auto it = level.constFind(part.toLower());
        if (it == level.constEnd()) {
            node = nullptr;
            break;
        }
        node = it.value();
    }
    // PathOf appends the name part even when it is empty, so an empty full name is ruled out here
    // explicitly.
    if (fullName.isEmpty() || path.isEmpty())
        node = nullptr;
    // A null node clears the current item, so an earlier choice does not survive a failed search.
    FTree->setCurrentItem(node);
    if (node)
        FTree->scrollToItem(node);
    UpdateOk();
    return node != nullptr;
}

QString TFormSelectVar::Result() const
{
    const QTreeWidgetItem* node = FTree->currentItem();
    if (!IsVariable(node))
        return {};
    QStringList ns;
    // Climbing from the leaf meets the innermost part first, hence the prepend: x below B below A
    // gives the namespace A.B.
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ns.prepend(p->text(kColName));
    return TqzVariableBase::FullnameFrom(node->text(kColName), ns.join(QLatin1Char('.')));
}

void TFormSelectVar::UpdateOk()
{
    FOk->setEnabled(IsVariable(FTree->currentItem()));
}

bool ShowSelectVariableDialog(QWidget* parent, QString& Name)
{
    auto dialog = qz::makeForm<TFormSelectVar>(parent);
    dialog->FillTree();
    // Needs the levels that FillTree has just built; before that no name would be found.
    dialog->FocusName(Name);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    Name = dialog->Result();
    return true;
}

} // namespace qz::shell
