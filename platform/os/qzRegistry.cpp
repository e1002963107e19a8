/*
 * Stores text values under registry-style keys by turning key and value name into an INI group
 * path. Reading, listing and writing first pick the file of the root, then build the path from
 * encoded segments and hand both to a QSettings object that lives for that one call. No state is
 * kept here between calls.
 */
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

// Undoes encodeSegment in one pass from left to right. This is why "%" is encoded too: the name
// "a%2F" is stored as "a%252F"; here "%25" gives "%" and the following "2F" is copied, so "a%2F"
// comes back and not "a/".
QString decodeSegment(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Near the end the view is shorter than three characters and matches no code, so a lone
        // "%" there is copied.
        const QStringView code = QStringView(s).mid(i, 3);
        if (code == QLatin1String("%25") || code == QLatin1String("%2F") || code == QLatin1String("%5C")) {
            out += code == QLatin1String("%25") ? QLatin1Char('%')
                : code == QLatin1String("%2F")  ? QLatin1Char('/')
                                                : QLatin1Char('\\');
            i += 2;
        } else {
            out += s[i];
        }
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
    // The parts are simply joined, so dir must end in a slash in both branches.
    return dir + QLatin1String(kRegistryFolder) + QLatin1String(kRegistryFileName);
}

QString registrySettingsKey(const QString& key, const QString& name)
{
    QString path;
    // Skipping empty parts drops the leading backslash: key "\Software\Travenor" with name "C:\a"
    // gives "Software/Travenor/C:%5Ca".
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        path += encodeSegment(part) + QLatin1Char('/');
    return path + encodeSegment(name);
}

bool ReadRegistryText(
    RegistryRoot root, const QString& key, const QString& name, QString& value, const QString& defaultValue)
{
    // Set first, so that the early returns below leave the default in place.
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

QStringList ReadRegistryValueNames(RegistryRoot root, const QString& key)
{
    const QString file = registryFile(root);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return {};
    QSettings settings(file, QSettings::IniFormat);
    // An empty name leaves the path ending in "/", which is cut off to get the bare group.
    QString group = registrySettingsKey(key, QString());
    if (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    settings.beginGroup(group);
    QStringList names;
    for (const QString& k : settings.childKeys())
        names << decodeSegment(k);
    return names;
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
    // setValue changes memory first; sync writes the file, and a failure shows in the status read
    // after it.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace qz::os
