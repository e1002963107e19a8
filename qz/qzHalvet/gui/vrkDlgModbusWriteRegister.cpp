/*
 * Takes a register type, an address and a value from the user and sends them as one write through
 * the app's module function call. SetSettings must supply the app, module and device before the
 * first write. WriteRegister checks these and the value's range, ParamsJson builds the parameters,
 * and the outcome appears in a message box. The dialog stays open after a write, so several
 * registers can be written in a row.
 */
#include "qz/qzHalvet/gui/vrkDlgModbusWriteRegister.h"

#include "base/qzException.h"
#include "base/qzJson.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

TFormDlgModbusWriteRegister::TFormDlgModbusWriteRegister(QWidget* parent)
    : QDialog(parent)
    , FRegisterType(new QComboBox(this))
    , FAddress(new QSpinBox(this))
    , FValue(new QDoubleSpinBox(this))
    , FWrite(new QPushButton(qz::tr("Register schreiben"), this))
{
    setWindowTitle(qz::tr("In Modbus-Register schreiben"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The item data is the text sent as the register type, independent of the translated caption.
    // WriteRegister compares it with "Coils" to pick the value range, so the two spellings must
    // stay equal.
    FRegisterType->addItem(qz::tr("Holding Registers"), QStringLiteral("HoldingRegisters"));
    FRegisterType->addItem(qz::tr("Coils"), QStringLiteral("Coils"));
    FAddress->setRange(0, 65535);
    // The field accepts practically any double, so a value too large for a register is not clamped
    // while typing; WriteRegister refuses it with a message that names the limits.
    FValue->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    FValue->setDecimals(6);
    auto* form = new QFormLayout;
    form->addRow(qz::tr("Register-Typ:"), FRegisterType);
    form->addRow(qz::tr("Register-Adresse:"), FAddress);
    form->addRow(qz::tr("Wert:"), FValue);
    auto* close = new QPushButton(qz::tr("Schliessen"), this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(FWrite, QDialogButtonBox::ActionRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // WriteRegister can throw, and Qt does not support exceptions leaving a slot, hence the
    // guarded wrapper. The result is dropped because the user has already seen the outcome.
    connect(FWrite, &QPushButton::clicked, this,
        qz::guardedSlot(qz::tr("In Modbus-Register schreiben"), [this](bool) { (void)WriteRegister(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

TFormDlgModbusWriteRegister::~TFormDlgModbusWriteRegister() = default;

// The app is held in a QPointer, which turns null when the app is destroyed. Module and device are
// plain pointers, so they must stay alive as long as the dialog can write.
void TFormDlgModbusWriteRegister::SetSettings(
    THalvetAppV2* aApp, THalvetModuleModbusSettingsV2* aModule, THalvetModbusDevice* aDevice)
{
    FApp = aApp;
    FModule = aModule;
    FDevice = aDevice;
}

QString TFormDlgModbusWriteRegister::ParamsJson() const
{
    THalvetJson params = THalvetJson::object();
    params["slaveId"] = FDevice ? FDevice->DeviceAddress : 0u;
    params["registerType"] = FRegisterType->currentData().toString().toStdString();
    params["registerAddress"] = FAddress->value();
    const double v = FValue->value();
    // The limit lies just under the int64 maximum of about 9.22e18, which keeps the integer cast
    // below defined. Written as a negated comparison, it catches NaN as well.
    if (!(std::fabs(v) < 9.2e18))
        throw EHalvetError(qz::tr("Der Wert %1 kann nicht in ein Register geschrieben werden.").arg(v));
    // Whole values go out as JSON integers, others as numbers rounded to single precision: 12.0
    // becomes 12, while 0.1 becomes about 0.100000001.
    if (v != std::trunc(v))
        params["registerValue"] = static_cast<double>(static_cast<float>(v)); // the module takes single precision
    else
        params["registerValue"] = static_cast<int64_t>(v);
    return qz::JsonToCompactText(params);
}

bool TFormDlgModbusWriteRegister::WriteRegister()
{
    if (!FApp)
        throw EHalvetError(qz::tr("Halvet Instanz nicht gesetzt!"));
    const QString failed = qz::tr("Der Schreiben in das Register ist fehlgeschlagen!");
    if (!FDevice || !FModule) {
        // The slave id comes from the device chosen on the page: without one there is nothing to address.
        qz::prompts().warning(this, failed);
        return false;
    }
    // A value outside the register's range is refused before anything is sent: a holding register
    // takes -32768 to 65535 (signed or unsigned 16 bits), a coil 0 or 1.
    const double v = FValue->value();
    const bool coil = FRegisterType->currentData().toString() == QLatin1String("Coils");
    const double lo = coil ? 0 : -32768;
    const double hi = coil ? 1 : 65535;
    // The negated range test also refuses NaN. A coil needs the second test because 0.5 lies
    // between 0 and 1. A holding register is checked by range only: 12.5 passes and 70000 is
    // refused.
    if (!(v >= lo && v <= hi) || (coil && v != 0 && v != 1)) {
        qz::prompts().warning(this,
            coil ? qz::tr("Der Wert %1 kann nicht in eine Coil geschrieben werden: erlaubt sind 0 und 1.").arg(v)
                 : qz::tr("Der Wert %1 liegt außerhalb des Bereichs eines Holding-Registers (%2 bis %3).")
                       .arg(v)
                       .arg(lo)
                       .arg(hi));
        return false;
    }
    QString error;
    const EHalvetCallResult result
        = FApp->CallModuleFunction(FModule->ModuleName(), QStringLiteral("writeSingleRegister"), ParamsJson(), error);
    if (result == EHalvetCallResult::Succeeded) {
        qz::prompts().information(this, qz::tr("Schreiben in das Register war erfolgreich!"));
        return true;
    }
    // The general failure text comes first, and the error text from the call is added on a second
    // line when there is one.
    qz::prompts().warning(this, error.isEmpty() ? failed : failed + QLatin1Char('\n') + error);
    return false;
}
