/*
 * Edits the settings of an event counter module: name and polling interval in one grid, its
 * channels as tree items under a bool and a threshold root, and the chosen channel in a second
 * grid. LoadModule points the page at a module it does not own and fills the tree. Tree items
 * carry the address of their channel, so a change of the current item goes to Select, which sets
 * FSelected; a grid edit goes back through ChannelChanged to the tree item and the modified flag.
 * FSelected must be dropped before its channel is freed. ResetAllCounters acts on the running
 * module through the app, not on these settings.
 */
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorEventCounter.h"

#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzPropertyGrid.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"
#include "qz/qzHalvet/app/qzHalvetUtils.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/qzHalvetModuleEventCounter.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

using qz::PropertyKind;
using qz::PropertyRow;
using ET = EEventCounterEventType;

namespace {

// Data role for the channel address on a tree item. The two root items do not set it, so reading
// it there gives a null pointer, which means "no channel".
constexpr int kChannelRole = Qt::UserRole + 1;

// Caption for the event type column. There is no default branch, so a value outside the three
// cases falls through to an empty text.
QString eventTypeCaption(ET t)
{
    switch (t) {
    case ET::evFALLING:
        return qz::tr("Fallend (Falling)");
    case ET::evRISING:
        return qz::tr("Steigend (Rising)");
    case ET::evBOTH:
        return qz::tr("Steigend und fallend");
    }
    return {};
}

} // namespace

// Builds the widgets, then the rows, then the connections. The row callbacks look up FModule and
// FSelected when they run, so the rows are made once here and serve whatever module and channel
// are current later.
TFormHalvetModuleEditorEventCounter::TFormHalvetModuleEditorEventCounter(QWidget* parent)
    : TFormHalvetModuleEditorBaseTemplate(parent)
    , FGrid(new qz::PropertyGrid(this))
    , FChannelGrid(new qz::PropertyGrid(this))
    , FTree(new QTreeWidget(this))
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FGrid);
    FGrid->setMaximumHeight(80);
    FGrid->tree()->setColumnWidth(0, 250);
    FGrid->setErrorContext(qz::tr("EventCounter"));
    auto* bar = new QToolBar(this);
    FAddBool = bar->addAction(qz::tr("Neues Bool-Signal hinzufügen"));
    FAddThreshold = bar->addAction(qz::tr("Neues Grenzwert-Signal hinzufügen"));
    bar->addSeparator();
    FDelete = bar->addAction(qz::tr("Ausgewählte Zähler-Signale löschen"));
    bar->addSeparator();
    FReset = bar->addAction(qz::tr("Aller Counter-Signale zurücksetzen"));
    lay->addWidget(bar);
    lay->addWidget(FTree, 1);
    auto* group = new QGroupBox(qz::tr("Signaleigenschaften"), this);
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(FChannelGrid);
    FChannelGrid->tree()->setColumnWidth(0, 250);
    lay->addWidget(group);

    FTree->setColumnCount(5);
    FTree->setHeaderLabels({ qz::tr("Eingangssignal"), qz::tr("Ausgangssignal"), qz::tr("Event-Type"),
        qz::tr("Startzeit-Signal erzeugen"), qz::tr("Grenzwert") });
    FTree->setColumnWidth(0, 220);
    FTree->setColumnWidth(1, 220);
    FTree->setColumnWidth(2, 160);
    FTree->setColumnWidth(3, 170);
    // The roots live as long as the tree; FillTree replaces just their children.
    FBoolRoot = new QTreeWidgetItem(FTree, { qz::tr("Bool-Signale") });
    FThresholdRoot = new QTreeWidgetItem(FTree, { qz::tr("Grenzwert-Signale") });

    // Module rows.
    {
        PropertyRow r;
        r.name = QStringLiteral("ModuleName");
        r.caption = qz::tr("Instanzname:");
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->ModuleName()) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            const QString t = v.toString().trimmed();
            // Compares the trimmed text, so typing " Counter " over "Counter" neither renames the
            // module nor marks it modified.
            if (!FModule || t == FModule->ModuleName())
                return;
            FModule->SetModuleName(t);
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("PollingInterval_Ms");
        r.caption = qz::tr("Abfrage-/Prüfintervall:");
        r.kind = PropertyKind::Choice;
        // The keys are unsigned like the value the setter compares and stores, in milliseconds: "5
        // Sekunde" stores 5000.
        r.choices = { { QVariant(100u), qz::tr("100 ms") }, { QVariant(200u), qz::tr("200 ms") },
            { QVariant(500u), qz::tr("500 ms") }, { QVariant(1000u), qz::tr("1 Sekunde") },
            { QVariant(5000u), qz::tr("5 Sekunde") }, { QVariant(10000u), qz::tr("10 Sekunde") } };
        r.getter = [this]() -> QVariant { return FModule ? QVariant(FModule->PollingInterval_Ms) : QVariant(); };
        r.setter = [this](const QVariant& v) {
            if (!FModule || v.toUInt() == FModule->PollingInterval_Ms)
                return;
            FModule->PollingInterval_Ms = v.toUInt();
            FModule->SetModified(true);
        };
        FGrid->addRow(std::move(r));
    }

    // Channel rows: each edits the selected channel and refreshes its tree row.
    const auto channelRow = [this](PropertyRow r, std::function<QVariant(THvEventCounterChannel&)> get,
                                std::function<void(THvEventCounterChannel&, const QVariant&)> set) {
        // get and set are copied into the row because it outlives this constructor. Without a
        // selected channel the getter yields an empty value and the setter drops the edit.
        r.getter = [this, get]() -> QVariant { return FSelected ? get(*FSelected) : QVariant(); };
        r.setter = [this, set](const QVariant& v) {
            if (!FSelected)
                return;
            set(*FSelected, v);
            ChannelChanged();
        };
        FChannelGrid->addRow(std::move(r));
    };
    {
        PropertyRow r;
        r.name = QStringLiteral("InputChannelName");
        r.caption = qz::tr("Name des Eingangssignals:");
        r.onClick = [this] { ChooseInput(); };
        channelRow(
            std::move(r), [](THvEventCounterChannel& c) { return QVariant(c.InputChannelName); },
            [](THvEventCounterChannel& c, const QVariant& v) { c.InputChannelName = v.toString(); });
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("OutputChannelName");
        r.caption = qz::tr("Name des Ausgangssignals:");
        channelRow(
            std::move(r), [](THvEventCounterChannel& c) { return QVariant(c.OutputChannelName); },
            [](THvEventCounterChannel& c, const QVariant& v) { c.OutputChannelName = v.toString(); });
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("EventType");
        r.caption = qz::tr("Event-Type:");
        r.kind = PropertyKind::Choice;
        // The list order is free, the keys are not: they are the numbers the getter takes from
        // EventType and the setter passes to SetEventTypeFromInt, so falling is 1 although it
        // stands first.
        r.choices = { { QVariant(1), qz::tr("Fallend") }, { QVariant(0), qz::tr("Steigend") },
            { QVariant(2), qz::tr("Steigend und fallend") } };
        channelRow(
            std::move(r), [](THvEventCounterChannel& c) { return QVariant(int(c.EventType)); },
            [](THvEventCounterChannel& c, const QVariant& v) { (void)c.SetEventTypeFromInt(v.toInt()); });
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("EnableStartTimeChannel");
        r.caption = qz::tr("Startzeit-Signal erzeugen:");
        r.kind = PropertyKind::Check;
        channelRow(
            std::move(r), [](THvEventCounterChannel& c) { return QVariant(c.EnableStartTimeChannel); },
            [](THvEventCounterChannel& c, const QVariant& v) { c.EnableStartTimeChannel = v.toBool(); });
    }
    {
        PropertyRow r;
        r.name = QStringLiteral("ThresholdValue");
        r.caption = qz::tr("Grenzwert:");
        r.kind = PropertyKind::Float;
        r.decimals = -1;
        // The lowest double is -max(); min() would be the smallest positive normal number and
        // would shut out zero and negative thresholds.
        r.minimum = -std::numeric_limits<double>::max();
        r.maximum = std::numeric_limits<double>::max();
        // Hidden until Select meets a channel that has a threshold.
        r.hidden = true;
        channelRow(
            std::move(r),
            [](THvEventCounterChannel& c) {
                // The row exists for bool channels too, so the cast decides: a channel without a
                // threshold reads as empty, and a write to it does nothing.
                auto* t = dynamic_cast<THvEventCounterChannelThreshold*>(&c);
                return t ? QVariant(t->ThresholdValue) : QVariant();
            },
            [](THvEventCounterChannel& c, const QVariant& v) {
                if (auto* t = dynamic_cast<THvEventCounterChannelThreshold*>(&c))
                    t->ThresholdValue = v.toDouble();
            });
    }

    // Clicking a root, or having no current item, gives a null pointer and so clears the channel
    // grid.
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        Select(item ? static_cast<THvEventCounterChannel*>(item->data(0, kChannelRole).value<void*>()) : nullptr);
    });
    const auto add = [this](std::unique_ptr<THvEventCounterChannel> c) {
        if (!FModule)
            return;
        // The plain pointer is taken before the move, since c is empty afterwards. The module owns
        // the channel by the time AddNode stores its address, and making the new item current
        // selects it through the connection above.
        THvEventCounterChannel* raw = c.get();
        FModule->EventCounterChannels.push_back(std::move(c));
        FModule->SetModified(true);
        FTree->setCurrentItem(AddNode(raw));
    };
    connect(FAddBool, &QAction::triggered, this, [add] { add(std::make_unique<THvEventCounterChannel>()); });
    connect(
        FAddThreshold, &QAction::triggered, this, [add] { add(std::make_unique<THvEventCounterChannelThreshold>()); });
    connect(FDelete, &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = FTree->currentItem();
        auto* c = item ? static_cast<THvEventCounterChannel*>(item->data(0, kChannelRole).value<void*>()) : nullptr;
        if (!FModule || !c)
            return;
        auto& list = FModule->EventCounterChannels;
        // Matched by address, because two channels may carry equal names. A root item has no
        // channel and was turned away before this.
        const auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
        if (it == list.end())
            return;
        // The grid lets go of the channel before it is freed.
        Select(nullptr);
        // Deleting the current item can make the tree move on to another one, which calls Select
        // for that channel. The last Select below therefore clears the grid once more, so that
        // nothing is selected after a deletion.
        delete item;
        list.erase(it);
        FModule->SetModified(true);
        Select(nullptr);
    });
    connect(FReset, &QAction::triggered, this, [this] { ResetAllCounters(); });
    setEnabled(false);
    Select(nullptr);
}

// The pointers are borrowed, so nothing is freed here. The child widgets go later, with the
// QWidget base.
TFormHalvetModuleEditorEventCounter::~TFormHalvetModuleEditorEventCounter()
{
    FSelected = nullptr;
    FModule = nullptr;
}

// An item of another class, or null, empties and disables the page and returns false. FSelected is
// cleared before the tree is refilled because it belongs to the module shown before.
bool TFormHalvetModuleEditorEventCounter::LoadModule(THalvetBaseItem* AModule)
{
    FModule = dynamic_cast<THalvetModuleEventCounterSettingsV2*>(AModule);
    FSelected = nullptr;
    FGrid->refresh();
    FillTree();
    Select(nullptr);
    setEnabled(FModule != nullptr);
    SetResetEnabledForApp();
    return FModule != nullptr;
}

// Reads App() at the time of the call, so it has to run again when the app is set or goes away.
// LoadModule calls it for a new module.
void TFormHalvetModuleEditorEventCounter::SetResetEnabledForApp()
{
    FReset->setEnabled(FModule && App());
}

// takeChildren hands the old items over to the caller, hence qDeleteAll. The channels themselves
// stay with the module.
void TFormHalvetModuleEditorEventCounter::FillTree()
{
    qDeleteAll(FBoolRoot->takeChildren());
    qDeleteAll(FThresholdRoot->takeChildren());
    if (FModule) {
        for (const auto& c : FModule->EventCounterChannels)
            AddNode(c.get());
    }
    FTree->expandAll();
}

// Adds the item for a channel the module already owns and returns it, so that the caller can make
// it current.
QTreeWidgetItem* TFormHalvetModuleEditorEventCounter::AddNode(THvEventCounterChannel* c)
{
    auto* item = new QTreeWidgetItem(c->HasThreshold() ? FThresholdRoot : FBoolRoot);
    // Stored as a base class pointer, also for a threshold channel. Reading it back must cast to
    // THvEventCounterChannel first and reach the threshold class by dynamic_cast. It is set before
    // RefreshNode, which finds the item by it.
    item->setData(0, kChannelRole, QVariant::fromValue(static_cast<void*>(c)));
    // The check mark in column 3 shows the start time setting and cannot be clicked; it is changed
    // in the channel grid.
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    FTree->expandAll();
    RefreshNode(c);
    return item;
}

// Finds the item by the stored address under both roots and rewrites its five columns from the
// channel. A channel without an item changes nothing.
void TFormHalvetModuleEditorEventCounter::RefreshNode(THvEventCounterChannel* c)
{
    for (QTreeWidgetItem* root : { FBoolRoot, FThresholdRoot }) {
        for (int i = 0; i < root->childCount(); ++i) {
            QTreeWidgetItem* item = root->child(i);
            if (item->data(0, kChannelRole).value<void*>() != c)
                continue;
            item->setText(0, c->InputChannelName);
            item->setText(1, c->OutputChannelName);
            item->setText(2, eventTypeCaption(c->EventType));
            item->setCheckState(3, c->EnableStartTimeChannel ? Qt::Checked : Qt::Unchecked);
            const auto* t = dynamic_cast<const THvEventCounterChannelThreshold*>(c);
            item->setText(4, t ? QLocale().toString(t->ThresholdValue) : QString());
        }
    }
}

// Makes c the channel the grid edits; null empties the rows and locks them. FSelected is set first
// because refresh reads the values through the row getters.
void TFormHalvetModuleEditorEventCounter::Select(THvEventCounterChannel* c)
{
    FSelected = c;
    FChannelGrid->setRowHidden(QStringLiteral("ThresholdValue"), !(c && c->HasThreshold()));
    for (const QString& name : FChannelGrid->rowNames())
        FChannelGrid->setRowReadOnly(name, c == nullptr);
    FChannelGrid->refresh();
}

// Common end of a channel edit, whether typed in the grid or chosen in the dialog.
void TFormHalvetModuleEditorEventCounter::ChannelChanged()
{
    if (!FSelected)
        return;
    RefreshNode(FSelected);
    // Typing the input name marks the module modified, as choosing it does.
    if (FModule)
        FModule->SetModified(true);
}

// Lets the user pick the input signal from a list. Cancelling or a blank name keeps the old one.
void TFormHalvetModuleEditorEventCounter::ChooseInput()
{
    if (!FSelected) {
        qz::prompts().warning(this, qz::tr("Bitte ein EventCounter-Signal selektieren!"));
        return;
    }
    QString name;
    if (!ShowSignalSelection(Channels(), name, this))
        return;
    name = name.trimmed();
    // FSelected is tested again because the selection may have changed while the dialog was open.
    if (name.isEmpty() || !FSelected)
        return;
    // Written straight to the channel, past the row setter, so the row and the tree item have to
    // be refreshed by hand.
    FSelected->InputChannelName = name;
    FChannelGrid->refreshRow(QStringLiteral("InputChannelName"));
    ChannelChanged();
}

void TFormHalvetModuleEditorEventCounter::ResetAllCounters()
{
    TNuvoApp* app = App();
    if (!FModule || !app)
        return;
    // The module is addressed by its name in these settings, and the ".*" argument covers all its
    // counters.
    QString call;
    if (!THalvetUtils::CreateJsonScpiFunctionCall(
            FModule->ModuleName(), QStringLiteral("reset"), QStringLiteral(R"({"counter":".*"})"), call))
        return;
    // Base64 keeps the commas and quotes of the JSON text out of the command's own parameter list.
    const QString reply
        = app->Send(QStringLiteral("modules:call:instance:json? dyn,") + THalvetUtils::EncodeToBase64(call));
    if (TqzSCPI::IsError(reply)) {
        // The reply says that the command failed; the reason is fetched with a second query.
        const QString error = app->Send(QStringLiteral("ERR?"));
        qz::prompts().warning(this,
            qz::tr("Fehler aufgetreten! Bitte prüfen ob ihre Halvet Version diese Funktion bereits unterstützt.  "
                   "Meldung: %1")
                .arg(error));
        return;
    }
    QString error;
    // An accepted command can still carry a failed function call, so the result inside the reply
    // is checked separately. This outcome goes to the log, without a prompt.
    if (THalvetUtils::CheckScpiFunctionCallResult(reply, error))
        GlobalLogger()->Write(qz::tr("Reset aller Counter-Signale erfolgreich!"), lml_info);
    else
        GlobalLogger()->Warning(qz::tr("Fehler beim Reset der Counter-Signale: ") + error);
}
