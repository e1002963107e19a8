#pragma once

// "Batch - Konvertierung": finds recorded files below a root folder and converts the checked ones
// into the checked target formats, with a running log.

#include "base/localize/gui/qzLocalizedForm.h"
#include "programs/sondrum/lib/plwConversions.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class TFormBatchConvert : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormBatchConvert(QWidget* parent = nullptr);
    ~TFormBatchConvert() override;

    // Rebuilds the file list with the files matching "*.ylf*" in `folder` (and its sub-folders).
    void ScanDir(const QString& folder, bool subfolders);
    // The checked formats in the order CSV, Matlab, NI TDMS, imc RAW.
    QList<sondrum::TConversionKind> CheckedFormats() const;
    // The paths of the checked rows, in list order.
    QStringList CheckedFiles() const;
    void CheckAll(bool on);
    // "Ausgewählte Dateien konvertieren": runs the conversion in the wait window.
    void ConvertChecked();
    void AddLog(const QString& line);

    QLineEdit* edRoot;
    QPushButton* btnBrowse;
    QListWidget* lbFormats;
    QCheckBox* cbSubfolders;
    QPushButton* btnScan;
    QTreeWidget* lvFiles;
    QPushButton* btnAll;
    QPushButton* btnNone;
    QPushButton* btnConvert;
    QPlainTextEdit* mmLog;
    QPushButton* btnClose;
};
