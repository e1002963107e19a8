#pragma once

// The DBC template dialog: create, edit, check, import, export and delete the DBC templates of the
// store (qzNuvoDbcTemplateManager.h). Each time it is shown, the store is loaded by a task of the
// thread pool (which creates the default templates when the store is empty); the dialog's actions
// stay disabled until the task has handed over to the GUI thread, so nothing changes the store
// while it loads. The task touches no widget.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

#include <future>

class QAction;
class QStatusBar;
class QTreeWidget;
class QsciScintilla;
class THalvetCanDBCTemplateManager;
class THalvetDBCConfigTempalteItem;
namespace qz {
class PropertyGrid;
}

// Helpers shared with the DBC configuration dialog.
// The text of a DBC file: encoding from its byte-order mark, else Windows-1252. Raises EFileError.
QString ReadDbcTextFile(const QString& aPath);
// Writes the text as UTF-8 without byte-order mark. Raises EFileError.
void WriteDbcTextFile(const QString& aText, const QString& aPath);
// Checks the text with the DBC parser and tells the user the verdict; the verdict.
bool CheckDbcTextWithMessage(QWidget* parent, const QString& aText);
// Asks for a DBC file and returns its text in `aText`; false when cancelled or unreadable (told).
bool LoadDbcFileInto(QWidget* parent, const QString& aTitle, const QString& aFilter, QString& aText);
// Asks for a file name and writes the text there (errors told).
void ExportDbcText(QWidget* parent, const QString& aFilter, const QString& aText);

class TFormDlgDbcTemplates : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgDbcTemplates)

public:
    explicit TFormDlgDbcTemplates(THalvetCanDBCTemplateManager& aManager, QWidget* parent = nullptr);
    ~TFormDlgDbcTemplates() override;

    // Starts the background load (done on show); the actions are disabled until it has handed over.
    void StartLoad();
    bool Loading() const { return FLoading; }

    void FillList();
    THalvetDBCConfigTempalteItem* GetSelectedTemplate() const;

    // The actions.
    void AddClick();
    void DeleteClick();
    void SaveClick();
    void LoadDbcClick();
    void ExportDbcClick();
    void CheckDbcClick();

    QTreeWidget* List() const { return FList; }
    qz::PropertyGrid* Inspector() const { return FInspector; }
    QsciScintilla* Editor() const { return FEditor; }
    QList<QAction*> StoreActions() const { return FStoreActions; }

signals:
    // After the background load has handed over (the list is filled).
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetActionsEnabled(bool on);
    void ShowItem(THalvetDBCConfigTempalteItem* item);

    THalvetCanDBCTemplateManager& FManager;
    QTreeWidget* FList;
    qz::PropertyGrid* FInspector;
    QsciScintilla* FEditor;
    QStatusBar* FStatus;
    QList<QAction*> FStoreActions;
    THalvetDBCConfigTempalteItem* FShown = nullptr; // the inspector's item; not owned
    bool FLoading = false;
    std::future<void> FLoadTask; // done before the dialog goes
};

// Shows the dialog over the process-wide store, modally; made on first use and kept until the
// application quits.
void ShowDbcTemplatesDialog(QWidget* parent = nullptr);
// Frees the kept dialog (program end).
void FreeDbcTemplatesDialog();
