#pragma once

// The CAN logger app ("RidEde") in its main versions: version 1 (buses: bit rate, file size, log
// format, one-file flag), 2 (file split, listen-only, burst, OBD2 settings and list, DBC name and
// text, GPS and digital-input storage), 3 (device type, the CAN signal channels of "CAN:AIN:INFO?",
// heartbeat message, live data, its own restart), 4 (analog inputs), 5 (dashboard uplink, cloud
// targets, humidity sensors, I/O board, counter message) and 6 (uplink under "DASHBOARD", GPS
// rate). Versions 4 and 5 both derive from 3, so version 4's analog inputs are absent from 5 and 6.
//
// Reads log a warning or error per failed query and go on with defaults; a free text (DBC name,
// OBD2 list, uplink server, client id, token) is an error only as the device's error reply
// (TqzSCPI::IsErrorReply). Writes send one checked command after the other, log the error text of
// each failure and go on, and report failure when any was refused (the per-bus settings are rows
// of query, set command, converter, default and error texts). A per-mode setting (GPS and input
// flags of a DBC bus, poll period and addressing of an OBD2 bus) is written only for a bus in that
// mode, so a bus in another mode keeps the device's value. DBC and OBD2 texts travel as one line:
// C escapes, then single quotes with inner single quotes doubled; replies are read back with C
// escapes in Windows-1252. The uplink group is asked for again before it is written; cloud
// targets the device marks deleted are neither deleted again nor added.
//
// The bus list, the sensor list, the signal list and the channels are rebuilt by every read, so
// objects taken from them are invalid after a read or a restart: address them by index.

#include "qz/qzApps/core/qzNuvoCANBus.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

#include <QString>

#include <memory>

class TNuvoRidEdeChannel : public TNuvoChannel {
    Q_OBJECT
    Q_PROPERTY(int SignalIdx READ SignalIdx WRITE SetSignalIdx)
public:
    explicit TNuvoRidEdeChannel(QObject* parent = nullptr);
    // The signal id under which the device delivers the channel's values (-1: none).
    int SignalIdx() const { return m_signalIdx; }
    void SetSignalIdx(int v) { m_signalIdx = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    int m_signalIdx = -1;
};

class TNuvoRidEdeApp : public TNuvoCloudApp {
    Q_OBJECT
    Q_PROPERTY(bool SaveCanMsgToOneASCFile READ SaveCanMsgToOneASCFile WRITE SetSaveCanMsgToOneASCFile)
public:
    explicit TNuvoRidEdeApp(QObject* parent = nullptr);
    ~TNuvoRidEdeApp() override;

    int GetMainVersion() const override { return 1; }

    TNuvoCANBusList* CANBusList() const { return m_buses.get(); }
    int BusCount() const { return m_buses ? m_buses->Count() : 0; }
    TNuvoCANBus* Bus(int index) const { return m_buses->Items(index); }

    bool SaveCanMsgToOneASCFile() const { return m_oneFile; }
    // Also sets the one-file flag of every bus.
    void SetSaveCanMsgToOneASCFile(bool v);
    // The app's flag alone.
    void SetOneFileFlag(bool v) { m_oneFile = v; }

    bool ReadSettings() override;
    // The steps of the app's main version (writeSteps); false also when the device refused any of
    // the set commands, although the write went on with the next ones.
    bool WriteSettings() final;
    void StartDeviceMeasurement() override { }
    void StopDeviceMeasurement() override { }
    bool Prepare() override;
    bool CheckRunning() override { return true; }
    // The live data comes with "CAN:AIN?".
    void InitDataReader(TNuvoDataReaderBase& reader) override;

    // The SCPI text of a DBC or OBD2 list: C escapes, then single quotes (inner ones doubled).
    static QString ScpiText(const QString& text);
    // C escapes resolved on the text as Windows-1252 ("\xe4" is "ä"); an unknown escape keeps its
    // backslash.
    static QString CUnescape(const QString& text);
    // The reply to "...:DBC:CONFIG?" as text: "ERR" gives an empty text, else the double quotes
    // around it removed (doubled ones undoubled) and the C escapes resolved.
    static QString DbcConfigFromReply(const QString& reply);
    // The reply to "...:OBD2:CONFIG?" as text (escapes resolved before and after the quotes go).
    static QString ObdConfigFromReply(const QString& reply);

protected:
    // The main version of the CAN logger line a class belongs to (the locomotive variant is 5).
    virtual int Level() const { return 1; }
    // Each main version's write after its parent's; false where the steps stop the write (refused
    // set commands are noted apart and do not stop it).
    virtual bool writeSteps();
    // Sends a set command; an error reply logs the text at error level and is noted for the
    // write's result. True when no error.
    bool sendLogged(const QString& command, const QString& errorText);
    void noteSetFailed() { m_setFailed = true; }
    // Restarts the device's active app when it reports that main version and this class belongs
    // to that version (not a later one, which goes on writing).
    void restartActiveAppOfVersion(int mainVersion);

private:
    bool readV1();
    void writeV1();

    std::unique_ptr<TNuvoCANBusList> m_buses;
    bool m_oneFile = false;
    bool m_setFailed = false; // during a write: a set command was refused
};

class TNuvoRidEdeAppV2 : public TNuvoRidEdeApp {
    Q_OBJECT
    Q_PROPERTY(bool UploadOBDConfig READ UploadOBDConfig WRITE SetUploadOBDConfig)
public:
    explicit TNuvoRidEdeAppV2(QObject* parent = nullptr);
    int GetMainVersion() const override { return 2; }

    bool UploadOBDConfig() const { return m_uploadObd; }
    void SetUploadOBDConfig(bool v) { m_uploadObd = v; }

    bool ReadSettings() override;
    // Sends a DBC text to one bus and restarts the app; true when it was stored and the one-file
    // flag is off.
    bool UploadDbcConfig(const QString& CanBusName, const QString& DbcConfig);
    // At most one bus, or all buses with the same log format.
    bool SameLogFormat() const;

protected:
    int Level() const override { return 2; }
    bool writeSteps() override;

private:
    bool m_uploadObd = false;
};

class TNuvoRidEdeAppV3 : public TNuvoRidEdeAppV2 {
    Q_OBJECT
    Q_PROPERTY(qzCanApps::ENuvoDeviceType DeviceType READ DeviceType)
public:
    explicit TNuvoRidEdeAppV3(QObject* parent = nullptr);
    int GetMainVersion() const override { return 3; }

    ENuvoDeviceType DeviceType() const { return m_deviceType; }

    bool ReadSettings() override;
    // Restarts the app on the device (5 s for the command), waits up to RestartWaitMs (4 s) for the
    // app port and reads the settings again.
    bool Restart() override;

    // How long an empty "CAN:AIN:INFO?" reply is asked again (5 s), and the pause between.
    int InfoRetryMs() const { return m_infoRetryMs; }
    void SetInfoRetryMs(int v) { m_infoRetryMs = v; }
    static constexpr int kInfoRetryPauseMs = 50;
    static constexpr int kRestartCommandTimeoutMs = 5000;
    static constexpr int kRestartReconnectMs = 4000;

protected:
    int Level() const override { return 3; }
    bool writeSteps() override;

private:
    ENuvoDeviceType m_deviceType = qzCanApps::DevTypeTaskel;
    int m_infoRetryMs = 5000;
};

class TNuvoRidEdeAppV4 : public TNuvoRidEdeAppV3 {
    Q_OBJECT
    Q_PROPERTY(int AnalogCount READ AnalogCount WRITE SetAnalogCount)
public:
    explicit TNuvoRidEdeAppV4(QObject* parent = nullptr);
    int GetMainVersion() const override { return 4; }

    int AnalogCount() const { return m_analogCount; }
    void SetAnalogCount(int v) { m_analogCount = v; }
    // The analog inputs (TNuvoDezOdiChannel items), apart from the CAN channels.
    TNuvoChannels* AnalogChannels() const { return m_analog; }
    bool HasAnalogChannles() const { return m_analogCount > 0; }

    bool ReadSettings() override;
    // Between "*SAV 0" and the restart.
    int SaveSettleMs() const { return m_saveSettleMs; }
    void SetSaveSettleMs(int v) { m_saveSettleMs = v; }

protected:
    int Level() const override { return 4; }
    bool writeSteps() override;

private:
    int m_analogCount = 0;
    TNuvoChannels* m_analog; // owned (child)
    int m_saveSettleMs = 1000;
};

// The shared parts of versions 5 and 6 and the locomotive variant.
class TNuvoThingsboardSignal : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Source READ Source WRITE SetSource)
    Q_PROPERTY(QString PhysicalUnit READ PhysicalUnit WRITE SetPhysicalUnit)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    explicit TNuvoThingsboardSignal(QObject* parent = nullptr);
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    // The bus name "CAN" followed by its number.
    const QString& Source() const { return m_source; }
    void SetSource(const QString& v) { m_source = v; }
    const QString& PhysicalUnit() const { return m_unit; }
    void SetPhysicalUnit(const QString& v) { m_unit = v; }
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }

private:
    QString m_name;
    QString m_source;
    QString m_unit;
    bool m_active = false;
};

class TNuvoFoedischSensor : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int SensorAddress READ SensorAddress WRITE SetSensorAddress)
    Q_PROPERTY(qzCanApps::EFDSensorStatus Status READ Status WRITE SetStatus)
    Q_PROPERTY(QString Prefix READ Prefix WRITE SetPrefix)
public:
    explicit TNuvoFoedischSensor(QObject* parent = nullptr);
    int SensorAddress() const { return m_address; }
    void SetSensorAddress(int v) { m_address = v; }
    EFDSensorStatus Status() const { return m_status; }
    void SetStatus(EFDSensorStatus v) { m_status = v; }
    // Channel-name prefix of the sensor.
    const QString& Prefix() const { return m_prefix; }
    void SetPrefix(const QString& v) { m_prefix = v; }

private:
    int m_address = 0;
    EFDSensorStatus m_status = qzCanApps::fdOK;
    QString m_prefix;
};

class TNuvoRidEdeApp;

// The I/O board of a version 5 or 6 device; its commands go through the owning app.
class TNuvoIOBoard : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool DOActive READ DOActive WRITE SetDOActive)
    Q_PROPERTY(int AnalogInputCount READ AnalogInputCount WRITE SetAnalogInputCount)
    Q_PROPERTY(int AnalogeOutputCount READ AnalogeOutputCount WRITE SetAnalogeOutputCount)
public:
    explicit TNuvoIOBoard(TNuvoApp* owner);
    bool DOActive() const { return m_doActive; }
    void SetDOActive(bool v) { m_doActive = v; }
    int AnalogInputCount() const { return m_aiCount; }
    void SetAnalogInputCount(int v) { m_aiCount = v; }
    int AnalogeOutputCount() const { return m_aoCount; }
    void SetAnalogeOutputCount(int v) { m_aoCount = v; }

    // Volts; the lowest finite double when the reply is no number.
    double GetAnalogeInputValue(int AIndex);
    double GetPowerSupplyValue();
    // 0 to 10 V; outside nothing is sent and the result is false.
    bool SetAnalogOut(int AIndex, double AValue);
    bool SetDOState(bool AState);

private:
    TNuvoApp* m_owner; // not owned: the app that owns this board
    bool m_doActive = false;
    int m_aiCount = 0;
    int m_aoCount = 0;
};

using TNuvoThingsboardSignals = TObjectList<TNuvoThingsboardSignal>;
using TNuvoFoedischSensors = TObjectList<TNuvoFoedischSensor>;

class TNuvoRidEdeAppV5 : public TNuvoRidEdeAppV3 {
    Q_OBJECT
    Q_PROPERTY(QString ThingsboardClientID READ ThingsboardClientID WRITE SetThingsboardClientID)
    Q_PROPERTY(bool ThingsboardExists READ ThingsboardExists)
    Q_PROPERTY(QString ThingsboardUsername READ StoredThingsboardUsername WRITE SetStoredThingsboardUsername)
    Q_PROPERTY(QString ThingsboardServer READ ThingsboardServer WRITE SetThingsboardServer)
    Q_PROPERTY(int ThingsboardPublishInterval READ ThingsboardPublishInterval WRITE SetThingsboardPublishInterval)
    Q_PROPERTY(bool ThingsboardActive READ ThingsboardActive WRITE SetThingsboardActive)
    Q_PROPERTY(bool ThingsboardAllSignalsActive READ ThingsboardAllSignalsActive WRITE SetThingsboardAllSignalsActive)
    Q_PROPERTY(bool FoedischSensorExists READ FoedischSensorExists)
    Q_PROPERTY(bool IOBoardExists READ IOBoardExists WRITE SetIOBoardExists)
    Q_PROPERTY(bool FoedischPrefixExists READ FoedischPrefixExists WRITE SetFoedischPrefixExists)
    Q_PROPERTY(bool DbcModeActive READ DbcModeActive)
public:
    explicit TNuvoRidEdeAppV5(QObject* parent = nullptr);
    ~TNuvoRidEdeAppV5() override;
    int GetMainVersion() const override { return 5; }

    const QString& ThingsboardClientID() const { return m_clientId; }
    void SetThingsboardClientID(const QString& v) { m_clientId = v; }
    bool ThingsboardExists() const { return m_tbExists; }
    // The access token of the uplink: plain in memory, stored protected, never logged.
    QString ThingsboardUsername() const { return m_username.plain(); }
    void SetThingsboardUsername(const QString& v) { m_username.setPlain(v); }
    QString StoredThingsboardUsername() const;
    void SetStoredThingsboardUsername(const QString& v);
    const QString& ThingsboardServer() const { return m_server; }
    void SetThingsboardServer(const QString& v) { m_server = v; }
    int ThingsboardPublishInterval() const { return m_interval; }
    void SetThingsboardPublishInterval(int v) { m_interval = v; }
    bool ThingsboardActive() const { return m_tbActive; }
    void SetThingsboardActive(bool v) { m_tbActive = v; }
    bool ThingsboardAllSignalsActive() const { return m_allSignals; }
    void SetThingsboardAllSignalsActive(bool v) { m_allSignals = v; }
    TNuvoCloudItems* CloudItems() const { return m_cloudItems.get(); }
    TNuvoThingsboardSignals* ThingsboardSignals() const { return m_signals.get(); }
    bool FoedischSensorExists() const { return m_fdExists; }
    TNuvoFoedischSensors* FDSensorList() const { return m_sensors.get(); }
    bool IOBoardExists() const { return m_ioExists; }
    void SetIOBoardExists(bool v) { m_ioExists = v; }
    TNuvoIOBoard* IOBoard() const { return m_ioBoard; }
    bool FoedischPrefixExists() const { return m_fdPrefix; }
    void SetFoedischPrefixExists(bool v) { m_fdPrefix = v; }
    bool DbcModeActive() const;

    bool ReadSettings() override;

    // The uplink under a command group ("THINGSBOARD" or "DASHBOARD").
    bool ReadThingsboardSettings(const QString& group);
    bool WriteThingsboardSettings(const QString& group);
    // The cloud targets of the app (on the app's connection).
    bool ReadCloudItems(TNuvoCloudItems& list);
    bool WriteCloudItems();
    // Pause after each cloud command and before the closing restart.
    int CommandPauseMs() const { return m_pauseMs; }
    void SetCommandPauseMs(int v) { m_pauseMs = v; }

protected:
    int Level() const override { return 5; }
    bool writeSteps() override;
    // Writes the uplink under the group when the device has the group now (a device without it
    // would refuse every command); true when written or absent.
    bool writeUplinkIfPresent(const QString& group);
    // Whether this class belongs to version 6 or later (which have no THINGSBOARD group).
    bool isV6() const { return Level() >= 6; }

private:
    void readSensors();
    void writeSensors();
    void readIOBoard();
    void readCounters();
    void writeCounters();

    QString m_clientId;
    bool m_tbExists = false;
    qz::StoredSecret m_username;
    QString m_server;
    int m_interval = 0;
    bool m_tbActive = false;
    bool m_allSignals = true;
    std::unique_ptr<TNuvoCloudItems> m_cloudItems;
    std::unique_ptr<TNuvoThingsboardSignals> m_signals;
    bool m_fdExists = false;
    std::unique_ptr<TNuvoFoedischSensors> m_sensors;
    bool m_ioExists = false;
    TNuvoIOBoard* m_ioBoard; // owned (child)
    bool m_fdPrefix = false;
    int m_pauseMs = 100;
};

class TNuvoRidEdeAppV6 : public TNuvoRidEdeAppV5 {
    Q_OBJECT
    Q_PROPERTY(bool Use_10Hz_GPS READ Use_10Hz_GPS WRITE SetUse_10Hz_GPS)
public:
    explicit TNuvoRidEdeAppV6(QObject* parent = nullptr);
    int GetMainVersion() const override { return 6; }

    bool Use_10Hz_GPS() const { return m_gps10; }
    void SetUse_10Hz_GPS(bool v) { m_gps10 = v; }

    bool ReadSettings() override;

protected:
    int Level() const override { return 6; }
    bool writeSteps() override;

private:
    bool m_gps10 = false;
};
