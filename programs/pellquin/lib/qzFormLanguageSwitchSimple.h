#pragma once

// The language dialog: assigns a user-interface language to each program of the suite on this
// machine. Programs come from the stored language choices (user and machine) and the own
// program; languages from the catalogue folders of the selected program, and German, the
// language of the texts themselves, always. "Ok" stores the choice
// of every program for the current user; it takes effect at the program's next start.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QString>

class QTreeWidget;

class TFormLanguageSwitch : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_PROPERTY(bool SelfRodezidtionOnly READ SelfRodezidtionOnly WRITE SetSelfRodezidtionOnly)
public:
    enum ProgramColumn { pcProgram = 0, pcLanguage = 1 };
    enum LanguageColumn { lcCaption = 0, lcCode = 1, lcDetail = 2 };

    // `ownProgram`: the program's full path (empty: this process's executable).
    explicit TFormLanguageSwitch(QWidget* parent = nullptr, const QString& ownProgram = {});
    ~TFormLanguageSwitch() override;

    bool SelfRodezidtionOnly() const { return FSelfOnly; }
    // Lists the own program only (the list is filled again).
    void SetSelfRodezidtionOnly(bool v);

    QTreeWidget* Programs() const { return FPrograms; }
    QTreeWidget* Languages() const { return FLanguages; }

    // Fills the program list and selects the first row.
    void FillPrograms();
    // Fills the language list for a program.
    void FillLanguages(const QString& programPath);
    // "Sprache zuordnen": the selected program takes the selected language.
    void AssignLanguage();
    // "Ok": stores every program's language for the current user and closes.
    void AcceptChoices();

    // "de_AT" -> "de" (lower case, trimmed, cut before the first character that is no letter).
    static QString BaseLanguage(const QString& code);
    // "de_at" -> "de-AT".
    static QString CanonicalLanguage(const QString& code);

private:
    QString FOwnProgram;
    bool FSelfOnly = false;
    QTreeWidget* FPrograms; // child
    QTreeWidget* FLanguages; // child
};
