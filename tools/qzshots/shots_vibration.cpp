// The DIN 4150 vibration monitor's settings form, one picture per page, and the analog logger's
// form with its shown pages (offline apps with fixture settings).

#include "qzShots.h"

#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoDIN4150App.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/vrkFormSetupDIN4150Settings.h"
#include "qz/qzApps/gui/vrkFormSetupNuvoAnaLogSettings.h"

#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fills the parts that both apps offer under the same names; a template lets it work on either
// without a common base type.
template <typename App> void fillChannels(App* app)
{
    const char* const names[] = { "Fundament X", "Fundament Y", "Fundament Z", "Decke X", "Decke Y", "Decke Z",
        "Gleis links", "Gleis rechts" };
    // The limit of 8 is the size of names. An app with fewer channels has just those filled.
    for (int i = 0; i < app->Channels()->Count() && i < 8; ++i) {
        auto* ch = app->Channel(i);
        ch->SetName(QString::fromUtf8(names[i]));
        ch->SetyUnit(QStringLiteral("mm/s"));
        // Gives every channel a different value, from 0.002 for the first to 0.016 for the eighth.
        ch->SetTaraValue(0.002 * (i + 1));
        // Only the first three channels, the Fundament ones, are traced and may trigger, so the
        // tables show both states.
        ch->SetTraceEvent(i < 3);
        ch->SetTriggerEnable(i < 3);
        ch->SetTriggerLevel(2.5);
    }
    auto* event = app->FileEvent();
    event->SetEnable(true);
    event->SetQuota_pc(60);
    event->SetDirMask(QStringLiteral("/data/ereignis/%Y%m"));
    event->SetFileMask(QStringLiteral("ereignis_%d_%H%M%S.ylf"));
    // Fits the two masks above for 18.12.2026 09:15:00: %Y%m gives 202612 and %d_%H%M%S gives
    // 18_091500. Change masks and path together.
    event->SetLastFile(QStringLiteral("/data/ereignis/202612/ereignis_18_091500.ylf"));
    event->SetNumActive(2);
    event->SetNumStop(1);
    event->SetTPreRec(2);
    event->SetTPostRec(5);
}

template <typename Form> void show(Form* form, const char* page)
{
    // Pages are found by object name, so a renamed tab in the form needs the same change in the
    // shots. The word template is required because the type of form depends on the template
    // parameter.
    form->Pages()->setCurrentWidget(form->Pages()->template findChild<QWidget*>(QString::fromLatin1(page)));
    if (QLatin1String(page) == QLatin1String("tsChannels"))
        form->ChannelTable()->setCurrentCell(1, 1);
}

// Builds a complete form for one page. The form and the app are both children of host, so
// returning host hands over everything and keeps the app alive as long as the form that refers to
// it.
std::unique_ptr<QWidget> dinShot(const char* page)
{
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupDIN4150(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new TNuvoDIN4150App(host.get());
    fillChannels(app);
    app->SetCorePreset(qzVibration::cpRAILWAY);
    app->SetTimebaseSync(qzVibration::tbGPS);
    app->FileHistory()->SetEnable(true);
    // Together with the 60 percent for events from fillChannels this makes 100.
    app->FileHistory()->SetQuota_pc(40);
    TNuvoDIN4150EmailConfig* mail = app->MailConfig();
    mail->SetEnable(true);
    mail->SetServer(QStringLiteral("smtp.example.invalid"));
    mail->SetPort(587);
    mail->SetSecurity(qzVibration::mssTLS);
    mail->SetUser(QStringLiteral("messstelle"));
    mail->SetPassword(QStringLiteral("Geheim-42"));
    mail->SetMailFrom(QStringLiteral("messstelle@example.invalid"));
    mail->SetMailTo(QStringLiteral("bauleitung@example.invalid"));
    mail->SetMailSubject(QStringLiteral("Erschütterung Baustelle Nord"));
    mail->SetOptions({ QStringLiteral("SMTP"), QStringLiteral("VPEER") });
    app->CloudService(0)->SetServerAddr(QStringLiteral("https://daten.example.invalid/api"));
    app->CloudService(0)->SetActivated(true);
    app->CloudService(0)->SetStatus(QStringLiteral("OK"));
    app->CloudService(0)->SetLifeInterval(15);
    // The app is fully set up by now, because FillForm takes over the values as they stand at that
    // moment. The form must know its app before it is filled.
    form->SetApp(app);
    form->BeforeShow();
    form->FillForm();
    // The positioning values are put in after FillForm so that filling cannot replace them. The
    // table needs at least four rows already, as setItem does not add any; it takes ownership of
    // the items.
    if (QLatin1String(page) == QLatin1String("tsDiagnose")) {
        const char* const rows[] = { "48.137200,11.575500,519.0", "2026-12-18 09:15:00", "9", "1.1" };
        for (int i = 0; i < 4; ++i)
            form->Gps()->table()->setItem(i, 0, new QTableWidgetItem(QString::fromLatin1(rows[i])));
    }
    show(form, page);
    return host;
}

// Follows the same order as dinShot: build, set the app's values, attach, fill, then choose the
// page.
std::unique_ptr<QWidget> analogShot(const char* page)
{
    auto host = std::make_unique<QWidget>();
    auto* form = new TFormSetupNuvoAnalog(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new TNuvoAnalogApp(host.get());
    fillChannels(app);
    app->UDPConf()->SetActive(true);
    app->UDPConf()->SetIPAddress(QStringLiteral("127.0.0.1"));
    app->UDPConf()->SetPortNr(32017);
    form->SetApp(app);
    form->BeforeShow();
    form->FillForm();
    show(form, page);
    return host;
}

} // namespace

// Each shot builds a form and app of its own, so no state passes from one page to the next.
QZ_SHOT(din4150_device, QSize(1000, 620))
{
    return dinShot("tsDevice");
}
QZ_SHOT(din4150_channels, QSize(1000, 620))
{
    return dinShot("tsChannels");
}
QZ_SHOT(din4150_trigger, QSize(1000, 620))
{
    return dinShot("tsTrigger");
}
QZ_SHOT(din4150_mail, QSize(1000, 620))
{
    return dinShot("tsMail");
}
QZ_SHOT(din4150_internet, QSize(1000, 620))
{
    return dinShot("tsInternet");
}
QZ_SHOT(din4150_diagnose, QSize(1000, 620))
{
    return dinShot("tsDiagnose");
}
QZ_SHOT(analog_channels, QSize(1000, 620))
{
    return analogShot("tsChannels");
}
QZ_SHOT(analog_trigger, QSize(1000, 620))
{
    return analogShot("tsTrigger");
}
// The page for which analogShot sets the UDP target.
QZ_SHOT(analog_udp, QSize(1000, 620))
{
    return analogShot("tsUdp");
}
