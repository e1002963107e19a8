/*
 * Extends the common logger form with a counter message, cloud targets, a dashboard, humidity
 * sensors and an I/O board; the version 6 form derives from it. The constructor builds the
 * controls once; fillInternet, fillMore and showBusMore load them later and show the pages the app
 * supports. User signals go through handle, which drops them while FFilling is set, so loading
 * writes nothing back. Edits go straight into the app's objects and mark the form, except on the
 * I/O board page, which acts on the device. Cloud and sensor rows carry their model index, because
 * deleted entries are left out of the lists.
 */
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"

#include "base/qzException.h"
#include "base/qzFormat.h"
#include "base/qzLog.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaEnum>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

namespace {

// Turns the space key of the signal list into the toggle of the selected rows.
class SpaceToggle : public QObject {
public:
    SpaceToggle(QObject* parent, std::function<void()> toggle)
        : QObject(parent)
        , m_toggle(std::move(toggle))
    {
    }

protected:
    // Returning true consumes the key press, so the table does not also apply its own space
    // handling to the current cell, which would flip that check box a second time. Other events
    // pass through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            m_toggle();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_toggle;
};

// The position in the array is the input number. N_ only marks the texts for translation;
// buildIOBoard translates them with _ when it creates the rows.
const char* const kInputCaptions[]
    = { qz::N_("Anaolog Input 0 (V)"), qz::N_("Anaolog Input 1 (V)"), qz::N_("Anaolog Input 2 (V)") };

// A value the board reported; the board's mark of a reply that was no number shows as "-".
QString voltText(double v)
{
    // The lowest double is the mark for an unreadable reply; other values get two decimals, so
    // 3.14159 shows as "3.14".
    return v == std::numeric_limits<double>::lowest() ? QStringLiteral("-") : QString::number(v, 'f', 2);
}

QString statusName(ECloudItemStatus status)
{
    // The text shown is the enumerator's own name, so renaming an enumerator changes what the user
    // sees. A value outside the enumeration has no key and gives an empty text.
    return QString::fromLatin1(QMetaEnum::fromType<ECloudItemStatus>().valueToKey(status));
}

} // namespace

TFormSetupRidEdeV5::TFormSetupRidEdeV5(QWidget* AOwner)
    : TFormSetupRidEde(AOwner)
{
    setObjectName(QStringLiteral("FormSetupRidEdeV5"));
    gbHeartbeat->setTitle(qz::_("Hearbeat-Botschaft"));
    // The base form's server group gives way to the cloud group that buildCloud puts on the
    // "Internet" page.
    gbServer->hide();

    gbCounter = new QGroupBox(qz::_("Counter - Botschaft"));
    gbCounter->setObjectName(QStringLiteral("gbCounter"));
    auto* counter = new QFormLayout(gbCounter);
    cbSendCounterMsg = new QCheckBox(qz::_("Counter - Botschaft senden (0-255) ?"));
    cbSendCounterMsg->setObjectName(QStringLiteral("cbSendCounterMsg"));
    tbCounterMsgID = new QLineEdit;
    tbCounterMsgID->setObjectName(QStringLiteral("tbCounterMsgID"));
    counter->addRow(cbSendCounterMsg);
    counter->addRow(qz::_("Message-ID (Hex):"), tbCounterMsgID);
    // Inserting at count - 1 places the group before the last item of the page's layout, not after
    // it.
    if (auto* layout = qobject_cast<QVBoxLayout*>(FSettingsLayoutPage->layout()))
        layout->insertWidget(layout->count() - 1, gbCounter);
    // The ID box is enabled outside handle on purpose of order: it has to follow the check box
    // during a fill too, while the write to the bus must not happen then.
    connect(cbSendCounterMsg, &QCheckBox::toggled, this, [this](bool on) {
        tbCounterMsgID->setEnabled(on);
        handle([this, on] {
            TNuvoCANBus* bus = SelectedBus();
            if (!bus || bus->SendCounterMsg() == on)
                return;
            bus->SetSendCounterMsg(on);
            SetModified(true);
        });
    });
    // textEdited fires for typing only, so the setText in showBusMore does not come back here as
    // an edit.
    connect(tbCounterMsgID, &QLineEdit::textEdited, this, [this](const QString& text) {
        handle([this, text] {
            TNuvoCANBus* bus = SelectedBus();
            bool ok = false;
            // The text is read as hexadecimal: "1A" gives 26. Empty or non-hexadecimal text leaves
            // the bus as it was, so a half-typed entry does no harm to the stored ID.
            const qulonglong v = text.trimmed().toULongLong(&ok, 16);
            if (!bus || !ok)
                return;
            const auto id = uint32_t(v);
            // The comparison has to come before the write, or it would find the new ID already in
            // place. An ID with the top bit set, such as 80000000, marks the form even when it
            // equals the stored one.
            const bool differs = int32_t(id) < 0 || id != bus->CounterMessageID();
            bus->SetCounterMessageID(id);
            if (differs)
                SetModified(true);
        });
    });
    // The base constructor has already run, so the "Internet" page that buildCloud looks up
    // exists. The other three add their own pages, in this order.
    buildCloud();
    buildDashboard();
    buildSensors();
    buildIOBoard();
}

TNuvoRidEdeAppV5* TFormSetupRidEdeV5::GetAppV5() const
{
    // GetApp has already refused an app that acceptsApp turns down, so for this form the cast
    // finds its class.
    return qobject_cast<TNuvoRidEdeAppV5*>(GetApp());
}

bool TFormSetupRidEdeV5::acceptsApp(const QObject* app) const
{
    return qobject_cast<const TNuvoRidEdeAppV5*>(app) != nullptr;
}

// --- building

void TFormSetupRidEdeV5::buildCloud()
{
    // The page is found by its object name and used without a null check: the name must stay equal
    // to the one the base form gives it.
    QWidget* page = FPages->findChild<QWidget*>(QStringLiteral("tsInternet"));
    auto* layout = qobject_cast<QVBoxLayout*>(page->layout());
    auto* box = new QGroupBox(qz::_("Cloud-Server"));
    auto* h = new QHBoxLayout(box);
    auto* left = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    FAddCloud = new QPushButton(qz::_("Server hinzufügen"));
    FDeleteCloud = new QPushButton(qz::_("Server löschen"));
    tools->addWidget(FAddCloud);
    tools->addWidget(FDeleteCloud);
    tools->addStretch();
    left->addLayout(tools);
    lbCloud = new QListWidget;
    lbCloud->setObjectName(QStringLiteral("tlCloud"));
    left->addWidget(new QLabel(qz::_("Server-URL")));
    left->addWidget(lbCloud);
    h->addLayout(left, 1);
    auto* form = new QFormLayout;
    edCloudInterval = new QSpinBox;
    edCloudInterval->setObjectName(QStringLiteral("edCloudInterval"));
    edCloudInterval->setRange(0, 1000000);
    edCloudUrl = new QLineEdit;
    edCloudUrl->setObjectName(QStringLiteral("edCloudUrl"));
    edCloudStatus = new QLineEdit;
    edCloudStatus->setObjectName(QStringLiteral("edCloudStatus"));
    edCloudStatus->setReadOnly(true);
    form->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), edCloudInterval);
    form->addRow(qz::_("Server URL oder IP-Adresse"), edCloudUrl);
    form->addRow(qz::_("Status:"), edCloudStatus);
    h->addLayout(form, 2);
    layout->insertWidget(0, box, 1);
    connect(FAddCloud, &QPushButton::clicked, this, [this] { handle([this] { AddCloudTarget(); }); });
    connect(FDeleteCloud, &QPushButton::clicked, this, [this] { handle([this] { DeleteCloudTarget(); }); });
    connect(lbCloud, &QListWidget::currentRowChanged, this, [this] { handle([this] { cloudChosen(); }); });
    // textChanged also fires for setText, so code that loads this box has to set FFilling first,
    // as fillCloudList and cloudChosen do.
    connect(edCloudUrl, &QLineEdit::textChanged, this, [this](const QString& text) {
        handle([this, text] {
            QListWidgetItem* item = lbCloud->currentItem();
            TNuvoCloudItems* items = GetAppV5()->CloudItems();
            // The role holds the index into CloudItems, not the row. With items 0, 1 and 2 and
            // item 1 deleted, the second row holds 2. -1 stands for no selection and ends the
            // handler below.
            const int index = item ? item->data(Qt::UserRole).toInt() : -1;
            if (index < 0 || index >= items->Count())
                return;
            TNuvoCloudItem* target = items->Items(index);
            // The comparison ignores case: changing "Host" to "host" is written to the target but
            // does not by itself mark the form.
            const bool differs = text.compare(target->ServerURL(), Qt::CaseInsensitive) != 0;
            target->SetServerURL(text);
            if (differs)
                SetModified(true);
        });
    });
    connect(edCloudInterval, &QSpinBox::valueChanged, this, [this](int value) {
        handle([this, value] {
            QListWidgetItem* item = lbCloud->currentItem();
            TNuvoCloudItems* items = GetAppV5()->CloudItems();
            const int index = item ? item->data(Qt::UserRole).toInt() : -1;
            // An unchanged value is neither written nor marked. The bounds are tested first, since
            // Items must not be asked for an index outside the list.
            if (index < 0 || index >= items->Count() || items->Items(index)->Interval() == value)
                return;
            items->Items(index)->SetInterval(value);
            SetModified(true);
        });
    });
}

void TFormSetupRidEdeV5::buildDashboard()
{
    QWidget* page = addPage("tsDashboard", qz::_("Dashboard"));
    pcDashboard = new QTabWidget;
    pcDashboard->setObjectName(QStringLiteral("pcDashboard"));
    (new QVBoxLayout(page))->addWidget(pcDashboard);
    QWidget* conn = qz::apps::addNamedPage(pcDashboard, "tsDashboardConnection", qz::_("Verbindungs-Einstellungen"));
    auto* form = new QFormLayout(conn);
    cbThingsboardActive = new QCheckBox(qz::_("Dashboard - Kommunikation aktivieren"));
    cbThingsboardActive->setObjectName(QStringLiteral("cbThingsboardActive"));
    tbThingsboardServerUrl = new QLineEdit;
    tbThingsboardServerUrl->setObjectName(QStringLiteral("tbThingsboardServerUrl"));
    tbThingsboardUsername = new QLineEdit;
    tbThingsboardUsername->setObjectName(QStringLiteral("tbThingsboardUsername"));
    tbThingsboardUsername->setEchoMode(QLineEdit::Password);
    tbThingsboardClientID = new QLineEdit;
    tbThingsboardClientID->setObjectName(QStringLiteral("tbThingsboardClientID"));
    spThingsboardInterval = new QSpinBox;
    spThingsboardInterval->setObjectName(QStringLiteral("spThingsboardInterval"));
    spThingsboardInterval->setRange(1, 300);
    cbThingsboardAllSignals = new QCheckBox(qz::_("Alle Signale übertragen?"));
    cbThingsboardAllSignals->setObjectName(QStringLiteral("cbThingsboardAllSignals"));
    auto* intervalRow = new QHBoxLayout;
    intervalRow->addWidget(spThingsboardInterval);
    intervalRow->addWidget(new QLabel(qz::_("Sekunden")));
    intervalRow->addStretch();
    form->addRow(cbThingsboardActive);
    form->addRow(qz::_("Server:"), tbThingsboardServerUrl);
    form->addRow(qz::_("Access-Token:"), tbThingsboardUsername);
    form->addRow(qz::_("Client-ID:"), tbThingsboardClientID);
    form->addRow(qz::_("Interval:"), intervalRow);
    form->addRow(cbThingsboardAllSignals);

    QWidget* sig = qz::apps::addNamedPage(pcDashboard, "tsDashboardSignals", qz::_("Signale"));
    auto* v = new QVBoxLayout(sig);
    auto* tools = new QHBoxLayout;
    auto* all = new QPushButton(qz::_("Alle Signale selektieren"));
    auto* none = new QPushButton(qz::_("Alles deselektieren"));
    tools->addWidget(all);
    tools->addWidget(none);
    tools->addStretch();
    v->addLayout(tools);
    tlSignals = new QTableWidget(0, 4);
    tlSignals->setObjectName(QStringLiteral("tlSignals"));
    tlSignals->setHorizontalHeaderLabels({ QString(), qz::_("Name"), qz::_("Einheit"), qz::_("Source") });
    tlSignals->horizontalHeader()->setStretchLastSection(true);
    tlSignals->verticalHeader()->hide();
    tlSignals->setSelectionBehavior(QAbstractItemView::SelectRows);
    tlSignals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The filter belongs to the form and is installed on the table, so space toggles all selected
    // rows together instead of only the current one.
    tlSignals->installEventFilter(new SpaceToggle(this, [this] { handle([this] { ToggleSelectedSignals(); }); }));
    v->addWidget(tlSignals);

    connect(all, &QPushButton::clicked, this, [this] { handle([this] { SelectAllSignals(true); }); });
    connect(none, &QPushButton::clicked, this, [this] { handle([this] { SelectAllSignals(false); }); });
    // Column 0 carries the check box. Code that sets check states blocks the table's signals, so
    // what arrives here is a click by the user, and row i is signal i of the app's list.
    connect(tlSignals, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 0)
            return;
        handle([this, item] {
            TNuvoThingsboardSignals* list = GetAppV5()->ThingsboardSignals();
            const int row = item->row();
            if (row < 0 || row >= list->Count())
                return;
            list->Items(row)->SetActive(item->checkState() == Qt::Checked);
            SetModified(true);
        });
    });
    // One helper connects the three text boxes; get and set are pointers to members of the app and
    // are captured by copy, because the handler outlives this call. As with the cloud URL, the
    // text is written each time but marks the form only when it differs beyond case.
    const auto textEdit = [this](QLineEdit* box, auto get, auto set) {
        connect(box, &QLineEdit::textChanged, this, [this, get, set](const QString& text) {
            handle([this, text, get, set] {
                TNuvoRidEdeAppV5* app = GetAppV5();
                const bool differs = text.compare((app->*get)(), Qt::CaseInsensitive) != 0;
                (app->*set)(text);
                if (differs)
                    SetModified(true);
            });
        });
    };
    textEdit(tbThingsboardServerUrl, &TNuvoRidEdeAppV5::ThingsboardServer, &TNuvoRidEdeAppV5::SetThingsboardServer);
    textEdit(tbThingsboardUsername, &TNuvoRidEdeAppV5::ThingsboardUsername, &TNuvoRidEdeAppV5::SetThingsboardUsername);
    textEdit(tbThingsboardClientID, &TNuvoRidEdeAppV5::ThingsboardClientID, &TNuvoRidEdeAppV5::SetThingsboardClientID);
    connect(spThingsboardInterval, &QSpinBox::valueChanged, this, [this](int value) {
        handle([this, value] {
            TNuvoRidEdeAppV5* app = GetAppV5();
            if (app->ThingsboardPublishInterval() == value)
                return;
            app->SetThingsboardPublishInterval(value);
            SetModified(true);
        });
    });
    // dashboardEnables runs outside handle so that the controls follow the check box during a fill
    // as well; only the write to the app is held back.
    connect(cbThingsboardActive, &QCheckBox::toggled, this, [this](bool on) {
        dashboardEnables();
        handle([this, on] {
            TNuvoRidEdeAppV5* app = GetAppV5();
            if (app->ThingsboardActive() == on)
                return;
            app->SetThingsboardActive(on);
            SetModified(true);
        });
    });
    // Choosing single signals makes no sense while all of them are sent, so the signal page is
    // hidden then. This too has to happen during a fill, hence outside handle.
    connect(cbThingsboardAllSignals, &QCheckBox::toggled, this, [this](bool on) {
        qz::apps::setNamedPageVisible(pcDashboard, QStringLiteral("tsDashboardSignals"), !on);
        handle([this, on] {
            TNuvoRidEdeAppV5* app = GetAppV5();
            if (app->ThingsboardAllSignalsActive() == on)
                return;
            app->SetThingsboardAllSignalsActive(on);
            SetModified(true);
        });
    });
}

void TFormSetupRidEdeV5::buildSensors()
{
    QWidget* page = addPage("tsSensors", qz::_("Födisch-Sensoren"));
    auto* v = new QVBoxLayout(page);
    auto* tools = new QHBoxLayout;
    auto* add = new QPushButton(qz::_("Födisch Sensor hinzufügen"));
    auto* del = new QPushButton(qz::_("Sensor löschen"));
    tools->addWidget(add);
    tools->addWidget(del);
    tools->addStretch();
    v->addLayout(tools);
    lbSensors = new QListWidget;
    lbSensors->setObjectName(QStringLiteral("tlSensors"));
    v->addWidget(lbSensors);
    auto* form = new QFormLayout;
    edSensorPrefix = new QLineEdit;
    edSensorPrefix->setObjectName(QStringLiteral("edSensorPrefix"));
    form->addRow(qz::_("Kanalnamen-Prefix:"), edSensorPrefix);
    v->addLayout(form);
    connect(add, &QPushButton::clicked, this, [this] { handle([this] { AddSensor(); }); });
    connect(del, &QPushButton::clicked, this, [this] { handle([this] { DeleteSensor(); }); });
    connect(lbSensors, &QListWidget::currentRowChanged, this, [this] { handle([this] { sensorChosen(); }); });
    // editingFinished comes on Return or when the box loses the focus, so the prefix is committed
    // once per edit and not per key.
    connect(edSensorPrefix, &QLineEdit::editingFinished, this, [this] { handle([this] { commitSensorPrefix(); }); });
}

void TFormSetupRidEdeV5::commitSensorPrefix()
{
    QListWidgetItem* item = lbSensors->currentItem();
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= list->Count())
        return;
    TNuvoFoedischSensor* sensor = list->Items(index);
    const QString prefix = edSensorPrefix->text().trimmed();
    // Nothing to do only if the prefix is the same and the sensor is already fdNEW. A sensor with
    // another status becomes fdNEW and marks the form even when its prefix was confirmed
    // unchanged.
    if (prefix == sensor->Prefix() && sensor->Status() == qzCanApps::fdNEW)
        return;
    sensor->SetPrefix(prefix);
    sensor->SetStatus(qzCanApps::fdNEW);
    SetModified(true);
}

void TFormSetupRidEdeV5::ReadForm()
{
    // The base reads its part first; then a prefix still being typed is picked up, for which
    // editingFinished has not come yet.
    TFormSetupRidEde::ReadForm();
    // Only a prefix that differs from the sensor's: an unedited box leaves the sensor as read.
    QListWidgetItem* item = lbSensors->currentItem();
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    // The box is trimmed as in commitSensorPrefix, so added blanks around the same prefix do not
    // count as a change.
    if (index >= 0 && index < list->Count() && list->Items(index)->Prefix() != edSensorPrefix->text().trimmed())
        commitSensorPrefix();
}

void TFormSetupRidEdeV5::buildIOBoard()
{
    QWidget* page = addPage("tsIOBoard", qz::_("IO-Board"));
    auto* v = new QVBoxLayout(page);
    auto* settings = new QGroupBox(qz::_("IO-Board Einstellungen"));
    auto* form = new QFormLayout(settings);
    lbPowerSupply = new QLabel;
    lbPowerSupply->setObjectName(QStringLiteral("lbPowerSupply"));
    form->addRow(qz::_("PowerSupply (V)"), lbPowerSupply);
    for (int i = 0; i < 3; ++i) {
        lbAnalogIn[i] = new QLabel;
        lbAnalogIn[i]->setObjectName(QStringLiteral("lbAnalogIn%1").arg(i));
        form->addRow(qz::_(kInputCaptions[i]), lbAnalogIn[i]);
    }
    cbDOActive = new QCheckBox(qz::_("DO aktiv?"));
    cbDOActive->setObjectName(QStringLiteral("cbDOActive"));
    form->addRow(cbDOActive);
    auto* refresh = new QPushButton(qz::_("Aktualisieren"));
    form->addRow(refresh);
    v->addWidget(settings);
    auto* outputs = new QGroupBox(qz::_("Analoge Ausgänge (AOs)"));
    auto* out = new QFormLayout(outputs);
    for (int i = 0; i < 2; ++i) {
        edAnalogOut[i] = new QDoubleSpinBox;
        edAnalogOut[i]->setObjectName(QStringLiteral("edAnalogOut%1").arg(i));
        edAnalogOut[i]->setRange(0, 10);
        edAnalogOut[i]->setDecimals(2);
        edAnalogOut[i]->setSingleStep(0.1);
        auto* row = new QHBoxLayout;
        auto* save = new QPushButton(qz::_("Speichern"));
        row->addWidget(edAnalogOut[i]);
        row->addWidget(save);
        row->addStretch();
        out->addRow(i == 0 ? qz::_("AnalogOut 0:") : qz::_("AnalogOut 1:"), row);
        // An output is sent only when its button is pressed; turning the spin box alone changes
        // nothing on the board. The button's index i is captured by value, as the loop variable is
        // gone by the time of the click.
        connect(save, &QPushButton::clicked, this,
            [this, i] { handle([this, i] { SaveAnalogOut(i, edAnalogOut[i]->value()); }); });
    }
    v->addWidget(outputs);
    v->addStretch();
    connect(refresh, &QPushButton::clicked, this, [this] { handle([this] { RefreshIOBoard(); }); });
    // The switch goes to the board at once and does not mark the form, as there is nothing to
    // save. A state equal to the board's own is not sent again.
    connect(cbDOActive, &QCheckBox::toggled, this, [this](bool on) {
        handle([this, on] {
            TNuvoIOBoard* board = GetAppV5()->IOBoard();
            if (on == board->DOActive())
                return;
            if (!board->SetDOState(on))
                GlobalLogger()->Error(qz::_("IOBoard: Fehler beim setzen von DO!"));
        });
    });
}

// --- filling

void TFormSetupRidEdeV5::fillInternet()
{
    // Replaces the base version without calling it. The conditions are tested from left to right:
    // the client is asked for the CLOUD commands only when the app is connected and has a client,
    // so an app without a device shows no page.
    TNuvoRidEdeAppV5* app = GetAppV5();
    const bool cloud
        = app->Connected() && app->SCPIClient() && app->SCPIClient()->NamespaceExists(QStringLiteral("CLOUD:__?"));
    setPageVisible("tsInternet", cloud);
    if (cloud)
        fillCloudList();
}

void TFormSetupRidEdeV5::fillMore()
{
    TNuvoRidEdeAppV5* app = GetAppV5();
    // fillMore calls fillSensors and RefreshIOBoard, which set and restore the same flag. Because
    // each restores what it found, the flag is still true when they return here and drops back
    // only when the outermost fill ends.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    setPageVisible("tsDashboard", app->ThingsboardExists() && app->DbcModeActive());
    // Set here directly, because a check box emits toggled only on a change: if its state is
    // already right, setChecked below would not update the page.
    qz::apps::setNamedPageVisible(
        pcDashboard, QStringLiteral("tsDashboardSignals"), !app->ThingsboardAllSignalsActive());
    if (app->ThingsboardExists()) {
        tbThingsboardServerUrl->setText(app->ThingsboardServer());
        tbThingsboardUsername->setText(app->ThingsboardUsername());
        tbThingsboardClientID->setText(app->ThingsboardClientID());
        // The spin box limits what it shows to 1 to 300, so a stored 0 appears as 1. The flag
        // keeps that adjusted value from being written to the app.
        spThingsboardInterval->setValue(app->ThingsboardPublishInterval());
        cbThingsboardActive->setChecked(app->ThingsboardActive());
        cbThingsboardAllSignals->setChecked(app->ThingsboardAllSignalsActive());
        // Needed for the same reason as the page visibility: an unchanged check box sends no
        // signal that would set the enabled states.
        dashboardEnables();
        fillSignals();
    }
    setPageVisible("tsSensors", app->FoedischSensorExists());
    if (app->FoedischSensorExists())
        fillSensors();
    // The I/O board acts on the device at once and holds nothing of the stored configuration: an app
    // edited without a device does not show it.
    const bool ioBoard = app->IOBoardExists() && app->Device();
    setPageVisible("tsIOBoard", ioBoard);
    if (ioBoard)
        RefreshIOBoard();
}

void TFormSetupRidEdeV5::showBusMore(TNuvoCANBus& bus)
{
    // The counter message is offered only for a bus that logs in DBC format and has a counter.
    const bool dbc = bus.LogFormat() == qzCanApps::LF_DBC;
    gbCounter->setVisible(bus.CounterExists() && dbc);
    if (bus.CounterExists() && dbc) {
        cbSendCounterMsg->setChecked(bus.SendCounterMsg());
        // At least two hexadecimal digits in upper case: 5 shows as "05" and 6844 as "1ABC".
        tbCounterMsgID->setText(QStringLiteral("%1").arg(bus.CounterMessageID(), 2, 16, QLatin1Char('0')).toUpper());
        tbCounterMsgID->setEnabled(bus.SendCounterMsg());
    }
    // OBD2 works by sending requests, which a node in listen-only mode cannot do, so the option is
    // cleared and hidden.
    if (bus.LogFormat() == qzCanApps::LF_OBD2) {
        cbListenOnlyMode->setChecked(false);
        cbListenOnlyMode->hide();
    }
}

// The rows of both lists hold indexes into the app's lists, which can be out of date after a
// restart; refilling takes the indexes anew.
void TFormSetupRidEdeV5::restartEnded()
{
    TNuvoRidEdeAppV5* app = GetAppV5();
    fillCloudList();
    if (app->FoedischSensorExists())
        fillSensors();
}

// --- cloud targets

void TFormSetupRidEdeV5::fillCloudList()
{
    TNuvoCloudItems* items = GetAppV5()->CloudItems();
    const bool wasFilling = FFilling;
    FFilling = true;
    // Clearing the list, setting the row and clearing the boxes emit signals; without the flag
    // they would overwrite the selected target with empty values.
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    lbCloud->clear();
    for (int i = 0; i < items->Count(); ++i) {
        // A deleted target stays in the app's list but gets no row. The label uses the model
        // index, so with item 1 deleted the rows read "Cloud-Service 0" and "Cloud-Service 2".
        if (items->Items(i)->Status() == qzDevices::DELETED)
            continue;
        auto* row = new QListWidgetItem(qz::Format(qz::_("Cloud-Service %d"), i));
        row->setData(Qt::UserRole, i);
        lbCloud->addItem(row);
    }
    edCloudInterval->clear();
    edCloudUrl->clear();
    edCloudStatus->clear();
    if (lbCloud->count() > 0) {
        lbCloud->setCurrentRow(0);
        // Called directly because the signal of setCurrentRow is dropped while the flag is set.
        // With an empty list the boxes stay blank.
        cloudChosen();
    }
}

void TFormSetupRidEdeV5::cloudChosen()
{
    QListWidgetItem* item = lbCloud->currentItem();
    TNuvoCloudItems* items = GetAppV5()->CloudItems();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= items->Count())
        return;
    // This runs from handle with the flag off, so it has to be set here: setValue and setText
    // would otherwise run the edit handlers.
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    const TNuvoCloudItem* target = items->Items(index);
    edCloudInterval->setValue(target->Interval());
    // Blanks around the URL are removed for display only; the target keeps its text until the user
    // edits it.
    edCloudUrl->setText(target->ServerURL().trimmed());
    edCloudStatus->setText(statusName(target->Status()));
}

void TFormSetupRidEdeV5::AddCloudTarget()
{
    // Ownership of the new target passes to the app's list. The refill that follows selects the
    // first row again.
    GetAppV5()->CloudItems()->Add(std::make_unique<TNuvoCloudItem>());
    fillCloudList();
    SetModified(true);
}

void TFormSetupRidEdeV5::DeleteCloudTarget()
{
    QListWidgetItem* item = lbCloud->currentItem();
    if (!item)
        return;
    TNuvoCloudItems* items = GetAppV5()->CloudItems();
    // The index is read before fillCloudList, which clears the list and with it destroys the item.
    const int index = item->data(Qt::UserRole).toInt();
    if (index >= 0 && index < items->Count())
        items->Delete(index);
    else
        GlobalLogger()->Write(qz::_("Löschen des Cloud-Eintrages fehlgeschlagen!"), lml_warning);
    fillCloudList();
    SetModified(true);
}

// --- dashboard signals

void TFormSetupRidEdeV5::fillSignals()
{
    TNuvoRidEdeAppV5* app = GetAppV5();
    TNuvoThingsboardSignals* list = app->ThingsboardSignals();
    // Without the blocker each check state set below would reach the itemChanged handler, which
    // writes to the signals and can mark the form.
    const QSignalBlocker block(tlSignals);
    tlSignals->setRowCount(list->Count());
    for (int i = 0; i < list->Count(); ++i) {
        const TNuvoThingsboardSignal* s = list->Items(i);
        auto* check = new QTableWidgetItem;
        // The check box can be clicked but the text cannot be edited.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(s->Active() ? Qt::Checked : Qt::Unchecked);
        tlSignals->setItem(i, 0, check);
        tlSignals->setItem(i, 1, new QTableWidgetItem(s->Name()));
        tlSignals->setItem(i, 2, new QTableWidgetItem(s->PhysicalUnit()));
        tlSignals->setItem(i, 3, new QTableWidgetItem(s->Source()));
    }
    tlSignals->setEnabled(app->ThingsboardActive());
}

void TFormSetupRidEdeV5::dashboardEnables()
{
    // The state is taken from the check box, not from the app, because toggled calls this before
    // the app has been written.
    const bool on = cbThingsboardActive->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*> { tbThingsboardServerUrl, tbThingsboardUsername,
             tbThingsboardClientID, spThingsboardInterval, tlSignals, cbThingsboardAllSignals })
        w->setEnabled(on);
}

void TFormSetupRidEdeV5::SelectAllSignals(bool active)
{
    TNuvoThingsboardSignals* list = GetAppV5()->ThingsboardSignals();
    // With the signals blocked the itemChanged handler does not run, so the loop updates the app's
    // signal and the check box itself, and the form is marked once instead of once per row.
    const QSignalBlocker block(tlSignals);
    // Both counts limit the loop, as the table may have been filled from a list of another length.
    for (int i = 0; i < list->Count() && i < tlSignals->rowCount(); ++i) {
        list->Items(i)->SetActive(active);
        tlSignals->item(i, 0)->setCheckState(active ? Qt::Checked : Qt::Unchecked);
    }
    SetModified(true);
}

void TFormSetupRidEdeV5::ToggleSelectedSignals()
{
    TNuvoThingsboardSignals* list = GetAppV5()->ThingsboardSignals();
    const QSignalBlocker block(tlSignals);
    bool changed = false;
    // Each selected row is flipped on its own: a selection of one active and one inactive signal
    // ends with the two swapped. The box is then set from the signal, so the two cannot drift
    // apart.
    for (const QModelIndex& index : tlSignals->selectionModel()->selectedRows()) {
        const int row = index.row();
        if (row >= list->Count())
            continue;
        TNuvoThingsboardSignal* s = list->Items(row);
        s->SetActive(!s->Active());
        tlSignals->item(row, 0)->setCheckState(s->Active() ? Qt::Checked : Qt::Unchecked);
        changed = true;
    }
    // An empty selection, or one without a matching signal, leaves the form unmarked.
    if (changed)
        SetModified(true);
}

// --- humidity sensors

void TFormSetupRidEdeV5::fillSensors()
{
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    const bool wasFilling = FFilling;
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    // No row is selected after the refill, so the prefix box stays empty until the user chooses a
    // sensor.
    lbSensors->clear();
    edSensorPrefix->clear();
    for (int i = 0; i < list->Count(); ++i) {
        const TNuvoFoedischSensor* s = list->Items(i);
        if (s->Status() == qzCanApps::fdDELETED)
            continue;
        auto* row = new QListWidgetItem(qz::_("FD-Sensor: ") + QString::number(s->SensorAddress()));
        // The row shows the sensor address but stores the list index, since hidden fdDELETED
        // entries make row and index differ.
        row->setData(Qt::UserRole, i);
        lbSensors->addItem(row);
    }
}

void TFormSetupRidEdeV5::sensorChosen()
{
    QListWidgetItem* item = lbSensors->currentItem();
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= list->Count())
        return;
    const QSignalBlocker block(edSensorPrefix);
    // A click on another row first takes the focus from the prefix box, so commitSensorPrefix has
    // stored the text for the previous sensor before this line replaces it.
    edSensorPrefix->setText(list->Items(index)->Prefix());
}

void TFormSetupRidEdeV5::AddSensor()
{
    QString text;
    // Cancelling ends here with nothing changed; so do the three refusals below, because the
    // sensor is created only after the last check.
    if (!qz::prompts().inputText(this, qz::_("Sensor Adresse"), qz::_("Bitte Sensor-Adresse eingeben:"), text))
        return;
    bool ok = false;
    const int address = text.trimmed().toInt(&ok);
    if (!ok) {
        qz::prompts().error(this, qz::_("Sensor-Adresse ist keine Zahl!"));
        return;
    }
    // The address has to fit one byte: 0 and 255 are accepted, -1 and 256 are refused.
    if (address < 0 || address > 255) {
        qz::prompts().error(this, qz::_("Sensor-Adresse darf nur eine Zahl zwischen 0 und 255 sein!"));
        return;
    }
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    // The address is compared with the whole list, entries marked fdDELETED included, so the new
    // one is unique in it.
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->SensorAddress() == address) {
            qz::prompts().error(this, qz::_("Sensor-Adresse wird bereits verwendet!"));
            return;
        }
    auto sensor = std::make_unique<TNuvoFoedischSensor>();
    sensor->SetSensorAddress(address);
    // fdNEW is the same status that a changed prefix sets.
    sensor->SetStatus(qzCanApps::fdNEW);
    list->Add(std::move(sensor));
    fillSensors();
    SetModified(true);
}

void TFormSetupRidEdeV5::DeleteSensor()
{
    QListWidgetItem* item = lbSensors->currentItem();
    TNuvoFoedischSensors* list = GetAppV5()->FDSensorList();
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= list->Count())
        return;
    const int address = list->Items(index)->SensorAddress();
    // The entries are marked, not removed, so the indexes of the others stay valid; fillSensors
    // leaves the marked ones out. The loop covers further entries with the same address.
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->SensorAddress() == address)
            list->Items(i)->SetStatus(qzCanApps::fdDELETED);
    fillSensors();
    SetModified(true);
}

// --- I/O board

void TFormSetupRidEdeV5::RefreshIOBoard()
{
    TNuvoIOBoard* board = GetAppV5()->IOBoard();
    const bool wasFilling = FFilling;
    // The flag matters for the device here: setChecked on a changed state would otherwise send the
    // value just read back to the board as a switch command.
    FFilling = true;
    const auto done = qScopeGuard([&] { FFilling = wasFilling; });
    cbDOActive->setChecked(board->DOActive());
    lbPowerSupply->setText(voltText(board->GetPowerSupplyValue()));
    // Only the inputs are read; the two output boxes keep what the user entered.
    for (int i = 0; i < 3; ++i)
        lbAnalogIn[i]->setText(voltText(board->GetAnalogeInputValue(i)));
}

void TFormSetupRidEdeV5::SaveAnalogOut(int index, double value)
{
    TNuvoIOBoard* board = GetAppV5()->IOBoard();
    const char* const done[]
        = { qz::N_("1. analoger Ausgang auf \"%f\" V gesetzt!"), qz::N_("2. analoger Ausgang auf \"%f\" V gesetzt!") };
    const char* const failed[] = { qz::N_("1. analoger Ausgang konnte nicht gesetzt werden!"),
        qz::N_("2. analoger Ausgang konnte nicht gesetzt werden!") };
    // The user is told the outcome in both cases, and the form is not marked because the value
    // goes to the board and not into the configuration. The mask in index & 1 keeps the message
    // lookup within its two entries.
    if (board->SetAnalogOut(index, value))
        qz::prompts().information(this, qz::Format(qz::_(done[index & 1]), value));
    else
        qz::prompts().error(this, qz::_(failed[index & 1]));
}

// --- version 6

TFormSetupRidEdeV6::TFormSetupRidEdeV6(QWidget* AOwner)
    : TFormSetupRidEdeV5(AOwner)
{
    setObjectName(QStringLiteral("FormSetupRidEdeV6"));
}

// Narrows the accepted app to version 6. The inherited pages still reach it through GetAppV5, so
// TNuvoRidEdeAppV6 has to remain a kind of TNuvoRidEdeAppV5, or that cast would give nullptr.
bool TFormSetupRidEdeV6::acceptsApp(const QObject* app) const
{
    return qobject_cast<const TNuvoRidEdeAppV6*>(app) != nullptr;
}
