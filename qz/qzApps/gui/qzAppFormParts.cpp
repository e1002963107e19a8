/*
 * Supplies shared parts of the app windows: a stream-mode box for the measuring toolbar, a GPS
 * table, a tara group, and helpers that fill pick lists, tables and the channel inspector. The
 * parts talk to the device through the app they were given, and their slots run inside
 * qz::guarded. Channel positions count from 1 in pick lists and device commands but from 0 in
 * lists and table rows, so the code converts between the two. Filling a control must not look like
 * an edit by the user, which is why signals are blocked or a flag is checked in many places.
 */
#include "qz/qzApps/gui/qzAppFormParts.h"

#include "base/qzException.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoCloudServices.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/core/qzNuvoDezOdiMath.h"
#include "qz/qzApps/core/qzNuvoVibrationParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/net/qzEventWait.h"
#include "qz/qzDevices/core/scpi/qzNuvoSCPI.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <limits>
#include <optional>

namespace qz::apps {

// The owner may be the toolbar itself or any widget that contains it at some depth; null comes
// back when neither holds.
QToolBar* measureBar(QWidget* owner)
{
    if (!owner)
        return nullptr;
    if (auto* bar = qobject_cast<QToolBar*>(owner); bar && bar->objectName() == QLatin1String(kMeasureBarName))
        return bar;
    return owner->findChild<QToolBar*>(QString::fromLatin1(kMeasureBarName));
}

// Each entry carries its position counted from 1 as data, and the choice is restored by that
// position, not by name. If position 5 was chosen and only 4 channels remain, nothing is selected.
// Without an earlier choice the index is set to -1 as well, because a combo box selects its first
// entry by itself when it is filled.
void fillChannelPickList(QComboBox* box, const TNuvoApp& app)
{
    const QSignalBlocker block(box);
    const QVariant chosen = box->currentData();
    box->clear();
    for (int i = 0; i < app.Channels()->Count(); ++i)
        box->addItem(app.Channels()->Items(i)->Name(), i + 1);
    box->setMaxVisibleItems(12);
    box->setCurrentIndex(chosen.isValid() ? box->findData(chosen) : -1);
}

// A position without an entry, such as 0, leaves the box with no selection. The blocker keeps the
// change from reaching the edit handlers.
void setChannelPick(QComboBox* box, int position)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(position));
}

// --- stream-mode box

StreamModeBox::StreamModeBox(QObject* parent)
    : QObject(parent)
{
}

StreamModeBox::~StreamModeBox()
{
    detach();
    delete m_box.data();
}

// The entries are filled and the device is asked for its mode only when the box is created. A call
// that finds the box takes over the new app and, if the toolbar is another one, puts a new action
// there. Without a measuring toolbar the user gets an error message and nothing changes.
bool StreamModeBox::attach(QWidget* owner, TNuvoApp* app)
{
    QToolBar* bar = measureBar(owner);
    if (!bar) {
        qz::prompts().error(nullptr, qz::_("Toolbar mit dem Namen 'Messung' nicht gefunden!"));
        return false;
    }
    m_app = app;
    if (!m_box) {
        m_box = new QComboBox;
        m_box->setObjectName(QStringLiteral("cbStreamMode"));
        const bool connected = app && app->Connected();
        // The choices are either the two fixed modes or the device's own list, whose first field
        // is left out. In the second case the list stays empty when no device is connected.
        if (!m_fromDevice)
            m_box->addItems({ QStringLiteral("FAST"), QStringLiteral("SLOW") });
        else if (connected)
            m_box->addItems(TqzSCPI::SplitReply(app->Send(QStringLiteral("MEAS:DATA:LIST?"))).mid(1));
        // Filling an empty combo box selects its first entry. This is undone before the signal is
        // connected, so creating the box does not send a mode to the device.
        m_box->setCurrentIndex(-1);
        connect(m_box, &QComboBox::currentIndexChanged, this,
            [this](int index) { qz::guarded(QStringLiteral("StreamModeBox"), [&] { changed(index); }); });
        if (connected) {
            QString reply = app->Send(QStringLiteral("MEAS:DATA:STREAM?"));
            if (m_fromDevice && reply == QLatin1String("0")) {
                // No mode chosen yet: the device streams fast from now on.
                app->Send(QStringLiteral("MEAS:DATA:STREAM FAST"));
                reply = TqzSCPI::Dequote(app->Send(QStringLiteral("MEAS:DATA:STREAM?")));
            }
            showReply(reply);
        }
    }
    // Attaching again to the same toolbar skips this step and only makes the action visible.
    if (m_bar != bar) {
        detach();
        m_bar = bar;
        m_action = bar->addWidget(m_box);
    }
    m_action->setVisible(true);
    return true;
}

// Clearing both pointers lets a second call do nothing to the toolbar, and makes attach() see
// every toolbar as a new one.
void StreamModeBox::detach()
{
    if (m_bar && m_action) {
        m_bar->removeAction(m_action);
        delete m_action; // gives the box back to us, without its parent
    }
    if (m_box)
        m_box->setParent(nullptr);
    m_action = nullptr;
    m_bar = nullptr;
}

// An error reply keeps the present choice, while a mode that is not in the list clears it. The
// index signal arrives during setCurrentIndex, so m_filling must be set around that call;
// otherwise changed() would send the mode just read back to the device.
void StreamModeBox::showReply(const QString& reply)
{
    if (!m_box || reply.contains(QLatin1String("ERR")))
        return;
    m_filling = true;
    m_box->setCurrentIndex(m_box->findText(reply.trimmed()));
    m_filling = false;
}

void StreamModeBox::setMeasuring(bool measuring)
{
    if (m_box)
        m_box->setEnabled(!measuring);
}

// Only a mode picked in the box goes out: showReply() sets m_filling, and an index of -1 means
// that nothing is chosen. The log entry is written only when the reply holds no error.
void StreamModeBox::changed(int index)
{
    if (m_filling || !m_app || index < 0)
        return;
    const QString mode = m_box->itemText(index);
    const QString reply = m_app->Send(QStringLiteral("MEAS:DATA:STREAM ") + mode);
    if (!reply.contains(QLatin1String("ERR")))
        GlobalLogger()->Write(
            m_fromDevice ? qz::_("Stream Mode %s aktiv.") : qz::_("Stream mode %s aktiv."), qz::Args(mode));
}

// --- GPS diagnosis

GpsDiagnosis::GpsDiagnosis(QWidget* parent)
    : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    // The order of these four rows is the order of the queries in refresh().
    m_table = new QTableWidget(4, 1);
    m_table->setObjectName(QStringLiteral("tblGps"));
    m_table->setVerticalHeaderLabels({ qz::_("GPS Location"), qz::_("GPS Uhrzeit"), qz::_("GPS Satelliten"),
        qz::_("Parameter zur Genauigkeit der Ortbestimmung") });
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* refreshButton = new QPushButton(qz::_("Aktualisieren"));
    refreshButton->setObjectName(QStringLiteral("btnGpsRefresh"));
    connect(refreshButton, &QPushButton::clicked, this,
        [this] { qz::guarded(QStringLiteral("GpsDiagnosis"), [&] { refresh(); }); });
    lay->addWidget(m_table);
    lay->addWidget(refreshButton, 0, Qt::AlignLeft);
}

// Without a connected app the table keeps its last contents. Otherwise each reply is shown as
// received, and the location is also passed on as numbers.
void GpsDiagnosis::refresh()
{
    if (!m_app || !m_app->Connected())
        return;
    const QString queries[] = { QStringLiteral("GPS:LOCation? FALSE"), QStringLiteral("GPS:DATEtime?"), m_satellites,
        QStringLiteral("GPS:FIXing?") };
    QString location;
    for (int i = 0; i < 4; ++i) {
        const QString reply = m_app->Send(queries[i]);
        if (i == 0)
            location = reply;
        // The table takes ownership of the item and deletes the one it replaces.
        m_table->setItem(i, 0, new QTableWidgetItem(reply));
    }
    const QStringList fields = location.split(QLatin1Char(','));
    // A field that is missing or not a number gives 0: "48.1,11.5" yields 48.1 and 11.5, while an
    // empty reply yields 0 and 0. The signal below is fired in both cases.
    const auto number = [&](int i) {
        bool ok = false;
        const double v = i < fields.size() ? fields.at(i).trimmed().toDouble(&ok) : 0;
        return ok ? v : 0.0;
    };
    GetSignals()->Fire(QStringLiteral("onlinebrower"), QStringLiteral("navigate"),
        TqzSignalArgs { number(0), number(1), m_app->Name() });
}

// --- tara group

namespace {

// The tara of a channel that has one, or nullopt.
std::optional<double> taraOf(QObject* channel)
{
    if (const auto* ch = qobject_cast<TNuvoDezOdiChannel*>(channel))
        return ch->TaraValue();
    if (const auto* ch = qobject_cast<TNuvoVibrationChannel*>(channel); ch && ch->ChannelType() == sctAnalogInput)
        return ch->TaraValue();
    return std::nullopt;
}

void setTaraOf(QObject* channel, double value)
{
    if (auto* ch = qobject_cast<TNuvoDezOdiChannel*>(channel))
        ch->SetTaraValue(value);
    else if (auto* ch = qobject_cast<TNuvoVibrationChannel*>(channel))
        ch->SetTaraValue(value);
}

} // namespace

TaraGroup::TaraGroup(QWidget* parent)
    : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lbTaraInputs"));
    lay->addWidget(m_list, 1);
    auto* group = new QGroupBox(qz::_("Tara-Eigenschaften des Kanals"));
    auto* form = new QFormLayout(group);
    m_channel = new QLabel;
    m_tara = new QLabel;
    m_tara->setObjectName(QStringLiteral("lblTaraValue"));
    m_newValue = newDecimalBox(-1e9, 1e9);
    m_newValue->setObjectName(QStringLiteral("edNewTara"));
    m_newValue->setSingleStep(0.01);
    form->addRow(qz::_("Kanal:"), m_channel);
    form->addRow(qz::_("Tara-Wert:"), m_tara);
    form->addRow(qz::_("Neuer Tara-Wert:"), m_newValue);
    m_auto = new QPushButton(qz::_("Auto Tara"));
    m_set = new QPushButton(qz::_("Neuer Tara-Wert setzen"));
    m_reset = new QPushButton(qz::_("Reset Tara"));
    auto* buttons = new QHBoxLayout;
    // The buttons stay disabled until chosen() finds a channel with a tara and a device behind the
    // app.
    for (QPushButton* b : { m_auto, m_set, m_reset }) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    form->addRow(buttons);
    lay->addWidget(group, 2);
    // Connects a button to one of the member functions below, running it through qz::guarded.
    const auto wire = [this](QPushButton* b, void (TaraGroup::*fn)()) {
        connect(b, &QPushButton::clicked, this,
            [this, fn] { qz::guarded(QStringLiteral("TaraGroup"), [&] { (this->*fn)(); }); });
    };
    wire(m_auto, &TaraGroup::autoTara);
    wire(m_set, &TaraGroup::setTara);
    wire(m_reset, &TaraGroup::resetTara);
    connect(m_list, &QListWidget::currentRowChanged, this,
        [this] { qz::guarded(QStringLiteral("TaraGroup"), [&] { chosen(); }); });
}

// List rows equal channel indexes, which show() and the commands rely on, so the inputs must be
// the app's first channels. The selected row is kept by number if it still exists. A null app
// empties the list.
void TaraGroup::fill(TNuvoApp* app, int inputs)
{
    m_app = app;
    const QSignalBlocker block(m_list);
    const int row = m_list->currentRow();
    m_list->clear();
    for (int i = 0; app && i < inputs && i < app->Channels()->Count(); ++i)
        m_list->addItem(app->Channels()->Items(i)->Name());
    if (row >= 0 && row < m_list->count())
        m_list->setCurrentRow(row);
    // The blocked list did not report its new row, so the labels and buttons are brought up to
    // date here.
    chosen();
}

void TaraGroup::chosen()
{
    const int row = m_list->currentRow();
    // ch is null without an app or a valid row. taraOf() then gives nullopt, and that result
    // guards each later use of ch and m_app.
    TNuvoChannel* ch = m_app && row >= 0 && row < m_app->Channels()->Count() ? m_app->Channels()->Items(row) : nullptr;
    const std::optional<double> tara = taraOf(ch);
    // The buttons talk to the device: an app edited without one shows its values only.
    for (QPushButton* b : { m_auto, m_set, m_reset })
        b->setEnabled(tara.has_value() && m_app->Device() != nullptr);
    m_channel->setText(tara ? ch->Name() : QString());
    m_tara->setText(tara ? QString::number(*tara) : QString());
}

// The value is stored in the channel even when its row is no longer selected; the label changes
// only when it is, since it belongs to the selected input.
void TaraGroup::show(int row, double value)
{
    if (m_app && row >= 0 && row < m_app->Channels()->Count())
        setTaraOf(m_app->Channels()->Items(row), value);
    if (m_list->currentRow() == row)
        m_tara->setText(QString::number(value));
}

void TaraGroup::autoTara()
{
    // The device counts inputs from 1, so row 0 is AINPUT1, and without a selection n is 0 and the
    // function returns.
    const int n = m_list->currentRow() + 1;
    if (!m_app || !m_app->Device() || n < 1)
        return;
    m_app->Send(QStringLiteral("AINPUT%1:TARA:AUTO 500").arg(n));
    // The device measures the new tara meanwhile; the window stays responsive, so the user may
    // pick another input: the result belongs to the input measured, not to the one selected now.
    const QPointer<TNuvoApp> app = m_app;
    qz::net::responsiveDelay(m_autoWaitMs);
    // The result is dropped when the app is gone or fill() has set another one meanwhile, because
    // n refers to the channels of the old app.
    if (!app || app != m_app)
        return;
    const QString reply = m_app->Send(QStringLiteral("AINput%1:TARA?").arg(n));
    bool ok = false;
    // Only the first comma-separated field counts, so "1.25,0" gives 1.25. A field that is no
    // number is shown as 0.
    const double v = reply.split(QLatin1Char(',')).value(0).trimmed().toDouble(&ok);
    show(n - 1, ok ? v : 0);
}

void TaraGroup::setTara()
{
    const int n = m_list->currentRow() + 1;
    if (!m_app || !m_app->Device() || n < 1)
        return;
    // The value entered is shown and stored as it is; unlike autoTara(), nothing is read back from
    // the device.
    const double v = m_newValue->value();
    m_app->Send(QStringLiteral("AINPUT%1:TARA %2").arg(n).arg(TqzSCPI::FloatToStr(v)));
    show(n - 1, v);
}

void TaraGroup::resetTara()
{
    const int n = m_list->currentRow() + 1;
    if (!m_app || !m_app->Device() || n < 1)
        return;
    m_app->Send(QStringLiteral("AINPUT%1:TARA:ZERO").arg(n));
    // The zero is entered here directly, without asking the device for its tara.
    show(n - 1, 0);
}

// --- channel inspector

void showChannel(qz::ObjectInspector& inspector, QObject* channel)
{
    inspector.setObject(channel);
    if (!channel)
        return;
    // N_ only marks the captions for translation and qz::_ translates them when used, so the table
    // can be static and still follow the current language.
    static const std::pair<const char*, const char*> aliases[]
        = { { "Gain", N_("Verstärkung") }, { "ScalingFactor", N_("Skalierung") }, { "Offset", N_("Offset") },
              { "yUnit", N_("Einheit") }, { "Comment", N_("Kommentar") }, { "CalculationType", N_("Berechnung") },
              { "CutOffFreq", N_("Grenzfrequenz") }, { "InputChannel", N_("Eingangskanal") },
              { "Order", N_("Ordnung") }, { "svtButterworthLowpass", N_("Butterworth Tiefpass") } };
    for (const auto& [name, caption] : aliases)
        if (inspector.hasRow(QString::fromLatin1(name)))
            inspector.setRowCaption(QString::fromLatin1(name), qz::_(caption));
    // The aliases name choices too (the calculation types).
    for (const QString& row : inspector.rowNames())
        if (auto* box = qobject_cast<QComboBox*>(inspector.editor(row)))
            for (int i = 0; i < box->count(); ++i)
                for (const auto& [name, caption] : aliases)
                    if (box->itemText(i) == QLatin1String(name))
                        box->setItemText(i, qz::_(caption));
    QStringList readOnly { QStringLiteral("ChannelType") };
    const auto* ch = qobject_cast<TNuvoChannel*>(channel);
    // Virtual inputs get six more protected rows. A name the inspector has no row for is skipped
    // below.
    if (ch && ch->ChannelType() == sctVirtualInput)
        readOnly << QStringLiteral("Active") << QStringLiteral("Name") << QStringLiteral("Comment")
                 << QStringLiteral("yUnit") << QStringLiteral("ScalingFactor") << QStringLiteral("Offset");
    for (const QString& name : readOnly)
        if (inspector.hasRow(name))
            inspector.setRowReadOnly(name, true);
}

// The tab widget takes ownership of the page. The object name, not the caption, is what the two
// functions below search for, so translated captions do not matter.
QWidget* addNamedPage(QTabWidget* pages, const char* objectName, const QString& caption)
{
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(objectName));
    pages->addTab(page, caption);
    return page;
}

// A hidden page stays in the tab widget and keeps its index. Every page with the name is changed,
// and an unknown name changes nothing.
void setNamedPageVisible(QTabWidget* pages, const QString& objectName, bool visible)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == objectName)
            pages->setTabVisible(i, visible);
}

// False means either that the page is hidden or that no page has this name.
bool namedPageVisible(const QTabWidget* pages, const QString& objectName)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == objectName)
            return pages->isTabVisible(i);
    return false;
}

// The message of an earlier attempt is hidden before reading. A plain false shows the general
// text, while an exception adds its own message and is logged too. Exceptions not derived from
// std::exception pass through to the caller.
bool readShowingError(QLabel* errorLabel, const std::function<bool()>& read)
{
    errorLabel->hide();
    bool ok = false;
    QString error;
    try {
        ok = read();
        if (!ok)
            error = qz::_("Die Einstellungen konnten nicht vom Gerät gelesen werden.");
    } catch (const std::exception& e) {
        error = qz::_("Die Einstellungen konnten nicht vom Gerät gelesen werden: %1").arg(qz::exceptionMessage(e));
        GlobalLogger()->Error(error);
    }
    if (!ok) {
        errorLabel->setText(error);
        errorLabel->show();
    }
    return ok;
}

// The table needs its two columns beforehand, as only the row count is set here. Blocking the
// signals keeps the new items from being taken for edits.
void fillChannelTable(QTableWidget* table, const TNuvoApp& app)
{
    const QSignalBlocker block(table);
    table->setRowCount(app.Channels()->Count());
    for (int i = 0; i < app.Channels()->Count(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(app.Channels()->Items(i)->Name()));
    }
}

// The address and interval can be edited only while the service is active. Signals are not blocked
// here, so a change of value reaches whatever is connected to these controls.
void showCloudService(
    const TNuvoCloudServiceItem& item, QCheckBox* active, QLineEdit* url, QSpinBox* interval, QLineEdit* status)
{
    active->setChecked(item.Activated());
    url->setEnabled(item.Activated());
    interval->setEnabled(item.Activated());
    url->setText(item.ServerAddr());
    interval->setValue(item.LifeInterval());
    status->setText(item.Status());
}

QTableWidget* newSettingsTable(const QStringList& headers, const char* name, int minimumSection)
{
    auto* t = new QTableWidget(0, int(headers.size()));
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // With 0 or less the style's own minimum width stays in force.
    if (minimumSection > 0)
        t->horizontalHeader()->setMinimumSectionSize(minimumSection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

DecimalBox::DecimalBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // The most decimals a spin box keeps: it rounds every value to them, so no double changes.
    setDecimals(std::numeric_limits<double>::max_exponent10 + std::numeric_limits<double>::digits10);
}

// The text uses the shortest form that gives the same number again, so 0.01 does not appear with a
// tail of zeros up to the 323 decimals. Group separators are switched off on a copy of the locale,
// so 1234.5 has no separator after the 1.
QString DecimalBox::textFromValue(double value) const
{
    QLocale l = locale();
    l.setNumberOptions(l.numberOptions() | QLocale::OmitGroupSeparator);
    return l.toString(value, 'f', QLocale::FloatingPointShortest);
}

QDoubleSpinBox* newDecimalBox(double min, double max)
{
    auto* s = new DecimalBox;
    s->setRange(min, max);
    return s;
}

// The search compares pointers, so it finds the row where the widget stands now; -1 means it is no
// longer in the table.
int rowOfCellWidget(const QTableWidget* table, const QWidget* cell)
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->cellWidget(r, c) == cell)
                return r;
    return -1;
}

// The table needs its two columns beforehand. The handlers keep the pointers files and filling, so
// both must outlive the connections, which end with context or with the pick lists.
void fillFileTable(QTableWidget* table, TNuvoDezOdiFiles* files, const TNuvoApp& app,
    const QList<std::pair<QString, QString>>& rates, QObject* context, const QString& slotOwner, const bool* filling,
    const std::function<void()>& edited)
{
    const auto rowOf = [table](QWidget* cell) { return rowOfCellWidget(table, cell); };
    // Going through zero rows discards the old pick lists, so no handler of an earlier filling
    // stays attached to a visible cell.
    table->setRowCount(0);
    table->setRowCount(files->Count());
    for (int r = 0; r < files->Count(); ++r) {
        TNuvoDezOdiFileChannel* entry = files->Items(r);
        auto* channel = new QComboBox;
        fillChannelPickList(channel, app);
        setChannelPick(channel, entry->ChannelIndex());
        auto* rate = new QComboBox;
        for (const auto& [value, caption] : rates)
            rate->addItem(caption, value);
        // A rate that is not among the choices leaves the box without a selection. The connections
        // are made only after both boxes have their values, so this setup does not count as an
        // edit.
        rate->setCurrentIndex(rate->findData(entry->Rate()));
        table->setCellWidget(r, 0, channel);
        table->setCellWidget(r, 1, rate);
        QObject::connect(channel, &QComboBox::currentIndexChanged, context, [=] {
            qz::guarded(slotOwner, [&] {
                // The row is looked up when the signal arrives, because r would be wrong once rows
                // before it were removed. filling is also read at that moment, so the caller can
                // suppress edits while it changes the boxes.
                const int row = rowOf(channel);
                if (*filling || row < 0 || row >= files->Count())
                    return;
                files->Items(row)->SetChannelIndex(channel->currentData().toInt());
                edited();
            });
        });
        QObject::connect(rate, &QComboBox::currentIndexChanged, context, [=] {
            qz::guarded(slotOwner, [&] {
                const int row = rowOf(rate);
                if (*filling || row < 0 || row >= files->Count())
                    return;
                files->Items(row)->SetRate(rate->currentData().toString());
                edited();
            });
        });
    }
}

} // namespace qz::apps
