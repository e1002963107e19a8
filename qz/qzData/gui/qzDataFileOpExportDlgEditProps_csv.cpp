/*
 * Lets the user edit the options of a CSV export, with the sample step shown as a rate in Hz. The
 * caller puts the step in with SetDeltaX and the other values straight into the public controls,
 * runs the dialog and reads them back from the same places. The step and the rate it produced are
 * remembered together, so that an untouched rate returns the very step that came in. Both toggling
 * controls lead to UpdateEnabled, which alone decides what can be edited.
 */
#include "qz/qzData/gui/qzDataFileOpExportDlgEditProps_csv.h"

#include "qz/qzData/gui/qzDataOpsForms.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
using qz::N_;
using qz::dataops::de;

// The user-defined entry of the time-format list.
constexpr int kUserFormatItem = 2;
} // namespace

TFormCSVExportSettings::TFormCSVExportSettings(QWidget* parent)
    : TLocalizedFormOf<QDialog>(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , cbCSVExcludeZeroSignals(new QCheckBox(this))
    , cbCSVXyToNormalSignal(new QCheckBox(this))
    , spSampeRate(new QDoubleSpinBox(this))
    , cbAbsTime(new QCheckBox(this))
    , cbTimeFormatType(new QComboBox(this))
    , edUserTimeFormat(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FormCSVExportSettings"));
    setWindowTitle(de(N_("CSV-Export Einstellungen")));

    cbCSVExcludeZeroSignals->setObjectName(QStringLiteral("cbCSVExcludeZeroSignals"));
    cbCSVExcludeZeroSignals->setText(de(N_("Kanäle mit 0 Werten nicht berücksichtigen?")));
    cbCSVXyToNormalSignal->setObjectName(QStringLiteral("cbCSVXyToNormalSignal"));
    cbCSVXyToNormalSignal->setText(de(N_("XY-Kanäle in äquidistante Datensätze umwandeln?")));
    spSampeRate->setObjectName(QStringLiteral("spSampeRate"));
    spSampeRate->setDecimals(3);
    spSampeRate->setRange(0, 1e6);
    spSampeRate->setAlignment(Qt::AlignRight);
    auto* lbRate = new QLabel(de(N_("Abtastrate:")), this);
    lbRate->setBuddy(spSampeRate);
    auto* lbHz = new QLabel(de(N_("Hz")), this);
    cbAbsTime->setObjectName(QStringLiteral("cbAbsTime"));
    cbAbsTime->setText(de(N_("Zeitspur in absoluter Zeit (statt relativ zum Startzeitpunkt)")));
    cbTimeFormatType->setObjectName(QStringLiteral("cbTimeFormatType"));
    // The order of these entries matters: UpdateEnabled recognises the user-defined one by its
    // index 2, kUserFormatItem.
    cbTimeFormatType->addItem(de(N_("Tage seit 1900 als Fließkommazahl (Standardtyp DateTime)")));
    cbTimeFormatType->addItem(de(N_("Datum und Uhrzeit formatiert mit Systemeinstellungen (Sekunden)")));
    cbTimeFormatType->addItem(de(N_("Benutzerdefiniert")));
    cbTimeFormatType->setCurrentIndex(1);
    auto* lbFormat = new QLabel(de(N_("Format der Zeitspur")), this);
    lbFormat->setBuddy(cbTimeFormatType);
    edUserTimeFormat->setObjectName(QStringLiteral("edUserTimeFormat"));
    auto* lbUser = new QLabel(de(N_("Benutzerdefiniertes Format")), this);
    lbUser->setBuddy(edUserTimeFormat);

    // Connected after the defaults above are set, so the first UpdateEnabled is the explicit call
    // at the end of the constructor.
    connect(cbCSVXyToNormalSignal, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    connect(cbTimeFormatType, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });

    auto* rate = new QHBoxLayout;
    rate->addSpacing(20);
    rate->addWidget(lbRate);
    rate->addWidget(spSampeRate);
    rate->addWidget(lbHz);
    rate->addStretch(1);
    auto* time = new QGridLayout;
    time->addWidget(cbAbsTime, 0, 0, 1, 2);
    time->addWidget(lbFormat, 1, 0);
    time->addWidget(cbTimeFormatType, 1, 1);
    time->addWidget(lbUser, 2, 0);
    time->addWidget(edUserTimeFormat, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cbCSVExcludeZeroSignals);
    layout->addWidget(cbCSVXyToNormalSignal);
    layout->addLayout(rate);
    layout->addSpacing(8);
    layout->addLayout(time);
    layout->addSpacing(8);
    // Hands over btnOk and btnCancel, which the initializer list leaves unset.
    qz::dataops::addOkCancelRow(this, layout, N_("Ok"), btnOk, btnCancel);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed dialog frame

    UpdateEnabled();
}

TFormCSVExportSettings::~TFormCSVExportSettings() = default;

void TFormCSVExportSettings::SetDeltaX(double DeltaX)
{
    const bool valid = std::isfinite(DeltaX) && DeltaX > 0;
    FShownDeltaX = valid ? DeltaX : 0;
    SetSampleRate(valid ? 1.0 / DeltaX : 0);
    // Read back from the box, not taken from the division: the box rounds to three decimals and
    // clips at 1e6, and DeltaX compares with what it really holds.
    FShownRate = spSampeRate->value();
}

double TFormCSVExportSettings::DeltaX() const
{
    const double rate = spSampeRate->value();
    if (!(rate > 0))
        return 0;
    // Avoids the rounding of the display. A step of 0.003 s shows as 333.333 Hz, whose reciprocal
    // is about 0.003000003; while the rate is unchanged, 0.003 itself is returned.
    if (rate == FShownRate && FShownDeltaX > 0)
        return FShownDeltaX;
    return 1.0 / rate;
}

double TFormCSVExportSettings::SampleRate() const
{
    return spSampeRate->value();
}

// Leaves the remembered step alone, so DeltaX answers 1 / rate afterwards unless the box lands on
// the remembered rate again.
void TFormCSVExportSettings::SetSampleRate(double Hz)
{
    spSampeRate->setValue(std::isfinite(Hz) ? Hz : 0);
}

void TFormCSVExportSettings::accept()
{
    // A rate of 0 passes while the conversion is off, since the rate is not needed then.
    if (cbCSVXyToNormalSignal->isChecked() && !(spSampeRate->value() > 0)) {
        qz::prompts().error(this, qz::_("Die Abtastrate muss größer als 0 Hz sein."));
        spSampeRate->setFocus();
        return;
    }
    QDialog::accept();
}

void TFormCSVExportSettings::showEvent(QShowEvent* e)
{
    // Covers control states that were set with signals blocked before the dialog was shown.
    UpdateEnabled();
    QDialog::showEvent(e);
}

void TFormCSVExportSettings::UpdateEnabled()
{
    spSampeRate->setEnabled(cbCSVXyToNormalSignal->isChecked());
    edUserTimeFormat->setEnabled(cbTimeFormatType->currentIndex() == kUserFormatItem);
}
