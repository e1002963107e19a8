/*
 * Shows the logger's rate, record time, start condition and sensor supply and takes them back on
 * apply. FillForm stores what it displayed in the FFilled members; ReadForm compares the widgets
 * with these, calls the app's setters for differences only, and then makes the current values the
 * new baseline. WriteConfig runs ReadForm before the base class's write. The channel and
 * computed-channel panels are handed the app directly and take no part in this comparison.
 */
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
    addPagesWithReadError();
    // A change of the shown values marks the page; ReadForm takes them back.
    const auto mark = [this](auto&&...) { edited(); };

    {
        const auto c = qz::apps::addLoggerDeviceControls(addPage("tsDevice", qz::_("Geräteeinstellungen")));
        FSampleRate = c.sampleRate;
        FDuration = c.duration;
        FSensorSupply = c.sensorSupply;
        // The signals connected to this handler carry an int or a bool; the handler accepts either
        // and ignores it, because ReadForm reads the widgets itself.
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
        FVirtual = new qz::apps::VirtualChannelsPage;
        v->addWidget(FVirtual, 1);
    }
    addPage("tsOutput", qz::_("Signalausgabe"));
    addPage("tsStorage", qz::_("Speicherung"));
    {
        const auto c = qz::apps::addStartConditionControls(addPage("tsTrigger", qz::_("Trigger")));
        FStartPC = c.startPC;
        FStartDevice = c.startDevice;
        // One connection covers both choices, provided the two radio buttons exclude each other:
        // selecting either one then toggles this button.
        connect(FStartDevice, &QRadioButton::toggled, this, mark);
    }
    FFirmware = qz::apps::addFirmwareControls(addPage("tsService", qz::_("Service")));
}

TNuvoZaveriDavApp* TFormSetupZaveridav::GetApp() const
{
    return appAs<TNuvoZaveriDavApp>();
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
    // Clamping comes before rounding so the result fits an int: -5 gives 0, 12.6 gives 13, 3e9
    // gives 100000000. The rounded number is the baseline, so an app value of 12.6 shown as 13
    // stays 12.6 unless the user changes it.
    FFilledDuration = int(std::lround(std::clamp(app->MeasurementDuration(), 0.0, 1e8)));
    FDuration->setValue(FFilledDuration);
    // Any condition other than smscDevice is shown as the PC choice.
    FFilledDevice = app->StartCondition() == qzZaveriDav::smscDevice;
    (FFilledDevice ? FStartDevice : FStartPC)->setChecked(true);
    FFilledSupply = app->SensorSupply();
    FSensorSupply->setChecked(FFilledSupply);
    FChannels->fill(app);
    FVirtual->fill(app);
    // Setting the widgets above can fire the mark handler, so the modified state is cleared at the
    // end.
    SetModified(false);
}

void TFormSetupZaveridav::ReadForm()
{
    TNuvoZaveriDavApp* app = GetApp();
    const int rate = FSampleRate->currentIndex();
    // Index -1 means nothing is selected and leaves the app's rate alone. The setter receives the
    // reciprocal: a rate of 50 is passed as 0.02.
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
    // Without a new baseline, changing 10 to 20, applying, and going back to 10 would look
    // unchanged against the old 10, and the app would stay at 20.
    FFilledDuration = FDuration->value();
    FFilledDevice = device;
    FFilledSupply = FSensorSupply->isChecked();
}

bool TFormSetupZaveridav::WriteConfig()
{
    // ReadForm returns nothing, so the result reported to the caller is the base class's alone.
    ReadForm();
    return TSeismicSettingsForm::WriteConfig();
}
