#pragma once

// The valve monitoring app (app id "wendalvalve", shown as "WendalValve"): analog inputs watching
// valve drives, with separate pre- and post-trigger times for normal movements and for limit
// violations, torque readings at fixed delays, and per input a warning and an alarm limit with an
// error code. Live data comes as seismic blocks with rows of 8 values.
//
// A write sends the inputs (stopping at the first refused command) and then all nine "WENDAL:"
// settings whatever came before; it succeeds only when every command was taken.

#include "qz/qzApps/core/qzAppsTypes.h"
#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

class TNuvoWendalVmsChannel : public TNuvoChannel {
    Q_OBJECT
    Q_PROPERTY(double SampleRate READ SampleRate WRITE SetSampleRate)
    Q_PROPERTY(double WarnLimit READ WarnLimit WRITE SetWarnLimit)
    Q_PROPERTY(double AlarmLimit READ AlarmLimit WRITE SetAlarmLimit)
    Q_PROPERTY(int ErrorCode READ ErrorCode WRITE SetErrorCode)
public:
    explicit TNuvoWendalVmsChannel(QObject* parent = nullptr);
    // Rounded to the standard rates like every analog input's.
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v);
    double WarnLimit() const { return m_warn; }
    void SetWarnLimit(double v) { m_warn = v; }
    double AlarmLimit() const { return m_alarm; }
    void SetAlarmLimit(double v) { m_alarm = v; }
    int ErrorCode() const { return m_code; }
    void SetErrorCode(int v) { m_code = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    double m_sampleRate = 0;
    double m_warn = 0;
    double m_alarm = 0;
    int m_code = 0;
};

class TNuvoWendalVmsApp : public TNuvoCloudApp {
    Q_OBJECT
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(QString InternetServerURL READ InternetServerURL WRITE SetInternetServerURL)
    Q_PROPERTY(qzApps::TNuvoDezOdiWebProtocol TransferProtocol READ TransferProtocol WRITE SetTransferProtocol)
    Q_PROPERTY(int InternetLifeInterval READ InternetLifeInterval WRITE SetInternetLifeInterval)
    Q_PROPERTY(double VALPretrigger READ VALPretrigger WRITE SetVALPretrigger)
    Q_PROPERTY(double VALPOsttrigger READ VALPOsttrigger WRITE SetVALPOsttrigger)
    Q_PROPERTY(double ALMPRetrigger READ ALMPRetrigger WRITE SetALMPRetrigger)
    Q_PROPERTY(double ALMPOsttrigger READ ALMPOsttrigger WRITE SetALMPOsttrigger)
    Q_PROPERTY(double TQSTime READ TQSTime WRITE SetTQSTime)
    Q_PROPERTY(double TQETime READ TQETime WRITE SetTQETime)
    Q_PROPERTY(double SNPTime READ SNPTime WRITE SetSNPTime)
    Q_PROPERTY(double TQCLimit READ TQCLimit WRITE SetTQCLimit)
    Q_PROPERTY(double TQOLimit READ TQOLimit WRITE SetTQOLimit)
    Q_PROPERTY(double SampleRate READ SampleRate WRITE SetSampleRate)
public:
    explicit TNuvoWendalVmsApp(QObject* parent = nullptr);

    int GetMainVersion() const override { return 1; }
    TNuvoWendalVmsChannel* Channel(int index) const;

    // Kept in the app's settings file only.
    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    const QString& InternetServerURL() const { return m_url; }
    void SetInternetServerURL(const QString& v) { m_url = v; }
    TNuvoDezOdiWebProtocol TransferProtocol() const { return m_protocol; }
    void SetTransferProtocol(TNuvoDezOdiWebProtocol v) { m_protocol = v; }
    int InternetLifeInterval() const { return m_lifeInterval; }
    void SetInternetLifeInterval(int v) { m_lifeInterval = v; }

    // Seconds.
    double VALPretrigger() const { return m_valPre; }
    void SetVALPretrigger(double v) { m_valPre = v; }
    double VALPOsttrigger() const { return m_valPost; }
    void SetVALPOsttrigger(double v) { m_valPost = v; }
    double ALMPRetrigger() const { return m_almPre; }
    void SetALMPRetrigger(double v) { m_almPre = v; }
    double ALMPOsttrigger() const { return m_almPost; }
    void SetALMPOsttrigger(double v) { m_almPost = v; }
    double TQSTime() const { return m_tqs; }
    void SetTQSTime(double v) { m_tqs = v; }
    double TQETime() const { return m_tqe; }
    void SetTQETime(double v) { m_tqe = v; }
    double SNPTime() const { return m_snp; }
    void SetSNPTime(double v) { m_snp = v; }
    // Percent.
    double TQCLimit() const { return m_tqc; }
    void SetTQCLimit(double v) { m_tqc = v; }
    double TQOLimit() const { return m_tqo; }
    void SetTQOLimit(double v) { m_tqo = v; }

    // Hz, rounded: above 1900 5000, above 800 1000, else 500; the bounds and beyond +-1e30 give 0.
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v);
    static double RoundSampleRate(double v);

    bool ReadSettings() override;
    bool WriteSettings() override;
    void StartDeviceMeasurement() override;
    void StopDeviceMeasurement() override { }
    bool CheckRunning() override { return true; }

    // The valve settings on the wire, in their order: wire name and property name.
    struct ValveSetting {
        const char* query;
        const char* set;
        const char* property;
    };
    static const ValveSetting kValveSettings[9];

private:
    int m_storageInterval = 5;
    QString m_url;
    TNuvoDezOdiWebProtocol m_protocol = qzApps::sglpHTTP;
    int m_lifeInterval = 0;
    double m_valPre = 0;
    double m_valPost = 0;
    double m_almPre = 0;
    double m_almPost = 0;
    double m_tqs = 0;
    double m_tqe = 0;
    double m_snp = 0;
    double m_tqc = 0;
    double m_tqo = 0;
    double m_sampleRate = 0;
};
