// The CAN side of the module framework's forms: the DBC template dialog over a temporary store,
// the DBC and CAN bus module pages with their dialogs, and the CAN frame capture with frames handed
// in as the reader would (no device is asked).

#include "tools/qzshots/qzShots.h"

#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/qzDlgCanBusWriteMsg.h"
#include "qz/qzHalvet/gui/qzNuvoDbcTemplateManager.h"
#include "qz/qzHalvet/gui/vrkDlgCanDBCConfig.h"
#include "qz/qzHalvet/gui/vrkDlgCanDataTable.h"
#include "qz/qzHalvet/gui/vrkDlgDbcTemplates.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorCanBus.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditorDBC.h"
#include "qz/qzHalvet/qzHalvetModuleCan.h"
#include "qz/qzHalvet/qzHalvetParser.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTemporaryDir>

namespace {

// Shows the CAN forms over data that is built once, on first use, and then shared. This DBC text
// goes into the template store, the DBC module and the configuration dialog, so those pictures
// agree. shotStore() redirects the process-wide template store to a temporary folder, and
// canConfig() keeps one parsed configuration with pointers to its CAN bus and DBC modules. Both
// last until the program ends, so forms may hold pointers into them. The capture shot needs
// neither and feeds generated frame lines to its table.
const char* const kDbc = "VERSION \"\"\r\n\r\nBU_: Motor Anzeige\r\n\r\n"
                         "BO_ 256 EngineData: 8 Motor\r\n"
                         " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16383.75] \"1/min\" Anzeige\r\n"
                         " SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] \"°C\" Anzeige\r\n\r\n"
                         "BO_ 512 VehicleSpeed: 2 Motor\r\n"
                         " SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] \"km/h\" Anzeige\r\n";

// The process-wide template store, in a temporary user data folder of the shots.
THalvetCanDBCTemplateManager& shotStore()
{
    static QTemporaryDir dir;
    // The store is filled once per process; a second pass would add both templates again.
    static bool made = false;
    if (!made) {
        made = true;
        // Has to be set before DefaultBasePath() is called, so that the path leads into the
        // temporary folder. The variable stays set for the rest of the process.
        qputenv("QZ_LOCAL_DATA", QFile::encodeName(dir.path()));
        THalvetCanDBCTemplateManager& store = GetHalvetCanDBCTemplateManager();
        // Assigned explicitly, so it also holds if the manager was created before the variable was
        // set.
        store.BasePath = THalvetCanDBCTemplateManager::DefaultBasePath();
        QDir().mkpath(store.BasePath);
        store.Add(QStringLiteral("Prüfstand Motor"), QStringLiteral("Motor- und Fahrzeugdaten, 500 kbit/s"),
            QString::fromUtf8(kDbc));
        // A template without messages or signals, for the case of an empty DBC.
        store.Add(QStringLiteral("Leer"), QString(), QStringLiteral("VERSION \"\"\n"));
        store.Load();
    }
    return GetHalvetCanDBCTemplateManager();
}

// can and dbc point into modules that config owns, so they are valid only while those modules stay
// in config. Each remains null if the parse yields no module of its type.
struct CanConfig {
    CanConfig()
    {
        if (ModuleClassList().empty())
            RegisterStaticModuleTypes(THalvetProgram::Kavrel);
        auto parser = THalvetJsonParserFactory::CreateParser(2);
        (void)parser->ParseHalvetJsonConfig(
            QStringLiteral(
                R"({"plugins":["canbus","dbc"],"modules":[)"
                R"({"module":"can1","factory":"canbus","config":{"fmd":"can1","interface":1,"bitrate":250000}},)"
                R"({"module":"Motor","factory":"dbc","config":{"fmd":"can1","channelPrefix":"CAN1.",)"
                R"("bufferSize":1000,"reproductionTimeoutMs":1000,"dbcFileContents":""}}]})"),
            config);
        // Modules are recognised by their class, not by name; of several of one type the last one
        // counts.
        for (const auto& m : config.Modules()) {
            if (auto* c = dynamic_cast<THalvetModuleCanBusV2*>(m.get()))
                can = c;
            if (auto* d = dynamic_cast<THalvetModuleDBCV2*>(m.get()))
                dbc = d;
        }
        // Set on the parsed module and not in the JSON, where the quotes and line breaks of the
        // DBC text would need escaping.
        if (dbc)
            dbc->DbcContentString = QString::fromUtf8(kDbc);
    }
    THalvetJsonConfigV2 config;
    THalvetAppV2 app;
    THalvetModuleCanBusV2* can = nullptr;
    THalvetModuleDBCV2* dbc = nullptr;
};

CanConfig& canConfig()
{
    static CanConfig c;
    return c;
}

} // namespace

QZ_SHOT(halvet_dbc_templates, QSize(1000, 620))
{
    return std::make_unique<TFormDlgDbcTemplates>(shotStore());
}

QZ_SHOT(halvet_module_editor_dbc, QSize(760, 320))
{
    auto page = std::make_unique<TFormHalvetModuleEditorDBC>();
    // The configuration is set before the module is loaded, as in the CAN bus shot below. This
    // page is given no app.
    page->SetConfig(&canConfig().config, nullptr);
    page->LoadModule(canConfig().dbc);
    return page;
}

QZ_SHOT(halvet_module_editor_canbus, QSize(760, 260))
{
    auto page = std::make_unique<TFormHalvetModuleEditorCanbus>();
    page->SetConfig(&canConfig().config, &canConfig().app);
    page->LoadModule(canConfig().can);
    return page;
}

QZ_SHOT(halvet_dbc_config, QSize(1280, 520))
{
    // Called for its effect alone: the process-wide store has to point at the temporary folder
    // before the dialog is created.
    shotStore();
    auto dlg = std::make_unique<TFormDlgCanDbcConfig>();
    dlg->setWindowTitle(QStringLiteral("Motor"));
    // The ranges in the text follow from length and factor: EngineSpeed has 16 bits, so 65535 *
    // 0.25 = 16383.75; CoolantTemp has 8 bits, so 255 - 40 = 215.
    dlg->Memo()->setPlainText(QString::fromUtf8(kDbc));
    return dlg;
}

QZ_SHOT(halvet_can_write_msg)
{
    return std::make_unique<TFormDlgCanBusWriteMsg>(&canConfig().app, canConfig().can);
}

namespace {

class CanCaptureShot : public TFormCanDataTable {
public:
    CanCaptureShot()
    {
        // Checking the button would emit its signals as if the user had started a capture; they
        // are blocked until the constructor ends.
        const QSignalBlocker block(btnInterface1());
        btnInterface1()->setChecked(true);
        QStringList frames;
        // Frames are 1250 microseconds apart; the last has 120000 + 399 * 1250 = 618750, so the
        // fraction keeps six digits. Every third frame has the ID 100, the others 200, which in
        // hex are the messages 256 and 512 of kDbc. The first data byte counts up and wraps to 00
        // at frame 256. Frame 171 has 333750, ID 100 and AB. toUpper() is meant for the hex
        // digits, so the interface name is put back to lower case.
        for (int i = 0; i < 400; ++i)
            frames << QStringLiteral("(1715000000.%1)  can1  %2   [8]  %3 11 22 33 44 55 66 77")
                          .arg(120000 + i * 1250, 6, 10, QLatin1Char('0'))
                          .arg(i % 3 == 0 ? QStringLiteral("100") : QStringLiteral("200"))
                          .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                          .toUpper()
                          .replace(QStringLiteral("CAN1"), QStringLiteral("can1"));
        NewCanFrames(frames);
    }
};

} // namespace

QZ_SHOT(halvet_can_capture, QSize(900, 520))
{
    return std::make_unique<CanCaptureShot>();
}
