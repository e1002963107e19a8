#pragma once

// The navigation bar at the left of the main window: one group per tree ("Internet", "Geräte",
// "Daten"; "Apps", "Messung" and "Extras" are kept hidden), each with an optional toolbar above
// its tree, shown as the pages of a QToolBox. The trees are read only and report a change of the
// focused node only after the focus has rested (1000 ms by default), so moving through a tree by
// keyboard does not open each passed document. Changing the group tells the builders: the one
// left remembers its node, the one entered focuses it again.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QToolBar;
class QToolBox;
class QTreeWidget;
class QTreeWidgetItem;

class TvrkNavBar : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString name;
        QString caption;
        bool visible = true;
        QWidget* page = nullptr; // owned (child of the bar or of the tool box)
        QToolBar* toolBar = nullptr; // in the page; may be null
        QTreeWidget* tree = nullptr; // in the page; may be null
    };

    explicit TvrkNavBar(QWidget* parent = nullptr);
    ~TvrkNavBar() override;

    // Adds a group with a page holding the toolbar (may be null) and a tree (when withTree).
    Group& AddGroup(const QString& name, const QString& caption, bool visible, QToolBar* toolBar, bool withTree);
    const std::vector<Group>& Groups() const { return FGroups; }
    Group* FindGroup(const QString& name);
    // The group whose tree this is; null for another widget.
    Group* GroupOfTree(const QWidget* tree);

    // Makes a group active (a hidden group is shown as the only page meanwhile: for the hidden
    // document groups, which only code opens).
    void SetActiveGroup(const QString& name);
    QString ActiveGroup() const;

    void SetFocusDelay(int ms) { FFocusTimer.setInterval(ms); }
    int FocusDelay() const { return FFocusTimer.interval(); }
    QToolBox* ToolBox() const { return FToolBox; }

    // Raised once the focus of a tree has rested (sender: the tree).
    std::function<void(QTreeWidget* tree)> OnFocusedNodeChanged;
    // Raised when the active group changes: the group left (may be null), then the group entered.
    std::function<void(Group* left, Group* entered)> OnGroupChanged;

    // Reports the pending focus change at once (tests, and group changes).
    void FlushFocusChange();

private:
    void groupIndexChanged(int index);
    QTreeWidget* makeTree(QWidget* page);

    QToolBox* FToolBox; // owned (child)
    std::vector<Group> FGroups;
    QString FActive;
    QTimer FFocusTimer;
    QTreeWidget* FPendingTree = nullptr; // not owned
};
