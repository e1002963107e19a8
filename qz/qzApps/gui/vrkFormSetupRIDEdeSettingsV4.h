#pragma once

// The settings form of the CAN logger app of main version 4: the form of main versions 1 to 3
// without the global settings, with the bus page "Analog" over the app's analog inputs (a list and
// a property inspector; the channel type is read only, and so is everything a virtual input takes
// from elsewhere).

#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"

class QTableWidget;
namespace qz {
class ObjectInspector;
}

class TFormSetupRidEdeV4 : public TFormSetupRidEde {
    Q_OBJECT
public:
    explicit TFormSetupRidEdeV4(QWidget* AOwner = nullptr);

    QTableWidget* AnalogList() const { return FAnalogList; }
    qz::ObjectInspector* AnalogInspector() const { return FInspector; }

protected:
    bool acceptsApp(const QObject* app) const override;
    const char* appClassName() const override { return "TNuvoRidEdeAppV4"; }
    bool hasGlobalSettings() const override { return false; }
    void fillMore() override;
    void restartEnded() override { fillMore(); }

private:
    void analogChosen();
    void analogEdited(const QString& property);

    QTableWidget* FAnalogList;
    qz::ObjectInspector* FInspector;
};
