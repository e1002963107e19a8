#pragma once

// The document of one cloud device (its edit object is a TCloudDevice of the server tree): the
// pages "Übersicht" (description, editable name), "Daten" (recorded files with download into the
// data archive and request jobs), "Ereignisse" (hidden), "Statusmeldungen", "Mailbox" and
// "Karte" (the device's track from its status messages), each filled for the chosen period, and
// the job menu that posts job files into the device's mailbox.
//
// Periods are local time; the server's lists take UTC, so a period is converted before it is
// fetched. Names that come from the server (serial number, tag, file name) are reduced to safe
// file-name parts before they become a path in the data archive.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/qzFormWait.h"
#include "qz/qzCloud/core/qzCloudRecords.h"

#include <QDateTime>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDateEdit;
class QMenu;
class QMimeData;
class QsciScintilla;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCloudDataItem;
class TqzDataFileOperation;
class TCloudDevice;
class TFormMessageTimeToLife;
class TFormRequestList;

namespace qzmap {
class MapWidget;
class TdxMapColorPolyline;
class TdxMapControlQZOpenStreetMapImageryDataProvider;
} // namespace qzmap

class TFormCloudDevices : public TBaseDocumentForm {
    Q_OBJECT
public:
    enum Page { pgOverview = 0, pgData, pgEvents, pgStatus, pgMailbox, pgMap };
    // The state of a file entry (its icon): the three server states and "in the local archive".
    enum FileState { fsOnlyDevice = 0, fsRequested = 1, fsServer = 2, fsLocal = 3 };

    explicit TFormCloudDevices(QWidget* AOwner = nullptr);
    ~TFormCloudDevices() override;

    void BeforeShow() override;
    void BeforeHide() override;
    void SetEditObject(QObject* Value) override;
    TCloudDevice* Device() const;

    // The period of an entry of the period list as local start and end (entries 11 to 13: UTC).
    static void PeriodRange(
        int index, const QDateTime& nowLocal, const QDate& from, const QDate& to, QDateTime& start, QDateTime& end);
    // The period chosen now, in UTC.
    void CurrentPeriodUtc(QDateTime& start, QDateTime& end);

    // Fills the active page for the chosen period (a manual period whose end lies before its
    // start is swapped first).
    void RefreshPage();
    void SetPage(Page page);

    // "Daten" page.
    void DownloadSelected(); // "Daten laden"
    void RequestSelected(); // "Daten anfordern"
    void RequestSelectedWithLifetime(); // "Daten anfordern - Lebensdauer"
    void RequestFileList(); // "Daten von Gerät für Zeitraum neu anfordern"
    void ShowDataFolder(); // "Daten im Datei-Explorer anzeigen"
    // The drag payload of the selected entries: their local archive files (null when none).
    std::unique_ptr<QMimeData> DragData() const;
    // Where an entry lives in the data archive (folder and file as the server names it).
    QString ArchiveTarget(const TCloudDataItem& item) const;
    void UpdateDataActions();

    // The popup of the file list: the three request items (enabled with a selection) and, when
    // every selected entry is in the local archive, the registered data-file operations.
    void FillDataMenu();
    QMenu* DataMenu() const { return FDataMenu; }
    // Runs a data-file operation on the local files of the selection and tells its result.
    void RunDataOperation(TqzDataFileOperation* op);

    // Job menu.
    void JobScpiConfig();
    void JobCanConfig();
    void JobGetLogs();
    void JobReboot();
    void JobRestartApp();
    void JobStaticConfig();
    void JobDynamicConfig();
    void JobCanDump(int itemInterface); // the item of "CAN0" (0) or "CAN1" (1)
    void JobWriteDescription();
    void JobRequestInfo();
    // The texts of the job files.
    static QByteArray GetLogsScript();
    static QByteArray DescriptionScpi(const QString& name, const QString& comment);

    // "Statusmeldungen": "Download" of an upload's file.
    void DownloadStatusFile();

    // Parts, for tests and screenshots.
    QTabWidget* Pages() const { return FPages; }
    QComboBox* PeriodBox() const { return FPeriod; }
    QDateEdit* FromEdit() const { return FFrom; }
    QDateEdit* ToEdit() const { return FTo; }
    QComboBox* StatusFilterBox() const { return FStatusFilterBox; }
    QTreeWidget* OverviewGrid() const { return FOverview; }
    QTreeWidget* DataTree() const { return FDataTree; }
    QTreeWidget* StatusTree() const { return FStatusTree; }
    QTreeWidget* MessageTree() const { return FMessageTree; }
    // The text panes (XML highlighted, read only).
    QsciScintilla* StatusText() const { return FStatusText; }
    QsciScintilla* MessageText() const { return FMessageText; }
    qzmap::MapWidget* Map() const { return FMap; }
    qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider& TileProvider() const { return *FTiles; }
    QAction* Action(const QString& name) const;
    int StatusFilter() const { return FStatusFilter; }
    QString DeviceNameText() const;
    void SetDeviceNameText(const QString& v);
    void SetCommentText(const QString& v);

    // The map's track (latitude, longitude) and the percentages the wait window was told.
    std::vector<QPointF> TrackPoints() const;
    std::vector<int> MapProgress;
    bool DeviceMapCancelLoading = false;

    // Seams (tests): the local clock, the wait window, the restart of the archive index and the
    // two dialogs (true: OK).
    std::function<QDateTime()> Clock;
    std::function<bool(const TOnFormWaitRunEvent&)> RunWaiting;
    std::function<void()> OnArchiveChanged;
    std::function<bool(TFormRequestList&)> ExecRequestList;
    std::function<bool(TFormMessageTimeToLife&)> ExecTimeToLife;

private:
    void BuildPages();
    void BuildToolBar();
    void FillOverview();
    void FillDataTree(const QDateTime& from, const QDateTime& to);
    void FillStatusTree(const QDateTime& from, const QDateTime& to);
    void FillMessageTree(const QDateTime& from, const QDateTime& to);
    void LoadMap(const QDateTime& from, const QDateTime& to);
    void PageChanged(int index);
    void StatusSelected();
    void MessageSelected();
    void SetFileIcon(QTreeWidgetItem* node, int state) const;
    std::vector<TCloudDataItem*> SelectedItems() const;
    bool IsLocal(const TCloudDataItem& item) const;
    QString LocalFile(const TCloudDataItem& item) const;
    QDateTime NowLocal() const;
    bool RunWait(const TOnFormWaitRunEvent& run);
    // Writes a job file (UTF-8, no byte-order mark) into a folder of the process's temporary
    // folder and posts it; a non-empty reply is logged as an error.
    void PostJob(const QString& folder, const QString& file, const QByteArray& text, TCloudServerMessageType kind,
        bool keepExisting = false);
    void PostFile(const QString& path, TCloudServerMessageType kind);
    QString AskHalvetConfig(const QString& proposedName);

    QTabWidget* FPages = nullptr;
    QToolBar* FToolBar = nullptr;
    QComboBox* FPeriod = nullptr;
    QDateEdit* FFrom = nullptr;
    QDateEdit* FTo = nullptr;
    QComboBox* FStatusFilterBox = nullptr;
    QTreeWidget* FOverview = nullptr;
    QTreeWidget* FDataTree = nullptr;
    QTreeWidget* FStatusTree = nullptr;
    QTreeWidget* FMessageTree = nullptr;
    QsciScintilla* FStatusText = nullptr;
    QsciScintilla* FMessageText = nullptr;
    QMenu* FJobMenu = nullptr;
    QMenu* FDataMenu = nullptr;
    qzmap::MapWidget* FMap = nullptr;
    std::unique_ptr<qzmap::TdxMapControlQZOpenStreetMapImageryDataProvider> FTiles;
    std::unique_ptr<qzmap::TdxMapColorPolyline> FTrack;
    std::vector<std::pair<QPointF, QString>> FPoints; // position and GPS time of each point
    int FStatusFilter = -1;
    bool FFilling = false;
};
