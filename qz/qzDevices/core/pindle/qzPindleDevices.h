#pragma once

// The serial I/O module base: TPindleDevice with the settings that every model shares (the CAN
// output of the module, its comment, debug level and the optional module information and status
// messages), the module's inputs with their calibration and their live channel, and the
// operations each model fills in (current values, DBC text, settings script; qzPindleModels.h).
//
// Reading settings takes a value only from a whole reply that holds no error; a command whose reply
// does not come in time counts as rejected, for reads and writes alike. A setting whose query was
// rejected or unanswered keeps its old value, and the next write leaves it out unless it was
// changed meanwhile, so a module's own value is never overwritten with a default. CAN ids and other unsigned
// settings read back the full 32 bits, so extended ids (bit 31 set) survive a read and a write.
// Text sent inside quotes (the comment) is escaped, so a quote or a line break in it cannot end
// the command.

#include "base/qzLog.h"
#include "base/qzPersistent.h"
#include "base/qzTypes.h"
#include "platform/curvekit/qzcChannel.h"
#include "qz/qzDevices/core/devices/qzNuvoDevice.h"
#include "qz/qzDevices/core/pindle/qzPindleCommunication.h"
#include "qz/qzDevices/core/pindle/qzPindleDbc.h"
#include "qz/qzDevices/core/pindle/qzPindleTypes.h"

#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

class TPindleDevice;

// The CAN output of a module: bit rate (as the module reports it, for example 500), send interval
// of the value messages in ms, and the ids of the messages with inputs 1-4 and 5-8.
class TPindleDeviceCANSettings : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(uint Baudrate READ Baudrate WRITE SetBaudrate)
    Q_PROPERTY(uint Interval_MS READ Interval_MS WRITE SetInterval_MS)
    Q_PROPERTY(uint MsgID_1234 READ MsgID_1234 WRITE SetMsgID_1234)
    Q_PROPERTY(uint MsgID_5678 READ MsgID_5678 WRITE SetMsgID_5678)

public:
    explicit TPindleDeviceCANSettings(QObject* parent = nullptr);

    uint32_t Interval_MS() const { return m_interval; }
    void SetInterval_MS(uint32_t v) { m_interval = v; }
    uint32_t Baudrate() const { return m_baudrate; }
    void SetBaudrate(uint32_t v) { m_baudrate = v; }
    uint32_t MsgID_5678() const { return m_id5678; }
    void SetMsgID_5678(uint32_t v) { m_id5678 = v; }
    uint32_t MsgID_1234() const { return m_id1234; }
    void SetMsgID_1234(uint32_t v) { m_id1234 = v; }

private:
    uint32_t m_interval = 0;
    uint32_t m_baudrate = 0;
    uint32_t m_id5678 = 0;
    uint32_t m_id1234 = 0;
};

// One input of a module; its index is also the number in the input's commands.
class TPindleSensor : public TPersistent {
    Q_OBJECT

public:
    // `parentDevice` is not owned (may be null).
    explicit TPindleSensor(TPindleDevice* parentDevice, QObject* parent = nullptr);
    ~TPindleSensor() override;

    virtual void SetSensorIndex(int v) { m_index = v; }
    virtual int GetSensorIndex() const { return m_index; }
    int SensorIndex() const { return GetSensorIndex(); }
    const QString& Name() const { return m_name; }
    virtual void SetName(const QString& v) { m_name = v; }
    const QString& YUnit() const { return m_yUnit; }
    virtual void SetYUnit(const QString& v) { m_yUnit = v; }
    TPindleDevice* ParentDevice() const { return m_parent; }
    void SetParentDevice(TPindleDevice* v) { m_parent = v; }

    // The parent module's current value of this input; raises without a parent module.
    double GetCurrentValue() const;

private:
    int m_index = 0;
    TPindleDevice* m_parent; // not owned: the module that holds this input
    QString m_name;
    QString m_yUnit;
};

class TPindleCalibrationSensor : public TPindleSensor {
    Q_OBJECT
    Q_PROPERTY(double ScaleFactor READ ScaleFactor WRITE SetScaleFactor)
    Q_PROPERTY(double Offset READ Offset WRITE SetOffset)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    using TPindleSensor::TPindleSensor;

    double ScaleFactor() const { return m_scale; }
    void SetScaleFactor(double v) { m_scale = v; }
    double Offset() const { return m_offset; }
    void SetOffset(double v) { m_offset = v; }
    // Only active inputs are recorded by ReadData.
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }

private:
    double m_scale = 1.0;
    double m_offset = 0.0;
    bool m_active = false;
};

class TPindleCalibrationSensorRTD : public TPindleCalibrationSensor {
    Q_OBJECT
    Q_PROPERTY(qzPindle::ERTDInputType SensorType READ SensorType WRITE SetSensorType)

public:
    using TPindleCalibrationSensor::TPindleCalibrationSensor;

    ERTDInputType SensorType() const { return m_type; }
    void SetSensorType(ERTDInputType v) { m_type = v; }

private:
    ERTDInputType m_type = rtdUnknwon;
};

// The input class of every model: an input with a live channel of the curve kit that carries the
// input's name and unit and collects its readings.
class TPindleAPLSensorChannel : public TPindleCalibrationSensorRTD {
    Q_OBJECT

public:
    explicit TPindleAPLSensorChannel(TPindleDevice* parentDevice, QObject* parent = nullptr);
    ~TPindleAPLSensorChannel() override;

    const qzc::ChannelPtr& Channel() const { return m_channel; }

    void SetSensorIndex(int v) override;
    void SetName(const QString& v) override;
    void SetYUnit(const QString& v) override;
    // Appends the parent module's current value of this input to the channel.
    virtual void ReadData();

private:
    qzc::ChannelPtr m_channel; // shared with the views that show it
};

// The inputs of a module (owned).
class TPindleSensorList : public TObjectList<TPindleAPLSensorChannel> {
    Q_OBJECT

public:
    using TObjectList<TPindleAPLSensorChannel>::TObjectList;
};

class TPindleDevice : public TNuvoDeviceCustom {
    Q_OBJECT
    Q_PROPERTY(TPindleDeviceCANSettings* CAN READ CAN)
    Q_PROPERTY(int DebugLevel READ DebugLevel WRITE SetDebugLevel)
    Q_PROPERTY(bool DebgugActive READ DebgugActive)
    Q_PROPERTY(QString InterfaceName READ InterfaceName)
    Q_PROPERTY(int SensorCount READ SensorCount WRITE SetSensorCount)
    Q_PROPERTY(TPindleSensorList* SensorList READ SensorList)
    Q_PROPERTY(TPindleCommunication* Comm READ Comm)
    Q_PROPERTY(uint ID_ModulInfo READ ID_ModulInfo WRITE SetID_ModulInfo)
    Q_PROPERTY(int DelayModulInfo READ DelayModulInfo WRITE SetDelayModulInfo)
    Q_PROPERTY(uint ID_ModulStatus READ ID_ModulStatus WRITE SetID_ModulStatus)
    Q_PROPERTY(uint IntervalStatusMsg READ IntervalStatusMsg WRITE SetIntervalStatusMsg)
    Q_PROPERTY(bool ID_ModulStatus_Available READ ID_ModulStatus_Available WRITE SetID_ModulStatus_Available)
    Q_PROPERTY(bool ID_ModulInfo_Available READ ID_ModulInfo_Available WRITE SetID_ModulInfo_Available)
    Q_PROPERTY(bool ModulInfoDelay_Available READ ModulInfoDelay_Available WRITE SetModulInfoDelay_Available)

public:
    // Without transport: the module can give its DBC text but not talk.
    explicit TPindleDevice(QObject* parent = nullptr);
    // Takes ownership of the transport.
    explicit TPindleDevice(std::unique_ptr<TPindleCommunication> comm, QObject* parent = nullptr);
    ~TPindleDevice() override;

    TPindleCommunication* Comm() const { return m_comm.get(); }
    // Frees the current transport (closing its port) and takes the given one.
    void SetComm(std::unique_ptr<TPindleCommunication> comm);
    TPindleDeviceCANSettings* CAN() const { return m_can; }
    int DebugLevel() const { return m_debugLevel; }
    void SetDebugLevel(int v) { m_debugLevel = v; }
    bool DebgugActive() const { return m_debugLevel > 0; }
    // The port name for a serial transport, "CAN Bus" for a CAN transport, else empty.
    QString InterfaceName() const;
    int SensorCount() const { return m_sensors->Count(); }
    TPindleSensorList* SensorList() const { return m_sensors; }
    TPindleAPLSensorChannel* Sensor(int index) const { return m_sensors->Items(index); }
    uint32_t ID_ModulInfo() const { return m_idModulInfo; }
    void SetID_ModulInfo(uint32_t v) { m_idModulInfo = v; }
    int DelayModulInfo() const { return m_delayModulInfo; }
    void SetDelayModulInfo(int v) { m_delayModulInfo = v; }
    uint32_t ID_ModulStatus() const { return m_idModulStatus; }
    void SetID_ModulStatus(uint32_t v) { m_idModulStatus = v; }
    uint32_t IntervalStatusMsg() const { return m_intervalStatus; }
    void SetIntervalStatusMsg(uint32_t v) { m_intervalStatus = v; }
    bool ID_ModulStatus_Available() const { return m_statusAvailable; }
    void SetID_ModulStatus_Available(bool v) { m_statusAvailable = v; }
    bool ID_ModulInfo_Available() const { return m_infoAvailable; }
    void SetID_ModulInfo_Available(bool v) { m_infoAvailable = v; }
    bool ModulInfoDelay_Available() const { return m_delayAvailable; }
    void SetModulInfoDelay_Available(bool v) { m_delayAvailable = v; }

    void DeviceNameChanged(const QString& oldName, const QString& newName) override;
    void ActiveChanged() override;
    // The common settings; the models read theirs after these.
    void ReadSettings() override;
    // The common settings when modified; the models write theirs after these and clear Dirty.
    void WriteSettings() override;
    bool Connect() override;
    bool Disconnect() override;
    bool Connected() const override;

    // Rebuilds the inputs: N inputs named "Sensor 1" .. "Sensor N" with indexes 0 .. N-1.
    virtual void SetSensorCount(int count);
    // The common settings as set lines (CR LF after each). Which pair of id commands the module
    // takes is known from ReadSettings or WriteSettings; otherwise the module is asked (a query,
    // nothing is written), which needs a connected module.
    virtual QString BuildCommonSettingsScript();
    // Stores the written settings on the module ("*SAV 0").
    virtual bool SaveSettings();
    // Appends the current value of every active input to its live channel; stops at the first
    // input whose value cannot be read (its error leaves here).
    virtual void ReadData();
    virtual void ClearData();
    // False for an index outside 0 .. SensorCount-1 or when the module does not give a value;
    // otherwise the value (-1 when the reply is no number) and the local time of the reading.
    virtual bool GetCurrentValue(int index, double& value, TDateTime& timeStamp) = 0;
    // The value, or an exception.
    virtual double GetCurrentValue(int index) = 0;
    virtual bool Reset();
    // The model's CAN messages with the current ids (qzPindleDbc.h).
    virtual QString GetDBC(bool includeHeader) = 0;
    // Set lines (CR LF after each) that bring a module into the state of this object.
    virtual QString GetScpiConfigScript() = 0;

    // Reads scale, offset and sensor type of RTD input number n; sets those that were read and
    // returns whether all three were.
    bool ReadRtdCalibration(int n, double& scale, double& offset, ERTDInputType& type);

protected:
    // Which commands carry the ids of the value messages.
    enum class IdCommands { Unknown, Combined, Split };

    // The transport; raises the connection text without one.
    TPindleCommunication& comm() const;
    QString Send(const QString& command);
    bool SendChecked(const QString& command);
    // Sends a query; true when a whole reply without error came (`reply` holds it either way).
    bool Ask(const QString& query, QString& reply);
    // A value read by a query: set only when the module answers (no error), to the default when
    // the reply is no number of that kind. True when the module answered.
    bool ReadInt(const QString& query, int32_t& target, int32_t def);
    bool ReadUInt(const QString& query, uint32_t& target, uint32_t def);
    bool ReadFloat(const QString& query, double& target, double def);
    // A set command; a rejection is logged at the level with the text given.
    bool WriteChecked(const QString& command, TqzLogMessageLevel level, const QString& rejectedText);

    // The common lines of the settings scripts.
    QStringList CommonSettingsLines();
    // The lines joined, each followed by CR LF.
    static QString ScriptText(const QStringList& lines);
    qz::pindle::CommonDbcIds DbcIds() const;

    // Current values for a model's query: the index is checked against SensorCount; an empty
    // query means that the index has none.
    bool CurrentValue(int index, const QString& query, double& value, TDateTime& timeStamp);
    // As above, raising; `errorText` replaces the common text of an error reply when given.
    double CurrentValueOrRaise(int index, const QString& query, const QString& errorText = {});

    // The calibration reads and writes of analog and thermocouple inputs ("calib:" commands).
    void ReadCalibration();
    void WriteCalibration(const char* scaleRejected, const char* offsetRejected);
    void AppendCalibrationLines(QStringList& lines) const;

    IdCommands m_idCommands = IdCommands::Unknown;

private:
    // Whether the set command is left out: its value was not read and has not changed since.
    bool leftOut(const char* setCommand, const QString& value) const;
    // Reads an unsigned setting into `value`; when the query goes unanswered or is refused, the
    // value stays and its set command is noted as left out. True when read.
    bool readKept(const char* query, const char* setCommand, uint32_t& value, uint32_t def);

    std::unique_ptr<TPindleCommunication> m_comm; // owned; null until given
    TPindleDeviceCANSettings* m_can; // owned (child)
    TPindleSensorList* m_sensors; // owned (child)
    int m_delayModulInfo = 0;
    uint32_t m_idModulInfo;
    uint32_t m_idModulStatus;
    bool m_statusAvailable = false;
    bool m_infoAvailable = false;
    bool m_delayAvailable = false;
    uint32_t m_intervalStatus = 0;
    int m_debugLevel = 0;
    std::map<QString, QString> m_unread; // set command -> value when its query went unanswered
};
