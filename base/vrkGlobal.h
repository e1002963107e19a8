#pragma once

// The main program's global settings: program settings, main window position, folders and
// device logins, kept in the per-user settings file "default.settings.xml" (an object-store
// document, "ObjectStore" version 2) under the path "vrkglobals". The process-wide device list
// writes itself into the same file under its own path.
//
// Passwords are plain in memory. Their published properties give and take the stored form
// (base/qzStoredSecret.h), so the file never holds one in clear and a plain value of an older
// file is protected at the next save. Never log a password.

#include "base/qzLog.h"
#include "base/qzPersistent.h"
#include "base/qzStoredSecret.h"
#include "base/vrkGlobalPaths.h"
#include "base/vrkMapTrackSettings.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qz {

// The program's project folder name, naming its folders below the special folders.
inline constexpr const char* kGlobalSettingsProjectUrl = "de.Travenor.kavrel";
inline constexpr const char* kGlobalSettingsFileName = "default.settings.xml";
inline constexpr const char* kGlobalSettingsPath = "vrkglobals";
// The text domain of the global settings' resource strings (added by the programs).
inline constexpr const char* kGlobalSettingsTextDomain = "vrkDB";
// The password that goes with the user "root" for a device without a stored login, until the
// user sets another one.
inline constexpr const char* kDefaultDevicePassword = "lepz";

// What later parts of the tree plug into the global settings. The program's start-up function sets
// them (nothing else does, tests aside), before the settings are created (before the first
// GlobalSettings()); an empty member keeps the stand-in.
struct GlobalSettingsHooks {
    // The default script and form folders of the data utilities. Stand-in: the public documents
    // folder + "nuvoDevices/Script/" and "nuvoDevices/Dialogs/" (not created).
    std::function<QString()> scriptDir;
    std::function<QString()> dialogsDir;
    // The list of devices the user added by hand (the device list class). Stand-in: an empty
    // object without properties.
    std::function<std::unique_ptr<QObject>()> makeStoredDevices;
};
void setGlobalSettingsHooks(GlobalSettingsHooks hooks);
const GlobalSettingsHooks& globalSettingsHooks();

} // namespace qz

// Device logins by serial number; "serial=value" lines.
class TvrkPasswords : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QStringList DeviceUsers MEMBER m_deviceUsers)
    Q_PROPERTY(QStringList DevicePasswords READ StoredDevicePasswords WRITE SetStoredDevicePasswords)
    Q_PROPERTY(QString DefaultPassword READ StoredDefaultPassword WRITE SetStoredDefaultPassword)

public:
    explicit TvrkPasswords(QObject* parent = nullptr);

    // Read: the entry's value, empty when none. Write: sets the entry; empty removes it.
    QString Username(const QString& serial) const;
    void SetUsername(const QString& serial, const QString& v);
    QString Password(const QString& serial) const;
    void SetPassword(const QString& serial, const QString& v);

    QString DefaultPassword() const { return m_defaultPassword.plain(); }
    void SetDefaultPassword(const QString& v) { m_defaultPassword.setPlain(v); }

    QStringList& DeviceUsers() { return m_deviceUsers; }
    // Plain "serial=password" lines.
    QStringList& DevicePasswords() { return m_devicePasswords; }

    // The stored (protected) forms the settings file holds.
    QStringList StoredDevicePasswords() const;
    void SetStoredDevicePasswords(const QStringList& v);
    QString StoredDefaultPassword() const;
    void SetStoredDefaultPassword(const QString& v);

private:
    QStringList m_deviceUsers;
    QStringList m_devicePasswords;
    QStringList m_devicePasswordsKept;
    qz::StoredSecret m_defaultPassword;
};

// The main window's position. With a window bound (Form), the published properties read and
// write the window itself, so loading the settings moves and sizes it; without one they are
// kept here.
class TvrkMainFormPos : public TPersistent {
    Q_OBJECT
public:
    enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };
    Q_ENUM(TWindowState)

    // The window as the settings see it; the GUI implements it over its main window.
    class Window {
    public:
        virtual ~Window() = default;
        virtual QRect Bounds() const = 0; // left, top, width, height
        virtual void SetBounds(const QRect& r) = 0;
        virtual TWindowState State() const = 0;
        virtual void SetState(TWindowState s) = 0;
        // From now on the window takes the coordinates it is given (no placement of its own).
        virtual void UseDesignedPlacement() = 0;
    };

private:
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(TWindowState WindowState READ WindowState WRITE SetWindowState)

public:
    explicit TvrkMainFormPos(QObject* parent = nullptr);

    Window* Form() const { return m_form; }
    // Binds the window (not owned; nullptr unbinds) and sets its placement to the designed one.
    void SetForm(Window* form);

    int Top() const { return bounds().top(); }
    void SetTop(int v);
    int Left() const { return bounds().left(); }
    void SetLeft(int v);
    int Width() const { return bounds().width(); }
    void SetWidth(int v);
    int Height() const { return bounds().height(); }
    void SetHeight(int v);
    TWindowState WindowState() const { return m_form ? m_form->State() : m_state; }
    void SetWindowState(TWindowState v);

private:
    QRect bounds() const { return m_form ? m_form->Bounds() : m_bounds; }
    void setBounds(const QRect& r);

    Window* m_form = nullptr; // not owned: the main window
    QRect m_bounds;
    TWindowState m_state = wsNormal;
};

class TvrkGlobalSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(qzLog::TqzLogMessageLevel GlobalLogLevel READ GlobalLogLevel WRITE SetGlobalLogLevel)
    Q_PROPERTY(bool MergeAllToolbars MEMBER m_mergeAllToolbars)
    Q_PROPERTY(QString SkinName MEMBER m_skinName)
    Q_PROPERTY(bool UseSkin MEMBER m_useSkin)
    Q_PROPERTY(bool NativeStyle MEMBER m_nativeStyle)
    Q_PROPERTY(int LookAndFeelKind MEMBER m_lookAndFeelKind)
    Q_PROPERTY(bool AutoUpdateSearch MEMBER m_autoUpdateSearch)
    Q_PROPERTY(QString DefaultScriptDir MEMBER m_defaultScriptDir)
    Q_PROPERTY(QString DefaultDialogDir MEMBER m_defaultDialogDir)
    Q_PROPERTY(QString DefaultExplorerRoot MEMBER m_defaultExplorerRoot)
    Q_PROPERTY(QStringList RegisteredURLs MEMBER m_registeredURLs)
    Q_PROPERTY(QStringList RegisteredURLUsernames MEMBER m_registeredURLUsernames)
    Q_PROPERTY(
        QStringList RegisteredURLPasswords READ StoredRegisteredURLPasswords WRITE SetStoredRegisteredURLPasswords)
    Q_PROPERTY(QStringList RegisteredURLRoles MEMBER m_registeredURLRoles)
    Q_PROPERTY(QString DashboardURL MEMBER m_dashboardURL)
    Q_PROPERTY(QString DashboardUsername MEMBER m_dashboardUsername)
    Q_PROPERTY(QString DashboardPassword READ StoredDashboardPassword WRITE SetStoredDashboardPassword)
    Q_PROPERTY(QString DashboardRole MEMBER m_dashboardRole)
    Q_PROPERTY(QString DefaultArchivProjectRootDir MEMBER m_defaultArchivProjectRootDir)
    Q_PROPERTY(QString SeismoHostIP MEMBER m_seismoHostIP)
    Q_PROPERTY(int SeismoPort MEMBER m_seismoPort)
    Q_PROPERTY(QObject* StoredDevices READ StoredDevices)
    Q_PROPERTY(int DefaultVisibleChannels MEMBER m_defaultVisibleChannels)
    Q_PROPERTY(bool ProxyActive MEMBER m_proxyActive)
    Q_PROPERTY(QString ProxyAgent MEMBER m_proxyAgent)
    Q_PROPERTY(QString ProxyPassword READ StoredProxyPassword WRITE SetStoredProxyPassword)
    Q_PROPERTY(int ProxyPort MEMBER m_proxyPort)
    Q_PROPERTY(QString ProxyServer MEMBER m_proxyServer)
    Q_PROPERTY(QString ProxyUsername MEMBER m_proxyUsername)
    Q_PROPERTY(bool ExportImc_IncludeYlfFileName MEMBER m_exportImc_IncludeYlfFileName)
    Q_PROPERTY(bool ExportImc_ChannelToOneRawFile MEMBER m_exportImc_ChannelToOneRawFile)
    Q_PROPERTY(bool ExportImc_ExportToSubdir MEMBER m_exportImc_ExportToSubdir)
    Q_PROPERTY(bool ExportCSV_ExcludeZeroLengthSignals MEMBER m_exportCSV_ExcludeZeroLengthSignals)
    Q_PROPERTY(bool ExportCSV_TransformXyToNormalSignal MEMBER m_exportCSV_TransformXyToNormalSignal)
    Q_PROPERTY(double ExportCSV_DeltaX MEMBER m_exportCSV_DeltaX)
    Q_PROPERTY(bool PuttySupportActive MEMBER m_puttySupportActive)
    Q_PROPERTY(QString PuttyExePath MEMBER m_puttyExePath)
    Q_PROPERTY(QString PuttyKeyFilePPK MEMBER m_puttyKeyFilePPK)
    Q_PROPERTY(TMapTrackSettings* MapSettings READ MapSettings)
    Q_PROPERTY(bool AllowMultipleFiles MEMBER m_allowMultipleFiles)
    Q_PROPERTY(bool ActivatePindleDeviceSearch MEMBER m_activatePindleDeviceSearch)
    Q_PROPERTY(bool SortInternetDeviceListByName MEMBER m_sortInternetDeviceListByName)
    Q_PROPERTY(QString AnalysisProgramCommand MEMBER m_analysisProgramCommand)

public:
    // Creating the settings sets the logger's level to lml_info.
    explicit TvrkGlobalSettings(QObject* parent = nullptr);
    ~TvrkGlobalSettings() override;

    // Not a field: the level of GlobalLogger().
    TqzLogMessageLevel GlobalLogLevel() const;
    void SetGlobalLogLevel(TqzLogMessageLevel v);

    bool MergeAllToolbars() const { return m_mergeAllToolbars; }
    void SetMergeAllToolbars(bool v) { m_mergeAllToolbars = v; }
    QString SkinName() const { return m_skinName; }
    void SetSkinName(const QString& v) { m_skinName = v; }
    bool UseSkin() const { return m_useSkin; }
    void SetUseSkin(bool v) { m_useSkin = v; }
    bool NativeStyle() const { return m_nativeStyle; }
    void SetNativeStyle(bool v) { m_nativeStyle = v; }
    int LookAndFeelKind() const { return m_lookAndFeelKind; }
    void SetLookAndFeelKind(int v) { m_lookAndFeelKind = v; }
    bool AutoUpdateSearch() const { return m_autoUpdateSearch; }
    void SetAutoUpdateSearch(bool v) { m_autoUpdateSearch = v; }
    QString DefaultScriptDir() const { return m_defaultScriptDir; }
    void SetDefaultScriptDir(const QString& v) { m_defaultScriptDir = v; }
    QString DefaultDialogDir() const { return m_defaultDialogDir; }
    void SetDefaultDialogDir(const QString& v) { m_defaultDialogDir = v; }
    QString DefaultExplorerRoot() const { return m_defaultExplorerRoot; }
    void SetDefaultExplorerRoot(const QString& v) { m_defaultExplorerRoot = v; }

    // Server bookmarks: four lists, one entry per bookmark at the same index. Passwords plain.
    QStringList& RegisteredURLs() { return m_registeredURLs; }
    QStringList& RegisteredURLUsernames() { return m_registeredURLUsernames; }
    QStringList& RegisteredURLPasswords() { return m_registeredURLPasswords; }
    QStringList& RegisteredURLRoles() { return m_registeredURLRoles; }

    QString DashboardURL() const { return m_dashboardURL; }
    void SetDashboardURL(const QString& v) { m_dashboardURL = v; }
    QString DashboardUsername() const { return m_dashboardUsername; }
    void SetDashboardUsername(const QString& v) { m_dashboardUsername = v; }
    QString DashboardPassword() const { return m_dashboardPassword.plain(); }
    void SetDashboardPassword(const QString& v) { m_dashboardPassword.setPlain(v); }
    QString DashboardRole() const { return m_dashboardRole; }
    void SetDashboardRole(const QString& v) { m_dashboardRole = v; }
    QString DefaultArchivProjectRootDir() const { return m_defaultArchivProjectRootDir; }
    void SetDefaultArchivProjectRootDir(const QString& v) { m_defaultArchivProjectRootDir = v; }
    QString SeismoHostIP() const { return m_seismoHostIP; }
    void SetSeismoHostIP(const QString& v) { m_seismoHostIP = v; }
    int SeismoPort() const { return m_seismoPort; }
    void SetSeismoPort(int v) { m_seismoPort = v; }

    // The devices the user added by hand (owned).
    QObject* StoredDevices() const { return m_storedDevices.get(); }

    int DefaultVisibleChannels() const { return m_defaultVisibleChannels; }
    void SetDefaultVisibleChannels(int v) { m_defaultVisibleChannels = v; }
    bool ProxyActive() const { return m_proxyActive; }
    void SetProxyActive(bool v) { m_proxyActive = v; }
    QString ProxyAgent() const { return m_proxyAgent; }
    void SetProxyAgent(const QString& v) { m_proxyAgent = v; }
    QString ProxyPassword() const { return m_proxyPassword.plain(); }
    void SetProxyPassword(const QString& v) { m_proxyPassword.setPlain(v); }
    int ProxyPort() const { return m_proxyPort; }
    void SetProxyPort(int v) { m_proxyPort = v; }
    QString ProxyServer() const { return m_proxyServer; }
    void SetProxyServer(const QString& v) { m_proxyServer = v; }
    QString ProxyUsername() const { return m_proxyUsername; }
    void SetProxyUsername(const QString& v) { m_proxyUsername = v; }

    bool ExportImc_IncludeYlfFileName() const { return m_exportImc_IncludeYlfFileName; }
    void SetExportImc_IncludeYlfFileName(bool v) { m_exportImc_IncludeYlfFileName = v; }
    bool ExportImc_ChannelToOneRawFile() const { return m_exportImc_ChannelToOneRawFile; }
    void SetExportImc_ChannelToOneRawFile(bool v) { m_exportImc_ChannelToOneRawFile = v; }
    bool ExportImc_ExportToSubdir() const { return m_exportImc_ExportToSubdir; }
    void SetExportImc_ExportToSubdir(bool v) { m_exportImc_ExportToSubdir = v; }
    bool ExportCSV_ExcludeZeroLengthSignals() const { return m_exportCSV_ExcludeZeroLengthSignals; }
    void SetExportCSV_ExcludeZeroLengthSignals(bool v) { m_exportCSV_ExcludeZeroLengthSignals = v; }
    bool ExportCSV_TransformXyToNormalSignal() const { return m_exportCSV_TransformXyToNormalSignal; }
    void SetExportCSV_TransformXyToNormalSignal(bool v) { m_exportCSV_TransformXyToNormalSignal = v; }
    double ExportCSV_DeltaX() const { return m_exportCSV_DeltaX; }
    void SetExportCSV_DeltaX(double v) { m_exportCSV_DeltaX = v; }

    bool PuttySupportActive() const { return m_puttySupportActive; }
    void SetPuttySupportActive(bool v) { m_puttySupportActive = v; }
    QString PuttyExePath() const { return m_puttyExePath; }
    void SetPuttyExePath(const QString& v) { m_puttyExePath = v; }
    // The private key of the device service login is a path the user sets; none ships with the
    // programs.
    QString PuttyKeyFilePPK() const { return m_puttyKeyFilePPK; }
    void SetPuttyKeyFilePPK(const QString& v) { m_puttyKeyFilePPK = v; }
    // Public, not stored: the files exist.
    bool PuttyAvailable() const;
    bool PuttyKeyFilePPKAvailable() const;

    TMapTrackSettings* MapSettings() const { return m_mapSettings; }
    // Copies the given settings into the owned ones.
    void SetMapSettings(const TMapTrackSettings* v);

    bool AllowMultipleFiles() const { return m_allowMultipleFiles; }
    void SetAllowMultipleFiles(bool v) { m_allowMultipleFiles = v; }
    bool ActivatePindleDeviceSearch() const { return m_activatePindleDeviceSearch; }
    void SetActivatePindleDeviceSearch(bool v) { m_activatePindleDeviceSearch = v; }
    bool SortInternetDeviceListByName() const { return m_sortInternetDeviceListByName; }
    void SetSortInternetDeviceListByName(bool v) { m_sortInternetDeviceListByName = v; }

    // The outside analysis program that curve views hand their data to: a program and its
    // arguments (quoted like a command line, run without a shell); "%f" stands for the data file,
    // which is appended when the command names no place for it. Empty: none is set.
    QString AnalysisProgramCommand() const { return m_analysisProgramCommand; }
    void SetAnalysisProgramCommand(const QString& v) { m_analysisProgramCommand = v; }

    // Pads the user name, password and role lists with empty entries to one per bookmark URL,
    // so that every index of RegisteredURLs is valid in all four lists.
    void SynchronizeRESTApi();

    // The stored (protected) forms the settings file holds.
    QStringList StoredRegisteredURLPasswords() const;
    void SetStoredRegisteredURLPasswords(const QStringList& v);
    QString StoredDashboardPassword() const;
    void SetStoredDashboardPassword(const QString& v);
    QString StoredProxyPassword() const;
    void SetStoredProxyPassword(const QString& v);

private:
    bool m_mergeAllToolbars = false;
    QString m_skinName;
    bool m_useSkin = false;
    bool m_nativeStyle = true;
    int m_lookAndFeelKind = 1;
    bool m_autoUpdateSearch = false;
    QString m_defaultScriptDir;
    QString m_defaultDialogDir;
    QString m_defaultExplorerRoot = QStringLiteral("/sde/");
    QStringList m_registeredURLs;
    QStringList m_registeredURLUsernames;
    QStringList m_registeredURLPasswords;
    QStringList m_registeredURLPasswordsKept;
    QStringList m_registeredURLRoles;
    QString m_dashboardURL;
    QString m_dashboardUsername;
    qz::StoredSecret m_dashboardPassword;
    QString m_dashboardRole;
    QString m_defaultArchivProjectRootDir;
    QString m_seismoHostIP;
    int m_seismoPort = 0;
    std::unique_ptr<QObject> m_storedDevices;
    int m_defaultVisibleChannels = 10;
    bool m_proxyActive = false;
    QString m_proxyAgent;
    qz::StoredSecret m_proxyPassword;
    int m_proxyPort = 0;
    QString m_proxyServer;
    QString m_proxyUsername;
    bool m_exportImc_IncludeYlfFileName = true;
    bool m_exportImc_ChannelToOneRawFile = true;
    bool m_exportImc_ExportToSubdir = false;
    bool m_exportCSV_ExcludeZeroLengthSignals = false;
    bool m_exportCSV_TransformXyToNormalSignal = false;
    double m_exportCSV_DeltaX = 0.0;
    bool m_puttySupportActive = false;
    QString m_puttyExePath;
    QString m_puttyKeyFilePPK;
    TMapTrackSettings* m_mapSettings; // owned (child)
    bool m_allowMultipleFiles = false;
    bool m_activatePindleDeviceSearch = true;
    bool m_sortInternetDeviceListByName = true;
    QString m_analysisProgramCommand;
};

class TvrkGlobalSettingCollector : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(TvrkGlobalSettings* Settings READ Settings)
    Q_PROPERTY(TvrkMainFormPos* MainFormPos READ MainFormPos)
    Q_PROPERTY(TvrkGlobalPaths* Paths READ Paths)
    Q_PROPERTY(TvrkPasswords* DeviceLogins READ DeviceLogins)

public:
    explicit TvrkGlobalSettingCollector(
        const QString& projectUrl = QLatin1String(qz::kGlobalSettingsProjectUrl), QObject* parent = nullptr);
    ~TvrkGlobalSettingCollector() override;

    TvrkGlobalSettings* Settings() const { return m_settings; }
    TvrkMainFormPos* MainFormPos() const { return m_mainFormPos; }
    TvrkGlobalPaths* Paths() const { return m_paths; }
    TvrkPasswords* DeviceLogins() const { return m_deviceLogins; }

    // Paths()->SettingsFilePath() + "default.settings.xml".
    QString GetFilename() const;
    // Reads "vrkglobals" of the settings file, unless Ctrl is held (or "--defaults" given): then
    // it says "Starte mit default Werten..." and keeps the values it has. A file that cannot be
    // read is logged with its reason, kept, and also gives "Starte mit default Werten...". Either
    // way it then reads the archive's device names and synchronises the bookmark lists.
    void LoadFromFile();
    // Writes "vrkglobals" (the rest of the file stays) and the archive's device names.
    // EFileError when the settings file cannot be written.
    void SaveToFile();
    void LoadFromCommandLine() { }
    void CloseAll() { }

    // Shows the start-with-defaults message; the GUI sets a message box. Without a handler the
    // text goes to the log.
    std::function<void(const QString& text)> OnShowMessage;

private:
    TvrkGlobalSettings* m_settings; // owned (child)
    bool m_loadedCommandLine = false; // kept for its place; not used
    TvrkMainFormPos* m_mainFormPos; // owned (child)
    TvrkGlobalPaths* m_paths; // owned (child)
    TvrkPasswords* m_deviceLogins; // owned (child)
};

// The one collector of the process, created with all defaults on first use.
TvrkGlobalSettingCollector* GlobalSettings();

namespace qz {
// Frees the global settings (program end, in the fixed shut-down order). A later
// GlobalSettings() creates fresh ones.
void freeGlobalSettings();
} // namespace qz
