#pragma once

// The update dialog ("Programmaktualisierung"): installed and current version, the release notes,
// and "Laden...", which fetches the installer, checks its signature and hands only a verified file
// to the desktop (a file that fails is deleted and nothing starts).

#include "qz/qzCloud/core/qzAppUpdate.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFormAppUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TFormAppUpdate(QWidget* parent = nullptr);
    ~TFormAppUpdate() override;

    void SetUpdater(TqzRodezidtionUpdater* updater);

    // "Laden...": true when a verified installer was handed over.
    bool LoadUpdate();
    // The small button beside the versions: where the installer can be fetched.
    void ShowInstallAddress();

    QLabel* VersionLabel() const { return FVersions; }
    QPlainTextEdit* NotesMemo() const { return FNotes; }

private:
    TqzRodezidtionUpdater* FUpdater = nullptr;
    QLabel* FVersions;
    QPlainTextEdit* FNotes;
    QPushButton* FLoad;
    QPushButton* FInfo;
    QPushButton* FCancel;
};

// The menu command "Auf Update überprüfen...": one check against `baseUrl` (https only); a newer
// build shows the update dialog, none shows "Keine neue Programmversion gefunden" unless silent.
// Returns true.
bool CheckForProgramUpdate(bool Silent, const QString& baseUrl, const QByteArray& publisherKeyPem,
    QWidget* parent = nullptr, const QString& caFile = {});
