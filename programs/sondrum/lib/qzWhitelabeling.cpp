/*
 * Loads branding values from a settings file and puts them on the main window and the about box.
 * Loading passes through readFile, which also records the folder that ResolveFile searches first
 * when an icon or logo is needed. FInitialized links the two halves: Load sets it from its
 * outcome, and while it is false Save writes nothing and neither Apply method changes the user
 * interface. One shared instance is created on demand and lives until FreeWhitelabelSettings.
 */
#include "programs/sondrum/lib/qzWhitelabeling.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "base/localize/qzLocalize.h"
#include "base/qzLog.h"
#include "base/qzUtils.h"
#include "base/qzXMLObjectStore.h"
#include "programs/sondrum/lib/plwGlobals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

namespace {
constexpr const char* kStorePath = "Whitelabeling";
std::unique_ptr<TWhitelabelSettings> gSettings;

QString withSlash(const QString& dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}
} // namespace

TWhitelabelSettings::TWhitelabelSettings(QObject* parent)
    : TPersistent(parent)
{
    setObjectName(QStringLiteral("WhitelabelSettings"));
}

TWhitelabelSettings::~TWhitelabelSettings() = default;

QString TWhitelabelSettings::UserFolder()
{
    return withSlash(qz::GetLocalDir(QString::fromLatin1(kPlwProgramFolder), QStringLiteral("whitelabeling")));
}

QString TWhitelabelSettings::InstalledFolder()
{
    QString docs = GetLocaleDocPath();
    // Searches from the end, so only the last match is replaced: "/app/LC_DOCS/de" becomes
    // "/app/LC_WHITELABELING/de". The 7 in the replacement is the length of "LC_DOCS". Without a
    // match the documents folder itself is used.
    const int at = docs.lastIndexOf(QLatin1String("LC_DOCS"), -1, Qt::CaseInsensitive);
    if (at >= 0)
        docs.replace(at, 7, QStringLiteral("LC_WHITELABELING"));
    return withSlash(docs);
}

QString TWhitelabelSettings::BrandingFileName()
{
    // completeBaseName cuts at the last dot only, so "tool.v2.exe" gives "tool.v2.wls".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".wls");
}

QString TWhitelabelSettings::UserFile()
{
    return UserFolder() + BrandingFileName();
}

bool TWhitelabelSettings::readFile(const QString& fileName)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    // The store answers true for a missing file; the check above keeps that from counting.
    if (!LoadObjectFromFile(this, QString::fromLatin1(kStorePath), fileName))
        return false;
    // Set only after a successful read, so a failed attempt keeps the folder that the current file
    // names belong to.
    FLoadedFolder = withSlash(QFileInfo(fileName).absolutePath());
    return true;
}

void TWhitelabelSettings::Load()
{
    // The installed file is tried only when the user's file fails. FInitialized takes the result
    // of this call, so it becomes false when neither file loads.
    FInitialized = readFile(UserFile()) || readFile(InstalledFolder() + BrandingFileName());
}

bool TWhitelabelSettings::Save()
{
    // Having nothing to save counts as success; false is kept for a failed write.
    if (!FInitialized)
        return true;
    return SaveTo(UserFile());
}

bool TWhitelabelSettings::LoadFrom(const QString& fileName)
{
    // FInitialized stays as it was, so a file loaded here does not by itself make Save or
    // ApplyToAbout active.
    return readFile(fileName);
}

bool TWhitelabelSettings::SaveTo(const QString& fileName)
{
    if (!SaveObjectToFile(this, QString::fromLatin1(kStorePath), fileName))
        return false;
    // Once the user's own file exists, a later Save may write it. Absolute paths are compared so
    // that a relative spelling of the same file also matches.
    if (QFileInfo(fileName).absoluteFilePath() == QFileInfo(UserFile()).absoluteFilePath())
        FInitialized = true;
    return true;
}

QString TWhitelabelSettings::ResolveFile(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return {};
    if (QFileInfo(name).isAbsolute())
        return QFileInfo(name).isFile() ? name : QString();
    for (const QString& folder : { FLoadedFolder, UserFolder(), InstalledFolder() }) {
        // FLoadedFolder is empty until a file has been read; without the skip the bare name would
        // be looked up in the current working directory.
        if (folder.isEmpty())
            continue;
        const QString path = folder + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void TWhitelabelSettings::ApplyToMainWindow(QWidget* window)
{
    // Reads the file again on each call, even when the settings were loaded before.
    Load();
    if (!FInitialized)
        return;
    if (!FRodezidtionName.isEmpty())
        QApplication::setApplicationDisplayName(FRodezidtionName);
    if (window && !FMainFormCaption.isEmpty())
        window->setWindowTitle(FMainFormCaption);
    const QString icon = ResolveFile(FProgramIcon);
    if (!icon.isEmpty()) {
        const QIcon i(icon);
        if (!i.isNull()) {
            QApplication::setWindowIcon(i);
            if (window)
                window->setWindowIcon(i);
        }
    }
}

void TWhitelabelSettings::ApplyToAbout(TqzAboutBox& about) const
{
    if (!FInitialized)
        return;
    for (const QString& line : FAboutImpressText)
        about.AddCredits(line);
    for (const QString& line : FAboutInfoText)
        about.memoExtendedInfo->appendPlainText(line);
    TqzAboutBox* box = &about;
    if (!FRodezidtionName.isEmpty())
        box->lbRodezidtion->setText(FRodezidtionName);
    const QString logo = ResolveFile(FAboutBoxLogo);
    if (!logo.isEmpty()) {
        const QPixmap p(logo);
        if (!p.isNull()) {
            // A height of zero or less means the picture's own height. The width follows the
            // aspect ratio: 400 x 200 at height 120 becomes 240 x 120.
            const int h = FAboutBoxLogoHeight > 0 ? FAboutBoxLogoHeight : p.height();
            box->splashimage->setPixmap(p.scaledToHeight(h, Qt::SmoothTransformation));
            box->splashimage->setFixedHeight(h);
            box->splashimage->setVisible(true);
        }
    }
    const QString icon = ResolveFile(FAboutBoxIcon);
    if (!icon.isEmpty()) {
        const QPixmap p(icon);
        if (!p.isNull()) {
            // The icon's label is a square of side h and the picture is fitted inside it: 96 x 48
            // with h = 48 is drawn as 48 x 24. A height of zero or less falls back to 48.
            const int h = FAboutBoxIconHeight > 0 ? FAboutBoxIconHeight : 48;
            box->icon->setFixedSize(h, h);
            box->icon->setPixmap(p.scaled(h, h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
}

TWhitelabelSettings* WhitelabelSettings()
{
    // After FreeWhitelabelSettings the next call builds and loads a new object, so pointers
    // obtained earlier must not be kept across it.
    if (!gSettings) {
        gSettings = std::make_unique<TWhitelabelSettings>();
        gSettings->Load();
    }
    return gSettings.get();
}

void FreeWhitelabelSettings()
{
    gSettings.reset();
}
