// The I/O-module editor with the page of each model and the live page, the I/O-module console and
// the app configuration editor. The modules are objects filled by hand (their settings as a module
// reports them); the console talks to a transport that answers from a table, nothing is opened.

#include "tools/qzshots/qzShots.h"

#include "base/qzDateTime.h"
#include "platform/curvekit/widget/qzcCurveWidget.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"
#include "qz/qzDevices/core/pindle/qzPindleModels.h"
#include "qz/qzDevices/gui/qzPindleDlgConsole.h"
#include "shell/vrkFormEditApp.h"
#include "shell/vrkFormEditPindle.h"

#include <QDateTime>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

namespace {

// A transport that is always connected and answers from a small table.
class TableTransport : public TPindleCommunication {
public:
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Connected() const override { return true; }
    // Reports success whatever the command is, so a checked send cannot fail here.
    bool SendChecked(const QString&) override { return true; }
    // The identification query must match exactly, while the temperature query matches by its
    // beginning, so "rtd:t_value0?" gets 21.500 whatever sensor number follows. Anything else gets
    // OK, so the reply is never empty.
    QString Send(const QString& command) override
    {
        if (command == QLatin1String("*idn?"))
            return QStringLiteral("ACME,Pindle,Vamo5,1,1234,1.2.3,A1,2023-04-15");
        if (command.startsWith(QLatin1String("rtd:t_value")))
            return QStringLiteral("21.500");
        return QStringLiteral("OK");
    }
};

// Creates a module of class T, gives it the settings that the shots have in common and makes it
// the form's edit object. The returned pointer does not own the module; callers use it to add
// settings of the model. Those come after SetEditObject, which works because pindlePage calls
// FillForms only when the callback is done.
template <typename T> T* fill(TFormEditPindle& form, const QString& model)
{
    auto* m = new T(&form); // the form owns its module here
    m->SetModel(model);
    m->SetDeviceType(QStringLiteral("Pindle"));
    m->SetSerialnumber(QStringLiteral("1234"));
    // Model and serial number make up the name: Vamo5 gives "PindleVamo5-1234".
    m->SetDeviceName(QStringLiteral("Pindle") + model + QStringLiteral("-1234"));
    m->SetDeviceComment(QStringLiteral("Prüfstand Halle 3"));
    m->SetFirmwareVersion(QStringLiteral("1.2.3"));
    m->SetHardwareVersion(QStringLiteral("A1"));
    m->SetProductionDate(qz::QDateTimeToDateTime(QDateTime(QDate(2023, 4, 15), QTime(0, 0))));
    m->CAN()->SetBaudrate(500);
    m->CAN()->SetInterval_MS(1000);
    m->CAN()->SetMsgID_1234(80);
    m->CAN()->SetMsgID_5678(81);
    m->SetID_ModulInfo(0x80003EA6u);
    m->SetID_ModulStatus(0x80003F6Eu);
    m->SetIntervalStatusMsg(1000);
    m->SetDelayModulInfo(10);
    m->SetID_ModulInfo_Available(true);
    m->SetID_ModulStatus_Available(true);
    m->SetModulInfoDelay_Available(true);
    form.SetEditObject(m);
    return m;
}

// The callback must give the form its edit object, since FillForms runs right after it. The page
// is chosen last, by the name that Page() looks up.
std::unique_ptr<QWidget> pindlePage(const std::function<void(TFormEditPindle&)>& make, const char* page)
{
    auto form = std::make_unique<TFormEditPindle>();
    make(*form);
    form->FillForms();
    form->Pages()->setCurrentWidget(form->Page(page));
    return form;
}

} // namespace

QZ_SHOT(pindle_general, QSize(1000, 680))
{
    return pindlePage([](TFormEditPindle& f) { fill<TPindleDeviceVamo5>(f, QStringLiteral("Vamo5")); }, "tsInfo");
}

QZ_SHOT(pindle_vamo4, QSize(1000, 680))
{
    return pindlePage(
        [](TFormEditPindle& f) {
            auto* m = fill<TPindleDeviceVamo4>(f, QStringLiteral("Vamo4"));
            m->SetDefaultValue(-200);
        },
        "tsVamo4");
}

QZ_SHOT(pindle_vamo1, QSize(1000, 680))
{
    return pindlePage(
        [](TFormEditPindle& f) {
            // The class and the model text are given separately and nothing here compares them, so
            // a change to one needs a look at the other and at the page name.
            auto* m = fill<TPindleDevice8Analog>(f, QStringLiteral("Vamo1"));
            m->SetDecimationFactor(100);
        },
        "tsVamo1");
}

QZ_SHOT(pindle_vamo6, QSize(1000, 680))
{
    return pindlePage(
        [](TFormEditPindle& f) {
            auto* m = fill<TPindleDeviceKrell>(f, QStringLiteral("KRELL"));
            m->SetDecimationFactor(251);
            m->SetIntervalDigitalIN(100);
            m->SetRelaisWatchdog(5);
            // The loop takes its bound from the class, so each threshold gets its own value: index
            // 0 gets 100, index 1 gets 200.
            for (int i = 0; i < TPindleDeviceKrell::kThresholdCount; ++i)
                m->SetRelaisThreshold(i, 100 * (i + 1));
        },
        "tsKrell");
}

QZ_SHOT(pindle_vamo5, QSize(1000, 680))
{
    return pindlePage(
        [](TFormEditPindle& f) {
            auto* m = fill<TPindleDeviceVamo5>(f, QStringLiteral("Vamo5"));
            // The two sensors get different types, so the page shows that the setting is kept per
            // sensor.
            m->Sensor(1)->SetSensorType(rtdPT1000);
            m->Sensor(0)->SetSensorType(rtdPT100);
        },
        "tsVamo5");
}

QZ_SHOT(pindle_powlet, QSize(1000, 680))
{
    return pindlePage(
        [](TFormEditPindle& f) {
            auto* m = fill<TPindleDevicePowlet>(f, QStringLiteral("Powlet"));
            m->SetPic_SWVersion(QStringLiteral("1.10"));
            m->SetMeasureTime_sec(5);
            m->SetWakeuptTime_sec(600);
            m->SetBootTime_sec(30);
            m->SetShutdownTime_sec(20);
            m->SetVddTime(5);
            // The switch-on threshold lies above the switch-off one, with a gap of 1000 between
            // them.
            m->SetVoltThreshold_ON(12000);
            m->SetVoltThreshold_OFF(11000);
            m->SetID_PowletStatus(0x80000101u);
            m->SetID_PowletShutdown(258);
            // The value does not fit into 32 bits, hence the 64-bit literal.
            m->SetRTC(1681516800000ull);
        },
        "tsPowlet");
}

QZ_SHOT(pindle_measure, QSize(1000, 680))
{
    auto form
        = pindlePage([](TFormEditPindle& f) { fill<TPindleDeviceVamo4>(f, QStringLiteral("Vamo4")); }, "tsMeasure");
    // pindlePage returns a plain QWidget pointer, but what it creates is a TFormEditPindle, so the
    // static cast holds. The unique_ptr keeps the ownership.
    auto* f = static_cast<TFormEditPindle*>(form.get());
    auto* m = f->Pindle();
    f->SetSensorMeasured(m->Sensor(0), true);
    f->SetSensorMeasured(m->Sensor(1), true);
    for (int i = 0; i < 30; ++i) {
        // Thirty points for each sensor: the first swings between about 20.2 and 20.8, the second
        // climbs evenly from 21.0 to 23.9, so the two curves are easy to tell apart.
        m->Sensor(0)->Channel()->AddPointY(20.5 + 0.3 * std::sin(i / 4.0));
        m->Sensor(1)->Channel()->AddPointY(21.0 + 0.1 * i);
    }
    // One update after the loop covers all points, instead of one for each point.
    f->Curve()->UpdateData();
    return form;
}

QZ_SHOT(pindle_console, QSize(640, 420))
{
    auto form = std::make_unique<TFormPindleConsole>();
    // The module is a child of the form and is deleted with it, and the transport belongs to the
    // module.
    auto* m = new TPindleDeviceVamo5(form.get());
    m->SetComm(std::make_unique<TableTransport>());
    m->SetDeviceName(QStringLiteral("PindleVamo5-1234"));
    form->SetClient(m);
    // The client and its transport are in place before the console boots and takes keys, so the
    // first command already has something to answer it.
    form->Console1()->Boot();
    // The commands are typed as key events and each is ended with Return, so they take the
    // console's own input path. The first two meet the two special answers of TableTransport; the
    // third matches neither.
    for (const char* command : { "*idn?", "rtd:t_value0?", "__DEBUG" }) {
        QTest::keyClicks(form->Console1(), QString::fromLatin1(command));
        QTest::keyClick(form->Console1(), Qt::Key_Return);
    }
    return form;
}

QZ_SHOT(app_config_editor, QSize(800, 500))
{
    auto form = std::make_unique<TFormEditApp>();
    auto* app = new TNuvoApp(form.get());
    app->SetID(QStringLiteral("genericlog"));
    app->SetMainVersion(1);
    form->SetEditObject(app);
    // Called by hand once the app is set, so the form prepares itself with the object already
    // there.
    form->BeforeShow();
    return form;
}
