#include "qz/qzApps/gui/vrkFormSetupKolvaneSettings.h"

#include "base/qzException.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzLoggerFormParts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kContext = QStringLiteral("FormSetupKolvane");

} // namespace

TFormSetupKolvane::TFormSetupKolvane(QWidget* AOwner)
    : TSeismicSettingsForm(AOwner)
{
    setObjectName(QStringLiteral("FormSetupKolvane"));
    auto* lay = new QVBoxLayout(this);
    FReadError = new QLabel;
    FReadError->setObjectName(QStringLiteral("lblReadError"));
    FReadError->setStyleSheet(QStringLiteral("color: #b00000"));
    FReadError->setWordWrap(true);
    FReadError->hide();
    lay->addWidget(FReadError);
    FPages = new QTabWidget;
    lay->addWidget(FPages);

    // Every handler runs guarded and writes nothing while the form is being filled.
    const auto on = [this](auto fn) {
        return [this, fn](auto&&...) {
            qz::guarded(kContext, [&] {
                if (!FFilling)
                    fn();
            });
        };
    };

    {
        QWidget* page = addPage("tsDevice", qz::_("Geräteeinstellungen"));
        auto* v = new QVBoxLayout(page);
        auto* measure = new QGroupBox(qz::_("Messung"));
        auto* form = new QFormLayout(measure);
        cbSampleRate = new QComboBox;
        cbSampleRate->setObjectName(QStringLiteral("cbSampleRate"));
        qz::apps::fillLoggerRates(cbSampleRate);
        form->addRow(qz::_("Abtastrate (Hz)"), cbSampleRate);
        edDuration = new QSpinBox;
        edDuration->setObjectName(QStringLiteral("edDuration"));
        edDuration->setRange(0, 100000000);
        form->addRow(qz::_("Messdauer (s)"), edDuration);
        v->addWidget(measure);
        auto* supply = new QGroupBox(qz::_("Sensorversorgung"));
        cbSensorSupply = new QCheckBox(qz::_("Sensorversorgung einschalten"));
        cbSensorSupply->setObjectName(QStringLiteral("cbSensorSupply"));
        (new QVBoxLayout(supply))->addWidget(cbSensorSupply);
        v->addWidget(supply);
        v->addStretch();
        connect(cbSampleRate, &QComboBox::currentIndexChanged, this, on([this] {
            if (cbSampleRate->currentIndex() < 0)
                return;
            GetApp()->SetSampleRate(1.0 / qz::apps::loggerRateOf(cbSampleRate->currentText()));
            edited();
        }));
        connect(edDuration, &QSpinBox::valueChanged, this, on([this] {
            GetApp()->SetMeasurementDuration(edDuration->value());
            edited();
        }));
        connect(cbSensorSupply, &QCheckBox::toggled, this, on([this] {
            GetApp()->SetSensorSupply(cbSensorSupply->isChecked());
            edited();
        }));
    }
    {
        QWidget* page = addPage("tsChannels", qz::_("Kanäle"));
        lbChannels = new QListWidget;
        lbChannels->setObjectName(QStringLiteral("lbChannels"));
        (new QVBoxLayout(page))->addWidget(lbChannels);
    }
    {
        QWidget* page = addPage("tsCalculation", qz::_("Berechnungen"));
        FVirtual = new qz::apps::VirtualChannelPanel;
        FVirtual->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FVirtual);
    }
    addPage("tsOutput", qz::_("Signalausgabe"));
    addPage("tsStorage", qz::_("Speicherung"));
    setPageVisible("tsOutput", false);
    setPageVisible("tsStorage", false);
    {
        QWidget* page = addPage("tsTrigger", qz::_("Trigger"));
        auto* v = new QVBoxLayout(page);
        auto* group = new QGroupBox(qz::_("Start der Messung"));
        group->setObjectName(QStringLiteral("rgStartCondition"));
        auto* gv = new QVBoxLayout(group);
        rbStartPC = new QRadioButton(qz::_("Direkt starten am PC"));
        rbStartDevice = new QRadioButton(qz::_("Starten durch Tastendruck am Gerät"));
        auto* buttons = new QButtonGroup(group);
        buttons->addButton(rbStartPC, qzKolvane::smscPC);
        buttons->addButton(rbStartDevice, qzKolvane::smscDevice);
        gv->addWidget(rbStartPC);
        gv->addWidget(rbStartDevice);
        v->addWidget(group);
        v->addStretch();
        connect(buttons, &QButtonGroup::idToggled, this, [this, on](int id, bool checked) {
            if (checked)
                on([this, id] {
                    GetApp()->SetStartCondition(TNuvoKolvaneStartCondition(id));
                    edited();
                })();
        });
    }
    {
        QWidget* page = addPage("tsService", qz::_("Service"));
        auto* v = new QVBoxLayout(page);
        auto* warning = new QLabel(qz::_("Diese Funktionen bitte sehr vorsichtig verwenden!"));
        warning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
        v->addWidget(warning);
        Button1 = new QPushButton(qz::_("Firmware upload"));
        Button1->setObjectName(QStringLiteral("Button1"));
        auto* row = new QHBoxLayout;
        row->addWidget(Button1);
        row->addStretch();
        v->addLayout(row);
        v->addStretch();
        connect(Button1, &QPushButton::clicked, this, [this] { qz::guarded(kContext, [this] { FirmwareUpload(); }); });
    }
}

TNuvoKolvaneApp* TFormSetupKolvane::GetApp() const
{
    QObject* obj = App() ? App()->SettingsObject() : nullptr;
    auto* app = qobject_cast<TNuvoKolvaneApp*>(obj);
    if (!app)
        throw qz::Exception(
            qz::_("INTERN: App soll in TNuvoKolvaneApp gewandelt werden - aber App ist vom Typ %1!")
                .arg(obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil")));
    return app;
}

void TFormSetupKolvane::FillForm()
{
    TNuvoKolvaneApp* app = GetApp();
    FFilling = true;
    const auto done = qScopeGuard([this] { FFilling = false; });
    setWindowTitle(
        qz::_("Geräteeinstellungen Kolvane (%1)").arg(app->Device() ? app->Device()->DeviceName() : QString()));
    cbSampleRate->setCurrentIndex(qz::apps::loggerRateIndexFor(app->SampleRate()));
    edDuration->setValue(int(std::lround(std::clamp(app->MeasurementDuration(), 0.0, 1e8))));
    (app->StartCondition() == qzKolvane::smscDevice ? rbStartDevice : rbStartPC)->setChecked(true);
    cbSensorSupply->setChecked(app->SensorSupply());
    lbChannels->clear();
    for (int i = 0; i < app->Channels()->Count(); ++i)
        lbChannels->addItem(app->Channels()->Items(i)->Name());
    FVirtual->fill(app);
    Button1->setEnabled(app->Device() != nullptr);
    SetModified(false);
}

void TFormSetupKolvane::FirmwareUpload()
{
    TNuvoKolvaneApp* app = GetApp();
    if (!app->Device())
        return;
    const QString file
        = qz::prompts().openFileName(this, qz::_("Firmware Datei auswählen"), QString(), qz::_("Alle Dateien (*.*)"));
    if (file.isEmpty())
        return;
    bool ok = app->Connected() || app->Connect(false);
    if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        setEnabled(false);
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        ok = app->InstallFirmware(file);
    }
    if (ok)
        qz::prompts().information(this, qz::_("Update erfolgreich. Gerät wird automatisch neu gestartet"));
    else
        qz::prompts().error(this, qz::_("Update nicht erfolgreich!"));
}
