// The module framework's forms: the device log viewer following a framework log (the shell's
// output is filled in; no device is asked), the add-module dialog, the configuration wizard, the
// template editor over a temporary store and the signal selection.

#include "tools/qzshots/qzShots.h"

#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/gui/qzDlgHalvetConfigWizard.h"
#include "qz/qzHalvet/gui/qzHalvetHelp.h"
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

class DeviceLogsShot : public TFormDlgDeviceLogs {
public:
    // The client is a child of the window: it outlives the viewer's own destructor, which
    // disconnects it.
    DeviceLogsShot()
        : TFormDlgDeviceLogs(new TNuvoDeviceSSHClient)
    {
        const char* lines[] = {
            "2024-05-06 08:12:40.112|INFO|core|Halvet 2.4.1 gestartet",
            "2024-05-06 08:12:40.337|INFO|configautoload|Lade /sdi/config/mess_2024.json",
            "2024-05-06 08:12:40.512|DEBUG|candbc|can0: 214 Botschaften aus DBC gelesen",
            "2024-05-06 08:12:41.006|WARNING|gps|Kein Fix seit 30 s",
            "2024-05-06 08:12:41.250|INFO|ylfwriter|Neue Datei /sde/data/20240506_081241.ylf",
            "2024-05-06 08:12:44.918|ERROR|modbus|Timeout bei Register 40001 (Slave 3)",
            "2024-05-06 08:12:45.002|INFO|core|State RUNNING",
        };
        for (const char* l : lines)
            memoLogs()->appendPlainText(QString::fromUtf8(l));
        findChild<QStatusBar*>()->showMessage(QStringLiteral("Aktuelle Datei: halvet_20240506.log"));
        Client()->setParent(this);
    }
};

} // namespace

QZ_SHOT(device_logs, QSize(1060, 420))
{
    return std::make_unique<DeviceLogsShot>();
}

// The add-module dialog with the standard types, "gps" focused and a help with a table; the help is
// set as the device would send it (no device is asked).
QZ_SHOT(halvet_add_module, QSize(980, 640))
{
    if (ModuleClassList().empty())
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    auto dlg = std::make_unique<TFormDlgAddModule>();
    dlg->FillModuleList();
    const auto found = dlg->lbModules()->findItems(QStringLiteral("gps"), Qt::MatchExactly);
    if (!found.isEmpty()) {
        found.first()->setCheckState(Qt::Checked);
        dlg->lbModules()->setCurrentItem(found.first());
    }
    ShowHtmlInBrowser(dlg->Browser(),
        HalvetHelpHtml(true,
            QStringLiteral(
                "# GPS-Modul\n\nLiest NMEA-Sätze von einem seriellen Empfänger und veröffentlicht "
                "Position und Geschwindigkeit.\n\n| Schlüssel | Typ | Bedeutung |\n|---|---|---|\n"
                "| port | Text | Serielle Schnittstelle |\n| baudrate | Zahl | Übertragungsrate |\n"
                "| timeout | Zahl | Zeit ohne Fix in ms |\n| channels | Liste | Veröffentlichte Kanäle |\n")));
    return dlg;
}

QZ_SHOT(halvet_config_wizard)
{
    if (ModuleClassList().empty())
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    return std::make_unique<TFormConfigWizard>();
}

namespace {

class TemplateEditorShot : public TFormHalvetTemplateEditor {
public:
    TemplateEditorShot()
        : TFormHalvetTemplateEditor(store())
    {
    }
    static THalvetTemplateManager& store()
    {
        static QTemporaryDir dir;
        static THalvetTemplateManager mgr(dir.path() + QStringLiteral("/templates/"));
        if (QDir(mgr.BasePath).exists())
            return mgr;
        mgr.AddTemplate(QStringLiteral("GPS Standard"), QStringLiteral("GPS an ttyS1 mit 9600 Baud"),
            QStringLiteral("gps"),
            QStringLiteral(R"({"module":"gps1","factory":"gps","config":{"port":"/dev/ttyS1","baudrate":9600,)"
                           R"("timeout":30000}})"));
        mgr.AddTemplate(QStringLiteral("CAN 500k"), QString(), QStringLiteral("canbus"),
            QStringLiteral(R"({"module":"can0","factory":"canbus","config":{"interface":"can0","bitrate":500000}})"));
        mgr.AddTemplate(QStringLiteral("Ylf-Schreiber"), QString(), QStringLiteral("ylfwriter"),
            QStringLiteral(R"({"module":"writer","factory":"ylfwriter","config":{"path":"/sde/data"}})"));
        return mgr;
    }
};

THalvetChannelList shotChannels()
{
    THalvetChannelList list;
    const struct {
        const char* name;
        const char* unit;
        EHalvetDataType type;
        EHalvetChannelType kind;
    } rows[] = {
        { "gps1.speed", "km/h", EHalvetDataType::hxDOUBLE, EHalvetChannelType::TIMESTAMPED },
        { "gps1.position", "", EHalvetDataType::hxGPSLoc, EHalvetChannelType::TIMESTAMPED },
        { "odometer.distance", "m", EHalvetDataType::hxDOUBLE, EHalvetChannelType::SINGLE_VALUE },
        { "can0.EngineSpeed", "1/min", EHalvetDataType::hxDOUBLE, EHalvetChannelType::TIMESTAMPED },
        { "can0.CoolantTemp", "°C", EHalvetDataType::hxDOUBLE, EHalvetChannelType::TIMESTAMPED },
        { "systeminfos.uptime", "s", EHalvetDataType::hxSTRING, EHalvetChannelType::SINGLE_VALUE },
    };
    for (const auto& r : rows) {
        auto c = std::make_unique<THalvetChannel>();
        c->Name = QString::fromUtf8(r.name);
        c->PhysicalUnit = QString::fromUtf8(r.unit);
        c->DataType = r.type;
        c->ChannelType = r.kind;
        list.push_back(std::move(c));
    }
    return list;
}

} // namespace

QZ_SHOT(halvet_template_editor, QSize(1000, 620))
{
    return std::make_unique<TemplateEditorShot>();
}

QZ_SHOT(halvet_signal_selection, QSize(560, 320))
{
    auto dlg = std::make_unique<TFormDlgSelectSignal>();
    dlg->FillSignalList(shotChannels());
    dlg->List()->setCurrentItem(dlg->List()->topLevelItem(3));
    return dlg;
}
