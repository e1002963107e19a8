// Settings of the file utility (defaults, the branding switch, the step units of the dialog) and
// the file association in the user's data and configuration folders, checked by the desktop's own
// tools.

#include "programs/sondrum/lib/plwFileAssociation.h"
#include "programs/sondrum/lib/plwFormSettings.h"
#include "programs/sondrum/lib/plwGlobals.h"

#include "platform/widgets/qzPrompts.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct UserFolders {
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    UserFolders()
    {
        env.set("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")));
        env.set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
        env.set("HOME", dir.filePath(QStringLiteral("home")));
    }
};

QString run(const QString& program, const QStringList& args, int* rc = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted()) << program.toStdString() << " is missing (scripts/deps.txt)";
    p.waitForFinished(30000);
    if (rc)
        *rc = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace

TEST(SondrumSettings, DefaultsAndTheStepUnitsAfterLoading)
{
    UserFolders folders;
    TPlwGlobalSettings s;
    ASSERT_TRUE(s.LoadFromFile()); // no file: the defaults
    EXPECT_TRUE(s.PreViewActive());
    EXPECT_FALSE(s.ShowYlfOnly());
    EXPECT_TRUE(s.SearchInSubfolders());
    EXPECT_TRUE(s.CSVAbsTime());
    EXPECT_EQ(s.DeltaX(), 1.0);
    EXPECT_EQ(s.CSVUserTimeFormat(), QStringLiteral("dd.mm.yyyy hh:nn:ss,zzz"));
    EXPECT_EQ(s.CSVAbsTimeFormatType(), TqzDataFilerCSV::tftSystem);
    EXPECT_EQ(s.ShowSignalsWithYUnitAsSteps(), QStringList({ QStringLiteral("bit"), QStringLiteral("bool") }));

    s.SetDeltaX(0.25);
    s.SetAnalysisCommand(QStringLiteral("analyse --view"));
    s.SetShowSignalsWithYUnitAsSteps({ QStringLiteral("V") });
    ASSERT_TRUE(s.SaveToFile());
    EXPECT_TRUE(
        TPlwGlobalSettings::SettingsFileName().endsWith(QStringLiteral("/sondrum/settings/ylftool.settings.xml")));
    EXPECT_TRUE(qztest::readFile(TPlwGlobalSettings::SettingsFileName()).contains("ylftool_globals"));
    TPlwGlobalSettings back;
    ASSERT_TRUE(back.LoadFromFile());
    EXPECT_EQ(back.DeltaX(), 0.25);
    EXPECT_EQ(back.AnalysisCommand(), QStringLiteral("analyse --view"));
    EXPECT_EQ(back.ShowSignalsWithYUnitAsSteps(), QStringList({ QStringLiteral("V") }));
}

TEST(SondrumSettings, BrandingSwitchInAnyCaseAfterDashOrSlash)
{
    EXPECT_TRUE(TPlwGlobalSettings::CommandLineEnablesWhitelabeling({ QStringLiteral("/WLE") }));
    EXPECT_TRUE(
        TPlwGlobalSettings::CommandLineEnablesWhitelabeling({ QStringLiteral("a.ylf"), QStringLiteral("-Wle") }));
    EXPECT_FALSE(TPlwGlobalSettings::CommandLineEnablesWhitelabeling({ QStringLiteral("wle") }));
    EXPECT_FALSE(TPlwGlobalSettings::CommandLineEnablesWhitelabeling({ QStringLiteral("--wle2") }));
}

TEST(SondrumSettings, DialogTrimsUnitsKeepsThemUniqueAndUnregisters)
{
    UserFolders folders;
    TPlwGlobalSettings s;
    ASSERT_TRUE(s.LoadFromFile());
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    TFormPlwSettings dlg(&s, QStringLiteral("/opt/sondrum/bin/sondrum"));
    EXPECT_FALSE(dlg.cbRegister->isChecked());
    EXPECT_FALSE(dlg.cbShowYlfOnly->isEnabled());
    prompts.answerInput(QStringLiteral(" V ")).answerInput(QStringLiteral("V"));
    dlg.AddUnit();
    dlg.AddUnit();
    EXPECT_EQ(dlg.Units(), QStringList({ QStringLiteral("bit"), QStringLiteral("bool"), QStringLiteral("V") }));
    dlg.lbUnits->setCurrentRow(0);
    dlg.RemoveUnit();
    dlg.cbRegister->setChecked(true);
    dlg.edAnalysisCommand->setText(QStringLiteral(" viewer "));
    dlg.accept();
    EXPECT_EQ(s.ShowSignalsWithYUnitAsSteps(), QStringList({ QStringLiteral("bool"), QStringLiteral("V") }));
    EXPECT_EQ(s.AnalysisCommand(), QStringLiteral("viewer"));
    EXPECT_TRUE(sondrum::IsFileAssociationRegistered(QStringLiteral("ylf")));
    EXPECT_TRUE(sondrum::IsFileAssociationRegistered(QStringLiteral("ylfz")));

    TFormPlwSettings again(&s, QStringLiteral("/opt/sondrum/bin/sondrum"));
    EXPECT_TRUE(again.cbRegister->isChecked());
    again.cbRegister->setChecked(false);
    again.accept();
    EXPECT_FALSE(sondrum::IsFileAssociationRegistered(QStringLiteral("ylf")));
    EXPECT_FALSE(QFile::exists(sondrum::DesktopFilePath()));
    EXPECT_TRUE(prompts.unexpected().isEmpty()) << prompts.unexpected().join(QLatin1Char('\n')).toStdString();
}

TEST(SondrumAssociation, RegisteredEntryValidatesAndIsTheDefaultThenRemoveLeavesNothing)
{
    UserFolders folders;
    // A program path with a blank and a quote must survive the desktop entry's quoting.
    const QString program = folders.dir.filePath(QStringLiteral("Program Files/so\"ndrum"));
    QDir().mkpath(QFileInfo(sondrum::MimeAppsListPath()).path());
    qztest::writeFile(sondrum::MimeAppsListPath(),
        "[Default Applications]\ntext/plain=editor.desktop\napplication/x-ylf=old.desktop\n\n[Added Associations]\n"
        "image/png=viewer.desktop\n");
    QString error;
    ASSERT_TRUE(sondrum::RegisterFileAssociations(program, &error)) << error.toStdString();

    int rc = -1;
    const QString validate = run(QStringLiteral("desktop-file-validate"), { sondrum::DesktopFilePath() }, &rc);
    EXPECT_EQ(rc, 0) << validate.toStdString();
    EXPECT_TRUE(validate.isEmpty()) << validate.toStdString();
    const QString desktop = QString::fromUtf8(qztest::readFile(sondrum::DesktopFilePath()));
    EXPECT_TRUE(desktop.contains(
        QStringLiteral("Exec=\"") + folders.dir.path() + QStringLiteral("/Program Files/so\\\\\"ndrum\" %f")))
        << desktop.toStdString();
    EXPECT_TRUE(desktop.contains(QStringLiteral("MimeType=application/x-ylf;application/x-ylfz;")));

    EXPECT_EQ(run(QStringLiteral("xdg-mime"),
                  { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/x-ylf") }),
        QStringLiteral("sondrum.desktop"));
    EXPECT_EQ(run(QStringLiteral("xdg-mime"),
                  { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/x-ylfz") }),
        QStringLiteral("sondrum.desktop"));
    // The type of a file by its name, once the MIME database of the user folder is built.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/mime/mime.cache")));
    const QString apps = QString::fromUtf8(qztest::readFile(sondrum::MimeAppsListPath()));
    EXPECT_TRUE(apps.contains(QStringLiteral("text/plain=editor.desktop")));
    EXPECT_TRUE(apps.contains(QStringLiteral("image/png=viewer.desktop")));
    EXPECT_FALSE(apps.contains(QStringLiteral("old.desktop")));

    // Removing works when only one of the two was there, and takes both.
    QString pkg = QString::fromUtf8(qztest::readFile(sondrum::MimePackagePath()));
    ASSERT_TRUE(sondrum::RemoveFileAssociations(&error));
    EXPECT_FALSE(QFile::exists(sondrum::DesktopFilePath()));
    EXPECT_FALSE(QFile::exists(sondrum::MimePackagePath()));
    EXPECT_FALSE(sondrum::IsFileAssociationRegistered());
    EXPECT_TRUE(run(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/x-ylf") })
                    .isEmpty());
    const QString left = QString::fromUtf8(qztest::readFile(sondrum::MimeAppsListPath()));
    EXPECT_FALSE(left.contains(QStringLiteral("x-ylf")));
    EXPECT_TRUE(left.contains(QStringLiteral("text/plain=editor.desktop")));
}

TEST(SondrumAssociation, PercentInTheProgramPathIsWrittenAsALiteralPercent)
{
    UserFolders folders;
    const QString program = folders.dir.filePath(QStringLiteral("100% sicher/%f sondrum"));
    QString error;
    ASSERT_TRUE(sondrum::RegisterFileAssociations(program, &error)) << error.toStdString();
    int rc = -1;
    const QString validate = run(QStringLiteral("desktop-file-validate"), { sondrum::DesktopFilePath() }, &rc);
    EXPECT_EQ(rc, 0) << validate.toStdString();
    EXPECT_TRUE(validate.isEmpty()) << validate.toStdString();
    const QString desktop = QString::fromUtf8(qztest::readFile(sondrum::DesktopFilePath()));
    EXPECT_TRUE(desktop.contains(
        QStringLiteral("Exec=\"") + folders.dir.path() + QStringLiteral("/100%% sicher/%%f sondrum\" %f")))
        << desktop.toStdString();
    EXPECT_TRUE(sondrum::RemoveFileAssociations(&error)) << error.toStdString();
}
