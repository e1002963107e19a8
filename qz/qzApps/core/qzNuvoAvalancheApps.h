#pragma once

// The two apps of an avalanche warning installation: the avalanche box ("VaveradirIri") measures
// analog sensors against a warning and an alert threshold (live data as seismic blocks with rows of
// 8 values); the avalanche centre ("ZadavidevIderor") drives a signal light the operator switches
// to red (alert) or back to green (reset). A write of either reports whether the device took it.

#include "qz/qzDevices/core/devices/qzNuvoChannels.h"
#include "qz/qzDevices/core/devices/qzNuvoCloudApp.h"

namespace qzAvalanche {
Q_NAMESPACE
enum TNuvoVaveradirIriWebProtocol { sglpHTTP, sglpHTTPS };
Q_ENUM_NS(TNuvoVaveradirIriWebProtocol)
enum TNuvoVaveradirIriTriggerAction { sglaSaveCSV = 1, sglaSaveYLF = 2, sglaSendMessage = 4 };
Q_DECLARE_FLAGS(TNuvoVaveradirIriTriggerActions, TNuvoVaveradirIriTriggerAction)
Q_FLAG_NS(TNuvoVaveradirIriTriggerActions)
} // namespace qzAvalanche

using TNuvoVaveradirIriWebProtocol = qzAvalanche::TNuvoVaveradirIriWebProtocol;

// The trigger settings of the avalanche box, kept in the app's settings file only.
class TNuvoVaveradirIriTriggers : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(double Pretrigger READ Pretrigger WRITE SetPretrigger)
    Q_PROPERTY(double RecordTime READ RecordTime WRITE SetRecordTime)
    Q_PROPERTY(QString MessageText READ MessageText WRITE SetMessageText)
    Q_PROPERTY(qzAvalanche::TNuvoVaveradirIriTriggerActions Action READ Action WRITE SetAction)
public:
    explicit TNuvoVaveradirIriTriggers(QObject* parent = nullptr);
    double Pretrigger() const { return m_pretrigger; }
    void SetPretrigger(double v) { m_pretrigger = v; }
    double RecordTime() const { return m_recordTime; }
    void SetRecordTime(double v) { m_recordTime = v; }
    const QString& MessageText() const { return m_message; }
    void SetMessageText(const QString& v) { m_message = v; }
    qzAvalanche::TNuvoVaveradirIriTriggerActions Action() const { return m_action; }
    void SetAction(qzAvalanche::TNuvoVaveradirIriTriggerActions v) { m_action = v; }

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    double m_pretrigger = 0;
    double m_recordTime = 0;
    QString m_message;
    qzAvalanche::TNuvoVaveradirIriTriggerActions m_action;
};

class TNuvoVaveradirIriChannel : public TNuvoChannel {
    Q_OBJECT
public:
    explicit TNuvoVaveradirIriChannel(QObject* parent = nullptr);
    // Rounded to the standard rates like every analog input's.
    double SampleRate() const { return m_sampleRate; }
    void SetSampleRate(double v);

private:
    double m_sampleRate = 0;
};

class TNuvoVaveradirIriApp : public TNuvoCloudApp {
    Q_OBJECT
    Q_PROPERTY(double LevelWarning READ LevelWarning WRITE SetLevelWarning)
    Q_PROPERTY(double LevelAlert READ LevelAlert WRITE SetLevelAlert)
    Q_PROPERTY(int StorageInterval READ StorageInterval WRITE SetStorageInterval)
    Q_PROPERTY(QString InternetServerURL READ InternetServerURL WRITE SetInternetServerURL)
    Q_PROPERTY(
        qzAvalanche::TNuvoVaveradirIriWebProtocol TransferProtocol READ TransferProtocol WRITE SetTransferProtocol)
    Q_PROPERTY(int InternetLifeInterval READ InternetLifeInterval WRITE SetInternetLifeInterval)
    Q_PROPERTY(TNuvoVaveradirIriTriggers* Trigger READ Trigger)
    Q_PROPERTY(int VaveradirIriMode READ VaveradirIriMode WRITE SetVaveradirIriMode)
    Q_PROPERTY(int ShowVoltage READ ShowVoltage WRITE SetShowVoltage)
public:
    explicit TNuvoVaveradirIriApp(QObject* parent = nullptr);

    int GetMainVersion() const override { return 1; }
    TNuvoVaveradirIriChannel* Channel(int index) const;

    double LevelWarning() const { return m_warning; }
    void SetLevelWarning(double v) { m_warning = v; }
    double LevelAlert() const { return m_alert; }
    void SetLevelAlert(double v) { m_alert = v; }
    int StorageInterval() const { return m_storageInterval; }
    void SetStorageInterval(int v) { m_storageInterval = v; }
    const QString& InternetServerURL() const { return m_url; }
    void SetInternetServerURL(const QString& v) { m_url = v; }
    TNuvoVaveradirIriWebProtocol TransferProtocol() const { return m_protocol; }
    void SetTransferProtocol(TNuvoVaveradirIriWebProtocol v) { m_protocol = v; }
    int InternetLifeInterval() const { return m_lifeInterval; }
    void SetInternetLifeInterval(int v) { m_lifeInterval = v; }
    TNuvoVaveradirIriTriggers* Trigger() const { return m_trigger; }
    int VaveradirIriMode() const { return m_mode; }
    void SetVaveradirIriMode(int v) { m_mode = v; }
    int ShowVoltage() const { return m_showVoltage; }
    void SetShowVoltage(int v) { m_showVoltage = v; }

    bool ReadSettings() override;
    // The inputs (stopping at the first refused command), then both thresholds whatever came
    // before; true when everything was taken. Neither "SCOM" nor "*SAV 0" is sent here.
    bool WriteSettings() override;
    void StartDeviceMeasurement() override;
    void StopDeviceMeasurement() override { }
    bool CheckRunning() override { return true; }

    static constexpr double kDefaultWarning = 33;
    static constexpr double kDefaultAlert = 55;

private:
    double m_warning = 0;
    double m_alert = 0;
    int m_storageInterval = 5;
    QString m_url;
    TNuvoVaveradirIriWebProtocol m_protocol = qzAvalanche::sglpHTTP;
    int m_lifeInterval = 0;
    TNuvoVaveradirIriTriggers* m_trigger; // owned (child)
    int m_mode = 0;
    int m_showVoltage = 0;
};

class TNuvoZadavidevIderorApp : public TNuvoCloudApp {
    Q_OBJECT
public:
    explicit TNuvoZadavidevIderorApp(QObject* parent = nullptr);

    int GetMainVersion() const override { return 1; }

    // False: the next write switches the light to alert (red); true: resets it (green).
    bool Reset() const { return m_reset; }
    void SetReset(bool v) { m_reset = v; }

    bool ReadSettings() override;
    // "CENT:RES" or "CENT:ALERt"; false (logged) when the device refused it.
    bool WriteSettings() override;

private:
    bool m_reset = false;
};
