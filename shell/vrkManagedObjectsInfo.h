#pragma once

// The diagnostic list of the managed objects: each object with the holders of its references, a
// container with the object it manages. The dialog is itself managed: a container of the list owns
// it, holds a reference while it is shown and lets a later collection pass free it; at program end
// the container's finalisation closes it first.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QPointer>

class QTreeWidget;
class TManagedObjectContainer;

namespace qz::shell {

class TFormManagedObjectInfo : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    explicit TFormManagedObjectInfo(QWidget* parent = nullptr);
    ~TFormManagedObjectInfo() override;

    // Empties and fills the list from the process-wide managed-object list ("Aktualisieren").
    void FillList();
    QTreeWidget* List() const { return FList; }
    TManagedObjectContainer* ManagedObjectContainer() const;

private:
    friend void ShowManagedObjectsDialog(QWidget* centreOn);
    QTreeWidget* FList;
    QPointer<QObject> FManagedObjectContainer; // the list owns it (and it this dialog)
};

// Creates a new dialog under a container of the managed-object list and shows it modally,
// centred on `centreOn`. The caller does not free it.
void ShowManagedObjectsDialog(QWidget* centreOn);

} // namespace qz::shell
