/*
 * Builds the closing button row for the operation dialogs and hands both buttons back through
 * reference parameters, so callers can keep them.
 */
#include "qz/qzData/gui/qzDataOpsForms.h"

#include "base/qzTranslate.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace qz::dataops {

void addOkCancelRow(QDialog* dialog, QBoxLayout* layout, const char* okText, QPushButton*& ok, QPushButton*& cancel)
{
    ok = new QPushButton(de(okText), dialog);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    cancel = new QPushButton(de(qz::N_("Abbrechen")), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // accept is virtual, so a dialog overriding it, as TDlgFileMerge does, can still refuse to
    // close.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
}

} // namespace qz::dataops
