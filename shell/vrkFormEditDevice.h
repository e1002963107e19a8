#pragma once

// The device editor: the document the main window shows for a networked device. It connects the
// device, lists the device settings and the installed apps, and embeds for the selected entry the
// settings form the settings-form registry gives (device settings page, the active app's form by
// its class, the page of an inactive app, or the network page of a device that cannot be
// connected). Further tabs: the live curve view of the active app ("Messen"), the map ("Karte",
// brought forward by "onlinebrower", its pane showing the device) and the device file explorer. Commands:
// writing settings, storing and loading app configurations, app management and measurement, and
// the device tools of the menu "Erweitert" (firmware installation with its output window, reboot,
// app restart, SCPI explorer and console, the shell window, the framework configuration, the
// device clock, the SCPI file of an app's settings).
//
// Device exchanges run in the wait window; the measurement timer checks the running app every
// 500 ms and switches itself off while it works. Writing the device settings reboots the device,
// so the user is asked first. Commands that may free this document ("closedocument",
// "scandevices") are fired deferred, after the handler has returned.

#include "base/gui/qzBaseDocumentForm.h"
#include "base/gui/qzFormWait.h"
#include "base/qzSignals.h"

#include <QDateTime>
#include <QHash>

#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class TBaseSettingsForm;
class TFormCurveViewBase;
class TFormBrowser;
class TFormDataExplorer;
class TFormMessageOutput;
class TNuvoApp;
class TNuvoDevice;
class TNuvoDeviceManager;

class TFormEditDevice : public TBaseDocumentForm {
    Q_OBJECT
public:
    explicit TFormEditDevice(QWidget* AOwner = nullptr);
    ~TFormEditDevice() override;

    // The edit object when it is a device, else nullptr.
    TNuvoDevice* GetDevice() const;

    void BeforeShow() override;
    void BeforeHide() override;
    // Leaving the document with unsaved edits in the settings form offers to write them.
    bool CanClose() override;
    void UpdateBarItems() override;
    void AfterTranslate(bool initial) override;

    void RefreshDevice();
    Q_INVOKABLE void UpdateCurveView();
    void AnnounceAppConfigs();
    bool SelectActiveAppItem();
    // Copies what the settings form holds only in its fields (free texts) into its objects, so that
    // a file written now holds the form's edits.
    void TakeFormEdits();

    // What writing the shown form came to.
    enum class WriteOutcome { Written, Failed, Declined };
    WriteOutcome WriteDetailSettings();

    // Commands.
    void WriteSettingsClick();
    void SaveSettingsClick();
    void LoadSettingsClick();
    void ActivateAppClick();
    void InstallAppClick();
    void DeleteAppClick();
    void StartMeasurementClick();
    void PauseMeasurementClick();
    void StopMeasurementClick();
    void MeasureTimerTick();
    // The configurations window's "loadappconfigfile".
    void LoadAppConfigFile(const QString& appId, const QString& path);
    // Whether a stored configuration may be dropped on the entry (only the active app's).
    bool AcceptsConfigDrop(QListWidgetItem* item) const;
    void DropConfig(QListWidgetItem* item, const QString& path);

    // The device tools of "Erweitert".
    void FirmwareUpdateClick();
    void RebootDeviceClick();
    void RestartAppClick();
    void ScpiCommandsClick();
    void ScpiConsoleClick();
    void ShellConsoleClick();
    void EditHalvetStaticClick();
    void EditHalvetDynamicClick();
    void SetDeviceTimeClick();
    void SaveScpiFileClick();
    // Shows and enables the commands of "Erweitert" whose state depends on the moment it opens.
    void ExtendedMenuShowing();
    QMenu* ExtendedMenu() const { return FExtended; }
    // The output window of the last firmware installation (nullptr when none is open).
    TFormMessageOutput* OutputWindow() const { return FOutput.get(); }
    // The PC's clock (local time with its zone); tests set a fixed one.
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    // The folder of the stored configurations of an app id and main version.
    static QString ConfigFolder(const QString& appId, int mainVersion);

    // Parts, for the main window, tests and screenshots.
    QTabWidget* Pages() const { return pcPages; }
    QListWidget* AppList() const { return lvApps; }
    QGroupBox* SettingsGroup() const { return gbSettings; }
    TBaseSettingsForm* DetailForm() const { return FDetailForm.get(); }
    TFormCurveViewBase* CurveView() const { return FCurveView; }
    TFormDataExplorer* DataExplorer() const { return FDataExplorer; }
    // The tab "Karte" and the map pane on it.
    QWidget* MapHost() const { return FMapHost; }
    TFormBrowser* Browser() const { return FBrowser; }
    QTimer* MeasureTimer() const { return FTimer; }
    QAction* Action(const QString& key) const { return FActions.value(key); }
    QMenu* AppListMenu() const { return FPopup; }
    QWidget* Tab(const char* name) const;
    bool TabShown(const char* name) const;

private:
    QAction* addAction(QToolBar* bar, const char* key, const char* caption, void (TFormEditDevice::*slot)());
    void buildImages();
    void selectionChanged();
    void itemSelected(QListWidgetItem* item, bool selected);
    bool pageChanging(int newIndex);
    void setTabShown(const char* name, bool shown);
    void ShowDetailForm(std::unique_ptr<TBaseSettingsForm> form);
    void FreeDetailForm();
    void DetailFormModifiedChanged();
    bool DoConnectDevice();
    void DoReadSettings();
    bool DoWriteSettings();
    static QObject* objectOf(QListWidgetItem* item);
    TNuvoApp* appOf(QListWidgetItem* item) const;
    TNuvoApp* activeApp() const;
    bool isManagerItem(QListWidgetItem* item) const;
    bool isActiveAppItem(QListWidgetItem* item) const;
    QListWidgetItem* selected() const;
    void reconnect();
    void fireDeferredCloseAndScan();
    bool DoUploadFirmware(const TOnSetWaitProgressEvent& progress);
    bool DoRestartApp(const TOnSetWaitProgressEvent& progress);
    void RestartAppLogged();
    void EditHalvetConfig(bool dynamic);
    void onSSHOutputReceived(const QString& text);
    void onFirmwareInstallationOk();
    void onFirmwareInstallationFailed();
    void openOutputWindow();
    void freeOutputWindow();
    void detachOutputWindow();

    QTabWidget* pcPages;
    QToolBar* FBarDevices;
    QToolBar* FBarMeasure;
    QMenu* FExtended;
    QMenu* FPopup;
    QListWidget* lvApps;
    QGroupBox* gbSettings;
    QWidget* FMapHost;
    TFormBrowser* FBrowser; // owned (child of the map tab)
    std::unique_ptr<TBaseSettingsForm> FDetailForm;
    // A write runs events (its wait form, the device's replies): a document switch among them frees
    // the detail form, which is then kept here until the write returns.
    std::unique_ptr<TBaseSettingsForm> FRetiredDetailForm;
    int FDetailWrites = 0;
    bool writeDetailForm();
    QString FInputFilename;
    TFormCurveViewBase* FCurveView; // owned (child)
    TFormDataExplorer* FDataExplorer; // owned (child)
    QTimer* FTimer;
    std::unique_ptr<TFormMessageOutput> FOutput; // a window of its own (no parent)
    std::function<QDateTime()> FClock;
    QHash<QString, QAction*> FActions;
    TqzSignalReceiver FBroadcastReceiver;
    TqzSignalReceiver FMapReceiver;
    int FCurrentPage = 0;
    bool FRefreshing = false;
};
