/*
 * Answers text lookups from .mo catalogues, with domains, language, folders and exclusions held in
 * one process-wide state behind a mutex. Helpers ending in Locked expect the caller to hold that
 * mutex. Choosing a language or adding a folder merely empties the catalogue cache; the next
 * lookup in a domain loads its file. Inside, a null string means "no translation", which gettext
 * and dgettext turn back into the msgid.
 */
#include "base/localize/qzGettext.h"

#include "base/localize/qzMoCatalog.h"
#include "base/qzTranslate.h"
#include "platform/os/qzSpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <map>
#include <memory>
#include <mutex>

namespace qz {

namespace {

struct State {
    // Recursive, so that a thread already holding the lock can enter another of these functions
    // without blocking itself.
    std::recursive_mutex mutex;
    QString domain = QLatin1String(kDefaultTextDomain);
    QStringList resourceDomains;
    QString language;
    // While this is false no catalogue is opened, whatever `language` holds.
    bool languageChosen = false;
    QStringList addedDirs;
    // Catalogue per domain for the current language; a null pointer caches "none found".
    std::map<QString, std::unique_ptr<MoCatalog>> catalogues;
    QSet<QString> ignoredClasses;
    QSet<QString> ignoredProperties; // "class.property"
};

State& state()
{
    // Built on the first call, so the functions can also be used while other static objects are
    // being initialised.
    static State s;
    return s;
}

QString cutLanguage(QString code)
{
    // "de_DE.UTF-8" and "de_DE@euro" both become "de_DE". A code that starts with a stop character
    // becomes empty, which UseLanguage treats as not given.
    for (const QChar stop : { QLatin1Char('.'), QLatin1Char('@') }) {
        const qsizetype i = code.indexOf(stop);
        if (i >= 0)
            code.truncate(i);
    }
    return code.trimmed();
}

QStringList localeDirsLocked(const State& s)
{
    // The order is the priority: for the same language, a catalogue in an earlier folder hides one
    // in a later folder.
    QStringList dirs;
    for (const QString& d : qEnvironmentVariable("QZ_LOCALE_DIR").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << d;
    dirs << s.addedDirs;
    const QString prog = os::programDir();
    if (!prog.isEmpty()) {
        // Joined without a slash, so the program folder has to end in one.
        dirs << prog + QStringLiteral("locale");
        dirs << QDir::cleanPath(prog + QStringLiteral("../share/qzsuite/locale"));
    }
#ifdef QZ_BUILD_LOCALE_DIR
    dirs << QStringLiteral(QZ_BUILD_LOCALE_DIR);
#endif
    return dirs;
}

QString effectiveLanguageLocked(State& s)
{
    // Until a language is chosen the texts stay German, whatever the environment says: output
    // does not depend on the user's LANG unless the program asks for it (UseLanguage).
    return s.languageChosen ? s.language : QString();
}

const MoCatalog* catalogueLocked(State& s, const QString& domain)
{
    // A cached null pointer counts as a hit, so a domain without a catalogue does not cause a file
    // search at every lookup. The returned pointer belongs to the cache and is valid until the
    // cache is cleared, hence its use under the lock.
    auto it = s.catalogues.find(domain);
    if (it != s.catalogues.end())
        return it->second.get();
    std::unique_ptr<MoCatalog> found;
    const QString lang = effectiveLanguageLocked(s);
    if (!lang.isEmpty()) {
        QStringList langs { lang };
        const qsizetype us = lang.indexOf(QLatin1Char('_'));
        if (us > 0)
            langs << lang.left(us);
        const QStringList dirs = localeDirsLocked(s);
        // Language is the outer loop: "en_US" in the last folder is preferred to "en" in the
        // first.
        for (const QString& l : langs) {
            for (const QString& dir : dirs) {
                const QString file
                    = dir + QLatin1Char('/') + l + QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo");
                if (!QFileInfo::exists(file))
                    continue;
                auto cat = std::make_unique<MoCatalog>();
                // A file that exists but fails to load does not end the search; the next folder or
                // the shorter language code is tried.
                if (cat->load(file)) {
                    found = std::move(cat);
                    break;
                }
            }
            if (found)
                break;
        }
    }
    // The address is taken before the move, which leaves `found` empty but does not move the
    // catalogue itself.
    const MoCatalog* result = found.get();
    s.catalogues.emplace(domain, std::move(found));
    return result;
}

QString lookupLocked(State& s, const QString& domain, const QByteArray& id)
{
    if (const MoCatalog* cat = catalogueLocked(s, domain))
        return cat->lookup(id);
    return {};
}

// Current domain, then the resource-string domains, then the shared domain.
QString lookupAllLocked(State& s, const QByteArray& id)
{
    // A domain listed twice is searched once, at its first place. With the current domain
    // "default" and an added "rtl", the order is "default", "rtl", "qzsuite".
    QStringList order { s.domain };
    for (const QString& d : s.resourceDomains)
        if (!order.contains(d))
            order << d;
    const QString shared = QLatin1String(kSharedTextDomain);
    if (!order.contains(shared))
        order << shared;
    for (const QString& d : order) {
        QString t = lookupLocked(s, d, id);
        // The test is for null, not for empty, so an empty translation that is not null also ends
        // the search.
        if (!t.isNull())
            return t;
    }
    return {};
}

} // namespace

void AddLocaleDir(const QString& dir)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.addedDirs.contains(dir))
        s.addedDirs << dir;
    // Cached misses must go too, since the new folder may hold the catalogue that was not found
    // before.
    s.catalogues.clear();
}

QStringList LocaleDirs()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return localeDirsLocked(s);
}

void InstallTranslator()
{
    // Unlike gettext, this hands a null string on for an unknown text. The state is read at each
    // call, so later changes of domain or language take effect without installing again.
    setTranslator([](const char* msgid) {
        State& st = state();
        std::lock_guard lock(st.mutex);
        return lookupAllLocked(st, QByteArray(msgid));
    });
}

void ResetGettextForTests()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.domain = QLatin1String(kDefaultTextDomain);
    s.resourceDomains.clear();
    s.language.clear();
    s.languageChosen = false;
    s.addedDirs.clear();
    s.catalogues.clear();
    s.ignoredClasses.clear();
    s.ignoredProperties.clear();
}

} // namespace qz

using qz::state;

void textdomain(const QString& domain)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An empty name is ignored, so there is always a current domain to search. The cache is keyed
    // by domain and stays valid across the switch.
    if (!domain.isEmpty())
        s.domain = domain;
}

QString getcurrenttextdomain()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.domain;
}

void AddDomainForResourceString(const QString& domain)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!domain.isEmpty() && !s.resourceDomains.contains(domain))
        s.resourceDomains << domain;
}

namespace qz {

// Whether a catalogue of the language (or of the language without its country) exists for one of
// the domains searched.
bool catalogueExistsLocked(const State& s, const QString& lang)
{
    // Looks for the files without loading them. Domains and folders have to be known by the time
    // UseLanguage asks: one added later does not bring back a language already replaced by German.
    QStringList langs { lang };
    const qsizetype us = lang.indexOf(QLatin1Char('_'));
    if (us > 0)
        langs << lang.left(us);
    QStringList domains { s.domain };
    domains << s.resourceDomains << QLatin1String(kSharedTextDomain);
    for (const QString& dir : localeDirsLocked(s))
        for (const QString& l : langs)
            for (const QString& domain : domains)
                if (QFileInfo::exists(
                        dir + QLatin1Char('/') + l + QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo")))
                    return true;
    return false;
}

} // namespace qz

void UseLanguage(const QString& languageCode)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The sources are tried in turn: the argument, LANG, the system locale. An empty argument with
    // LANG set to "en_US.UTF-8" gives "en_US".
    QString lang = qz::cutLanguage(languageCode);
    if (lang.isEmpty())
        lang = qz::cutLanguage(qEnvironmentVariable("LANG"));
    if (lang.isEmpty())
        lang = QLocale::system().name();
    // The texts are German: a language without a catalogue (the C or POSIX locale of a server or a
    // container among them) shows them, and is German.
    const bool german = lang.compare(QLatin1String("de"), Qt::CaseInsensitive) == 0
        || lang.startsWith(QLatin1String("de_"), Qt::CaseInsensitive)
        || lang.startsWith(QLatin1String("de-"), Qt::CaseInsensitive);
    // German needs no catalogue and keeps its country, so "de_AT" stays as it is. "C" without a
    // catalogue becomes "de".
    if (!german && !qz::catalogueExistsLocked(s, lang))
        lang = QStringLiteral("de");
    s.language = lang;
    s.languageChosen = true;
    // The cached catalogues and misses belong to the previous language.
    s.catalogues.clear();
}

QString GetCurrentLanguage()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return qz::effectiveLanguageLocked(s);
}

QString dgettext(const QString& domain, const QString& msgid)
{
    // In a .mo file the empty msgid stands for the catalogue's header, which must not appear as a
    // text.
    if (msgid.isEmpty())
        return msgid;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // One domain is searched here, without falling back to the others; gettext does that.
    const QString t = qz::lookupLocked(s, domain.isEmpty() ? s.domain : domain, msgid.toUtf8());
    return t.isNull() ? msgid : t;
}

QString gettext(const QString& msgid)
{
    if (msgid.isEmpty())
        return msgid;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const QString t = qz::lookupAllLocked(s, msgid.toUtf8());
    return t.isNull() ? msgid : t;
}

void TP_GlobalIgnoreClass(const QString& className)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.ignoredClasses.insert(className);
}

void TP_GlobalIgnoreClassProperty(const QString& className, const QString& propertyName)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The property name is stored in lower case and compared that way, while the class name has to
    // match exactly.
    s.ignoredProperties.insert(className + QLatin1Char('.') + propertyName.toLower());
}

bool TP_IsIgnored(const QStringList& classChain, const QString& propertyName)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const QString prop = propertyName.toLower();
    // A property exclusion set on a base class also holds for derived classes. With an empty
    // property name, class exclusions alone are checked.
    for (const QString& cls : classChain) {
        if (s.ignoredClasses.contains(cls))
            return true;
        if (!prop.isEmpty() && s.ignoredProperties.contains(cls + QLatin1Char('.') + prop))
            return true;
    }
    return false;
}
