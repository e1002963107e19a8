/*
 * Answers icon and type queries from objects prepared beforehand. The constructor builds the icons
 * once and they stay unchanged, so FTextLock guards only the texts, which Retranslate can replace
 * while another thread reads them.
 */
#include "programs/sondrum/lib/sdFileKindIconProvider.h"

#include "base/qzTranslate.h"

#include <QApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStyle>

TFileKindIconProvider::TFileKindIconProvider()
    : FDrive(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon))
    , FFolder(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
    , FFile(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{
    Retranslate();
}

void TFileKindIconProvider::Retranslate()
{
    QMutexLocker lock(&FTextLock);
    FFolderText = qz::_("Ordner");
    FFileText = qz::_("Datei");
    FSuffixText = qz::_("%1-Datei");
}

QIcon TFileKindIconProvider::icon(IconType type) const
{
    switch (type) {
    case Computer:
    case Drive:
    case Network:
        return FDrive;
    case Folder:
        return FFolder;
    case Trashcan:
    case Desktop:
    case File:
        break;
    }
    return FFile;
}

QIcon TFileKindIconProvider::icon(const QFileInfo& info) const
{
    // A root is also a directory, so it has to be tested first to get the drive icon.
    if (info.isRoot())
        return FDrive;
    return info.isDir() ? FFolder : FFile;
}

QString TFileKindIconProvider::type(const QFileInfo& info) const
{
    QMutexLocker lock(&FTextLock);
    if (info.isDir())
        return FFolderText;
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return FFileText;
    // The replacement works on a copy, leaving the pattern intact for the next file; with the
    // untranslated pattern "log" gives "LOG-Datei".
    QString text = FSuffixText;
    return text.replace(QStringLiteral("%1"), suffix.toUpper());
}
