#pragma once

// The DBC editor window: one CAN database as a tree of messages and signals with a property
// inspector beside it. It is the main window of drabwick and, in embedded mode, a panel of the CAN
// logger settings of kavrel, which register an upload handler that receives the path of the saved
// DBC file.
//
// Every question and message goes through qz::prompts(); the findings of the structural check and
// the lines a read passed over go through ShowMsgText (qzFormShowMsgText.h). Errors of the actions
// are raised to qz::guarded, which hands them to the program's error reporter.
//
// Nothing is lost without asking: replacing a modified document (new, open, drop, JSON import)
// asks whether to save it first, and closing that question (Escape) keeps the document. Saving a
// document read from a file with content the model does not hold asks first, whatever the target.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzDevices/core/candb/gui/qzDbcTreeModel.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QSortFilterProxyModel;
class QTemporaryDir;
class QToolBar;
class QTreeView;
class TCanMessage;
class TCanSignal;
class TDbcFile;
class TFormLiveView;
namespace qz {
class ObjectInspector;
}

struct TConfigStatus {
    bool Modified = false; // the document has unsaved changes
    QString CurrentDBCFile; // the file last read or saved; empty for a new document
};

// Receives the path of the saved DBC file in embedded mode.
using TNotifyUploadDbcEvent = std::function<void(const QString& DbcFilePath)>;

class TFrmDbcEditor : public qz::TLocalizedFormOf<QMainWindow> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmDbcEditor)
public:
    explicit TFrmDbcEditor(QWidget* parent = nullptr);
    ~TFrmDbcEditor() override;

    // Reads the file into a new document that replaces the current one. False when it cannot be
    // read: the reason is shown, and the document, the tree and the status stay as they were. Lines
    // the read passed over are listed after loading.
    [[nodiscard]] bool LoadDbc(const QString& AFilename);
    // Takes a copy of the database through a DBC file of the editor's own temporary folder; that
    // file is the current file until another one replaces it and is removed then (or with the
    // editor). Writing fills the database's empty transmitters and receivers. False (the reason
    // shown) when the copy cannot be made.
    [[nodiscard]] bool LoadDbc(TDbcFile* ADbcFile);
    // Writes the document as DBC text. False when it cannot be written; the reason goes to `error`.
    [[nodiscard]] bool SaveDbc(const QString& AFilename, QString* error = nullptr);
    // Starts a new empty document.
    void ClearTree();
    // The quick check of the document's DBC text.
    bool CheckDbcFile();
    // Rebuilds the tree from the document.
    void FillDbcTree();
    // The add actions without the preview refresh; true when something was added.
    bool AddDbcMsg();
    bool AddDbcSignal();
    bool AddDbcSignalMultiplex();
    void SetEmbeddedMode(bool Active);
    bool EmbeddedMode() const { return FEmbedded; }
    void SetDbcUploadNotify(TNotifyUploadDbcEvent handler) { FDbcUploadNotify = std::move(handler); }

    // Loads the first argument when it names an existing file ending in ".dbc" (any case).
    void OpenCommandLineFile(const QStringList& arguments);
    // What a drop of files on the window does.
    void DropFiles(const QStringList& paths);

    const TConfigStatus& Status() const { return FStatus; }
    TDbcFile* DbcFile() const { return FDBCFile.get(); }
    TDbcTreeModel* TreeModel() const { return FModel; }
    QTreeView* Tree() const { return FTree; }
    qz::ObjectInspector* Inspector() const { return FInspector; }
    TFormLiveView* LiveView() const { return FFormLiveView; }
    // Focuses and selects the row that shows the message or signal, or the root for nullptr
    // (false when no row shows it).
    bool SelectObject(TCanMessage* msg);
    bool SelectObject(TCanSignal* sig);
    bool SelectObject(std::nullptr_t);
    // Adds the row of the message or signal to the selection.
    bool AddToSelection(TCanMessage* msg);
    bool AddToSelection(TCanSignal* sig);
    // The message or signal of the focused row (a null item for the root or none).
    TDbcTreeItem FocusedItem() const;
    // The message or signal the inspector shows (a null item for none).
    TDbcTreeItem InspectedItem() const { return FInspectedItem; }

    // The actions, in toolbar order.
    QAction* actNew;
    QAction* actOpen;
    QAction* actSave;
    QAction* actSaveAs;
    QAction* actUpload;
    QAction* actAddMessage;
    QAction* actAddSignal;
    QAction* actAddMultiplex;
    QAction* actDelete;
    QAction* actPreview;
    QAction* actCheck;
    QAction* actExpandAll;
    QAction* actCollapseAll;
    QAction* actAbout;
    QAction* actJsonExport;
    QAction* actJsonImport;
    // Status bar: state light, counts, current file.
    QLabel* lbStateLight;
    QLabel* lbCounts;
    QLabel* lbFile;
    QLineEdit* edFilter;

protected:
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void AfterTranslate(bool initial) override;

private:
    void CreateActions();
    void CreateLayout();
    void UpdateTitle();
    void SetModified(bool modified);
    void UpdateStatus();
    void UpdatePreview();
    void AfterChange(bool refill);
    void AfterInspectorEdit();
    void ReplaceDocument(std::unique_ptr<TDbcFile> doc, const QString& currentFile, bool modified);
    void ReleaseTempFile();
    void InspectFocused();
    void ClearInspector();
    QModelIndex FocusedSourceIndex() const;
    // The tree shows the model itself, or the filter over it while a filter text is set.
    void SetFilter(const QString& text);
    void FitColumns();
    QModelIndex ToSource(const QModelIndex& viewIndex) const;
    QModelIndex FromSource(const QModelIndex& sourceIndex) const;
    bool SelectIndex(const QModelIndex& sourceIndex);
    bool AddIndexToSelection(const QModelIndex& sourceIndex);
    void ConnectSelection();
    // Lists what the last read passed over, if anything.
    void ShowReadReport(const QString& path);

    // Action bodies.
    void DoNew();
    void DoOpen();
    bool DoSave();
    bool DoSaveAs();
    void DoUpload();
    void DoDelete();
    void DoPreview();
    void DoCheckStructure();
    void DoCollapseAll();
    void DoAbout();
    void DoJsonExport();
    void DoJsonImport();
    // Saves to a path after asking about content the model did not keep; false when the user
    // declined or writing failed (reported as `failText` with the reason).
    bool SaveTo(const QString& path, const QString& failText);
    // Asks before content the model did not keep is left out of the file at `path`; true to go on.
    bool ConfirmDroppedContent(const QString& path);
    void NoteWritten(const QString& path);
    // "Save the changes?" (Yes, No, Cancel) before the document is replaced; false when the caller
    // must stop: cancelled (also by Escape), or saving failed or was cancelled.
    bool AskSaveChanges(const QString& question);

    TConfigStatus FStatus;
    std::unique_ptr<TDbcFile> FDBCFile;
    TFormLiveView* FFormLiveView = nullptr; // child window
    TDbcTreeModel* FModel = nullptr; // child
    QSortFilterProxyModel* FProxy = nullptr; // child; in the tree only while filtering
    bool FFiltering = false;
    QTreeView* FTree = nullptr; // child
    qz::ObjectInspector* FInspector = nullptr; // child
    std::unique_ptr<QObject> FInspected; // the published view the inspector shows
    TDbcTreeItem FInspectedItem;
    QToolBar* FToolBar = nullptr; // child
    TNotifyUploadDbcEvent FDbcUploadNotify;
    bool FEmbedded = false;
    bool FFilling = false;
    // The file the document was read from, while it holds content that the model did not keep
    // (value tables, attributes, ...), and the files written since without it.
    QString FDroppedSource;
    QStringList FWrittenWithoutDropped;
    // The document was saved under another name since: that file is the document now.
    bool FSavedAsElsewhere = false;
    // The lines the read of the current file passed over, until the document is saved: the check
    // counts them as faults.
    QStringList FReadIssueLines;
    std::unique_ptr<QTemporaryDir> FTempDir;
    QString FTempFile; // the current copy written by LoadDbc(TDbcFile*)
};
