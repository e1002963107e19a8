// The GUI bases: the wait window in its two looks, and a main window with docked tool windows.

#include "tools/qzshots/qzShots.h"

#include "base/gui/qzFormWait.h"
#include "base/gui/vrkFormSettings.h"
#include "base/gui/vrkToolWindow.h"
#include "base/vrkGlobal.h"
#include "platform/widgets/qzObjectInspector.h"
#include "tools/qzshots/shots_fixtures.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A `position` of -1 gives the endless look, a value such as 42 the progress look; `cancel` is
// passed on with it.
std::unique_ptr<TFormWait> waitForm(const QString& caption, const QString& text, int position, bool cancel)
{
    auto form = qz::makeForm<TFormWait>();
    form->Timer()->stop(); // shown for the picture only: no work runs
    // Non-modal, so the window does not block the input of other windows.
    form->setWindowModality(Qt::NonModal);
    form->SetProgress(nullptr, caption, text, position, cancel);
    return form;
}

// A tool window with fixed log text, built complete in its constructor, because the registry
// creates it by type alone.
class LogbookWindow : public TvrkToolWindow {
public:
    LogbookWindow()
    {
        SetDefaultDockPosition(fdt_bottom);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        auto* text = new QPlainTextEdit(this);
        text->setPlainText(QStringLiteral("12:00:01  Gerät A1-0042 verbunden\n"
                                          "12:00:02  Einstellungen erfolgreich aus dem Gerät geladen.\n"
                                          "12:00:05  Messung gestartet"));
        l->addWidget(text);
        resize(600, 140);
    }
};

class FilesWindow : public TvrkToolWindow {
public:
    FilesWindow()
    {
        SetDefaultDockPosition(fdt_bottom);
        auto* l = new QVBoxLayout(this);
        l->addWidget(new QLabel(QStringLiteral("Konfigurationsdateien"), this));
        resize(600, 140);
    }
};

// Docks on the right, unlike the two windows above, so that the picture shows two dock areas in
// use.
class InspectorWindow : public TvrkToolWindow {
public:
    InspectorWindow()
    {
        SetDefaultDockPosition(fdt_right);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        auto* insp = new qz::ObjectInspector(this);
        // The inspector gets only the address of the member, so the channel must stay at its place
        // while it is shown.
        insp->setObject(&m_channel);
        l->addWidget(insp);
        resize(280, 400);
    }

private:
    // Members of a derived class are destroyed before the `QWidget` base deletes its children, and
    // the inspector is such a child.
    qzshots::ShotChannel m_channel; // freed before the inspector, which then empties itself
};

// The registry of the picture's own main window; freed with it.
class ToolWindowsShot : public QMainWindow {
public:
    // Sets up the registry in full before the first window is registered: this window serves as
    // dock manager, bar manager and main dock site.
    ToolWindowsShot()
    {
        setWindowTitle(QStringLiteral("Werkzeugfenster"));
        auto* central = new QLabel(QStringLiteral("Dokument"), this);
        central->setAlignment(Qt::AlignCenter);
        setCentralWidget(central);
        // The object name has to equal the one given to `SetViewMenuItemName` below, as the
        // registry knows the menu by name only.
        menuBar()->addMenu(QStringLiteral("Ansicht"))->setObjectName(QStringLiteral("miView"));
        m_reg.SetDockManager(this);
        m_reg.SetBarManager(this);
        m_reg.SetMainDockSite(this);
        m_reg.SetViewMenuItemName(QStringLiteral("miView"));
        m_reg.RegisterToolWindow<LogbookWindow>(QStringLiteral("Logbook"), QStringLiteral("Logbuch"));
        m_reg.RegisterToolWindow<FilesWindow>(QStringLiteral("Files"), QStringLiteral("Konfigurationen"));
        m_reg.RegisterToolWindow<InspectorWindow>(QStringLiteral("Inspector"), QStringLiteral("Inspektor"));
        // A timer of 0 ms fires once the event loop runs, so after the constructor has returned.
        // With `this` as context the call is dropped if the window is destroyed earlier.
        QTimer::singleShot(0, this, [this] { m_reg.ShowDefault(); });
    }
    // The destructor body runs while the registry and the main window still exist, so the tool
    // windows can be removed in an orderly way before either is torn down.
    ~ToolWindowsShot() override { m_reg.RemoveAllWindows(); }

private:
    TvrkToolWindows m_reg;
};

// Fixture values of the settings dialog; a base of the dialog below, so it is built first.
struct SettingsFixture : IDiscoverySettings {
    TvrkGlobalSettingCollector settings;
    SettingsFixture()
    {
        TvrkGlobalSettings* s = settings.Settings();
        s->SetDefaultDialogDir(QStringLiteral("/home/messung/Dialoge/"));
        s->SetDefaultScriptDir(QStringLiteral("/home/messung/Scripte/"));
        s->SetProxyServer(QStringLiteral("127.0.0.1"));
        s->SetProxyPort(3128);
        settings.Paths()->SetDataDir(QStringLiteral("/home/messung/Daten"));
    }
    // The getters below return constants and the setters do nothing, so whatever the dialog writes
    // back, the next read gives the same value.
    int BroadcastSendPort() const override { return 5025; }
    void SetBroadcastSendPort(int) override { }
    int BroadcastReceivePort() const override { return 5025; }
    void SetBroadcastReceivePort(int) override { }
    double BroadcastWaitTime() const override { return 5.0; }
    void SetBroadcastWaitTime(double) override { }
    bool UseAllAdaptersForBroadcast() const override { return false; }
    void SetUseAllAdaptersForBroadcast(bool) override { }
    double SCPIClientTimeout() const override { return 5.0; }
    void SetSCPIClientTimeout(double) override { }
    double DataRefreshRate() const override { return 0.2; }
    void SetDataRefreshRate(double) override { }
};

// The fixture serves the dialog twice: `settings` as the settings store and `this` as
// `IDiscoverySettings`. Bases are destroyed in reverse order, so the dialog goes first and both
// pointers stay valid for its whole life.
class SettingsDialogShot : private SettingsFixture, public TFormSettings {
public:
    explicit SettingsDialogShot(int page)
        : TFormSettings(&settings, this)
    {
        AfterConstruction();
        FillForm();
        // The page is chosen last, after the form is filled. The index counts from 0, so 4 shows
        // the fifth page.
        Pages()->setCurrentIndex(page);
    }
};

} // namespace

QZ_SHOT(settings_dialog)
{
    return std::make_unique<SettingsDialogShot>(0);
}

QZ_SHOT(settings_dialog_proxy)
{
    return std::make_unique<SettingsDialogShot>(4);
}

QZ_SHOT(settings_dialog_misc)
{
    return std::make_unique<SettingsDialogShot>(3);
}

QZ_SHOT(wait_window_endless)
{
    return waitForm(
        QStringLiteral("Gerät A1-0042 Einstellungen"), QStringLiteral("Einstellungen werden geladen..."), -1, false);
}

QZ_SHOT(wait_window_progress)
{
    return waitForm(QStringLiteral("Export"), QStringLiteral("Datei 42 von 100 wird exportiert"), 42, true);
}

QZ_SHOT(tool_windows, QSize(1000, 650))
{
    return std::make_unique<ToolWindowsShot>();
}
