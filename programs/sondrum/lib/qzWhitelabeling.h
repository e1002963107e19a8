#pragma once

// Branding of the file utility without a rebuild: the product name, the main window's caption,
// the program icon and the texts and logo of the about box come from a branding file
// ("<program>.wls", the object store's format under "Whitelabeling").
//
// The file is looked for first in the user's branding folder (below the user's data folder), then
// in the installed one (the language's documents folder with "LC_DOCS" replaced by
// "LC_WHITELABELING"). It is written only to the user's folder: the installed one belongs to the
// installation. File names in it (icon, logo) are relative to the folder the file was read from;
// the other folder is tried after it.

#include "base/qzPersistent.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;
class TqzAboutBox;

class TWhitelabelSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString RodezidtionName READ RodezidtionName WRITE SetRodezidtionName)
    Q_PROPERTY(QString AboutBoxIcon READ AboutBoxIcon WRITE SetAboutBoxIcon)
    Q_PROPERTY(QString AboutBoxLogo READ AboutBoxLogo WRITE SetAboutBoxLogo)
    Q_PROPERTY(int AboutBoxIconHeight READ AboutBoxIconHeight WRITE SetAboutBoxIconHeight)
    Q_PROPERTY(int AboutBoxLogoHeight READ AboutBoxLogoHeight WRITE SetAboutBoxLogoHeight)
    Q_PROPERTY(QString CompanyName READ CompanyName WRITE SetCompanyName)
    Q_PROPERTY(QStringList AboutImpressText READ AboutImpressText WRITE SetAboutImpressText)
    Q_PROPERTY(QStringList AboutInfoText READ AboutInfoText WRITE SetAboutInfoText)
    Q_PROPERTY(QString MainFormCaption READ MainFormCaption WRITE SetMainFormCaption)
    Q_PROPERTY(QString ProgramIcon READ ProgramIcon WRITE SetProgramIcon)
public:
    explicit TWhitelabelSettings(QObject* parent = nullptr);
    ~TWhitelabelSettings() override;

    // The user's branding folder ("/" at the end, created) and the installed one ("/" at the end).
    static QString UserFolder();
    static QString InstalledFolder();
    // "<program>.wls".
    static QString BrandingFileName();
    // The user's branding file (where Save writes).
    static QString UserFile();

    // Reads the user's file, else the installed one; Initialized tells whether one was read.
    // A file that cannot be read leaves the values and Initialized as they were (logged).
    void Load();
    // Writes the user's file, only when Initialized. False when writing failed.
    bool Save();
    // Loads `fileName` (the editor's "Laden..."); false when it cannot be read.
    bool LoadFrom(const QString& fileName);
    bool SaveTo(const QString& fileName);

    bool Initialized() const { return FInitialized; }
    // The folder of the file last read (empty before).
    const QString& LoadedFolder() const { return FLoadedFolder; }
    // A file named in the settings as a path: absolute as is, else in LoadedFolder, the user's or
    // the installed folder, whichever holds it first; empty for an empty name or a missing file.
    QString ResolveFile(const QString& name) const;

    // Loads and, when Initialized, sets the product name, the window's caption and the program
    // icon. Without a branding file nothing changes.
    void ApplyToMainWindow(QWidget* window);
    // The about box's texts, logo and icon (only when Initialized).
    void ApplyToAbout(TqzAboutBox& box) const;

    QString RodezidtionName() const { return FRodezidtionName; }
    void SetRodezidtionName(const QString& v) { FRodezidtionName = v; }
    QString AboutBoxIcon() const { return FAboutBoxIcon; }
    void SetAboutBoxIcon(const QString& v) { FAboutBoxIcon = v; }
    QString AboutBoxLogo() const { return FAboutBoxLogo; }
    void SetAboutBoxLogo(const QString& v) { FAboutBoxLogo = v; }
    int AboutBoxIconHeight() const { return FAboutBoxIconHeight; }
    void SetAboutBoxIconHeight(int v) { FAboutBoxIconHeight = v; }
    int AboutBoxLogoHeight() const { return FAboutBoxLogoHeight; }
    void SetAboutBoxLogoHeight(int v) { FAboutBoxLogoHeight = v; }
    QString CompanyName() const { return FCompanyName; }
    void SetCompanyName(const QString& v) { FCompanyName = v; }
    QStringList AboutImpressText() const { return FAboutImpressText; }
    void SetAboutImpressText(const QStringList& v) { FAboutImpressText = v; }
    QStringList AboutInfoText() const { return FAboutInfoText; }
    void SetAboutInfoText(const QStringList& v) { FAboutInfoText = v; }
    QString MainFormCaption() const { return FMainFormCaption; }
    void SetMainFormCaption(const QString& v) { FMainFormCaption = v; }
    QString ProgramIcon() const { return FProgramIcon; }
    void SetProgramIcon(const QString& v) { FProgramIcon = v; }

private:
    bool readFile(const QString& fileName);

    QString FRodezidtionName;
    QString FAboutBoxIcon;
    QString FAboutBoxLogo;
    int FAboutBoxIconHeight = 48;
    int FAboutBoxLogoHeight = 120;
    QString FCompanyName;
    QStringList FAboutImpressText;
    QStringList FAboutInfoText;
    QString FMainFormCaption;
    QString FProgramIcon;
    bool FInitialized = false;
    QString FLoadedFolder;
};

// The settings of the process, created (and loaded) on first use.
TWhitelabelSettings* WhitelabelSettings();
void FreeWhitelabelSettings();
