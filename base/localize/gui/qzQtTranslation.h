#pragma once

// Qt's own texts (the standard buttons "Ja"/"Nein"/"Abbrechen" of message boxes and dialogs, file
// dialogs) follow the language the programs' texts are shown in: German until another language
// with a catalogue is chosen, also under a "C" or "POSIX" locale; Qt by itself speaks English.

#include <QString>

namespace qz {

// Installs Qt's catalogue for the language the programs' texts are shown in (German before any
// choice and for a language without a catalogue) and removes it for English. Cheap when nothing changed; translatable
// forms call it when they translate.
void SyncQtTranslation();

// The language whose Qt catalogue is installed ("" when none).
QString InstalledQtTranslation();

} // namespace qz
