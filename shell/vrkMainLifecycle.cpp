// The main window's start, end, layouts and timers.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/vrkToolWindow.h"
#include "base/qzAppLifecycle.h"
#include "base/qzDebugLog.h"
#include "base/qzException.h"
#include "base/qzKeyState.h"
#include "base/qzLog.h"
#include "base/qzManagedObjects.h"
#include "base/qzSignals.h"
#include "base/qzTranslate.h"
#include "platform/widgets/qzPrompts.h"
#include "qz/qzDevices/core/devices/qzNuvoDevices.h"
#include "shell/vrkDocumentHost.h"
#include "shell/vrkMain.h"
#include "shell/vrkNavBar.h"
#include "shell/vrkShellConsts.h"
#include "shell/vrktoolLogbook.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QSettings>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <functional>

using namespace qz::shell;

// The window as the stored position sees it.
class TFormMain::PosAdapter : public TvrkMainFormPos::Window {
public:
    explicit PosAdapter(QMainWindow* w)
        : m_w(w)
    {
    }
    QRect Bounds() const override
    {
        return m_w->isMaximized() || m_w->isMinimized() ? m_w->normalGeometry() : m_w->geometry();
    }
    void SetBounds(const QRect& r) override
    {
        if (r.width() > 0 && r.height() > 0)
            m_w->setGeometry(r);
    }
    TvrkMainFormPos::TWindowState State() const override
    {
        if (m_w->isMinimized())
            return TvrkMainFormPos::wsMinimized;
        return m_w->isMaximized() ? TvrkMainFormPos::wsMaximized : TvrkMainFormPos::wsNormal;
    }
    void SetState(TvrkMainFormPos::TWindowState s) override
    {
        // A window is never restored minimised.
        m_w->setWindowState(s == TvrkMainFormPos::wsMaximized ? Qt::WindowMaximized : Qt::WindowNoState);
    }
    void UseDesignedPlacement() override { }

private:
    QMainWindow* m_w; // not owned: the main window that owns this adapter
};

TFormMain::TFormMain(ShellTables tables, QWidget* parent)
    : qz::TLocalizedFormOf<QMainWindow>(parent)
    , FTables(std::move(tables))
    , FPos(std::make_unique<PosAdapter>(this))
{
    BuildWindow();
    FormCreate();
}

TFormMain::~TFormMain()
{
    FormDestroy();
}

void TFormMain::FormCreate()
{
    const QString sender = objectName();
    GetDebugLogger()->SetLogPath(GlobalSettings()->Paths()->LogDir());
    GlobalLogger()->SetQueued(true);
    FTimerLog.start();
    FStartedWithDefaults = qz::startWithDefaultsRequested();

    qz::AppLifecycle steps(sender);
    steps.step(QStringLiteral("LoadDspFilterLibrary"), [this] {
        if (FTables.loadDspFilterLibrary)
            FTables.loadDspFilterLibrary();
    });
    steps.step(QStringLiteral("LoadHistoryText"), [this] {
        SignalReceiver = new TqzSignalReceiver(this);
        SignalReceiver->setObjectName(QStringLiteral("SignalReceiver"));
        SignalReceiver->SignalEvent = [this](const QString& cmd) { MainFormSignal(cmd); };
        if (FTables.historyText)
            FHistory = FTables.historyText();
        SignalReceiver->SetSignal(QString::fromLatin1(kSignalMainForm));
    });
    steps.step(QStringLiteral("Settings"), [this] {
        TvrkGlobalSettingCollector* settings = GlobalSettings();
        settings->MainFormPos()->SetForm(FPos.get());
        settings->OnShowMessage = [this](const QString& text) { qz::prompts().information(this, text); };
        settings->LoadFromFile();
    });
    steps.step(QStringLiteral("Devices"), [this] {
        ApplySkin(GlobalSettings()->Settings()->SkinName());
        NuvoDevices()->SetUseAllAdaptersForBroadcast(true);
        (void)NuvoDevices()->LoadConfig(GlobalSettings()->GetFilename()); // a failure is logged
    });
    steps.step(QStringLiteral("Shell"), [this, sender] {
        FSignals = std::make_unique<TqzSignalReceiver>(
            QString::fromLatin1(kBroadcastReceiverName), QString::fromLatin1(kSignalBroadcast));
        FSignals->SignalExEvent
            = [this](const QString& cmd, const TqzSignalArgs& args) { BroadcastSignalEvent(cmd, args); };
        RegisterToolWindows();
        CreateDocumentForms();
        CreateNavBuilders();
        if (!FStartedWithDefaults)
            qz::runGuardedStep(
                QString::fromLatin1(kStartupLayoutFile), [this] { SaveStartupLayout(); }, sender);
        ToolWindows()->ShowDefault();
        navBar->SetActiveGroup(QString::fromLatin1(kGroupDevices));
        FTimerGarbage.start();
    });
    FStartupFailures = steps.run();
}

void TFormMain::RegisterToolWindows()
{
    TvrkToolWindows* windows = ToolWindows();
    windows->SetDockManager(dsMain);
    windows->SetBarManager(this);
    windows->SetMainDockSite(dsMain);
    windows->SetViewMenuItemName(dxToolWindowsMenu->objectName());
    // The menu lists the windows in registration order: each is put first, so register backwards.
    for (auto it = FTables.toolWindows.rbegin(); it != FTables.toolWindows.rend(); ++it)
        qz::runGuardedStep(
            it->name, [&] { windows->RegisterToolWindow(it->make, it->name, qz::_(it->caption)); }, objectName());
}

void TFormMain::CreateDocumentForms()
{
    (void)CloseActiveDocument();
    for (const DocumentEntry& entry : FTables.documents) {
        const auto make = [&] {
            std::unique_ptr<TBaseDocumentForm> doc = entry.make();
            doc->setObjectName(entry.name);
            doc->SetOwnerForm(this);
            doc->SetDockingManager(dsMain);
            doc->SetSettingsPath(GlobalSettings()->Paths()->DesktopFilePath());
            doc->OnShowDefaultDesktop = [this](TBaseDocumentForm* d) { ShowDocumentToolWindows(d); };
            doc->hide();
            FDocuments.push_back(std::move(doc));
        };
        if (entry.quiet) {
            try {
                make();
            } catch (...) { // the program runs without this document
            }
        } else {
            qz::runGuardedStep(entry.name, make, objectName());
        }
    }
}

void TFormMain::CreateNavBuilders()
{
    const auto lookup = [this](const QString& name) { return Document(name); };
    if (FTables.makeNavBuilder)
        for (const char* group : { kGroupServer, kGroupDevices, kGroupData, kGroupApps })
            qz::runGuardedStep(QString::fromLatin1(group), [&] {
                if (auto b = FTables.makeNavBuilder(QString::fromLatin1(group), lookup))
                    FBuilders[QString::fromLatin1(group)] = std::move(b);
            });
    // The hidden group "Extras" holds the test document.
    if (TBaseDocumentForm* test = Document(QString::fromLatin1(kDocTest))) {
        QTreeWidget* tree = navBar->FindGroup(QString::fromLatin1(kGroupTools))->tree;
        FToolsNav.AddNode(tree, nullptr, -1, qz::_("Test"), test, nullptr, nullptr);
    }
}

void TFormMain::showEvent(QShowEvent* event)
{
    qz::TLocalizedFormOf<QMainWindow>::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

namespace {

// Calls `then` once, on the turn after the window has painted its first frame (an update request
// of its native window handled), or after `fallbackMs` when no frame comes (a minimised start).
class AfterFirstFrame final : public QObject {
public:
    AfterFirstFrame(QWidget& widget, std::function<void()> then, int fallbackMs)
        : QObject(&widget)
        , m_then(std::move(then))
    {
        // The update request goes to the native window or to the widget, depending on the
        // platform: watch both.
        if (QWindow* w = widget.windowHandle())
            w->installEventFilter(this);
        widget.installEventFilter(this);
        QTimer::singleShot(fallbackMs, this, [this] { fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The frame is painted while this event is handled: go on once it has been.
        (void)watched;
        if (event->type() == QEvent::UpdateRequest)
            QTimer::singleShot(0, this, [this] { fire(); });
        return false;
    }

private:
    void fire()
    {
        if (!m_then)
            return;
        const std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        // A window closed before its first frame was done (the program ends) starts nothing.
        if (auto* w = qobject_cast<QWidget*>(parent()); w && w->isVisible())
            then();
    }

    std::function<void()> m_then;
};

} // namespace

void TFormMain::FormShow()
{
    const auto reportError = [this] {
        const QString message = qz::currentExceptionMessage();
        GlobalLogger()->Error(message, objectName());
        qz::prompts().error(this, message);
    };
    try {
        if (FTables.startArchiveScan)
            FTables.startArchiveScan();
    } catch (...) {
        reportError();
    }
    // Discovery waits for the devices' replies on this thread (half a second): it starts once the
    // window has shown its first frame, so the window comes up at once and the devices follow.
    new AfterFirstFrame(
        *this,
        [this, reportError] {
            try {
                (void)RefreshDeviceList(false);
            } catch (...) {
                reportError();
            }
        },
        500);
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The active document is asked first, so its unsaved edits are offered and its layout saved.
    bool mayClose = true;
    if (!qz::guarded(objectName(), [&] { mayClose = CloseActiveDocument(); }))
        mayClose = true; // a failing document never keeps the program from ending
    if (!mayClose) {
        event->ignore();
        return;
    }
    FTimerGarbage.stop();
    event->accept();
    // The program ends with this window: the views and tables opened as windows of their own go
    // with it (they would keep the program running, its settings unwritten, until closed).
    CloseOwnWindows();
    if (OnClosed)
        OnClosed();
}

void TFormMain::CloseOwnWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Docked tool windows that float keep their place in the layout; dialogs are modal and
        // answered before a close can come.
        if (w == this || !w->isVisible() || w->isAncestorOf(this) || qobject_cast<QDockWidget*>(w)
            || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        w->close();
    }
}

void TFormMain::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    const QString sender = objectName();
    FTimerGarbage.stop();
    qz::runGuardedStep(
        QStringLiteral("CloseActiveDocument"), [this] { (void)CloseActiveDocument(); }, sender);
    qz::runGuardedStep(
        QStringLiteral("ManagedObjects"),
        [] {
            if (!GetGlobalManagedObjectList()->Finalized())
                GetGlobalManagedObjectList()->Finalize();
        },
        sender);
    qz::runGuardedStep(
        QStringLiteral("SaveSettings"),
        [this] {
            GlobalSettings()->Settings()->SetSkinName(GlobalSettings()->Settings()->SkinName());
            GlobalSettings()->SaveToFile();
        },
        sender);
    qz::runGuardedStep(
        QStringLiteral("SaveDevices"), [] { (void)NuvoDevices()->SaveConfig(GlobalSettings()->GetFilename()); },
        sender);
    GlobalSettings()->MainFormPos()->SetForm(nullptr);
    GlobalSettings()->OnShowMessage = nullptr;
    FreeDocumentForms();
    FBuilders.clear();
    qz::runGuardedStep(
        QStringLiteral("RemoveAllWindows"), [] { ToolWindows()->RemoveAllWindows(); }, sender);
    if (FSignals)
        FSignals->StopListening();
    FSignals.reset();
    if (SignalReceiver)
        SignalReceiver->StopListening();
    // The last messages still reach the log.
    FTimerLog.stop();
    qz::runGuardedStep(
        QStringLiteral("TimerLog"), [] { GlobalLogger()->ProcessQueue(); }, sender);
    qApp->removeEventFilter(this);
}

void TFormMain::FreeDocumentForms()
{
    // The I/O-module, device and app editors, the cloud documents, the archive, the test document.
    const char* const order[] = { kDocEditPindle, kDocEditDevice, kDocEditApp, kDocCloudBase, kDocCloudDevices,
        kDocCloudMap, kDocDataBase, kDocTest };
    for (const char* name : order)
        for (auto& d : FDocuments)
            if (d && d->objectName() == QLatin1String(name))
                d.reset();
    FDocuments.clear();
}

// ---------------------------------------------------------------------------------------------
// Layouts

QString TFormMain::StartupLayoutFile() const
{
    return QDir(GlobalSettings()->Paths()->SettingsFilePath()).filePath(QString::fromLatin1(kStartupLayoutFile));
}

void TFormMain::SaveStartupLayout()
{
    const QString file = StartupLayoutFile();
    QSettings ini(file, QSettings::IniFormat);
    ini.clear();
    ini.beginGroup(QString::fromLatin1(kMainLayoutGroup));
    ini.setValue(QString::fromLatin1(kMainLayoutVersionKey), kMainLayoutVersion);
    ini.setValue(QString::fromLatin1(kMainLayoutStateKey), dsMain->saveState(kMainLayoutVersion));
    ini.setValue(QString::fromLatin1(kMainLayoutSplitterKey), splitter->saveState());
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw qz::EFileError(qz::_("Das Layout konnte nicht in \"%1\" gespeichert werden.").arg(file));
}

void TFormMain::ResetLayout()
{
    const QString file = StartupLayoutFile();
    if (!QFileInfo::exists(file))
        return;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QString::fromLatin1(kMainLayoutGroup));
    const int version = ini.value(QString::fromLatin1(kMainLayoutVersionKey), -1).toInt();
    // Windows the start layout does not know (never placed then) are hidden as they were.
    ToolWindows()->HideAll();
    const bool ok = version == kMainLayoutVersion
        && dsMain->restoreState(ini.value(QString::fromLatin1(kMainLayoutStateKey)).toByteArray(), version);
    splitter->restoreState(ini.value(QString::fromLatin1(kMainLayoutSplitterKey)).toByteArray());
    if (!ok)
        GlobalLogger()->Warning(qz::_("Das Layout in \"%1\" passt nicht und wird nicht geladen.").arg(file));
}

// ---------------------------------------------------------------------------------------------
// Timers

void TFormMain::TimerLogTick()
{
    FTimerLog.stop();
    const auto restart = qScopeGuard([this] {
        if (!FDestroyed)
            FTimerLog.start();
    });
    qz::runGuardedStep(QStringLiteral("TimerLog"), [this] {
        // The queue is drained also without a logbook, so it never grows without bound.
        TvrkFormLogbook* logbook = Logbook();
        if (logbook)
            logbook->BeginUpdate();
        int count = 0;
        {
            const auto end = qScopeGuard([logbook] {
                if (logbook)
                    logbook->EndUpdate();
            });
            count = GlobalLogger()->ProcessQueue();
        }
        if (logbook && count > 0)
            logbook->ScrollToEnd();
    });
    qz::runGuardedStep(QStringLiteral("ScanState"), [this] {
        const ArchiveScanState state
            = FTables.archiveScanState ? FTables.archiveScanState() : ArchiveScanState::NeverRan;
        QString text;
        QString colour;
        switch (state) {
        case ArchiveScanState::Running:
            text = qz::_("Datenaktualisierung läuft...");
            colour = QStringLiteral("red");
            break;
        case ArchiveScanState::Finished:
            text = qz::_("Datenaktualisierung beendet...");
            colour = QStringLiteral("green");
            break;
        case ArchiveScanState::NeverRan:
            text = qz::_("Datenarchiv aktuell");
            colour = QStringLiteral("gray");
            break;
        }
        FPanels[0]->setText(QStringLiteral("<span style=\"color:%1\">&#9679;</span> %2")
                                .arg(colour, qz::_("Dateisuche").toHtmlEscaped()));
        FPanels[1]->setText(text);
    });
}

void TFormMain::TimerGarbageTick()
{
    FTimerGarbage.stop();
    qz::runGuardedStep(QStringLiteral("TimerGarbage"), [] { GetGlobalManagedObjectList()->Idle(); });
    if (!FDestroyed)
        FTimerGarbage.start();
}
