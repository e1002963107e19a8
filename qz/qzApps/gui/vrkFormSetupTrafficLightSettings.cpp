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
#include <QListWidget>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The default thresholds: yellow, then red.
struct DefaultTrigger {
    double level;
    double hysteresis;
};
constexpr DefaultTrigger kDefaults[2] = { { 0.03, 0.02 }, { 0.2, 0.15 } };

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
        connect(m_channels, &QListWidget::currentRowChanged, this, guard([this](int row) {
            TNuvoTrafficLightApp* a = app();
            qz::apps::showChannel(
                *m_inspector, a && row >= 0 && row < a->GetChannelCount() ? a->Channels()->Items(row) : nullptr);
        }));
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
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(7, 1);
        const auto bind = [&](QDoubleSpinBox* s, int k, bool level) {
            connect(
                s, &QDoubleSpinBox::valueChanged, this, guard([this, k, level](double v) { setTrigger(k, level, v); }));
        };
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
        m_storagePage->hide();
        auto* form = new QFormLayout(m_storagePage);
        m_storage = new QSpinBox;
        m_storage->setObjectName(QStringLiteral("edStorageInterval"));
        m_storage->setRange(0, 1000000);
        m_storage->setEnabled(false);
        form->addRow(qz::_("Speicherintervall in Minuten"), m_storage);
        // The GPS diagnosis, also built and not shown: filling asks the device and points the
        // device editor's map at the position.
        m_gps = new qz::apps::GpsDiagnosis(this);
        m_gps->setObjectName(QStringLiteral("tsDiagnose"));
        m_gps->hide();
    }
}

TNuvoTrafficLightApp* TFormSetupTrafficLight::app() const
{
    return App() ? qobject_cast<TNuvoTrafficLightApp*>(App()->SettingsObject()) : nullptr;
}

void TFormSetupTrafficLight::edited()
{
    if (!m_filling)
        SetModified(true);
}

void TFormSetupTrafficLight::setTrigger(int k, bool level, double value)
{
    TNuvoTrafficLightApp* a = app();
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
    const QSignalBlocker block(m_channels);
    const int row = m_channels->currentRow();
    m_channels->clear();
    TNuvoTrafficLightApp* a = app();
    if (!a)
        return;
    for (int i = 0; i < a->GetChannelCount(); ++i)
        m_channels->addItem(a->Channels()->Items(i)->Name());
    const int pick = std::clamp(row, 0, a->GetChannelCount() - 1);
    m_channels->setCurrentRow(pick);
    qz::apps::showChannel(*m_inspector, pick >= 0 ? a->Channels()->Items(pick) : nullptr);
}

void TFormSetupTrafficLight::FillForm()
{
    TNuvoTrafficLightApp* a = app();
    if (!a)
        return;
    m_filling = true;
    setWindowTitle(qz::_("Geräteeinstellungen TrafficLight (%1)").arg(a->Name()));
    fillChannels();
    m_storage->setValue(a->StorageInterval());
    m_channelCount->setValue(std::clamp(a->GetChannelCount(), 2, 32));
    TNuvoTrafficLightTriggers* triggers = a->Trigger();
    if (triggers->Count() != 2) {
        triggers->Clear();
        for (const DefaultTrigger& d : kDefaults) {
            TNuvoDezOdiTrigger* t = triggers->Add();
            t->SetCoupling(qzApps::sglcDC);
            t->SetSlope(qzApps::sglsPOS);
            t->SetSource(1);
            t->SetLevel(d.level);
            t->SetHysteresis(d.hysteresis);
        }
    }
    m_yellowLevel->setValue(triggers->Items(0)->Level());
    m_yellowHyst->setValue(triggers->Items(0)->Hysteresis());
    m_redLevel->setValue(triggers->Items(1)->Level());
    m_redHyst->setValue(triggers->Items(1)->Hysteresis());
    m_recordTime->setValue(int(std::lround(triggers->RecordTime())));
    m_monitoring->setChecked(a->TrafficLightMode() == 1);
    m_showVoltage->setChecked(a->ShowVoltage() == 1);
    m_offline->setVisible(!a->IsConnected());
    m_gps->setApp(a);
    if (a->IsConnected())
        m_gps->refresh();
    m_filling = false;
    SetModified(false);
}
