/*
 * Holds the configuration of a bus as plain values with defaults; nothing here talks to a device.
 * The properties expose the values to Qt's meta-object system next to the direct calls. The
 * setters store what they get without a range check, a comparison with the old value or a
 * notification, so code that shows or sends settings must ask again after a change. The heartbeat
 * bytes are one array seen in three ways: in place, as a QByteArray copy and as a 64-bit number.
 */
#pragma once

// The settings of one CAN bus of a CAN logger device. Every per-bus command is the bus name
// ("CAN1", "CAN2", ...) immediately followed by its suffix.

#include "base/qzPersistent.h"
#include "qz/qzApps/core/qzNuvoRidEdeTypes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

// A new setting needs matching places: the property, the accessors, the member with its default,
// and a line in AssignTo. A member left out there silently keeps the destination's old value.
// HeartBeatData and CounterExists have no WRITE part, so QObject::setProperty cannot change them;
// code has to use the C++ methods.
class TNuvoCANBus : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(uint BitRate READ BitRate WRITE SetBitRate)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(float FileSize READ FileSize WRITE SetFileSize)
    Q_PROPERTY(qzCanApps::ELogFormat LogFormat READ LogFormat WRITE SetLogFormat)
    Q_PROPERTY(bool SaveDataOneAsciiFile READ SaveDataOneAsciiFile WRITE SetSaveDataOneAsciiFile)
    Q_PROPERTY(QString DBC_Name READ DBC_Name WRITE SetDBC_Name)
    Q_PROPERTY(QString DBC_Config READ DBC_Config WRITE SetDBC_Config)
    Q_PROPERTY(QString OBD_Config READ OBD_Config WRITE SetOBD_Config)
    Q_PROPERTY(bool SaveDIData READ SaveDIData WRITE SetSaveDIData)
    Q_PROPERTY(bool SaveGPSData READ SaveGPSData WRITE SetSaveGPSData)
    Q_PROPERTY(bool SavePT100Data READ SavePT100Data WRITE SetSavePT100Data)
    Q_PROPERTY(QString PT100ChannelName READ PT100ChannelName WRITE SetPT100ChannelName)
    Q_PROPERTY(uint SplitTime READ SplitTime WRITE SetSplitTime)
    Q_PROPERTY(qzCanApps::EFileSplitMode SplitMode READ SplitMode WRITE SetSplitMode)
    Q_PROPERTY(int OBDPollFreq READ OBDPollFreq WRITE SetOBDPollFreq)
    Q_PROPERTY(bool OBDExtendedAdressing READ OBDExtendedAdressing WRITE SetOBDExtendedAdressing)
    Q_PROPERTY(bool ListenOnly READ ListenOnly WRITE SetListenOnly)
    Q_PROPERTY(int Burstduration READ Burstduration WRITE SetBurstduration)
    Q_PROPERTY(bool SendHeartBeatMessage READ SendHeartBeatMessage WRITE SetSendHeartBeatMessage)
    Q_PROPERTY(uint HeartBeatCanMessageID READ HeartBeatCanMessageID WRITE SetHeartBeatCanMessageID)
    Q_PROPERTY(ushort HeartBeatByteCount READ HeartBeatByteCount WRITE SetHeartBeatByteCount)
    Q_PROPERTY(QByteArray HeartBeatData READ HeartBeatDataBytes)
    Q_PROPERTY(bool CounterExists READ CounterExists)
    Q_PROPERTY(bool SendCounterMsg READ SendCounterMsg WRITE SetSendCounterMsg)
    Q_PROPERTY(uint CounterMessageID READ CounterMessageID WRITE SetCounterMessageID)

public:
    explicit TNuvoCANBus(QObject* parent = nullptr);

    uint BitRate() const { return m_bitRate; }
    void SetBitRate(uint v) { m_bitRate = v; }
    // The text getters return references to the members. A caller that needs the old text after a
    // setter call, or after the object is gone, must take its own QString.
    const QString& Name() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    float FileSize() const { return m_fileSize; }
    void SetFileSize(float v) { m_fileSize = v; }
    ELogFormat LogFormat() const { return m_logFormat; }
    void SetLogFormat(ELogFormat v) { m_logFormat = v; }
    bool SaveDataOneAsciiFile() const { return m_oneFile; }
    void SetSaveDataOneAsciiFile(bool v) { m_oneFile = v; }
    const QString& DBC_Name() const { return m_dbcName; }
    void SetDBC_Name(const QString& v) { m_dbcName = v; }
    const QString& DBC_Config() const { return m_dbcConfig; }
    void SetDBC_Config(const QString& v) { m_dbcConfig = v; }
    const QString& OBD_Config() const { return m_obdConfig; }
    void SetOBD_Config(const QString& v) { m_obdConfig = v; }
    bool SaveDIData() const { return m_saveDI; }
    void SetSaveDIData(bool v) { m_saveDI = v; }
    bool SaveGPSData() const { return m_saveGPS; }
    void SetSaveGPSData(bool v) { m_saveGPS = v; }
    bool SavePT100Data() const { return m_savePT100; }
    void SetSavePT100Data(bool v) { m_savePT100 = v; }
    const QString& PT100ChannelName() const { return m_pt100Name; }
    void SetPT100ChannelName(const QString& v) { m_pt100Name = v; }
    uint SplitTime() const { return m_splitTime; }
    void SetSplitTime(uint v) { m_splitTime = v; }
    // Independent of SplitTime and FileSize: both values are kept in either case, so changing the
    // mode loses neither.
    EFileSplitMode SplitMode() const { return m_splitMode; }
    void SetSplitMode(EFileSplitMode v) { m_splitMode = v; }
    int OBDPollFreq() const { return m_obdPollFreq; }
    void SetOBDPollFreq(int v) { m_obdPollFreq = v; }
    bool OBDExtendedAdressing() const { return m_obdExtended; }
    void SetOBDExtendedAdressing(bool v) { m_obdExtended = v; }
    bool ListenOnly() const { return m_listenOnly; }
    void SetListenOnly(bool v) { m_listenOnly = v; }
    int Burstduration() const { return m_burst; }
    void SetBurstduration(int v) { m_burst = v; }
    bool SendHeartBeatMessage() const { return m_sendHeartbeat; }
    void SetSendHeartBeatMessage(bool v) { m_sendHeartbeat = v; }
    uint HeartBeatCanMessageID() const { return m_heartbeatId; }
    void SetHeartBeatCanMessageID(uint v) { m_heartbeatId = v; }
    // Kept apart from the data array: changing the count neither clears nor shortens the eight
    // stored bytes.
    ushort HeartBeatByteCount() const { return m_heartbeatLength; }
    void SetHeartBeatByteCount(ushort v) { m_heartbeatLength = v; }
    // The 8 data bytes of the heartbeat message, filled in place.
    std::array<uint8_t, 8>& HeartBeatData() { return m_heartbeatData; }
    const std::array<uint8_t, 8>& HeartBeatData() const { return m_heartbeatData; }
    // Returns all eight bytes whatever HeartBeatByteCount says. The result is a copy, so editing
    // it does not change the message.
    QByteArray HeartBeatDataBytes() const;
    // The data bytes as one unsigned number, byte 0 least significant, and back.
    uint64_t HeartBeatDataValue() const;
    // Overwrites all eight bytes, also those filled through HeartBeatData before: the value 5
    // gives 05 followed by seven zero bytes.
    void SetHeartBeatDataValue(uint64_t v);
    // Not linked to SendCounterMsg: clearing one flag leaves the other as it was.
    bool CounterExists() const { return m_counterExists; }
    void SetCounterExists(bool v) { m_counterExists = v; }
    bool SendCounterMsg() const { return m_sendCounter; }
    void SetSendCounterMsg(bool v) { m_sendCounter = v; }
    uint CounterMessageID() const { return m_counterId; }
    void SetCounterMessageID(uint v) { m_counterId = v; }

protected:
    // Copies from this object into `dest`, so the source stays unchanged.
    void AssignTo(TPersistent* dest) const override;

private:
    // The defaults below hold until a setter or an assignment replaces them.
    uint m_bitRate = 0;
    QString m_name;
    float m_fileSize = 5.0f;
    ELogFormat m_logFormat = qzCanApps::LF_DBC;
    bool m_oneFile = false;
    QString m_dbcName;
    QString m_dbcConfig;
    QString m_obdConfig;
    bool m_saveDI = false;
    bool m_saveGPS = false;
    bool m_savePT100 = false;
    QString m_pt100Name = QStringLiteral("PT100_Temperatur");
    uint m_splitTime = 5;
    EFileSplitMode m_splitMode = qzCanApps::SM_SIZE;
    int m_obdPollFreq = 100;
    bool m_obdExtended = false;
    bool m_listenOnly = false;
    int m_burst = 0;
    bool m_sendHeartbeat = false;
    uint m_heartbeatId = 0;
    ushort m_heartbeatLength = 0;
    // The empty braces zero the bytes; without them the array would start with indeterminate
    // values.
    std::array<uint8_t, 8> m_heartbeatData {};
    bool m_counterExists = false;
    bool m_sendCounter = false;
    // Starts at 1 while the heartbeat id starts at 0, so an untouched object has different ids for
    // the two messages.
    uint m_counterId = 1;
};

using TNuvoCANBusList = TObjectList<TNuvoCANBus>;
