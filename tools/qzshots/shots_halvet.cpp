// The module framework's forms: the device log viewer following a framework log (the shell's
// output is filled in; no device is asked), the add-module dialog, the configuration wizard, the
// template editor over a temporary store, the signal selection, and the module editor with its
// pages and their dialogs.

#include "tools/qzshots/qzShots.h"

#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/qzDlgHalvetConfigWizard.h"
#include "qz/qzHalvet/gui/qzDlgHalvetState.h"
#include "qz/qzHalvet/gui/qzHalvetHelp.h"
#include "qz/qzHalvet/gui/vrkDlgAddHalvetModule.h"
#include "qz/qzHalvet/gui/vrkDlgDeviceLog.h"
#include "qz/qzHalvet/gui/vrkDlgKeyValueList.h"
#include "qz/qzHalvet/gui/vrkDlgListSelection.h"
#include "qz/qzHalvet/gui/vrkDlgSelectSignal.h"
#include "qz/qzHalvet/gui/vrkDlgSelectYlfWriterSignal.h"
#include "qz/qzHalvet/gui/vrkFormHalvetJSONEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleEditor.h"
#include "qz/qzHalvet/gui/vrkFormHalvetModuleTemplateEditor.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"
#include "qz/qzHalvet/gui/vrkHalvetDataCollector.h"
#include "qz/qzHalvet/qzHalvetModuleYlfWriter.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fills the framework's forms with fixed data and hands them to QZ_SHOT as widgets, so a picture
// looks the same on every run. The shots that deal with modules first make sure the module types
// are registered, then build or parse their data, pass it to the form and select a node, row or
// tab last. Data that a form receives by pointer is a function static or a member of the wrapping
// widget, since the form is still in use after the QZ_SHOT body has returned. The settings page
// goes one step further: canned replies enter at its TCP client and reach the page through the
// app.
class DeviceLogsShot : public TFormDlgDeviceLogs {
public:
    // The client is a child of the window: it outlives the viewer's own destructor, which
    // disconnects it.
    DeviceLogsShot()
        : TFormDlgDeviceLogs(new TNuvoDeviceSSHClient)
    {
        // Fields are separated by a vertical bar: time, level, source, text. The seven lines cover
        // INFO, DEBUG, WARNING and ERROR, so the picture shows how the viewer treats each of these
        // levels.
        const char* lines[] = {
            "2024-05-06 08:12:40.112|INFO|core|Halvet 2.4.1 gestartet",
            "2024-05-06 08:12:40.337|INFO|configautoload|Lade /sdi/config/mess_2024.json",
            "2024-05-06 08:12:40.512|DEBUG|candbc|can0: 214 Botschaften aus DBC gelesen",
            "2024-05-06 08:12:41.006|WARNING|gps|Kein Fix seit 30 s",
            "2024-05-06 08:12:41.250|INFO|ylfwriter|Neue Datei /sde/data/20240506_081241.ylf",
            "2024-05-06 08:12:44.918|ERROR|modbus|Timeout bei Register 40001 (Slave 3)",
            "2024-05-06 08:12:45.002|INFO|core|State RUNNING",
        };
        // The lines go straight into the memo, past the SSH client, which is never connected here.
        for (const char* l : lines)
            memoLogs()->appendPlainText(QString::fromUtf8(l));
        // findChild() returns null when there is no status bar, and the result is used directly,
        // so the base constructor must have created one by now.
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
    // The registered types live in one list shared by the shots, and shots may run in the same
    // process in differing order. Whichever comes first fills the list; the others find it filled
    // and must not register the types twice.
    if (ModuleClassList().empty())
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    auto dlg = std::make_unique<TFormDlgAddModule>();
    // Fills the list from the registered types, so it has to follow the registration above and
    // precede the search for "gps" below.
    dlg->FillModuleList();
    // MatchExactly compares the whole text, so an entry that merely contains "gps" is not found.
    const auto found = dlg->lbModules()->findItems(QStringLiteral("gps"), Qt::MatchExactly);
    // Without a "gps" entry the dialog is still shown, with nothing ticked or focused.
    if (!found.isEmpty()) {
        // Ticking and focusing are separate in a QListWidget: the check state marks the module as
        // chosen, the current item only moves the highlight. The picture needs both.
        found.first()->setCheckState(Qt::Checked);
        dlg->lbModules()->setCurrentItem(found.first());
    }
    // Written after the selection, so this is the last text that this shot puts into the browser.
    // The table's Markdown has to be turned into HTML first, which HalvetHelpHtml() does.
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
    // The wizard's constructor is given no list of types, so they are registered before it runs.
    if (ModuleClassList().empty())
        RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    return std::make_unique<TFormConfigWizard>();
}

namespace {

// The store is handed to the base class in the initializer list, before this object's own part
// exists. That works because store() is a static member and needs no object.
class TemplateEditorShot : public TFormHalvetTemplateEditor {
public:
    TemplateEditorShot()
        : TFormHalvetTemplateEditor(store())
    {
    }
    // Returns the same manager on every call, with the three templates added on the first one.
    static THalvetTemplateManager& store()
    {
        // The directory is declared before the manager, so it is created first and destroyed last:
        // the manager never outlives its folder. QTemporaryDir removes the folder when the program
        // ends.
        static QTemporaryDir dir;
        static THalvetTemplateManager mgr(dir.path() + QStringLiteral("/templates/"));
        // The templates subfolder doubles as the mark that the store is filled. In a fresh
        // temporary directory it is missing and the templates are added; a later call that finds
        // it returns at once and adds no duplicates.
        if (QDir(mgr.BasePath).exists())
            return mgr;
        // The third argument repeats the "factory" value inside the JSON; keep the two equal when
        // changing a template.
        mgr.AddTemplate(QStringLiteral("GPS Standard"), QStringLiteral("GPS an ttyS1 mit 9600 Baud"),
            QStringLiteral("gps"),
            QStringLiteral(R"({"module":"gps1","factory":"gps","config":{"port":"/dev/ttyS1","baudrate":9600,)"
                           R"("timeout":30000}})"));
        // This template and the next have no description, so the editor is also shown with that
        // field unset.
        mgr.AddTemplate(QStringLiteral("CAN 500k"), QString(), QStringLiteral("canbus"),
            QStringLiteral(R"({"module":"can0","factory":"canbus","config":{"interface":"can0","bitrate":500000}})"));
        mgr.AddTemplate(QStringLiteral("Ylf-Schreiber"), QString(), QStringLiteral("ylfwriter"),
            QStringLiteral(R"({"module":"writer","factory":"ylfwriter","config":{"path":"/sde/data"}})"));
        return mgr;
    }
};

// Builds a new list on each call. The list owns its channels, so callers share nothing and may
// change theirs freely.
THalvetChannelList shotChannels()
{
    THalvetChannelList list;
    // The order of the rows matters: the signal selection picks its current entry by index. The
    // texts are UTF-8 because of the degree sign, hence fromUtf8() below.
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
        // The list holds unique pointers, so the channel is moved in and c is null afterwards.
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
    // Counted from zero in the order of shotChannels(), index 3 is can0.EngineSpeed. The selection
    // needs the filled list, as topLevelItem() returns null for an index that does not exist.
    dlg->List()->setCurrentItem(dlg->List()->topLevelItem(3));
    return dlg;
}

// The module editor shell over a small dynamic and static configuration of an app that is not
// connected (no device is asked); each shot selects a node and shows a tab.
namespace {

// Owns an app with two parsed configurations and places the editor shell over them. The
// constructor does all the work: parse, load, select the node, select the tab, and replace the
// JSON text if asked.
class ModuleEditorShot : public QWidget {
public:
    // configTab 1 works on the static tree, any other value on the dynamic one. node is the
    // beginning of a node's text, pageTab the index of the page beside the tree. A jsonText that
    // is not empty replaces what the shell wrote into its JSON editor.
    ModuleEditorShot(const QString& node, int configTab, int pageTab, const QString& jsonText = QString())
        : m_app(std::make_unique<THalvetAppV2>())
        , m_channels(shotChannels())
    {
        // Comes before the parsing, because the factory names in the JSON below refer to
        // registered types.
        if (ModuleClassList().empty())
            RegisterStaticModuleTypes(THalvetProgram::Kavrel);
        auto* lay = new QVBoxLayout(this);
        // Without margins the shell fills the whole size given to QZ_SHOT.
        lay->setContentsMargins(0, 0, 0, 0);
        (void)m_app->JsonParser().ParseHalvetJsonConfig(
            QStringLiteral(
                R"({"plugins":[],"timeout":10000,"log":{"loggingtype":"file","filepath":"/sdi/log/"},)"
                R"("device_specific":{"profile":"road-test"},"modules":[)"
                R"({"module":"Systeminfos","factory":"systeminfos","config":{"timeoutMs":5000,)"
                R"("meta":{"keys":[{"name":"Projekt","value":"A7"},{"name":"Fahrer","value":"K. Maier"}]}}},)"
                R"({"module":"YlfWriter","factory":"ylfwriter","config":{"filename":"/sde/<tag>/<date>_<time>.ylf",)"
                R"("tag":"fahrt","channels":["gps1.speed","odometer.distance","Strecke"],"time":600000,)"
                R"("volume":10000000,"newfile":"volume"}},)"
                R"({"module":"Odometer","factory":"odometer","config":{"toleranceRadius_km":0.05,)"
                R"("minimalAvailableFixMode":3,"gpsLocationName":"gps1.position","distanceChannelName":"Strecke"}},)"
                R"({"module":"GPS","factory":"gps","config":{"host":"localhost","port":2947,"updateIntervalMs":500}},)"
                R"({"module":"Laufzeit","factory":"uptime","config":{"writeIntervalMs":30000,"triggerChannels":[)"
                R"({"inputChannel":"gps1.speed","counterChannel":"Counter.gps1.speed","offset":120,"countIf":">5"},)"
                R"({"inputChannel":"Motor.Run","counterChannel":"Counter.Motor.Run"}]}},)"
                R"({"module":"Beschleunigung","factory":"accelerometer","config":{"rmsInterval":500,)"
                R"("sensor":{"rate":200,"range":"4g"},"channelnames":{"xaxis":"Quer","yaxis":"Laengs","zaxis":"Hoch"}}},)"
                R"({"module":"Zaehler","factory":"eventcounter","config":{"pollingInterval":200,"channels":[)"
                R"({"inputChannel":"Tuer.offen","outputChannel":"Tuer.Zaehler","eventType":"Rising"},)"
                R"({"inputChannel":"gps1.speed","outputChannel":"Schnell.Zaehler","eventType":"Both","threshold":80.5,)"
                R"("enableStartTimeChannel":true}]}},)"
                R"({"module":"Cloud","factory":"cirrova","config":{"brokerAddress":"ssl://127.0.0.1:8883",)"
                R"("brokerClientId":"geraet-7","brokerUserId":"flotte","pollingInterval":1000,"channels":[{"name":"*",)"
                R"("messageType":"telemetry","sendOnlyOnChange":true,"refreshIntervalMs":60000}]}}]})"),
            m_app->ConfigDyn());
        (void)m_app->JsonParser().ParseHalvetJsonConfig(
            QStringLiteral(R"({"plugins":[],"timeout":10000,"device_based":{"id":7},"modules":[)"
                           R"({"module":"scpi","factory":"scpi","config":{"port":5024}},)"
                           R"({"module":"can0","factory":"canbus","config":{"interface":0,"bitrate":500000}}]})"),
            m_app->ConfigStat());
        m_shell = new TFormHalvetModuleEditorBase(this);
        lay->addWidget(m_shell);
        m_shell->SetNuvoApp(m_app.get());
        // Both configurations must be parsed by now, since the trees searched below are filled
        // from them. The shell receives addresses and not copies, so it works on the app's own
        // configurations.
        m_shell->LoadConfig(&m_app->ConfigStat(), &m_app->ConfigDyn(), &m_app->JsonParser(), &m_channels);
        m_shell->ConfigTabs()->setCurrentIndex(configTab);
        // Must agree with the tab set above, otherwise the node would be selected in the tree that
        // is not on view.
        QTreeWidget* tree = configTab == 1 ? m_shell->TreeStat() : m_shell->TreeDyn();
        // Null when the tree is empty; the loop condition tests for that before it asks for
        // children.
        QTreeWidgetItem* root = tree->topLevelItem(0);
        // Looks at direct children of the root only and compares the beginning of the text,
        // case-sensitively, so a text may continue after the name. There is no break: if several
        // nodes match, the last one stays current. If none matches, the selection remains as
        // LoadConfig() left it.
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->text(0).startsWith(node))
                tree->setCurrentItem(root->child(i));
        // Set after the node, so the chosen tab belongs to the page of that node.
        m_shell->PageTabs()->setCurrentIndex(pageTab);
        // Comes last, so that neither the selection of the node nor the change of tab can put the
        // module's own JSON back over the given text.
        if (!jsonText.isEmpty())
            m_shell->JsonEditor()->setText(jsonText);
    }

private:
    std::unique_ptr<THalvetAppV2> m_app;
    // Kept as a member and not as a temporary, because LoadConfig() is given its address.
    THalvetChannelList m_channels;
    // A child of this widget and deleted by Qt, hence the plain pointer.
    TFormHalvetModuleEditorBase* m_shell;
};

} // namespace

QZ_SHOT(halvet_module_editor_gps, QSize(1400, 640))
{
    return std::make_unique<ModuleEditorShot>(QStringLiteral("GPS"), 0, 0);
}

QZ_SHOT(halvet_module_editor_static, QSize(1400, 640))
{
    // device_based is a key of the static configuration beside "modules", not a module, so this
    // shot shows the page for such a section.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("device_based"), 1, 0);
}

QZ_SHOT(halvet_module_editor_json_ok, QSize(1400, 640))
{
    // No text is passed, so the editor keeps the JSON that the shell derived from the Odometer
    // entry.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Odometer"), 0, 1);
}

QZ_SHOT(halvet_module_editor_json_invalid, QSize(1400, 640))
{
    // The text is well-formed JSON, so only its content can be objected to: compared with the
    // Odometer entry it lacks "module" and three of the four config values.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Odometer"), 0, 1,
        QStringLiteral("{\n    \"factory\": \"odometer\",\n    \"config\": {\n        \"toleranceRadius_km\": 0.05\n"
                       "    }\n}"));
}

QZ_SHOT(halvet_module_editor_sysinfos, QSize(1400, 720))
{
    // The entry carries a "meta" block with two name and value pairs, so the page has rows to
    // show.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Systeminfos"), 0, 0);
}

QZ_SHOT(halvet_module_editor_odometer, QSize(1400, 640))
{
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Odometer"), 0, 0);
}

QZ_SHOT(halvet_module_editor_ylfwriter, QSize(1400, 640))
{
    // The entry's channel list names "Strecke", which shotChannels() does not contain. It is the
    // distance channel that the Odometer entry defines, so the page meets a name from the
    // configuration itself.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("YlfWriter"), 0, 0);
}

QZ_SHOT(halvet_module_editor_rawjson, QSize(1400, 640))
{
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Cloud"), 0, 0);
}

QZ_SHOT(halvet_module_editor_uptime, QSize(1400, 640))
{
    // The first trigger channel sets offset 120 and a count condition, the second sets neither, so
    // the page shows a complete row beside one that relies on defaults.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Laufzeit"), 0, 0);
}

QZ_SHOT(halvet_module_editor_accelerometer, QSize(1400, 640))
{
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Beschleunigung"), 0, 0);
}

QZ_SHOT(halvet_module_editor_eventcounter, QSize(1400, 720))
{
    // The first channel has no threshold, the second has 80.5 and the start time flag, so both
    // kinds of row appear.
    return std::make_unique<ModuleEditorShot>(QStringLiteral("Zaehler"), 0, 0);
}

QZ_SHOT(halvet_key_value_list, QSize(520, 360))
{
    auto dlg = std::make_unique<TFormKeyValueList>();
    dlg->Fill(
        { { QStringLiteral("Projekt"), QStringLiteral("A7") }, { QStringLiteral("Fahrer"), QStringLiteral("K. Maier") },
            { QStringLiteral("Fahrzeug"), QStringLiteral("Versuchsträger 3") } });
    return dlg;
}

QZ_SHOT(halvet_ylfwriter_signals, QSize(460, 560))
{
    // Both are static because Fill() takes their addresses and the dialog is used after this
    // function has returned.
    static const THalvetChannelList channels = shotChannels();
    static std::unique_ptr<THalvetModuleYlfWriterSettingsV2> module;
    // Replaced on every run, which deletes the previous module, so changes made through an earlier
    // dialog do not carry over.
    module
        = NewHalvetModule<THalvetModuleYlfWriterSettingsV2>(QStringLiteral("YlfWriter"), QStringLiteral("ylfwriter"));
    // Two of these names exist in shotChannels() and "Strecke" does not, so the dialog also gets a
    // chosen name without a matching channel. The names have to be set before Fill() reads the
    // module.
    module->ChannelNames
        = { QStringLiteral("gps1.speed"), QStringLiteral("Strecke"), QStringLiteral("can0.EngineSpeed") };
    auto dlg = std::make_unique<TFormYlfWriterSelectSignal>();
    dlg->Fill(&channels, module.get());
    return dlg;
}

QZ_SHOT(halvet_list_selection, QSize(380, 320))
{
    auto dlg = std::make_unique<TFormDlgListSelection>();
    dlg->setWindowTitle(QStringLiteral("CAN Datenquelle für DBC-Interpreter auswählen"));
    dlg->SetColumnCaption(QStringLiteral("Verfügbare Fmd-Datenquellen"));
    // No object is attached to the entries; the picture needs their captions only.
    dlg->AddItem(QStringLiteral("can0_fmd"), nullptr);
    dlg->AddItem(QStringLiteral("can1_fmd"), nullptr);
    dlg->List()->setCurrentItem(dlg->List()->topLevelItem(0));
    return dlg;
}

// The framework settings page over a framework app whose replies come from a table (no device is
// asked): one shot per tab, the state dialog and the whole-configuration JSON editor.
namespace {

// Encodes the bytes of the UTF-8 text, so umlauts survive; the result is pure ASCII, which makes
// fromLatin1() lossless. For example "{}" becomes "e30=".
QString b64(const char* json)
{
    return QString::fromLatin1(QByteArray(json).toBase64());
}

// Runs the real path from client to page with canned replies: the constructor installs the table
// as the reply source, lets the app read its settings, and only then creates and fills the page.
class SettingsPageShot : public QWidget {
public:
    // tab is one of the page's tab constants. schemas matters for the JSON tab, where it brings up
    // the schema of the dynamic configuration.
    SettingsPageShot(int tab, bool schemas = false)
        : m_app(std::make_unique<THalvetAppV2>())
    {
        if (ModuleClassList().empty())
            RegisterStaticModuleTypes(THalvetProgram::Kavrel);
        // A key is the complete command with its argument, compared case-sensitively, so
        // "CONFIG:GET? DYN" and "CONFIG:GET? STAT" are separate entries. JSON replies are Base64,
        // the others plain text. Related replies must agree: DATA:COUNT? says 5 and DATA:INFOS?
        // lists five signals.
        const QMap<QString, QString> replies {
            { "SYSTEM:STATE?", "Running" },
            { "SYSTEM:VERSION?", "2.4.1" },
            { "SYSTEM:CHANGELOG?",
                "# Änderungen\n\n## 2.4.1\n\n- Odometer: Toleranzradius einstellbar\n- GPS: Fix-Modus als Kanal\n\n"
                "## 2.4.0\n\n- Neues Modul *cirrova*\n" },
            { "CONFIG:GET? DYN",
                b64(R"({"plugins":["gps","odometer","ylfwriter"],"timeout":10000,"modules":[)"
                    R"({"module":"GPS","factory":"gps","config":{"host":"localhost","port":2947}},)"
                    R"({"module":"Odometer","factory":"odometer","config":{"toleranceRadius_km":0.05}},)"
                    R"({"module":"YlfWriter","factory":"ylfwriter","config":{"tag":"fahrt","time":600000}}]})") },
            { "CONFIG:GET? STAT",
                b64(R"({"plugins":["systeminfos"],"timeout":10000,"modules":[)"
                    R"({"module":"configautoload","factory":"configautoload","config":{"configfilename":"mess.json"}},)"
                    R"({"module":"Systeminfos","factory":"systeminfos","config":{"timeoutMs":5000}}]})") },
            { "CONFIG:SCHEMA? DYN", b64(R"({"type":"object","properties":{"modules":{"type":"array"}}})") },
            { "CONFIG:SCHEMA? STAT", b64(R"({"type":"object","title":"System"})") },
            { "MODULES:FACT:GET?",
                b64(R"([{"name":"gps","description":"GPS-Empfänger über gpsd","fileName":"libgps.so","version":3},)"
                    R"({"name":"odometer","description":"Wegstrecke aus GPS-Positionen","fileName":"libodo.so","version":2},)"
                    R"({"name":"ylfwriter","description":"Schreibt Messdateien","fileName":"libylf.so","version":5},)"
                    R"({"name":"systeminfos","description":"Geräte- und Systemdaten","fileName":"libsys.so","version":1},)"
                    R"({"name":"configautoload","description":"Lädt die Messkonfiguration","fileName":"libcal.so","version":1}])") },
            { "MODULES:GET? DYN", b64(R"({"GPS":"gps","Odometer":"odometer","YlfWriter":"ylfwriter"})") },
            { "MODULES:GET? STAT", b64(R"({"configautoload":"configautoload","Systeminfos":"systeminfos"})") },
            { "DATA:COUNT?", "5" },
            { "DATA:INFOS?",
                b64(R"([{"name":"gps1.speed","metaData":{"physicalunit":"km/h"},"dataType":"double","bufferSize":1,"channelType":"timestamped"},)"
                    R"({"name":"gps1.position","metaData":{"physicalunit":""},"dataType":"string","bufferSize":1,"channelType":"singlevalue"},)"
                    R"({"name":"odometer.distance","metaData":{"physicalunit":"km"},"dataType":"double","bufferSize":1,"channelType":"timestamped"},)"
                    R"({"name":"System.cpu.load","metaData":{"physicalunit":"%"},"dataType":"float","bufferSize":1,"channelType":"singlevalue"},)"
                    R"({"name":"GPS.PositionFixMode","metaData":{"physicalunit":""},"dataType":"int32","bufferSize":1,"channelType":"singlevalue"}])") },
            { "MODULES:FACT:DOC? gps",
                "# GPS\\n\\nLiest Positionen über gpsd.\\n\\n| Parameter | Bedeutung |\\n|---|---|\\n| host | Rechner "
                "von gpsd |"
                "\\n| port | Port von gpsd |\\n" },
            { "SYSTem:ERRor?", "0,\"No error\"" },
        };
        TqzNuvoTCPClient* client = m_app->SCPIClient();
        client->SetIPAdress(QStringLiteral("192.168.10.42"));
        client->SetPort(5026);
        // The table is captured by value, because the client keeps asking after this constructor,
        // and with it the local map, has ended.
        client->SetReplySource([replies](const QString& command) {
            // Trimming removes the line ending of the command before the lookup. "SYSTEM:VERSION?"
            // with a line feed yields "2.4.1" plus CR LF; a command missing from the table yields
            // "ERR".
            QString reply = replies.value(command.trimmed(), QStringLiteral("ERR"));
            // Turns a written backslash and n into a real line feed, as the gps help text uses
            // them. Base64 has no backslash, so the encoded replies pass unchanged.
            reply.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            return (reply + QStringLiteral("\r\n")).toUtf8();
        });
        (void)m_app->ReadSettings();
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        m_page = new TFormSetupHalvetV2(this);
        lay->addWidget(m_page);
        m_page->SetApp(m_app.get());
        m_page->BeforeShow();
        // The page needs its app first and is filled before a tab is chosen, since the steps below
        // work on the filled signal model and help list.
        m_page->FillForm();
        m_page->Tabs()->setCurrentIndex(tab);
        if (tab == TFormSetupHalvetV2::tabSignals) {
            THalvetChannelListModel* m = m_page->ChannelModel();
            // One value for each signal of the DATA:INFOS? reply, indexed by row. A signal added
            // there needs a value here too, or the loop reads past the end.
            const char* values[] = { "87.4", "", "1254.81", "", "3" };
            for (int row = 0; row < m->rowCount(); ++row) {
                // Points at the model's own channel, so the changes below do not pass through the
                // model; UpdateRow() tells it about them.
                THalvetChannel* ch = m->Channel(row);
                // Row 1 stays unchecked and gets neither value nor time, so the picture has one
                // signal that is not being read.
                m->SetChecked(row, row != 1);
                if (row == 1)
                    continue;
                ch->Value = QString::fromLatin1(values[row]);
                // Times count in days and a day has 86400 seconds, so each row is one second later
                // than the one before: row 2 lies 2 s after the base. Row 3 gets 0 with its empty
                // value, the case of a checked signal that has delivered nothing yet.
                ch->Timestamp = row == 3 ? 0 : 45418.3421 + row / 86400.0;
                m->UpdateRow(row);
            }
            // The check marks were changed in code, so the buttons are brought in line with them
            // afterwards.
            m_page->UpdateChannelButtons();
        }
        // Row 1 is the second entry. The reply table has a help text for gps alone; a request for
        // another module's help is answered with "ERR".
        if (tab == TFormSetupHalvetV2::tabHelp && m_page->HelpList()->count() > 0)
            m_page->HelpList()->setCurrentRow(1);
        if (schemas) {
            // setChecked() emits toggled() and not triggered(), so the page has to react to the
            // former for the schemas to appear.
            m_page->acShowSchemas()->setChecked(true);
            m_page->JsonTabs()->setCurrentIndex(TFormSetupHalvetV2::jsonDynSchema);
        }
    }

private:
    std::unique_ptr<THalvetAppV2> m_app; // outlives the page (a child)
    TFormSetupHalvetV2* m_page;
};

} // namespace

QZ_SHOT(halvet_settings_overview, QSize(1200, 800))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabOverview);
}

QZ_SHOT(halvet_settings_signals, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabSignals);
}

QZ_SHOT(halvet_settings_config, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabConfig);
}

QZ_SHOT(halvet_settings_help, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabHelp);
}

QZ_SHOT(halvet_settings_changelog, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabChangelog);
}

QZ_SHOT(halvet_settings_json, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabJson);
}

QZ_SHOT(halvet_settings_json_schemas, QSize(1100, 700))
{
    return std::make_unique<SettingsPageShot>(TFormSetupHalvetV2::tabJson, true);
}

QZ_SHOT(halvet_state_dialog)
{
    auto dlg = std::make_unique<TFormHalvetStateMsg>();
    // The text comes from the framework's own conversion, so the picture follows its wording if
    // that changes.
    dlg->SetStateText(THalvetTypeHelpers::StateToString(static_cast<int>(EHalvetState::READY)));
    return dlg;
}

QZ_SHOT(halvet_json_editor, QSize(1150, 640))
{
    // Static because the editor is given the address of the configuration and outlives this
    // function.
    static THalvetJsonConfigV2 config;
    static std::unique_ptr<THalvetJsonParserBase> parser = THalvetJsonParserFactory::CreateParser(2);
    const QString text = QStringLiteral(
        R"({"plugins":["gps","odometer"],"timeout":10000,"modules":[{"module":"GPS","factory":"gps","config":{"host":"localhost","port":2947}},)"
        R"({"module":"Odometer","factory":"odometer","config":{"toleranceRadius_km":0.05}}]})");
    // The configuration is kept between runs, so the modules of an earlier run are removed before
    // parsing again.
    config.Modules().clear();
    (void)parser->ParseHalvetJsonConfig(text, config);
    auto dlg = std::make_unique<TFormHalvetJSONEditor>();
    dlg->SetJsonString(text, &config);
    // The text is a single line until it is formatted, so the jump to a module comes afterwards,
    // when the lines have their final positions.
    dlg->FormatJsonString();
    dlg->JumpToModule(QStringLiteral("Odometer"));
    return dlg;
}
