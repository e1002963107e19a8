#pragma once

// Text domains, the language in use and the message catalogues: what the programs need of a
// gettext library, on our own .mo reader.
//
// A text domain's catalogue for language L is <dir>/L/LC_MESSAGES/<domain>.mo, looked up in these
// folders in order:
//   $QZ_LOCALE_DIR (a list separated by ":"), the folders added with AddLocaleDir,
//   <program folder>/locale, <program folder>/../share/qzsuite/locale, and the build's locale folder.
// For a language with a country ("en_US") the catalogue of the language alone ("en") is taken when
// there is none for the pair. A language without a catalogue leaves the German texts.
//
// qz::_ (base/qzTranslate.h) looks a text up in the current text domain, then in the domains added
// for resource strings, then in the shared domain of the tree ("qzsuite"). All functions here may
// be called from any thread.

#include <QString>
#include <QStringList>

namespace qz {

// The domain of the texts of the shared code (locale/qzsuite.pot).
inline constexpr const char* kSharedTextDomain = "qzsuite";
// The text domain before a program chooses one.
inline constexpr const char* kDefaultTextDomain = "default";

// Adds a folder that holds catalogues (tests, packaging). Loaded catalogues are read again.
void AddLocaleDir(const QString& dir);
QStringList LocaleDirs();

// Installs the catalogue lookup behind qz::_ (qz::setTranslator). A program's start-up function
// calls it first, before InitLocalization or UseLanguage; tests that translate call it too.
// Without it qz::_ keeps every text German, whatever the functions below choose.
void InstallTranslator();

// Resets domains, language, folders and loaded catalogues to the start state (tests).
void ResetGettextForTests();

} // namespace qz

// The current text domain (initially "default") and switching it.
void textdomain(const QString& domain);
QString getcurrenttextdomain();

// Adds a domain to those searched after the current one.
void AddDomainForResourceString(const QString& domain);

// Chooses the language. An empty code takes the environment variable "LANG", else the system's
// language; a code is cut at its first "." (and "@"), so "de_DE.UTF-8" becomes "de_DE". A language
// that no catalogue serves ("C", "POSIX", one not translated) is German ("de"): the texts' own.
// Until the first call every text stays German: a program that follows the environment without
// InitLocalization calls UseLanguage("") at start.
void UseLanguage(const QString& languageCode);
// The language in use (as chosen, after cutting); empty before the first UseLanguage.
QString GetCurrentLanguage();

// The translation of msgid in one domain (an empty domain is the current one), or msgid itself.
QString dgettext(const QString& domain, const QString& msgid);
// The translation in the current domain, the resource-string domains and the shared domain.
QString gettext(const QString& msgid);

// Exclusions from form translation: a class (and its subclasses) or one property of a class.
void TP_GlobalIgnoreClass(const QString& className);
void TP_GlobalIgnoreClassProperty(const QString& className, const QString& propertyName);
// Whether a class (given with its base classes, most derived first) or its property is excluded.
bool TP_IsIgnored(const QStringList& classChain, const QString& propertyName = {});
