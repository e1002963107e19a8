/*
 * Shows the settings of a traffic light app and writes each edit straight into the app's objects,
 * marking the page modified. The constructor builds all pages, including some that stay hidden,
 * and connects their boxes; FillForm later copies the app's values into them. Both directions
 * share m_filling: while it is set, the value handlers return early, so loading a value is not
 * mistaken for an edit. The app is looked up anew for each action, and without a matching one the
 * handlers change nothing. The yellow and red boxes edit the first and second trigger, so filling
 * first makes sure that exactly two exist.
 */
#include "qz/qzApps/gui/vrkFormSetupTrafficLightSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The default thresholds: yellow, then red.
struct DefaultTrigger {
    double level;
    double hysteresis;
};
// The order matters: FillForm adds the triggers in this sequence, so yellow becomes item 0 and red
// item 1, which is how the boxes of the "Ampel" page address them.
constexpr DefaultTrigger kDefaults[2] = { { 0.03, 0.02 }, { 0.2, 0.15 } };

// Creates a threshold or hysteresis box with four decimals. A finer value is rounded for display
// only: 0.12346 shows as 0.1235, while the trigger keeps its own value until the user changes the
// box, because filling does not write back.
QDoubleSpinBox* newLevel(const char* name)
{
    auto* s = new QDoubleSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(-1e6, 1e6);
    s->setDecimals(4);
    s->setSingleStep(0.01);
    return s;
}

QFrame* lamp(const QColor& colour)
{
    auto* f = new QFrame;
    f->setFixedSize(40, 40);
    // A child widget paints its palette's window colour only with this switched on; without it the
    // frame would show no lamp colour.
    f->setAutoFillBackground(true);
    QPalette p = f->palette();
    p.setColor(QPalette::Window, colour);
    f->setPalette(p);
    f->setFrameShape(QFrame::Box);
    return f;
}

} // namespace

TFormSetupTrafficLight::TFormSetupTrafficLight(QWidget* AOwner)
    : TBaseSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupTrafficLight"));
    auto* lay = new QVBoxLayout(this);
    m_pages = new QTabWidget;
    lay->addWidget(m_pages);
    // Wraps a handler so that it runs inside qz::guarded under the form's name. The handler is
    // captured by value, because the connection outlives this local helper and the constructor.
    const auto guard = [this](auto fn) {
        return
            [this, fn](auto&&... args) { qz::guarded(QStringLiteral("FormSetupTrafficLight"), [&] { fn(args...); }); };
    };

    {
        QWidget* page = qz::apps::addNamedPage(m_pages, "tsDevice", qz::_("Geräteeinstellungen"));
        auto* v = new QVBoxLayout(page);
        m_offline = new QGroupBox(qz::_("Offline Einstellungen"));
        auto* form = new QFormLayout(m_offline);
        m_channelCount = new QSpinBox;
        m_channelCount->setObjectName(QStringLiteral("edChannelCount"));
        // FillForm clamps to the same limits, so a change here must be made there as well.
        m_channelCount->setRange(2, 32);
        form->addRow(qz::_("Anzahl Messkanäle"), m_channelCount);
        v->addWidget(m_offline);
        // Shown as on the device, without effect on the app.
        auto* measure = new QGroupBox(qz::_("Messung"));
        auto* mform = new QFormLayout(measure);
        auto* rate = new QComboBox;
        rate->addItems({ QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000"), QStringLiteral("2000"),
            QStringLiteral("4000"), QStringLiteral("8000") });
        mform->addRow(qz::_("Abtastrate (Hz)"), rate);
        mform->addRow(qz::_("Messdauer (s)"), new QSpinBox);
        measure->setEnabled(false);
        v->addWidget(measure);
        v->addStretch();
        connect(m_channelCount, &QSpinBox::valueChanged, this, guard([this](int n) {
            if (m_filling || !app() || n <= 0)
                return;
            // The app must take the new count first, because fillChannels reads both the count and
            // the names back from it. Going from 4 to 6 thus lists six channels and keeps the
            // chosen row.
            app()->SetChannelCount(n);
            fillChannels();
            edited();
        }));
    }
    {
        QWidget* page = qz::apps::addNamedPage(m_pages, "tsChannels", qz::_("Kanäle"));
        auto* split = new QSplitter;
        m_channels = new QListWidget;
        m_channels->setObjectName(QStringLiteral("lbChannels"));
        m_inspector = new qz::ObjectInspector;
        m_inspector->setObjectName(QStringLiteral("oiChannel"));
        split->addWidget(m_channels);
        split->addWidget(m_inspector);
        (new QVBoxLayout(page))->addWidget(split);
        // The row is -1 when nothing is selected, and the inspector then gets a null channel. The
        // upper bound is checked against the app's current count, not the list's, since the
        // channel is fetched from the app.
        connect(m_channels, &QListWidget::currentRowChanged, this, guard([this](int row) {
            TNuvoTrafficLightApp* a = app();
            qz::apps::showChannel(
                *m_inspector, a && row >= 0 && row < a->GetChannelCount() ? a->Channels()->Items(row) : nullptr);
        }));
        // Changing the property "Name" also updates the list entry, which holds only a copy of the
        // text. Any edited property marks the page, whether or not it is the name.
        connect(m_inspector, &qz::PropertyGrid::rowEdited, this, guard([this](const QString& name) {
            const int row = m_channels->currentRow();
            if (name == QLatin1String("Name") && app() && row >= 0 && row < app()->GetChannelCount())
                m_channels->item(row)->setText(app()->Channels()->Items(row)->Name());
            edited();
        }));
    }
    {
        QWidget* page = qz::apps::addNamedPage(m_pages, "tsTrafficLight", qz::_("Ampel"));
        auto* grid = new QGridLayout(page);
        m_yellowLevel = newLevel("cxSpinEditYellowLightLevel");
        m_yellowHyst = newLevel("cxSpinEditYellowLightHysteresis");
        m_redLevel = newLevel("cxSpinEditRedLightLevel");
        m_redHyst = newLevel("cxSpinEditRedLightHysteresis");
        grid->addWidget(lamp(QColor(255, 200, 0)), 0, 0, 2, 1);
        grid->addWidget(new QLabel(qz::_("Schwelle")), 0, 1);
        grid->addWidget(m_yellowLevel, 0, 2);
        grid->addWidget(new QLabel(qz::_("Hysterese")), 1, 1);
        grid->addWidget(m_yellowHyst, 1, 2);
        grid->addWidget(lamp(QColor(220, 0, 0)), 2, 0, 2, 1);
        grid->addWidget(new QLabel(qz::_("Schwelle")), 2, 1);
        grid->addWidget(m_redLevel, 2, 2);
        grid->addWidget(new QLabel(qz::_("Hysterese")), 3, 1);
        grid->addWidget(m_redHyst, 3, 2);
        auto* duration = new QHBoxLayout;
        m_recordTime = new QSpinBox;
        m_recordTime->setObjectName(QStringLiteral("cxTriggerRecordingTime"));
        m_recordTime->setRange(0, 1000000);
        duration->addWidget(new QLabel(qz::_("Anzeigedauer")));
        duration->addWidget(m_recordTime);
        duration->addWidget(new QLabel(qz::_("Sekunden")));
        duration->addStretch();
        grid->addLayout(duration, 4, 0, 1, 3);
        m_monitoring = new QCheckBox(qz::_("Überwachung aktiv"));
        m_monitoring->setObjectName(QStringLiteral("cxMonitoring"));
        m_showVoltage = new QCheckBox(qz::_("Spannungswert anzeigen"));
        m_showVoltage->setObjectName(QStringLiteral("cxShowVoltage"));
        grid->addWidget(m_monitoring, 5, 0, 1, 3);
        grid->addWidget(m_showVoltage, 6, 0, 1, 3);
        // Column 3 and row 7 hold no widgets and take up the spare space, so the boxes stay
        // together at the top left when the form grows. A new row of controls has to go above the
        // stretching row.
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(7, 1);
        // Connects one box to one field of a trigger. The number and the field choice are copied
        // into the inner handler, since it runs long after this helper's arguments are gone.
        const auto bind = [&](QDoubleSpinBox* s, int k, bool level) {
            connect(
                s, &QDoubleSpinBox::valueChanged, this, guard([this, k, level](double v) { setTrigger(k, level, v); }));
        };
        // The numbers count from 1, and setTrigger subtracts one: 1 is yellow at item 0, 2 is red
        // at item 1.
        bind(m_yellowLevel, 1, true);
        bind(m_yellowHyst, 1, false);
        bind(m_redLevel, 2, true);
        bind(m_redHyst, 2, false);
        connect(m_recordTime, &QSpinBox::valueChanged, this, guard([this](int v) {
            if (m_filling || !app())
                return;
            app()->Trigger()->SetRecordTime(v);
            edited();
        }));
        connect(m_monitoring, &QCheckBox::toggled, this, guard([this](bool on) {
            if (m_filling || !app())
                return;
            // The app holds this switch as a number, not a bool. FillForm ticks the box for
            // exactly 1, so any other mode appears as off.
            app()->SetTrafficLightMode(on ? 1 : 0);
            edited();
        }));
        connect(m_showVoltage, &QCheckBox::toggled, this, guard([this](bool on) {
            if (m_filling || !app())
                return;
            app()->SetShowVoltage(on ? 1 : 0);
            edited();
        }));
    }
    {
        // Built and filled, not shown: the device keeps its storage interval.
        m_storagePage = new QWidget(this);
        m_storagePage->setObjectName(QStringLiteral("tsStorage"));
        // The page is a child of the form but in no layout or tab. Without the explicit hide it
        // would appear on top of the other widgets as soon as the form is shown.
        m_storagePage->hide();
        auto* form = new QFormLayout(m_storagePage);
        m_storage = new QSpinBox;
        m_storage->setObjectName(QStringLiteral("edStorageInterval"));
        m_storage->setRange(0, 1000000);
        m_storage->setEnabled(false);
        form->addRow(qz::_("Speicherintervall in Minuten"), m_storage);
        // The trigger settings of the device's other uses, built and filled, not shown: the light
        // takes its two triggers from the "Ampel" page.
        m_triggerPage = new QWidget(this);
        m_triggerPage->setObjectName(QStringLiteral("tsTrigger"));
        m_triggerPage->hide();
        auto* tv = new QVBoxLayout(m_triggerPage);
        auto* general = new QGroupBox(qz::_("Allgemeine Triggereinstellungen"));
        auto* gform = new QFormLayout(general);
        m_pretrigger = new QSpinBox;
        m_pretrigger->setRange(0, 1000000);
        m_triggerRecord = new QSpinBox;
        m_triggerRecord->setRange(0, 1000000);
        m_actionCsv = new QCheckBox(qz::_("Daten als CSV Datei speichern"));
        m_actionCsv->setEnabled(false);
        m_actionMessage = new QCheckBox(qz::_("Nachricht an den Server schicken"));
        m_message = new QLineEdit;
        m_message->setEnabled(false);
        gform->addRow(qz::_("Pretrigger in s"), m_pretrigger);
        gform->addRow(qz::_("Aufzeichnungsdauer in s"), m_triggerRecord);
        gform->addRow(m_actionCsv);
        gform->addRow(m_actionMessage);
        gform->addRow(qz::_("Nachricht"), m_message);
        tv->addWidget(general);
        auto* definition = new QGroupBox(qz::_("Triggerdefinition"));
        auto* dv = new QVBoxLayout(definition);
        m_triggerTable = new QTableWidget(0, 5);
        m_triggerTable->setHorizontalHeaderLabels(
            { qz::_("Kanal"), qz::_("Signal"), qz::_("Ereignis"), qz::_("Triggerschwelle"), qz::_("Hysterese") });
        dv->addWidget(m_triggerTable);
        tv->addWidget(definition);
        connect(m_pretrigger, &QSpinBox::valueChanged, this, guard([this](int v) {
            if (!m_filling && app()) {
                app()->Trigger()->SetPretrigger(v);
                edited();
            }
        }));
        connect(m_triggerRecord, &QSpinBox::valueChanged, this, guard([this](int v) {
            if (!m_filling && app()) {
                // This is the same app value that the "Anzeigedauer" box of the "Ampel" page
                // writes; FillForm loads both boxes from it.
                app()->Trigger()->SetRecordTime(v);
                edited();
            }
        }));
        connect(m_actionMessage, &QCheckBox::toggled, this, guard([this](bool on) {
            if (!m_filling && app()) {
                app()->Trigger()->SetHasAction(qzApps::sglaSendMessage, on);
                edited();
            }
        }));

        // The data server, likewise built and filled, not shown.
        m_internetPage = new QWidget(this);
        m_internetPage->setObjectName(QStringLiteral("tsInternet"));
        m_internetPage->hide();
        auto* iform = new QFormLayout(m_internetPage);
        m_lifeInterval = new QSpinBox;
        m_lifeInterval->setRange(0, 1000000);
        m_serverUrl = new QLineEdit;
        auto* protocol = new QComboBox;
        protocol->addItems({ QStringLiteral("HTTP"), QStringLiteral("HTTPS") });
        protocol->setEnabled(false);
        m_serverEnabled = new QCheckBox(qz::_("Serverkommunikation aktiviert"));
        iform->addRow(qz::_("Zyklusdauer für Life-Signal in Minuten"), m_lifeInterval);
        iform->addRow(qz::_("Server URL oder IP-Adresse"), m_serverUrl);
        iform->addRow(qz::_("Protokoll"), protocol);
        iform->addRow(m_serverEnabled);
        connect(m_lifeInterval, &QSpinBox::valueChanged, this, guard([this](int v) {
            if (!m_filling && app()) {
                app()->SetCommunicationInterval(v);
                edited();
            }
        }));
        // textEdited fires only for typing by the user, not for setText. The spin and check boxes
        // have signals that also fire on programmatic changes, so those handlers depend on
        // m_filling.
        connect(m_serverUrl, &QLineEdit::textEdited, this, guard([this](const QString& v) {
            if (!m_filling && app()) {
                app()->SetServerURL(v);
                edited();
            }
        }));
        connect(m_serverEnabled, &QCheckBox::toggled, this, guard([this](bool on) {
            if (!m_filling && app()) {
                app()->SetServerCommunicationEnable(on);
                edited();
            }
        }));

        // The GPS diagnosis, also built and not shown: filling asks the device and points the
        // device editor's map at the position.
        m_gps = new qz::apps::GpsDiagnosis(this);
        m_gps->setObjectName(QStringLiteral("tsDiagnose"));
        m_gps->hide();
    }
}

TNuvoTrafficLightApp* TFormSetupTrafficLight::app() const
{
    // Yields null both when no app is attached and when the settings object is of another type, so
    // callers must test the result before using it.
    return App() ? qobject_cast<TNuvoTrafficLightApp*>(App()->SettingsObject()) : nullptr;
}

void TFormSetupTrafficLight::edited()
{
    // The check matters for the property inspector, whose handler calls this without testing
    // m_filling itself.
    if (!m_filling)
        SetModified(true);
}

void TFormSetupTrafficLight::setTrigger(int k, bool level, double value)
{
    TNuvoTrafficLightApp* a = app();
    // Here k counts from 1, so the comparison keeps k - 1 inside the list: with one trigger, k = 2
    // is dropped instead of reading item 1.
    if (m_filling || !a || k > a->Trigger()->Count())
        return;
    TNuvoDezOdiTrigger* t = a->Trigger()->Items(k - 1);
    if (level)
        t->SetLevel(value);
    else
        t->SetHysteresis(value);
    edited();
}

void TFormSetupTrafficLight::fillChannels()
{
    // Clearing and refilling would otherwise fire currentRowChanged for intermediate rows. With
    // the signals blocked, the inspector does not follow by itself, hence the direct showChannel
    // call at the end.
    const QSignalBlocker block(m_channels);
    // Must be read before clear, which resets the current row to -1.
    const int row = m_channels->currentRow();
    m_channels->clear();
    TNuvoTrafficLightApp* a = app();
    if (!a)
        return;
    for (int i = 0; i < a->GetChannelCount(); ++i)
        m_channels->addItem(a->Channels()->Items(i)->Name());
    // Keeps the selection where possible and moves it to the last channel when the list got
    // shorter: row 5 with 4 channels becomes row 3. With no earlier selection, -1 becomes row 0.
    const int pick = std::clamp(row, 0, a->GetChannelCount() - 1);
    m_channels->setCurrentRow(pick);
    qz::apps::showChannel(*m_inspector, pick >= 0 ? a->Channels()->Items(pick) : nullptr);
}

void TFormSetupTrafficLight::FillForm()
{
    TNuvoTrafficLightApp* a = app();
    if (!a)
        return;
    // Has to be set before the first box is filled. The early return above leaves both this flag
    // and the modified mark untouched.
    m_filling = true;
    setWindowTitle(qz::_("Geräteeinstellungen TrafficLight (%1)").arg(a->Name()));
    fillChannels();
    m_storage->setValue(a->StorageInterval());
    // A count outside the box's range is only displayed as the nearest limit, for example 40 as
    // 32; the app keeps its own count, as the handler is inactive during filling.
    m_channelCount->setValue(std::clamp(a->GetChannelCount(), 2, 32));
    TNuvoTrafficLightTriggers* triggers = a->Trigger();
    // The code below reads items 0 and 1 unconditionally, so any other number of triggers is
    // replaced by the default pair. Two existing triggers keep their settings.
    if (triggers->Count() != 2) {
        triggers->Clear();
        // Both defaults share coupling, slope and source; only level and hysteresis differ, giving
        // 0.03 and 0.02 for yellow, 0.2 and 0.15 for red.
        for (const DefaultTrigger& d : kDefaults) {
            TNuvoDezOdiTrigger* t = triggers->Add();
            t->SetCoupling(qzApps::sglcDC);
            t->SetSlope(qzApps::sglsPOS);
            t->SetSource(1);
            t->SetLevel(d.level);
            t->SetHysteresis(d.hysteresis);
        }
    }
    // The boxes hold whole numbers, so a fraction is rounded to the nearest one, 2.5 to 3. Only
    // the display is affected.
    m_pretrigger->setValue(int(std::lround(triggers->Pretrigger())));
    m_triggerRecord->setValue(int(std::lround(triggers->RecordTime())));
    m_actionCsv->setChecked(triggers->HasAction(qzApps::sglaSaveCSV));
    m_actionMessage->setChecked(triggers->HasAction(qzApps::sglaSendMessage));
    m_message->setText(triggers->MessageText());
    m_lifeInterval->setValue(a->CommunicationInterval());
    m_serverUrl->setText(a->ServerURL());
    m_serverEnabled->setChecked(a->ServerCommunicationEnable());
    m_yellowLevel->setValue(triggers->Items(0)->Level());
    m_yellowHyst->setValue(triggers->Items(0)->Hysteresis());
    m_redLevel->setValue(triggers->Items(1)->Level());
    m_redHyst->setValue(triggers->Items(1)->Hysteresis());
    m_recordTime->setValue(int(std::lround(triggers->RecordTime())));
    static const char* const couplings[] = { qz::N_("Aus"), qz::N_("DC"), qz::N_("DC ABS"), qz::N_("DC RMS"),
        qz::N_("AC"), qz::N_("AC ABS"), qz::N_("AC RMS") };
    // The list has no entry for a trigger on neither slope.
    static const char* const slopes[] = { qz::N_("Ansteigene Flanke"), qz::N_("Abfallende Flanke") };
    m_triggerTable->setRowCount(triggers->Count());
    for (int k = 0; k < triggers->Count(); ++k) {
        const TNuvoDezOdiTrigger* t = triggers->Items(k);
        // The coupling's number indexes the seven texts and is clamped to 0 to 6, so 9 would show
        // the last one, "AC RMS". A slope number of 2 or more gives an empty cell instead.
        const QStringList cells { QString::number(t->Source()), qz::_(couplings[std::clamp(int(t->Coupling()), 0, 6)]),
            int(t->Slope()) < 2 ? qz::_(slopes[int(t->Slope())]) : QString(), QString::number(t->Level()),
            QString::number(t->Hysteresis()) };
        // The table owns its items and deletes the one it replaces, so repeated filling does not
        // pile up old cells.
        for (int c = 0; c < cells.size(); ++c)
            m_triggerTable->setItem(k, c, new QTableWidgetItem(cells[c]));
    }
    m_monitoring->setChecked(a->TrafficLightMode() == 1);
    m_showVoltage->setChecked(a->ShowVoltage() == 1);
    // The channel count can be edited only while no device is connected; the group disappears
    // otherwise.
    m_offline->setVisible(!a->IsConnected());
    m_gps->setApp(a);
    if (a->IsConnected())
        m_gps->refresh();
    // Released only after the last box is filled. Clearing the modified mark then makes the values
    // just loaded the unedited state.
    m_filling = false;
    SetModified(false);
}
