/*
 * Runs a modal JSON text editor on a stack dialog that owns the editor and buttons, and hands the
 * text back through the same reference it came in by.
 */
#include "qz/qzHalvet/gui/qzDlgHalvetConfigText.h"

#include "base/qzTranslate.h"
#include "qz/qzHalvet/gui/qzHalvetJsonEditor.h"

#include <Qsci/qsciscintilla.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

bool EditHalvetConfigText(QWidget* owner, QString& text, bool dynamic)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("FormHalvetConfigText"));
    dlg.setWindowTitle(
        dynamic ? qz::_("Dynamische Halvet Konfig bearbeiten") : qz::_("Statische Halvet Konfig bearbeiten"));
    dlg.resize(900, 640);
    auto* lay = new QVBoxLayout(&dlg);
    QsciScintilla* editor = NewHalvetJsonEditor(&dlg, false);
    editor->setText(text);
    lay->addWidget(editor, 1);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(qz::_("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(qz::_("Abbrechen"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    lay->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, so a cancel leaves the caller's text untouched. The text is not
    // parsed here; a caller that needs valid JSON has to check it.
    text = editor->text();
    return true;
}
