/*
 * Edits an uptime module's triggers in a table of cell widgets, and its name and two intervals in
 * a property grid below it. LoadModule sets the module both parts work on, and FillList then
 * rebuilds the table from the module's trigger vector, so table row n is vector element n. The
 * cell editors write straight into the trigger objects and report through Changed, which marks the
 * module as modified. They hold raw trigger pointers, so code that adds or removes triggers must
 * call FillList afterwards.
 */
#include "qz/qzHalvet/gui/vrkFormModuleEditorUptime.h"

#include "base/qzTranslate.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/qzHalvetModuleUptime.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;
using C = EUptimeTriggerChannelCondition;

TFormModuleEditorUptime::TFormModuleEditorUptime(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
    , FList(new QTableWidget(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    FAdd = bar->addAction(qz::tr("Hinzufügen"));
    FDelete = bar->addAction(qz::tr("Löschen"));
    lay->addWidget(bar);
    lay->addWidget(FList, 1);
    lay->addWidget(FGrid);
    FGrid->setMaximumHeight(110);
    FGrid->tree()->setColumnWidth(0, 330);
    FGrid->setErrorContext(qz::tr("Uptime"));

    FList->setColumnCount(5);
    FList->setHorizontalHeaderLabels({ qz::tr("Input-Channel"), qz::tr("Output-Channel"), qz::tr("Offset in Sekunden"),
        qz::tr("Vergleichsoperator"), qz::tr("Vergleichs-Wert") });
    FList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FList->horizontalHeader()->setStretchLastSection(true);
    FList->setColumnWidth(colInput, 200);
    FList->setColumnWidth(colOutput, 200);
    FList->setColumnWidth(colOffset, 120);
    FList->setColumnWidth(colCondition, 290);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->verticalHeader()->hide();

    connect(FAdd, &QAction::triggered, this, [this] {
        if (!FModule)
            return;
        // The new trigger goes to the end of the vector, so after the rebuild it is the last row,
        // which is then made current.
        FModule->TriggerChannels.push_back(std::make_unique<THalvetUptimeTriggerChannel>());
        Changed();
        FillList();
        FList->setCurrentCell(FList->rowCount() - 1, colOutput);
    });
    connect(FDelete, &QAction::triggered, this, [this] {
        const int row = FList->currentRow();
        // currentRow is -1 while no cell is current, for example in an empty table.
        if (!FModule || row < 0 || row >= int(FModule->TriggerChannels.size()))
            return;
        // The vector owns its triggers through unique_ptr, so this erase frees the object the
        // row's editors point to.
        FModule->TriggerChannels.erase(FModule->TriggerChannels.begin() + row);
        Changed();
        // Rebuilt at once, so that no editor is left on the freed trigger.
        FillList();
    });

    // Both callbacks look up FModule when they run, not when the row is built. The rows made once
    // here therefore serve whichever module is loaded later; with none loaded, the getter gives an
    // empty QVariant and the setter does nothing.
    const auto add = [this](PropertyRow r, std::function<QVariant(THalvetModuleUptimeSettingsV2&)> get,
                         std::function<void(THalvetModuleUptimeSettingsV2&, const QVariant&)> set) {
        r.getter = [this, get]() -> QVariant { return FModule ? get(*FModule) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FModule)
                return;
            set(*FModule, v);
            Changed();
        };
        FGrid->addRow(std::move(r));
    };
    PropertyRow name;
    name.name = QStringLiteral("ModuleName");
    name.caption = qz::tr("Instanzname:");
    add(
        name, [](THalvetModuleUptimeSettingsV2& m) { return QVariant(m.ModuleName()); },
        [](THalvetModuleUptimeSettingsV2& m, const QVariant& v) { m.SetModuleName(v.toString().trimmed()); });
    PropertyRow write;
    write.name = QStringLiteral("WriteIntervallMs");
    write.caption = qz::tr("Speicherintervall der Uptime-Zwischestände (ms):");
    write.kind = PropertyKind::Integer;
    // The lower bound of 0 fits the setter, which reads the value back as an unsigned number.
    write.minimum = 0;
    write.step = 1000;
    add(
        write, [](THalvetModuleUptimeSettingsV2& m) { return QVariant(m.WriteIntervallMs); },
        [](THalvetModuleUptimeSettingsV2& m, const QVariant& v) { m.WriteIntervallMs = v.toUInt(); });
    PropertyRow poll;
    poll.name = QStringLiteral("PollingIntervallMs");
    poll.caption = qz::tr("Prüfintervall der Bedingung (ms):");
    poll.kind = PropertyKind::Integer;
    poll.minimum = 0;
    poll.step = 100;
    add(
        poll, [](THalvetModuleUptimeSettingsV2& m) { return QVariant(m.PollingIntervallMs); },
        [](THalvetModuleUptimeSettingsV2& m, const QVariant& v) { m.PollingIntervallMs = v.toUInt(); });
    // The page stays disabled until LoadModule accepts a module.
    setEnabled(false);
}

TFormModuleEditorUptime::~TFormModuleEditorUptime()
{
    // The child widgets are deleted later, in the QWidget base. With the pointer cleared first, a
    // grid getter or setter that still runs finds no module.
    FModule = nullptr;
}

// An item of another type, or a page without an app, also unloads the previous module: the table
// is emptied, the page disabled and the result is false.
bool TFormModuleEditorUptime::LoadModule(THalvetBaseItem* AModule)
{
    auto* m = dynamic_cast<THalvetModuleUptimeSettingsV2*>(AModule);
    FModule = (m && App()) ? m : nullptr;
    FillList();
    FGrid->refresh();
    setEnabled(FModule != nullptr);
    return FModule != nullptr;
}

void TFormModuleEditorUptime::Changed()
{
    if (FModule)
        FModule->SetModified(true);
}

// Null without a module, without a current row, or when the row lies beyond the vector; callers
// must test for it.
THalvetUptimeTriggerChannel* TFormModuleEditorUptime::FocusedTrigger() const
{
    const int row = FList->currentRow();
    if (!FModule || row < 0 || row >= int(FModule->TriggerChannels.size()))
        return nullptr;
    return FModule->TriggerChannels[size_t(row)].get();
}

void TFormModuleEditorUptime::FillList()
{
    FList->clearContents();
    FList->setRowCount(FModule ? int(FModule->TriggerChannels.size()) : 0);
    if (!FModule)
        return;
    // The order here is only the order in the combo box. The enum value travels as item data, so
    // the two need not agree.
    const QList<std::pair<C, QString>> conditions = {
        { C::tccGreaterEqual, qz::tr("Größer-Gleich Inputwert ( >= )") },
        { C::tccLowerEqual, qz::tr("Kleiner-Gleich Inputwert ( <= )") },
        { C::tccEQUAL, qz::tr("Gleich Inputwert ( == )") },
        { C::tccBOOL, qz::tr("Inputwert gleich/ungleich 0 (Boolescher Ausdruck)") },
        { C::tccGreater, qz::tr("Größer Inputwert ( > )") },
        { C::tccLower, qz::tr("Kleiner Inputwert ( < )") },
        { C::tccNotEqual, qz::tr("Ungleich des Input-Wertes ( != )") },
    };
    for (int row = 0; row < FList->rowCount(); ++row) {
        // The lambdas below keep this pointer. It survives growth of the vector, which moves only
        // the unique_ptrs, but not the erase of the trigger.
        THalvetUptimeTriggerChannel* t = FModule->TriggerChannels[size_t(row)].get();
        // Every editor focuses its row first, so that the focused row is the one edited.
        const auto focusRow = [this, row](int col) { FList->setCurrentCell(row, col); };

        auto* inputCell = new QWidget;
        auto* h = new QHBoxLayout(inputCell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* input = new QLineEdit(t->InputChannel);
        input->setReadOnly(true);
        input->setObjectName(QStringLiteral("input"));
        auto* choose = new QToolButton;
        choose->setText(qz::tr("Signal"));
        h->addWidget(input, 1);
        h->addWidget(choose);
        connect(choose, &QToolButton::clicked, this, [this, focusRow] {
            // The row must be focused before the call, because ChooseInputSignal finds its trigger
            // through the current row.
            focusRow(colInput);
            ChooseInputSignal();
        });
        FList->setCellWidget(row, colInput, inputCell);

        auto* output = new QLineEdit(t->OutputChannel);
        // textEdited is sent for typing only, so the setText in ChooseInputSignal does not come
        // back here.
        connect(output, &QLineEdit::textEdited, this, [this, t, focusRow](const QString& text) {
            focusRow(colOutput);
            t->OutputChannel = text;
            Changed();
        });
        FList->setCellWidget(row, colOutput, output);

        auto* offset = new QSpinBox;
        // The spin box default of 0 to 99 would clip stored offsets; negative ones are allowed
        // too.
        offset->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        // The value is set before the signal is connected, so filling the table does not mark the
        // module as modified.
        offset->setValue(t->Offset_Secs);
        connect(offset, &QSpinBox::valueChanged, this, [this, t, focusRow](int v) {
            focusRow(colOffset);
            t->Offset_Secs = v;
            Changed();
        });
        FList->setCellWidget(row, colOffset, offset);

        auto* cond = new QComboBox;
        for (const auto& [value, caption] : conditions) {
            cond->addItem(caption, int(value));
            if (value == t->TriggerCondition())
                cond->setCurrentIndex(cond->count() - 1);
        }
        // activated is sent only when the user picks an entry, not by setCurrentIndex.
        connect(cond, &QComboBox::activated, this, [this, t, cond, focusRow](int index) {
            focusRow(colCondition);
            const int v = cond->itemData(index).toInt();
            if (v < 0 || v > 6)
                return;
            t->SetTriggerCondition(static_cast<C>(v));
            Changed();
        });
        FList->setCellWidget(row, colCondition, cond);

        auto* value = new QDoubleSpinBox;
        // Must precede setValue, which rounds to the decimals in force. A stored 0.1234567 is
        // shown as 0.123457, and the stored value changes only when the user edits the box.
        value->setDecimals(6);
        value->setRange(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
        bool ok = false;
        // The stored value is read through its text; one that is no number is shown as 0 and left
        // as it is until edited.
        const double d = t->TriggerValue().toString().toDouble(&ok);
        value->setValue(ok ? d : 0.0);
        connect(value, &QDoubleSpinBox::valueChanged, this, [this, t, focusRow](double v) {
            focusRow(colValue);
            t->SetTriggerValue(v);
            Changed();
        });
        FList->setCellWidget(row, colValue, value);
    }
}

void TFormModuleEditorUptime::ChooseInputSignal()
{
    if (!FModule)
        return;
    QString name;
    if (!ShowSignalSelection(Channels(), name, this) || name.isEmpty())
        return;
    THalvetUptimeTriggerChannel* t = FocusedTrigger();
    if (!t)
        return;
    const int row = FList->currentRow();
    t->InputChannel = name;
    // A proposal for an empty output only: input "Speed" gives "Counter.Speed", while a name
    // already entered is kept.
    if (t->OutputChannel.isEmpty())
        t->OutputChannel = QStringLiteral("Counter.") + name;
    Changed();
    // The input cell is a container holding the line edit and the button, hence findChild; the
    // output cell is the line edit itself. Updating these two in place avoids a rebuild of the
    // table.
    if (auto* input = FList->cellWidget(row, colInput)->findChild<QLineEdit*>())
        input->setText(t->InputChannel);
    if (auto* output = qobject_cast<QLineEdit*>(FList->cellWidget(row, colOutput)))
        output->setText(t->OutputChannel);
}
