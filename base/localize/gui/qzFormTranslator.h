#pragma once

// Translates the texts of a widget tree from the message catalogues. Forms set their texts in
// German, marked with qz::N_ so that xgettext finds them; the translator replaces them by the
// translation and keeps the German text beside each translated value, so that a later
// re-translation starts again from the German text. A text that the program changed since the last
// translation is taken as a new German text.
//
// Translated: window titles, tool tips, status tips and "What's This" texts of widgets and actions;
// the text of buttons, labels and actions; the title of group boxes and menus; placeholder texts;
// action icon texts; combo box items, tab texts and tool tips, tool box item texts and the header
// of tree widgets. User input (line edits, text edits, spin boxes) is never touched. Classes and
// properties excluded with TP_GlobalIgnoreClass / TP_GlobalIgnoreClassProperty are skipped.

#include <QString>

class QObject;

namespace qz {

// Translates the tree below `root` (and root itself) in a text domain (empty: the current one);
// texts not in that domain are looked up in the other searched domains.
void TranslateComponent(QObject* root, const QString& domain = {});
// The same after a language change: starts again from the German texts.
void RetranslateComponent(QObject* root, const QString& domain = {});

} // namespace qz
