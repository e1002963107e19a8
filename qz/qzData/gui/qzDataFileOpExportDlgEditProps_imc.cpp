/*
 * Shows three check boxes for the imc FAMOS export and holds no logic of its own: the caller sets
 * the public boxes before running the dialog and reads them after "Ok".
 */
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_imc.h"

#include "qz/qzData/gui/qzDataOpsForms.h"

#include "base/qzTranslate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using qz::N_;
using qz::dataops::de;
} // namespace

TFormEditPropImc::TFormEditPropImc(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , cbExportToRawFormat(new QCheckBox(this))
    , cbIncludeYlfFilename(new QCheckBox(this))
    , cbExportToSubDir(new QCheckBox(this))
{
    setObjectName(QStringLiteral("FormEditPropImc"));
    setWindowTitle(de(N_("Export - Einstellungen: imc FAMOS Format")));

    cbExportToRawFormat->setObjectName(QStringLiteral("cbExportToRawFormat"));
    cbExportToRawFormat->setText(de(N_("Jeden Kanal in eine einzelne Raw Datei exportieren?")));
    // Disabling only stops the user from changing the box. A new QCheckBox starts unticked, so the
    // tick has to be set by the caller.
    cbExportToRawFormat->setEnabled(false);
    cbIncludeYlfFilename->setObjectName(QStringLiteral("cbIncludeYlfFilename"));
    cbIncludeYlfFilename->setText(de(N_("Ylf-Dateiname in exportierte Datei  integrieren?")));
    cbExportToSubDir->setObjectName(QStringLiteral("cbExportToSubDir"));
    cbExportToSubDir->setText(de(N_("imc FAMOS Dateie(n) in Unterverzeichnis exportieren? ")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbExportToRawFormat);
    layout->addWidget(cbIncludeYlfFilename);
    layout->addWidget(cbExportToSubDir);
    layout->addSpacing(8);
    // Hands over btnOk and btnCancel, which have no value before this call.
    qz::dataops::addOkCancelRow(this, layout, N_("Ok"), btnOk, btnCancel);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog frame
}

TFormEditPropImc::~TFormEditPropImc() = default;
