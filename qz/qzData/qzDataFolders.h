#pragma once

// The folders and file names in which the programs keep device documents, scripts, dialogs, app
// configurations and module templates, below the public documents folder (platform/os):
//
//   <public documents>/nuvoDevices/Config/[<app id>/]   app configurations "<name>.<version>.xml"
//   <public documents>/nuvoDevices/Doc/[<app name>/]    app documents "<name>.<version>.xml"
//   <public documents>/nuvoDevices/Script/              scripts
//   <public documents>/nuvoDevices/Dialogs/             dialogs
//   <local app data>/nuvoDevices/halvet/templates/      module templates (the user's own, mode 0700)
//
// Paths use "/" and folder results end in "/". Each folder is created when it is asked for; the
// path is returned even when it could not be made. Without a public documents folder the results
// are empty texts and nothing is created.
//
// App ids, app names and configuration names often come from devices: a name that is not one
// plain folder or file name (empty, ".", "..", or holding "/" or "\") raises EArgumentException,
// so that no name can lead outside these folders.

#include <QString>
#include <QStringList>

QString GetConfigDir();
QString GetDocDir();
QString GetScriptDir();
QString GetDialogsDir();
QString GetModuleTemplatesDir();
QString GetAppConfigDir(const QString& AppId);
QString GetAppDocDir(const QString& AppId);
// The system's temporary folder.
QString GetTempDir();
// The process temporary folder (created) + the file name part of Name.
QString GetTempFileFor(const QString& Name);

// GetAppConfigDir(AppId) + ConfigName + "." + MainVersion + ".xml".
QString GetAppConfigFile(const QString& ConfigName, const QString& AppId, int MainVersion);
// GetAppDocDir(AppName) + AppName + "." + AppVersion + ".xml".
QString GetAppDocFile(const QString& AppName, const QString& AppVersion);
// The "*.xml" files directly in GetAppConfigDir(AppId), sorted by name.
QStringList FindAppConfigFiles(const QString& AppId);
