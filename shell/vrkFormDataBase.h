#pragma once

// The data-archive document: the recorded files of the local archive that match the focused node
// of the data tree, in seven columns, with the data operations in a popup, drag of the selected
// files and the file explorer. The node's edit object is a TNavDataInfoItem that says which files
// match.
//
// The list never waits for the archive index: while a scan runs the document shows what it showed
// before and fills itself when the index thread hands the end of the scan over to the GUI thread
// (queued). The rows are a copy of the index's items taken in one go and shown by one model reset,
// so a restart of the index (which frees its items) never leaves the list pointing into freed
// memory.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/qzPersistent.h"
#include "base/qzTypes.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

class QAction;
class QMenu;
class QTreeView;
class TYLFFileItem;

// Which files of the archive a data-tree node lists.
enum TYLFSearchType {
    ndiAll = 0, // every file
    ndiDevices = 1, // every file whose serial number reads as an integer above 0
    ndiDevice = 2, // every file whose serial number equals DeviceSerial exactly
    ndiDirectory = 3, // every file in Directory or below it
};

class TNavDataInfoItem : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Directory READ Directory WRITE SetDirectory)
    Q_PROPERTY(int InfoType READ InfoTypeValue WRITE SetInfoTypeValue)
    Q_PROPERTY(QString DeviceSerial READ DeviceSerial WRITE SetDeviceSerial)
public:
    explicit TNavDataInfoItem(QObject* parent = nullptr);
    ~TNavDataInfoItem() override;

    const QString& Directory() const { return FDirectory; }
    void SetDirectory(const QString& v) { FDirectory = v; }
    TYLFSearchType InfoType() const { return FInfoType; }
    void SetInfoType(TYLFSearchType v) { FInfoType = v; }
    const QString& DeviceSerial() const { return FDeviceSerial; }
    void SetDeviceSerial(const QString& v) { FDeviceSerial = v; }

    // Whether a file with this serial number in this folder is listed by the item.
    bool Matches(const QString& serial, const QString& folder) const;

private:
    int InfoTypeValue() const { return int(FInfoType); }
    void SetInfoTypeValue(int v) { FInfoType = TYLFSearchType(v); }

    QString FDirectory;
    TYLFSearchType FInfoType = ndiAll;
    QString FDeviceSerial;
};

namespace qz::shell {

// The size column's text: bytes below 1000, KB below 1000000000, GB from there (divisors in
// powers of 1024), with the locale's decimal separator.
QString FormatArchiveFileSize(qint64 size);

// Whether `folder` is `directory` or lies below it (separators of either kind; a trailing one
// does not count).
bool FolderIsAtOrBelow(const QString& folder, const QString& directory);

// One listed file, copied from the index.
struct ArchiveRow {
    QString serial;
    TDateTime startTime = 0;
    QString fileName;
    QString filePath;
    int channelCount = 0;
    qint64 fileSize = 0;
    TDateTime fileDate = 0;
    QString fullName() const;
};

// The seven columns over the rows; replaced as a whole by one model reset.
class TArchiveFilesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colDevice, colTriggerDate, colFilename, colFilePath, colChannelCount, colFileSize, colFileDate };
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<ArchiveRow> rows);
    const std::vector<ArchiveRow>& Rows() const { return FRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    std::vector<ArchiveRow> FRows;
};

// The rows of `items` that `info` lists, in their order.
std::vector<ArchiveRow> SelectArchiveRows(const std::vector<TYLFFileItem*>& items, const TNavDataInfoItem& info);

} // namespace qz::shell

class TFormDataBase : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormDataBase(QWidget* AOwner = nullptr);
    ~TFormDataBase() override;

    void BeforeShow() override;
    void BeforeHide() override;

    // Fills the list from the finished scan's results (nothing while a scan runs: the end of the
    // scan fills it). ERangeError-like qz::Exception when the edit object is no TNavDataInfoItem.
    void FillList();
    // "Aktualisieren": starts a new scan and fills the list when it has ended.
    void Refresh();
    // "Spaltenbreite anpassen".
    void FitColumns();
    // The selected files (folder, separator, name), in selection order.
    QStringList SelectedFiles() const;
    // Rebuilds the popup (operations, separator, "Verzeichnis mit Datei-Explorer anzeigen").
    void BuildPopup();
    // Runs an operation on the selected files and reports its texts.
    void RunOperation(int index);
    // Opens every selected row's folder that exists.
    void ShowFolders();

    QTreeView& DataList() { return *FList; }
    qz::shell::TArchiveFilesModel& Model() { return *FModel; }
    QMenu& PopupOperations() { return *FPopup; }
    QAction* RefreshAction() const { return FActRefresh; }
    bool First() const { return FFirst; }
    // Whether a fill waits for the end of a running scan.
    bool WaitingForScan() const { return FWaitingForScan; }

private slots:
    void ScanEnded();

private:
    void WaitForScan();

    QTreeView* FList = nullptr; // children of the form
    qz::shell::TArchiveFilesModel* FModel = nullptr;
    QMenu* FPopup = nullptr;
    QAction* FActRefresh = nullptr;
    QAction* FActSearch = nullptr;
    QAction* FActFit = nullptr;
    bool FFirst = true;
    bool FWaitingForScan = false;
    bool FShown = false;
};
