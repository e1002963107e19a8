#pragma once

// The device file explorer: the folders and files on a networked device below the explorer root,
// as a lazily opened tree. Files are downloaded into the local data archive (the folder of the
// date in their name; packed recordings are unpacked) or to a chosen place, uploaded, renamed and
// deleted; downloaded recordings can be dragged to other windows.
//
// Every listing connects the device's file client and disconnects it again; upload, delete and
// rename connect it when needed and leave it connected. Downloads go into a temporary file beside
// their target and take the target's name only when complete; a local file is never replaced and
// a device file never deleted without the user's consent. Names from the device and from the
// rename dialog are refused when they would leave their folder.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QTreeWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QToolBar;
class TNuvoDevice;
class TqzDragYlfFileElement;
class TqzNuvoFTPClientBase;

// The tree of the explorer: a drag carries the local copies of the selected files.
class TDataExplorerTree : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;
    std::function<std::unique_ptr<TqzDragYlfFileElement>()> OnCreateDragPayload;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
};

class TFormDataExplorer : public qz::TLocalizedFormOf<QWidget> {
    Q_OBJECT
public:
    enum Column { colName = 0, colDate = 1, colSize = 2, colRaw = 3 };
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit TFormDataExplorer(QWidget* parent = nullptr);
    ~TFormDataExplorer() override;

    TNuvoDevice* Device() const { return FDevice; }
    // A different device clears the tree.
    void SetDevice(TNuvoDevice* device);
    // The file client used; by default the one of the device's SCPI client. Screens and tests
    // may hand in another (not owned).
    void SetFileClient(TqzNuvoFTPClientBase* client) { FFileClient = client; }
    TqzNuvoFTPClientBase* FileClient() const;
    // The explorer root with a trailing "/": the global setting, or the one set here.
    QString Root() const;
    void SetExplorerRoot(const QString& root) { FRootSetting = root; }

    // A program with its own data folder names the local copy of a device file (serial number,
    // file name) here, and may keep downloads out of the global archive's records.
    std::function<QString(const QString& serial, const QString& fileName)> LocalFileNameProvider;
    bool RecordDownloads = true;
    // Called after a listing could not connect to the device (once the error has been shown).
    std::function<void()> OnConnectFailed;

    void FillTree();
    bool DoFileDownload(const QString& sDestFolder, const QString& NewFileName);
    bool DoFileDownloadEx(const QString& FilePath);

    // The device path of an entry, its folder (with the trailing "/") and its kind.
    QString EntryPath(const QTreeWidgetItem* item) const;
    static int Image(const QTreeWidgetItem* item);
    // The local archive file of a device file of the current device.
    QString LocalFileName(const QString& deviceFileName) const;
    // The payload of a drag of the selection; nullptr when no selected file has a local copy.
    std::unique_ptr<TqzDragYlfFileElement> CreateDragPayload() const;

    TDataExplorerTree* Tree() const { return tvFiles; }
    QToolBar* ToolBar() const { return tbExplorer; }
    QAction* ActionRefresh() const { return acRefresh; }
    QAction* ActionDownload() const { return acDownload; }
    QAction* ActionSaveAs() const { return acSaveAs; }
    QAction* ActionUpload() const { return acUpload; }
    QAction* ActionDelete() const { return acDelete; }
    QAction* ActionRename() const { return acRename; }
    QAction* ActionShowDataFolder() const { return acShowDataFolder; }
    QAction* ActionOpenFolder() const { return acOpenFolder; }
    // The tree's pop-up menu; a program may add its own entries.
    QMenu* TreeMenu() const { return pmTree; }

    // Opens an entry: a folder is listed and expanded; a file does nothing.
    void OpenEntry(QTreeWidgetItem* item);

private:
    // False, with the message logged and shown, for a device whose serial cannot name its local
    // archive folder (one safe path element): such a device is refused before anything is listed
    // or written.
    bool deviceAccepted();
    bool connectClient();
    void listFolder(QTreeWidgetItem* parent, const QString& path);
    void setImage(QTreeWidgetItem* item, int image) const;
    int fileImage(const QString& name) const;
    QList<QTreeWidgetItem*> selectedInOrder() const;
    void DownloadClick();
    void SaveAsClick();
    void UploadClick();
    void DeleteClick();
    void RenameClick();
    void ShowDataFolderClick();
    void updateActions();

    QString FRootSetting; // empty: the global setting
    TNuvoDevice* FDevice = nullptr; // not owned: the device editor's device, which outlives the form
    TqzNuvoFTPClientBase* FFileClient = nullptr; // not owned
    QString FDestFolder;
    QString FNewFileName;

    QToolBar* tbExplorer;
    TDataExplorerTree* tvFiles;
    QMenu* pmTree;
    QAction* acRefresh;
    QAction* acDownload;
    QAction* acSaveAs;
    QAction* acUpload;
    QAction* acDelete;
    QAction* acRename;
    QAction* acShowDataFolder;
    QAction* acOpenFolder;
};
