#pragma once

// The page of the canbus module: instance name (the module's fast message dispatcher carries the
// same name), CAN interface, bitrate and listen-only mode, and the dialog that sends one CAN frame
// through the running module (with an app only).

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class QAction;
class THalvetModuleCanBusV2;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorCanbus : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorCanbus)

public:
    explicit TFormHalvetModuleEditorCanbus(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;
    // "CAN Botschaften versenden".
    void SendMessagesClick();

    qz::PropertyGrid* Grid() const { return FGrid; }
    QAction* actSendMessages() const { return FSend; }
    THalvetModuleCanBusV2* Module() const { return FModule; }

private:
    THalvetModuleCanBusV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
    QAction* FSend;
};
