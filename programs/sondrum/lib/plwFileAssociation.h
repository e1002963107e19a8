#pragma once

// The association of the recorded file types ".ylf" and ".ylfz" with the file utility, for the
// current user, the desktop way: a shared-MIME-info package with the two types
// (<data>/mime/packages/sondrum-ylf.xml), a desktop entry that opens them
// (<data>/applications/sondrum.desktop) and the program as their default handler
// (<config>/mimeapps.list). <data> and <config> are the user's data and configuration folders.
// After a change the desktop's caches are refreshed (update-mime-database, update-desktop-database;
// best effort: the desktop reads the files themselves as well).

#include <QString>
#include <QStringList>

namespace sondrum {

struct FileAssociation {
    QString extension; // "ylf"
    QString mimeType; // "application/x-ylf"
    QString description; // "Travenor Ylf file format"
};

// The two associations, "ylf" first.
const QList<FileAssociation>& FileAssociations();

inline constexpr const char* kDesktopFileName = "sondrum.desktop";
inline constexpr const char* kMimePackageName = "sondrum-ylf.xml";

QString DesktopFilePath();
QString MimePackagePath();
QString MimeAppsListPath();

// The Exec value of the desktop entry for the program (quoted and escaped as desktop entries
// want), followed by the file field code.
QString DesktopExecLine(const QString& programPath);

// Writes the package, the desktop entry and the default-handler lines of both types. False with
// the reason in `error` when a file cannot be written.
bool RegisterFileAssociations(const QString& programPath, QString* error = nullptr);
// Removes what RegisterFileAssociations wrote, for both types, whether one or both existed.
bool RemoveFileAssociations(QString* error = nullptr);
// The type of `extension` is in the package and the desktop entry exists.
bool IsFileAssociationRegistered(const QString& extension = QStringLiteral("ylf"));

} // namespace sondrum
