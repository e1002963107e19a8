#pragma once

// A small generic chooser: the caller adds rows of a caption and an object of its own (not owned),
// sets the window and column captions, shows it modally and reads back the focused row.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QTreeWidget;

class TFormDlgListSelection : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormDlgListSelection)

public:
    explicit TFormDlgListSelection(QWidget* parent = nullptr);

    void AddItem(const QString& ACaption, void* AObject);
    // False when no row is focused; otherwise the focused row's caption and object.
    bool SelectedItem(QString& ACaption, void*& AObject) const;
    void SetColumnCaption(const QString& aCaption);

    QTreeWidget* List() const { return FList; }

private:
    QTreeWidget* FList;
};
