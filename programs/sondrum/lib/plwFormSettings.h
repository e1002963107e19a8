#pragma once

// "Einstellungen" of the file utility: the page "Allgemein" (file-list filter, the file
// association, the outside analysis program) and the page "Kurvenfenster" (units drawn as steps).
// OK writes the pages into the settings and registers or removes the association.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TPlwGlobalSettings;

class TFormPlwSettings : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    // `settings` is not owned; `programPath` is what the association starts.
    TFormPlwSettings(TPlwGlobalSettings* settings, const QString& programPath, QWidget* parent = nullptr);
    ~TFormPlwSettings() override;

    // Fills the pages from the settings and the association state.
    void FillForm();
    // OK: the pages into the settings; the association registered or removed as checked.
    void WriteBack();

    void AddUnit(); // "Hinzufügen"
    void RemoveUnit(); // "Entfernen"
    QStringList Units() const;

    QTabWidget* Pages;
    QCheckBox* cbShowYlfOnly;
    QCheckBox* cbRegister;
    QLineEdit* edAnalysisCommand;
    QListWidget* lbUnits;
    QPushButton* btnAddUnit;
    QPushButton* btnRemoveUnit;
    QPushButton* btnOk;
    QPushButton* btnCancel;

public slots:
    void accept() override;

private:
    TPlwGlobalSettings* FSettings; // not owned
    QString FProgramPath;
};
