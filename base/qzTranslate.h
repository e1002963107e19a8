#pragma once

// The translation function of the whole tree. User texts are written in German in the source and
// passed through qz::_() (or qz::tr(), the same function): the German text is the message id, and
// the result is its translation in the current language, or the German text itself when the
// catalogue has none. xgettext extracts the calls with the keywords _, tr and N_ (scripts/update-pot).
//
// The catalogues are loaded by base/localize; a program's start-up function installs their lookup
// here (qz::InstallTranslator). Until then (and in programs and tests that install none) every
// text stays German.

#include <QString>

#include <functional>

namespace qz {

QString _(const char* germanText);
inline QString tr(const char* germanText)
{
    return _(germanText);
}

// Marks a text for extraction without translating it (tables of texts that are translated where
// they are shown).
constexpr const char* N_(const char* germanText)
{
    return germanText;
}

// Where qz::_ looks texts up: receives the UTF-8 message id, returns the translation or a null
// QString when there is none. Installed through qz::InstallTranslator by a program's start-up
// function (tests aside), before other threads run; an empty function removes it.
using Translator = std::function<QString(const char* msgid)>;
void setTranslator(Translator translator);

} // namespace qz
