#pragma once

// The I/O-module editor: the document the main window shows for a serial I/O module of the device
// tree. It reads the module's settings, shows them on the page "Allgemein" and on the page of the
// module's model, copies every edit into the module object at once and writes all settings to the
// module on request. It exports the module information (Excel, CSV), the module's CAN database
// (DBC) and its settings script, imports such a script line by line, opens the module console and
// shows live input values in a curve at 1 Hz.
//
// Everything runs on the GUI thread; a serial exchange waits with the event loop running. The
// measurement timer switches itself off while a tick reads the module.
//
// Files: the DBC text and the settings script are written as UTF-8 without byte order mark; the
// import reads UTF-8 and falls back to Windows-1252 for scripts that are not valid UTF-8.

#include "base/gui/qzBaseDocumentForm.h"

#include <QHash>
#include <QPointer>

class QAction;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TPindleAPLSensorChannel;
class TPindleDevice;

namespace qz {
class PropertyGrid;
}
namespace qzc {
class CurveWidget;
}

class TFormEditPindle : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormEditPindle(QWidget* AOwner = nullptr);
    ~TFormEditPindle() override;

    // The edit object when it is a module, else nullptr.
    TPindleDevice* Pindle() const;

    void BeforeShow() override;
    void BeforeHide() override;

    // Connects, reads the settings and fills the pages.
    void UpdateForms();
    void UpdateStatus();
    void FillForms();

    // Commands.
    void ReadSettingsClick();
    void ConsoleClick();
    void WriteSettingsClick();
    void ExportExcelClick();
    void ExportCsvClick();
    void ExportDbcClick();
    void ShowDbcClick();
    void ExportScpiClick();
    void ImportScpiClick();
    void SetDOut(int index);
    void WritePowletClock();
    void RefreshVamo4Value();
    void RefreshVamo5Values();
    void StartMeasurementClick();
    void StopMeasurementClick();
    void MeasureTimerTick();
    // Ticks or clears the entry of a sensor on the page "Messen".
    void SetSensorMeasured(TPindleAPLSensorChannel* sensor, bool measured);

    // The rows of the grid "Allgemein" as exported: a category row holds its caption alone, a
    // value row its caption and value.
    QList<QStringList> InfoTable() const;

    // Parts, for tests and screenshots.
    QTabWidget* Pages() const { return pcPages; }
    QWidget* Page(const char* name) const;
    bool PageShown(const char* name) const;
    qz::PropertyGrid* Grid(const char* name) const;
    QListWidget* SensorList(const char* page) const;
    QTreeWidget* MeasureList() const { return tvMeasure; }
    qzc::CurveWidget* Curve() const { return FCurve; }
    QTimer* MeasureTimer() const { return FTimer; }
    bool DaqActive() const { return FDaqActive; }
    QAction* Action(const QString& key) const { return FActions.value(key); }
    QListWidget* ModuleIcon() const { return lvModule; }

private:
    QAction* addAction(QToolBar* bar, const char* key, const char* caption, void (TFormEditPindle::*slot)());
    void buildInfoPage();
    void buildVamo4Page();
    void buildVamo1Page();
    void buildKrellPage();
    void buildVamo5Page();
    void buildPowletPage();
    void buildMeasurePage();
    QWidget* addPage(const char* name, const QString& caption);
    void setPageShown(const char* name, bool shown);
    // Shows the page of the module's model and hides the others.
    void showModelPage();
    void FillInfoForm();
    void FillMeasureForm();
    void FillVamo4Form();
    void FillVamo1Form();
    void FillKrellForm();
    void FillVamo5Form();
    void FillPowlet();
    void fillSensorList(QListWidget* list);
    void pageChanged(int index);
    void sensorFocused(const char* page, QListWidgetItem* item);
    void measureItemChanged(QTreeWidgetItem* item);
    // The sensor of a list entry; raises "Sensor - Objekt ist Null!" without one.
    static TPindleAPLSensorChannel* sensorOf(QListWidgetItem* item);
    void writeFile(const QString& path, const QByteArray& bytes);

    QGroupBox* gbModule;
    QListWidget* lvModule;
    QToolBar* FBar;
    QTabWidget* pcPages;
    QHash<QString, qz::PropertyGrid*> FGrids;
    QHash<QString, QListWidget*> FSensorLists;
    QHash<QString, QAction*> FActions;
    QTreeWidget* tvMeasure;
    QToolBar* FBarMeasure;
    qzc::CurveWidget* FCurve; // owned (child)
    QTimer* FTimer;
    bool FDaqActive = false;
    bool FFilling = false;

    // The focused sensors of the model pages (not owned: the module's; cleared when it goes) and
    // the values read for them.
    QPointer<TPindleAPLSensorChannel> FVamo4Sensor;
    QPointer<TPindleAPLSensorChannel> FVamo1Sensor;
    QPointer<TPindleAPLSensorChannel> FVamo5Sensor;
    double FVamo4Value = 0;
    double FVamo5Value = 0;
    double FVamo5Resistance = 0;
};
