#pragma once

// The user-interface language: chosen once at start (command line, the user's stored choice, the
// environment, the machine's stored choice), stored back, switched at run time; the list of live
// translatable forms that a switch re-translates; the language's documentation folder.
//
// The stored choice is a registry value (platform/os/qzRegistry.h) below "\Software\Travenor\Locales",
// named by the program's full path, for the current user and, with the command-line switch
// "-M" / "--write-machine-locale", for the machine.

#include "base/localize/qzGettext.h"
#include "base/qzFormatSettings.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// Registry key of the stored language.
inline constexpr const char* kLocalesRegistryKey = "\\Software\\Travenor\\Locales";

// Once per process (a later call does nothing): the text domain becomes the program's name (and is
// searched for resource strings), the language becomes GetUILanguage(), and the language actually
// in use is stored for the current user (and the machine with "-M").
void InitLocalization();
// The process's format settings with the date and time forms of the current UI language (the
// separators of numbers stay the environment's). Start-up functions apply them once, after
// InitLocalization and before other threads run.
qz::FormatSettings UILanguageFormatSettings();

// The language chosen at start: the first non-empty of the command-line option "-l=" / "--lang=",
// the current user's stored value, the environment variable "LANG" and the machine's stored value;
// empty when none gives one.
QString GetUILanguage();

// The locale of shown numbers and dates for a UI language: the system's when it is of that
// language, else the language's own (German for a language without one).
QLocale UILocale(const QString& lang);

// Stores `lang` for the current user; with "-M" / "--write-machine-locale" on the command line also
// for the machine. A value that cannot be written is a warning in the program log, not an error
// (an ordinary user may not write the machine's value).
void SaveUILanguage(const QString& lang);

// Makes `lang` the language in use and re-translates every live translatable form, in creation
// order. Does not store the choice.
void SwitchLanguage(const QString& lang);

// The current text domain.
QString CurrentTextDomain();

// Command-line options. A parameter is an option only as a whole: it starts with "--" + long + "="
// (the parameter compared in lower case) or "-" + short + "=" (compared exactly); the value is the
// text after its first "=". So a file argument such as "/data/x-l=1.ylf" is no option.
QString GetCommandLineValue(const QString& shortName, const QString& longName, const QString& defaultValue = {});
// True when a parameter is "--" + long (compared in lower case) or "-" + short (exact).
bool HasCommandLineSwitch(const QString& shortName, const QString& longName);

// The folder of the language's documents below <program folder>/locale/ ("/" at the end) and the
// help file in it (program name + kHelpFileExtension).
inline constexpr const char* kHelpFileExtension = ".html";
QString GetLocaleDocPath();
QString GetLocaleHelpFile();

namespace qz {

// The command-line parameters without the program: those of the application, or the ones set here
// (tests; std::nullopt returns to the application's).
QStringList CommandLineArguments();
void SetCommandLineArguments(std::optional<QStringList> args);

// GetLocaleDocPath for a given program folder ("/" at the end) and language code.
QString LocaleDocPathFor(const QString& programDir, const QString& language);

// The process-wide localisation switch, on by default; while off, forms neither register nor
// translate.
bool LocalizationEnabled();
void SetLocalizationEnabled(bool on);

// Something that translates itself: the translatable forms (base/localize/gui). Registered in the
// retranslation list while it lives.
class ILocalizedTarget {
public:
    virtual ~ILocalizedTarget() = default;
    virtual void DoTranslate(bool initial, const QString& domain) = 0;
};

void RegisterLocalizedTarget(ILocalizedTarget* target); // once; later calls do nothing
void UnregisterLocalizedTarget(ILocalizedTarget* target);
int LocalizedTargetCount();

// Allows InitLocalization to run again (tests).
void ResetLocalizationForTests();

} // namespace qz
