// The generic script page (over a script app, and as the page of a SENT monitor app with its
// configuration loaded) and the traffic light form, one picture per page shown.

#include "qzShots.h"

#include "base/qzUtils.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/gui/vrkFormSetupGenericLogSettings.h"
#include "qz/qzApps/gui/vrkFormSetupTrafficLightSettings.h"

#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the owner and also passes out the plain pointer, which is needed as parent for the form
// and app. It stays valid when the unique_ptr is moved, for as long as the widget lives.
std::unique_ptr<QWidget> host(QWidget*& layoutParent)
{
    auto h = std::make_unique<QWidget>();
    layoutParent = h.get();
    return h;
}

// Shared by the three traffic light shots; page 0 is the device, 1 the channels and 2 the light.
// Form and app get the host as parent, so returning the host is enough to keep them together.
std::unique_ptr<QWidget> trafficLightShot(int page)
{
    QWidget* parent = nullptr;
    auto h = host(parent);
    auto* form = new TFormSetupTrafficLight(parent);
    (new QVBoxLayout(parent))->addWidget(form);
    auto* app = new TNuvoTrafficLightApp(parent);
    const char* const names[] = { "Spannung", "Strom", "Temperatur", "Druck" };
    // The bound has to match the number of names, and the app must offer at least that many
    // channels.
    for (int i = 0; i < 4; ++i)
        app->Channels()->Items(i)->SetName(QString::fromUtf8(names[i]));
    app->Trigger()->SetRecordTime(12);
    app->SetTrafficLightMode(1);
    form->SetApp(app);
    // Called after the app is fully set up and assigned, so the form is filled with the values
    // above. Page and row are chosen afterwards.
    form->FillForm();
    form->pages()->setCurrentIndex(page);
    form->lbChannels()->setCurrentRow(1);
    return h;
}

} // namespace

QZ_SHOT(genericlog_script, QSize(800, 520))
{
    QWidget* parent = nullptr;
    auto h = host(parent);
    auto* form = new TFormSetupGenericlog(parent);
    (new QVBoxLayout(parent))->addWidget(form);
    auto* app = new TNuvoGenericLogApp(parent);
    // The lines cover the special cases of a script: a comment starting in the first column, an
    // empty line, and an indented "#" line whose own text says that it is sent.
    app->SetSCPIConfig({ QStringLiteral("# CANopen-Knoten 5 einrichten"), QStringLiteral("CAN0:BITRate 500000"),
        QStringLiteral("CAN0:NODE5:ENABle 1"), QString(), QStringLiteral("  #kein Kommentar: wird gesendet"),
        QStringLiteral("MEAS:SAMP 1000") });
    app->SetBreakOnError(true);
    form->SetApp(app);
    form->FillForm();
    return h;
}

QZ_SHOT(genericlog_sent, QSize(800, 420))
{
    QWidget* parent = nullptr;
    auto h = host(parent);
    auto* form = new TFormSetupGenericlog(parent);
    (new QVBoxLayout(parent))->addWidget(form);
    auto* app = new TNuvoSentApp(parent);
    const QString file = qz::GetProcessTempDir(QStringLiteral("shots")) + QStringLiteral("sent-default.xml");
    // The configuration is written first and then loaded from that file. If either step fails, the
    // form is still shown, with the app as it was constructed or as the load left it.
    if (TqzSentConfig::CreateDefaultConfigFile(file))
        (void)app->LoadSentConfigFile(file);
    form->SetApp(app);
    form->FillForm();
    return h;
}

QZ_SHOT(trafficlight_device, QSize(900, 520))
{
    return trafficLightShot(0);
}
QZ_SHOT(trafficlight_channels, QSize(900, 520))
{
    return trafficLightShot(1);
}
QZ_SHOT(trafficlight_light, QSize(900, 520))
{
    return trafficLightShot(2);
}
