// The DBC editor with a small vehicle database (a signal in the inspector, the check's verdict on
// top; the tree after a filter was cleared; a number refused under the C locale), and the about
// box.

#include "tools/qzshots/qzShots.h"

#include "base/gui/about/qzAboutApplInfo.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/candb/gui/qzNuvoRidEdeDlgDBCEditor.h"
#include "qz/qzDevices/core/candb/qzNuvoCanDbc.h"

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

namespace {

// The order of entries is part of the fixture, because the shots address messages and signals by
// index: Messages(0) is EngineStatus and Messages(1) is BatteryPack. Limits follow from width,
// factor and offset: EngineSpeed ends at 65535 * 0.25 = 16383.75, CoolantTemp at 255 - 40 = 215.
// The id 2566834709 has bit 31 set, the DBC mark for an extended identifier; without it 0x18FECA15
// remains. CellVoltage0 and CellVoltage1 may share bits 8 to 23 because CellIndex selects which of
// them a frame carries.
const char* const kVehicleDbc = R"(VERSION ""

NS_:

BS_:

BU_:

BO_ 256 EngineStatus: 8 ECU1
 SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16383.75] "rpm"  Logger
 SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] "°C"  Logger
 SG_ ThrottlePos : 24|8@1+ (0.4,0) [0|100] "%"  Logger
 SG_ OilPressure : 32|8@1+ (0.04,0) [0|10.2] "bar"  Logger

BO_ 512 BatteryPack: 8 BMS
 SG_ PackVoltage : 0|16@1+ (0.01,0) [0|655.35] "V"  Logger
 SG_ PackCurrent : 16|16@1- (0.1,0) [-3276.8|3276.7] "A"  Logger
 SG_ StateOfCharge : 32|8@1+ (0.5,0) [0|100] "%"  Logger

BO_ 2566834709 CellMux: 8 BMS
 SG_ CellIndex M : 0|8@1+ (1,0) [0|255] ""  Logger
 SG_ CellVoltage0 m0 : 8|16@1+ (0.001,0) [0|65.535] "V"  Logger
 SG_ CellVoltage1 m1 : 8|16@1+ (0.001,0) [0|65.535] "V"  Logger
 SG_ CellTemp m1 : 24|8@1- (1,0) [-128|127] "°C"  Logger
 SG_ BalancingActive : 56|1@1+ (1,0) [0|1] ""  Logger

BO_ 1024 WheelSpeeds: 8 ABS
 SG_ WheelFL : 0|16@1+ (0.01,0) [0|655.35] "km/h"  Logger
 SG_ WheelFR : 16|16@1+ (0.01,0) [0|655.35] "km/h"  Logger
 SG_ WheelRL : 32|16@1+ (0.01,0) [0|655.35] "km/h"  Logger
 SG_ WheelRR : 48|16@1+ (0.01,0) [0|655.35] "km/h"  Logger

CM_ BO_ 256 "Engine values, every 10 ms";
CM_ SG_ 256 EngineSpeed "Crankshaft speed";
)";

// Message boxes that open without a modal loop, so that the picture shows them.
class ShowingPrompts : public qz::QtPrompts {
public:
    // Returns as soon as the box is shown, without waiting for an answer. A kind other than Error
    // or Warning gets the information icon, and an empty title is replaced by a default one.
    void message(QWidget* parent, qz::MessageKind kind, const QString& title, const QString& text) override
    {
        const auto icon = kind == qz::MessageKind::Error ? QMessageBox::Critical
            : kind == qz::MessageKind::Warning           ? QMessageBox::Warning
                                                         : QMessageBox::Information;
        auto* box = new QMessageBox(icon, title.isEmpty() ? QStringLiteral("drabwick") : title, text, QMessageBox::Ok,
            parent); // owned by parent, freed when closed
        // The box outlives this call, so it lives on the heap. With a null parent, closing it is
        // what frees it.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
};

// Each shot rewrites the same file in the temporary directory. The path is returned even when the
// file could not be opened, so callers go by the result of LoadDbc().
QString writeFixture()
{
    static const QString path = QDir::temp().filePath(QStringLiteral("qzshots-vehicle.dbc"));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(kVehicleDbc);
    return path;
}

} // namespace

QZ_SHOT(dbc_editor, QSize(1100, 602))
{
    // Static because setPrompts() takes its address and the check runs from a timer, after this
    // function has returned. A local object would be gone by then.
    static ShowingPrompts prompts;
    qz::setPrompts(&prompts);
    auto editor = std::make_unique<TFrmDbcEditor>();
    // Without a loaded database there are no messages to index, so the bare editor becomes the
    // picture.
    if (!editor->LoadDbc(writeFixture()))
        return editor;
    TCanMessage* battery = editor->DbcFile()->CanNode()->Messages(1);
    // Signal 1 of message 1 is PackCurrent, a signed value: 16 bits at factor 0.1 give -3276.8 to
    // 3276.7.
    editor->SelectObject(battery->Signals(1));
    TFrmDbcEditor* raw = editor.get();
    // Delayed so that the check runs from the event loop, once the editor has been handed to the
    // caller. Passing raw as context drops the call if the editor is destroyed first; moving the
    // unique_ptr does not change the address.
    QTimer::singleShot(150, raw, [raw] { raw->actCheck->trigger(); });
    return editor;
}

// A filter set and cleared again: the columns keep their widths, the names show whole.
QZ_SHOT(dbc_editor_filter_cleared, QSize(1100, 602))
{
    static ShowingPrompts prompts;
    qz::setPrompts(&prompts);
    auto editor = std::make_unique<TFrmDbcEditor>();
    if (!editor->LoadDbc(writeFixture()))
        return editor;
    // Both calls emit textChanged, so the filter is applied and removed before the picture is
    // taken. "Cell" occurs in CellMux and four of its signals, but not in BalancingActive.
    editor->edFilter->setText(QStringLiteral("Cell"));
    editor->edFilter->clear();
    return editor;
}

// Under the C locale "1,5" is taken as 1.5; "1.000,5" is refused with a message, the value stays.
QZ_SHOT(dbc_editor_number_refused, QSize(1100, 602))
{
    static ShowingPrompts prompts;
    qz::setPrompts(&prompts);
    // Keeps the current default locale. It is process-wide, so both ways out of this function put
    // it back for the shots that follow.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    auto editor = std::make_unique<TFrmDbcEditor>();
    if (!editor->LoadDbc(writeFixture())) {
        QLocale::setDefault(before);
        return editor;
    }
    editor->SelectObject(editor->DbcFile()->CanNode()->Messages(0)->Signals(0));
    // Restored after the selection, not earlier: a widget takes the default locale at the time it
    // is created.
    QLocale::setDefault(before);
    TFrmDbcEditor* raw = editor.get();
    QTimer::singleShot(150, raw, [raw] {
        auto* spin = qobject_cast<QDoubleSpinBox*>(raw->Inspector()->editor(QStringLiteral("Factor")));
        if (!spin)
            return;
        for (const char* typed : { "1,5", "1.000,5" }) {
            // Setting the text of the inner line edit commits nothing. interpretText() makes the
            // spin box evaluate it, and editingFinished is emitted by hand because neither Return
            // nor a loss of focus occurs here.
            spin->findChild<QLineEdit*>()->setText(QString::fromLatin1(typed));
            spin->interpretText();
            emit spin->editingFinished();
        }
    });
    return editor;
}

QZ_SHOT(about_box)
{
    auto dlg = std::make_unique<TqzAboutBox>();
    dlg->AddExtendedInfo(QStringLiteral("Aufgezeichnet mit dem DBC-Editor"));
    return dlg;
}
