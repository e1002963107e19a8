#pragma once

// The modal window in which the user edits a whole framework configuration as JSON text before it
// is uploaded. The window never talks to the device: the caller takes the text on OK, checks it
// and uploads it. The module list at the left jumps to a module's line; the close box counts as
// cancel.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QAction;
class QListWidget;
class QListWidgetItem;
class QsciScintilla;
class THalvetJsonConfigV2;

class TFormHalvetJSONEditor : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormHalvetJSONEditor)
public:
    explicit TFormHalvetJSONEditor(QWidget* AOwner = nullptr);

    // Stores the document (not owned), puts the text into the editor and lists the document's
    // module instances in their order.
    void SetJsonString(const QString& aJson, THalvetJsonConfigV2* aConfig);
    // Replaces the editor text by its pretty-printed form; raises for a text that is no JSON
    // object and leaves the text as it was.
    void FormatJsonString();
    // The editor text, and the text loaded from a file (false when it cannot be read; the text
    // stays).
    QString Text() const;
    void SetText(const QString& aText);
    bool LoadFile(const QString& aPath);
    // Selects the first line holding the entry's name in double quotes and the word module
    // (letter case ignored); nothing happens without such a line.
    void JumpToModule(const QString& aInstanceName);
    void SetModuleListVisible(bool aVisible);

    // The toolbar actions.
    void CheckClick();
    void FormatClick();
    void SaveAsClick();
    void LoadClick();

    QsciScintilla* memoJSON() const { return FMemo; }
    QListWidget* lbModuleInstances() const { return FList; }
    QAction* acOk() const { return FOk; }
    QAction* acCheck() const { return FCheck; }
    QAction* acFormat() const { return FFormat; }
    QAction* acSaveAs() const { return FSaveAs; }
    QAction* acLoad() const { return FLoad; }
    QAction* acCancel() const { return FCancel; }

private:
    void ModuleClicked(QListWidgetItem* aItem);

    THalvetJsonConfigV2* FConfig = nullptr; // not owned
    QsciScintilla* FMemo;
    QListWidget* FList;
    QAction* FOk;
    QAction* FCheck;
    QAction* FFormat;
    QAction* FSaveAs;
    QAction* FLoad;
    QAction* FCancel;
};
