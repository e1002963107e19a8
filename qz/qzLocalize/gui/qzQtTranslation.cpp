/*
 * Keeps at most one Qt translator installed, chosen by the language part of the UI language. The
 * state lives in a function-local static, so repeated calls compare the language with the last one
 * and return early when it is the same.
 */
#include "qz/qzLocalize/gui/qzQtTranslation.h"

#include "qz/qzLocalize/qzGettext.h"

#include <QCoreApplication>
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

// "de_DE" -> "de"; the programs' own texts are German when no language was chosen.
QString baseLanguage()
{
    QString lang = GetCurrentLanguage();
    if (lang.isEmpty())
        lang = QStringLiteral("de");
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
    // Noted before loading: a language whose catalogue cannot be loaded is not tried again until
    // the language changes.
    s.synced = true;
    s.language = lang;
    if (s.translator) {
        QCoreApplication::removeTranslator(s.translator.get());
        s.translator.reset();
    }
    // Qt's built-in texts are English, so no catalogue is needed for these two.
    if (lang == QLatin1String("en") || lang == QLatin1String("c"))
        return;
    auto t = std::make_unique<QTranslator>();
    if (t->load(QStringLiteral("qtbase_") + lang, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t.get());
        // The state has to own the translator, since installTranslator does not take ownership.
        s.translator = std::move(t);
    }
}

QString InstalledQtTranslation()
{
    const auto& s = qtState();
    return s.translator ? s.language : QString();
}

} // namespace qz
