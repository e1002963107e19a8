#include "base/localize/gui/qzQtTranslation.h"

#include "base/localize/qzGettext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace qz {

namespace {

struct QtTranslationState {
    QString language; // the language last synchronised
    bool synced = false;
    std::unique_ptr<QTranslator> translator;
};

QtTranslationState& qtState()
{
    static QtTranslationState s;
    return s;
}

// Whether the programs' texts have a catalogue in the language (or in the language alone, for
// "en_US"): otherwise they stay German.
bool hasCatalogue(const QString& lang)
{
    QStringList langs { lang };
    if (lang.contains(QLatin1Char('_')))
        langs << lang.section(QLatin1Char('_'), 0, 0);
    const QStringList domains { getcurrenttextdomain(), QString::fromLatin1(kSharedTextDomain) };
    for (const QString& dir : LocaleDirs())
        for (const QString& l : langs)
            for (const QString& domain : domains)
                if (QFileInfo::exists(
                        dir + QLatin1Char('/') + l + QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo")))
                    return true;
    return false;
}

// The language the programs' texts are shown in: the chosen one when it has a catalogue, German
// otherwise (before any choice, and for "C", "POSIX" or a language without a catalogue). "de_DE"
// -> "de".
QString baseLanguage()
{
    const QString lang = GetCurrentLanguage();
    if (lang.isEmpty() || lang.startsWith(QLatin1String("de"), Qt::CaseInsensitive) || !hasCatalogue(lang))
        return QStringLiteral("de");
    return lang.section(QLatin1Char('_'), 0, 0).toLower();
}

} // namespace

void SyncQtTranslation()
{
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    auto& s = qtState();
    const QString lang = baseLanguage();
    if (s.synced && lang == s.language)
        return;
    s.synced = true;
    s.language = lang;
    if (s.translator) {
        QCoreApplication::removeTranslator(s.translator.get());
        s.translator.reset();
    }
    if (lang == QLatin1String("en"))
        return; // Qt speaks English by itself
    auto t = std::make_unique<QTranslator>();
    if (t->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t.get());
        s.translator = std::move(t);
    }
}

QString InstalledQtTranslation()
{
    const auto& s = qtState();
    return s.translator ? s.language : QString();
}

} // namespace qz
