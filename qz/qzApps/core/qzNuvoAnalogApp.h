#pragma once

// The analog logger app (app id "NuvoAnaLOG", main version 2): the reduced twin of the DIN 4150
// vibration monitor (qzNuvoDIN4150App.h). It exchanges with the device only its channels (without
// input type and filters), one trace file (the event trace, under "TRACe:YLFile") and the UDP
// stream target. It keeps the vibration monitor's other settings objects but neither reads,
// writes nor stores them.

#include "qz/qzApps/core/qzNuvoVibrationParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

#include <memory>

class TNuvoAnalogChannel : public TNuvoVibrationChannel {
    Q_OBJECT
    Q_PROPERTY(bool TriggerEnable READ TriggerEnable WRITE SetTriggerEnable)
    Q_PROPERTY(qzVibration::TNuvoDIN4150ChannelTriggerSlope TriggerSlope READ TriggerSlope WRITE SetTriggerSlope)
    Q_PROPERTY(double TriggerLevel READ TriggerLevel WRITE SetTriggerLevel)
    Q_PROPERTY(double TriggerHysterese READ TriggerHysterese WRITE SetTriggerHysterese)
    Q_PROPERTY(double TriggerHold READ TriggerHold WRITE SetTriggerHold)
    Q_PROPERTY(bool TraceEvent READ TraceEvent WRITE SetTraceEvent)
public:
    // Input type, filters and the history and day flags stay at zero: the app does not use them.
    explicit TNuvoAnalogChannel(QObject* parent = nullptr);
};

class TNuvoAnalogEmailConfig : public TNuvoVibrationEmailConfig {
    Q_OBJECT
public:
    using TNuvoVibrationEmailConfig::TNuvoVibrationEmailConfig;
};

using TNuvoAnalogTraceFile = TNuvoVibrationTraceFile;

class TNuvoAnalogTraceFileEvent : public TNuvoVibrationTraceFileEvent {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFileEvent::TNuvoVibrationTraceFileEvent;
};

class TNuvoAnalogTraceFileHistory : public TNuvoVibrationTraceFile {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFile::TNuvoVibrationTraceFile;
};

class TNuvoAnalogTraceFileDay : public TNuvoVibrationTraceFile {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFile::TNuvoVibrationTraceFile;
};

// The host and UDP port the device streams its values to, and whether it does.
class TNuvoAnalogUDPStreamConf : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int PortNr READ PortNr WRITE SetPortNr)
    Q_PROPERTY(QString IPAddress READ IPAddress WRITE SetIPAddress)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
public:
    static constexpr int kDefaultPort = 32017;
    static QString DefaultAddress() { return QStringLiteral("192.168.1.1"); }

    explicit TNuvoAnalogUDPStreamConf(QObject* parent = nullptr);

    int PortNr() const { return m_port; }
    void SetPortNr(int v) { m_port = v; }
    const QString& IPAddress() const { return m_address; }
    void SetIPAddress(const QString& v) { m_address = v; }
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }

private:
    int m_port = kDefaultPort;
    QString m_address = DefaultAddress();
    bool m_active = false;
};

class TNuvoAnalogApp : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(TNuvoAnalogTraceFileEvent* FileEvent READ FileEvent)
    Q_PROPERTY(TNuvoAnalogUDPStreamConf* UDPConf READ UDPConf)
public:
    explicit TNuvoAnalogApp(QObject* parent = nullptr);
    ~TNuvoAnalogApp() override;

    TNuvoAnalogTraceFileEvent* FileEvent() const { return m_fileEvent; }
    TNuvoAnalogUDPStreamConf* UDPConf() const { return m_udp; }
    TNuvoAnalogChannel* Channel(int index) const;

    // Kept like the vibration monitor's, never exchanged with the device nor stored.
    TNuvoAnalogCorePreset CorePreset() const { return m_preset; }
    void SetCorePreset(TNuvoAnalogCorePreset v) { m_preset = v; }
    TNuvoAnalogTimebaseSync TimebaseSync() const { return m_timebase; }
    void SetTimebaseSync(TNuvoAnalogTimebaseSync v) { m_timebase = v; }
    TCollection* CloudServices() const { return m_cloud; }
    TNuvoAnalogEmailConfig* MailConfig() const { return m_mail; }
    TNuvoAnalogTraceFileHistory* FileHistory() const { return m_fileHistory; }
    TNuvoAnalogTraceFileDay* FileDay() const { return m_fileDay; }

    bool CheckRunning() override { return true; }
    // True when every query got a whole reply.
    bool ReadSettings() override;
    // True when every set command was taken. A stream host that is no IPv4 address writes
    // nothing (logged).
    bool WriteSettings() override;

private:
    TNuvoAnalogCorePreset m_preset = qzVibration::cpBUILDING;
    TNuvoAnalogTimebaseSync m_timebase = qzVibration::tbOFF;
    TCollection* m_cloud; // owned (child)
    TNuvoAnalogEmailConfig* m_mail; // owned (child)
    TNuvoAnalogTraceFileEvent* m_fileEvent; // owned (child)
    TNuvoAnalogTraceFileHistory* m_fileHistory; // owned (child)
    TNuvoAnalogTraceFileDay* m_fileDay; // owned (child)
    TNuvoAnalogUDPStreamConf* m_udp; // owned (child)
    // The stream's enable value as the device last reported it: an active stream writes it back
    // unchanged (a device mode above 1 survives an unedited write).
    int m_udpEnableRead = 0;
};

// Registers the vibration monitor (DIN4150, main versions 1 and 2) and the analog logger
// (NuvoAnaLOG, main version 2) with the app registry; kavrel's start-up.
void registerVibrationApps();
