#pragma once

// The page of the event counter module: the polling interval, the counters as a tree of bool and
// threshold channels with the selected channel's properties, and the reset of every counter of
// the running module.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class THalvetModuleEventCounterSettingsV2;
class THvEventCounterChannel;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorEventCounter : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorEventCounter)

public:
    explicit TFormHalvetModuleEditorEventCounter(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorEventCounter() override;

    bool LoadModule(THalvetBaseItem* AModule) override;
    void SetResetEnabledForApp();

    qz::PropertyGrid* Grid() const { return FGrid; }
    qz::PropertyGrid* ChannelGrid() const { return FChannelGrid; }
    QTreeWidget* Tree() const { return FTree; }
    QAction* AddBoolAction() const { return FAddBool; }
    QAction* AddThresholdAction() const { return FAddThreshold; }
    QAction* DeleteAction() const { return FDelete; }
    QAction* ResetAction() const { return FReset; }
    THvEventCounterChannel* SelectedChannel() const { return FSelected; }

    // Resets every counter of the running module through its "reset" function.
    void ResetAllCounters();

private:
    void FillTree();
    QTreeWidgetItem* AddNode(THvEventCounterChannel* c);
    void RefreshNode(THvEventCounterChannel* c);
    void Select(THvEventCounterChannel* c);
    void ChannelChanged();
    void ChooseInput();

    THalvetModuleEventCounterSettingsV2* FModule = nullptr; // not owned
    THvEventCounterChannel* FSelected = nullptr; // owned by the module
    qz::PropertyGrid* FGrid;
    qz::PropertyGrid* FChannelGrid;
    QTreeWidget* FTree;
    QTreeWidgetItem* FBoolRoot;
    QTreeWidgetItem* FThresholdRoot;
    QAction* FAddBool;
    QAction* FAddThreshold;
    QAction* FDelete;
    QAction* FReset;
};
