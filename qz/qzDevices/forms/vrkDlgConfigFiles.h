#pragma once

// The two dialogs that choose a stored app configuration: TFormSaveConfigFile asks for the name to
// save the settings of an app's main version under (offering the names stored for the app id), and
// TFormLoadConfigFile lists the stored configurations of the app id (all main versions) and gives
// the chosen file. Files are named "<name>.<main version>.xml" in the app id's configuration
// folder; a name keeps its inner dots ("Winter.Setup"), but a name with "/" or "\" or the names
// "." and ".." are refused, so a typed name never leaves that folder.

#include "base/localize/gui/qzLocalizedForm.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QPushButton;
class QTreeWidget;

namespace qz::forms {

// The configuration name of a stored file name ("Winter.Setup.2.xml" -> "Winter.Setup") and its
// version extension ("2"); a file without one gives its whole base name and an empty version.
QString ConfigNameOfFile(const QString& fileName, QString* version = nullptr);
// Whether a typed name stays one file in the configuration folder.
bool IsValidConfigName(const QString& name);

} // namespace qz::forms

class TFormSaveConfigFile : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormSaveConfigFile)

public:
    TFormSaveConfigFile(const QString& appId, quint32 mainVersion, QWidget* parent = nullptr);

    // "Ok": checks the name and asks before an existing file is replaced; closes with OK when the
    // name is taken.
    void OkClick();
    // The file of the name (valid after closing with OK).
    const QString& FileName() const { return FFileName; }

    QComboBox* cbName() const { return FName; }
    QPushButton* btnOk() const { return FOk; }
    QPushButton* btnCancel() const { return FCancel; }

private:
    void UpdateOk();

    QString FAppId;
    quint32 FMainVersion;
    QComboBox* FName;
    QPushButton* FOk;
    QPushButton* FCancel;
    QString FFileName;
};

class TFormLoadConfigFile : public qz::TLocalizedFormOf<QDialog> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFormLoadConfigFile)

public:
    enum Column { colName, colVersion, colFileName };
    explicit TFormLoadConfigFile(const QString& appId, QWidget* parent = nullptr);

    // The full path of the focused row; empty without one.
    QString FileName() const;

    QTreeWidget* lvConfigs() const { return FList; }
    QPushButton* btnOpen() const { return FOpen; }
    QPushButton* btnCancel() const { return FCancel; }

private:
    QTreeWidget* FList;
    QPushButton* FOpen;
    QPushButton* FCancel;
};

// The path of the configuration file to write, or empty when the user cancels.
QString ShowSaveConfigFileDialog(const QString& appId, quint32 mainVersion, QWidget* parent = nullptr);
// The path of the chosen configuration file, or empty when the user cancels.
QString ShowLoadConfigFileDialog(const QString& appId, QWidget* parent = nullptr);
