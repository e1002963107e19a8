#pragma once

// Small pieces shared by the dialogs of the data-file operations.

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace qz::dataops {

// A German form text (marked with qz::N_ at the call); the form's translator translates it.
inline QString de(const char* text)
{
    return QString::fromUtf8(text);
}

// The row of the two closing buttons, right-aligned: the OK button (the default button) accepts
// the dialog, "Abbrechen" rejects it. Appended to `layout`.
void addOkCancelRow(QDialog* dialog, QBoxLayout* layout, const char* okText, QPushButton*& ok, QPushButton*& cancel);

} // namespace qz::dataops
