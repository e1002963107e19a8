#pragma once

// The main window of the file utility: folder tree and file list of the file system, the channels
// of the opened recorded file, a preview curve of the selected channels, and the commands (open,
// conversions, merge, batch, favourites, settings, hand-over to the outside analysis program).
//
// Opening rules: the file must exist and end in ".ylf" or ".ylfz" (any case); other files are
// ignored silently. A packed file is unpacked into a private temporary folder, never beside
// itself, and the copy is removed once loaded.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class TFileKindIconProvider;
class TqzChannelBase;
class TqzDataExportCSVParameter;
class TqzDataFilerZerinStreaming;
class TPlwGlobalSettings;

namespace qzc {
class CurveWidget;
}

class TMainYlfUtilForm : public qz::TLocalizedFormOf<QMainWindow> {
    Q_OBJECT
public:
    // `settings` is not owned and outlives the window.
    explicit TMainYlfUtilForm(TPlwGlobalSettings* settings, QWidget* parent = nullptr);
    ~TMainYlfUtilForm() override;

    // Reads the favourites and the settings and applies them (mask, skin, preview switch).
    void LoadSettings();
    // Stores the skin, the favourites and the settings.
    void SaveSettings();

    // Opens a recorded file by the rules above; false when nothing was opened.
    bool OpenFile(const QString& path);
    // A file handed over by another start: opened when it exists, and its folder shown.
    void OpenHandedOverFile(const QString& path);
    // "Kanalliste löschen".
    void ClearChannelList();
    const TqzDataFilerZerinStreaming* LoadedFile() const { return FLoaded.get(); }

    // Folders and the file list.
    void SetFolder(const QString& folder);
    QString CurrentFolder() const { return FCurrentFolder; }
    void SetFileMask(const QString& mask);
    QStringList FileMask() const;
    // The selected paths of the file list (tests set them with SetSelectedPaths).
    QStringList SelectedPaths() const;
    void SetSelectedPaths(const QStringList& paths);

    // The channel list: one row per channel, bound to it.
    QTreeWidget* ChannelList() const { return FChannelList; }
    TqzChannelBase* ChannelOfRow(int row) const;
    // Selects the rows (and focuses the first) as the user would; the preview follows.
    void SelectChannelRows(const QList<int>& rows);
    QStringList PreviewedNames() const;
    qzc::CurveWidget* Preview() const { return FPreview; }
    QString LastPreviewName() const { return FLastPreviewName; }
    QString StatusText(int panel) const;

    // Favourites.
    const QStringList& Favourites() const { return FFavourites; }
    void SetFavourites(const QStringList& list);
    void AddCurrentFolderToFavourites();
    void GoToFavourite(const QString& folder);
    QMenu* FavouritesMenu() const { return FFavMenu; }

    // Commands without their dialogs, for tests and the dialogs' callers.
    void ExportChannelListToXlsx(const QString& fileName);
    QString DefaultXlsxName() const;
    void ShowFocusedChannel(); // "YLF - Datei in Kurvenfenster anzeigen"
    void ShowSelectedInTable(); // "Tabellen - Ansicht"
    void ApplySkin(const QString& name);
    void SetScreenshotSize(); // 1280 × 720
    // Reads the branding file and, when there is one, applies product name, caption and icon
    // (on showing and after a language switch).
    void ApplyBranding();
    // "Whitelabeling": the branding editor (the command exists only with the switch "wle").
    void EditBranding();

    QAction* Action(const QString& caption) const { return FActions.value(caption); }
    TqzDataExportCSVParameter* CsvParameter() const { return FCsvParameter.get(); }

    // What the start-up function may add: the file information window and the device explorer.
    // Without them their commands stay disabled.
    std::function<void(TqzDataFilerZerinStreaming*)> OnShowFileInfo;
    std::function<void()> OnShowDeviceExplorer;
    void UpdateCommands();

protected:
    void AfterTranslate(bool initial) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildFavouritesMenu();
    void FillChannelList();
    void ChannelSelectionChanged();
    void PreviewChannels(const std::vector<TqzChannelBase*>& channels);
    void ClearPreview();
    void RunExport(int kind);
    void MergeFiles();
    void BatchConvert();
    void HandOverToAnalysis();
    void ShowSettings();
    void ChooseLanguage();
    void ShowAbout();
    void OpenSelectedWithDesktop();
    void EditFavourites();
    void SetViewStyle(int style);
    void FileListActivated(const QModelIndex& index);
    QString ProgramPath() const;

    TPlwGlobalSettings* FSettings; // not owned
    std::unique_ptr<TqzDataFilerZerinStreaming> FLoaded;
    std::unique_ptr<TqzDataExportCSVParameter> FCsvParameter;
    std::unique_ptr<TFileKindIconProvider> FIcons; // outlives the file-system models (see the destructor)
    QStringList FFavourites;
    QString FLastPreviewName;
    QString FCurrentFolder;
    QStringList FPreviewNames;

    // Children of the window.
    QFileSystemModel* FDirModel;
    QFileSystemModel* FFileModel;
    QTreeView* FFolderTree;
    QStackedWidget* FFileViews;
    QListView* FFileList;
    QTreeView* FFileDetails;
    QComboBox* FFilterCombo;
    QTreeWidget* FChannelList;
    QCheckBox* FPreviewActive;
    qzc::CurveWidget* FPreview;
    QLabel* FStatus[5];
    QMenu* FFavMenu = nullptr;
    QMenu* FSkinMenu = nullptr;
    QMap<QString, QAction*> FActions;
    bool FFilling = false;
};
