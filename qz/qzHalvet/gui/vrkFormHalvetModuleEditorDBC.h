#pragma once

// The page of the dbc module: its settings in one grid, the CAN data source chosen from the
// configuration's fast message dispatchers, and its DBC text edited in the DBC configuration dialog.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class THalvetModuleDBCV2;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorDBC : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorDBC)

public:
    explicit TFormHalvetModuleEditorDBC(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;
    // The "Fmd" row's chooser.
    void ChooseDispatcher();
    // "DBC-Inhalt anzeigen".
    void ShowDbcContent();

    qz::PropertyGrid* Grid() const { return FGrid; }
    THalvetModuleDBCV2* Module() const { return FModule; }

private:
    THalvetModuleDBCV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
};
