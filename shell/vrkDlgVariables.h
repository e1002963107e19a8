#pragma once

// The chooser of a measurement variable: every variable of the process as a tree of its namespace
// parts, with the variables as leaves. Each level keeps a hash of its children by name in lower
// case, so that tens of thousands of variables fill the tree without a search per node.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QHash>

#include <unordered_map>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TqzVarList;

namespace qz::shell {

class TFormSelectVar : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormSelectVar(QWidget* parent = nullptr);
    ~TFormSelectVar() override;

    // The list shown (default: the process-wide list of variables). Setting it fills the tree.
    TqzVarList* VarList() const { return FVarList; }
    void SetVarList(TqzVarList* list);

    // Fills the tree from the list, sorted by name.
    void FillTree();
    // Focuses the variable of that full name and brings it into view; false (and nothing
    // focused) when the tree has no such variable.
    bool FocusName(const QString& fullName);
    // The full name of the focused node when it is a variable; empty otherwise.
    QString Result() const;
    static bool IsVariable(const QTreeWidgetItem* node);

    QTreeWidget* treeVar() const { return FTree; }
    QPushButton* btnOk() const { return FOk; }

private:
    using Level = QHash<QString, QTreeWidgetItem*>;
    Level& Children(QTreeWidgetItem* node);
    static QStringList PathOf(const QString& fullName);
    void UpdateOk();

    TqzVarList* FVarList;
    QTreeWidget* FTree;
    QPushButton* FOk;
    Level FTop;
    std::unordered_map<QTreeWidgetItem*, Level> FLevels;
};

// Shows the chooser with the variable `Name` focused; on OK Name becomes the focused variable's
// full name. True when the dialog closed with OK.
bool ShowSelectVariableDialog(QWidget* parent, QString& Name);

} // namespace qz::shell
