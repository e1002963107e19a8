#pragma once

// The special folders of the operating system, the way the programs name them, mapped onto the
// XDG folders. Every root can be redirected by an environment variable (tests and packaging):
//
//   local (non-roaming) application data  QZ_LOCAL_DATA    else $XDG_DATA_HOME  (~/.local/share)
//   roaming application data              QZ_ROAMING_DATA  else $XDG_CONFIG_HOME (~/.config)
//   common (all users) application data   QZ_COMMON_DATA   else <local data>/common
//   documents                             QZ_DOCUMENTS     else QStandardPaths documents
//   public documents                      QZ_PUBLIC_DOCS   else <documents>/public
//
// Results use "/" and end in "/"; an unavailable folder is an empty text.

#include <QString>

namespace qz::os {

QString localAppDataDir();
QString roamingAppDataDir();
QString commonAppDataDir();
QString documentsDir();
QString publicDocumentsDir();

// The folder of the running program ("/" at the end).
QString programDir();

// Appends "/" when the text is not empty and does not end in one.
QString withTrailingSlash(const QString& dir);

} // namespace qz::os
