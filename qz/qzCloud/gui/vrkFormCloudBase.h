#pragma once

// The device list document of one server (its edit object is the server's TCloudDevicesBase): a
// table of the devices with an icon by their last contact, its export to an Excel workbook, and
// the framework's dynamic configuration posted to several devices at once. The table shows the
// list as it is; only the server tree reads it anew.

#include "base/gui/qzBaseDocumentForm.h"

#include <QDateTime>

#include <functional>

class QLabel;
class QTableWidget;
class QToolBar;
class TCloudDevice;
class TCloudDevicesBase;

class TFormCloudBase : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormCloudBase(QWidget* AOwner = nullptr);
    ~TFormCloudBase() override;

    void BeforeShow() override;
    TCloudDevicesBase* Devices() const;

    // Refills the table from the list (no request).
    void FillTable();
    // "Ansicht als Excel-Datei exportieren": asks for the file; WriteWorkbook writes it.
    void ExportToExcel();
    void WriteWorkbook(const QString& fileName) const;
    // "Dynamische halvet Konfig (halvet_dynamic.json) auf Geräte laden".
    void UploadDynamicConfig();
    // The devices of the selected rows, in selection order.
    QList<TCloudDevice*> SelectedDevices() const;

    QTableWidget* Table() const { return FTable; }
    QLabel* RootLabel() const { return FRoot; }

    // The clock of the online icons (UTC); empty: the system clock.
    std::function<QDateTime()> Clock;

private:
    QToolBar* FToolBar;
    QLabel* FRoot;
    QTableWidget* FTable;
};
