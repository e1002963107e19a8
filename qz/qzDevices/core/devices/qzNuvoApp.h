#pragma once

// The apps a device runs, identified by an app id and a main version. TNuvoApp is the base of
// every app class: identity, channels and virtual channels, its own SCPI connection to the app
// port, the live-data handler, the life cycle of a measurement, and reading, writing, storing and
// restoring its settings. App classes register in the app-class registry under (app id, main
// version); a device's app list creates the registered class for each installed app and the
// standard app class for a pair nobody registered.

#include "base/qzPersistent.h"
#include "base/qzSettingsTargets.h"
#include "base/qzTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoDevicesDataHandler.h"
#include "qz/qzDevices/core/scpi/qzNuvoTCPClient.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TNuvoDevice;
class TqzXMLObjectStore;

using TNuvoNotifyEvent = std::function<void(QObject* Sender)>;

class TNuvoApp : public TPersistent, public ISettingsApp {
    Q_OBJECT
    Q_PROPERTY(int ChannelCount READ GetChannelCount WRITE SetChannelCount)
    Q_PROPERTY(TNuvoChannels* Channels READ Channels)
    Q_PROPERTY(TNuvoChannels* VirtualChannels READ VirtualChannels)

public:
    // The app port after construction.
    static constexpr int kDefaultPort = 5024;

    explicit TNuvoApp(QObject* parent = nullptr);
    ~TNuvoApp() override;

    // Identity. ID is the class name until the app list sets the id the device reported.
    QString ID() const;
    void SetID(const QString& v);
    int Version() const { return m_version; }
    void SetVersion(int v);
    const QString& Name() const { return m_name; }
    void SetName(const QString& v);
    const QString& Description() const { return m_description; }
    void SetDescription(const QString& v);
    int MainVersion() const { return m_mainVersion; }
    void SetMainVersion(int v) { m_mainVersion = v; }
    // The main version as stored; a class serving one fixed main version returns its constant.
    virtual int GetMainVersion() const { return m_mainVersion; }
    // The name of the app's icon resource: upper-case id and main version ("GENERICLOG1"), or
    // "GENERICLOG1" when the program carries no icon of that name (":/appicons/<name>.png").
    QString IconName() const;

    TNuvoDevice* Device() const { return m_device; }
    void SetDevice(TNuvoDevice* v);
    int SCPIPort() const { return m_port; }
    // A negative port gives 5024.
    void SetSCPIPort(int v);
    TqzNuvoTCPClient* SCPIClient() const { return m_client; }
    TNuvoChannels* Channels() const { return m_channels; }
    TNuvoChannels* VirtualChannels() const { return m_virtualChannels; }
    TNuvoDevicesDataHandler* DataHandler() const { return m_handler.get(); }
    // Takes a new handler: its events follow the current one's, then the current one goes.
    void SetDataHandler(std::unique_ptr<TNuvoDevicesDataHandler> handler);
    TNuvoDataReaderBase* DataReader() const { return m_reader.get(); }

    bool Active() const { return m_active; }
    void SetActive(bool v);
    bool Running() const { return m_running; }
    bool Prepared() const { return m_prepared; }
    void SetPrepared(bool v) { m_prepared = v; }
    void SetRunning(bool v) { m_running = v; }
    bool Updating() const { return m_updating; }
    TDateTime StartTime() const { return m_startTime; }
    void SetStartTime(TDateTime v) { m_startTime = v; }
    bool Connected() const { return m_client->Connected(); }
    // The settings pages see the app through ISettingsApp.
    bool IsConnected() const override { return Connected(); }
    QObject* SettingsObject() override { return this; }
    void SetConnected(bool v);
    // How long Restart waits for the app to come back (10 s).
    int RestartWaitMs() const { return m_restartWaitMs; }
    void SetRestartWaitMs(int v) { m_restartWaitMs = v; }

    QString Send(const QString& command) { return m_client->Send(command); }
    QString Send(const QString& format, const qz::Args& args) { return m_client->Send(format, args); }
    bool SendChecked(const QString& command) { return m_client->SendChecked(command); }
    bool SendChecked(const QString& format, const qz::Args& args) { return m_client->SendChecked(format, args); }

    void BeginUpdate() { m_updating = true; }
    void EndUpdate() { m_updating = false; }

    virtual int GetChannelCount() const;
    // Unchanged: nothing; 0 or less: no channels; fewer: removed from the end; more: channels
    // named "Kanal<n>" with the unit "V" are added.
    virtual void SetChannelCount(int count);
    virtual void StartDeviceMeasurement();
    virtual void StopDeviceMeasurement() { }
    virtual void BeforeLoadFromFile();
    virtual void AfterLoadFromFile();
    // Sets the reader's commands and reply format (app classes with their own stream).
    virtual void InitDataReader(TNuvoDataReaderBase& reader) { (void)reader; }
    virtual void RefreshDataHandler();
    bool Connect(bool doReadSettings = true) override;
    virtual bool Disconnect();
    virtual bool Prepare();
    virtual bool Start();
    virtual bool Stop();
    virtual bool Continue();
    virtual bool CheckRunning();
    bool ReadSettings() override { return true; }
    bool WriteSettings() override { return true; }
    bool StoreSettings(int memoryPos) override;
    virtual bool RestoreSettings(int memoryPos);
    virtual bool Restart();
    // False when the file cannot be written or read (logged with the reason).
    [[nodiscard]] virtual bool SaveToFile(const QString& fileName);
    [[nodiscard]] virtual bool LoadFromFile(const QString& fileName);

    // EInvalidOperation when a reader exists already / when none exists.
    void StartDataReader();
    void StopDataReader();

    TNuvoNotifyEvent OnMeasurementStopped;
    TNuvoNotifyEvent OnMeasurementStarted;
    TNuvoNotifyEvent OnAppRestartEnd;
    TNuvoNotifyEvent OnAppRestartStart;

signals:
    // Identity, state or settings of the app changed.
    void changed();

protected:
    // Replaces the channel list by an empty one whose items the factory makes (app classes with a
    // channel class of their own; called from their constructors).
    void ReplaceChannels(TCollection::ItemFactory factory);

private:
    bool startStreaming(bool prepare);

    QString m_id;
    int m_version = 0;
    QString m_name;
    QString m_description;
    int m_mainVersion = 0;
    TNuvoDevice* m_device = nullptr; // not owned: the device the app runs on
    TNuvoChannels* m_virtualChannels; // owned (child)
    TNuvoChannels* m_channels; // owned (child)
    int m_port = kDefaultPort;
    TqzNuvoTCPClient* m_client; // owned (child)
    std::unique_ptr<TNuvoDataReaderBase> m_reader;
    std::unique_ptr<TNuvoDevicesDataHandler> m_handler;
    bool m_updating = false;
    bool m_running = false;
    bool m_prepared = false;
    bool m_active = false;
    int m_tempChannelCount = 0;
    TDateTime m_startTime = 0;
    int m_restartWaitMs = 10000;
};

// ---------------------------------------------------------------------------------------------
// The app-class registry

using TNuvoAppFactory = std::function<std::unique_ptr<TNuvoApp>()>;

struct TNuvoAppClassInfo {
    QString AppID;
    int MainVersion = 0;
    QString ClassName;
    TNuvoAppFactory AppClass;
};

// Registers a class for (app id, main version); an entry of the same id (without regard to case)
// and main version gets the new class, with a warning.
void RegisterNuvoAppClass(const QString& appId, int mainVersion, const QString& className, TNuvoAppFactory factory);
template <typename T> void RegisterNuvoAppClass(const QString& appId, int mainVersion)
{
    RegisterNuvoAppClass(
        appId, mainVersion, QString::fromLatin1(T::staticMetaObject.className()), [] { return std::make_unique<T>(); });
}
// The registry, in registration order.
const std::vector<TNuvoAppClassInfo>& NuvoAppClasses();
// The class of apps nobody registered (initially TNuvoApp).
void SetNuvoStandardAppClass(const QString& className, TNuvoAppFactory factory);
const TNuvoAppClassInfo& NuvoStandardAppClass();
// Empties the registry and sets the standard class back (program end, tests).
void ClearNuvoAppClasses();

// ---------------------------------------------------------------------------------------------
// The apps of a device

class TNuvoApps : public TqzVarObjectList {
    Q_OBJECT
public:
    explicit TNuvoApps(TNuvoDevice* owner, QObject* parent = nullptr);
    ~TNuvoApps() override;

    TNuvoDevice* Owner() const { return m_owner; }
    TNuvoApp* Items(int index) const { return static_cast<TNuvoApp*>(Item(index)); }

    // Creates the registered class for the pair (else the standard class), appends it and returns
    // it; null when that fails.
    TNuvoApp* AddApp(const QString& appId, int mainVersion, int port);
    // Activates the app at the index on the device; false when it was active already or failed.
    bool ActivateApp(int index);
    int IndexOfAppID(const QString& appId) const;
    bool InstallApp(const QString& localFile);
    bool InstallApp(QIODevice& data);
    bool UpdateApp(int index, QIODevice& data);
    bool UpdateApp(int index, const QString& fileName);
    bool RemoveApp(int index);
    // Removes and frees every app.
    void ClearApps();

    void VarObjectWriteProviderInfo(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override;
    void VarObjectProvideObject(int index, TqzXMLObjectStore& storage, pugi::xml_node node) override;
    void VarObjectOnProvidedAll() override;

signals:
    void appAdded(TNuvoApp* app, int index);
    // Before the app is freed.
    void appRemoved(TNuvoApp* app, int index);
    void appChanged(TNuvoApp* app);

private:
    TNuvoDevice* m_owner; // not owned
};
