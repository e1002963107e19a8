#pragma once

// The key/value list dialog: name/value text pairs in a two-column list. "Ok" refuses a list in
// which two rows carry the same trimmed name (an error box names it and the dialog stays open), so
// the pairs handed in are either refilled completely or left as they were.

#include "base/localize/gui/qzLocalizedForm.h"
#include "qz/qzHalvet/qzHalvetModuleSystemInfos.h"

#include <QDialog>

class QAction;
class QTableWidget;

class TFormKeyValueList : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormKeyValueList)

public:
    explicit TFormKeyValueList(QWidget* parent = nullptr);

    void Fill(const THalvetTextMap& aPairs);
    // The rows as trimmed pairs in row order; false (and an error box) when a name repeats.
    bool ReadPairs(THalvetTextMap& aPairs);

    void AddRow();
    void DeleteSelectedRows();

    QTableWidget* List() const { return FList; }
    QAction* acNewRow() const { return FNew; }
    QAction* acDelete() const { return FDelete; }

    void accept() override;

private:
    QTableWidget* FList;
    QAction* FNew;
    QAction* FDelete;
};

// Edits the pairs modally: true and the pairs refilled from the rows after "Ok"; false and the
// pairs unchanged after cancel.
bool EditKeyValueList(THalvetTextMap& aPairs, QWidget* parent = nullptr);
