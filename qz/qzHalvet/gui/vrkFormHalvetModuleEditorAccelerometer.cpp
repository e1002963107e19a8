/*
 * Fills a property grid whose rows read and write one accelerometer module through closures over
 * FModule. The constructor creates the rows once, and LoadModule later swaps the pointer and
 * refreshes the grid, so the same rows serve one module after another. Without a module the
 * getters yield an empty QVariant and the setters do nothing. An accepted edit goes straight into
 * the module and marks it modified.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorAccelerometer.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/qzHalvetModuleAccelerometer.h"

#include <QTreeWidget>
#include <QVBoxLayout>

using qz::PropertyKind;
using qz::PropertyRow;
using Accel = THalvetModuleAccelerometerSettingsV2;

TFormHalvetModuleEditorAccelerometer::TFormHalvetModuleEditorAccelerometer(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FGrid);
    FGrid->tree()->setColumnWidth(0, 250);
    FGrid->setErrorContext(qz::tr("Accelerometer"));

    // A text row: trimmed; a change of the letters' case only is no change.
    const auto text = [this](const char* name, const QString& caption, std::function<QString(Accel&)> get,
                          std::function<void(Accel&, const QString&)> set) {
        // The closures outlive this constructor, so they hold name-independent copies of get and
        // set and look up FModule at call time, not the module present when the row was built.
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.getter = [this, get]() -> QVariant { return FModule ? QVariant(get(*FModule)) : QVariant(); };
        r.setter = [this, get, set](const QVariant& v) {
            if (!FModule)
                return;
            const QString t = v.toString().trimmed();
            // The comparison uses the trimmed text: entering " achse x " over "Achse X" becomes
            // "achse x", counts as equal, and neither stores the text nor marks the module.
            if (t.compare(get(*FModule), Qt::CaseInsensitive) == 0)
                return;
            set(*FModule, t);
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    };
    // A choice row: through the checked setter; a refused value leaves Modified as it was, so
    // that earlier edits are still saved.
    const auto choice = [this](const char* name, const QString& caption, QList<qz::PropertyChoice> choices,
                            uint32_t (Accel::*get)() const, bool (Accel::*set)(uint32_t)) {
        PropertyRow r;
        r.name = QString::fromLatin1(name);
        r.caption = caption;
        r.kind = PropertyKind::Choice;
        r.choices = std::move(choices);
        // std::function turns the member pointers into plain calls that take the module as first
        // argument, so getF(*FModule) runs the matching accessor.
        const std::function<uint32_t(const Accel&)> getF = get;
        const std::function<bool(Accel&, uint32_t)> setF = set;
        r.getter = [this, getF]() -> QVariant { return FModule ? QVariant(getF(*FModule)) : QVariant(); };
        r.setter = [this, setF](const QVariant& v) {
            // The order of the test matters: setF runs only with a module, and the flag is set
            // only after setF has answered true. A value that is not a number arrives as 0 and is
            // left to the setter to judge.
            if (FModule && setF(*FModule, v.toUInt()))
                FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    };
    // Choice values are stored as uint32_t, the type the getters return too, so the current
    // setting can be matched with an entry.
    const auto c = [](uint32_t v, const QString& caption) { return qz::PropertyChoice { QVariant(v), caption }; };

    // The instance name takes the module's setter instead of a field, because the shell's tree
    // follows the notification raised there.
    text(
        "ModuleName", qz::tr("Instanzname:"), [](Accel& m) { return m.ModuleName(); },
        [](Accel& m, const QString& t) { m.SetModuleName(t); });
    choice("RmsInterval", qz::tr("RMS-Intervall (ms):"),
        { c(50, qz::tr("50 ms")), c(100, qz::tr("100 ms")), c(500, qz::tr("500 ms")), c(1000, qz::tr("1000 ms")) },
        &Accel::RmsInterval, &Accel::SetRmsInterval);
    // The captions change unit but the stored values stay in milliseconds: "10 Sekunden" writes
    // 10000 and "1 Minute" writes 60000.
    choice("ExtremesInterval", qz::tr("Intervall für Min/Max (ms):"),
        { c(100, qz::tr("100 ms")), c(1000, qz::tr("1 Sekunde")), c(10000, qz::tr("10 Sekunden")),
            c(60000, qz::tr("1 Minute")) },
        &Accel::ExtremesInterval, &Accel::SetExtremesInterval);
    choice("MeasureRange", qz::tr("Messbereich:"), { c(2, qz::tr("2g")), c(4, qz::tr("4g")), c(8, qz::tr("8g")) },
        &Accel::MeasureRange, &Accel::SetMeasureRange);
    choice("SampeRate", qz::tr("Abtastrate:"),
        { c(1, qz::tr("1 Hz")), c(10, qz::tr("10 Hz")), c(100, qz::tr("100 Hz")), c(200, qz::tr("200 Hz")),
            c(400, qz::tr("400 Hz")) },
        &Accel::SampeRate, &Accel::SetSampeRate);
    // The three axis names are public fields of the module, so these rows assign directly;
    // trimming and the case rule of the text helper still apply.
    text(
        "ChannelNameXAxis", qz::tr("Beschriftung X-Achse:"), [](Accel& m) { return m.ChannelNameXAxis; },
        [](Accel& m, const QString& t) { m.ChannelNameXAxis = t; });
    text(
        "ChannelNameYAxis", qz::tr("Beschriftung Y-Achse:"), [](Accel& m) { return m.ChannelNameYAxis; },
        [](Accel& m, const QString& t) { m.ChannelNameYAxis = t; });
    text(
        "ChannelNameZAxis", qz::tr("Beschriftung Z-Achse:"), [](Accel& m) { return m.ChannelNameZAxis; },
        [](Accel& m, const QString& t) { m.ChannelNameZAxis = t; });
    // Stays disabled until LoadModule receives an accelerometer module.
    FGrid->setEnabled(false);
}

TFormHalvetModuleEditorAccelerometer::~TFormHalvetModuleEditorAccelerometer()
{
    FModule = nullptr;
}

bool TFormHalvetModuleEditorAccelerometer::LoadModule(THalvetBaseItem* AModule)
{
    // The cast gives null for a null item and for a module of another class, so either one also
    // drops the module shown before.
    FModule = dynamic_cast<Accel*>(AModule);
    // Must follow the assignment above, since the getters read FModule; with null the rows turn
    // empty.
    FGrid->refresh();
    FGrid->setEnabled(FModule != nullptr);
    return FModule != nullptr;
}
