#pragma once

// The modal editor of a whole framework configuration file as the device editor opens it: the
// JSON text in the framework's JSON editor, "OK" and "Abbrechen" (the close box cancels).

#include <QString>

class QWidget;

// True with the edited text when the user confirmed with OK; `dynamic` names the dynamic
// configuration in the caption.
bool EditHalvetConfigText(QWidget* owner, QString& text, bool dynamic);
