#pragma once

// Unpacking of gzip files (RFC 1952) with zlib: the packed recordings ".ylfz" hold one stream
// file each.
//
// An unpacking counts as done only when every member of the file inflated completely and its
// CRC-32 and length matched; only then may a caller delete the packed file. Bytes after the last
// complete member that do not start another member are ignored, as the gzip tool does.

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <cstdint>

namespace qz {

struct GunzipInfo {
    uint32_t ModificationTime = 0; // MTIME of the first member's header: Unix seconds, 0 for none
    QString Comment; // the first member's comment (Latin-1), empty when none
    int64_t BytesOut = 0;
};

// Inflates the gzip stream of `source` (from its position) into `out`. Raises EReadError with a
// German message for input that is not gzip, is damaged or ends before its last member does, and
// EWriteError when `out` takes fewer bytes than given. `sourceName` names the input in messages.
GunzipInfo gunzip(QIODevice& source, QIODevice& out, const QString& sourceName);

// The file a packed file unpacks to in `targetFolder`: the name without ".gz" for ".gz", the name
// with ".ylf" for ".ylfz" (either in any case), else "_ZLIBEXGZ".
QString GunzipTargetName(const QString& source, const QString& targetFolder);

// Unpacks `source` into GunzipTargetName(source, targetFolder), written atomically: an existing
// file of that name is replaced only by a complete, verified unpacking. The gzip header's file
// name is not used; a modification time other than 0 becomes the output's last-write time.
// Returns the output path and the header facts; raises EFileError or EReadError (nothing written).
QString GunzipFile(const QString& source, const QString& targetFolder, GunzipInfo* info = nullptr);

// Unpacks `source` into the file `target` with a plain write (for private temporary copies that
// nobody else sees); on failure the partial file is removed and the error raised.
GunzipInfo GunzipFileTo(const QString& source, const QString& target);

// Sets a file's last-write time to Unix seconds; false when that is not possible.
bool SetFileModificationTime(const QString& path, int64_t unixSeconds);

} // namespace qz
