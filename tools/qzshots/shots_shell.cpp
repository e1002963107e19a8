// The workstation's frame: the main window with each navigation group (fixture trees), the devices
// group as the device tree fills it from simulated devices, the logbook with messages of every
// kind, and the inspector showing an object. The program's settings go to a temporary folder of
// this tool, never to the user's; the discovery goes from 127.0.0.1 to 127.255.255.255 only.

#include "tools/qzshots/qzShots.h"

#include "base/gui/vrkToolWindow.h"
#include "base/qzLog.h"
#include "base/qzSignals.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzObjectInspector.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/net/qzNetScope.h"
#include "shell/vrkFormTest.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkNavDevices.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolConfigFiles.h"
#include "shell/vrktoolHosts.h"
#include "shell/vrktoolInspector.h"
#include "shell/vrktoolLogbook.h"
#include "tools/devsim/devsimClient.h"

#include <QApplication>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace qz::shell;

namespace {

// Builds the workstation's main window, its logbook and its inspector in fixed states for the
// pictures. mainWindow combines fixtureTables with FixtureBuilder trees, refreshes them and opens
// one group; some shots then add log messages or an inspected object. The discovery shot swaps in
// the real devices builder and fills it from a simulator. Logger, settings and device list are
// reached through global functions, so a change made in one shot can still be there in the next.
// The folder variables must be set before a form is created, since the settings depend on them.
void useTemporaryFolders()
{
    static QTemporaryDir dir;
    // Each variable gets a path of its own below the folder. filePath only puts the name together
    // and creates nothing on disk, and a later call sets the same values again.
    for (const char* name : { "QZ_ROAMING_DATA", "QZ_LOCAL_DATA", "QZ_COMMON_DATA", "QZ_DOCUMENTS", "QZ_PUBLIC_DOCS" })
        qputenv(name, dir.filePath(QString::fromLatin1(name)).toUtf8());
}

// Fixture trees as the navigation builders of the devices, data, servers and apps will fill them.
class FixtureBuilder : public TvrkNavTreeBuilder {
public:
    FixtureBuilder(QString group, TBaseDocumentForm* doc)
        : m_group(std::move(group))
        , m_doc(doc)
    {
    }
    // The group chosen at construction decides which nodes are added. A group without a branch,
    // such as the measurement group, gets no nodes from this builder. The flag is ignored, so each
    // call gives the same tree.
    void BuildNavTree(QTreeWidget* tree, bool) override
    {
        // Clearing first keeps a repeated refresh from adding the nodes twice.
        tree->clear();
        QStyle* s = QApplication::style();
        // A null parent makes a top-level node, and the returned pointer serves as the parent for
        // the next level.
        const auto node = [&](QTreeWidgetItem* parent, const QString& text, QStyle::StandardPixmap icon) {
            TvrkNavNode* n = AddNode(tree, parent, -1, text, m_doc, nullptr, nullptr);
            n->setIcon(0, s->standardIcon(icon));
            return n;
        };
        if (m_group == QLatin1String(kGroupDevices)) {
            tree->setHeaderLabel(QStringLiteral("Online Geräte"));
            node(nullptr, QStringLiteral("Logger A1-0042\nIP: 127.0.0.1\nKolvane V3"), QStyle::SP_ComputerIcon);
            node(nullptr, QStringLiteral("Logger B7-1107\nIP: 127.0.0.2\nRidEde V6"), QStyle::SP_ComputerIcon);
            node(nullptr, QStringLiteral("Vamo4 (ttyUSB0)\nSerie 2201"), QStyle::SP_DriveHDIcon);
            // The labels have two or three lines, so the icons are enlarged to go with them.
            tree->setIconSize(QSize(32, 32));
        } else if (m_group == QLatin1String(kGroupData)) {
            QTreeWidgetItem* all = node(nullptr, QStringLiteral("Alle Daten"), QStyle::SP_DirIcon);
            QTreeWidgetItem* devices = node(nullptr, QStringLiteral("Geräte"), QStyle::SP_DirIcon);
            node(devices, QStringLiteral("1234567890A"), QStyle::SP_DirIcon);
            node(devices, QStringLiteral("2234567890B"), QStyle::SP_DirIcon);
            QTreeWidgetItem* dirs = node(nullptr, QStringLiteral("Verzeichnisse"), QStyle::SP_DirIcon);
            node(dirs, QStringLiteral("Archiv"), QStyle::SP_DirIcon);
            node(dirs, QStringLiteral("Berechnet"), QStyle::SP_DirIcon);
            // Expanding affects only items that already exist, so it comes after the last child is
            // added.
            tree->expandAll();
            Q_UNUSED(all);
        } else if (m_group == QLatin1String(kGroupServer)) {
            QTreeWidgetItem* cloud
                = node(nullptr, QStringLiteral("https://cloud.example.invalid"), QStyle::SP_DriveNetIcon);
            node(cloud, QStringLiteral("Karte"), QStyle::SP_FileIcon);
            node(cloud, QStringLiteral("Geräte"), QStyle::SP_FileIcon);
            node(nullptr, QStringLiteral("Dashboard (Betrieb)"), QStyle::SP_DriveNetIcon);
            tree->expandAll();
        } else if (m_group == QLatin1String(kGroupApps)) {
            // The tab separates the two columns: "Kolvane\tV3" puts "Kolvane" in column 0 and "V3"
            // in column 1.
            for (const char* app : { "Kolvane\tV3", "RidEde\tV6", "DezOdi\tV11" }) {
                QTreeWidgetItem* n = node(nullptr, QString::fromLatin1(app).section('\t', 0, 0), QStyle::SP_FileIcon);
                n->setText(1, QString::fromLatin1(app).section('\t', 1));
            }
        }
    }

private:
    QString m_group;
    // Passed on to every node. The factories here give null, so the nodes have no document behind
    // them.
    TBaseDocumentForm* m_doc;
};

// Maps names to factories, so a window is created only when its lambda is called. A shot that
// shows a tool window needs its name in this table, as shell_main_tools does for the logbook and
// the inspector.
ShellTables fixtureTables()
{
    ShellTables t;
    t.documents.push_back({ QString::fromLatin1(kDocTest), [] { return std::make_unique<TFormTest>(); } });
    t.toolWindows = {
        { QString::fromLatin1(kToolLogbook), "Logbuch", [] { return std::make_unique<TvrkFormLogbook>(); } },
        { QString::fromLatin1(kToolCurveView), "Kurvenfenster", [] { return std::make_unique<TvrkFormCurveView>(); } },
        { QString::fromLatin1(kToolInspector), "Eigenschaften", [] { return std::make_unique<TvrkFormInspector>(); } },
        { QString::fromLatin1(kToolConfigFiles), "Konfigurationen",
            [] { return std::make_unique<TvrkFormConfigFiles>(); } },
        { QString::fromLatin1(kToolMapTrack), "Kartendarstellung",
            [] { return std::make_unique<TvrkFormToolMapTrack>(); } },
    };
    // The documents of these trees come with their libraries: the nodes name none yet.
    t.makeNavBuilder = [](const QString& group, const auto&) -> std::unique_ptr<TvrkNavTreeBuilder> {
        return std::make_unique<FixtureBuilder>(group, nullptr);
    };
    // A constant answer, as no archive is scanned for these pictures.
    t.archiveScanState = [] { return ArchiveScanState::Finished; };
    return t;
}

// All trees are refreshed whichever group is wanted, and the group is opened afterwards, when its
// content is there. The log tick is called by hand so that the picture does not depend on a timer.
std::unique_ptr<TFormMain> mainWindow(const char* group)
{
    useTemporaryFolders();
    auto w = qz::makeForm<TFormMain>(fixtureTables());
    w->RefreshInternetTree();
    w->RefreshDeviceList(false);
    w->RefreshDataTree();
    w->RefreshAppList();
    w->NavBar()->SetActiveGroup(QString::fromLatin1(group));
    w->TimerLogTick();
    return w;
}

// Writes seven messages through the global logger, so the logbook has a line of each kind to show.
// The last two name their kind explicitly, while plain Write uses its default.
void fillLog()
{
    TqzLogger* log = GlobalLogger();
    log->Write(QStringLiteral("Programmstart"));
    log->Warning(QStringLiteral("Gerät B7-1107 antwortet langsam"));
    log->Write(QStringLiteral("Einstellungen erfolgreich aus dem Gerät geladen."));
    log->Debug(QStringLiteral("SCPI: SYST:APPS? -> 3"));
    log->Error(QStringLiteral("Einstellungen konnten nicht im Gerät gespeichert werden."));
    log->Write(QStringLiteral("Warnstufe"), lml_alarm);
    log->Write(QStringLiteral("Benutzer hat die Messung gestartet"), lml_user);
}

} // namespace

QZ_SHOT(shell_main_devices, QSize(1200, 800))
{
    return mainWindow(kGroupDevices);
}

QZ_SHOT(shell_main_devices_discovered, QSize(1200, 800))
{
    // Set before the simulator and the window exist, so the restriction holds before the first
    // search. Nothing here lifts it again.
    qz::net::setLoopbackOnly(true);
    static qztest::DeviceSimulator sim; // answers until the tool ends
    // Two devices on addresses of their own, one with a comment in its identification and one
    // without. If the simulator cannot start, qFatal ends the tool instead of giving a picture
    // without devices.
    if (!sim.start(R"({"udp":{},"devices":[
        {"serial":"A1-0042","address":"127.0.0.2","idn":"Travenor,nuvodevice,kolvane,2,{serial},{address},{port},3.1.0,20240110,Prüfstand,"},
        {"serial":"B7-1107","address":"127.0.0.3","idn":"Travenor,nuvodevice,kolvane,2,{serial},{address},{port},3.1.0,20240110,,"}]})"))
        qFatal("%s", qPrintable(sim.error()));
    // The three values repeat the second to fourth fields of the identification texts above, so
    // the class fits the devices that answer.
    RegisterNuvoDeviceClass<TNuvoDevice>(QStringLiteral("nuvodevice"), QStringLiteral("kolvane"), 2);
    useTemporaryFolders();
    // The hooks are fetched, changed in one place and set again, which keeps the other hooks as
    // they were.
    auto hooks = qz::globalSettingsHooks();
    hooks.makeStoredDevices = devices::MakeStoredDevices;
    qz::setGlobalSettingsHooks(hooks);
    // An earlier shot may have created the settings already. Dropping them lets the next access
    // build them anew with the hook just set.
    qz::freeGlobalSettings();
    ShellTables t = fixtureTables();
    t.makeNavBuilder = [](const QString& group, const auto& documents) -> std::unique_ptr<TvrkNavTreeBuilder> {
        // Only the devices group gets the real builder; the others keep their fixture nodes.
        if (group == QLatin1String(kGroupDevices))
            return std::make_unique<TNavDevices>(documents);
        return std::make_unique<FixtureBuilder>(group, nullptr);
    };
    auto w = qz::makeForm<TFormMain>(t);
    TNuvoDevices* d = NuvoDevices();
    // The search is set up before RefreshDeviceList below. The send port is asked from the running
    // simulator, so it has to be started by now.
    d->SetBroadcastAdapters({ QStringLiteral("127.0.0.1") });
    d->SetBroadcastAddress(QStringLiteral("127.255.255.255"));
    d->SetUseAllAdaptersForBroadcast(true);
    d->SetBroadcastReceivePort(0);
    d->SetBroadcastSendPort(sim.udpPort());
    d->SetBroadcastWaitTime(0.3f);
    // A device the user added by its address.
    if (auto* stored = qobject_cast<TNuvoDevices*>(GlobalSettings()->Settings()->StoredDevices())) {
        // Reached only when the stored devices really are a TNuvoDevices; otherwise the cast gives
        // null and the picture lacks this device.
        auto added = std::make_unique<TNuvoDevice>();
        added->SetSerialnumber(QStringLiteral("C3-2210"));
        added->SetDeviceName(QStringLiteral("Halle 4"));
        added->SetIPAdress(QStringLiteral("127.0.0.4"));
        added->SetManufacturer(QStringLiteral("Travenor"));
        added->SetDeviceType(QStringLiteral("nuvodevice"));
        // The list takes over the device here, so its fields are filled in before and the local
        // pointer is empty afterwards.
        stored->AddDevice(std::move(added));
    }
    w->RefreshDeviceList(false);
    w->NavBar()->SetActiveGroup(QString::fromLatin1(kGroupDevices));
    w->TimerLogTick();
    return w;
}

QZ_SHOT(shell_main_internet, QSize(1200, 760))
{
    return mainWindow(kGroupServer);
}

QZ_SHOT(shell_main_data, QSize(1200, 760))
{
    return mainWindow(kGroupData);
}

QZ_SHOT(shell_main_apps, QSize(1200, 760))
{
    return mainWindow(kGroupApps);
}

QZ_SHOT(shell_main_measurement, QSize(1200, 760))
{
    return mainWindow(kGroupMeasurement);
}

QZ_SHOT(shell_main_extras, QSize(1200, 760))
{
    auto w = mainWindow(kGroupTools);
    // The result is dereferenced unchecked, so the tools group must exist in the navigation bar.
    QTreeWidget* tree = w->NavBar()->FindGroup(QString::fromLatin1(kGroupTools))->tree;
    tree->setCurrentItem(tree->topLevelItem(0));
    // The flush comes after the selection, so that the change is handled before the picture is
    // taken.
    w->NavBar()->FlushFocusChange();
    return w;
}

QZ_SHOT(shell_main_tools, QSize(1200, 760))
{
    auto w = mainWindow(kGroupDevices);
    fillLog();
    ToolWindows()->Show(QString::fromLatin1(kToolLogbook));
    ToolWindows()->Show(QString::fromLatin1(kToolInspector));
    // The tick inside mainWindow ran before fillLog, so another one is needed for the new
    // messages.
    w->TimerLogTick();
    // Fired after the inspector has been shown, because a window created later would miss the
    // signal. The object still belongs to the settings; only its pointer travels.
    GetSignals()->Fire(QString::fromLatin1(kSignalInspector), QString::fromLatin1(kCmdSetObject),
        { QVariant::fromValue<QObject*>(GlobalSettings()->Settings()->MapSettings()) });
    return w;
}

QZ_SHOT(shell_logbook, QSize(900, 260))
{
    useTemporaryFolders();
    auto book = qz::makeForm<TvrkFormLogbook>();
    // In queued mode the messages wait until ProcessQueue below hands them out. The logbook
    // already exists then, and the update bracket lets it take them as one block.
    GlobalLogger()->SetQueued(true);
    fillLog();
    book->BeginUpdate();
    GlobalLogger()->ProcessQueue();
    book->EndUpdate();
    return book;
}

QZ_SHOT(shell_inspector, QSize(320, 460))
{
    useTemporaryFolders();
    auto inspector = qz::makeForm<TvrkFormInspector>();
    // Calls the handler directly with the command that shell_main_tools sends as a signal, so no
    // main window is needed.
    inspector->HandleSignal(QString::fromLatin1(kCmdSetObject),
        { QVariant::fromValue<QObject*>(GlobalSettings()->Settings()->MapSettings()) });
    return inspector;
}
