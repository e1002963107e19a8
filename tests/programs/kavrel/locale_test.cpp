// The workstation's language and shown dates with the environments users have: no locale at all
// (the C locale of a server or a container) and German. Each runs the program's start in a child
// process of this test with that environment, as the locale is the process's own.

#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzFormat.h"
#include "platform/curvekit/qzcCurveTypes.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/kavrel/kavrelStartup.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "qz/qzViews/vrkFormCurveViewBase.h"
#include "shell/vrkFormLanguageSwitch.h"
#include "support/testutil.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// In the child: what the program shows after its start.
void checkGermanWorkstation()
{
    qz::net::ScopedLoopbackOnly loopback { true };
    QTemporaryDir dir;
    qztest::ScopedEnv env;
    for (const char* name :
        { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS", "QZ_MACHINE_CONFIG" })
        env.set(name, dir.filePath(QString::fromLatin1(name)));
    auto services = kavrel::startUp(*qApp);
    qz::ScriptedPrompts prompts;
    qz::ScopedPrompts scoped(prompts);
    EXPECT_TRUE(GetCurrentLanguage().startsWith(QLatin1String("de"))) << GetCurrentLanguage().toStdString();
    {
        qz::shell::TFormLanguageSwitch dialog;
        EXPECT_EQ(dialog.SelectedCode(), QStringLiteral("de"));
        QTreeWidgetItem* current = dialog.ListLanguages()->currentItem();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->text(0), QStringLiteral("Deutsch"));
    }
    // Shown dates in the German form, one form across the pages.
    EXPECT_EQ(QLocale().toString(QDate(2023, 4, 15), QLocale::ShortFormat), QStringLiteral("15.04.23"));
    EXPECT_EQ(qz::DateTimeToStr(qz::EncodeDateTime(2024, 1, 31, 12, 34, 56, 0)), QStringLiteral("31.01.2024 12:34:56"));
    // The curve axis takes the German date form.
    {
        TFormCurveViewBase view;
        EXPECT_EQ(view.Curve().Language(), VERURI_LANG_GERMAN);
    }
    services.reset();
}

// Runs this test again in a child with the environment's locale variables replaced.
void runChild(const QStringList& set, const char* filter)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LC_CTYPE" })
        e.remove(QString::fromLatin1(name));
    for (const QString& kv : set)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    e.insert(QStringLiteral("QZ_LOCALE_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + QLatin1String(filter) });
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

TEST(KavrelLocale, WithoutALocaleTheWorkstationIsGerman)
{
    if (qEnvironmentVariableIsSet("QZ_LOCALE_CHILD"))
        return checkGermanWorkstation();
    runChild({}, "KavrelLocale.WithoutALocaleTheWorkstationIsGerman");
}

TEST(KavrelLocale, WithTheGermanLocaleTheWorkstationIsGerman)
{
    if (qEnvironmentVariableIsSet("QZ_LOCALE_CHILD"))
        return checkGermanWorkstation();
    runChild({ QStringLiteral("LANG=de_DE.UTF-8"), QStringLiteral("LC_ALL=de_DE.UTF-8") },
        "KavrelLocale.WithTheGermanLocaleTheWorkstationIsGerman");
}

} // namespace
