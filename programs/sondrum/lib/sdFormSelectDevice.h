#pragma once

// "Geräteauswahl": picks one data-logger device from those found by the discovery (or typed in by
// "Manuell hinzufügen", revealed with Ctrl+Shift+M).
//
// The chosen device is made in a device list of its own that the caller receives and owns: the
// process-wide list may be emptied by this dialog (clearing, or choosing), and a window that
// still shows an earlier device keeps it until it replaces it itself.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TNuvoDevices;
class TNuvoDeviceCustom;

class TFormSelectDevice : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    enum Column {
        colSerial,
        colName,
        colIP,
        colType,
        colModel,
        colVersion,
        colManufacturer,
        colFirmware,
        colProduction,
        colPort,
        colComment,
        colCount
    };

    // `devices`: the list whose discovery settings are used and whose devices are shown at first
    // (the process-wide one by default; not owned).
    explicit TFormSelectDevice(TNuvoDevices* devices = nullptr, QWidget* parent = nullptr);
    ~TFormSelectDevice() override;

    // The search: runs the discovery and adds or updates a row per device found; the number found.
    int Search();
    // "Aktualisieren": Search, then "Insgesamt %d Geräte gefunden.".
    void RefreshClick();
    // Empties the device list and the rows.
    void ClearClick();
    // "Ok" (or a double click): the focused row becomes a device of the result list; closes with OK.
    void OkClick();
    // "Manuell hinzufügen": the dialog "Gerät manuell anmelden"; AddManualRow without it.
    void ManualAddClick();
    void AddManualRow(const QStringList& values);
    // The preset values of "Manuell hinzufügen", one per column (comment empty).
    static QStringList ManualPreset();

    // The list with the chosen device (null when none was chosen); the caller owns it.
    std::unique_ptr<TNuvoDevices> TakeResult();

    QTreeWidget* List() const { return lvDevices; }
    QTimer* tmSearch;
    QLabel* lbCaption;
    QProgressBar* pbSearch;
    QPushButton* btnRefresh;
    QPushButton* btnClear;
    QPushButton* btnManual;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void setRow(QTreeWidgetItem* item, const TNuvoDeviceCustom* device);
    QTreeWidgetItem* findRow(const QString& serial, const QString& ip) const;

    TNuvoDevices* FDevices; // not owned
    QTreeWidget* lvDevices;
    std::unique_ptr<TNuvoDevices> FResult;
};

// Shows the dialog (the search started at once when asked) and returns the list with the chosen
// device, or null.
std::unique_ptr<TNuvoDevices> SelectDevice(bool searchAtOnce, QWidget* parent = nullptr);
