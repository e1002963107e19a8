#pragma once

// Atomic file writing for every writer of the tree: the data goes to a temporary file in the
// target's folder, which is renamed into place only when everything was written. A failure at any
// point leaves the old file as it was and raises EFileError with a German message.

#include "base/qzException.h"

#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

namespace qz {

class SaveFile {
public:
    // Opens the temporary file for `path`; EFileError when that is not possible.
    explicit SaveFile(const QString& path);
    // Without commit() the temporary file is removed and the target stays untouched.
    ~SaveFile();

    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    // Writes go to the temporary file; the first failed write keeps its cause (the system's text,
    // "No space left on device" for a full disk) for the error of commit().
    QIODevice& device() { return *m_device; }
    const QString& fileName() const { return m_path; }

    // Writes everything through and renames the temporary file into place; EFileError on failure
    // (the target then keeps its old content).
    void commit();

private:
    QString m_path;
    QSaveFile m_file;
    std::unique_ptr<QIODevice> m_device; // writes through to m_file
};

// Test seam: while not 0, every commit fails as a write with this errno would (ENOSPC: a full
// disk), leaving the old file. For the tests of machines where no small file system can be mounted.
void setSaveFileFailureForTests(int errnoValue);

// How a whole-file write reaches the disk. Durable (the default) syncs the data before the rename:
// for everything a user made or set. Rebuildable only renames: the file is still whole or absent
// after a crash of the program, but after a power cut it may be empty; for files that are made
// again from others when they are empty or do not parse (the archive's side files), where a sync
// per file would keep a scan of many files waiting on the disk.
enum class Durability { Durable, Rebuildable };

// Writes a whole file atomically.
void writeFileAtomic(const QString& path, const QByteArray& data, Durability durability = Durability::Durable);
// Lets `write` fill the file; when it throws, nothing is replaced and the exception goes on.
void writeFileAtomic(const QString& path, const std::function<void(QIODevice&)>& write);

// Moves a file aside to "<path>.bak" (replacing an older backup), so that a file that could not be
// read is kept for the user instead of being overwritten. Returns the backup's path, or an empty
// text when there was no file. EFileError when the file cannot be moved.
QString moveFileAside(const QString& path);

} // namespace qz
