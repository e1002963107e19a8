// The pages of the CAN signal generator, the CAN interpreter, the avalanche box and centre and the
// rail measuring unit, each over an offline app with fixture settings.

#include "qzShots.h"

#include "qz/qzApps/core/qzKelvCanInterpreterApp.h"
#include "qz/qzApps/core/qzNuvoAvalancheApps.h"
#include "qz/qzApps/core/qzNuvoCanSignalGeneratorLogApp.h"
#include "qz/qzApps/core/qzNuvoTarnoltApp.h"
#include "qz/qzApps/gui/vrkFormKelvCanInterpreterAppSettings.h"
#include "qz/qzApps/gui/vrkFormSetupAvalancheSettings.h"
#include "qz/qzApps/gui/vrkFormSetupTarnoltSettings.h"
#include "qz/qzApps/gui/vrkFormSignalGeneratorAppSettings.h"

#include <QTimer>
#include <QVBoxLayout>

namespace {

// The page of type F over an app of type A, both owned by the returned host (the page goes first).
template <typename F, typename A>
std::unique_ptr<QWidget> pageShot(const std::function<void(A&)>& setUp, const std::function<void(F&)>& after = {})
{
    auto host = std::make_unique<QWidget>();
    auto* form = new F(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    auto* app = new A(host.get());
    setUp(*app);
    form->SetApp(app);
    form->BeforeShow();
    form->FillForm();
    if (after)
        after(*form);
    return host;
}

} // namespace

QZ_SHOT(signal_generator_page, QSize(640, 460))
{
    return pageShot<TFormSetupSignalGeneratorApp, TNuvoSignalGeneratorApp>(
        [](TNuvoSignalGeneratorApp& app) {
            for (int k = 0; k < 2; ++k) {
                TNuvoCan* can = app.AddCan(QStringLiteral("CAN%1").arg(k));
                can->SetBitrate(k == 0 ? 100000 : 500000);
                can->SetState(k == 0);
                can->SetCycle(10000);
                can->SetId(quint16(0x123 + k));
                can->SetSType(3);
                can->SetSAmplitude(40);
                can->SetSPeriodlength(5);
                can->SetSPhasedelay(1);
            }
        },
        // An offline app: no watch for the picture.
        [](TFormSetupSignalGeneratorApp& form) { form.WatchTimer()->stop(); });
}

QZ_SHOT(can_interpreter_page, QSize(420, 160))
{
    return pageShot<TFormSetupKelvCanInterpreterApp, TqzKelvCanInterpreterApp>(
        [](TqzKelvCanInterpreterApp& app) { app.SetBitrate(83333); });
}

QZ_SHOT(avalanche_box_page, QSize(420, 240))
{
    return pageShot<TFormSetupVaveradirIri, TNuvoVaveradirIriApp>([](TNuvoVaveradirIriApp& app) {
        app.SetLevelWarning(40.5);
        app.SetLevelAlert(60);
    });
}

QZ_SHOT(avalanche_centre_page, QSize(420, 120))
{
    return pageShot<TFormSetupZadavidevIderor, TNuvoZadavidevIderorApp>([](TNuvoZadavidevIderorApp&) {});
}

QZ_SHOT(rail_unit_page, QSize(420, 120))
{
    return pageShot<TFormSetupTarnolt, TNuvoTarnoltApp>([](TNuvoTarnoltApp& app) { app.SetDaqActive(true); });
}
