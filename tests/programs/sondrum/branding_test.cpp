// Branding of the file utility: the settings' round trip through the branding file, applying them
// to the main window and the about box, the editor's load and save, and that nothing is written
// while no branding file is in effect.

#include "programs/sondrum/lib/FormWhitelabelingEditor.h"
#include "programs/sondrum/lib/FormYlfUtilMain.h"
#include "programs/sondrum/lib/plwGlobals.h"
#include "programs/sondrum/lib/qzWhitelabeling.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "support/testutil.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Fixture {
    QTemporaryDir home;
    qztest::ScopedEnv env;
    qz::ScriptedPrompts prompts;
    std::unique_ptr<qz::ScopedPrompts> scoped;
    TPlwGlobalSettings settings;
    const QString displayName = QApplication::applicationDisplayName();
    Fixture()
    {
        env.set("HOME", home.path());
        env.set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
        env.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
        scoped = std::make_unique<qz::ScopedPrompts>(prompts);
        FreeWhitelabelSettings();
    }
    ~Fixture()
    {
        FreeWhitelabelSettings();
        QApplication::setApplicationDisplayName(displayName);
        QApplication::setWindowIcon(QIcon());
    }
};

void fill(TWhitelabelSettings& s)
{
    s.SetRodezidtionName(QStringLiteral("Messbox Pro"));
    s.SetMainFormCaption(QStringLiteral("Messbox Datei-Werkzeug"));
    s.SetCompanyName(QStringLiteral("Beispiel GmbH"));
    s.SetProgramIcon(QStringLiteral("icon.png"));
    s.SetAboutBoxLogo(QStringLiteral("logo.png"));
    s.SetAboutBoxLogoHeight(60);
    s.SetAboutBoxIconHeight(32);
    s.SetAboutImpressText({ QStringLiteral("Beispiel GmbH"), QStringLiteral("Hauptstraße 1") });
    s.SetAboutInfoText({ QStringLiteral("Support: +49 000 0000") });
}

void writeImage(const QString& path, QColor c)
{
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(path));
}

} // namespace

TEST(SondrumBranding, WithoutFileNothingChangesAndNothingIsWritten)
{
    Fixture f;
    TWhitelabelSettings s;
    s.Load();
    EXPECT_FALSE(s.Initialized());
    EXPECT_TRUE(TWhitelabelSettings::UserFolder().startsWith(f.home.path()));
    EXPECT_TRUE(TWhitelabelSettings::InstalledFolder().endsWith(QStringLiteral("/LC_WHITELABELING/")));

    auto w = qz::makeForm<TMainYlfUtilForm>(&f.settings);
    const QString title = w->windowTitle();
    w->ApplyBranding();
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_EQ(QApplication::applicationDisplayName(), f.displayName);
    // The command exists only with the switch.
    EXPECT_EQ(w->Action(QStringLiteral("Whitelabeling")), nullptr);

    // Editing without a branding file and closing without saving writes no file.
    auto* settings = WhitelabelSettings();
    auto editor = qz::makeForm<TFormWhitelabelingEditor>(settings);
    editor->memoInfo->setPlainText(QStringLiteral("geändert"));
    EXPECT_EQ(settings->AboutInfoText(), QStringList({ QStringLiteral("geändert") }));
    editor->btnClose->click();
    EXPECT_TRUE(settings->Save());
    EXPECT_FALSE(QFile::exists(TWhitelabelSettings::UserFile()));

    TqzAboutDialog about;
    const QStringList info = about.Info();
    settings->ApplyToAbout(*about.Dialog());
    EXPECT_EQ(about.Info(), info);
}

TEST(SondrumBranding, SaveLoadRoundTripAndApply)
{
    Fixture f;
    const QString folder = TWhitelabelSettings::UserFolder();
    writeImage(folder + QStringLiteral("icon.png"), Qt::red);
    writeImage(folder + QStringLiteral("logo.png"), Qt::blue);
    {
        TWhitelabelSettings s;
        fill(s);
        ASSERT_TRUE(s.SaveTo(TWhitelabelSettings::UserFile()));
        EXPECT_TRUE(s.Initialized());
    }
    TWhitelabelSettings back;
    back.Load();
    ASSERT_TRUE(back.Initialized());
    EXPECT_EQ(back.RodezidtionName(), QStringLiteral("Messbox Pro"));
    EXPECT_EQ(back.MainFormCaption(), QStringLiteral("Messbox Datei-Werkzeug"));
    EXPECT_EQ(back.CompanyName(), QStringLiteral("Beispiel GmbH"));
    EXPECT_EQ(back.AboutBoxLogoHeight(), 60);
    EXPECT_EQ(back.AboutBoxIconHeight(), 32);
    EXPECT_EQ(
        back.AboutImpressText(), QStringList({ QStringLiteral("Beispiel GmbH"), QStringLiteral("Hauptstraße 1") }));
    EXPECT_EQ(back.AboutInfoText(), QStringList({ QStringLiteral("Support: +49 000 0000") }));
    EXPECT_EQ(back.ResolveFile(QStringLiteral("icon.png")), folder + QStringLiteral("icon.png"));
    EXPECT_EQ(back.ResolveFile(QStringLiteral("fehlt.png")), QString());

    auto w = qz::makeForm<TMainYlfUtilForm>(&f.settings);
    w->ApplyBranding();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Messbox Datei-Werkzeug"));
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Messbox Pro"));
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

    TqzAboutDialog about;
    WhitelabelSettings()->ApplyToAbout(*about.Dialog());
    EXPECT_TRUE(about.Impress().contains(QStringLiteral("Hauptstraße 1")));
    EXPECT_TRUE(about.Info().contains(QStringLiteral("Support: +49 000 0000")));
    EXPECT_FALSE(about.Dialog()->splashimage->isHidden());
    EXPECT_EQ(about.Dialog()->splashimage->pixmap().height(), 60);
    EXPECT_EQ(about.Dialog()->lbRodezidtion->text(), QStringLiteral("Messbox Pro"));

    // Once in effect, Save writes the user's file again.
    WhitelabelSettings()->SetCompanyName(QStringLiteral("Andere AG"));
    ASSERT_TRUE(WhitelabelSettings()->Save());
    TWhitelabelSettings again;
    again.Load();
    EXPECT_EQ(again.CompanyName(), QStringLiteral("Andere AG"));
}

TEST(SondrumBranding, EditorSavesUnderPresetNameAndLoads)
{
    Fixture f;
    f.settings.SetEnableWhitelabelingEdit(true);
    auto w = qz::makeForm<TMainYlfUtilForm>(&f.settings);
    EXPECT_NE(w->Action(QStringLiteral("Whitelabeling")), nullptr);

    auto* settings = WhitelabelSettings();
    auto editor = qz::makeForm<TFormWhitelabelingEditor>(settings);
    ASSERT_TRUE(editor->Grid()->hasRow(QStringLiteral("MainFormCaption")));
    settings->SetMainFormCaption(QStringLiteral("Neuer Titel"));
    f.prompts.answerFile(TWhitelabelSettings::UserFile());
    editor->btnSave->click();
    ASSERT_TRUE(QFile::exists(TWhitelabelSettings::UserFile()));
    EXPECT_TRUE(settings->Initialized());

    // "Laden..." reads another file into the editor.
    QTemporaryDir other;
    const QString otherFile = other.filePath(QStringLiteral("kunde.wls"));
    {
        TWhitelabelSettings s;
        fill(s);
        ASSERT_TRUE(s.SaveTo(otherFile));
    }
    f.prompts.answerFile(otherFile);
    editor->btnLoad->click();
    EXPECT_EQ(settings->MainFormCaption(), QStringLiteral("Messbox Datei-Werkzeug"));
    EXPECT_EQ(editor->memoImpress->toPlainText(), QStringLiteral("Beispiel GmbH\nHauptstraße 1"));

    // "..." of a file name: a chosen file in the branding folder is kept relative to it.
    const QString logo = TWhitelabelSettings::UserFolder() + QStringLiteral("neu.png");
    writeImage(logo, Qt::green);
    f.prompts.answerFile(logo);
    settings->SetAboutBoxLogo({});
    editor->ChooseFile(QStringLiteral("AboutBoxLogo"));
    EXPECT_EQ(settings->AboutBoxLogo(), QStringLiteral("neu.png"));

    qz::RecordingDesktopServices desktop;
    qz::ScopedDesktopServices scopedDesktop(desktop);
    editor->btnExplorer->click();
    EXPECT_EQ(desktop.targets(), QStringList({ TWhitelabelSettings::UserFolder() }));

    // In effect at the next start.
    FreeWhitelabelSettings();
    ASSERT_TRUE(settings = WhitelabelSettings());
    EXPECT_TRUE(settings->Initialized());
    EXPECT_EQ(settings->MainFormCaption(), QStringLiteral("Neuer Titel"));
}
