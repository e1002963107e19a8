#pragma once

// The workstation's language dialog is the shared one of the translatable forms.

#include "base/localize/gui/qzFormLanguageSwitch.h"

namespace qz::shell {
using qz::ShowLanguageDialog;
using qz::TFormLanguageSwitch;
} // namespace qz::shell
