#pragma once

// The page of the gps module: the module's main settings, and the device's current GPS position
// and time as the framework app reports them ("Aktualisieren", and once after each load while the
// device is connected). The page takes a module only with an app.

#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorBaseTemplate.h"

class QPushButton;
class THalvetModuleGpsV2;
namespace qz {
class PropertyGrid;
}

class TFormModuleEditorGPS : public TFormHalvetModuleEditorBaseTemplate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormModuleEditorGPS)

public:
    explicit TFormModuleEditorGPS(QWidget* parent = nullptr);

    bool LoadModule(THalvetBaseItem* AModule) override;
    // "Aktualisieren".
    void RefreshGpsValues();

    qz::PropertyGrid* ValuesGrid() const { return FValues; }
    qz::PropertyGrid* SettingsGrid() const { return FSettings; }
    QPushButton* btnRefresh() const { return FRefresh; }
    THalvetModuleGpsV2* Module() const { return FGpsModule; }
    const QString& Location() const { return FLocation; }
    const QString& DateTime() const { return FDateTime; }

private:
    THalvetModuleGpsV2* FGpsModule = nullptr; // not owned
    qz::PropertyGrid* FValues;
    qz::PropertyGrid* FSettings;
    QPushButton* FRefresh;
    QString FLocation;
    QString FDateTime;
};
