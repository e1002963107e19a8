#pragma once

// The OBD2 signal-list editor: the list as a tree (root "OBD-Signals", one node per signal), the
// focused signal in a property inspector, and the commands "Öffnen", "Speichern", "Neues Signal
// hinzufügen", "Löschen", "Zusammenklappen", "Aufklappen" and "Signal aus Liste hinzufügen".
//
// A plain widget: the CAN logger settings form embeds it in its page "OBD2 - Signalliste", and
// without a parent it is a window of its own. The editor always works on a list it owns (a copy of
// the list handed to LoadOBDConfig, or the list of a file); nobody else's list is changed. Every
// edit of that list (a signal added, deleted, taken over from the predefined list, a field changed
// in the inspector, a file opened) fires OnConfigChanged and the signal configChanged, with the
// list as sender; loading through LoadOBDConfig fires neither.
//
// After a failed load the editor has no list and the tree is empty, so nothing of the freed list
// stays reachable; "Neues Signal hinzufügen" or the next load starts a new one.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QIcon>
#include <QList>

#include <functional>
#include <memory>

class QAction;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TFormOBDLookupTable;
class TqzOBDConfigBase;
class TqzOBDPid;

namespace qz {
class ObjectInspector;
}

class TFormOBDEditor : public TLocalizedForm {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormOBDEditor)

public:
    explicit TFormOBDEditor(QWidget* parent = nullptr);
    ~TFormOBDEditor() override;

    // The edited list, owned by the editor; nullptr after a failed load.
    TqzOBDConfigBase* OBDConfig() const { return FOBDConfig.get(); }

    // Frees the current list and loads the file's. False when the file does not exist or does not
    // load (the editor then has no list and an empty tree); the reason of a file that raised is
    // logged.
    bool LoadOBDConfig(const QString& path);
    // Frees the current list and works on a copy of `list` (not kept). False for no list.
    bool LoadOBDConfig(const TqzOBDConfigBase* list);
    // Frees the current list and starts a new empty one (the settings form's bus without a list).
    void NewOBDConfig();

    // After every edit of the list; Sender is the list. It may run inside an edit of the inspector,
    // so a handler must not reload or free the editor's list directly (it posts that instead).
    std::function<void(QObject* Sender)> OnConfigChanged;

    // The commands (also the actions of the tool bar).
    void OpenConfig(); // "Öffnen"
    void SaveConfig(); // "Speichern"
    void AddNewSignal(); // "Neues Signal hinzufügen"
    void DeleteFocusedSignal(); // "Löschen"
    void CollapseTree(); // "Zusammenklappen"
    void ExpandTree(); // "Aufklappen"
    void AddSignalsFromList(); // "Signal aus Liste hinzufügen"

    QTreeWidget* Tree() const { return FTree; }
    qz::ObjectInspector* Inspector() const { return FInspector; }
    QToolBar* ToolBar() const { return FToolBar; }
    // The signal of the focused node; nullptr for the root or no node.
    TqzOBDPid* FocusedPID() const;

signals:
    void configChanged(QObject* sender);

protected:
    // Shows the selection dialog modally; true when it closed with OK. Tests answer it here.
    virtual bool ExecLookupTable(TFormOBDLookupTable& dialog);

private:
    void takeList(std::unique_ptr<TqzOBDConfigBase> list);
    void dropList();
    void fillTree();
    void notifyChanged();
    void showFocused();
    void inspectorEdited();

    std::unique_ptr<TqzOBDConfigBase> FOBDConfig;
    QToolBar* FToolBar;
    QTreeWidget* FTree;
    qz::ObjectInspector* FInspector;
    QList<QIcon> FImages;
};
