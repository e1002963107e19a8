#pragma once

// "Whitelabeling Editor": edits the branding settings of the file utility. The values are written
// to the object at once; "Speichern..." writes them to a file, "Laden..." reads one. The caller
// saves the settings afterwards (which writes only when a branding file was in effect).

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TWhitelabelSettings;

namespace qz {
class PropertyGrid;
}

class TFormWhitelabelingEditor : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
public:
    // `settings` is not owned and outlives the editor.
    explicit TFormWhitelabelingEditor(TWhitelabelSettings* settings, QWidget* parent = nullptr);
    ~TFormWhitelabelingEditor() override;

    // Shows the editor modally over the settings, then saves them.
    static void Execute(TWhitelabelSettings* settings, QWidget* parent = nullptr);

    void LoadClick();
    void SaveClick();
    void ShowFolderClick();
    // "..." of a file-name property: a chosen existing file, stored relative to the branding
    // folder when it lies in it.
    void ChooseFile(const QString& property);
    // Reads every value again from the settings.
    void RefreshFromSettings();

    qz::PropertyGrid* Grid() const { return FGrid; }
    QPlainTextEdit* memoImpress;
    QPlainTextEdit* memoInfo;
    QPushButton* btnLoad;
    QPushButton* btnSave;
    QPushButton* btnExplorer;
    QPushButton* btnClose;

private:
    TWhitelabelSettings* FSettings; // not owned
    qz::PropertyGrid* FGrid;
    bool FRefreshing = false;
};
