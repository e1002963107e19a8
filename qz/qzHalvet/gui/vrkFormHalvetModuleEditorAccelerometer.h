#pragma once

// The page of the accelerometer module: intervals, range and sample rate chosen from the values
// the sensor accepts, and the names of the three axis channels.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class THalvetModuleAccelerometerSettingsV2;
namespace qz {
class PropertyGrid;
}

class TFormHalvetModuleEditorAccelerometer : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetModuleEditorAccelerometer)

public:
    explicit TFormHalvetModuleEditorAccelerometer(QWidget* parent = nullptr);
    ~TFormHalvetModuleEditorAccelerometer() override;

    bool LoadModule(THalvetBaseItem* AModule) override;

    qz::PropertyGrid* Grid() const { return FGrid; }
    THalvetModuleAccelerometerSettingsV2* Module() const { return FModule; }

private:
    THalvetModuleAccelerometerSettingsV2* FModule = nullptr; // not owned
    qz::PropertyGrid* FGrid;
};
