/*
 * Builds the tab pages and ties each control to the app in both directions. A user edit passes
 * through a wrapped handler that writes the app and then calls edited(); FillForm goes the other
 * way, copying the app into the controls with FFilling set so that the handlers stay quiet. The
 * firmware upload stands apart from this: it works on the device directly and changes no setting.
 */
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
    addPagesWithReadError();

    // Every handler runs guarded and writes nothing while the form is being filled.
    const auto on = [this](auto fn) { return userEditSlot(kContext, fn); };

    {
        const auto c = qz::apps::addLoggerDeviceControls(addPage("tsDevice", qz::_("Geräteeinstellungen")));
        cbSampleRate = c.sampleRate;
        edDuration = c.duration;
        cbSensorSupply = c.sensorSupply;
        connect(cbSampleRate, &QComboBox::currentIndexChanged, this, on([this] {
            // A box without a selection reports index -1 and has an empty text, which must not
            // reach the division below.
            if (cbSampleRate->currentIndex() < 0)
                return;
            // The app takes the reciprocal of the listed rate: a rate of 200 is passed on as
            // 0.005.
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
        FVirtual = new qz::apps::VirtualChannelsPage;
        // The page is no direct signal source here; it reports its edits through this callback,
        // which only marks the form.
        FVirtual->OnEdited = [this] { edited(); };
        (new QVBoxLayout(page))->addWidget(FVirtual);
    }
    addPage("tsOutput", qz::_("Signalausgabe"));
    addPage("tsStorage", qz::_("Speicherung"));
    // Both pages are created without controls and kept hidden.
    setPageVisible("tsOutput", false);
    setPageVisible("tsStorage", false);
    {
        const auto c = qz::apps::addStartConditionControls(addPage("tsTrigger", qz::_("Trigger")));
        rbStartPC = c.startPC;
        rbStartDevice = c.startDevice;
        auto* buttons = new QButtonGroup(c.group);
        // The enum values serve as button ids, so the handler can cast the id straight back to the
        // start condition.
        buttons->addButton(rbStartPC, qzKolvane::smscPC);
        buttons->addButton(rbStartDevice, qzKolvane::smscDevice);
        // A switch emits this twice, once for the button going off and once for the one going on.
        // Only the latter is handled, which gives one write per switch. on() merely returns a
        // handler, hence the call right behind it.
        connect(buttons, &QButtonGroup::idToggled, this, [this, on](int id, bool checked) {
            if (checked)
                on([this, id] {
                    GetApp()->SetStartCondition(TNuvoKolvaneStartCondition(id));
                    edited();
                })();
        });
    }
    {
        Button1 = qz::apps::addFirmwareControls(addPage("tsService", qz::_("Service")));
        connect(Button1, &QPushButton::clicked, this, [this] { qz::guarded(kContext, [this] { FirmwareUpload(); }); });
    }
}

TNuvoKolvaneApp* TFormSetupKolvane::GetApp() const
{
    return appAs<TNuvoKolvaneApp>();
}

void TFormSetupKolvane::FillForm()
{
    TNuvoKolvaneApp* app = GetApp();
    FFilling = true;
    // Clears the flag on every way out, also when a read below raises; otherwise later user edits
    // would be ignored.
    const auto done = qScopeGuard([this] { FFilling = false; });
    setWindowTitle(
        qz::_("Geräteeinstellungen Kolvane (%1)").arg(app->Device() ? app->Device()->DeviceName() : QString()));
    cbSampleRate->setCurrentIndex(qz::apps::loggerRateIndexFor(app->SampleRate()));
    // Clamping comes before the conversion so that the value fits an int: 2.6 gives 3, -5 gives 0,
    // and anything larger ends at 100000000.
    edDuration->setValue(int(std::lround(std::clamp(app->MeasurementDuration(), 0.0, 1e8))));
    (app->StartCondition() == qzKolvane::smscDevice ? rbStartDevice : rbStartPC)->setChecked(true);
    cbSensorSupply->setChecked(app->SensorSupply());
    lbChannels->clear();
    for (int i = 0; i < app->Channels()->Count(); ++i)
        lbChannels->addItem(app->Channels()->Items(i)->Name());
    FVirtual->fill(app);
    Button1->setEnabled(app->Device() != nullptr);
    // Has to follow the filling, so that the form starts out unmodified.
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
    // Connects only if there is no connection yet; one opened here is not closed again by this
    // method.
    bool ok = app->Connected() || app->Connect(false);
    if (ok) {
        // The two guards unwind in reverse order at the end of this block, also on a raise: the
        // form is enabled first, then the cursor restored. Both happen before a message box opens.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        setEnabled(false);
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        ok = app->InstallFirmware(file);
    }
    // A failed connection and a failed installation end in the same error message.
    if (ok)
        qz::prompts().information(this, qz::_("Update erfolgreich. Gerät wird automatisch neu gestartet"));
    else
        qz::prompts().error(this, qz::_("Update nicht erfolgreich!"));
}
