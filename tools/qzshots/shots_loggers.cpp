// The settings pages of the Kolvane logger, the drives logger and the valve monitoring, over
// offline apps with fixture settings, one picture per page that shows something.

#include "qzShots.h"

#include "qz/qzApps/core/qzNuvoKolvaneApp.h"
#include "qz/qzApps/core/qzNuvoWendalVmsApp.h"
#include "qz/qzApps/core/qzNuvoZaveriDavApp.h"
#include "qz/qzApps/core/qzWendalTorqueFile.h"
#include "qz/qzApps/gui/qzLoggerFormParts.h"
#include "qz/qzApps/gui/vrkFormSetupKolvaneSettings.h"
#include "qz/qzApps/gui/vrkFormSetupWendalVmsSettings.h"
#include "qz/qzApps/gui/vrkFormSetupZaveridavSettings.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A computed channel: a low pass over the first input.
void addLowPass(TNuvoApp* app)
{
    // The collection returns a more general type, so the new entry is cast; the result is used
    // unchecked and must be a TNuvoVirtualChannel.
    auto* vc = qobject_cast<TNuvoVirtualChannel*>(app->VirtualChannels()->Add());
    vc->SetName(QStringLiteral("Tiefpass Kanal1"));
    // Set before Params() is asked for, as the parameters depend on the type of calculation. If
    // they are not of the single-channel kind, the channel is left without an input.
    vc->SetCalculationType(qzDevices::svtButterworthLowpass);
    if (auto* p = qobject_cast<TNuvoSingleChannelCalcParams*>(vc->Params()))
        p->SetInputChannel(app->Channels()->Items(0)->Name());
}

// Finds the page by its object name, at any depth below the tab widget. An unknown name gives null
// and leaves the current page in front, so a misspelt name shows up only as a wrong picture.
void choosePage(QTabWidget* pages, const char* name)
{
    pages->setCurrentWidget(pages->findChild<QWidget*>(QString::fromLatin1(name)));
}

// The form and the app are both children of host, so the returned pointer owns everything.
std::unique_ptr<QWidget> kolvaneShot(const char* page)
{
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupKolvane(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new TNuvoKolvaneApp2(host.get());
    app->SetSampleRate(0.0005);
    app->SetMeasurementDuration(30);
    app->SetSensorSupply(true);
    addLowPass(app);
    // The app is fully set up before the form gets it, because FillForm() copies the settings into
    // the fields once.
    form->SetApp(app);
    form->FillForm();
    choosePage(form->Pages(), page);
    // Row 0 is the low pass added above; the list has entries only after FillForm().
    form->VirtualChannels()->list()->setCurrentRow(0);
    return host;
}

std::unique_ptr<QWidget> drivesShot(const char* page)
{
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupZaveridav(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new TNuvoZaveriDavApp(host.get());
    // A new app already has its channels, so they are renamed and not added. The second one keeps
    // its default unit.
    app->Channels()->Items(0)->SetName(QStringLiteral("Strom"));
    app->Channels()->Items(0)->SetyUnit(QStringLiteral("A"));
    app->Channels()->Items(1)->SetName(QStringLiteral("Spannung"));
    app->SetStartCondition(qzZaveriDav::smscDevice);
    // Must follow the renaming: the input is stored by name, here "Strom", and would otherwise
    // refer to the old one.
    addLowPass(app);
    form->SetApp(app);
    form->FillForm();
    choosePage(form->Pages(), page);
    form->ChannelPanel()->list()->setCurrentRow(0);
    form->VirtualChannels()->list()->setCurrentRow(0);
    return host;
}

std::unique_ptr<QWidget> valveShot(const char* page)
{
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupWendalVms(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new TNuvoWendalVmsApp(host.get());
    // The values from here to the torque limits all differ, so a field that shows its neighbour's
    // value can be spotted in the picture.
    app->SetVALPretrigger(1.5);
    app->SetVALPOsttrigger(2.5);
    app->SetALMPRetrigger(3);
    app->SetALMPOsttrigger(4);
    app->SetTQSTime(0.2);
    app->SetTQETime(0.3);
    app->SetSNPTime(0.4);
    app->SetTQCLimit(85.5);
    app->SetTQOLimit(80);
    // Names are counted from 1 while the index starts at 0, so the first channel is "Antrieb 1".
    for (int i = 0; i < app->Channels()->Count(); ++i) {
        app->Channels()->Items(i)->SetName(QStringLiteral("Antrieb %1").arg(i + 1));
        app->Channels()->Items(i)->SetyUnit(QStringLiteral("Nm"));
    }
    form->SetApp(app);
    form->FillForm();
    // The text is parsed from memory and no file is read. Columns are split by semicolons because
    // the numbers have decimal commas, as in 12,5. The rows cover two valves and both directions.
    form->ShowEventFile(
        ParseWendalTorqueFile("Zeit;Ventil;Richtung;Anlaufmoment;Endmoment;Schnappschuss\n"
                              "2026-03-01 08:00:12;V1;AUF;12,5;3,4;7,9\n2026-03-01 09:30:40;V1;ZU;11,0;2,0;6,8\n"
                              "2026-03-01 14:05:03;V2;AUF;13,1;3,9;8,2\n"));
    choosePage(form->Pages(), page);
    form->ChannelPanel()->list()->setCurrentRow(0);
    return host;
}

} // namespace

QZ_SHOT(kolvane_device, QSize(900, 560))
{
    // Such names are the object names of the form's pages; when a page is renamed in the form, the
    // name here has to follow.
    return kolvaneShot("tsDevice");
}
QZ_SHOT(kolvane_channels, QSize(900, 560))
{
    return kolvaneShot("tsChannels");
}
QZ_SHOT(kolvane_calculation, QSize(900, 560))
{
    return kolvaneShot("tsCalculation");
}
QZ_SHOT(kolvane_trigger, QSize(900, 560))
{
    return kolvaneShot("tsTrigger");
}
QZ_SHOT(kolvane_service, QSize(900, 560))
{
    return kolvaneShot("tsService");
}
QZ_SHOT(drives_device, QSize(900, 560))
{
    return drivesShot("tsDevice");
}
QZ_SHOT(drives_channels, QSize(900, 560))
{
    return drivesShot("tsChannels");
}
QZ_SHOT(drives_calculation, QSize(900, 560))
{
    return drivesShot("tsCalculation");
}
QZ_SHOT(drives_trigger, QSize(900, 560))
{
    return drivesShot("tsTrigger");
}
QZ_SHOT(valve_channels, QSize(900, 560))
{
    return valveShot("tsChannels");
}
QZ_SHOT(valve_settings, QSize(900, 620))
{
    return valveShot("tsValve");
}
QZ_SHOT(valve_events, QSize(900, 560))
{
    // This page shows the three rows handed to ShowEventFile(), so it needs no settings of the
    // app.
    return valveShot("tsEvents");
}
