#pragma once

// The choice of the user-interface language among the installed message catalogues, used by the
// workstation and the file utility. The MQTT player has a dialog of the same class name that
// assigns languages to several programs; this one lives in namespace qz and chooses the language
// of this program only.
//
// The list holds the base languages first (the leading letters of a catalogue folder's name, in
// lower case, once each), then the languages with a country ("de_DE" -> "de-DE"), each with its
// native name and its code. A folder counts when its "LC_MESSAGES" holds the program's catalogue,
// the suite's shared catalogue or "default.mo". German, the language of the sources, needs no
// catalogue and is always offered, so that a switch to another language can be undone.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QStringList>

class QTreeWidget;

namespace qz {

class TFormLanguageSwitch : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    // `localeFolders`: the catalogue folders to list (default: those of the catalogue lookup);
    // `program`: the program's file name without extension (default: this program's).
    explicit TFormLanguageSwitch(
        QWidget* parent = nullptr, const QStringList& localeFolders = {}, const QString& program = {});
    ~TFormLanguageSwitch() override;

    // The code of the selected entry; empty when none is selected.
    QString SelectedCode() const;
    QTreeWidget* ListLanguages() const { return FList; }

    // The leading run of letters in lower case after trimming ("de_DE" -> "de").
    static QString BaseLanguage(const QString& name);

private:
    void FillList();
    void SelectCurrent();

    QStringList FFolders;
    QString FProgram;
    QTreeWidget* FList;
};

// Shows the dialog modally; the chosen code, or empty when cancelled or nothing was selected.
QString ShowLanguageDialog(QWidget* parent);
// The same, under the name the programs' language commands use.
inline QString SelectProgramLanguage(QWidget* parent)
{
    return ShowLanguageDialog(parent);
}

} // namespace qz
