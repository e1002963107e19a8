/*
 * Takes device paths apart and joins them by text alone; where no separator is found, index -1
 * plus 1 gives 0, so the whole text is the name and the folder part is empty.
 */
#include "qz/qzDevices/core/sftp/qzNuvoNetHelper.h"

namespace {

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':')));
}

} // namespace

QString TqzNuvoNetHelper::ExtractUnixFilename(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString TqzNuvoNetHelper::ExtractUnixFilePath(const QString& path)
{
    const QString dir = path.left(lastSeparator(path) + 1);
    return dir.isEmpty() ? QStringLiteral("/") : dir;
}

QString TqzNuvoNetHelper::AddUnixPathDelimiter(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString TqzNuvoNetHelper::RemoveUnixPathDelimiter(const QString& path)
{
    // One slash goes at most: "a//" gives "a/".
    return path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
}
