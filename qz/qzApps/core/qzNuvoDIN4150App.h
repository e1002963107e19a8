#pragma once

// The DIN 4150 vibration monitor app (app id "DIN4150"): up to eight analog inputs with input
// filters, KB weighting and fast triggers, three trace files on the device (event, history, day),
// mail notifications and, in main version 1, five cloud services. Main version 2 exchanges no
// cloud services with the device. The exchanges themselves are in qzNuvoVibrationParts.h.

#include "qz/qzApps/core/qzNuvoVibrationParts.h"
#include "qz/qzDevices/core/devices/qzNuvoApp.h"

class TNuvoDIN4150Channel : public TNuvoVibrationChannel {
    Q_OBJECT
    Q_PROPERTY(qzVibration::TNuvoDIN4150ChannelInputType InputType READ InputType WRITE SetInputType)
    Q_PROPERTY(bool InputFilter READ InputFilter WRITE SetInputFilter)
    Q_PROPERTY(bool KBFilter READ KBFilter WRITE SetKBFilter)
    Q_PROPERTY(bool TriggerEnable READ TriggerEnable WRITE SetTriggerEnable)
    Q_PROPERTY(qzVibration::TNuvoDIN4150ChannelTriggerSlope TriggerSlope READ TriggerSlope WRITE SetTriggerSlope)
    Q_PROPERTY(double TriggerLevel READ TriggerLevel WRITE SetTriggerLevel)
    Q_PROPERTY(double TriggerHysterese READ TriggerHysterese WRITE SetTriggerHysterese)
    Q_PROPERTY(double TriggerHold READ TriggerHold WRITE SetTriggerHold)
    Q_PROPERTY(bool TraceEvent READ TraceEvent WRITE SetTraceEvent)
    Q_PROPERTY(bool TraceHistory READ TraceHistory WRITE SetTraceHistory)
    Q_PROPERTY(bool TraceDay READ TraceDay WRITE SetTraceDay)
public:
    explicit TNuvoDIN4150Channel(QObject* parent = nullptr);
};

class TNuvoDIN4150EmailConfig : public TNuvoVibrationEmailConfig {
    Q_OBJECT
public:
    using TNuvoVibrationEmailConfig::TNuvoVibrationEmailConfig;
};

using TNuvoDIN4150TraceFile = TNuvoVibrationTraceFile;

class TNuvoDIN4150TraceFileEvent : public TNuvoVibrationTraceFileEvent {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFileEvent::TNuvoVibrationTraceFileEvent;
};

class TNuvoDIN4150TraceFileHistory : public TNuvoVibrationTraceFile {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFile::TNuvoVibrationTraceFile;
};

class TNuvoDIN4150TraceFileDay : public TNuvoVibrationTraceFile {
    Q_OBJECT
public:
    using TNuvoVibrationTraceFile::TNuvoVibrationTraceFile;
};

class TNuvoDIN4150App : public TNuvoApp {
    Q_OBJECT
    Q_PROPERTY(qzVibration::TNuvoDIN4150TimebaseSync TimebaseSync READ TimebaseSync WRITE SetTimebaseSync)
    Q_PROPERTY(qzVibration::TNuvoDIN4150CorePreset CorePreset READ CorePreset WRITE SetCorePreset)
    Q_PROPERTY(TCollection* CloudServices READ CloudServices)
    Q_PROPERTY(TNuvoDIN4150EmailConfig* MailConfig READ MailConfig)
    Q_PROPERTY(TNuvoDIN4150TraceFileEvent* FileEvent READ FileEvent)
    Q_PROPERTY(TNuvoDIN4150TraceFileHistory* FileHistory READ FileHistory)
    Q_PROPERTY(TNuvoDIN4150TraceFileDay* FileDay READ FileDay)
public:
    explicit TNuvoDIN4150App(QObject* parent = nullptr);
    ~TNuvoDIN4150App() override;

    TNuvoDIN4150TimebaseSync TimebaseSync() const { return m_timebase; }
    void SetTimebaseSync(TNuvoDIN4150TimebaseSync v) { m_timebase = v; }
    TNuvoDIN4150CorePreset CorePreset() const { return m_preset; }
    void SetCorePreset(TNuvoDIN4150CorePreset v) { m_preset = v; }
    // Five qzVibration::TNuvoCloudServiceItem.
    TCollection* CloudServices() const { return m_cloud; }
    qzVibration::TNuvoCloudServiceItem* CloudService(int index) const;
    TNuvoDIN4150EmailConfig* MailConfig() const { return m_mail; }
    TNuvoDIN4150TraceFileEvent* FileEvent() const { return m_fileEvent; }
    TNuvoDIN4150TraceFileHistory* FileHistory() const { return m_fileHistory; }
    TNuvoDIN4150TraceFileDay* FileDay() const { return m_fileDay; }
    TNuvoDIN4150Channel* Channel(int index) const;

    // The app never asks the device whether it runs.
    bool CheckRunning() override { return true; }
    // True when every query got a whole reply.
    bool ReadSettings() override;
    // True when every set command was taken; the cloud services of main version 1 are sent
    // whatever the other commands gave.
    bool WriteSettings() override;

protected:
    // Main version 1 exchanges the cloud services; main version 2 does not.
    virtual bool WithCloud() const { return true; }

private:
    TNuvoDIN4150TimebaseSync m_timebase = qzVibration::tbOFF;
    TNuvoDIN4150CorePreset m_preset = qzVibration::cpBUILDING;
    TCollection* m_cloud; // owned (child)
    TNuvoDIN4150EmailConfig* m_mail; // owned (child)
    TNuvoDIN4150TraceFileEvent* m_fileEvent; // owned (child)
    TNuvoDIN4150TraceFileHistory* m_fileHistory; // owned (child)
    TNuvoDIN4150TraceFileDay* m_fileDay; // owned (child)
};

// Main version 2: the same settings without the cloud services.
class TNuvoDIN4150AppV2 : public TNuvoDIN4150App {
    Q_OBJECT
public:
    explicit TNuvoDIN4150AppV2(QObject* parent = nullptr);

protected:
    bool WithCloud() const override { return false; }
};
