#pragma once

// The page of the ylfwriter module: file naming, the rule for starting a new file (size in whole
// MiB, duration in seconds) and the list of channels to record.
//
// The size row takes whole MiB: an entered value is rounded, and a value that rounds to 0 MiB is
// refused (a warning, the stored limit stays), since a limit of 0 bytes would reach the device.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class THalvetModuleYlfWriterSettingsV2;
namespace qz {
class PropertyGrid;
}

class TFormModuleEditorYlfWriter : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormModuleEditorYlfWriter)

public:
    explicit TFormModuleEditorYlfWriter(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;
    // "Signale auswählen".
    void SelectSignals();

    qz::PropertyGrid* Grid() const { return FGrid; }
    THalvetModuleYlfWriterSettingsV2* Module() const { return FModule; }

private:
    THalvetModuleYlfWriterSettingsV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
};
