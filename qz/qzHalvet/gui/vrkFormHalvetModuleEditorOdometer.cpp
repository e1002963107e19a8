/*
 * Binds the settings of one odometer module to the rows of a property grid. The constructor builds
 * the rows once, before a module is known; their getters and setters look up FModule at the moment
 * they run, so LoadModule only has to swap that pointer and refresh the grid. A typed edit goes
 * through the row's setter into the module and sets its modified flag. A name picked in the signal
 * dialog takes a second path through ChooseSignal, which stores it and sets the flag itself.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorOdometer.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/qzHalvetModuleOdometer.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;

TFormHalvetModuleEditorOdometer::TFormHalvetModuleEditorOdometer(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FGrid);
    FGrid->tree()->setColumnWidth(0, 301);
    FGrid->setErrorContext(qz::tr("Odometer"));

    // Turns a get/set pair that works on a module reference into the callbacks of a row. Both
    // functions are captured by value because they run long after the constructor has returned.
    // While no module is loaded the getter yields an invalid QVariant and the setter drops the
    // value.
    const auto add = [this](PropertyRow r, std::function<QVariant(THalvetModuleOdometerV2&)> get,
                         std::function<void(THalvetModuleOdometerV2&, const QVariant&)> set) {
        r.getter = [this, get]() -> QVariant { return FModule ? get(*FModule) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FModule)
                return;
            set(*FModule, v);
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    };
    const auto row = [](const char* name, const QString& caption, PropertyKind kind) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.kind = kind;
        return r;
    };
    // The pointer to member lets one helper serve several string fields: m.*field is the same
    // field in the getter, the setter and the chooser. Entered text is trimmed, so " gps.fix " is
    // stored as "gps.fix".
    const auto text = [&](const char* name, const QString& caption, QString THalvetModuleOdometerV2::*field,
                          bool chooser, const QString& hint) {
        PropertyRow r = row(name, caption, PropertyKind::Text);
        if (chooser) {
            const QString rowName = r.name;
            r.hint = hint;
            r.onClick = [this, rowName, field] { ChooseSignal(rowName, field); };
        }
        add(
            std::move(r), [field](THalvetModuleOdometerV2& m) { return QVariant(m.*field); },
            [field](THalvetModuleOdometerV2& m, const QVariant& v) { m.*field = v.toString().trimmed(); });
    };

    add(
        row("ModuleName", qz::tr("Instanzname:"), PropertyKind::Text),
        [](THalvetModuleOdometerV2& m) { return QVariant(m.ModuleName()); },
        [](THalvetModuleOdometerV2& m, const QVariant& v) { m.SetModuleName(v.toString().trimmed()); });
    {
        PropertyRow r = row("ToleranceRadius_km", qz::tr("Toleranz-Radius:"), PropertyKind::Float);
        r.step = 0.1;
        r.decimals = -1;
        // The bounds span the whole finite range of double, so the row itself puts no limit on the
        // radius.
        r.minimum = -std::numeric_limits<double>::max();
        r.maximum = std::numeric_limits<double>::max();
        add(
            std::move(r), [](THalvetModuleOdometerV2& m) { return QVariant(m.ToleranceRadius_km); },
            [](THalvetModuleOdometerV2& m, const QVariant& v) { m.ToleranceRadius_km = v.toDouble(); });
    }
    {
        PropertyRow r
            = row("MinimalRequiredSatCount", qz::tr("Min. erforderliche Satellitenanzahl:"), PropertyKind::Integer);
        r.minimum = 0;
        r.maximum = 25;
        add(
            std::move(r), [](THalvetModuleOdometerV2& m) { return QVariant(m.MinimalRequiredSatCount); },
            [](THalvetModuleOdometerV2& m, const QVariant& v) { m.MinimalRequiredSatCount = v.toInt(); });
    }
    {
        PropertyRow r
            = row("MinimalRequiredPosFixMode", qz::tr("Min. erforderlicher GPS-PostionFix:"), PropertyKind::Choice);
        // The keys are unsigned like the value the setter stores with toUInt. A stored mode other
        // than 2 or 3 has no entry in this list.
        r.choices = { { QVariant(2u), qz::tr("2 - 2D Fix") }, { QVariant(3u), qz::tr("3 - 3D Fix") } };
        add(
            std::move(r), [](THalvetModuleOdometerV2& m) { return QVariant(m.MinimalRequiredPosFixMode); },
            [](THalvetModuleOdometerV2& m, const QVariant& v) { m.MinimalRequiredPosFixMode = v.toUInt(); });
    }
    add(
        row("DebugMode", qz::tr("DebugMode aktiv:"), PropertyKind::Check),
        [](THalvetModuleOdometerV2& m) { return QVariant(m.DebugMode); },
        [](THalvetModuleOdometerV2& m, const QVariant& v) { m.DebugMode = v.toBool(); });
    add(
        row("ProduceSettings", qz::tr("Einstellungen als Signale produzieren:"), PropertyKind::Check),
        [](THalvetModuleOdometerV2& m) { return QVariant(m.ProduceSettings); },
        [](THalvetModuleOdometerV2& m, const QVariant& v) { m.ProduceSettings = v.toBool(); });
    {
        PropertyRow r = row("TimeoutMs", qz::tr("Prüfzykluszeit (ms):"), PropertyKind::Integer);
        r.minimum = 500;
        r.maximum = 100000;
        r.step = 1000;
        add(
            std::move(r), [](THalvetModuleOdometerV2& m) { return QVariant(m.TimeoutMs); },
            [](THalvetModuleOdometerV2& m, const QVariant& v) { m.TimeoutMs = v.toInt(); });
    }
    const QString hint = qz::tr("Signal auswählen");
    // The hint is used only together with the chooser flag, because text() assigns it inside that
    // branch. The distance name below passes false and gets no button.
    text("GpsPosFixName", qz::tr("Name GPS-PosFixMode Signals:"), &THalvetModuleOdometerV2::GpsPosFixName, true, hint);
    text("GpsSatCountName", qz::tr("Name Satellitenanzahl Signals:"), &THalvetModuleOdometerV2::GpsSatCountName, true,
        QString());
    text("GpsLocationName", qz::tr("Name Positions-Signal (Longitude/Latitude):"),
        &THalvetModuleOdometerV2::GpsLocationName, true, hint);
    text("SignalNameTotalDistance", qz::tr("Name Distanz-Signal:"), &THalvetModuleOdometerV2::SignalNameTotalDistance,
        false, QString());
    // The rows stay locked until LoadModule has accepted a module.
    FGrid->setEnabled(false);
}

// The module is not owned, so the pointer is dropped and nothing is freed. The grid is a child
// widget and is deleted afterwards by the QWidget destructor.
TFormHalvetModuleEditorOdometer::~TFormHalvetModuleEditorOdometer()
{
    FModule = nullptr;
}

// A null item or a module of another type makes the cast yield null. FModule has to be set before
// the refresh, since the getters read it: after a failed cast the rows are emptied, the grid is
// disabled and the result is false.
bool TFormHalvetModuleEditorOdometer::LoadModule(THalvetBaseItem* AModule)
{
    FModule = dynamic_cast<THalvetModuleOdometerV2*>(AModule);
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    return FModule != nullptr;
}

void TFormHalvetModuleEditorOdometer::ChooseSignal(const QString& row, QString THalvetModuleOdometerV2::*field)
{
    if (!FModule)
        return;
    QString name;
    if (!ShowSignalSelection(Channels(), name, this) || name.isEmpty())
        return;
    // This write bypasses the row's setter, so the modified flag and the redraw of the row have to
    // follow here. The dialog started from an empty name, and a cancelled or empty choice has
    // already returned above, which keeps the previous name.
    FModule->*field = name;
    FModule->SetModified(true);
    FGrid->refreshRow(row);
    if (QWidget* ed = FGrid->editor(row))
        ed->clearFocus();
}
