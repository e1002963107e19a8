#include "base/localize/qzLocalize.h"

#include "base/qzFormatSettings.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzRegistry.h"
#include "platform/os/qzSpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <vector>

namespace qz {

namespace {

struct LocalizeState {
    bool initialized = false;
    bool enabled = true;
    std::optional<QStringList> args;
    std::vector<ILocalizedTarget*> targets; // not owned; each target leaves the list when it dies
};

LocalizeState& lstate()
{
    static LocalizeState s;
    return s;
}

QString programPath()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString programName()
{
    const QString path = programPath();
    return path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
}

} // namespace

QStringList CommandLineArguments()
{
    if (lstate().args)
        return *lstate().args;
    if (!QCoreApplication::instance())
        return {};
    return QCoreApplication::arguments().mid(1);
}

void SetCommandLineArguments(std::optional<QStringList> args)
{
    lstate().args = std::move(args);
}

QString LocaleDocPathFor(const QString& programDir, const QString& language)
{
    const QString base = os::withTrailingSlash(programDir) + QStringLiteral("locale/");
    if (language.isEmpty())
        return base + QStringLiteral("LC_DOCS/");
    const QString docs = QStringLiteral("/LC_DOCS/");
    QString candidate = base + language + docs;
    if (QFileInfo(candidate).isDir())
        return candidate;
    candidate = base + QString(language).replace(QLatin1Char('_'), QLatin1Char('-')) + docs;
    if (QFileInfo(candidate).isDir())
        return candidate;
    return base + language.left(2) + docs;
}

bool LocalizationEnabled()
{
    return lstate().enabled;
}

void SetLocalizationEnabled(bool on)
{
    lstate().enabled = on;
}

void RegisterLocalizedTarget(ILocalizedTarget* target)
{
    auto& t = lstate().targets;
    if (target && std::find(t.begin(), t.end(), target) == t.end())
        t.push_back(target);
}

void UnregisterLocalizedTarget(ILocalizedTarget* target)
{
    auto& t = lstate().targets;
    t.erase(std::remove(t.begin(), t.end(), target), t.end());
}

int LocalizedTargetCount()
{
    return int(lstate().targets.size());
}

void ResetLocalizationForTests()
{
    lstate().initialized = false;
}

} // namespace qz

void InitLocalization()
{
    auto& s = qz::lstate();
    if (s.initialized)
        return;
    s.initialized = true;
    const QString domain = qz::programName();
    if (!domain.isEmpty()) {
        textdomain(domain);
        AddDomainForResourceString(domain);
    }
    // Our form translator touches only the texts of widgets (titles, captions, hints, items); font
    // and input-method settings are never translated, so they need no exclusion. The lookup behind
    // qz::_ is installed by the program's start-up function before this.
    UseLanguage(GetUILanguage());
    SaveUILanguage(GetCurrentLanguage());
    // The UI language's locale for Qt's own texts of numbers and dates; the program's start-up
    // function applies the format settings of UILanguageFormatSettings() likewise.
    QLocale::setDefault(UILocale(GetCurrentLanguage()));
}

qz::FormatSettings UILanguageFormatSettings()
{
    // Shown dates follow the UI language: the environment's own forms when it speaks that language,
    // else the language's (German ones without a locale, not the C locale's). The decimal and
    // thousands separators stay the environment's: files written with them (CSV) keep them.
    const QLocale ui = UILocale(GetCurrentLanguage());
    qz::FormatSettings fs = qz::FormatSettings::current();
    const qz::FormatSettings dates = qz::FormatSettings::fromLocale(ui);
    fs.DateSeparator = dates.DateSeparator;
    fs.TimeSeparator = dates.TimeSeparator;
    fs.ShortDateFormat = dates.ShortDateFormat;
    fs.LongDateFormat = dates.LongDateFormat;
    fs.ShortTimeFormat = dates.ShortTimeFormat;
    fs.LongTimeFormat = dates.LongTimeFormat;
    fs.TimeAMString = dates.TimeAMString;
    fs.TimePMString = dates.TimePMString;
    fs.ShortMonthNames = dates.ShortMonthNames;
    fs.LongMonthNames = dates.LongMonthNames;
    fs.ShortDayNames = dates.ShortDayNames;
    fs.LongDayNames = dates.LongDayNames;
    return fs;
}

QLocale UILocale(const QString& lang)
{
    const QLocale system = QLocale::system();
    const QLocale ui(QString(lang).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (ui.language() == QLocale::C || ui.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::German, QLocale::Germany);
    return system.language() == ui.language() ? system : ui;
}

QString GetUILanguage()
{
    QString lang = GetCommandLineValue(QStringLiteral("l"), QStringLiteral("lang"));
    if (!lang.isEmpty())
        return lang;
    const QString key = QLatin1String(kLocalesRegistryKey);
    const QString name = qz::programPath();
    if (qz::os::ReadRegistryText(qz::os::RegistryRoot::CurrentUser, key, name, lang) && !lang.isEmpty())
        return lang;
    lang = qEnvironmentVariable("LANG");
    if (!lang.isEmpty())
        return lang;
    return qz::os::ReadRegistryText(qz::os::RegistryRoot::LocalMachine, key, name, lang) ? lang : QString();
}

void SaveUILanguage(const QString& lang)
{
    const QString key = QLatin1String(kLocalesRegistryKey);
    const QString name = qz::programPath();
    const auto save = [&](qz::os::RegistryRoot root) {
        if (!qz::os::WriteRegistryText(root, key, name, lang))
            GlobalLogger()->Warning(
                qz::_("Die Sprache kann nicht in %1 gespeichert werden.").arg(qz::os::registryFile(root)));
    };
    save(qz::os::RegistryRoot::CurrentUser);
    if (HasCommandLineSwitch(QStringLiteral("M"), QStringLiteral("write-machine-locale")))
        save(qz::os::RegistryRoot::LocalMachine);
}

void SwitchLanguage(const QString& lang)
{
    UseLanguage(lang);
    auto& targets = qz::lstate().targets;
    // The count is taken at the start: forms created by a translation are not visited; a form that
    // goes away meanwhile shortens the walk.
    const size_t count = targets.size();
    for (size_t i = 0; i < count && i < targets.size(); ++i)
        targets[i]->DoTranslate(false, QString());
}

QString CurrentTextDomain()
{
    return getcurrenttextdomain();
}

QString GetCommandLineValue(const QString& shortName, const QString& longName, const QString& defaultValue)
{
    const QString longPrefix = QStringLiteral("--") + longName.toLower() + QLatin1Char('=');
    const QString shortPrefix = QLatin1Char('-') + shortName + QLatin1Char('=');
    for (const QString& p : qz::CommandLineArguments()) {
        if (p.toLower().startsWith(longPrefix) || p.startsWith(shortPrefix))
            return p.mid(p.indexOf(QLatin1Char('=')) + 1);
    }
    return defaultValue;
}

bool HasCommandLineSwitch(const QString& shortName, const QString& longName)
{
    const QString longSwitch = QStringLiteral("--") + longName.toLower();
    const QString shortSwitch = QLatin1Char('-') + shortName;
    for (const QString& p : qz::CommandLineArguments()) {
        if (p.toLower() == longSwitch || p == shortSwitch)
            return true;
    }
    return false;
}

QString GetLocaleDocPath()
{
    return qz::LocaleDocPathFor(qz::os::programDir(), GetCurrentLanguage());
}

QString GetLocaleHelpFile()
{
    return GetLocaleDocPath() + qz::programName() + QLatin1String(kHelpFileExtension);
}
