#pragma once

// "Favoriten bearbeiten": edits a copy of the main window's favourite folders.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TFrmFavEditor : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFrmFavEditor(QWidget* parent = nullptr);
    ~TFrmFavEditor() override;

    void LoadList(const QStringList& List);
    QStringList GetFavList() const;

    // "Eintrag hinzufügen": asks for a path (preset with the selected entry); an existing folder not
    // yet listed is added. "Eintrag löschen": removes the selected entry.
    void AddEntry();
    void DeleteEntry();

    QListWidget* List() const { return lbFavs; }
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    QListWidget* lbFavs;
};
