/*
 * Builds a small dialog around one editable hours box; Ok and Abbrechen only close it, and the
 * text is parsed when TimeToLiveSeconds is called, so it stays readable after either button.
 */
#include "qz/qzCloud/gui/vrkDlgTimeToLifeEdit.h"

#include "base/qzTranslate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFormMessageTimeToLife::TFormMessageTimeToLife(QWidget* parent)
    : QDialog(parent)
    , FHours(new QComboBox(this))
{
    setObjectName(QStringLiteral("FormMessageTimeToLife"));
    setWindowTitle(qz::_("Lebensdauer der Botschaft"));
    FHours->setObjectName(QStringLiteral("cbHours"));
    // Editable, so the listed hours are only suggestions and the text has to be parsed as free
    // input.
    FHours->setEditable(true);
    for (int h : { 12, 24, 48, 72, 96, 120 })
        FHours->addItem(QString::number(h));
    FHours->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(qz::_("Lebensdauer:"), this));
    row->addWidget(FHours, 1);
    row->addWidget(new QLabel(qz::_("Stunden"), this));
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(qz::_("Ok"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(qz::_("Abbrechen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TFormMessageTimeToLife::~TFormMessageTimeToLife() = default;

int TFormMessageTimeToLife::TimeToLiveSeconds() const
{
    bool ok = false;
    const int hours = FHours->currentText().trimmed().toInt(&ok);
    // "24" gives 24 * 3600 = 86400. Empty text or "1.5" fails to parse and falls back to 43200,
    // which is 12 hours, the same as the preset selected at the start.
    return ok ? hours * 3600 : 43200;
}
