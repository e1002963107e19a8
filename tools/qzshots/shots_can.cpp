// The CAN logger settings forms of main versions 1 to 6, one picture per page, each over an app read
// from the device simulator (three buses: DBC with a loaded DBC file, binary and OBD2; every
// optional group of versions 4 to 6).

#include "qzShots.h"

#include "qz/qzApps/core/qzCanApps.h"
#include "qz/qzApps/core/qzNuvoOBDConfig.h"
#include "qz/qzApps/core/qzNuvoRidEdeApp.h"
#include "qz/qzApps/gui/qzAppFormParts.h"
#include "qz/qzApps/gui/qzOBDUtils.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettings.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV4.h"
#include "qz/qzApps/gui/vrkFormSetupRIDEdeSettingsV5.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDeviceManager.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "tools/devsim/devsimClient.h"

#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <map>

namespace {

// A template: `%1` in the `dbc` entry is replaced by the path of the file written in
// `simulatedDevice`, so another `%1` in this text would be replaced too. The bus count stands in
// two places, the `CAN:COUNT?` reply and `buses`, and both have to agree. The formats fix which
// bus a picture must choose: index 0 is DBC, 1 is binary and 2 is OBD2. Identifiers are decimal
// here, so the counter ID 291 is 0x123.
const char* const kScenario = R"({"devices":[{"serial":"C1","appRestartMs":100,"apps":[{"id":"RidEde",
    "replies":{"CAN:COUNT?":"3","CAN:DEVICETYpe?":"0","CAN:AIN:COUNT?":"0","SCOM:__?:__?":"1",
      "GPS:LOCation?":"52.5200,13.4050,34.0","SCOM:ENABLE?":"1","SCOM:INTERVAL?":"15","GPS:DATEtime?":"2024-05-01 10:00:00","GPS:SATellites?":"9",
      "GPS:FIXing?":"HDOP 0.9, 3D fix",
      "IOBOARD:AVAILable?":"1","IOBOARD:DOACTIVE?":"1","IOBoard:AICOUNt?":"3","IOBoard:AOCOUNt?":"2",
      "IOBoard:AI0?":"1.52","IOBoard:AI1?":"0.00","IOBoard:AI2?":"4.75","IOBoard:SUPPLYVoltage?":"12.10",
      "AINput:Count?":"2","AINput1:NAME?":"\"Druck\"","AINput1:SENSor:SCALe?":"2.5","AINput1:SENSor:OFFSet?":"0.5",
      "AINput1:SENSor:UNIT?":"\"bar\"","AINput1:ACTIve?":"1","AINput1:TARA?":"0.25","AINput2:NAME?":"\"Temperatur\"",
      "AINput2:SENSor:SCALe?":"1","AINput2:SENSor:OFFSet?":"0","AINput2:SENSor:UNIT?":"\"V\"","AINput2:ACTIve?":"0",
      "AINput2:TARA?":"0","CAN:GPSFREq?":"0.1"},
    "values":{"CAN1:FORMAT":"DBC","CAN2:FORMAT":"BIN","CAN3:FORMAT":"OBD2","CAN#:BAUD":"500000",
      "CAN#:FILESIZ":"2.5","CAN#:ONEASCFIL":"0","CAN#:FILESPLITMode":"1","CAN#:FILESPLITT":"15",
      "CAN#:LISTENOnly":"0","CAN#:BURSTDuration":"20","CAN#:OBD2:EXTADDRessing":"0","CAN#:OBD2:POLLFREQ":"250",
      "CAN#:DBC:Name":"/sdi/config/vehicle.dbc","CAN#:SAVEGPS":"-1","CAN#:SAVEDIs":"0",
      "CAN#:OBD2:CONFIG":"",
      "CAN#:SENDHEARTbeat":"-1","CAN#:HEARTBEATLENth":"2","CAN#:HEARTBEATMSGID":"1793","CAN#:HEARTBEATDAta":"513",
      "CAN#:SENDCOUNTer":"1","CAN#:COUNTERID":"291","SCOM:URL":"\"https://daten.example.invalid/api\"",
      "THINGSBOARD:SERVERurl":"dash.example.invalid","THINGSBOARD:CLIENTID":"car7","THINGSBOARD:USERNAME":"A1b2C3tok",
      "THINGSBOARD:ACTIVE":"-1","THINGSBOARD:ALLACTive":"0","THINGSBOARD:PUBLISHINTERval":"5",
      "THINGSBOARD:SIGNALS":"\"Speed;km/h;CAN1;Temp;degC;CAN1\"",
      "DASHBOARD:SERVERurl":"dash.example.invalid","DASHBOARD:CLIENTID":"car7","DASHBOARD:USERNAME":"A1b2C3tok",
      "DASHBOARD:ACTIVE":"-1","DASHBOARD:ALLACTive":"0","DASHBOARD:PUBLISHINTERval":"5",
      "DASHBOARD:SIGNALS":"\"Speed;km/h;CAN1\""},
    "acceptSets":true,
    "can":{"dbc":{"file":"%1","buses":3},
      "fdsensors":{"interfaceVersion":"2","sensors":[{"addr":5,"prefix":"Nord"},{"addr":7,"prefix":"Sued"}]},
      "cloud":[{"url":"https://daten.example.invalid/api","interval":60},{"url":"https://b.example.invalid","interval":30}]}
  }]}]})";

// Used twice: written to disk for the simulator and set directly on the first bus in `canForm`. In
// `0|16@1+ (0.1,0)` the signal starts at bit 0, is 16 bits long, little-endian and unsigned, with
// factor 0.1: a raw value of 1000 means 100 km/h, and the largest, 65535, gives the upper limit of
// 6553.5.
const char* const kVehicleDbc = "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: ECU\n\n"
                                "BO_ 100 Engine: 8 ECU\n"
                                " SG_ Speed : 0|16@1+ (0.1,0) [0|6553.5] \"km/h\" Vector__XXX\n"
                                " SG_ Rpm : 16|16@1+ (1,0) [0|65535] \"rpm\" Vector__XXX\n\n"
                                "BO_ 200 Climate: 4 ECU\n"
                                " SG_ Temp : 0|8@1- (1,-40) [-40|215] \"degC\" Vector__XXX\n";

// The simulator and the device of every picture (they live until the tool ends).
TNuvoDevice* simulatedDevice(int& appPort)
{
    // Statics are destroyed in reverse order of construction, so the list, with the device in it,
    // goes before the simulator it is connected to.
    static qztest::DeviceSimulator sim;
    static TNuvoDevices list;
    static TNuvoDevice* device = nullptr;
    static int port = 0;
    // The set-up runs on the first call only; later calls hand out the stored device and port.
    // `device` is set before the connection is tried, but a failure ends the tool, so no later
    // call can meet a half-prepared device.
    if (!device) {
        // The restriction comes first, before the simulator starts and the device connects.
        qz::net::setLoopbackOnly(true);
        registerCanApps();
        RegisterNuvoDeviceClass<TNuvoDevice>(QStringLiteral("nuvodevice"), QStringLiteral("kolvane"), 2);
        static QTemporaryDir folder;
        const QString dbc = folder.filePath(QStringLiteral("vehicle.dbc"));
        QFile file(dbc);
        // `write` returns -1 on failure. Without this file no DBC picture would be right, so the
        // tool stops.
        if (!file.open(QIODevice::WriteOnly) || file.write(kVehicleDbc) < 0)
            qFatal("cannot write %s", qPrintable(dbc));
        // Closing flushes the buffer, so the text is on disk before the simulator gets the path.
        file.close();
        const QString scenario = QString::fromLatin1(kScenario).arg(dbc);
        if (!sim.start(scenario.toUtf8()))
            qFatal("%s", qPrintable(sim.error()));
        list.SetSCPIClientTimeout(2);
        auto d = std::make_unique<TNuvoDevice>();
        d->SetSerialnumber(sim.serial(0));
        d->SetDeviceType(QStringLiteral("nuvodevice"));
        d->SetModel(QStringLiteral("kolvane"));
        d->SetIPAdress(sim.address(0));
        d->SetSCPIPort(sim.scpiPort(0));
        // The plain pointer is taken before the move, because `d` is empty afterwards and the list
        // owns the device.
        device = d.get();
        list.AddDevice(std::move(d));
        device->SetActive(true);
        if (!device->TryToConnect())
            qFatal("the simulated device does not answer");
        // Looked up by the app `id` of the scenario; the name has to match there and in the
        // `AddApp` call of `canForm`.
        port = sim.appPort(0, QStringLiteral("RidEde"));
    }
    appPort = port;
    return device;
}

// The form of that main version over an app read from the simulator; `page` (and `busPage`) shown,
// `bus` chosen.
template <typename Form>
std::unique_ptr<QWidget> canForm(int version, const char* page, int bus = 0, const char* busPage = nullptr)
{
    // The order matters: connect the app, read its configuration, replace the parts the pictures
    // need, and only then fill the form and choose the bus and pages. The device and its port are
    // shared by all pictures, while the app is requested for each one with its own version.
    int port = 0;
    TNuvoDevice* device = simulatedDevice(port);
    TNuvoApp* app = device->Apps()->AddApp(QStringLiteral("RidEde"), version, port);
    auto* can = qobject_cast<TNuvoRidEdeApp*>(app);
    // The cast gives null if the app is missing or of another class, and `Connect` is then not
    // called. Either failure ends the tool instead of yielding an empty picture.
    if (!can || !can->Connect(false))
        qFatal("no CAN logger app of main version %d", version);
    // These casts act as a version check: they succeed only for an app of that class or one
    // derived from it, and other versions skip the setting. The short times keep the reading from
    // the simulator quick.
    if (auto* v5 = qobject_cast<TNuvoRidEdeAppV5*>(can))
        v5->SetCommandPauseMs(0);
    if (auto* v3 = qobject_cast<TNuvoRidEdeAppV3*>(can))
        v3->SetInfoRetryMs(100);
    // The host owns the form and is returned as a plain `QWidget`; a picture that needs the form
    // itself finds it again with `findChild`.
    auto host = std::make_unique<QWidget>();
    auto* form = new Form(host.get());
    (new QVBoxLayout(host.get()))->addWidget(form);
    form->SetApp(can);
    (void)form->ReadConfig();
    // The DBC configuration the device keeps for its first bus, the OBD2 list of its third.
    if (can->BusCount() > 2) {
        // Set after `ReadConfig`, which might otherwise overwrite it, and before `FillForm`, which
        // is to show it.
        can->Bus(0)->SetDBC_Config(QString::fromLatin1(kVehicleDbc));
        TqzOBDConfigV1 list;
        TqzOBDUtils::CreateDefaultOBDSignalList(&list);
        // Removes from the end, so the first six entries keep their order: of nine, the indexes 8,
        // 7 and 6 go. A list of six or fewer stays as it is.
        while (list.GetPIDCount() > 6)
            list.RemoveByIndex(list.GetPIDCount() - 1);
        can->Bus(2)->SetOBD_Config(list.AsText());
    }
    form->BeforeShow();
    form->FillForm();
    form->SelectBus(bus);
    // Pages are found by object name, so the strings in the pictures below must match the names
    // set in the form. `template` is needed because the type of `form` depends on the template
    // parameter.
    form->Pages()->setCurrentWidget(form->Pages()->template findChild<QWidget*>(QString::fromLatin1(page)));
    // Without `busPage` the page of the bus stays as the form chose it.
    if (busPage)
        form->BusPages()->setCurrentWidget(
            form->BusPages()->template findChild<QWidget*>(QString::fromLatin1(busPage)));
    return host;
}

} // namespace

QZ_SHOT(can_v1_settings, QSize(1000, 640))
{
    return canForm<TFormSetupRidEde>(1, "tsDevice", 0);
}
QZ_SHOT(can_v2_settings_obd2, QSize(1000, 640))
{
    // Bus 2 is the third one, whose format in the scenario is OBD2.
    return canForm<TFormSetupRidEde>(2, "tsDevice", 2);
}
QZ_SHOT(can_v2_obd2_list, QSize(1000, 640))
{
    return canForm<TFormSetupRidEde>(2, "tsDevice", 2, "tsObd");
}
QZ_SHOT(can_v3_settings_dbc, QSize(1000, 680))
{
    return canForm<TFormSetupRidEde>(3, "tsDevice", 0);
}
QZ_SHOT(can_v3_dbc_editor, QSize(1100, 680))
{
    return canForm<TFormSetupRidEde>(3, "tsDevice", 0, "tsDbc");
}
QZ_SHOT(can_v3_heartbeat, QSize(1000, 640))
{
    // Bus 1 is the one with the binary format.
    return canForm<TFormSetupRidEde>(3, "tsDevice", 1, "tsHeartbeat");
}
QZ_SHOT(can_v3_internet, QSize(1000, 640))
{
    return canForm<TFormSetupRidEde>(3, "tsInternet");
}
QZ_SHOT(can_v3_diagnose, QSize(1000, 640))
{
    return canForm<TFormSetupRidEde>(3, "tsDiagnose");
}
QZ_SHOT(can_v4_analog, QSize(1000, 640))
{
    auto host = canForm<TFormSetupRidEdeV4>(4, "tsDevice", 0, "tsAnalog");
    // The cell is chosen after `canForm` has filled the list, so filling cannot reset it. Index 0,
    // 1 is the first row, second column.
    if (auto* form = host->findChild<TFormSetupRidEdeV4*>())
        form->AnalogList()->setCurrentCell(0, 1);
    return host;
}
QZ_SHOT(can_v5_settings, QSize(1000, 720))
{
    return canForm<TFormSetupRidEdeV5>(5, "tsDevice", 0);
}
QZ_SHOT(can_v5_internet, QSize(1000, 640))
{
    return canForm<TFormSetupRidEdeV5>(5, "tsInternet");
}
QZ_SHOT(can_v5_dashboard, QSize(1000, 640))
{
    return canForm<TFormSetupRidEdeV5>(5, "tsDashboard");
}
QZ_SHOT(can_v5_dashboard_signals, QSize(1000, 640))
{
    auto host = canForm<TFormSetupRidEdeV5>(5, "tsDashboard");
    // The signals are on the second inner tab of the dashboard page, which `canForm` cannot reach
    // by its own parameters.
    if (auto* form = host->findChild<TFormSetupRidEdeV5*>())
        form->pcDashboard->setCurrentIndex(1);
    return host;
}
QZ_SHOT(can_v5_sensors, QSize(1000, 640))
{
    auto host = canForm<TFormSetupRidEdeV5>(5, "tsSensors");
    // Selects the first sensor, so that the page is shown with a current entry.
    if (auto* form = host->findChild<TFormSetupRidEdeV5*>())
        form->lbSensors->setCurrentRow(0);
    return host;
}
QZ_SHOT(can_v5_ioboard, QSize(1000, 640))
{
    return canForm<TFormSetupRidEdeV5>(5, "tsIOBoard");
}
QZ_SHOT(can_v6_dashboard, QSize(1000, 640))
{
    return canForm<TFormSetupRidEdeV6>(6, "tsDashboard");
}
