#pragma once

// The page of the uptime module: the list of triggers (input, counter output, offset and the
// condition on the input) and the module's two intervals.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class QAction;
class QTableWidget;
class THalvetModuleUptimeSettingsV2;
class THalvetUptimeTriggerChannel;
namespace qz {
class PropertyGrid;
}

class TFormModuleEditorUptime : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormModuleEditorUptime)

public:
    enum Column { colInput = 0, colOutput, colOffset, colCondition, colValue };

    explicit TFormModuleEditorUptime(QWidget* parent = nullptr);
    ~TFormModuleEditorUptime() override;

    // False unless the item is an uptime module and the page has an app.
    bool LoadModule(THalvetBaseItem* AModule) override;

    qz::PropertyGrid* Grid() const { return FGrid; }
    QTableWidget* TriggerList() const { return FList; }
    QAction* AddAction() const { return FAdd; }
    QAction* DeleteAction() const { return FDelete; }
    THalvetModuleUptimeSettingsV2* Module() const { return FModule; }
    // Opens the signal selection for the trigger of the focused row.
    void ChooseInputSignal();

private:
    void FillList();
    THalvetUptimeTriggerChannel* FocusedTrigger() const;
    void Changed();

    THalvetModuleUptimeSettingsV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
    QTableWidget* FList;
    QAction* FAdd;
    QAction* FDelete;
};
