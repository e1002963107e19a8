#pragma once

// Qt's own texts (the standard buttons "Ja"/"Nein"/"Abbrechen" of message boxes and dialogs) follow
// the UI language: the programs speak German until another language is chosen, and Qt by itself
// speaks English.

#include <QString>

namespace qz {

// Installs Qt's catalogue for the UI language in use (German before any choice) and removes it for
// English. Cheap when nothing changed; translatable forms call it when they translate.
void SyncQtTranslation();

// The language whose Qt catalogue is installed ("" when none).
QString InstalledQtTranslation();

} // namespace qz
