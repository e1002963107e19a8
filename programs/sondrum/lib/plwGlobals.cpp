/*
 * Keeps the one settings object of the process and moves it to and from its file, and reads and
 * writes the list of favourite folders. PlwGlobalSettings() only creates the object with its
 * defaults; the stored values arrive when LoadFromFile() is called on it.
 */
#include "programs/sondrum/lib/plwGlobals.h"

#include "base/qzLog.h"
#include "base/qzSaveFile.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"

#include <QFile>

#include <memory>

TPlwGlobalSettings::TPlwGlobalSettings(QObject* parent)
    : TPersistent(parent)
{
}

TPlwGlobalSettings::~TPlwGlobalSettings() = default;

bool TPlwGlobalSettings::IsStepUnit(const QString& unit) const
{
    return FShowSignalsWithYUnitAsSteps.contains(unit, Qt::CaseInsensitive);
}

bool TPlwGlobalSettings::CommandLineEnablesWhitelabeling(const QStringList& arguments)
{
    // The whole argument has to match, so "-WLE" counts but "-wle2" does not.
    for (const QString& a : arguments)
        if (a.compare(QStringLiteral("-wle"), Qt::CaseInsensitive) == 0
            || a.compare(QStringLiteral("/wle"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TPlwGlobalSettings::SettingsDir()
{
    return qz::GetLocalDir(QString::fromLatin1(kPlwProgramFolder), QStringLiteral("settings"));
}

QString TPlwGlobalSettings::SettingsFileName()
{
    return SettingsDir() + QString::fromLatin1(kPlwSettingsFile);
}

bool TPlwGlobalSettings::LoadFromFile()
{
    const bool ok = LoadObjectFromFile(this, QString::fromLatin1(kPlwSettingsPath), SettingsFileName());
    // Checked whether or not loading worked, so the defaults also apply without a file. A list the
    // user has emptied and saved therefore returns as "bit" and "bool" on the next load.
    if (FShowSignalsWithYUnitAsSteps.isEmpty())
        FShowSignalsWithYUnitAsSteps = { QStringLiteral("bit"), QStringLiteral("bool") };
    return ok;
}

bool TPlwGlobalSettings::SaveToFile()
{
    return SaveObjectToFile(this, QString::fromLatin1(kPlwSettingsPath), SettingsFileName());
}

namespace {
std::unique_ptr<TPlwGlobalSettings>& settingsInstance()
{
    static std::unique_ptr<TPlwGlobalSettings> instance;
    return instance;
}
} // namespace

TPlwGlobalSettings* PlwGlobalSettings()
{
    auto& s = settingsInstance();
    if (!s)
        s = std::make_unique<TPlwGlobalSettings>();
    return s.get();
}

void FreePlwGlobalSettings()
{
    // Pointers handed out earlier become invalid here. A later PlwGlobalSettings() would create a
    // new object with default values.
    settingsInstance().reset();
}

QStringList LoadFavourites(const QString& fileName)
{
    QStringList list;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Trimming also removes the carriage return of a Windows line end. The empty piece after
        // the last line break is skipped below.
        const QString path = QString::fromUtf8(line).trimmed();
        if (!path.isEmpty())
            list.append(path);
    }
    return list;
}

bool SaveFavourites(const QString& fileName, const QStringList& folders)
{
    // Each path ends in a line break, the form LoadFavourites() splits on; an empty list writes an
    // empty file.
    QByteArray text;
    for (const QString& f : folders)
        text += f.toUtf8() + '\n';
    try {
        qz::writeFileAtomic(fileName, text);
        return true;
    } catch (const std::exception& e) {
        GlobalLogger()->Error(QString::fromUtf8(e.what()));
        return false;
    }
}
