#pragma once

// The selection dialog of the predefined OBD2 signals ("Auswahlliste: Vordefinierte OBD-Signale"):
// one checkable row per given signal; "Auswahl übernehmen" takes the checked rows over into
// SelectedPIDList and closes with OK, "Selektierte Elemente auswählen" toggles the check marks of
// the highlighted rows. The status bar links to a public table of the mode 01 PIDs.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QList>

class QLabel;
class QTableWidget;
class TqzOBDConfigBase;
class TqzOBDPid;

class TFormOBDLookupTable : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormOBDLookupTable)

public:
    explicit TFormOBDLookupTable(QWidget* parent = nullptr);
    ~TFormOBDLookupTable() override;

    // Shows one row per signal of `list` (not owned; it must outlive the dialog's use).
    void SetPIDList(const TqzOBDConfigBase* list);
    // The signals taken over, in row order; not owned (they belong to the list shown).
    const QList<TqzOBDPid*>& SelectedPIDList() const { return FSelectedPIDList; }

    // "Auswahl übernehmen".
    void TakeOverSelection();
    // "Selektierte Elemente auswählen".
    void ToggleHighlightedRows();
    // Opens the reference page of the mode 01 PIDs (the link panel's double click).
    void OpenReferencePage();

    QTableWidget* List() const { return FList; }
    QLabel* LinkPanel() const { return FLink; }
    static QString ReferencePageUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* FList;
    QLabel* FLink;
    QList<TqzOBDPid*> FSelectedPIDList;
};
