/*
 * Wires the whole program together: it installs the hooks of the lower layers, fills the
 * registries of apps, devices and forms, and describes the main window's contents as tables of
 * factories. startUp does this in a fixed order and returns a Services object that owns the hook
 * targets and the tables. runMainWindow builds the window from those tables and runs the event
 * loop. The Services object must outlive the window; its destructor then frees the process-wide
 * objects and resets the hooks.
 */
#include "programs/kavrel/kavrelStartup.h"

#include "base/gui/qzErrorMessageBox.h"
#include "base/gui/vrkFormSettings.h"
#include "base/gui/vrkToolWindow.h"
#include "base/localize/qzGettext.h"
#include "base/localize/qzLocalize.h"
#include "base/qzException.h"
#include "base/qzFormatSettings.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/qzManagedObjects.h"
#include "base/qzSignals.h"
#include "base/qzUtils.h"
#include "base/vrkGlobal.h"
#include "platform/curvekit/qzcError.h"
#include "platform/widgets/qzDesktopServices.h"
#include "platform/widgets/qzPrompts.h"
#include "platform/widgets/qzWidgetKit.h"
#include "qz/qzApps/core/qzCanApps.h"
#include "qz/qzApps/core/qzMoreApps.h"
#include "qz/qzApps/core/qzNuvoAnalogApp.h"
#include "qz/qzApps/core/qzNuvoGenericLogApp.h"
#include "qz/qzApps/core/qzNuvoSentApp.h"
#include "qz/qzApps/core/qzNuvoTrafficLightApp.h"
#include "qz/qzApps/core/qzSeismicApps.h"
#include "qz/qzApps/gui/qzCanFormsRegister.h"
#include "qz/qzApps/gui/qzDeviceControlFormsRegister.h"
#include "qz/qzApps/gui/qzGenericFormsRegister.h"
#include "qz/qzApps/gui/qzLoggerFormsRegister.h"
#include "qz/qzApps/gui/qzSeismicFormsRegister.h"
#include "qz/qzApps/gui/qzVibrationFormsRegister.h"
#include "qz/qzCloud/gui/qzDlgAppUpdate.h"
#include "qz/qzCloud/gui/vrkDlgEditCloudServerBookmark.h"
#include "qz/qzCloud/gui/vrkFormCloudBase.h"
#include "qz/qzCloud/gui/vrkFormCloudDevices.h"
#include "qz/qzCloud/gui/vrkFormCloudMap.h"
#include "qz/qzCloud/gui/vrkNavInternet.h"
#include "qz/qzData/gui/qzDataFileOpInfo.h"
#include "qz/qzData/gui/qzDataFileOpRegister.h"
#include "qz/qzData/gui/vrktoolDataOperations.h"
#include "qz/qzData/qzDataDspFilterApi.h"
#include "qz/qzData/qzDataFileOperations.h"
#include "qz/qzData/qzZerinFormat.h"
#include "qz/qzData/vrkDataFileSearchThread.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "qz/qzDevices/core/livedata/qzNuvoDevicesDataReader.h"
#include "qz/qzDevices/core/ssh/qzNuvoSSHClient.h"
#include "qz/qzDevices/formregistry/qzSettingsFormRegistry.h"
#include "qz/qzDevices/forms/qzDeviceFormsRegister.h"
#include "qz/qzHalvet/app/qzHalvetBase.h"
#include "qz/qzHalvet/gui/qzDlgHalvetConfigText.h"
#include "qz/qzHalvet/gui/qzDlgHalvetState.h"
#include "qz/qzHalvet/gui/vrkFormSetupHalvetV2.h"
#include "qz/qzHalvet/qzHalvetRegistry.h"
#include "qz/qzViews/vrkFormMapTrack.h"
#include "shell/vrkFormDataBase.h"
#include "shell/vrkFormEditApp.h"
#include "shell/vrkFormEditDevice.h"
#include "shell/vrkFormEditPindle.h"
#include "shell/vrkFormTest.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavData.h"
#include "shell/vrkNavDevices.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolConfigFiles.h"
#include "shell/vrktoolHosts.h"
#include "shell/vrktoolInspector.h"
#include "shell/vrktoolLogbook.h"

#include <QApplication>
#include <QFile>

namespace kavrel {

namespace {

// The settings dialog edits the discovery settings of the process-wide device list.
class DeviceListSettings : public IDiscoverySettings {
public:
    // Holds no values of its own: each call asks NuvoDevices() again, so the dialog reads and
    // changes the live list and no pointer to it is kept here.
    int BroadcastSendPort() const override { return NuvoDevices()->BroadcastSendPort(); }
    void SetBroadcastSendPort(int v) override { NuvoDevices()->SetBroadcastSendPort(v); }
    int BroadcastReceivePort() const override { return NuvoDevices()->BroadcastReceivePort(); }
    void SetBroadcastReceivePort(int v) override { NuvoDevices()->SetBroadcastReceivePort(v); }
    double BroadcastWaitTime() const override { return NuvoDevices()->BroadcastWaitTime(); }
    // The dialog works in double while the list is given a float, so a value may come back
    // slightly changed: 0.1 is passed on as about 0.1000000015.
    void SetBroadcastWaitTime(double v) override { NuvoDevices()->SetBroadcastWaitTime(float(v)); }
    bool UseAllAdaptersForBroadcast() const override { return NuvoDevices()->UseAllAdaptersForBroadcast(); }
    void SetUseAllAdaptersForBroadcast(bool v) override { NuvoDevices()->SetUseAllAdaptersForBroadcast(v); }
    double SCPIClientTimeout() const override { return NuvoDevices()->SCPIClientTimeout(); }
    void SetSCPIClientTimeout(double v) override { NuvoDevices()->SetSCPIClientTimeout(float(v)); }
    double DataRefreshRate() const override { return NuvoDevices()->DataRefreshRate(); }
    void SetDataRefreshRate(double v) override { NuvoDevices()->SetDataRefreshRate(float(v)); }
};

// The server tree in the frame's navigation: the frame knows builders by their base only.
class InternetNavBuilder : public qz::shell::TvrkNavTreeBuilder {
public:
    // The order of the three documents matters: they share one pointer type, so the compiler would
    // not notice a swap.
    InternetNavBuilder(TBaseDocumentForm* cloudBase, TBaseDocumentForm* cloudMap, TBaseDocumentForm* cloudDevices)
        : FNav(cloudBase, cloudMap, cloudDevices)
    {
    }
    // These overrides only pass the call on to FNav, which does the work.
    void BuildNavTree(QTreeWidget* Tree, bool OnlyUpdate) override { FNav.BuildNavTree(Tree, OnlyUpdate); }
    void UpdateTreeItem(QTreeWidgetItem* Node) override { FNav.UpdateTreeItem(Node); }
    void OnEnterGroup(QWidget* Tree) override { FNav.OnEnterGroup(Tree); }
    void OnLeaveGroup(QWidget* Tree) override { FNav.OnLeaveGroup(Tree); }

private:
    // Held by value, so it lives exactly as long as the builder the frame owns.
    TNavInternet FNav;
};

// Gives each tool window class a plain function with the same signature, returning the base type,
// so that its address can stand in the table: makeToolWindow<TvrkFormLogbook> creates a
// TvrkFormLogbook when called.
template <class T> std::unique_ptr<TvrkToolWindow> makeToolWindow()
{
    return std::make_unique<T>();
}

// The map tool window with its map track view.
std::unique_ptr<TvrkToolWindow> makeMapTrackWindow()
{
    auto host = std::make_unique<TvrkFormToolMapTrack>();
    // The view is set before the window is handed out, so the frame does not get a map window
    // without one. This extra step is why the map has its own factory instead of makeToolWindow.
    host->SetView(std::make_unique<TFormMapTrack>());
    return host;
}

// Describes what the main window can create without creating it: the entries are functions that
// run when the frame calls them. The lambdas capture nothing, so the table can be moved or copied
// freely and depends on no local of this function.
qz::shell::ShellTables makeTables()
{
    using namespace qz::shell;
    ShellTables t;
    // The document singletons, in their order. The cloud documents join this table as their
    // libraries come.
    t.documents.push_back({ QString::fromLatin1(kDocTest), [] { return std::make_unique<TFormTest>(); }, false });
    t.documents.push_back(
        { QString::fromLatin1(kDocEditDevice), [] { return std::make_unique<TFormEditDevice>(); }, false });
    t.documents.push_back({ QString::fromLatin1(kDocEditApp), [] { return std::make_unique<TFormEditApp>(); }, false });
    t.documents.push_back(
        { QString::fromLatin1(kDocEditPindle), [] { return std::make_unique<TFormEditPindle>(); }, false });
    // This assigns the whole list, so a tool window added to the table before this line would be
    // lost. Further entries belong inside the braces.
    t.toolWindows = {
        { QString::fromLatin1(kToolLogbook), qz::N_("Logbuch"), makeToolWindow<TvrkFormLogbook> },
        { QString::fromLatin1(kToolCurveView), qz::N_("Kurvenfenster"), makeToolWindow<TvrkFormCurveView> },
        { QString::fromLatin1(kToolInspector), qz::N_("Eigenschaften"), makeToolWindow<TvrkFormInspector> },
        { QString::fromLatin1(kToolConfigFiles), qz::N_("Konfigurationen"), makeToolWindow<TvrkFormConfigFiles> },
        { QString::fromLatin1(kToolDataOperations), qz::N_("Datenoperationen"),
            makeToolWindow<TFormToolDataOperations> },
        { QString::fromLatin1(kToolMapTrack), qz::N_("Kartendarstellung"), makeMapTrackWindow },
    };
    t.documents.push_back(
        { QString::fromLatin1(kDocDataBase), [] { return std::make_unique<TFormDataBase>(); }, false });
    t.documents.push_back(
        { QString::fromLatin1(kDocCloudBase), [] { return std::make_unique<TFormCloudBase>(); }, false });
    t.documents.push_back(
        { QString::fromLatin1(kDocCloudMap), [] { return std::make_unique<TFormCloudMap>(); }, false });
    t.documents.push_back(
        { QString::fromLatin1(kDocCloudDevices), [] { return std::make_unique<TFormCloudDevices>(); }, false });
    // Picks the builder by the group's name. `documents` finds a document by its name; the names
    // asked for here must match those registered above.
    t.makeNavBuilder =
        [](const QString& group,
            const std::function<TBaseDocumentForm*(const QString&)>& documents) -> std::unique_ptr<TvrkNavTreeBuilder> {
        // The data group's document is looked up now, once for the life of the builder, unlike the
        // device group below, which receives the lookup itself.
        if (group == QLatin1String(kGroupData))
            return std::make_unique<TNavData>(documents(QString::fromLatin1(kDocDataBase)));
        if (group == QLatin1String(kGroupDevices))
            // The device editor is looked up by name at each build: until it is registered, a
            // device node opens no document.
            return std::make_unique<TNavDevices>(documents);
        if (group == QLatin1String(kGroupApps))
            return std::make_unique<TNavApps>(documents(QString::fromLatin1(kDocEditApp)));
        // Base, map, devices: the order the constructor of InternetNavBuilder expects.
        if (group == QLatin1String(kGroupServer))
            return std::make_unique<InternetNavBuilder>(documents(QString::fromLatin1(kDocCloudBase)),
                documents(QString::fromLatin1(kDocCloudMap)), documents(QString::fromLatin1(kDocCloudDevices)));
        // An unknown group has no builder, so the caller must be ready for null.
        return nullptr;
    };
    t.editServerBookmark
        = [](QWidget* parent, QString& URL, QString& User, QString& Password, bool IsDashboard, QString& Role) {
              // The two signatures differ in order: the table passes the parent first and the role
              // last, the dialog function takes the role before the parent. The strings are
              // references, so the function can put the edited values straight into the caller's
              // variables.
              return EditServerBookmark(URL, User, Password, IsDashboard, Role, parent);
          };
    // The counterpart is UnloadDspFilterLibrary in the destructor of Services.
    t.loadDspFilterLibrary = [] { LoadDspFilterLibrary(); };
    t.startArchiveScan = [] { StartYlfFileSearch({}); };
    t.archiveScanState = [] {
        const TSearchYLFFilesThread* scan = GetYlfSearchThread();
        // Running is tested first, so a scan in progress is reported as Running whatever
        // Finished() says. NeverRan is what remains when the scan is neither running nor finished.
        if (scan->Running())
            return ArchiveScanState::Running;
        return scan->Finished() ? ArchiveScanState::Finished : ArchiveScanState::NeverRan;
    };
    t.historyText = [] {
        // A path starting with ":/" names a Qt resource rather than a file on disk. If it cannot
        // be opened, the history is an empty text and no error is raised.
        QFile f(QStringLiteral(":/kavrel/historyfile"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    t.checkForProgramUpdate = [](QWidget* parent) {
        QFile key(QStringLiteral(":/kavrel/publisherkey"));
        const QByteArray pem = key.open(QIODevice::ReadOnly) ? key.readAll() : QByteArray();
        // The address is fixed when the program is built, since QStringLiteral takes only a
        // literal. The key text is read again from the resources at each call.
        CheckForProgramUpdate(false, QStringLiteral(QZ_UPDATE_BASE_URL), pem, parent);
    };
    return t;
}

} // namespace

// The hooks keep the addresses of the first three members. As Impl lives on the heap, these
// addresses stay valid when the owning pointer to Services is moved.
struct Services::Impl {
    qz::QtPrompts prompts;
    qz::QtDesktopServices desktop;
    DeviceListSettings deviceListSettings;
    qz::shell::ShellTables tables;
};

Services::Services()
    : m_impl(std::make_unique<Impl>())
{
}

// Filled in the last step of startUp. The reference is valid as long as this Services object.
const qz::shell::ShellTables& Services::Tables() const
{
    return m_impl->tables;
}

// Takes the program down in a set order: first the users of shared objects, such as the search,
// the windows and the form registries, then the devices and settings, then the hooks, and the
// logger close to the end so that earlier steps can still write to it. m_impl is destroyed only
// after this body, so the hook targets exist until their hooks are reset. Put a new step before
// whatever it still uses.
Services::~Services()
{
    qz::freeYlfSearchThread();
    qz::freeFormShowYlfInfo();
    qz::freeToolWindows();
    qz::forms::settingsForms().clear();
    qz::forms::appConfigForms().clear();
    FreeHalvetStateDialog();
    FreeModuleClassList();
    qz::freeDataFileOperations();
    // The reader factories are emptied before the devices are freed below, so no new reader can be
    // made through them while the devices go.
    SetNuvoStreamReaderFactory({});
    SetNuvoDataReaderFactory({});
    UnloadDspFilterLibrary();
    // The shell client before the devices the editor pointed it at; it logs while it closes.
    FreeDeviceSSHClient();
    // The devices go while their classes are still registered; the class list is cleared only
    // afterwards.
    devices::freeNuvoDevices();
    ClearNuvoDeviceClasses();
    qz::freeGlobalSettings();
    Finalize_ManagedObjects();
    qz::freeSignals();
    UseFileNamespace = false;
    // The dialog hooks hold a pointer to deviceListSettings, a member of m_impl, and must drop it
    // before that member is destroyed.
    qz::setSettingsDialogHooks({});
    qz::setGlobalSettingsHooks({});
    qz::setCtrlKeyStateProvider({});
    qz::setDesktopServices(nullptr);
    qz::setPrompts(nullptr);
    qzc::setErrorSink({});
    qz::setWidgetKitHooks({});
    qz::setErrorReporter({});
    qz::freeGlobalLogger();
    qz::RemoveProcessTempDir();
}

// Shows the main window, runs the event loop and returns its exit code. Closing the window posts
// quit() to the event queue instead of calling it at once: the close handling can finish first,
// and a window closed inside `shown`, before exec() has started, still ends the program, whereas a
// direct quit() would then have no loop to stop.
int runMainWindow(QApplication& app, const Services& services, const std::function<void(TFormMain&)>& shown)
{
    auto window = qz::makeForm<TFormMain>(services.Tables());
    // The program ends with its main window, not with its last window: a floating view or table
    // must not keep it running.
    window->OnClosed = [&app] { QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection); };
    window->show();
    // The callback is optional, and calling an empty std::function would throw. It runs with the
    // window visible but before the event loop starts.
    if (shown)
        shown(*window);
    const int rc = app.exec();
    // Cleared first so that destroying the window cannot post another quit.
    window->OnClosed = nullptr;
    // Destroyed here, while the application and the services it was built from are surely still
    // alive.
    window.reset();
    return rc;
}

// The order of the steps carries meaning: names and language come first, then logging and error
// display, then the hooks, then the registries, and the tables last. The application object must
// already exist, as several steps act on it through static calls.
std::unique_ptr<Services> startUp(QApplication& app)
{
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("kavrel"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(qz::shell::kWindowCaption));
    QApplication::setApplicationVersion(QStringLiteral(QZ_PROGRAM_VERSION));
    QApplication::setOrganizationName(QStringLiteral("Travenor"));

    // The number and date formats are taken from the interface language, so they are set only
    // after the localization has been initialized.
    qz::InstallTranslator();
    InitLocalization();
    qz::FormatSettings::setCurrent(UILanguageFormatSettings());

    // Created before anything is hooked up. If a later step throws, the destructor runs on a
    // half-finished start, so each step there must also cope with something that was not yet set
    // up.
    std::unique_ptr<Services> services(new Services);
    GlobalLogger();
    qz::setErrorReporter(&qz::reportErrorInMessageBox);
    qz::setWidgetKitHooks({ &qz::_, &qz::reportError });
    // The curve library has its own error sink; pointing it at qz::reportError gives its errors
    // the same path as those of the widget kit.
    qzc::setErrorSink(&qz::reportError);

    // From here on global pointers lead into m_impl; the destructor resets them before it goes.
    qz::setPrompts(&services->m_impl->prompts);
    qz::setDesktopServices(&services->m_impl->desktop);

    // queryKeyboardModifiers asks the system for the keys held at this moment, whereas
    // keyboardModifiers would give the state as of the last event received.
    qz::setCtrlKeyStateProvider([] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); });

    // Reads the current hooks, changes one and writes them back, so the others keep their values.
    // The dialog hooks below start from a fresh struct instead, so members not set there have
    // their defaults.
    auto hooks = qz::globalSettingsHooks();
    hooks.makeStoredDevices = devices::MakeStoredDevices;
    qz::setGlobalSettingsHooks(hooks);
    qz::SettingsDialogHooks dialogHooks;
    dialogHooks.deviceList = &services->m_impl->deviceListSettings;
    qz::setSettingsDialogHooks(dialogHooks);
    SettingsPageMask = 15;

    // A process-wide flag, put back to false by the destructor.
    UseFileNamespace = true;
    // Two ways to make the same reader class: both factories lead to TNuvoDevicesDataReader and
    // must be set and emptied together.
    SetNuvoDataReaderFactory(TNuvoDevicesDataReader::Create);
    SetNuvoStreamReaderFactory(TNuvoDevicesDataReader::CreateForHandler);
    qz::RegisterDataFileOperations();
    qz::RegisterDataFileShowOperations();
    RegisterStaticModuleTypes(THalvetProgram::Kavrel);
    RegisterHalvetAppClasses();
    registerVibrationApps();
    registerSeismicApps();
    registerCanApps();
    registerGenericApps();
    registerTrafficLightApp();
    registerSentApps();
    registerMoreApps();
    // The device classes: every device that reports the device type "nuvodevice" is a TNuvoDevice
    // (the lookup compares the type alone for all models but one).
    RegisterNuvoDeviceClass<TNuvoDevice>(QStringLiteral("nuvodevice"), QStringLiteral("kolvane"), 1);
    // Differs from the call above only in the last argument, so one class serves both.
    RegisterNuvoDeviceClass<TNuvoDevice>(QStringLiteral("nuvodevice"), QStringLiteral("kolvane"), 2);
    // The settings forms the device editor picks from, one registration function per form
    // library; the registry keeps the class table's order whatever the order of these calls.
    qz::forms::RegisterDeviceSettingsForms(qz::forms::settingsForms());
    // Belongs to the registry itself, not to a single form, and is set once for the forms it
    // offers.
    qz::forms::settingsForms().setConfigTextEditor(&EditHalvetConfigText);
    RegisterHalvetSettingsForms(qz::forms::settingsForms());
    registerSeismicForms(qz::forms::settingsForms());
    // There are two registries, one for settings forms and one for app configuration forms. Some
    // libraries fill both in one call, others have a function for each, so a new form library must
    // be checked for both. The destructor empties the two.
    registerSeismicAppConfigForms(qz::forms::appConfigForms());
    registerVibrationForms(qz::forms::settingsForms());
    registerVibrationAppConfigForms(qz::forms::appConfigForms());
    registerDeviceControlForms(qz::forms::settingsForms(), qz::forms::appConfigForms());
    registerLoggerForms(qz::forms::settingsForms(), qz::forms::appConfigForms());
    registerCanForms(qz::forms::settingsForms());
    registerGenericAppForms(qz::forms::settingsForms(), qz::forms::appConfigForms());
    registerCanAppConfigForms(qz::forms::appConfigForms());

    // Only stores the factories; the forms themselves are made later, when the main window asks
    // for them and the registrations above are complete.
    services->m_impl->tables = makeTables();
    return services;
}

} // namespace kavrel
