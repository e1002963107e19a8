#pragma once

// "Ylf-Infos": the facts of the recorded file loaded in the main window as name/value rows, their
// export to an Excel workbook and the recording position on a web map.
//
// The window copies the facts when the reader is set; it keeps no pointer to the reader, so the
// main window may load another file while the window is open.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

class QPushButton;
class QTreeWidget;
class TqzDataFilerZerinStreaming;

class TFrmYlfInfos : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFrmYlfInfos(QWidget* parent = nullptr);
    ~TFrmYlfInfos() override;

    // Creates the window for the reader, fills it and shows it modally.
    static void Show(const TqzDataFilerZerinStreaming* reader, QWidget* parent = nullptr);

    // Fills the rows and the position from the reader's file information.
    void SetInfoBlock(const TqzDataFilerZerinStreaming* reader);
    // The rows as shown, in order.
    std::vector<std::pair<QString, QString>> Rows() const;

    // The position: both values -1 when the info block has none.
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }
    bool HasPosition() const { return FLatitude != -1 && FLongitude != -1; }
    // The web map address of a position ("%.6f,%.6f", "." as decimal separator).
    static QUrl MapUrl(double latitude, double longitude);

    // "Datei-Infos als Excel-Datei exportieren" without the dialog; raises on a write failure.
    void ExportToXlsx(const QString& fileName) const;
    void ExportCommand();
    // "GPS-Position anzeigen - Internet Verbindung wird benötigt".
    void ShowGpsPosition();

    QTreeWidget* List() const { return tlInfos; }
    QPushButton* btnExport;
    QPushButton* btnGps;
    QPushButton* btnClose;

private:
    void addRow(const QString& name, const QString& value);

    QTreeWidget* tlInfos;
    QString FFileName;
    double FLatitude = -1;
    double FLongitude = -1;
};
