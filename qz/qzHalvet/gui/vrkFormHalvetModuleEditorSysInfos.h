#pragma once

// The page of the systeminfos module: its settings and its eight sections in one property grid
// (only "Hardware" opens expanded); the meta data pairs are edited in the key/value list dialog.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class THalvetModuleSystemInfosV2;
class THalvetSystemInfosSection;
namespace qz {
class PropertyGrid;
}

class TFormModuleEditorSysInfos : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormModuleEditorSysInfos)

public:
    explicit TFormModuleEditorSysInfos(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;

    // "Alles aufklappen" and "Alles zusammenklappen".
    void ExpandAll();
    void CollapseAll();

    qz::PropertyGrid* Grid() const { return FGrid; }
    THalvetModuleSystemInfosV2* Module() const { return FModule; }

private:
    void AddRows();
    void AddSectionRows(const QString& category, const QString& key,
        THalvetSystemInfosSection* (*section)(THalvetModuleSystemInfosV2&), int minTimeout, bool onChange,
        bool timeout = true);
    void EditPairs();

    THalvetModuleSystemInfosV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
};
