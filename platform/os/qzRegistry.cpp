#include "platform/os/qzRegistry.h"

#include "platform/os/qzSpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace qz::os {

namespace {

const char* const kRegistryFolder = "de.Travenor/";
const char* const kRegistryFileName = "registry.ini";

// QSettings treats "/" and "\" as group separators and "%" is our escape character.
QString encodeSegment(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

} // namespace

QString registryFile(RegistryRoot root)
{
    QString dir;
    if (root == RegistryRoot::CurrentUser) {
        dir = roamingAppDataDir();
    } else {
        dir = qEnvironmentVariable("QZ_MACHINE_CONFIG");
        if (dir.isEmpty())
            dir = QStringLiteral("/etc/xdg");
        dir = withTrailingSlash(QDir::cleanPath(dir));
    }
    if (dir.isEmpty())
        return {};
    return dir + QLatin1String(kRegistryFolder) + QLatin1String(kRegistryFileName);
}

QString registrySettingsKey(const QString& key, const QString& name)
{
    QString path;
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        path += encodeSegment(part) + QLatin1Char('/');
    return path + encodeSegment(name);
}

bool ReadRegistryText(
    RegistryRoot root, const QString& key, const QString& name, QString& value, const QString& defaultValue)
{
    value = defaultValue;
    const QString file = registryFile(root);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    const QSettings settings(file, QSettings::IniFormat);
    const QVariant v = settings.value(registrySettingsKey(key, name));
    if (!v.isValid())
        return false;
    value = v.toString();
    return true;
}

bool WriteRegistryText(RegistryRoot root, const QString& key, const QString& name, const QString& value)
{
    const QString file = registryFile(root);
    if (file.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSettings settings(file, QSettings::IniFormat);
    if (!settings.isWritable())
        return false;
    settings.setValue(registrySettingsKey(key, name), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace qz::os
