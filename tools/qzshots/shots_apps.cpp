// The seismic logger settings form of main versions 9 and later, one picture per page (an offline
// app of main version 14 with fixture settings and a script run), and the peak-level dialog.

#include "qzShots.h"

#include "qz/qzApps/core/qzNuvoDezOdiApp.h"
#include "qz/qzApps/core/qzNuvoDezOdiApp9.h"
#include "qz/qzApps/core/qzNuvoDezOdiChannel.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzVirtualChannelsPage.h"
#include "qz/qzApps/gui/vrkFormDlgPeakLevel.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettings.h"
#include "qz/qzApps/gui/vrkFormSetupDezOdiSettingsV9.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesVirtualChannels.h"

#include <Qsci/qsciscintilla.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Nord and Ost are names that formShot() gives to the first two channels. The outputs 5 to 8
// follow on from the four analog inputs.
const char* const kScript = "// Schwinggeschwindigkeit und Ereignisse\n"
                            "v = COPY(\"FAST\", Nord, 5)\n"
                            "d = DIFF(\"FAST\", Nord, 6)\n"
                            "r = STAMLTA(\"SLOW\", Ost, 7, 0.5, 10)\n"
                            "i = INT(\"SLOW\", Ost, 8)\n";

// The form over an app it owns (the app goes after the form).
std::unique_ptr<QWidget> formShot(const char* pageName, int version = 14)
{
    auto host = std::make_unique<QWidget>();
    // A QObject deletes its children in the order they were added, so the form has to be created
    // before the app it shows.
    auto* form = new TFormSetupDezodiV9(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    // Any version other than 9 gives the version 14 app.
    TNuvoDezOdiApp9* app = version == 9 ? new TNuvoDezOdiApp9(host.get()) : new TNuvoDezOdiApp14(host.get());
    // The cloud service gets its fixture values for version 9 alone. The entry is used without
    // being added, so the app must already hold one.
    if (version == 9) {
        app->CloudServices()->Items(0)->SetServerAddr(QStringLiteral("https://daten.example.invalid/api"));
        app->CloudServices()->Items(0)->SetActivated(true);
        app->CloudServices()->Items(0)->SetStatus(QStringLiteral("OK"));
    }
    app->SetAnalogInputCount(4);
    // Both loops over these names index channels 0 to 3, so the app must have at least four. The
    // texts are read as UTF-8 because of the umlaut.
    const char* const names[] = { "Nord", "Ost", "Süd", "West" };
    for (int i = 0; i < 4; ++i) {
        app->Channels()->Items(i)->SetName(QString::fromUtf8(names[i]));
        app->Channels()->Items(i)->SetyUnit(QStringLiteral("mm/s"));
        // The tara values run from 0.01 for the first channel to 0.04 for the fourth; a channel of
        // another type keeps its own.
        if (auto* ch = qobject_cast<TNuvoDezOdiChannel*>(app->Channels()->Items(i)))
            ch->SetTaraValue(0.01 * (i + 1));
    }
    // Each list gets one trigger on source 1, with level 2.5 in the fast list and 0.8 in the slow
    // one.
    for (TNuvoDezOdiTriggers* list : { app->TriggerFast(), app->TriggerSlow() }) {
        TNuvoDezOdiTrigger* t = list->Add();
        t->SetSource(1);
        t->SetLevel(list == app->TriggerFast() ? 2.5 : 0.8);
        t->SetHysteresis(0.2);
        t->SetDigitalOut(1);
    }
    app->MeasurementFile1()->Add()->SetRate(QStringLiteral("FAST"));
    app->MeasurementFile2()->Add()->SetRate(QStringLiteral("SLOW"));
    app->SetConfigDescription(QStringLiteral("Messstelle Brücke Nord, Sensor 3-achsig"));
    app->SetConfigChangedDate(QStringLiteral("2024-05-01 10:00"));
    app->SetScriptText(QString::fromUtf8(kScript));
    // Needs the script text and the channel names set above. The result of the run is dropped, as
    // the picture is wanted either way.
    app->RegisterScriptVariables();
    (void)app->RunScript();
    // The cast gives null for the version 9 app, which skips the Seedlink fixture.
    if (auto* app14 = qobject_cast<TNuvoDezOdiApp14*>(app)) {
        TNuvoDezOdiSeedlinkSettings* seed = app14->SeedlinkSettings();
        seed->SetEnabled(true);
        seed->SetFrequency(qzApps::slMID);
        seed->SetScaleFactor(1.5e-6);
        seed->SetGnsChannelName(QStringLiteral("HHZ"));
        seed->ChannelNames().insert(1, QStringLiteral("HHN"));
        seed->ChannelNames().insert(2, QStringLiteral("HHE"));
        seed->SetConfigIniStr(QString::fromUtf8("[seedlink]\nstation=ÜB01\nnetwork=XX\nport=18000\n"));
    }
    // The app is complete by now, so the form fills its fields from the finished fixture.
    form->SetApp(app);
    form->BeforeShow();
    form->FillForm();
    // pageName must be the object name of a page in this form, since the pointer is used directly
    // from here on.
    QWidget* page = form->Pages()->findChild<QWidget*>(QString::fromLatin1(pageName));
    // The pages the user never sees are shown for the picture.
    form->Pages()->setTabVisible(form->Pages()->indexOf(page), true);
    form->Pages()->setCurrentWidget(page);
    // Selects the second channel's row, so that the picture shows a current cell.
    if (page->objectName() == QLatin1String("tsChannels"))
        form->ChannelTable()->setCurrentCell(1, 1);
    // The test run comes first, then the first function of the second group is selected; the tree
    // needs at least two groups.
    if (page->objectName() == QLatin1String("tsScript")) {
        form->TestScript();
        form->FunctionTree()->setCurrentItem(form->FunctionTree()->topLevelItem(1)->child(0));
    }
    if (page->objectName() == QLatin1String("tsTara"))
        form->Tara()->list()->setCurrentRow(1);
    return host;
}

// The form of main versions 1 to 7 over an offline app of main version 7 (version 5 for the
// cloud-service list, whose page the later versions keep).
std::unique_ptr<QWidget> oldFormShot(const char* page, int version = 7)
{
    // Built like formShot(): the host owns the form and the app, and the form comes first so that
    // it is deleted first.
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupDezodi(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    // Any version other than 7 gives the version 5 app.
    TNuvoDezOdiApp5* app = version == 7 ? new TNuvoDezOdiApp7(host.get()) : new TNuvoDezOdiApp5(host.get());
    const char* const names[] = { "Nord", "Ost", "Süd", "West" };
    for (int i = 0; i < 4; ++i) {
        app->Channels()->Items(i)->SetName(QString::fromUtf8(names[i]));
        app->Channels()->Items(i)->SetyUnit(QStringLiteral("mm/s"));
    }
    app->SetSampleRate(1000);
    // Gives two different rows: source 1 with level 1.5 and source 2 with level 2.5.
    for (int k = 0; k < 2; ++k) {
        TNuvoDezOdiTrigger* t = app->Trigger()->Add();
        t->SetSource(k + 1);
        t->SetLevel(1.5 + k);
        t->SetCoupling(qzApps::sglcRMSAC);
    }
    app->CloudServices()->Items(0)->SetServerAddr(QStringLiteral("https://daten.example.invalid/api"));
    app->CloudServices()->Items(0)->SetActivated(true);
    // For version 5 the cast is null, so that app gets no math functions, measurement files or
    // configuration texts.
    if (auto* app7 = qobject_cast<TNuvoDezOdiApp7*>(app)) {
        app7->SetAnalogInputCount(4);
        // The two functions take inputs 1 and 2 and write to 5 and 6, the first numbers after the
        // four analog inputs. The second also fills all three parameters, so the table shows them
        // in use.
        TNuvoDezOdiMathFunction* f = app7->MathMatrix()->Add();
        f->SetInputIndex(1);
        f->SetOperation(qzApps::DIFF);
        f->SetOutputIndex(5);
        f->SetOutputName(QStringLiteral("a"));
        f->SetOutputUnit(QStringLiteral("mm/s/s"));
        TNuvoDezOdiMathFunction* bp = app7->MathMatrix()->Add();
        bp->SetInputIndex(2);
        bp->SetOperation(qzApps::BP);
        bp->SetParameter1(QStringLiteral("4"));
        bp->SetParameter2(QStringLiteral("5"));
        bp->SetParameter3(QStringLiteral("2"));
        bp->SetOutputIndex(6);
        bp->SetOutputName(QStringLiteral("b"));
        bp->SetOutputUnit(QStringLiteral("mm/s"));
        app7->MeasurementFile1()->Add()->SetRate(QStringLiteral("MATRIX"));
        // Left with its defaults, beside the first file with its rate set.
        app7->MeasurementFile2()->Add();
        app7->SetConfigDescription(QStringLiteral("Messstelle Brücke Nord"));
        app7->SetConfigChangedDate(QStringLiteral("2024-05-01 10:00"));
    }
    form->SetApp(app);
    form->BeforeShow();
    form->FillForm();
    QWidget* shown = form->Pages()->findChild<QWidget*>(QString::fromLatin1(page));
    // The offline settings and the design pages, shown for the picture.
    form->Pages()->setTabVisible(form->Pages()->indexOf(shown), true);
    form->Pages()->setCurrentWidget(shown);
    // This page starts without a channel, so one is added through the page and then looked up in
    // the app as item 0.
    if (shown->objectName() == QLatin1String("tsVirtual")) {
        qz::apps::VirtualChannelsPage* vp = form->VirtualChannels();
        vp->addChannel();
        auto* vc = qobject_cast<TNuvoVirtualChannel*>(app->VirtualChannels()->Items(0));
        // The calculation type is set before Params() is asked for, and the cast below skips the
        // input channel if the parameters are of another kind.
        vc->SetCalculationType(qzDevices::svtButterworthLowpass);
        vc->SetyUnit(QStringLiteral("mm/s"));
        if (auto* params = qobject_cast<TNuvoSingleChannelCalcParams*>(vc->Params()))
            params->SetInputChannel(QStringLiteral("Nord"));
        // The channel was changed behind the page's back, so the page is filled again; the row is
        // selected afterwards, when the list is final.
        vp->fill(app);
        vp->list()->setCurrentRow(0);
    }
    if (shown->objectName() == QLatin1String("tsMath"))
        form->MathTable()->setCurrentCell(1, 1);
    return host;
}

} // namespace

// The macro registers the shot during static initialisation, and its name also becomes the name of
// the picture file.
QZ_SHOT(seismic_old_device, QSize(1000, 560))
{
    return oldFormShot("tsDevice");
}
QZ_SHOT(seismic_old_channels, QSize(1000, 560))
{
    return oldFormShot("tsChannels");
}
// Version 5 shows the two triggers without the math functions that the version 7 app would carry.
QZ_SHOT(seismic_old_trigger, QSize(1000, 560))
{
    return oldFormShot("tsTrigger", 5);
}
QZ_SHOT(seismic_old_storage, QSize(1000, 560))
{
    return oldFormShot("tsStorage", 5);
}
QZ_SHOT(seismic_old_internet, QSize(1000, 560))
{
    return oldFormShot("tsInternet", 5);
}
QZ_SHOT(seismic_old_math, QSize(1000, 560))
{
    return oldFormShot("tsMath");
}
QZ_SHOT(seismic_old_files, QSize(1000, 560))
{
    return oldFormShot("tsFiles");
}
QZ_SHOT(seismic_old_ios, QSize(1000, 560))
{
    return oldFormShot("tsIOs");
}
QZ_SHOT(seismic_old_tara, QSize(1000, 560))
{
    return oldFormShot("tsTara");
}
QZ_SHOT(seismic_old_configinfo, QSize(1000, 560))
{
    return oldFormShot("tsConfigInfo");
}

QZ_SHOT(seismic_v9_channels, QSize(1000, 640))
{
    return formShot("tsChannels");
}
// Version 9 is needed here, because formShot() fills the cloud service for no other version.
QZ_SHOT(seismic_v9_internet, QSize(1000, 640))
{
    return formShot("tsInternet", 9);
}

// The diagnosis widget stands alone, without a form or an app; its readings are fixed texts.
QZ_SHOT(seismic_v9_diagnosis, QSize(700, 260))
{
    auto gps = std::make_unique<qz::apps::GpsDiagnosis>();
    const char* const rows[] = { "52.5200,13.4050,34.0", "2024-05-01 10:00:00", "9", "HDOP 0.9, 3D fix" };
    // The table takes ownership of each item. Row i must already exist, since setItem() does not
    // add rows.
    for (int i = 0; i < 4; ++i)
        gps->table()->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(rows[i])));
    return gps;
}
QZ_SHOT(seismic_v9_trigger, QSize(1000, 640))
{
    return formShot("tsTrigger");
}
// This page name makes formShot() run the script test as well before the picture is taken.
QZ_SHOT(seismic_v9_script, QSize(1000, 640))
{
    return formShot("tsScript");
}
QZ_SHOT(seismic_v9_calculation, QSize(1000, 640))
{
    return formShot("tsCalculation");
}
QZ_SHOT(seismic_v9_files, QSize(1000, 640))
{
    return formShot("tsFiles");
}
QZ_SHOT(seismic_v9_ios, QSize(1000, 640))
{
    return formShot("tsIOs");
}
QZ_SHOT(seismic_v9_tara, QSize(1000, 640))
{
    return formShot("tsTara");
}
// Relies on the default version 14, the one whose app gets the Seedlink settings.
QZ_SHOT(seismic_v9_seedlink, QSize(1000, 640))
{
    return formShot("tsSeedlink");
}
QZ_SHOT(seismic_v9_configinfo, QSize(1000, 640))
{
    return formShot("tsConfigInfo");
}

QZ_SHOT(seismic_v9_device, QSize(1000, 640))
{
    return formShot("tsDevice");
}
QZ_SHOT(seismic_v9_storage, QSize(1000, 640))
{
    return formShot("tsStorage");
}
QZ_SHOT(seismic_v9_storage_proposal, QSize(1000, 640))
{
    return formShot("tsStorageProposal");
}
QZ_SHOT(seismic_v9_storage_settings, QSize(1000, 640))
{
    return formShot("tsStorageSettings");
}
// This page name triggers the extra step in oldFormShot() that creates a virtual channel.
QZ_SHOT(seismic_old_virtual, QSize(1000, 560))
{
    return oldFormShot("tsVirtual");
}
QZ_SHOT(seismic_old_storage_proposal, QSize(1000, 560))
{
    return oldFormShot("tsStorageProposal");
}

QZ_SHOT(seismic_peak_level, QSize(520, 380))
{
    auto host = std::make_unique<QWidget>();
    auto* app = new TNuvoDezOdiApp6(host.get());
    auto* dlg = new TFormDlgPeakLevel(app, host.get());
    // A dialog is a window of its own by default; as a plain widget it can sit inside the host's
    // layout.
    dlg->setWindowFlags(Qt::Widget);
    (new QVBoxLayout(host.get()))->addWidget(dlg);
    dlg->Duration()->setValue(10);
    // The log is preset text in place of a measurement, and is read as UTF-8 because of its
    // umlauts.
    dlg->Memo()->setPlainText(QString::fromUtf8("Starte Peak Messung für Trigger 1:\nErgebnis für Trigger 1: 2.481\n"
                                                "Starte Peak Messung für Trigger 2:\nErgebnis für Trigger 2: 0.774"));
    return host;
}
