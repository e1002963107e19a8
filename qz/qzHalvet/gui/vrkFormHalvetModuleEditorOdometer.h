#pragma once

// The page of the odometer module: all its settings in one property grid; the three GPS input
// channel names are typed or chosen from the device's channel list.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class THalvetModuleOdometerV2;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorOdometer : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorOdometer)

public:
    explicit TFormHalvetModuleEditorOdometer(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorOdometer() override;

    bool LoadModule(THalvetBaseItem* AModule) override;

    qz::PropertyGrid* Grid() const { return FGrid; }
    THalvetModuleOdometerV2* Module() const { return FModule; }

private:
    void ChooseSignal(const QString& row, QString THalvetModuleOdometerV2::*field);

    THalvetModuleOdometerV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
};
