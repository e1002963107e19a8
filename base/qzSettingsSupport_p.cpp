/*
 * Replaces whole files and moves existing ones aside for the settings store, and formats warnings
 * and object labels for the log. A file that cannot be written or moved raises EFileError.
 */
#include "base/qzSettingsSupport_p.h"

#include "base/qzException.h"

#include <QFile>
#include <QObject>
#include <QSaveFile>

namespace qz::settings {

void writeFileAtomic(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw EFileError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(path, f.errorString()));
}

QString moveFileAside(const QString& path)
{
    if (!QFile::exists(path))
        return QString();
    const QString backup = path + QStringLiteral(".bak");
    // QFile::rename does not overwrite an existing file, so an older backup has to go first.
    if (QFile::exists(backup))
        QFile::remove(backup);
    if (!QFile::rename(path, backup))
        throw EFileError(QStringLiteral("Die Datei %1 kann nicht nach %2 verschoben werden.").arg(path, backup));
    return backup;
}

void logWarning(const QString& text)
{
    qWarning("%s", qPrintable(text));
}

void logError(const QString& text)
{
    qWarning("%s", qPrintable(text));
}

QString objectName(const QObject* o)
{
    if (!o)
        return QStringLiteral("nil");
    // Padded to at least eight hex digits: address 0x1a2b gives 0x00001a2b, and a longer one is
    // not cut.
    return QStringLiteral("%1(0x%2)")
        .arg(QString::fromLatin1(o->metaObject()->className()))
        .arg(quintptr(o), 8, 16, QLatin1Char('0'));
}

} // namespace qz::settings
