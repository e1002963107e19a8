/*
 * Builds the texts for the device's shell, for the terminal program and for the device clock, as
 * functions that share no state. A caller must pass a bundle name through IsPlainBundleName before
 * FirmwareInstallCommand, which quotes the path but does not test the name. ShellWindowArguments
 * tests its address itself.
 */
#include "shell/vrkDeviceTools.h"

#include <QTimeZone>

namespace qz::shell::devicetools {

QString FirmwareUploadFolder(bool runFromRam)
{
    return QString::fromLatin1(runFromRam ? kFolderInternal : kFolderExternal);
}

QStringList RemoveOldBundlesCommands()
{
    return { QStringLiteral("rm %1*%2").arg(QLatin1String(kFolderInternal), QLatin1String(kBundleSuffix)),
        QStringLiteral("rm %1*%2").arg(QLatin1String(kFolderExternal), QLatin1String(kBundleSuffix)) };
}

bool IsPlainBundleName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString ShellQuote(const QString& text)
{
    // An empty text starts as not plain and so becomes '', which the shell still sees as one word.
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("/._-+:@%,").contains(c))
            plain = false;
    if (plain)
        return text;
    QString q = text;
    // A quote cannot stand inside single quotes: the word is closed, an escaped quote added and
    // the word reopened, so it's becomes 'it'\''s'.
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

QString FirmwareInstallCommand(const QString& folder, const QString& bundleName)
{
    return QStringLiteral("rauc install ") + ShellQuote(folder + QLatin1Char('/') + bundleName);
}

bool IsUsableShellAddress(const QString& address)
{
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

bool ShellWindowArguments(const QString& address, const QString& keyFile, QStringList& arguments)
{
    arguments.clear();
    if (!IsUsableShellAddress(address))
        return false;
    // The terminal runs the command after "-e" with its own arguments, never through a shell.
    arguments << QStringLiteral("-e") << QStringLiteral("ssh");
    if (!keyFile.isEmpty())
        arguments << QStringLiteral("-i") << keyFile;
    // After "--" ssh reads no more options.
    arguments << QStringLiteral("--") << QStringLiteral("root@") + address;
    return true;
}

ClockCommands DeviceClockCommands(const QDateTime& localNow)
{
    // The wall-clock time of the local zone, moved back by that zone's offset.
    const QDateTime wall(localNow.date(), localNow.time(), Qt::UTC);
    // Date and time must both come from the shifted value, as the shift can cross midnight: 00:30
    // on 1 January 2024 at offset 3600 gives "SYST:DATE 2023,12,31" and "SYST:TIME 23,30,0".
    const QDateTime utc = wall.addSecs(-localNow.offsetFromUtc());
    const QDate d = utc.date();
    const QTime t = utc.time();
    return { QStringLiteral("SYST:DATE %1,%2,%3").arg(d.year()).arg(d.month()).arg(d.day()),
        QStringLiteral("SYST:TIME %1,%2,%3").arg(t.hour()).arg(t.minute()).arg(t.second()) };
}

} // namespace qz::shell::devicetools
