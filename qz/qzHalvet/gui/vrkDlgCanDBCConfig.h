#pragma once

// The DBC configuration dialog: the DBC text of a dbc module in a memo, loaded from a file,
// exported, copied, checked with the DBC parser, or replaced by a DBC template. "Übernehmem" checks
// the text once more and asks before it takes a text that fails the check; the check never blocks.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QAction;
class QMenu;
class QPlainTextEdit;
class THalvetDBCConfigTempalteItem;

class TFormDlgCanDbcConfig : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgCanDbcConfig)

public:
    explicit TFormDlgCanDbcConfig(QWidget* parent = nullptr);

    QPlainTextEdit* Memo() const { return FMemo; }
    QMenu* TemplatesMenu() const { return FTemplates; }

    // Rebuilds the sub-menu "Verfügbare DBC-Vorlagen" from the store (without loading it).
    void FillTemplateMenu();
    // The actions.
    void TemplateClick(THalvetDBCConfigTempalteItem* aTemplate);
    void EditTemplatesClick();
    void LoadFileClick();
    void ExportClick();
    void CopyClick();
    void CheckClick();
    void OkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPlainTextEdit* FMemo;
    QMenu* FTemplates;
};

// The text a dbc module stores from the dialog: blanks and line breaks removed at both ends, then
// two CR LF.
QString DbcContentForModule(const QString& aMemoText);
