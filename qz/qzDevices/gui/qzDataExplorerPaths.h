#pragma once

// The rules of the device file explorer that need no window: device paths of tree entries, the
// local archive path of a device file, the size texts and the check of names that come from the
// device or from the user before they become part of a local or a device path (qz::IsSafePathElement).

#include "base/qzTypes.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace qz::devgui {

// Image kinds of the tree's entries: 0 and 1 are folders, everything above 1 is a file.
enum ExplorerImage : int {
    eiFolder = 0,
    eiFolderOpen = 1,
    eiYlf = 2,
    eiLocalCopy = 3,
    eiOther = 5,
    eiYlfz = 6,
};
inline bool isFolderImage(int image)
{
    return image <= eiFolderOpen;
}

// The explorer's root: the setting with "/" appended when it does not end in one; empty gives "/".
QString ExplorerRoot(const QString& setting);

// Root, then the names of the ancestors below the tree's root and the entry's own name, joined
// with "/"; every "//" becomes "/".
QString EntryPath(const QString& root, const QStringList& namesFromTop);

// The date in a device file name: the text between the last "_" and the one before it (or the
// start); of 8 or more characters, characters 1-4, 5-6 and 7-8 give year, month and day; anything
// else, or no date, gives 1 January 1970. "log_20230415_120000.ylf" gives 15 April 2023.
TDateTime DateOfDeviceFileName(const QString& fileName);

// The local archive file of a device file: the device's archive folder of the file name's date
// (no date folder before 2000), then the file name.
QString LocalArchiveFileName(const QString& deviceSerial, const QString& fileName);

// The file name with its extension replaced by ".ylf".
QString WithYlfExtension(const QString& path);

// "%f Byte" below 1024 bytes, "%f kB" below 1 MiB, else "%f MB", with two decimals of the locale.
QString SizeText(qint64 size, const QLocale& locale = QLocale());

} // namespace qz::devgui
