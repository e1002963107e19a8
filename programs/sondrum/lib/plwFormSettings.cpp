/*
 * Shows the utility's settings on two pages and writes them back on OK. FillForm() loads the
 * controls from the settings object, except for the registration box, which reflects the
 * association files on disk. Edits stay in the controls until accept() calls WriteBack(), so
 * cancelling changes nothing. WriteBack() updates the settings object in memory and does not save
 * it to its file.
 */
#include "programs/sondrum/lib/plwFormSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "programs/sondrum/lib/plwFileAssociation.h"
#include "programs/sondrum/lib/plwGlobals.h"
#include "programs/sondrum/lib/sdTexts.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using qz::N_;
using sondrum::de;

// `settings` is read at once through FillForm() and again on OK, so it must not be null and must
// outlive the dialog.
TFormPlwSettings::TFormPlwSettings(TPlwGlobalSettings* settings, const QString& programPath, QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent)
    , Pages(new QTabWidget(this))
    , cbShowYlfOnly(new QCheckBox(de(N_("Nur Travenor Ylf(z) Dateien in Dateifenster anzeigen?"))))
    , cbRegister(new QCheckBox(de(N_("Travenor Ylf(z) - Format für dieses Programm registrieren"))))
    , edAnalysisCommand(new QLineEdit)
    , lbUnits(new QListWidget)
    , btnAddUnit(new QPushButton(de(N_("Hinzufügen"))))
    , btnRemoveUnit(new QPushButton(de(N_("Entfernen"))))
    , btnOk(new QPushButton(de(N_("Ok")), this))
    , btnCancel(new QPushButton(de(N_("Abbrechen")), this))
    , FSettings(settings)
    , FProgramPath(programPath)
{
    setObjectName(QStringLiteral("FormPlwSettings"));
    setWindowTitle(de(N_("Einstellungen")));
    setModal(true);
    resize(520, 360);

    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tsGeneral"));
    cbShowYlfOnly->setObjectName(QStringLiteral("cbShowYlfOnly"));
    // Disabled, so the box only displays the stored value; WriteBack() does not store it.
    cbShowYlfOnly->setEnabled(false);
    cbRegister->setObjectName(QStringLiteral("cbRegister"));
    edAnalysisCommand->setObjectName(QStringLiteral("edAnalysisCommand"));
    // The controls created without a parent get one when they are added to a page's layout. One
    // left out of the layouts would belong to nobody and would not appear in the dialog.
    auto* g = new QVBoxLayout(general);
    g->addWidget(cbShowYlfOnly);
    g->addWidget(cbRegister);
    g->addSpacing(12);
    g->addWidget(new QLabel(de(N_("Analyseprogramm (Befehl, die Datei folgt als eigenes Argument):"))));
    g->addWidget(edAnalysisCommand);
    g->addStretch(1);
    Pages->addTab(general, de(N_("Allgemein")));

    auto* curves = new QWidget;
    curves->setObjectName(QStringLiteral("tsCurves"));
    lbUnits->setObjectName(QStringLiteral("lbUnits"));
    auto* c = new QVBoxLayout(curves);
    c->addWidget(new QLabel(de(N_("Signale mit folgender Y-Einheit autom. als Treppe anzeigen:"))));
    auto* row = new QHBoxLayout;
    row->addWidget(lbUnits, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnAddUnit);
    buttons->addWidget(btnRemoveUnit);
    buttons->addStretch(1);
    row->addLayout(buttons);
    c->addLayout(row, 1);
    Pages->addTab(curves, de(N_("Kurvenfenster")));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);
    btnOk->setDefault(true);

    const QString ctx = QStringLiteral("TFormPlwSettings");
    connect(btnAddUnit, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { AddUnit(); }));
    connect(btnRemoveUnit, &QPushButton::clicked, this, qz::guardedSlot(ctx, [this](bool) { RemoveUnit(); }));
    // Goes to the overridden accept(), which writes back first; the cancel button goes to reject()
    // and bypasses that.
    connect(btnOk, &QPushButton::clicked, this, &TFormPlwSettings::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FillForm();
}

TFormPlwSettings::~TFormPlwSettings() = default;

void TFormPlwSettings::FillForm()
{
    cbShowYlfOnly->setChecked(FSettings->ShowYlfOnly());
    // Only "ylf" is asked for, and it stands for both types because they are registered and
    // removed together.
    cbRegister->setChecked(sondrum::IsFileAssociationRegistered(QStringLiteral("ylf")));
    edAnalysisCommand->setText(FSettings->AnalysisCommand());
    // Emptied first so that filling the form again does not list the units twice.
    lbUnits->clear();
    lbUnits->addItems(FSettings->ShowSignalsWithYUnitAsSteps());
    Pages->setCurrentIndex(0);
}

QStringList TFormPlwSettings::Units() const
{
    QStringList list;
    for (int i = 0; i < lbUnits->count(); ++i)
        list << lbUnits->item(i)->text();
    return list;
}

void TFormPlwSettings::AddUnit()
{
    QString unit;
    if (!qz::prompts().inputText(this, qz::_("Bitte Einheit eingeben:"), qz::_("Einheit"), unit))
        return;
    // Trimmed before the checks, so " bit " counts as the listed "bit" and blanks alone add
    // nothing. The comparison respects case.
    unit = unit.trimmed();
    if (unit.isEmpty() || Units().contains(unit))
        return;
    lbUnits->addItem(unit);
}

void TFormPlwSettings::RemoveUnit()
{
    // Deleting the item also takes it out of the list. Without a current row the pointer is null
    // and the delete does nothing.
    delete lbUnits->currentItem();
}

void TFormPlwSettings::WriteBack()
{
    FSettings->SetShowSignalsWithYUnitAsSteps(Units());
    FSettings->SetAnalysisCommand(edAnalysisCommand->text().trimmed());
    QString error;
    // Runs on each OK, not just when the box was changed: a checked box rewrites the files with
    // the present program path, and an unchecked one succeeds even if nothing was registered.
    const bool ok = cbRegister->isChecked() ? sondrum::RegisterFileAssociations(FProgramPath, &error)
                                            : sondrum::RemoveFileAssociations(&error);
    if (!ok)
        qz::prompts().error(this, error);
}

void TFormPlwSettings::accept()
{
    // A failed registration does not keep the dialog open: WriteBack() shows the error, and the
    // dialog then closes as accepted.
    qz::guarded(QStringLiteral("TFormPlwSettings"), [this] { WriteBack(); });
    QDialog::accept();
}
