/*
 * Builds device and local paths for file entries, reads the date out of a device file name and
 * formats sizes. LocalArchiveFileName ties these together: the name's date selects the archive
 * folder, to which the unchanged name is appended. The functions keep no state of their own.
 */
#include "qz/qzDevices/gui/qzDataExplorerPaths.h"

#include "base/qzDateTime.h"
#include "base/vrkGlobal.h"
#include "base/vrkGlobalPaths.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace qz::devgui {

QString ExplorerRoot(const QString& setting)
{
    if (setting.isEmpty())
        return QStringLiteral("/");
    return setting.endsWith(QLatin1Char('/')) ? setting : setting + QLatin1Char('/');
}

QString EntryPath(const QString& root, const QStringList& namesFromTop)
{
    QString path = root + namesFromTop.join(QLatin1Char('/'));
    // One pass can leave new pairs behind: "////" first becomes "//", so the replacement repeats
    // until none is left.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

TDateTime DateOfDeviceFileName(const QString& fileName)
{
    const QDate fallback(1970, 1, 1);
    QDate date = fallback;
    const qsizetype last = fileName.lastIndexOf(QLatin1Char('_'));
    // A name without "_", or with its only one at the start, keeps the fallback date.
    if (last > 0) {
        const QString head = fileName.left(last);
        const qsizetype prev = head.lastIndexOf(QLatin1Char('_'));
        // Without a second "_" prev is -1, so the text starts at 0: "20230415_1.ylf" still yields
        // "20230415".
        const QString text = head.mid(prev + 1);
        if (text.size() >= 8) {
            bool ok = false;
            // Each unreadable part gets its own default, so "2023xx15" gives 15 January 2023.
            int y = text.mid(0, 4).toInt(&ok);
            if (!ok)
                y = 1970;
            int m = text.mid(4, 2).toInt(&ok);
            if (!ok)
                m = 1;
            int d = text.mid(6, 2).toInt(&ok);
            if (!ok)
                d = 1;
            // Numbers that form no calendar date, such as 20230231, fall back to 1970 as a whole.
            const QDate parsed(y, m, d);
            if (parsed.isValid())
                date = parsed;
        }
    }
    return qz::QDateTimeToDateTime(QDateTime(date, QTime(0, 0)));
}

QString LocalArchiveFileName(const QString& deviceSerial, const QString& fileName)
{
    QString dir = GlobalSettings()->Paths()->DeviceDataDir(deviceSerial, DateOfDeviceFileName(fileName), {});
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + fileName;
}

QString WithYlfExtension(const QString& path)
{
    const QFileInfo fi(path);
    const QString suffix = fi.suffix();
    // Just the last suffix goes, together with its dot: "a.tar.gz" becomes "a.tar.ylf".
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QLatin1String(".ylf");
}

QString SizeText(qint64 size, const QLocale& userLocale)
{
    // The "%f" format of the user's locale: its decimal separator, no digit grouping.
    QLocale locale = userLocale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The limits are powers of 1024, so 1023 stays in bytes and 1536 becomes 1.50 kB with a point
    // as separator.
    if (size < 1024)
        return locale.toString(double(size), 'f', 2) + QStringLiteral(" Byte");
    if (size < 1048576)
        return locale.toString(double(size) / 1024.0, 'f', 2) + QStringLiteral(" kB");
    return locale.toString(double(size) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

} // namespace qz::devgui
