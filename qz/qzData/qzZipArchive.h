#pragma once

// Zip archives of the data utilities (libzip): packing a list of files and unpacking an archive
// into a folder.
//
// Unpacking never writes outside the folder it is given: an entry whose name holds a ".."
// component, starts at a root ("/", "\" or a drive letter) or is a symbolic link is refused, and
// so is one that would be written through a link that already lies in the folder. Refused entries
// are named in a warning of the logger; the others are extracted, each file written atomically.

#include <QString>
#include <QStringList>

namespace qz {

// Whether an entry name stays inside the folder it is unpacked into (no "..", no root, no drive).
bool ZipEntryNameIsSafe(const QString& entryName);

} // namespace qz

// Packs the listed files (stored under their file names, without folders) into a new zip file,
// which replaces an existing one only when it was written completely. Files that do not exist or
// whose name is already in the archive are skipped with a warning. True when at least one file
// was packed; when none was, an existing zip file stays as it was.
bool ZipFileList(const QStringList& FileList, const QString& ZipFile);

// Creates the folder and extracts every safe entry into it, replacing files of the same names.
// True when at least one entry was extracted; `Refused` (optional) receives the refused names.
bool UnzipFile(const QString& ZipFile, const QString& Folder, QStringList* Refused = nullptr);

// UnzipFile into GetTempFileFor(Name).
bool UnzipToTempDir(const QString& ZipFile, const QString& Name);
