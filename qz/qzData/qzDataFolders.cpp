/*
 * Builds the paths of the application's folders and files and creates most of the folders on the
 * way. Paths are joined as plain text, so each folder carries a trailing slash. Where the base
 * folder is unknown the result is an empty string, which callers must check for. Names passed in
 * for application folders and files must be single path components, otherwise an exception is
 * raised.
 */
#include "qz/qzData/qzDataFolders.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "base/qzUtils.h"
#include "platform/os/qzSpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Creates the folder when there is one; a failure is not an error here.
QString made(const QString& folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString deviceFolder(const char* sub)
{
    const QString p = qz::os::publicDocumentsDir();
    if (p.isEmpty())
        return {};
    return made(p + QStringLiteral("nuvoDevices/") + QLatin1String(sub));
}

// Refuses names that would leave or change the intended folder, such as "..", "a/b" or an empty
// one.
void checkPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        throw qz::EArgumentException(qz::tr("„%1“ ist kein gültiger Datei- oder Ordnername.").arg(name));
}

QString subFolder(const QString& base, const QString& name)
{
    // Checked before the base, so a bad name raises even when there is no base folder.
    checkPlainName(name);
    if (base.isEmpty())
        return {};
    return made(base + name + QLatin1Char('/'));
}

} // namespace

QString GetConfigDir()
{
    return deviceFolder("Config/");
}

QString GetDocDir()
{
    return deviceFolder("Doc/");
}

QString GetScriptDir()
{
    return deviceFolder("Script/");
}

QString GetDialogsDir()
{
    return deviceFolder("Dialogs/");
}

QString GetModuleTemplatesDir()
{
    // Templates hold whole module settings, passwords among them: they live in the user's own data
    // folder, readable by the user alone.
    const QString local = qz::os::localAppDataDir();
    if (local.isEmpty())
        return {};
    const QString folder = made(local + QStringLiteral("nuvoDevices/halvet/templates/"));
    // Applied at each call, so a folder that already existed is set as well. On Unix-like systems
    // the owner needs the execute bit to enter a directory.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString GetAppConfigDir(const QString& AppId)
{
    return subFolder(GetConfigDir(), AppId);
}

QString GetAppDocDir(const QString& AppId)
{
    return subFolder(GetDocDir(), AppId);
}

QString GetTempDir()
{
    return qz::os::withTrailingSlash(QDir::tempPath());
}

QString GetTempFileFor(const QString& Name)
{
    // Only the last path component is kept: "a/b/c.xml" becomes "c.xml" in the process's temporary
    // folder.
    return qz::GetProcessTempDir() + QFileInfo(Name).fileName();
}

QString GetAppConfigFile(const QString& ConfigName, const QString& AppId, int MainVersion)
{
    checkPlainName(ConfigName);
    const QString dir = GetAppConfigDir(AppId);
    if (dir.isEmpty())
        return {};
    // ConfigName "main" with version 3 gives "main.3.xml" in the application's folder.
    return dir + ConfigName + QLatin1Char('.') + QString::number(MainVersion) + QStringLiteral(".xml");
}

QString GetAppDocFile(const QString& AppName, const QString& AppVersion)
{
    // The joined name is checked, so a slash in the version is refused too; GetAppDocDir checks
    // AppName by itself.
    checkPlainName(AppName + QLatin1Char('.') + AppVersion);
    const QString dir = GetAppDocDir(AppName);
    if (dir.isEmpty())
        return {};
    return dir + AppName + QLatin1Char('.') + AppVersion + QStringLiteral(".xml");
}

QStringList FindAppConfigFiles(const QString& AppId)
{
    const QString dir = GetAppConfigDir(AppId);
    QStringList result;
    if (dir.isEmpty())
        return result;
    // Sorted by name as text, not by version number: "main.10.xml" comes before "main.2.xml".
    // Hidden and system files are listed too.
    const QStringList names
        = QDir(dir).entryList({ QStringLiteral("*.xml") }, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& n : names)
        result << dir + n;
    return result;
}
