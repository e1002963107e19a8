#include "qz/qzApps/gui/vrkFormSetupZaveridavSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzApps/gui/qzLoggerFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kContext = QStringLiteral("FormSetupZaveridav");

} // namespace

TFormSetupZaveridav::TFormSetupZaveridav(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupZaveridav"));
    auto* lay = new QVBoxLayout(this);
    FReadError = new QLabel;
    FReadError->setObjectName(QStringLiteral("lblReadError"));
    FReadError->setStyleSheet(QStringLiteral("color: #b00000"));
    FReadError->setWordWrap(true);
    FReadError->hide();
    lay->addWidget(FReadError);
    FPages = new QTabWidget;
    lay->addWidget(FPages);
    // A change of the shown values marks the page; ReadForm takes them back.
    const auto mark = [this](auto&&...) { edited(); };

    {
        QWidget* page = addPage("tsDevice", qz::_("Geräteeinstellungen"));
        auto* v = new QVBoxLayout(page);
        auto* measure = new QGroupBox(qz::_("Messung"));
        auto* form = new QFormLayout(measure);
        FSampleRate = new QComboBox;
        FSampleRate->setObjectName(QStringLiteral("cbSampleRate"));
        qz::apps::fillLoggerRates(FSampleRate);
        form->addRow(qz::_("Abtastrate (Hz)"), FSampleRate);
        FDuration = new QSpinBox;
        FDuration->setObjectName(QStringLiteral("edDuration"));
        FDuration->setRange(0, 100000000);
        form->addRow(qz::_("Messdauer (s)"), FDuration);
        v->addWidget(measure);
        auto* supply = new QGroupBox(qz::_("Sensorversorgung"));
        FSensorSupply = new QCheckBox(qz::_("Sensorversorgung einschalten"));
        FSensorSupply->setObjectName(QStringLiteral("cbSensorSupply"));
        (new QVBoxLayout(supply))->addWidget(FSensorSupply);
        v->addWidget(supply);
        v->addStretch();
        connect(FSampleRate, &QComboBox::currentIndexChanged, this, mark);
        connect(FDuration, &QSpinBox::valueChanged, this, mark);
        connect(FSensorSupply, &QCheckBox::toggled, this, mark);
    }
    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        FChannels = new qz::apps::ChannelListPanel;
        FChannels->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FChannels);
    }
    {
        QWidget* page = addPage("tsCalculation", qz::_("Berechnungen"));
        auto* v = new QVBoxLayout(page);
        auto* note = new QLabel(qz::_("Diese Berechnungen werden nur bei der Übertragung auf den PC ausgeführt!"));
        note->setWordWrap(true);
        v->addWidget(note);
        FVirtual = new qz::apps::VirtualChannelPanel;
        v->addWidget(FVirtual, 1);
    }
    addPage("tsOutput", qz::_("Signalausgabe"));
    addPage("tsStorage", qz::_("Speicherung"));
    {
        QWidget* page = addPage("tsTrigger", qz::_("Trigger"));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(qz::_("Start der Messung"));
        group->setObjectName(QStringLiteral("rgStartCondition"));
        auto* gv = new QVBoxLayout(group);
        FStartPC = new QRadioButton(qz::_("Direkt starten am PC"));
        FStartDevice = new QRadioButton(qz::_("Starten durch Tastendruck am Gerät"));
        gv->addWidget(FStartPC);
        gv->addWidget(FStartDevice);
        v->addWidget(group);
        v->addStretch();
        connect(FStartDevice, &QRadioButton::toggled, this, mark);
    }
    {
        QWidget* page = addPage("tsService", qz::_("Service"));
        auto* v = new QVBoxLayout(page);
        auto* warning = new QLabel(qz::_("Diese Funktionen bitte sehr vorsichtig verwenden!"));
        warning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
        v->addWidget(warning);
        FFirmware = new QPushButton(qz::_("Firmware upload"));
        FFirmware->setObjectName(QStringLiteral("Button1"));
        auto* row = new QHBoxLayout;
        row->addWidget(FFirmware);
        row->addStretch();
        v->addLayout(row);
        v->addStretch();
    }
}

TNuvoZaveriDavApp* TFormSetupZaveridav::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoZaveriDavApp*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoZaveriDavApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

void TFormSetupZaveridav::FillForm()
{
    TNuvoZaveriDavApp* app = GetApp();
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    setWindowTitle(
        qz::_("Geräteeinstellungen ZaveriDav (%1)").arg(app->Device() ? app->Device()->DeviceName() : QString()));
    FFilledRate = qz::apps::loggerRateIndexFor(app->SampleRate());
    FSampleRate->setCurrentIndex(FFilledRate);
    FFilledDuration = int(std::lround(std::clamp(app->MeasurementDuration(), 0.0, 1e8)));
    FDuration->setValue(FFilledDuration);
    FFilledDevice = app->StartCondition() == qzZaveriDav::smscDevice;
    (FFilledDevice ? FStartDevice : FStartPC)->setChecked(true);
    FFilledSupply = app->SensorSupply();
    FSensorSupply->setChecked(FFilledSupply);
    FChannels->fill(app);
    FVirtual->fill(app);
    SetModified(false);
}

void TFormSetupZaveridav::ReadForm()
{
    TNuvoZaveriDavApp* app = GetApp();
    const int rate = FSampleRate->currentIndex();
    if (rate >= 0 && rate != FFilledRate)
        app->SetSampleRate(1.0 / qz::apps::loggerRateOf(FSampleRate->currentText()));
    if (FDuration->value() != FFilledDuration)
        app->SetMeasurementDuration(FDuration->value());
    const bool device = FStartDevice->isChecked();
    if (device != FFilledDevice)
        app->SetStartCondition(device ? qzZaveriDav::smscDevice : qzZaveriDav::smscPC);
    if (FSensorSupply->isChecked() != FFilledSupply)
        app->SetSensorSupply(FSensorSupply->isChecked());
    // Taken: the next apply compares with these.
    FFilledRate = rate;
    FFilledDuration = FDuration->value();
    FFilledDevice = device;
    FFilledSupply = FSensorSupply->isChecked();
}

bool TFormSetupZaveridav::WriteConfig()
{
    ReadForm();
    return TSeismicSettingsForm::WriteConfig();
}
