/*
 * Finds the data and document folders through a chain of sources: an environment variable comes
 * first, then a second variable with the home folder behind it, Qt's standard location, or a
 * subfolder of another result. Nothing is cached, so a changed variable takes effect at the next
 * call. The paths are only put together, not created or tested for existence. The common and
 * public folders build on the local data and documents folders, so redirecting a base folder moves
 * them too.
 */
#include "platform/os/qzSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace qz::os {

namespace {

// An unset variable and an empty one both give an empty text, which sends the caller to its next
// source. "/data//x/../y" comes back as "/data/y/".
QString envDir(const char* name)
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString() : withTrailingSlash(QDir::cleanPath(v));
}

QString homeDir()
{
    const QString home = QDir::homePath();
    return home.isEmpty() ? QString() : withTrailingSlash(home);
}

} // namespace

QString withTrailingSlash(const QString& dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

QString localAppDataDir()
{
    QString d = envDir("QZ_LOCAL_DATA");
    if (d.isEmpty())
        d = envDir("XDG_DATA_HOME");
    if (d.isEmpty() && !homeDir().isEmpty())
        d = homeDir() + QStringLiteral(".local/share/");
    return d;
}

QString roamingAppDataDir()
{
    QString d = envDir("QZ_ROAMING_DATA");
    if (d.isEmpty())
        d = envDir("XDG_CONFIG_HOME");
    if (d.isEmpty() && !homeDir().isEmpty())
        d = homeDir() + QStringLiteral(".config/");
    return d;
}

QString commonAppDataDir()
{
    QString d = envDir("QZ_COMMON_DATA");
    if (d.isEmpty()) {
        // There is no all-users folder that an ordinary user may write on Linux; the programs keep
        // their "common" data below the user's data folder.
        const QString local = localAppDataDir();
        if (!local.isEmpty())
            d = local + QStringLiteral("common/");
    }
    return d;
}

QString documentsDir()
{
    QString d = envDir("QZ_DOCUMENTS");
    if (d.isEmpty())
        d = withTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    return d;
}

QString publicDocumentsDir()
{
    QString d = envDir("QZ_PUBLIC_DOCS");
    if (d.isEmpty()) {
        const QString docs = documentsDir();
        if (!docs.isEmpty())
            d = docs + QStringLiteral("public/");
    }
    return d;
}

QString programDir()
{
    // Without the application object Qt cannot tell the path, so the folder counts as unavailable.
    if (!QCoreApplication::instance())
        return {};
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

} // namespace qz::os
