#pragma once

// Texts that several data-file operations report.

#include "base/qzTranslate.h"

#include <QString>

namespace qz::dataops {

inline QString NoFilesText()
{
    return qz::_("Keine Dateien angegeben");
}

// A run or a dialog that the user cancelled: nothing was written.
inline QString CanceledText()
{
    return qz::_("Der Vorgang wurde abgebrochen.");
}

inline QString NotLoadedText()
{
    return qz::_("Die Datendatei konnte nicht geladen werden");
}

} // namespace qz::dataops
